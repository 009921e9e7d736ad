import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { rmSync } from 'node:fs';
import { collect, freshDataDir, nextEvent, pause, Service } from './helpers.js';
import { handleRequest } from '../src/domain/friends.js';
import { createUser } from '../src/domain/users.js';
import { defaultOptions } from '../src/options.js';
import { createService } from '../src/service.js';

let svc;
before(async () => {
  svc = await Service.start();
});
after(() => svc.dispose());

let phoneSeq = 13600000000;
const newUser = (extra = {}) => svc.user(undefined, { phone: String(++phoneSeq), ...extra });

const friendsOf = async (u) => (await svc.get('/api/friends', { token: u.token })).body.data;
const requestsOf = async (u) => (await svc.get('/api/friends/requests', { token: u.token })).body.data;
const search = (u, keyword) => svc.get(`/api/users/search?keyword=${encodeURIComponent(keyword)}`, { token: u.token });

describe('user search', () => {
  test('finds by phone, account number or user name, exactly, never yourself', async () => {
    const me = await newUser();
    const target = await newUser({ talvekId: 'find_me_77' });
    for (const keyword of [target.user.phone, 'find_me_77', 'FIND_ME_77', target.username]) {
      const res = await search(me, keyword);
      assert.equal(res.status, 200);
      assert.deepEqual(res.body.data.users.map((u) => u.id), [target.id], keyword);
      const found = res.body.data.users[0];
      assert.equal(found.isFriend, false);
      assert.equal(found.phone, undefined, 'phone numbers of others are never shown');
    }
    assert.deepEqual((await search(me, target.user.phone.slice(0, 6))).body.data.users, []);
    assert.deepEqual((await search(me, me.user.phone)).body.data.users, []);
    assert.deepEqual((await search(me, "' OR 1=1 --")).body.data.users, []);
    assert.equal((await search(me, '')).status, 400);
  });

  test('honours the privacy switches', async () => {
    const me = await newUser();
    const shy = await newUser({ talvekId: 'shy_one' });
    await svc.put('/api/users/privacy-settings', { searchByPhone: false }, { token: shy.token });
    assert.deepEqual((await search(me, shy.user.phone)).body.data.users, []);
    assert.equal((await search(me, 'shy_one')).body.data.users.length, 1);
    await svc.put('/api/users/privacy-settings', { searchByAccount: false }, { token: shy.token });
    assert.deepEqual((await search(me, 'shy_one')).body.data.users, []);
  });

  test('marks friends as friends', async () => {
    const me = await newUser();
    const pal = await newUser();
    await svc.befriend(me, pal);
    const [found] = (await search(me, pal.user.phone)).body.data.users;
    assert.equal(found.isFriend, true);
    assert.equal(found.isMutualFriend, true);
  });
});

describe('friend requests', () => {
  test('request, event, accept: both become friends with a conversation, the requester hears of it', async () => {
    const a = await newUser();
    const b = await newUser();
    const aSocket = await svc.connect(a.token);
    const bSocket = await svc.connect(b.token);
    const incoming = nextEvent(bSocket, 'friend_request');
    const res = await svc.post('/api/friends/request', { friendId: b.id, message: '  你好，我是 A  ', source: 'search' }, { token: a.token });
    assert.equal(res.status, 200);
    assert.equal(res.body.data.status, 'pending');
    const event = await incoming;
    assert.equal(event.fromUser.id, a.id);
    assert.equal(event.message, '你好，我是 A');

    const { received, sent } = await requestsOf(b);
    assert.equal(received.length, 1);
    const request = received[0];
    assert.equal(request.user.id, a.id);
    assert.equal(request.status, 'pending');
    assert.equal(request.message, '你好，我是 A');
    assert.ok(!Number.isNaN(Date.parse(request.createdAt)));
    assert.deepEqual(sent, []);
    assert.equal((await requestsOf(a)).sent[0].user.id, b.id);

    const accepted = nextEvent(aSocket, 'friend_accepted');
    const handled = await svc.post('/api/friends/handle', { requestId: request.id, action: 'accept' }, { token: b.token });
    assert.equal(handled.status, 200);
    assert.equal(handled.body.data.status, 'accepted');
    assert.equal((await accepted).userId, b.id);
    assert.deepEqual((await friendsOf(a)).map((f) => f.id), [b.id]);
    assert.deepEqual((await friendsOf(b)).map((f) => f.id), [a.id]);
    const conversations = (await svc.get('/api/messages/conversations', { token: a.token })).body.data;
    assert.deepEqual(conversations.map((c) => c.id), [`private_${b.id}`]);
    await svc.send(a, b, 'now we can talk');

    const again = await svc.post('/api/friends/handle', { requestId: request.id, action: 'reject' }, { token: b.token });
    assert.equal(again.status, 409);
    assert.equal((await svc.post('/api/friends/request', { friendId: b.id }, { token: a.token })).status, 409);
  });

  test('reject leaves them strangers; a repeated request updates the pending one', async () => {
    const a = await newUser();
    const b = await newUser();
    await svc.post('/api/friends/request', { friendId: b.id, message: 'first' }, { token: a.token });
    await svc.post('/api/friends/request', { friendId: String(b.id), message: 'second' }, { token: a.token });
    const { received } = await requestsOf(b);
    assert.equal(received.length, 1);
    assert.equal(received[0].message, 'second');
    const res = await svc.post('/api/friends/handle', { requestId: received[0].id, action: 'reject' }, { token: b.token });
    assert.equal(res.body.data.status, 'rejected');
    assert.deepEqual(await friendsOf(a), []);
    assert.equal((await requestsOf(b)).received[0].status, 'rejected');
  });

  test('accepted at once when the other side asks for no verification, or asked first', async () => {
    const a = await newUser();
    const open = await newUser({ privacy: { friendRequestNeedVerify: false } });
    const res = await svc.post('/api/friends/request', { friendId: open.id }, { token: a.token });
    assert.equal(res.body.data.status, 'accepted');
    assert.deepEqual((await friendsOf(a)).map((f) => f.id), [open.id]);

    const c = await newUser();
    const d = await newUser();
    await svc.post('/api/friends/request', { friendId: d.id }, { token: c.token });
    const back = await svc.post('/api/friends/request', { friendId: c.id }, { token: d.token });
    assert.equal(back.body.data.status, 'accepted');
    assert.deepEqual((await friendsOf(c)).map((f) => f.id), [d.id]);
  });

  test('after deleting someone, asking again is accepted by the side that still has you', async () => {
    const a = await newUser();
    const b = await newUser();
    await svc.befriend(a, b);
    await svc.del(`/api/friends/${b.id}`, { token: a.token });
    assert.deepEqual(await friendsOf(a), []);
    assert.deepEqual((await friendsOf(b)).map((f) => f.id), [a.id]);
    assert.equal((await friendsOf(b))[0].isMutualFriend, false);
    const res = await svc.post('/api/friends/request', { friendId: b.id }, { token: a.token });
    assert.equal(res.body.data.status, 'accepted');
    await svc.send(a, b, 'back again');
  });

  test('refusals', async () => {
    const a = await newUser();
    const b = await newUser();
    const c = await newUser();
    await svc.put(`/api/friends/${a.id}/block`, undefined, { token: c.token });
    for (const [path, body, status] of [
      ['/api/friends/request', { friendId: a.id }, 400],
      ['/api/friends/request', { friendId: 99999999 }, 404],
      ['/api/friends/request', { friendId: 'x1' }, 400],
      ['/api/friends/request', { friendId: b.id, message: 'x'.repeat(101) }, 400],
      ['/api/friends/request', { friendId: c.id }, 403],
      ['/api/friends/handle', { requestId: 99999999, action: 'accept' }, 404],
      ['/api/friends/handle', { requestId: 1, action: 'maybe' }, 400],
    ]) {
      const res = await svc.post(path, body, { token: a.token });
      assert.equal(res.status, status, `${path} ${JSON.stringify(body)}`);
    }
    // Only the addressee may handle a request.
    const pending = await svc.post('/api/friends/request', { friendId: b.id }, { token: a.token });
    const res = await svc.post('/api/friends/handle', { requestId: pending.body.data.request.id, action: 'accept' }, { token: a.token });
    assert.equal(res.status, 404);
  });
});

describe('blocks and requests', () => {
  const ask = (from, to) => svc.post('/api/friends/request', { friendId: to.id }, { token: from.token });
  const handle = (u, requestId, action = 'accept') => svc.post('/api/friends/handle', { requestId, action }, { token: u.token });
  const blockBy = (u, other) => svc.put(`/api/friends/${other.id}/block`, undefined, { token: u.token });

  // A block ends the requests pending between the two, whoever asked and
  // whoever blocked: accepting one afterwards makes no friendship.
  for (const [label, blocker] of [
    ['the requester blocks, then the addressee accepts', 'requester'],
    ['the addressee blocks, then accepts', 'addressee'],
  ]) {
    test(label, async () => {
      const dave = await newUser();
      const alice = await newUser();
      const { request } = (await ask(dave, alice)).body.data;
      await blockBy(blocker === 'requester' ? dave : alice, blocker === 'requester' ? alice : dave);
      assert.equal((await requestsOf(alice)).received[0].status, 'rejected');
      assert.equal((await requestsOf(dave)).sent[0].status, 'rejected');
      const accepted = await handle(alice, request.id);
      assert.equal(accepted.status, 409);
      assert.equal(accepted.body.code, 'REQUEST_HANDLED');
      assert.deepEqual(await friendsOf(alice), []);
      assert.deepEqual(await friendsOf(dave), []);
      const refused = await svc.post('/api/messages', { chatType: 'private', receiverId: dave.id, content: 'hi' }, { token: alice.token });
      assert.equal(refused.status, 403);
    });
  }

  test('a request kept from before blocks ended requests is not accepted past a block (in this process)', async () => {
    const dataDir = freshDataDir();
    const service = createService({ ...defaultOptions(), data: dataDir, quiet: true });
    const { ctx } = service;
    try {
      for (const [label, blocker, code] of [
        ['the requester blocked', 'from', 'BLOCKED_BY_OTHER'],
        ['the addressee blocked', 'to', 'BLOCKED'],
      ]) {
        const from = await createUser(ctx, {});
        const to = await createUser(ctx, {});
        const [a, b] = blocker === 'from' ? [from.id, to.id] : [to.id, from.id];
        ctx.q('INSERT INTO friendships (user_id, friend_id, blocked, created_at) VALUES (?, ?, 1, 0)').run(a, b);
        const id = Number(
          ctx.q("INSERT INTO friend_requests (from_id, to_id, status, created_at) VALUES (?, ?, 'pending', 0)").run(from.id, to.id)
            .lastInsertRowid,
        );
        assert.throws(() => handleRequest(ctx, to.id, id, 'accept'), (err) => err.status === 403 && err.code === code, label);
        assert.equal(ctx.q('SELECT status FROM friend_requests WHERE id = ?').get(id).status, 'rejected', label);
        assert.equal(ctx.q('SELECT count(*) AS n FROM friendships WHERE blocked = 0 AND user_id IN (?, ?)').get(a, b).n, 0, label);
      }
    } finally {
      await service.close();
      rmSync(dataDir, { recursive: true, force: true });
    }
  });

  test('the blocker asking again is the way back, and the block goes once accepted', async () => {
    const dave = await newUser();
    const alice = await newUser();
    await blockBy(dave, alice);
    const { request } = (await ask(dave, alice)).body.data;
    assert.equal((await handle(alice, request.id)).status, 200);
    assert.deepEqual((await friendsOf(dave)).map((f) => f.id), [alice.id]);
    await svc.send(alice, dave, 'welcome back');
    await svc.send(dave, alice, 'thanks');
  });
});

describe('friends', () => {
  test('list and detail carry the record the client reads', async () => {
    const a = await newUser();
    const b = await newUser({ signature: '签名', ipCity: '杭州', isVip: true });
    await svc.befriend(a, b);
    await svc.put(`/api/friends/${b.id}/remark`, { remark: '小 B' }, { token: a.token });
    const [friend] = await friendsOf(a);
    const detail = (await svc.get(`/api/friends/${b.id}`, { token: a.token })).body.data;
    for (const record of [friend, detail]) {
      assert.equal(record.id, b.id);
      assert.equal(record.nickname, b.username);
      assert.equal(record.remark, '小 B');
      assert.equal(record.signature, '签名');
      assert.equal(record.ipCity, '杭州');
      assert.equal(record.talvekId, b.user.talvekId);
      assert.equal(record.isVip, true);
      assert.equal(record.isFriend, true);
      assert.equal(record.isMutualFriend, true);
    }
    const stranger = await newUser();
    const other = (await svc.get(`/api/friends/${stranger.id}`, { token: a.token })).body.data;
    assert.equal(other.isFriend, false);
    assert.equal(other.remark, null);
  });

  test('a profile shows strangers only the public card; friends see the rest', async () => {
    const a = await newUser();
    const owner = await newUser({ signature: '签名', ipCity: '杭州', isVip: true });
    await svc.put('/api/users/privacy-settings', { searchByPhone: false, searchByAccount: false }, { token: owner.token });
    const socket = await svc.connect(owner.token);
    const profile = async () => (await svc.get(`/api/friends/${owner.id}`, { token: a.token })).body.data;
    const hidden = { username: null, signature: null, talvekId: null, ipCity: null, isOnline: null, isVip: false };
    const shown = { username: owner.username, signature: '签名', talvekId: owner.user.talvekId, ipCity: '杭州', isOnline: true, isVip: true };
    const pick = (record) => Object.fromEntries(Object.keys(hidden).map((k) => [k, record[k]]));
    // A stranger; someone who keeps the owner but whom the owner deleted; a friend; a friend the owner blocked.
    let card = await profile();
    assert.deepEqual([card.id, card.nickname, card.avatar], [owner.id, owner.username, null]);
    assert.deepEqual(pick(card), hidden, 'stranger');
    await svc.befriend(a, owner);
    assert.deepEqual(pick(await profile()), shown, 'friend');
    await svc.del(`/api/friends/${a.id}`, { token: owner.token });
    card = await profile();
    assert.deepEqual(pick(card), hidden, 'deleted by the owner');
    assert.equal(card.isFriend, true, "the viewer's own relation is still told");
    await svc.befriend(a, owner);
    await svc.put(`/api/friends/${a.id}/block`, {}, { token: owner.token });
    assert.deepEqual(pick(await profile()), hidden, 'blocked by the owner');
    socket.close();
    // The official account is no person: anyone sees its whole profile (its number marks it as official).
    const official = await svc.user(undefined, { signInDisabled: true, talvekId: '0000009' });
    const officialCard = (await svc.get(`/api/friends/${official.id}`, { token: a.token })).body.data;
    assert.equal(officialCard.talvekId, '0000009');
  });

  test('whoever is not a friend gets the public card everywhere, not only from the profile', async () => {
    const extra = { signature: '签名', ipCity: '杭州', isVip: true, privacy: { searchByAccount: false } };
    const carol = await newUser(extra);
    const dave = await newUser(extra);
    const erin = await newUser({ signature: '签名', ipCity: '杭州' });
    const owner = await newUser();
    const carolSocket = await svc.connect(carol.token);
    const daveSocket = await svc.connect(dave.token);
    const hidden = { username: null, signature: null, talvekId: null, ipCity: null, isOnline: null, isVip: false };
    const pick = (record) => Object.fromEntries(Object.keys(hidden).map((k) => [k, record[k]]));

    const incoming = nextEvent(carolSocket, 'friend_request');
    const sent = (await svc.post('/api/friends/request', { friendId: carol.id }, { token: dave.token })).body.data;
    const group = await svc.control('POST', '/__test/groups', { ownerId: owner.id, memberIds: [carol.id, dave.id] });
    await svc.post('/api/messages', { chatType: 'group', groupId: group.id, content: 'hello all' }, { token: carol.token });
    const memberOf = async (viewer, member) =>
      (await svc.get(`/api/groups/${group.id}/members`, { token: viewer.token })).body.data.find((m) => m.userId === member.id);
    const senderOf = async (viewer) =>
      (await svc.get(`/api/messages?targetId=${group.id}&chatType=group`, { token: viewer.token })).body.data[0].sender;
    const surfaces = [
      ['the request record sent', () => sent.request.user],
      ["the requester's sent list", async () => (await requestsOf(dave)).sent[0].user],
      ["the addressee's received list", async () => (await requestsOf(carol)).received[0].user],
      ['the friend_request event', () => incoming.then((e) => e.fromUser)],
    ];
    for (const [label, read] of surfaces) assert.deepEqual(pick(await read()), hidden, label);
    assert.equal((await memberOf(dave, carol)).talvekId, null, 'member list');
    assert.equal((await senderOf(dave)).talvekId, null, 'message sender');
    assert.equal((await memberOf(carol, carol)).talvekId, carol.user.talvekId, 'oneself');

    // Still so after she blocked him.
    await svc.put(`/api/friends/${dave.id}/block`, undefined, { token: carol.token });
    assert.deepEqual(pick((await requestsOf(dave)).sent[0].user), hidden, 'after the block');

    // Account name and number follow the account-search switch; the rest stays hidden.
    const [found] = (await search(dave, erin.user.phone)).body.data.users;
    assert.deepEqual(pick(found), { ...hidden, username: erin.username, talvekId: erin.user.talvekId }, 'search result');
    assert.equal((await memberOf(dave, owner)).talvekId, owner.user.talvekId, 'searchable member');

    // A friend who deleted you shows you the card in your list and conversations too.
    await svc.befriend(dave, erin);
    await svc.del(`/api/friends/${dave.id}`, { token: erin.token });
    const erinSocket = await svc.connect(erin.token);
    const [kept] = await friendsOf(dave);
    assert.deepEqual(pick(kept), { ...hidden, username: erin.username, talvekId: erin.user.talvekId }, 'friend list');
    const conversation = (await svc.get('/api/messages/conversations', { token: dave.token })).body.data.find((c) => c.targetId === erin.id);
    assert.equal(conversation.target.isOnline, null, 'conversation');
    for (const socket of [carolSocket, daveSocket, erinSocket]) socket.close();
  });

  test('online only while connected; hidden presence is null, never "offline"', async () => {
    const a = await newUser();
    const b = await newUser();
    await svc.befriend(a, b);
    assert.equal((await friendsOf(a))[0].isOnline, false);
    const socket = await svc.connect(b.token);
    assert.equal((await friendsOf(a))[0].isOnline, true);
    await svc.put('/api/users/privacy-settings', { showOnlineStatus: false }, { token: b.token });
    assert.equal((await friendsOf(a))[0].isOnline, null);
    const conversation = (await svc.get('/api/messages/conversations', { token: a.token })).body.data.find(
      (c) => c.targetId === b.id,
    );
    assert.equal(conversation.target.isOnline, null);
    await svc.put('/api/users/privacy-settings', { showOnlineStatus: true }, { token: b.token });
    assert.equal((await friendsOf(a))[0].isOnline, true);
    socket.close();
  });

  test('presence is told to those the user keeps as friends, nobody else', async () => {
    const a = await newUser();
    const b = await newUser();
    await svc.befriend(a, b);
    const socket = await svc.connect(b.token);
    // A stranger who finds b, and someone b deleted, learn nothing.
    const stranger = await newUser();
    assert.equal((await search(stranger, b.username)).body.data.users[0].isOnline, null);
    await svc.del(`/api/friends/${a.id}`, { token: b.token });
    assert.equal((await friendsOf(a))[0].isOnline, null);
    socket.close();
    // The official account never signs in: its presence is unknown, not "offline".
    const official = await svc.user(undefined, { signInDisabled: true, talvekId: '0000008' });
    await svc.befriend(a, official);
    const listed = (await friendsOf(a)).find((f) => f.id === official.id);
    assert.equal(listed.isOnline, null);
  });

  test('friends hear "presence_changed" when a user comes, goes, hides or shows it', async () => {
    const a = await newUser();
    const b = await newUser();
    const stranger = await newUser();
    await svc.befriend(a, b);
    const aSocket = await svc.connect(a.token);
    const strangerSocket = await svc.connect(stranger.token);
    const overheard = collect(strangerSocket, 'presence_changed');
    const fromB = { match: (p) => p.userId === b.id };

    let told = nextEvent(aSocket, 'presence_changed', fromB);
    const first = await svc.connect(b.token);
    assert.deepEqual(await told, { userId: b.id, isOnline: true });
    // A second connection changes nothing; closing one of two neither.
    const seen = collect(aSocket, 'presence_changed');
    const second = await svc.connect(b.token);
    second.close();
    await pause(200);
    assert.deepEqual(seen, []);

    told = nextEvent(aSocket, 'presence_changed', fromB);
    await svc.put('/api/users/privacy-settings', { showOnlineStatus: false }, { token: b.token });
    assert.deepEqual(await told, { userId: b.id, isOnline: null });
    // Saving other settings says nothing.
    await svc.put('/api/users/privacy-settings', { searchByPhone: false }, { token: b.token });
    told = nextEvent(aSocket, 'presence_changed', fromB);
    await svc.put('/api/users/privacy-settings', { showOnlineStatus: true }, { token: b.token });
    assert.deepEqual(await told, { userId: b.id, isOnline: true });
    told = nextEvent(aSocket, 'presence_changed', fromB);
    first.close();
    assert.deepEqual(await told, { userId: b.id, isOnline: false });
    assert.equal(seen.length, 3, 'one event per change');
    assert.deepEqual(overheard, []);
    aSocket.close();
    strangerSocket.close();
  });

  test('remark: friends only, trimmed, bounded, nothing that shows nothing', async () => {
    const a = await newUser();
    const b = await newUser();
    const stranger = await newUser();
    await svc.befriend(a, b);
    for (const [id, body, status] of [
      [b.id, { remark: 'ok' }, 200],
      [b.id, { remark: 42 }, 400],
      [b.id, {}, 400],
      [b.id, { remark: 'x'.repeat(31) }, 400],
      [b.id, { remark: '\u200b\u200f' }, 400],
      [b.id, { remark: '老\u0000王' }, 400],
      [b.id, { remark: '老王\n同事' }, 400],
      [b.id, { remark: '\u202e王老' }, 400],
      [b.id, { remark: '老王 👨‍💻' }, 200],
      [stranger.id, { remark: 'no' }, 403],
      [99999999, { remark: 'no' }, 404],
      ['abc', { remark: 'no' }, 400],
    ]) {
      assert.equal((await svc.put(`/api/friends/${id}/remark`, body, { token: a.token })).status, status, `${id} ${JSON.stringify(body)}`);
    }
  });

  test('blocking removes the friend and the conversation', async () => {
    const a = await newUser();
    const b = await newUser();
    await svc.befriend(a, b);
    await svc.send(b, a, 'hi');
    assert.equal((await svc.put(`/api/friends/${b.id}/block`, undefined, { token: a.token })).status, 200);
    assert.deepEqual(await friendsOf(a), []);
    const convs = (await svc.get('/api/messages/conversations', { token: a.token })).body.data;
    assert.equal(convs.find((c) => c.id === `private_${b.id}`), undefined);
    assert.equal((await svc.put(`/api/friends/${a.id}/block`, undefined, { token: a.token })).status, 400);
  });

  test('deleting empties the conversation for the deleter only', async () => {
    const a = await newUser();
    const b = await newUser();
    await svc.befriend(a, b);
    await svc.send(a, b, 'before');
    await svc.del(`/api/friends/${b.id}`, { token: a.token });
    const mine = await svc.get(`/api/messages?targetId=${b.id}&chatType=private`, { token: a.token });
    assert.deepEqual(mine.body.data, []);
    const theirs = await svc.get(`/api/messages?targetId=${a.id}&chatType=private`, { token: b.token });
    assert.equal(theirs.body.data.length, 1);
    assert.equal((await svc.del('/api/friends/99999999', { token: a.token })).status, 404);
  });
});

describe('privacy settings', () => {
  test('five keys with their defaults; changes one at a time; refuses junk', async () => {
    const u = await newUser();
    const res = await svc.get('/api/users/privacy-settings', { token: u.token });
    assert.deepEqual(res.body.data, {
      searchByPhone: true,
      searchByAccount: true,
      searchByGroup: false,
      friendRequestNeedVerify: true,
      showOnlineStatus: true,
    });
    const changed = await svc.put('/api/users/privacy-settings', { searchByGroup: true }, { token: u.token });
    assert.deepEqual(changed.body.data, { ...res.body.data, searchByGroup: true });
    // A value that is not a boolean fails the whole change: nothing of it is kept.
    for (const body of [{ searchByGroup: 'true' }, { searchByPhone: 1 }, { searchByAccount: null }, { searchByPhone: false, showOnlineStatus: 'no' }]) {
      const bad = await svc.put('/api/users/privacy-settings', body, { token: u.token });
      assert.equal(bad.status, 400, JSON.stringify(body));
    }
    for (const body of [[], 'x']) {
      const bad = await svc.put('/api/users/privacy-settings', body, { token: u.token });
      assert.equal(bad.status, 400, JSON.stringify(body));
    }
    assert.deepEqual((await svc.get('/api/users/privacy-settings', { token: u.token })).body.data, {
      ...res.body.data,
      searchByGroup: true,
    });
  });

  test('unknown keys are ignored, known ones beside them applied', async () => {
    const u = await newUser();
    for (const body of [{ somethingElse: true }, { constructor: true }, JSON.parse('{"__proto__": {"searchByPhone": false}}'), {}]) {
      const res = await svc.put('/api/users/privacy-settings', body, { token: u.token });
      assert.equal(res.status, 200, JSON.stringify(body));
      assert.equal(res.body.data.searchByPhone, true, JSON.stringify(body));
      assert.deepEqual(Object.keys(res.body.data).sort(), ['friendRequestNeedVerify', 'searchByAccount', 'searchByGroup', 'searchByPhone', 'showOnlineStatus']);
    }
    const mixed = await svc.put('/api/users/privacy-settings', { vip: 'x', showOnlineStatus: false }, { token: u.token });
    assert.equal(mixed.status, 200);
    assert.equal(mixed.body.data.showOnlineStatus, false);
    assert.equal(mixed.body.data.vip, undefined);
  });

  test('each account has its own settings', async () => {
    const a = await newUser();
    const b = await newUser();
    await svc.put('/api/users/privacy-settings', { searchByPhone: false }, { token: a.token });
    assert.equal((await svc.get('/api/users/privacy-settings', { token: a.token })).body.data.searchByPhone, false);
    assert.equal((await svc.get('/api/users/privacy-settings', { token: b.token })).body.data.searchByPhone, true);
  });
});
