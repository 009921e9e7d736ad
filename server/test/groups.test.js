import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { nextEvent, Service } from './helpers.js';

let svc;
before(async () => {
  svc = await Service.start();
});
after(() => svc.dispose());

// An owner with friends, and a group of them with one administrator.
async function setup(memberCount = 3) {
  const owner = await svc.user();
  const others = [];
  for (let i = 0; i < memberCount; i++) {
    const u = await svc.user();
    await svc.befriend(owner, u);
    others.push(u);
  }
  const res = await svc.post('/api/groups', { name: '测试群', memberIds: others.map((u) => u.id) }, { token: owner.token });
  assert.equal(res.status, 200);
  const group = res.body.data;
  await svc.control('PUT', `/__test/groups/${group.id}/members/${others[0].id}`, { role: 'admin' });
  return { owner, admin: others[0], members: others.slice(1), group };
}

const membersOf = async (user, groupId) => (await svc.get(`/api/groups/${groupId}/members`, { token: user.token })).body.data;

describe('groups', () => {
  test('creating gives a group record, a conversation for everyone, and a list entry with my role', async () => {
    const { owner, admin, members, group } = await setup();
    assert.equal(typeof group.id, 'number');
    assert.equal(group.name, '测试群');
    assert.equal(group.memberCount, 4);
    assert.equal(group.myRole, 'owner');
    assert.equal(group.ownerId, owner.id);
    for (const [user, role] of [[owner, 'owner'], [admin, 'admin'], [members[0], 'member']]) {
      const list = (await svc.get('/api/groups', { token: user.token })).body.data;
      assert.deepEqual(list.map((g) => [g.id, g.myRole]), [[group.id, role]]);
      const convs = (await svc.get('/api/messages/conversations', { token: user.token })).body.data;
      const conv = convs.find((c) => c.id === `group_${group.id}`);
      assert.equal(conv.isGroup, true);
      assert.equal(conv.chatType, 'group');
      assert.equal(conv.title, '测试群');
      assert.equal(conv.target.name, '测试群');
    }
    const detail = (await svc.get(`/api/groups/${group.id}`, { token: admin.token })).body.data;
    assert.equal(detail.myRole, 'admin');
    assert.equal(detail.memberCount, 4);
  });

  test('members come owner first, then administrators, with names and roles', async () => {
    const { owner, admin, members, group } = await setup();
    const list = await membersOf(members[1], group.id);
    assert.deepEqual(list.map((m) => [m.id, m.role]), [
      [owner.id, 'owner'],
      [admin.id, 'admin'],
      [members[0].id, 'member'],
      [members[1].id, 'member'],
    ]);
    assert.equal(list[0].nickname, owner.username);
  });

  test('a group without a name is named after its first members', async () => {
    const owner = await svc.user(undefined, { nickname: '甲' });
    const b = await svc.user(undefined, { nickname: '乙' });
    await svc.befriend(owner, b);
    const res = await svc.post('/api/groups', { name: '  ', memberIds: [String(b.id)] }, { token: owner.token });
    assert.equal(res.body.data.name, '甲、乙');
    // Cut to 30 characters, never inside one.
    const long = await svc.user(undefined, { nickname: `${'a'.repeat(29)}😀` });
    await svc.befriend(long, b);
    const cut = await svc.post('/api/groups', { memberIds: [b.id] }, { token: long.token });
    assert.equal(cut.body.data.name, `${'a'.repeat(29)}😀`);
  });

  test('creation refusals', async () => {
    const owner = await svc.user();
    const stranger = await svc.user();
    for (const [body, status] of [
      [{ name: 'x', memberIds: [] }, 400],
      [{ name: 'x' }, 400],
      [{ name: 'x', memberIds: 'all' }, 400],
      [{ name: 'x', memberIds: [stranger.id] }, 403],
      [{ name: 'x', memberIds: [99999999] }, 404],
      [{ name: 'x', memberIds: [{}] }, 400],
      [{ name: 'x'.repeat(41), memberIds: [stranger.id] }, 400],
    ]) {
      const res = await svc.post('/api/groups', body, { token: owner.token });
      assert.equal(res.status, status, JSON.stringify(body).slice(0, 80));
    }
    assert.deepEqual((await svc.get('/api/groups', { token: owner.token })).body.data, []);
  });

  test('a name that shows nothing, or holds control characters, is refused; emoji and CJK are fine', async () => {
    const owner = await svc.user();
    const friend = await svc.user();
    await svc.befriend(owner, friend);
    for (const [name, status] of [
      ['\u200b\u200c\u200e\u202e\u2066', 400],
      ['群\u0000名', 400],
      ['第一行\n第二行', 400],
      ['abc\u202egpj', 400],
      ['👨‍👩‍👧 家庭群', 200],
      ['岚舟 🏳️‍🌈 Talvek', 200],
    ]) {
      const res = await svc.post('/api/groups', { name, memberIds: [friend.id] }, { token: owner.token });
      assert.equal(res.status, status, JSON.stringify(name));
      if (status === 400) assert.equal(res.body.code, 'INVALID_TEXT');
      else assert.equal(res.body.data.name, name);
    }
  });

  test('any member invites their own friends; newcomers see only what follows', async () => {
    const { owner, members, group } = await setup();
    await svc.post('/api/messages', { chatType: 'group', groupId: String(group.id), content: 'before joining' }, { token: owner.token });
    const newcomer = await svc.user();
    await svc.befriend(members[0], newcomer);
    const res = await svc.post(`/api/groups/${group.id}/members`, { memberIds: [newcomer.id, members[1].id] }, { token: members[0].token });
    assert.equal(res.status, 200);
    assert.deepEqual(res.body.data.added, [newcomer.id]);
    assert.equal((await membersOf(owner, group.id)).length, 5);
    await svc.post('/api/messages', { chatType: 'group', groupId: String(group.id), content: 'after joining' }, { token: owner.token });
    const page = await svc.get(`/api/messages?targetId=${group.id}&chatType=group`, { token: newcomer.token });
    assert.deepEqual(page.body.data.map((m) => m.content), ['after joining']);

    const notAFriend = await svc.user();
    const refused = await svc.post(`/api/groups/${group.id}/members`, { memberIds: [notAFriend.id] }, { token: members[0].token });
    assert.equal(refused.status, 403);
    const outsider = await svc.user();
    await svc.befriend(outsider, notAFriend);
    const notMember = await svc.post(`/api/groups/${group.id}/members`, { memberIds: [notAFriend.id] }, { token: outsider.token });
    assert.equal(notMember.status, 403);
  });

  test('someone who blocked the inviter cannot be put into a group by them; the others still go in', async () => {
    const alice = await svc.user();
    const carol = await svc.user();
    const bob = await svc.user();
    for (const [x, y] of [[alice, carol], [carol, bob], [alice, bob]]) await svc.befriend(x, y);
    assert.equal((await svc.put(`/api/friends/${carol.id}/block`, {}, { token: alice.token })).status, 200);

    // Creating: alone, alice's refusal fails the request; with bob, bob goes in and alice is named.
    const alone = await svc.post('/api/groups', { name: 'g', memberIds: [alice.id] }, { token: carol.token });
    assert.equal(alone.status, 403);
    assert.equal(alone.body.code, 'BLOCKED_BY_OTHER');
    const created = await svc.post('/api/groups', { name: 'g', memberIds: [alice.id, bob.id] }, { token: carol.token });
    assert.equal(created.status, 200);
    assert.equal(created.body.data.memberCount, 2);
    assert.deepEqual(created.body.data.refused.map((r) => [r.userId, r.code]), [[alice.id, 'BLOCKED_BY_OTHER']]);
    assert.deepEqual((await svc.get('/api/groups', { token: alice.token })).body.data, []);

    // Inviting into a group alice left: refused, and the other invitee joins.
    const group = await svc.control('POST', '/__test/groups', { ownerId: carol.id, memberIds: [alice.id] });
    assert.equal((await svc.post(`/api/groups/${group.id}/quit`, {}, { token: alice.token })).status, 200);
    const dave = await svc.user();
    await svc.befriend(carol, dave);
    const invited = await svc.post(`/api/groups/${group.id}/members`, { memberIds: [alice.id, dave.id] }, { token: carol.token });
    assert.equal(invited.status, 200);
    assert.deepEqual(invited.body.data.added, [dave.id]);
    assert.deepEqual(invited.body.data.refused.map((r) => r.userId), [alice.id]);
    assert.ok(invited.body.data.refused[0].message.length > 0);
    const again = await svc.post(`/api/groups/${group.id}/members`, { memberIds: [alice.id] }, { token: carol.token });
    assert.equal(again.status, 403);
    assert.equal(again.body.code, 'BLOCKED_BY_OTHER');
    assert.ok(!(await membersOf(carol, group.id)).some((m) => m.userId === alice.id));
    // Someone else alice has not blocked may still invite her.
    const byBob = await svc.post(`/api/groups/${created.body.data.id}/members`, { memberIds: [alice.id] }, { token: bob.token });
    assert.deepEqual(byBob.body.data.added, [alice.id]);
  });

  test('who may remove whom', async () => {
    const { owner, admin, members, group } = await setup(4);
    const [m1, m2, m3] = members;
    const adminB = m3;
    await svc.control('PUT', `/__test/groups/${group.id}/members/${adminB.id}`, { role: 'admin' });
    const remove = (actor, target) => svc.del(`/api/groups/${group.id}/members/${target.id}`, { token: actor.token });
    for (const [actor, target, status, label] of [
      [m1, m2, 403, 'a member removes nobody'],
      [admin, owner, 403, 'nobody removes the owner'],
      [admin, admin, 400, 'nobody removes themselves here'],
      [admin, m2, 200, 'an administrator removes a member'],
      [admin, adminB, 200, 'an administrator removes another administrator'],
      [owner, admin, 200, 'the owner removes an administrator'],
      [owner, m2, 404, 'someone no longer in the group'],
    ]) {
      const res = await remove(actor, target);
      assert.equal(res.status, status, label);
    }
    assert.deepEqual((await membersOf(owner, group.id)).map((m) => m.id), [owner.id, m1.id]);
    // A removed member can no longer read or write.
    assert.equal((await svc.get(`/api/messages?targetId=${group.id}&chatType=group`, { token: m2.token })).status, 403);
    assert.equal((await svc.get(`/api/groups/${group.id}/members`, { token: m2.token })).status, 403);
  });

  test('quitting: the owner hands over to an administrator; the last one out dissolves the group', async () => {
    const { owner, admin, members, group } = await setup(2);
    assert.equal((await svc.post(`/api/groups/${group.id}/quit`, undefined, { token: owner.token })).status, 200);
    let list = await membersOf(admin, group.id);
    assert.deepEqual(list.map((m) => [m.id, m.role]), [[admin.id, 'owner'], [members[0].id, 'member']]);
    assert.deepEqual((await svc.get('/api/groups', { token: owner.token })).body.data, []);
    const convs = (await svc.get('/api/messages/conversations', { token: owner.token })).body.data;
    assert.equal(convs.find((c) => c.id === `group_${group.id}`), undefined);
    await svc.post(`/api/groups/${group.id}/quit`, undefined, { token: admin.token });
    list = await membersOf(members[0], group.id);
    assert.deepEqual(list.map((m) => [m.id, m.role]), [[members[0].id, 'owner']]);
    await svc.post(`/api/groups/${group.id}/quit`, undefined, { token: members[0].token });
    assert.equal((await svc.get(`/api/groups/${group.id}`, { token: members[0].token })).status, 404);
    assert.equal((await svc.post(`/api/groups/${group.id}/quit`, undefined, { token: members[0].token })).status, 404);
  });

  test('group messages: members only, delivered to every member', async () => {
    const { owner, admin, members, group } = await setup(2);
    const sockets = await Promise.all([owner, admin, members[0]].map((u) => svc.connect(u.token)));
    const arrivals = sockets.map((s) => nextEvent(s, 'new_message'));
    const res = await svc.post('/api/messages', { chatType: 'group', groupId: String(group.id), content: '大家好', clientMessageId: 'g1' }, { token: admin.token });
    assert.equal(res.status, 200);
    const m = res.body.data;
    assert.equal(m.receiverId, group.id);
    assert.equal(m.groupId, group.id);
    assert.equal(m.senderName, admin.username);
    for (const payload of await Promise.all(arrivals)) assert.equal(payload.id, m.id);
    const convs = (await svc.get('/api/messages/conversations', { token: owner.token })).body.data;
    assert.equal(convs.find((c) => c.id === `group_${group.id}`).unreadCount, 1);

    const outsider = await svc.user();
    const refused = await svc.post('/api/messages', { chatType: 'group', groupId: String(group.id), content: 'let me in' }, { token: outsider.token });
    assert.equal(refused.status, 403);
    assert.equal(refused.body.code, 'NOT_GROUP_MEMBER');
    for (const s of sockets) s.close();
  });

  test('bad group identifiers', async () => {
    const u = await svc.user();
    for (const [method, path, status] of [
      ['GET', '/api/groups/abc', 400],
      ['GET', '/api/groups/99999999', 404],
      ['GET', '/api/groups/99999999/members', 404],
      ['POST', '/api/groups/0/quit', 400],
      ['DELETE', '/api/groups/1/members/abc', 400],
    ]) {
      assert.equal((await svc.request(method, path, { token: u.token })).status, status, `${method} ${path}`);
    }
  });
});

describe('reports', () => {
  test('stored with a type from the list; refusals for bad input', async () => {
    const a = await svc.user();
    const b = await svc.user();
    const ok = await svc.post('/api/reports/submit', { reportedUserId: b.id, type: 'spam', reason: '  广告  ' }, { token: a.token });
    assert.equal(ok.status, 200);
    assert.equal(typeof ok.body.data.id, 'number');
    const noReason = await svc.post('/api/reports/submit', { reportedUserId: String(b.id), type: 'other' }, { token: a.token });
    assert.equal(noReason.status, 200);
    for (const body of [
      { reportedUserId: b.id, type: 'rude' },
      { reportedUserId: b.id },
      { reportedUserId: a.id, type: 'spam' },
      { reportedUserId: 99999999, type: 'spam' },
      { reportedUserId: b.id, type: 'spam', reason: 'x'.repeat(501) },
    ]) {
      assert.equal((await svc.post('/api/reports/submit', body, { token: a.token })).status, 400, JSON.stringify(body).slice(0, 60));
    }
  });
});
