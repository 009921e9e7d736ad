import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { rmSync } from 'node:fs';
import { freshDataDir, nextEvent, Service } from './helpers.js';
import { loginWithCode, sendCode } from '../src/domain/auth.js';
import { defaultOptions } from '../src/options.js';
import { createService } from '../src/service.js';

let svc;
before(async () => {
  // Many sign-ins and codes from one address: the per-address limits have their own tests.
  svc = await Service.start(['--login-rate', '100000', '--code-rate', '100000', '--code-rate-total', '100000']);
});
after(() => svc.dispose());

const login = (username, password, headers) => svc.post('/api/users/login', { username, password }, { headers });

function jwtPayload(token) {
  return JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString());
}

describe('password sign-in', () => {
  let alice;
  before(async () => {
    alice = await svc.user('alice_pw', { password: 's3cret-pw', phone: '13700000001', talvekId: 'ali77' });
  });

  for (const [label, account] of [
    ['user name', 'alice_pw'],
    ['user name in other case, with blanks', '  ALICE_PW '],
    ['phone', '13700000001'],
    ['account number', 'ali77'],
  ]) {
    test(`by ${label}`, async () => {
      const res = await login(account, 's3cret-pw');
      assert.equal(res.status, 200);
      assert.equal(res.body.success, true);
      const data = res.body.data;
      assert.equal(data.user.id, alice.id);
      assert.equal(data.user.talvekId, 'ali77');
      assert.equal(data.user.phone, '13700000001');
      assert.equal(data.tokenType, 'Bearer');
      assert.match(data.refreshToken, /^[A-Za-z0-9_-]{40,}$/);
      const payload = jwtPayload(data.accessToken);
      assert.equal(payload.uid, alice.id);
      assert.equal(payload.exp - payload.iat, 900);
    });
  }

  test('the profile is the signed-in user, phone included', async () => {
    const res = await svc.get('/api/users/profile', { token: alice.token });
    assert.equal(res.status, 200);
    assert.deepEqual(
      { id: res.body.data.id, username: res.body.data.username, phone: res.body.data.phone, talvekId: res.body.data.talvekId },
      { id: alice.id, username: 'alice_pw', phone: '13700000001', talvekId: 'ali77' },
    );
  });

  test('refusals never say which part was wrong', async () => {
    for (const [username, password] of [
      ['alice_pw', 'wrong'],
      ['nobody_here', 's3cret-pw'],
    ]) {
      const res = await login(username, password);
      assert.equal(res.status, 400);
      assert.deepEqual(res.body, { success: false, message: '账号或密码错误', code: 'INVALID_CREDENTIALS' });
    }
  });

  test('missing or mistyped fields are refused with a message', async () => {
    for (const body of [{}, { username: 'alice_pw' }, { username: 7, password: 's3cret-pw' }, { username: 'alice_pw', password: ['x'] }]) {
      const res = await svc.post('/api/users/login', body);
      assert.equal(res.status, 400, JSON.stringify(body));
      assert.equal(res.body.success, false);
      assert.ok(res.body.message.length > 0);
    }
  });

  test('an account without a password cannot sign in by password', async () => {
    await svc.user('no_password_user');
    const res = await login('no_password_user', '');
    assert.equal(res.status, 400);
  });

  test('ten failures lock the account for a while, whichever of its names was typed', async () => {
    await svc.user('locked_user', { password: 'right-one', phone: '13600000010', talvekId: 'lock10' });
    const names = ['locked_user', 'LOCKED_USER', ' locked_user ', '13600000010', 'LOCK10'];
    for (let i = 0; i < 10; i++) assert.equal((await login(names[i % names.length], `wrong${i}`)).status, 400);
    for (const name of names) {
      const locked = await login(name, 'right-one');
      assert.equal(locked.status, 429, name);
      assert.equal(locked.body.code, 'LOGIN_LOCKED');
      assert.match(locked.body.message, /请 10 分钟后再试/);
    }
    // Names of no account count on their own, and lock only themselves.
    for (let i = 0; i < 10; i++) assert.equal((await login('Nobody_Locked', `wrong${i}`)).status, 400);
    assert.equal((await login(' nobody_locked', 'x')).status, 429);
    assert.equal((await login('nobody_else', 'x')).status, 400);
    await svc.advanceClock(10 * 60 * 1000 + 1000);
    assert.equal((await login('LOCKED_USER', 'right-one')).status, 200);
  });
});

describe('a flood of sign-ins', () => {
  test('hashing is bounded: what exceeds a small queue is answered at once with a retry-later status', async () => {
    const answers = await Promise.all(
      Array.from({ length: 60 }, async (_, i) => {
        const res = await login(`flood_${i}`, 'guess');
        return { status: res.status, body: res.body, header: res.headers.get('retry-after') };
      }),
    );
    const busy = answers.filter((a) => a.status === 503);
    assert.ok(busy.length > 0, 'some were refused');
    assert.ok(answers.every((a) => a.status === 503 || a.status === 400));
    for (const a of busy) {
      assert.deepEqual([a.body.code, a.body.message, a.body.retryAfter, a.header], ['SERVER_BUSY', '服务器繁忙，请稍后再试', 1, '1']);
    }
  });
});

describe('bearer tokens', () => {
  const protectedRoutes = [
    ['GET', '/api/users/profile'],
    ['GET', '/api/users/privacy-settings'],
    ['PUT', '/api/users/privacy-settings'],
    ['GET', '/api/users/search?keyword=1'],
    ['GET', '/api/messages?targetId=1&chatType=private'],
    ['POST', '/api/messages'],
    ['DELETE', '/api/messages/1/revoke'],
    ['POST', '/api/messages/clear'],
    ['GET', '/api/messages/search?targetId=1&chatType=private&keyword=a'],
    ['GET', '/api/messages/conversations'],
    ['DELETE', '/api/messages/conversations/private_1'],
    ['PUT', '/api/messages/conversations/private_1/mute'],
    ['PUT', '/api/messages/conversations/private_1/pin'],
    ['PUT', '/api/messages/conversations/private_1/read'],
    ['PUT', '/api/messages/conversations/private_1/unread'],
    ['POST', '/api/upload'],
    ['GET', '/api/friends'],
    ['GET', '/api/friends/1'],
    ['DELETE', '/api/friends/1'],
    ['PUT', '/api/friends/1/remark'],
    ['PUT', '/api/friends/1/block'],
    ['POST', '/api/friends/request'],
    ['GET', '/api/friends/requests'],
    ['POST', '/api/friends/handle'],
    ['GET', '/api/groups'],
    ['POST', '/api/groups'],
    ['GET', '/api/groups/1'],
    ['GET', '/api/groups/1/members'],
    ['POST', '/api/groups/1/members'],
    ['DELETE', '/api/groups/1/members/2'],
    ['POST', '/api/groups/1/quit'],
    ['POST', '/api/reports/submit'],
  ];

  test('every route but sign-in, codes, refresh and version needs a token', async () => {
    for (const [method, path] of protectedRoutes) {
      const res = await svc.request(method, path, { body: {} });
      assert.equal(res.status, 401, `${method} ${path}`);
      assert.equal(res.body.success, false);
      assert.equal(res.body.code, 'UNAUTHORIZED');
      assert.match(res.body.message, /登录/);
    }
  });

  test('forged, malformed and unsigned tokens are refused', async () => {
    const u = await svc.user();
    const [head, body] = u.token.split('.');
    const forgedBody = Buffer.from(JSON.stringify({ ...jwtPayload(u.token), uid: 1 })).toString('base64url');
    const noneHead = Buffer.from(JSON.stringify({ alg: 'none', typ: 'JWT' })).toString('base64url');
    for (const token of [
      `${head}.${forgedBody}.${u.token.split('.')[2]}`,
      `${noneHead}.${body}.`,
      `${head}.${body}`,
      'not-a-token',
      `${u.token}x`,
    ]) {
      const res = await svc.get('/api/users/profile', { token });
      assert.equal(res.status, 401, token);
      assert.equal(res.body.code, 'TOKEN_INVALID');
    }
  });

  test('an access token stops working when it expires', async () => {
    const u = await svc.user();
    assert.equal((await svc.get('/api/users/profile', { token: u.token })).status, 200);
    await svc.advanceClock(901 * 1000);
    const res = await svc.get('/api/users/profile', { token: u.token });
    assert.equal(res.status, 401);
    assert.equal(res.body.code, 'TOKEN_EXPIRED');
  });
});

describe('refresh', () => {
  const refresh = (refreshToken) => svc.post('/api/auth/refresh', { refreshToken });

  test('rotates, keeps the replaced token for 30 seconds, then ends the whole sign-in on reuse', async () => {
    const u = await svc.user();
    const first = await refresh(u.refreshToken);
    assert.equal(first.status, 200);
    const { accessToken, refreshToken } = first.body.data;
    assert.notEqual(refreshToken, u.refreshToken);
    assert.equal((await svc.get('/api/users/profile', { token: accessToken })).status, 200);

    // The reply was lost: within the grace period the old token gives back
    // the very pair the lost reply held, however often it is retried.
    await svc.advanceClock(20 * 1000);
    const retry = await refresh(u.refreshToken);
    assert.equal(retry.status, 200);
    assert.deepEqual(retry.body.data, first.body.data);
    assert.deepEqual((await refresh(u.refreshToken)).body.data, first.body.data);

    // Long after: reuse is refused and every token of that sign-in goes with it.
    await svc.advanceClock(60 * 1000);
    const reused = await refresh(u.refreshToken);
    assert.equal(reused.status, 401);
    assert.equal((await refresh(refreshToken)).status, 401);
    assert.equal((await refresh(retry.body.data.refreshToken)).status, 401);
  });

  test('accepts the snake-case key too', async () => {
    const u = await svc.user();
    const res = await svc.post('/api/auth/refresh', { refresh_token: u.refreshToken });
    assert.equal(res.status, 200);
  });

  test('a bad or missing refresh token is a 401', async () => {
    for (const body of [{}, { refreshToken: 'nope' }, { refreshToken: 42 }, { refreshToken: 'x'.repeat(5000) }]) {
      const res = await svc.post('/api/auth/refresh', body);
      assert.equal(res.status, 401, JSON.stringify(body).slice(0, 50));
      assert.equal(res.body.success, false);
    }
  });

  test('test control: expiring keeps refresh working, revoking ends it', async () => {
    const u = await svc.user();
    await svc.control('POST', '/__test/tokens/expire', { userId: u.id });
    const stale = await svc.get('/api/users/profile', { token: u.token });
    assert.equal(stale.status, 401);
    assert.equal(stale.body.code, 'TOKEN_EXPIRED');
    const renewed = await refresh(u.refreshToken);
    assert.equal(renewed.status, 200);
    assert.equal((await svc.get('/api/users/profile', { token: renewed.body.data.accessToken })).status, 200);

    await svc.control('POST', '/__test/tokens/revoke', { userId: u.id });
    assert.equal((await svc.get('/api/users/profile', { token: renewed.body.data.accessToken })).status, 401);
    assert.equal((await refresh(renewed.body.data.refreshToken)).status, 401);
  });
});

describe('signing out', () => {
  const refresh = (refreshToken) => svc.post('/api/auth/refresh', { refreshToken });
  const logout = (body, token) => svc.post('/api/users/logout', body, { token });
  const signIn = async (username) => (await login(username, 'out-pw')).body.data;

  // Each way of naming the sign-in ends it whole (refresh token, access
  // token, live connection) and no other sign-in of the user.
  for (const [label, prepare] of [
    ['by its refresh token and access token', (s) => [s, () => logout({ refreshToken: s.refreshToken }, s.accessToken)]],
    ['by its refresh token alone, snake-case', (s) => [s, () => logout({ refresh_token: s.refreshToken })]],
    ['by its access token alone, expired', (s) => [s, async () => (await svc.advanceClock(901 * 1000), logout({}, s.accessToken))]],
    [
      'by a refresh token it has already replaced',
      async (s) => [{ ...s, ...(await refresh(s.refreshToken)).body.data }, () => logout({ refreshToken: s.refreshToken })],
    ],
  ]) {
    test(label, async () => {
      const name = `out_${Math.random().toString(36).slice(2, 8)}`;
      await svc.user(name, { password: 'out-pw' });
      const [session, act] = await prepare(await signIn(name));
      const other = await signIn(name);
      const socket = await svc.connect(session.accessToken);
      const gone = nextEvent(socket, 'disconnect');
      const res = await act();
      assert.equal(res.status, 200);
      assert.deepEqual(res.body, { success: true, data: { loggedOut: true } });
      assert.equal(await gone, 'io server disconnect');
      assert.equal((await refresh(session.refreshToken)).status, 401);
      assert.equal((await svc.get('/api/users/profile', { token: session.accessToken })).status, 401);
      // The user's other sign-in goes on.
      const renewed = await refresh(other.refreshToken);
      assert.equal(renewed.status, 200);
      assert.equal((await svc.get('/api/users/profile', { token: renewed.body.data.accessToken })).status, 200);
    });
  }

  test('idempotent: an ended or unknown sign-in is answered with success; nothing to name it is a 400', async () => {
    const u = await svc.user(undefined, { password: 'out-pw' });
    const session = await signIn(u.username);
    for (const [body, token] of [
      [{ refreshToken: session.refreshToken }, session.accessToken],
      [{ refreshToken: session.refreshToken }, session.accessToken],
      [{ refreshToken: 'never-issued' }, undefined],
      [{}, 'not-a-token'],
    ]) {
      assert.equal((await logout(body, token)).status, 200, JSON.stringify(body));
    }
    for (const body of [{}, undefined]) assert.equal((await svc.post('/api/users/logout', body)).status, 400);
  });
});

describe('SMS codes', () => {
  const sendCode = (phone) => svc.post('/api/users/login/send-code', { phone });
  const byCode = (phone, code) => svc.post('/api/users/login/by-code', { phone, code });
  const codeFor = async (account) => (await svc.control('GET', `/__test/codes?account=${encodeURIComponent(account)}`)).code;

  test('a code signs in once, and goes to the log marked as a development code', async () => {
    const u = await svc.user('code_user', { phone: '13700000002' });
    assert.equal((await sendCode('13700000002')).status, 200);
    const code = await codeFor('13700000002');
    assert.match(code, /^[0-9]{6}$/);
    assert.ok(svc.lines.some((l) => l.includes(code) && l.includes('[dev-code]') && l.includes('development only')));
    const res = await byCode('13700000002', code);
    assert.equal(res.status, 200);
    assert.equal(res.body.data.user.id, u.id);
    assert.equal((await byCode('13700000002', code)).status, 400, 'a code is used up by signing in');
  });

  test('the account name works as well as the phone', async () => {
    const u = await svc.user('code_by_name', { phone: '13700000003' });
    await sendCode('code_by_name');
    const res = await byCode('code_by_name', await codeFor('code_by_name'));
    assert.equal(res.body.data.user.id, u.id);
  });

  test('at most one code per 60 seconds', async () => {
    await svc.user('code_spacing', { phone: '13700000004' });
    assert.equal((await sendCode('13700000004')).status, 200);
    const again = await sendCode('13700000004');
    assert.equal(again.status, 429);
    assert.match(again.body.message, /秒后再试/);
    await svc.advanceClock(60 * 1000);
    assert.equal((await sendCode('13700000004')).status, 200);
  });

  test('a code expires after five minutes', async () => {
    await svc.user('code_expiry', { phone: '13700000005' });
    await sendCode('13700000005');
    const code = await codeFor('13700000005');
    await svc.advanceClock(5 * 60 * 1000 + 1000);
    const res = await byCode('13700000005', code);
    assert.equal(res.status, 400);
    assert.equal(res.body.code, 'CODE_INVALID');
  });

  test('five wrong guesses use the code up', async () => {
    await svc.user('code_guess', { phone: '13700000006' });
    await sendCode('13700000006');
    const code = await codeFor('13700000006');
    const wrong = code === '000000' ? '111111' : '000000';
    for (let i = 0; i < 5; i++) assert.equal((await byCode('13700000006', wrong)).status, 400);
    assert.equal((await byCode('13700000006', code)).status, 400);
  });

  test('new codes buy no new guesses: ten wrong ones within an hour lock code sign-in', async () => {
    const u = await svc.user('code_hourly', { phone: '13700000007' });
    const wrongFor = (code) => (code === '000000' ? '111111' : '000000');
    for (let round = 0; round < 2; round++) {
      await sendCode('13700000007');
      const code = await codeFor('13700000007');
      for (let i = 0; i < 5; i++) assert.equal((await byCode('13700000007', wrongFor(code))).status, 400);
      await svc.advanceClock(60 * 1000);
    }
    // A fresh code, even the right one, and through the account name too: locked.
    assert.equal((await sendCode('13700000007')).status, 200);
    const code = await codeFor('13700000007');
    for (const account of ['13700000007', 'code_hourly']) {
      const locked = await byCode(account, code);
      assert.equal(locked.status, 429, account);
      assert.equal(locked.body.code, 'LOGIN_LOCKED');
      assert.match(locked.body.message, /^验证码错误次数过多，请 58 分钟后再试$/);
    }
    // An hour after the first wrong guess, one more may be tried.
    await svc.advanceClock(58 * 60 * 1000 + 1000);
    await sendCode('13700000007');
    const res = await byCode('13700000007', await codeFor('13700000007'));
    assert.equal(res.status, 200);
    assert.equal(res.body.data.user.id, u.id);
  });

  test('send-code answers alike for known, unknown and closed accounts; only real ones get a code', async () => {
    await svc.user('code_known', { phone: '13700000008' });
    const official = await svc.user('code_official', { signInDisabled: true, talvekId: 'off0001' });
    const answers = [];
    for (const account of ['code_known', 'code_ghost', '7654321', 'code_official', 'OFF0001']) {
      const first = await sendCode(account);
      const again = await sendCode(account);
      answers.push([first.status, first.body, again.status, again.body.code, again.body.message.replace(/\d+/, 'N')]);
    }
    for (const a of answers.slice(1)) assert.deepEqual(a, answers[0]);
    assert.equal(answers[0][0], 200);
    for (const account of ['code_ghost', 'code_official', 'off0001']) {
      assert.equal((await svc.get(`/__test/codes?account=${account}`)).status, 404, account);
      const res = await byCode(account, '123456');
      assert.equal(res.status, 400, account);
      assert.equal(res.body.code, 'CODE_INVALID');
    }
    // Nor a password, whatever is tried.
    assert.equal((await login('code_official', '')).status, 400);
    assert.equal((await svc.get('/api/users/profile', { token: official.token })).status, 200, 'test control still gives it tokens');
  });

  test('a new phone number signs up on first use', async () => {
    await sendCode('13711112222');
    const res = await byCode('13711112222', await codeFor('13711112222'));
    assert.equal(res.status, 200);
    assert.equal(res.body.data.user.phone, '13711112222');
    assert.equal(res.body.data.user.nickname, '用户2222');
  });

  test('malformed input', async () => {
    for (const [path, body] of [
      ['/api/users/login/send-code', {}],
      ['/api/users/login/send-code', { phone: 'not a phone' }],
      ['/api/users/login/send-code', { phone: 13700000001 }],
      ['/api/users/login/by-code', { phone: '13700000002', code: '12ab56' }],
      ['/api/users/login/by-code', { phone: '13700000002' }],
    ]) {
      const res = await svc.post(path, body);
      assert.equal(res.status, 400, `${path} ${JSON.stringify(body)}`);
    }
  });
});

describe('stored codes (in this process)', () => {
  test('expired codes and wrong guesses past their hour are purged when codes are asked for', async () => {
    const dataDir = freshDataDir();
    const service = createService({ ...defaultOptions(), data: dataDir, quiet: true });
    const { ctx } = service;
    ctx.log = { ...ctx.log, devCode() {} };
    const count = (table) => ctx.q(`SELECT count(*) AS n FROM ${table}`).get().n;
    try {
      for (let i = 0; i < 5; i++) sendCode(ctx, `1390000010${i}`);
      const code = ctx.devCodes.get('13900000100').code;
      assert.throws(() => loginWithCode(ctx, '13900000100', code === '000000' ? '111111' : '000000', null));
      assert.deepEqual([count('sms_codes'), count('code_failures')], [5, 1]);
      ctx.clock.advance(5 * 60 * 1000);
      sendCode(ctx, '13900000200');
      assert.deepEqual([count('sms_codes'), count('code_failures')], [1, 1], 'expired codes go; the guess counts for its hour');
      ctx.clock.advance(60 * 60 * 1000);
      sendCode(ctx, '13900000201');
      assert.deepEqual([count('sms_codes'), count('code_failures')], [1, 0]);
    } finally {
      await service.close();
      rmSync(dataDir, { recursive: true, force: true });
    }
  });
});
