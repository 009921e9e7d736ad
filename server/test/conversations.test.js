import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { Service } from './helpers.js';

let svc;
before(async () => {
  svc = await Service.start();
});
after(() => svc.dispose());

async function pair() {
  const a = await svc.user();
  const b = await svc.user();
  await svc.befriend(a, b);
  return [a, b];
}

const list = async (user) => {
  const res = await svc.get('/api/messages/conversations', { token: user.token });
  assert.equal(res.status, 200);
  return res.body.data;
};
const find = async (user, id) => (await list(user)).find((c) => c.id === id);

describe('conversation list', () => {
  test('one-to-one record: key, peer, preview, unread, switches', async () => {
    const [a, b] = await pair();
    await svc.send(a, b, 'first');
    await svc.send(a, b, '', { messageType: 'sticker', mediaUrl: 'https://example.com/x.gif' });
    const conv = await find(b, `private_${a.id}`);
    assert.equal(conv.chatType, 'private');
    assert.equal(conv.isGroup, false);
    assert.equal(conv.targetId, a.id);
    assert.equal(conv.target.id, a.id);
    assert.equal(conv.target.nickname, a.username);
    assert.equal(conv.title, a.username);
    assert.equal(conv.talvekId, a.user.talvekId);
    assert.equal(conv.lastMessage.content, '[表情]');
    assert.equal(conv.unreadCount, 2);
    assert.equal(conv.isPinned, false);
    assert.equal(conv.isMuted, false);
    assert.equal(conv.lastMessageTime, conv.lastMessage.createdAt);
    assert.equal((await find(a, `private_${b.id}`)).unreadCount, 0, 'own messages are not unread');
  });

  test('a remark becomes the title; an empty remark is sent as null, not ""', async () => {
    const [a, b] = await pair();
    await svc.put(`/api/friends/${b.id}/remark`, { remark: ' 老同学 ' }, { token: a.token });
    let conv = await find(a, `private_${b.id}`);
    assert.equal(conv.title, '老同学');
    assert.equal(conv.target.remark, '老同学');
    await svc.put(`/api/friends/${b.id}/remark`, { remark: '' }, { token: a.token });
    conv = await find(a, `private_${b.id}`);
    assert.equal(conv.target.remark, null);
    assert.equal(conv.title, b.username);
  });

  test('pinned first, then newest first', async () => {
    const me = await svc.user();
    const peers = [];
    for (let i = 0; i < 3; i++) {
      const p = await svc.user();
      await svc.befriend(me, p);
      peers.push(p);
    }
    await svc.send(peers[0], me, 'oldest');
    await svc.advanceClock(1000);
    await svc.send(peers[1], me, 'middle');
    await svc.advanceClock(1000);
    await svc.send(peers[2], me, 'newest');
    assert.equal((await svc.put(`/api/messages/conversations/private_${peers[0].id}/pin`, { isPinned: true }, { token: me.token })).status, 200);
    assert.deepEqual(
      (await list(me)).map((c) => c.targetId),
      [peers[0].id, peers[2].id, peers[1].id],
    );
  });

  test('read, unread, mute and pin change only the caller', async () => {
    const [a, b] = await pair();
    for (let i = 0; i < 3; i++) await svc.send(a, b, `m${i}`);
    const id = `private_${a.id}`;
    const base = `/api/messages/conversations/${id}`;
    assert.equal((await svc.put(`${base}/unread`, undefined, { token: b.token })).status, 200);
    assert.equal((await find(b, id)).unreadCount, 3, 'marking unread keeps a higher count');
    await svc.put(`${base}/read`, undefined, { token: b.token });
    assert.equal((await find(b, id)).unreadCount, 0);
    await svc.put(`${base}/unread`, undefined, { token: b.token });
    assert.equal((await find(b, id)).unreadCount, 1);
    await svc.put(`${base}/mute`, { isMuted: true }, { token: b.token });
    await svc.put(`${base}/pin`, { isPinned: true }, { token: b.token });
    const conv = await find(b, id);
    assert.equal(conv.isMuted, true);
    assert.equal(conv.isPinned, true);
    await svc.send(a, b, 'muted still counts');
    assert.equal((await find(b, id)).unreadCount, 2);
    const other = await find(a, `private_${b.id}`);
    assert.equal(other.isMuted, false);
    assert.equal(other.isPinned, false);
  });

  test('deleting hides it until the next message, history kept', async () => {
    const [a, b] = await pair();
    await svc.send(a, b, 'hello');
    const id = `private_${a.id}`;
    assert.equal((await svc.del(`/api/messages/conversations/${id}`, { token: b.token })).status, 200);
    assert.equal(await find(b, id), undefined);
    await svc.send(a, b, 'are you there?');
    const back = await find(b, id);
    assert.equal(back.unreadCount, 1);
    const page = await svc.get(`/api/messages?targetId=${a.id}&chatType=private`, { token: b.token });
    assert.equal(page.body.data.length, 2);
  });

  test('a conversation opened from a contact can be switched before any message', async () => {
    const [a, b] = await pair();
    assert.equal((await svc.put(`/api/messages/conversations/private_${b.id}/mute`, { isMuted: true }, { token: a.token })).status, 200);
    assert.equal((await find(a, `private_${b.id}`)).isMuted, true);
  });

  test('a stranger\'s conversation cannot be made up by switching or clearing it', async () => {
    const [a] = await pair();
    const stranger = await svc.user();
    const id = `private_${stranger.id}`;
    for (const [method, path, body] of [
      ['PUT', `/api/messages/conversations/${id}/pin`, { isPinned: true }],
      ['PUT', `/api/messages/conversations/${id}/mute`, { isMuted: true }],
      ['PUT', `/api/messages/conversations/${id}/read`, undefined],
      ['PUT', `/api/messages/conversations/${id}/unread`, undefined],
      ['POST', '/api/messages/clear', { chatType: 'private', targetId: stranger.id }],
    ]) {
      const res = await svc.request(method, path, { token: a.token, body });
      assert.equal(res.status, 404, `${method} ${path}`);
      assert.equal(res.body.code, 'CONVERSATION_NOT_FOUND');
    }
    assert.equal(await find(a, id), undefined);
    // Once the stranger writes (here: becomes a friend), the conversation is there to switch.
    await svc.befriend(a, stranger);
    assert.equal((await svc.put(`/api/messages/conversations/${id}/pin`, { isPinned: true }, { token: a.token })).status, 200);
  });

  test('bad identifiers and bodies', async () => {
    const [a] = await pair();
    const group = await svc.control('POST', '/__test/groups', { ownerId: (await svc.user()).id, memberIds: [(await svc.user()).id] });
    for (const [method, path, body, status] of [
      ['PUT', '/api/messages/conversations/private_abc/read', undefined, 400],
      ['PUT', '/api/messages/conversations/chat_1/read', undefined, 400],
      ['PUT', '/api/messages/conversations/..%2F..%2Fetc/read', undefined, 400],
      ['PUT', '/api/messages/conversations/private_99999999/read', undefined, 404],
      ['PUT', `/api/messages/conversations/private_${a.id}/read`, undefined, 404],
      ['PUT', `/api/messages/conversations/group_${group.id}/read`, undefined, 403],
      ['PUT', '/api/messages/conversations/group_99999999/pin', { isPinned: true }, 404],
      ['PUT', `/api/messages/conversations/private_${a.id + 1}/mute`, { isMuted: 'yes' }, 400],
      ['PUT', `/api/messages/conversations/private_${a.id + 1}/pin`, {}, 400],
      ['DELETE', '/api/messages/conversations/private_x', undefined, 400],
    ]) {
      const res = await svc.request(method, path, { token: a.token, body });
      assert.equal(res.status, status, `${method} ${path}`);
      assert.equal(res.body.success, false);
    }
  });
});
