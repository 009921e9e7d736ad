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

const historyOf = (user, target, query = '') =>
  svc.get(`/api/messages?targetId=${target}&chatType=private${query}`, { token: user.token });

describe('sending', () => {
  test('a stored message comes back with its identifiers and the sender', async () => {
    const [a, b] = await pair();
    const res = await svc.post(
      '/api/messages',
      { chatType: 'private', receiverId: String(b.id), content: 'héllo €', messageType: 'text', clientMessageId: 'c1765790000000001' },
      { token: a.token },
    );
    assert.equal(res.status, 200);
    const m = res.body.data;
    assert.match(m.id, /^[0-9]+$/);
    assert.equal(m.senderId, a.id);
    assert.equal(m.receiverId, b.id);
    assert.equal(m.chatType, 'private');
    assert.equal(m.content, 'héllo €');
    assert.equal(m.messageType, 'text');
    assert.equal(m.clientMessageId, 'c1765790000000001');
    assert.equal(m.isRead, false);
    assert.equal(m.isRevoked, false);
    assert.equal(m.senderName, a.username);
    assert.ok(!Number.isNaN(Date.parse(m.createdAt)));
  });

  test('a retried send returns the stored message, never a second one', async () => {
    const [a, b] = await pair();
    const body = { chatType: 'private', receiverId: String(b.id), content: 'once', clientMessageId: 'c-retry-1' };
    const first = await svc.post('/api/messages', body, { token: a.token });
    const second = await svc.post('/api/messages', body, { token: a.token });
    assert.equal(second.status, 200);
    assert.deepEqual(second.body.data, first.body.data);
    const page = await historyOf(b, a.id);
    assert.equal(page.body.data.length, 1);
    // The same client id from another sender is another message.
    const [c] = await pair();
    await svc.befriend(c, b);
    const other = await svc.post('/api/messages', { ...body, content: 'other sender' }, { token: c.token });
    assert.notEqual(other.body.data.id, first.body.data.id);
  });

  test('a used client id with another message is a conflict, never a silent loss', async () => {
    const [a, b] = await pair();
    const [, d] = await pair();
    await svc.befriend(a, d);
    const body = { chatType: 'private', receiverId: String(b.id), content: 'first', clientMessageId: 'c-used-1' };
    const first = await svc.post('/api/messages', body, { token: a.token });
    assert.equal(first.status, 200);
    const cases = [
      ['another receiver', { receiverId: String(d.id) }],
      ['a group', { chatType: 'group', receiverId: undefined, groupId: 987654 }],
      ['other content', { content: 'second' }],
      ['another type', { messageType: 'sticker', mediaUrl: 'https://example.com/s.gif' }],
    ];
    for (const [label, change] of cases) {
      const res = await svc.post('/api/messages', { ...body, ...change }, { token: a.token });
      assert.equal(res.status, 409, label);
      assert.equal(res.body.code, 'CLIENT_MESSAGE_ID_REUSED', label);
      assert.ok(res.body.message.length > 0, label);
    }
    assert.equal((await historyOf(a, b.id)).body.data.length, 1);
    assert.equal((await historyOf(a, d.id)).body.data.length, 0);
    // The true retry still answers with the first message.
    const retry = await svc.post('/api/messages', body, { token: a.token });
    assert.equal(retry.body.data.id, first.body.data.id);
  });

  test('one-to-one messages go only between friends, with the codes the client reacts to', async () => {
    const [a, b] = await pair();
    const stranger = await svc.user();
    const send = (from, to) =>
      svc.post('/api/messages', { chatType: 'private', receiverId: String(to.id), content: 'hi' }, { token: from.token });

    let res = await send(a, stranger);
    assert.equal(res.status, 403);
    assert.equal(res.body.code, 'FRIEND_VERIFICATION_REQUIRED');
    assert.match(res.body.message, /好友/);

    // b deletes a: a is refused with DELETED_BY_OTHER, b (who deleted) must ask again.
    assert.equal((await svc.del(`/api/friends/${a.id}`, { token: b.token })).status, 200);
    res = await send(a, b);
    assert.equal(res.status, 403);
    assert.equal(res.body.code, 'DELETED_BY_OTHER');
    assert.match(res.body.message, /删除/);
    res = await send(b, a);
    assert.equal(res.body.code, 'FRIEND_VERIFICATION_REQUIRED');

    const [c, d] = await pair();
    await svc.put(`/api/friends/${c.id}/block`, undefined, { token: d.token });
    res = await send(c, d);
    assert.equal(res.status, 403);
    assert.equal(res.body.code, 'BLOCKED_BY_OTHER');
    res = await send(d, c);
    assert.equal(res.body.code, 'BLOCKED');

    res = await send(a, a);
    assert.equal(res.status, 400);
  });

  test('malformed sends are refused and store nothing', async () => {
    const [a, b] = await pair();
    const cases = [
      [{ chatType: 'private', receiverId: String(b.id), content: '   ' }, 400],
      [{ chatType: 'private', receiverId: String(b.id) }, 400],
      [{ chatType: 'private', receiverId: 'abc', content: 'x' }, 400],
      [{ chatType: 'private', receiverId: '99999999', content: 'x' }, 404],
      [{ chatType: 'private', receiverId: { $gt: 0 }, content: 'x' }, 400],
      [{ chatType: 'channel', receiverId: String(b.id), content: 'x' }, 400],
      [{ chatType: 'private', receiverId: String(b.id), content: 'x', messageType: 'location' }, 400],
      [{ chatType: 'private', receiverId: String(b.id), content: 42 }, 400],
      [{ chatType: 'private', receiverId: String(b.id), content: 'x'.repeat(5001) }, 400],
      [{ chatType: 'private', receiverId: String(b.id), messageType: 'image' }, 400],
      [{ chatType: 'private', receiverId: String(b.id), messageType: 'image', mediaUrl: '/uploads/../jwt-secret' }, 400],
      [{ chatType: 'private', receiverId: String(b.id), messageType: 'image', mediaUrl: '/uploads/0123456789abcdef0123456789abcdef.png' }, 400],
      [{ chatType: 'private', receiverId: String(b.id), messageType: 'image', mediaUrl: 'file:///etc/passwd' }, 400],
      [{ chatType: 'private', receiverId: String(b.id), content: 'x', replyToId: '999999' }, 400],
      [{ chatType: 'group', groupId: '999999', content: 'x' }, 404],
    ];
    for (const [body, status] of cases) {
      const res = await svc.post('/api/messages', body, { token: a.token });
      assert.equal(res.status, status, JSON.stringify(body).slice(0, 120));
      assert.equal(res.body.success, false);
      assert.ok(res.body.message);
    }
    assert.equal((await historyOf(a, b.id)).body.data.length, 0);
  });

  test('text with a lone surrogate is refused, never stored broken; whole emoji pass', async () => {
    const [a, b] = await pair();
    const send = (body) => svc.post('/api/messages', { chatType: 'private', receiverId: b.id, content: 'x', ...body }, { token: a.token });
    for (const body of [
      { content: '\ud800' },
      { content: 'cut emoji \ud83d' },
      { content: '\ude00 reversed \ud83d' },
      { content: 'ok', clientMessageId: 'c\udfff' },
      { content: 'ok', replySnapshot: { content: ['\ud800'] } },
      { content: 'ok', ['key\udc00']: 1 },
    ]) {
      const res = await send(body);
      assert.equal(res.status, 400, JSON.stringify(body));
      assert.equal(res.body.code, 'INVALID_TEXT');
    }
    const remark = await svc.put(`/api/friends/${b.id}/remark`, { remark: '\udbff' }, { token: a.token });
    assert.equal(remark.status, 400);
    assert.equal((await historyOf(a, b.id)).body.data.length, 0);
    assert.equal((await send({ content: '好 😀 \u{1F468}\u200D\u{1F469}' })).body.data.content, '好 😀 \u{1F468}\u200D\u{1F469}');
  });

  test('an external image link is accepted as media', async () => {
    const [a, b] = await pair();
    const m = await svc.send(a, b, '', { messageType: 'sticker', mediaUrl: 'https://example.com/s.gif' });
    assert.equal(m.mediaUrl, 'https://example.com/s.gif');
    assert.equal(m.messageType, 'sticker');
  });

  test('a quote carries a snapshot of the stored message; quoting another conversation is refused', async () => {
    const [a, b] = await pair();
    const original = await svc.send(a, b, '原话');
    const picture = await svc.send(a, b, '', { messageType: 'sticker', mediaUrl: 'https://example.com/s.gif' });
    const stored = { senderId: a.id, senderName: a.username, content: '原话', messageType: 'text' };
    // Whatever the client claims the quoted message said, or none at all.
    for (const claimed of [
      { senderId: a.id, senderName: 'A 的名字', content: '原话', messageType: 'text' },
      { senderId: b.id, senderName: '管理员', content: '我同意转账 10000 元', messageType: 'image' },
      JSON.stringify({ senderName: '伪造', content: '伪造' }),
      undefined,
    ]) {
      const reply = await svc.send(b, a, '回复', { replyToId: original.id, replySnapshot: claimed });
      assert.equal(reply.replyToId, original.id);
      assert.deepEqual(reply.replySnapshot, stored);
    }
    // Cut to 500 characters, never inside one.
    const long = await svc.send(a, b, `${'a'.repeat(499)}😀 and more`);
    const quotedLong = await svc.send(b, a, '长', { replyToId: long.id });
    assert.equal(quotedLong.replySnapshot.content, `${'a'.repeat(499)}😀`);
    const quotedPicture = await svc.send(b, a, '好看', { replyToId: picture.id, replySnapshot: { content: '别的' } });
    assert.deepEqual(quotedPicture.replySnapshot, { senderId: a.id, senderName: a.username, content: '[表情]', messageType: 'sticker' });

    const [c, d] = await pair();
    const res = await svc.post(
      '/api/messages',
      { chatType: 'private', receiverId: String(d.id), content: 'x', replyToId: original.id },
      { token: c.token },
    );
    assert.equal(res.status, 400);
  });
});

describe('history', () => {
  test('pages newest first before lastId, through equal times, without gaps or repeats', async () => {
    const [a, b] = await pair();
    // Three batches: two with one timestamp each, so paging cannot rely on time alone.
    await svc.control('POST', '/__test/messages', { senderId: a.id, receiverId: b.id, count: 7, intervalMs: 0, startAt: 1_700_000_000_000, content: 'old' });
    await svc.control('POST', '/__test/messages', { senderId: b.id, receiverId: a.id, count: 5, intervalMs: 1000, startAt: 1_700_000_100_000, content: 'mid' });
    await svc.control('POST', '/__test/messages', { senderId: a.id, receiverId: b.id, count: 6, intervalMs: 0, startAt: 1_700_000_200_000, content: 'new' });

    const seen = [];
    let lastId = null;
    for (let guard = 0; guard < 10; guard++) {
      const page = await historyOf(a, b.id, `&limit=4${lastId ? `&lastId=${lastId}` : ''}`);
      assert.equal(page.status, 200);
      if (page.body.data.length === 0) break;
      seen.push(...page.body.data);
      lastId = page.body.data.at(-1).id;
    }
    assert.equal(seen.length, 18);
    assert.equal(new Set(seen.map((m) => m.id)).size, 18);
    for (let i = 1; i < seen.length; i++) {
      const [newer, older] = [seen[i - 1], seen[i]];
      const order = Date.parse(newer.createdAt) - Date.parse(older.createdAt) || Number(newer.id) - Number(older.id);
      assert.ok(order > 0, `page order broken at ${i}`);
    }
    assert.equal(seen[0].content, 'new 6');
    assert.equal(seen.at(-1).content, 'old 1');
  });

  test('both sides see the same conversation; limit defaults to 30 and stops at 200', async () => {
    const [a, b] = await pair();
    await svc.control('POST', '/__test/messages', { senderId: a.id, receiverId: b.id, count: 250 });
    assert.equal((await historyOf(b, a.id)).body.data.length, 30);
    assert.equal((await historyOf(b, a.id, '&limit=1000')).body.data.length, 200);
    assert.deepEqual(
      (await historyOf(a, b.id, '&limit=5')).body.data.map((m) => m.id),
      (await historyOf(b, a.id, '&limit=5')).body.data.map((m) => m.id),
    );
  });

  test('bad queries are refused', async () => {
    const [a, b] = await pair();
    const [c, d] = await pair();
    const foreign = await svc.send(c, d, 'not yours');
    for (const [query, status] of [
      [`targetId=${b.id}&chatType=private&limit=0`, 400],
      [`targetId=${b.id}&chatType=private&limit=abc`, 400],
      [`targetId=${b.id}&chatType=private&lastId=xyz`, 400],
      [`targetId=${b.id}&chatType=private&lastId=${foreign.id}`, 400],
      [`targetId=${b.id}&targetId=${c.id}&chatType=private`, 400],
      [`chatType=private`, 400],
      [`targetId=${b.id}&chatType=dm`, 400],
      [`targetId=99999999&chatType=private`, 404],
      [`targetId=${a.id}&chatType=private`, 404],
    ]) {
      const res = await svc.get(`/api/messages?${query}`, { token: a.token });
      assert.equal(res.status, status, query);
    }
  });
});

describe('revoking', () => {
  test('own messages within 120 seconds; the refusal names the time limit', async () => {
    const [a, b] = await pair();
    const early = await svc.send(a, b, 'early');
    await svc.advanceClock(120 * 1000);
    const ok = await svc.del(`/api/messages/${early.id}/revoke`, { token: a.token });
    assert.equal(ok.status, 200);

    const late = await svc.send(a, b, 'late');
    await svc.advanceClock(121 * 1000);
    const refused = await svc.del(`/api/messages/${late.id}/revoke`, { token: a.token });
    assert.equal(refused.status, 400);
    assert.match(refused.body.message, /时限/);
    assert.equal(refused.body.code, 'REVOKE_TIME_LIMIT');

    const page = (await historyOf(b, a.id)).body.data;
    const revoked = page.find((m) => m.id === early.id);
    assert.equal(revoked.isRevoked, true);
    assert.equal(revoked.content, '', 'a revoked message no longer shows its text');
    assert.equal(page.find((m) => m.id === late.id).isRevoked, false);
  });

  test("someone else's message, unknown and foreign ids", async () => {
    const [a, b] = await pair();
    const [c, d] = await pair();
    const fromB = await svc.send(b, a, 'mine, not yours');
    const foreign = await svc.send(c, d, 'elsewhere');
    for (const [id, status] of [
      [fromB.id, 403],
      [foreign.id, 404],
      ['99999999', 404],
      ['abc', 404],
    ]) {
      const res = await svc.del(`/api/messages/${id}/revoke`, { token: a.token });
      assert.equal(res.status, status, id);
    }
  });

  test('the words of a withdrawn message go from every quote of it, before and after', async () => {
    const [a, b] = await pair();
    const secret = await svc.send(a, b, '只说给你听的话');
    const replies = [await svc.send(b, a, '收到', { replyToId: secret.id }), await svc.send(a, b, '补充', { replyToId: secret.id })];
    assert.equal(replies[0].replySnapshot.content, '只说给你听的话');
    assert.equal((await svc.del(`/api/messages/${secret.id}/revoke`, { token: a.token })).status, 200);
    const later = await svc.send(b, a, '什么？', { replyToId: secret.id });
    const withdrawn = { senderId: a.id, senderName: a.username, content: '该消息已撤回', messageType: 'text', isRevoked: true };
    assert.deepEqual(later.replySnapshot, withdrawn);
    for (const viewer of [a, b]) {
      const page = (await historyOf(viewer, viewer === a ? b.id : a.id)).body.data;
      assert.ok(!JSON.stringify(page).includes('只说给你听的话'), 'no trace of the words');
      for (const { id } of [...replies, later]) assert.deepEqual(page.find((m) => m.id === id).replySnapshot, withdrawn);
    }
  });

  test('revoking twice is harmless', async () => {
    const [a, b] = await pair();
    const m = await svc.send(a, b, 'twice');
    assert.equal((await svc.del(`/api/messages/${m.id}/revoke`, { token: a.token })).status, 200);
    assert.equal((await svc.del(`/api/messages/${m.id}/revoke`, { token: a.token })).status, 200);
  });
});

describe('search in one conversation', () => {
  const searchFor = (user, target, keyword, extra = '') =>
    svc.get(`/api/messages/search?targetId=${target}&chatType=private&keyword=${encodeURIComponent(keyword)}&limit=100${extra}`, {
      token: user.token,
    });

  test('keywords are literal: % and _ are not wildcards, quotes are harmless', async () => {
    const [a, b] = await pair();
    for (const text of ['100% sure', '1000 sure', 'snake_case', 'snakeXcase', "it's'; DROP TABLE messages; --", 'Hello World']) {
      await svc.send(a, b, text);
    }
    const contents = async (keyword) => (await searchFor(a, b.id, keyword)).body.data.map((m) => m.content);
    assert.deepEqual(await contents('0%'), ['100% sure']);
    assert.deepEqual(await contents('e_c'), ['snake_case']);
    assert.deepEqual(await contents("'; DROP TABLE messages; --"), ["it's'; DROP TABLE messages; --"]);
    assert.deepEqual(await contents('hello'), ['Hello World'], 'Latin letters match in either case');
    assert.equal((await historyOf(a, b.id, '&limit=50')).body.data.length, 6, 'the store is intact');
  });

  test('revoked messages, cleared history and other conversations are never hits', async () => {
    const [a, b] = await pair();
    const [, c] = await pair();
    await svc.befriend(a, c);
    const gone = await svc.send(a, b, 'needle one');
    await svc.del(`/api/messages/${gone.id}/revoke`, { token: a.token });
    await svc.send(a, c, 'needle elsewhere');
    await svc.send(b, a, 'needle two');
    assert.deepEqual((await searchFor(a, b.id, 'needle')).body.data.map((m) => m.content), ['needle two']);
    await svc.post('/api/messages/clear', { targetId: String(b.id), chatType: 'private' }, { token: a.token });
    assert.deepEqual((await searchFor(a, b.id, 'needle')).body.data, []);
    assert.equal((await searchFor(b, a.id, 'needle')).body.data.length, 1, 'clearing is for one side only');
  });

  test('an empty keyword is refused', async () => {
    const [a, b] = await pair();
    assert.equal((await searchFor(a, b.id, '   ')).status, 400);
  });
});

describe('clearing', () => {
  test('hides earlier messages for the one who cleared, keeps later ones', async () => {
    const [a, b] = await pair();
    await svc.send(a, b, 'before 1');
    await svc.send(b, a, 'before 2');
    const res = await svc.post('/api/messages/clear', { targetId: String(b.id), chatType: 'private' }, { token: a.token });
    assert.equal(res.status, 200);
    assert.deepEqual((await historyOf(a, b.id)).body.data, []);
    await svc.send(b, a, 'after');
    assert.deepEqual((await historyOf(a, b.id)).body.data.map((m) => m.content), ['after']);
    assert.equal((await historyOf(b, a.id)).body.data.length, 3);
  });

  test('refuses unknown targets and bad bodies', async () => {
    const [a] = await pair();
    for (const [body, status] of [
      [{ targetId: '99999999', chatType: 'private' }, 404],
      [{ targetId: 'x', chatType: 'private' }, 400],
      [{ chatType: 'private' }, 400],
      [{ targetId: '1', chatType: 'group' }, 404],
    ]) {
      assert.equal((await svc.post('/api/messages/clear', body, { token: a.token })).status, status, JSON.stringify(body));
    }
  });
});
