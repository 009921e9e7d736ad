import assert from 'node:assert/strict';
import http from 'node:http';
import { after, before, describe, test } from 'node:test';
import { Service, TINY_PNG } from './helpers.js';
import { CRAFTED } from './mediaFixtures.js';

let svc;
before(async () => {
  svc = await Service.start([
    '--access-ttl', '86400', '--send-rate', '3', '--friend-request-rate', '2', '--report-rate', '2', '--upload-rate', '2', '--login-rate', '3',
    '--code-rate', '2', '--code-rate-total', '3', '--group-rate', '2', '--invite-rate', '2',
  ]);
});
after(() => svc.dispose());

// A JSON POST from another loopback address: the service sees it as another client.
function postFrom(localAddress, pathname, body) {
  return new Promise((resolve, reject) => {
    const req = http.request(
      { host: '127.0.0.1', port: svc.port, localAddress, method: 'POST', path: pathname, headers: { 'content-type': 'application/json' } },
      (res) => {
        let text = '';
        res.on('data', (d) => (text += d));
        res.on('end', () => resolve({ status: res.statusCode, body: JSON.parse(text) }));
      },
    );
    req.on('error', reject);
    req.end(JSON.stringify(body));
  });
}

function upload(user, bytes = TINY_PNG) {
  const form = new FormData();
  form.append('file', new Blob([bytes], { type: 'image/png' }), 'p.png');
  return svc.request('POST', '/api/upload', { token: user.token, raw: form });
}

describe('per-user rate limits', () => {
  test('sends, friend requests, reports, uploads, groups and invitations are limited per user, with a 429 the client understands', async () => {
    const a = await svc.user();
    const b = await svc.user();
    await svc.befriend(a, b);
    const strangers = [await svc.user(), await svc.user(), await svc.user()];
    // A group of each, to invite the other into (again and again: already a member, nothing changes).
    const groupOf = new Map();
    for (const [owner, other] of [[a, b], [b, a]]) {
      groupOf.set(owner.id, (await svc.control('POST', '/__test/groups', { ownerId: owner.id, memberIds: [strangers[0].id] })).id);
    }
    let n = 0;
    const actions = [
      ['send', 3, 60_000, (u, v) => svc.post('/api/messages', { chatType: 'private', receiverId: v.id, content: `m${++n}` }, { token: u.token })],
      ['friend request', 2, 3_600_000, (u) => svc.post('/api/friends/request', { friendId: strangers[n++ % 3].id }, { token: u.token })],
      ['report', 2, 3_600_000, (u, v) => svc.post('/api/reports/submit', { reportedUserId: v.id, type: 'spam' }, { token: u.token })],
      ['upload', 2, 60_000, (u) => upload(u)],
      ['group', 2, 3_600_000, (u, v) => svc.post('/api/groups', { name: 'g', memberIds: [v.id] }, { token: u.token })],
      ['invitation', 2, 3_600_000, (u, v) => svc.post(`/api/groups/${groupOf.get(u.id)}/members`, { memberIds: [v.id] }, { token: u.token })],
    ];
    for (const [label, limit, windowMs, act] of actions) {
      for (let i = 0; i < limit; i++) assert.equal((await act(a, b)).status, 200, `${label} ${i + 1}`);
      const refused = await act(a, b);
      assert.equal(refused.status, 429, label);
      assert.deepEqual(
        [refused.body.success, refused.body.code, refused.body.message],
        [false, 'RATE_LIMITED', '操作太频繁，请稍后再试'],
        label,
      );
      assert.ok(refused.body.retryAfter > 0 && refused.body.retryAfter <= windowMs / 1000, label);
      // Someone else is not held back by a's limit, and a's window ends.
      assert.equal((await act(b, a)).status, 200, `${label} by another user`);
      await svc.advanceClock(windowMs);
      assert.equal((await act(a, b)).status, 200, `${label} in the next window`);
    }
  });

  test('refused uploads count too: crafted files cannot be sent without end', async () => {
    const u = await svc.user();
    for (const [label, make] of CRAFTED.slice(0, 2)) {
      const res = await upload(u, make());
      assert.equal(res.status, 400, label);
      assert.equal(res.body.code, 'UNSUPPORTED_FILE_TYPE', label);
    }
    assert.equal((await upload(u)).status, 429);
  });

  test('sign-in attempts are limited per client address, whatever the name, by password or by code', async () => {
    const attempts = [
      () => svc.post('/api/users/login', { username: 'nobody_a', password: 'x' }),
      () => svc.post('/api/users/login/by-code', { phone: '13900000001', code: '123456' }),
      () => svc.post('/api/users/login', { username: 'nobody_b', password: 'x' }),
    ];
    for (const attempt of attempts) assert.equal((await attempt()).status, 400);
    for (const attempt of attempts) {
      const refused = await attempt();
      assert.equal(refused.status, 429);
      assert.equal(refused.body.code, 'RATE_LIMITED');
      assert.ok(refused.body.retryAfter > 0 && refused.body.retryAfter <= 60);
    }
    await svc.advanceClock(60_000);
    assert.equal((await attempts[0]()).status, 400);
  });

  test('codes are limited per client address and for the whole service, known accounts or not', async () => {
    const ask = (address, phone) => postFrom(address, '/api/users/login/send-code', { phone });
    const refused = (res) => res.status === 429 && res.body.code === 'CODE_TOO_FREQUENT' && res.body.retryAfter > 0;
    assert.equal((await ask('127.0.0.1', '13911110001')).status, 200);
    assert.equal((await ask('127.0.0.1', 'nobody_here')).status, 200);
    assert.ok(refused(await ask('127.0.0.1', '13911110002')), 'a third from one address');
    assert.equal((await ask('127.0.0.2', '13911110003')).status, 200, 'another address');
    assert.ok(refused(await ask('127.0.0.3', '13911110004')), 'a fourth in all');
    await svc.advanceClock(60_000);
    assert.equal((await ask('127.0.0.1', '13911110005')).status, 200);
  });
});
