import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { chmodSync, existsSync, rmSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { freshDataDir, nextEvent, Service, spawnService, TINY_PNG } from './helpers.js';
import { issueTokens } from '../src/domain/auth.js';
import { createUser } from '../src/domain/users.js';
import { StartupError } from '../src/errors.js';
import { defaultOptions } from '../src/options.js';
import { REQUEST_LOG_BYTES } from '../src/requestLog.js';
import { createService } from '../src/service.js';

const MAIN = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'src', 'main.js');

describe('command line', () => {
  test('usage errors exit with 2 and say why', () => {
    for (const [args, pattern] of [
      [['--port', '0'], /--data/],
      [['--data', '/tmp/x', '--port', 'abc'], /--port/],
      [['--data', '/tmp/x', '--bogus'], /unknown option --bogus/],
      [['--data', '/tmp/x', '--seed', 'load:1'], /unknown seed/],
      [['--data', '/tmp/x', '--access-ttl', '0'], /--access-ttl/],
    ]) {
      const run = spawnSync(process.execPath, [MAIN, ...args], { encoding: 'utf8' });
      assert.equal(run.status, 2, args.join(' '));
      assert.match(run.stderr, pattern);
      assert.equal(run.stdout, '');
    }
  });

  test('starts quickly, prints the real port first, stops cleanly on SIGTERM and SIGINT', async () => {
    for (const signal of ['SIGTERM', 'SIGINT']) {
      const started = Date.now();
      const child = spawnService(['--seed', 'demo']);
      const port = await child.ready;
      assert.ok(port > 0);
      // Generous bounds: this catches a hang, not a slow machine (a start takes about half a second).
      assert.ok(Date.now() - started < 10_000);
      const stopAt = Date.now();
      child.proc.kill(signal);
      const { code } = await child.exited;
      assert.equal(code, 0);
      assert.ok(Date.now() - stopAt < 5000);
      assert.equal(child.lines[0], `listening on http://127.0.0.1:${port}`);
    }
  });

  test('the signing secret is generated on first start, owner-only, and kept', async () => {
    const svc = await Service.start();
    try {
      const file = path.join(svc.dataDir, 'jwt-secret');
      assert.equal(statSync(file).mode & 0o777, 0o600);
      const u = await svc.user('keeper', { password: 'keep-me' });
      const socket = await svc.connect(u.token);
      const gone = nextEvent(socket, 'disconnect');
      await svc.restart();
      await gone;
      // Tokens signed before the restart still work: the secret and the data were kept.
      assert.equal((await svc.get('/api/users/profile', { token: u.token })).status, 200);
      assert.equal((await svc.post('/api/users/login', { username: 'keeper', password: 'keep-me' })).status, 200);
      assert.equal((await svc.post('/api/auth/refresh', { refreshToken: u.refreshToken })).status, 200);
    } finally {
      await svc.dispose();
    }
  });

  // In this process: starting a node process per case would cost seconds.
  const openService = (dataDir) => createService({ ...defaultOptions(), data: dataDir, quiet: true });

  test('the data directory and everything in it are the owner\'s alone, and are made so again on start', async () => {
    const parent = freshDataDir();
    const dataDir = path.join(parent, 'new-data');
    let service = openService(dataDir);
    try {
      const port = await service.listen(0);
      const { accessToken } = issueTokens(service.ctx, await createUser(service.ctx, { username: 'owner' }));
      const form = new FormData();
      form.append('file', new Blob([TINY_PNG], { type: 'image/png' }), 'p.png');
      const res = await fetch(`http://127.0.0.1:${port}/api/upload`, { method: 'POST', body: form, headers: { authorization: `Bearer ${accessToken}` } });
      const { url } = (await res.json()).data;
      const modeOf = (p) => statSync(path.join(dataDir, p)).mode & 0o777;
      const expected = [
        ['.', 0o700],
        ['uploads', 0o700],
        ['talvek.db', 0o600],
        ['talvek.db-wal', 0o600],
        ['talvek.db-shm', 0o600],
        ['jwt-secret', 0o600],
        [url.slice(1), 0o600],
      ];
      assert.deepEqual(expected.map(([p]) => [p, modeOf(p)]), expected);
      // A directory left open by an older version is closed on the next start.
      await service.close();
      for (const [p] of expected) {
        if (existsSync(path.join(dataDir, p))) chmodSync(path.join(dataDir, p), p === '.' || p === 'uploads' ? 0o755 : 0o644);
      }
      service = openService(dataDir);
      assert.deepEqual(expected.map(([p]) => [p, modeOf(p)]), expected);
    } finally {
      await service.close();
      rmSync(parent, { recursive: true, force: true });
    }
    // A folder that is not evidently the service's own is left as it is.
    const shared = freshDataDir();
    chmodSync(shared, 0o755);
    writeFileSync(path.join(shared, 'someone-elses.txt'), 'x');
    await openService(shared).close();
    assert.equal(statSync(shared).mode & 0o777, 0o755);
    assert.equal(statSync(path.join(shared, 'talvek.db')).mode & 0o777, 0o600);
    rmSync(shared, { recursive: true, force: true });
  });

  test('a signing secret in any other form than the one written refuses the start with exit code 2', async () => {
    const withSecret = (content) => {
      const dataDir = freshDataDir();
      writeFileSync(path.join(dataDir, 'jwt-secret'), content, { mode: 0o600 });
      return dataDir;
    };
    const message = /jwt-secret is not a signing secret: it must hold exactly 128 hexadecimal characters/;
    for (const [label, content] of [
      ['64 characters, not hex', `${'zq'.repeat(32)}\n`],
      ['64 hex characters', `${'ab'.repeat(32)}\n`],
      ['127 hex characters', `${'a'.repeat(127)}\n`],
      ['128 characters, one not hex', `${'a'.repeat(127)}g\n`],
      ['129 hex characters', `${'a'.repeat(129)}\n`],
      ['empty', ''],
    ]) {
      const dataDir = withSecret(content);
      assert.throws(() => openService(dataDir), (err) => err instanceof StartupError && message.test(err.message), label);
      rmSync(dataDir, { recursive: true, force: true });
    }
    // The command line turns that into a message on stderr and exit code 2.
    const dataDir = withSecret('zq'.repeat(32));
    const child = spawnService([], { dataDir });
    const started = await Promise.race([child.exited.then(() => false), child.ready.then(() => true, () => false)]);
    if (started) child.proc.kill('SIGTERM');
    const { code } = await child.exited;
    rmSync(dataDir, { recursive: true, force: true });
    assert.equal(started, false, 'the service started');
    assert.equal(code, 2);
    assert.match(child.stderr(), message);
  });

  test('without --test-control the test routes do not exist', async () => {
    const child = spawnService(['--quiet']);
    const port = await child.ready;
    try {
      for (const p of ['/__test/health', '/__test/requests']) {
        const res = await fetch(`http://127.0.0.1:${port}${p}`);
        assert.equal(res.status, 404);
        assert.deepEqual(await res.json(), { success: false, message: '接口不存在', code: 'NOT_FOUND' });
      }
      const res = await fetch(`http://127.0.0.1:${port}/__test/users`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: '{}' });
      assert.equal(res.status, 404);
    } finally {
      child.proc.kill('SIGTERM');
      await child.exited;
    }
  });

  test('a request line per request unless --quiet', async () => {
    const child = spawnService([]);
    const port = await child.ready;
    await fetch(`http://127.0.0.1:${port}/api/app/version?platform=windows&version=1.4.13`);
    child.proc.kill('SIGTERM');
    await child.exited;
    assert.ok(child.lines.some((l) => /^GET \/api\/app\/version 200 /.test(l)));
  });
});

describe('seeds', () => {
  test('demo seed: the accounts, their friends, a group and a history with a picture, quote and revocation; idempotent', async () => {
    const dataDir = freshDataDir();
    const svc = await Service.start(['--seed', 'demo'], { dataDir });
    try {
      const snapshot = async () => {
        const out = {};
        for (const [username, password] of [['alice', 'alice123'], ['bob', 'bob123'], ['carol', 'carol123']]) {
          const res = await svc.post('/api/users/login', { username, password });
          assert.equal(res.status, 200, username);
          const token = res.body.data.accessToken;
          out[username] = {
            friends: (await svc.get('/api/friends', { token })).body.data.map((f) => f.talvekId).sort(),
            conversations: (await svc.get('/api/messages/conversations', { token })).body.data.map((c) => [c.id, c.unreadCount]),
            groups: (await svc.get('/api/groups', { token })).body.data.map((g) => [g.name, g.myRole]),
            token,
            id: res.body.data.user.id,
          };
        }
        return out;
      };
      const first = await snapshot();
      assert.ok(first.alice.friends.includes('0000001'), 'the official account is a friend');
      assert.deepEqual(first.alice.groups, [['岚舟体验群', 'owner']]);
      assert.deepEqual(first.bob.groups, [['岚舟体验群', 'admin']]);
      const history = (await svc.get(`/api/messages?targetId=${first.bob.id}&chatType=private&limit=50`, { token: first.alice.token })).body.data;
      const picture = history.find((m) => m.messageType === 'image');
      assert.ok(picture && (await fetch(svc.url + picture.mediaUrl)).headers.get('content-type') === 'image/png');
      assert.ok(history.some((m) => m.replyToId && m.replySnapshot?.content));
      assert.ok(history.some((m) => m.isRevoked));
      const requests = (await svc.get('/api/friends/requests', { token: first.alice.token })).body.data.received;
      assert.equal(requests.filter((r) => r.status === 'pending').length, 1);

      await svc.restart();
      const second = await snapshot();
      for (const name of ['alice', 'bob', 'carol']) {
        assert.deepEqual(second[name].friends, first[name].friends);
        assert.deepEqual(second[name].conversations, first[name].conversations);
      }
    } finally {
      await svc.dispose();
    }
  });

  test('load seed: one account with many conversations of many messages', async () => {
    const svc = await Service.start(['--seed', 'load:12:40']);
    try {
      const res = await svc.post('/api/users/login', { username: 'load', password: 'load123' });
      const token = res.body.data.accessToken;
      const convs = (await svc.get('/api/messages/conversations', { token })).body.data;
      assert.equal(convs.length, 12);
      const page = (await svc.get(`/api/messages?targetId=${convs[0].targetId}&chatType=private&limit=200`, { token })).body.data;
      assert.equal(page.length, 40);
    } finally {
      await svc.dispose();
    }
  });
});

describe('bad input never hurts the service', () => {
  let svc;
  let u;
  before(async () => {
    svc = await Service.start();
    u = await svc.user();
  });
  after(() => svc.dispose());

  test('malformed JSON, non-object bodies and oversized bodies get clear refusals', async () => {
    const json = { 'content-type': 'application/json' };
    for (const [raw, status, code] of [
      ['{"content": "unterminated', 400, 'BAD_JSON'],
      ['[1, 2, 3]', 400, 'BAD_REQUEST'],
      ['"just text"', 400, 'BAD_JSON'],
      ['null', 400, 'BAD_JSON'],
      [JSON.stringify({ content: 'x'.repeat(300 * 1024) }), 413, 'PAYLOAD_TOO_LARGE'],
    ]) {
      const res = await svc.request('POST', '/api/messages', { token: u.token, raw, headers: json });
      assert.equal(res.status, status, raw.slice(0, 30));
      assert.equal(res.body.success, false);
      assert.equal(res.body.code, code);
      assert.ok(res.body.message);
    }
    assert.equal((await svc.get('/api/users/profile', { token: u.token })).status, 200, 'still serving');
  });

  test('unknown paths and methods answer in the envelope', async () => {
    for (const [method, p] of [['GET', '/api/nothing'], ['PATCH', '/api/messages'], ['GET', '/']]) {
      const res = await svc.request(method, p, { token: u.token });
      assert.equal(res.status, 404, `${method} ${p}`);
      assert.deepEqual(res.body, { success: false, message: '接口不存在', code: 'NOT_FOUND' });
    }
  });
});

describe('version reply', () => {
  let svc;
  before(async () => {
    svc = await Service.start();
  });
  after(() => svc.dispose());

  const check = (version, platform = 'windows') =>
    svc.get(`/api/app/version?platform=${platform}&version=${encodeURIComponent(version)}&_t=1`);

  test('needs no token and says there is no update by default', async () => {
    const res = await check('1.4.13');
    assert.equal(res.status, 200);
    assert.equal(res.body.success, true);
    assert.equal(res.body.data.hasUpdate, false);
    assert.equal(res.body.data.force, false);
    assert.equal(res.body.data.latestVersion, '1.4.13');
  });

  test('follows version.json: newer version, forced below the minimum', async () => {
    await svc.control('PUT', '/__test/version', {
      config: {
        windows: {
          latestVersion: '1.5.0',
          minVersion: '1.4.10',
          downloadUrl: 'https://downloads.example.com/TalvekSetup-1.5.0.exe',
          releaseNotes: '修复若干问题\n\n提升稳定性',
          title: '岚舟 1.5.0',
        },
      },
    });
    let data = (await check('1.4.13')).body.data;
    assert.equal(data.hasUpdate, true);
    assert.equal(data.force, false);
    assert.equal(data.latestVersion, '1.5.0');
    assert.equal(data.downloadUrl, 'https://downloads.example.com/TalvekSetup-1.5.0.exe');
    assert.equal(data.title, '岚舟 1.5.0');
    data = (await check('1.4.9')).body.data;
    assert.equal(data.force, true);
    data = (await check('1.10.0')).body.data;
    assert.equal(data.hasUpdate, false, 'versions compare by number, not as text');
  });

  test('a raw reply can be forced for client tests, and removed again', async () => {
    await svc.control('PUT', '/__test/version', { raw: { success: false, message: '维护中' }, status: 503 });
    const res = await check('1.4.13');
    assert.equal(res.status, 503);
    assert.deepEqual(res.body, { success: false, message: '维护中' });
    await svc.control('DELETE', '/__test/version');
    assert.equal((await check('1.4.13')).body.data.hasUpdate, false);
  });

  test('an unknown platform gets the built-in answer, whatever its name', async () => {
    for (const platform of ['linux', '__proto__', 'constructor']) {
      const res = await check('1.4.13', platform);
      assert.equal(res.status, 200, platform);
      assert.equal(res.body.data.hasUpdate, false);
    }
  });

  test('a bad version is refused', async () => {
    for (const v of ['', 'latest', '1.4.13; rm -rf /']) {
      assert.equal((await check(v)).status, 400, v);
    }
  });
});

describe('request log (test control)', () => {
  let svc;
  before(async () => {
    // --expose-gc: the memory test measures the heap after a full collection.
    svc = await Service.start([], { nodeArgs: ['--expose-gc'] });
  });
  after(() => svc.dispose());

  test('records what the client sent: path, query, headers with Authorization, body', async () => {
    const u = await svc.user();
    const { lastSeq } = await svc.control('DELETE', '/__test/requests');
    await svc.get('/api/users/search?keyword=a%20%26%20%E4%B8%AD', {
      token: u.token,
      headers: { 'x-device-id': 'qt-0123', 'x-platform': 'windows', 'user-agent': 'TalvekClient/1.4.13 (windows; Qt)' },
    });
    await svc.post('/api/friends/request', { friendId: 1001, source: 'search' }, { token: u.token });
    const { requests } = await svc.control('GET', `/__test/requests?since=${lastSeq}`);
    assert.equal(requests.length, 2);
    const [search, request] = requests;
    assert.equal(search.path, '/api/users/search');
    assert.equal(search.query.keyword, 'a & 中');
    assert.equal(search.headers.authorization, `Bearer ${u.token}`);
    assert.equal(search.headers['x-device-id'], 'qt-0123');
    assert.equal(search.headers['user-agent'], 'TalvekClient/1.4.13 (windows; Qt)');
    assert.deepEqual(request.body, { friendId: 1001, source: 'search' });
    assert.equal(request.status, 404);
    const filtered = await svc.control('GET', `/__test/requests?since=${lastSeq}&path=/api/friends`);
    assert.equal(filtered.requests.length, 1);
  });

  test('large bodies are kept as a marker, and the log holds to its byte budget', async () => {
    const MB = 1024 * 1024;
    const { lastSeq } = await svc.control('DELETE', '/__test/requests');
    const before = await svc.control('GET', '/__test/memory');
    const big = 'x'.repeat(250 * 1024);
    for (let i = 0; i < 40; i++) await svc.post('/api/messages', { content: big, i });
    const afterBodies = await svc.control('GET', '/__test/memory');
    const grown = afterBodies.heapUsed - before.heapUsed;
    assert.ok(grown < 4 * MB, `heap grew by ${(grown / MB).toFixed(1)} MB after 10 MB of bodies`);
    const { requests } = await svc.control('GET', `/__test/requests?since=${lastSeq}`);
    assert.equal(requests.length, 40);
    assert.equal(requests[0].body.truncated, true);
    assert.ok(requests[0].body.bytes > 250 * 1024);
    assert.ok(requests[0].body.preview.startsWith('{"content":"xxx'));

    // Headers are bounded one by one, not in all: the oldest requests go first.
    const pad = 'p'.repeat(12 * 1024);
    for (let i = 0; i < 200; i++) await svc.get(`/api/friends?i=${i}`, { headers: { 'x-pad': pad } });
    const { requests: kept, bytes } = await svc.control('GET', `/__test/requests?since=${lastSeq}`);
    assert.ok(bytes <= REQUEST_LOG_BYTES && bytes > REQUEST_LOG_BYTES - 20 * 1024, `${bytes} bytes`);
    assert.ok(kept.length < 200);
    assert.equal(kept.at(-1).query.i, '199');
  });
});
