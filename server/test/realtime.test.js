import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { io as ioClient } from 'socket.io-client';
import { collect, nextEvent, pause, roundTrip, Service, waitUntil } from './helpers.js';
import { defaultOptions } from '../src/options.js';
import { createService } from '../src/service.js';
import { JOURNAL_BYTES } from '../src/realtime.js';

let svc;
before(async () => {
  // --expose-gc: the memory test measures the heap after a full collection.
  svc = await Service.start([], { nodeArgs: ['--expose-gc'] });
});
after(() => svc.dispose());

async function pair() {
  const a = await svc.user();
  const b = await svc.user();
  await svc.befriend(a, b);
  return [a, b];
}

describe('connecting', () => {
  test('a missing, forged or expired token is refused with CONNECT_ERROR', async () => {
    const u = await svc.user();
    const cases = [
      [{ deviceType: 'pc' }, 'UNAUTHORIZED'],
      [{ token: 'junk', deviceType: 'pc' }, 'TOKEN_INVALID'],
      [{ token: `${u.token.slice(0, -2)}xx`, deviceType: 'pc' }, 'TOKEN_INVALID'],
    ];
    for (const [auth, code] of cases) {
      await assert.rejects(svc.connect(null, { auth }), (err) => {
        assert.equal(err.data?.code, code);
        assert.ok(err.message.length > 0);
        return true;
      });
    }
    await svc.advanceClock(901 * 1000);
    await assert.rejects(svc.connect(u.token), (err) => err.data?.code === 'TOKEN_EXPIRED');
  });

  test('the token must come in the CONNECT auth object, not only as a header', async () => {
    const u = await svc.user();
    await assert.rejects(svc.connect(u.token, { auth: { deviceType: 'pc' } }));
  });

  test('heartbeat is answered with heartbeat_ack', async () => {
    const u = await svc.user();
    const socket = await svc.connect(u.token);
    const ack = nextEvent(socket, 'heartbeat_ack');
    socket.emit('heartbeat', { t: 1765790000000 });
    assert.equal((await ack).t, 1765790000000);
    socket.close();
  });

  test('test control sees the handshake (auth and headers) and the events each connection sent', async () => {
    const u = await svc.user();
    const socket = await svc.connect(u.token);
    // The heartbeat goes last: its answer shows that both were journalled.
    socket.emit('message_received', { messageId: '123456789' });
    socket.emit('heartbeat', { t: 1 });
    await nextEvent(socket, 'heartbeat_ack');
    const { connections } = await svc.control('GET', `/__test/sockets?userId=${u.id}`);
    assert.equal(connections.length, 1);
    const c = connections[0];
    assert.deepEqual(c.handshake.auth, { token: u.token, deviceType: 'pc' });
    assert.equal(c.handshake.headers.authorization, `Bearer ${u.token}`);
    assert.equal(c.transport, 'websocket');
    assert.deepEqual(c.events.map((e) => [e.event, e.args[0]]), [
      ['message_received', { messageId: '123456789' }],
      ['heartbeat', { t: 1 }],
    ]);
    socket.close();
  });
});

describe('a connection ends with its token', () => {
  // Each case opens two sign-ins of one user, each with a connection, and
  // says which connections the event ends.
  const refresh = (refreshToken) => svc.post('/api/auth/refresh', { refreshToken });
  const cases = [
    ['the token expires', () => svc.advanceClock(901 * 1000), [true, true]],
    // The clock stops short of the expiry: the connection's own timer ends it a moment later.
    ['the token expires a moment later', () => svc.advanceClock(899 * 1000), [true, true]],
    ['test control expires the tokens', (u) => svc.control('POST', '/__test/tokens/expire', { userId: u.id }), [true, true]],
    ['test control revokes the tokens', (u) => svc.control('POST', '/__test/tokens/revoke', { userId: u.id }), [true, true]],
    [
      'a stolen refresh token is reused and its sign-in revoked',
      async (u, first) => {
        assert.equal((await refresh(first.refreshToken)).status, 200);
        await svc.advanceClock(31 * 1000);
        assert.equal((await refresh(first.refreshToken)).status, 401);
      },
      [true, false],
    ],
  ];
  for (const [label, act, ends] of cases) {
    test(label, async () => {
      const u = await svc.user(undefined, { password: 'pw' });
      const first = { token: u.token, refreshToken: u.refreshToken };
      const second = (await svc.post('/api/users/login', { username: u.username, password: 'pw' })).body.data;
      const sockets = [await svc.connect(first.token), await svc.connect(second.accessToken)];
      const gone = sockets.map((s, i) => (ends[i] ? nextEvent(s, 'disconnect') : null));
      await act(u, first);
      const reasons = await Promise.all(gone);
      assert.deepEqual(reasons, ends.map((e) => (e ? 'io server disconnect' : null)));
      assert.deepEqual(sockets.map((s) => s.connected), ends.map((e) => !e));
      for (const s of sockets) s.close();
    });
  }

  test('a revoked sign-in refuses its access token too, and other sign-ins keep theirs', async () => {
    const u = await svc.user(undefined, { password: 'pw' });
    const other = (await svc.post('/api/users/login', { username: u.username, password: 'pw' })).body.data;
    assert.equal((await svc.post('/api/auth/refresh', { refreshToken: u.refreshToken })).status, 200);
    await svc.advanceClock(31 * 1000);
    assert.equal((await svc.post('/api/auth/refresh', { refreshToken: u.refreshToken })).status, 401);
    const refused = await svc.get('/api/users/profile', { token: u.token });
    assert.equal(refused.status, 401);
    assert.equal(refused.body.code, 'TOKEN_REVOKED');
    assert.equal((await svc.get('/api/users/profile', { token: other.accessToken })).status, 200);
    await assert.rejects(svc.connect(u.token), (err) => err.data?.code === 'TOKEN_REVOKED');
  });
});

describe('messages in real time', () => {
  test('new_message reaches every connection of the receiver and of the sender', async () => {
    const [a, b] = await pair();
    const a1 = await svc.connect(a.token);
    const a2 = await svc.connect(a.token);
    const b1 = await svc.connect(b.token);
    const b2 = await svc.connect(b.token);
    const stranger = await svc.connect((await svc.user()).token);
    const strangerSaw = collect(stranger, 'new_message');
    const waits = [a1, a2, b1, b2].map((s) => nextEvent(s, 'new_message'));
    const sent = await svc.send(a, b, 'ping', { clientMessageId: 'rt-1' });
    for (const payload of await Promise.all(waits)) {
      assert.equal(payload.id, sent.id);
      assert.equal(payload.senderId, a.id);
      assert.equal(payload.receiverId, b.id);
      assert.equal(payload.content, 'ping');
      assert.equal(payload.clientMessageId, 'rt-1');
    }
    await roundTrip(stranger);
    assert.deepEqual(strangerSaw, []);
    for (const s of [a1, a2, b1, b2, stranger]) s.close();
  });

  test('message_received marks delivered once and tells the sender with message_delivered', async () => {
    const [a, b] = await pair();
    const aSocket = await svc.connect(a.token);
    const bSocket = await svc.connect(b.token);
    const receipts = collect(aSocket, 'message_delivered');
    const sent = await svc.send(a, b, 'did you get it?');
    const receipt = nextEvent(aSocket, 'message_delivered');
    bSocket.emit('message_received', { messageId: sent.id });
    bSocket.emit('message_received', { messageId: sent.id });
    assert.equal((await receipt).messageId, sent.id);
    // The sender reporting their own message, junk ids and missing payloads change nothing.
    aSocket.emit('message_received', { messageId: sent.id });
    bSocket.emit('message_received', { messageId: 'not-an-id' });
    bSocket.emit('message_received', 'bare text');
    bSocket.emit('message_received');
    await roundTrip(bSocket, aSocket);
    assert.equal(receipts.length, 1);
    const [stored] = (await svc.get(`/api/messages?targetId=${b.id}&chatType=private`, { token: a.token })).body.data;
    assert.equal(stored.isRead, true);
    assert.equal(stored.status, 'delivered');
    aSocket.close();
    bSocket.close();
  });

  test('what a receiver has seen no longer counts as unread; later messages still do', async () => {
    const [a, b] = await pair();
    const bSocket = await svc.connect(b.token);
    const unread = async () => {
      const list = (await svc.get('/api/messages/conversations', { token: b.token })).body.data;
      return list.find((c) => c.targetId === a.id).unreadCount;
    };
    const first = await svc.send(a, b, 'one');
    const second = await svc.send(a, b, 'two');
    await svc.send(a, b, 'three');
    assert.equal(await unread(), 3);
    bSocket.emit('message_received', { messageId: second.id });
    await waitUntil(async () => (await unread()) === 1, { what: 'one message left unread' });
    bSocket.emit('message_received', { messageId: first.id }); // late and older: no rise
    await roundTrip(bSocket);
    assert.equal(await unread(), 1);
    await svc.send(a, b, 'four');
    assert.equal(await unread(), 2);
    bSocket.close();
  });

  test('a third party cannot mark a message delivered', async () => {
    const [a, b] = await pair();
    const c = await svc.user();
    const cSocket = await svc.connect(c.token);
    const sent = await svc.send(a, b, 'private');
    cSocket.emit('message_received', { messageId: sent.id });
    await roundTrip(cSocket);
    const [stored] = (await svc.get(`/api/messages?targetId=${b.id}&chatType=private`, { token: a.token })).body.data;
    assert.equal(stored.isRead, false);
    cSocket.close();
  });

  test('message_revoked reaches both sides', async () => {
    const [a, b] = await pair();
    const aSocket = await svc.connect(a.token);
    const bSocket = await svc.connect(b.token);
    const sent = await svc.send(a, b, 'oops');
    const seen = [nextEvent(aSocket, 'message_revoked'), nextEvent(bSocket, 'message_revoked')];
    await svc.del(`/api/messages/${sent.id}/revoke`, { token: a.token });
    for (const payload of await Promise.all(seen)) assert.equal(payload.messageId, sent.id);
    aSocket.close();
    bSocket.close();
  });

  test('one user keeps at most --max-sockets connections: a new one closes the oldest, told why', async () => {
    const [a, b] = await pair();
    const sockets = [];
    for (let i = 0; i < 10; i++) sockets.push(await svc.connect(b.token));
    const told = nextEvent(sockets[0], 'force_disconnect');
    const gone = nextEvent(sockets[0], 'disconnect');
    sockets.push(await svc.connect(b.token));
    assert.equal((await told).reason, 'too_many_connections');
    assert.equal(await gone, 'io server disconnect');
    const seen = sockets.slice(1).map((s) => nextEvent(s, 'new_message'));
    const missed = collect(sockets[0], 'new_message');
    await svc.send(a, b, 'to ten');
    assert.equal((await Promise.all(seen)).length, 10);
    assert.deepEqual(missed, []);
    assert.ok(sockets.slice(1).every((s) => s.connected));
    for (const s of sockets) s.close();
  });

  test('a retried send emits nothing new', async () => {
    const [a, b] = await pair();
    const bSocket = await svc.connect(b.token);
    const seen = collect(bSocket, 'new_message');
    await svc.send(a, b, 'once', { clientMessageId: 'dup-1' });
    await svc.send(a, b, 'once', { clientMessageId: 'dup-1' });
    await roundTrip(bSocket);
    assert.equal(seen.length, 1);
    bSocket.close();
  });
});

describe('test control over connections', () => {
  test('emit any event to a user', async () => {
    const u = await svc.user();
    const socket = await svc.connect(u.token);
    const got = nextEvent(socket, 'heartbeat_timeout');
    const { connections } = await svc.control('POST', '/__test/emit', { userId: u.id, event: 'heartbeat_timeout', data: { x: 1 } });
    assert.equal(connections, 1);
    assert.deepEqual(await got, { x: 1 });
    socket.close();
  });

  test('server-side disconnect gives "io server disconnect"', async () => {
    const u = await svc.user();
    const socket = await svc.connect(u.token);
    const reason = nextEvent(socket, 'disconnect');
    await svc.control('POST', '/__test/disconnect', { userId: u.id });
    assert.equal(await reason, 'io server disconnect');
  });

  for (const mode of ['destroy', 'close']) {
    test(`closing the transport (${mode}) gives "transport close"`, async () => {
      const u = await svc.user();
      const socket = await svc.connect(u.token);
      const reason = nextEvent(socket, 'disconnect');
      await svc.control('POST', '/__test/close-transport', { userId: u.id, mode });
      assert.equal(await reason, 'transport close');
    });
  }

  test('force_disconnect carries a reason and can end the connection', async () => {
    const u = await svc.user();
    const socket = await svc.connect(u.token);
    const forced = nextEvent(socket, 'force_disconnect');
    const gone = nextEvent(socket, 'disconnect');
    await svc.control('POST', '/__test/force-disconnect', { userId: u.id, reason: 'other_device', disconnect: true });
    assert.equal((await forced).reason, 'other_device');
    assert.equal(await gone, 'io server disconnect');
  });

  test('busy on demand, and sticky busy answers every event until cleared', async () => {
    const u = await svc.user();
    const socket = await svc.connect(u.token);
    const once = nextEvent(socket, 'busy');
    await svc.control('POST', '/__test/busy', { userId: u.id, code: 'MAINTENANCE' });
    assert.equal((await once).code, 'MAINTENANCE');
    await svc.control('POST', '/__test/busy', { userId: u.id, sticky: true });
    const busy = nextEvent(socket, 'busy');
    const acks = collect(socket, 'heartbeat_ack');
    socket.emit('heartbeat', { t: 1 });
    assert.equal((await busy).code, 'SERVER_BUSY');
    assert.deepEqual(acks, []);
    await svc.control('POST', '/__test/busy', { userId: u.id, sticky: false });
    const ack = nextEvent(socket, 'heartbeat_ack');
    socket.emit('heartbeat', { t: 2 });
    await ack;
    socket.close();
  });

  test('revoking tokens with disconnect ends the live connection and blocks the next', async () => {
    const u = await svc.user();
    const socket = await svc.connect(u.token);
    const gone = nextEvent(socket, 'disconnect');
    await svc.control('POST', '/__test/tokens/revoke', { userId: u.id, disconnect: true });
    await gone;
    await assert.rejects(svc.connect(u.token));
  });
});

describe('service options for link tests', () => {
  test('--busy-rate: over the rate the connection is told "busy" once and extra events are dropped', async () => {
    const limited = await Service.start(['--busy-rate', '5']);
    try {
      const u = await limited.user();
      const socket = await limited.connect(u.token);
      const acks = collect(socket, 'heartbeat_ack');
      const busy = collect(socket, 'busy');
      for (let i = 0; i < 8; i++) socket.emit('heartbeat', { t: i });
      await pause(200);
      assert.equal(acks.length, 5);
      assert.equal(busy.length, 1);
      assert.equal(busy[0].code, 'RATE_LIMITED');
      // Dropped events are journalled by name, never with their arguments.
      const [journalled] = (await limited.control('GET', `/__test/sockets?userId=${u.id}`)).connections;
      assert.deepEqual(
        journalled.events.map((e) => [e.dropped, e.args.length]),
        [...Array(5).fill([false, 1]), ...Array(3).fill([true, 0])],
      );
      // A new window admits events again.
      await limited.advanceClock(10_000);
      const ack = nextEvent(socket, 'heartbeat_ack');
      socket.emit('heartbeat', { t: 99 });
      assert.equal((await ack).t, 99);
    } finally {
      await limited.dispose();
    }
  });

  test('--heartbeat-timeout: a silent client is told "heartbeat_timeout" and dropped; heartbeats keep it', async () => {
    const strict = await Service.start(['--heartbeat-timeout', '400']);
    try {
      const u = await strict.user();
      const silent = await strict.connect(u.token);
      const chatty = await strict.connect(u.token);
      const told = nextEvent(silent, 'heartbeat_timeout', { timeout: 2000 });
      const dropped = nextEvent(silent, 'disconnect', { timeout: 2000 });
      const timer = setInterval(() => chatty.emit('heartbeat', { t: Date.now() }), 100);
      assert.equal((await told).timeoutMs, 400);
      assert.equal(await dropped, 'io server disconnect');
      await pause(300);
      clearInterval(timer);
      assert.equal(chatty.connected, true);
      chatty.close();
    } finally {
      await strict.dispose();
    }
  });

  test('--no-websocket serves polling only; heartbeat settings reach the handshake', async () => {
    const polling = await Service.start(['--no-websocket', '--ping-interval', '300', '--ping-timeout', '200', '--max-payload', '2048']);
    try {
      const res = await fetch(`${polling.url}/socket.io/?EIO=4&transport=polling`);
      const text = await res.text();
      assert.equal(text[0], '0');
      const handshake = JSON.parse(text.slice(1));
      assert.deepEqual(handshake.upgrades, []);
      assert.equal(handshake.pingInterval, 300);
      assert.equal(handshake.pingTimeout, 200);
      assert.equal(handshake.maxPayload, 2048);

      const u = await polling.user();
      await assert.rejects(polling.connect(u.token, { transports: ['websocket'] }));
      const socket = await polling.connect(u.token, { transports: ['polling'] });
      const ack = nextEvent(socket, 'heartbeat_ack');
      socket.emit('heartbeat', { t: 5 });
      await ack;
      // Heartbeats run at the configured pace: the link stays up across several ping rounds.
      await pause(900);
      assert.equal(socket.connected, true);
      socket.close();
    } finally {
      await polling.dispose();
    }
  });
});

describe('the event journal cannot fill the service', () => {
  const MB = 1024 * 1024;

  test('a flood of large events leaves the heap and the journal bounded; small arguments stay whole', async () => {
    const u = await svc.user();
    const socket = await svc.connect(u.token);
    const before = await svc.control('GET', '/__test/memory');
    const big = 'x'.repeat(800 * 1024);
    for (let i = 0; i < 12; i++) socket.emit('junk', { blob: big, i });
    for (let i = 0; i < 12; i++) socket.emit(`${i}${'n'.repeat(400 * 1024)}`);
    // Events are handled in order: the answer to this one means all the junk has arrived.
    const ack = nextEvent(socket, 'heartbeat_ack', { timeout: 30_000 });
    socket.emit('heartbeat', { t: 7 });
    await ack;
    const afterFlood = await svc.control('GET', '/__test/memory');
    assert.ok(afterFlood.journalBytes <= JOURNAL_BYTES, `journal holds ${afterFlood.journalBytes} bytes`);
    const grown = afterFlood.heapUsed - before.heapUsed;
    assert.ok(grown < 4 * MB, `heap grew by ${(grown / MB).toFixed(1)} MB after 14 MB of events`);
    const { connections, bytes } = await svc.control('GET', `/__test/sockets?userId=${u.id}`);
    assert.equal(bytes, afterFlood.journalBytes);
    const events = connections[0].events;
    assert.deepEqual(events.at(-1).args, [{ t: 7 }]);
    const junk = events.find((e) => e.event === 'junk');
    assert.equal(junk.args[0].truncated, true);
    assert.ok(junk.args[0].bytes > 800 * 1024);
    socket.close();
  });

  test('the journal drops its oldest events to stay within its byte budget', async () => {
    const u = await svc.user();
    await svc.control('DELETE', '/__test/sockets');
    const sockets = [await svc.connect(u.token), await svc.connect(u.token)];
    const chunk = 'y'.repeat(1900); // just under the cut, so each event is kept whole
    for (const socket of sockets) for (let i = 0; i < 600; i++) socket.emit('filler', { chunk, i });
    for (const socket of sockets) {
      const ack = nextEvent(socket, 'heartbeat_ack', { timeout: 30_000 });
      socket.emit('heartbeat', { t: 8 });
      await ack;
    }
    const { connections, bytes } = await svc.control('GET', `/__test/sockets?userId=${u.id}`);
    assert.ok(bytes <= JOURNAL_BYTES);
    assert.ok(bytes > JOURNAL_BYTES - 10_000);
    // The oldest events went; the newest of every connection are still there.
    assert.ok(connections[0].events[0].args[0].i > 0);
    for (const c of connections) assert.deepEqual(c.events.at(-1).args, [{ t: 8 }]);
    for (const socket of sockets) socket.close();
  });

  test('without test control no handshake or event is journalled', async () => {
    const dataDir = mkdtempSync(path.join(tmpdir(), 'talvek-test-'));
    const service = createService({ ...defaultOptions(), data: dataDir, quiet: true });
    const port = await service.listen(0);
    try {
      const { issueTokens } = await import('../src/domain/auth.js');
      const { createUser } = await import('../src/domain/users.js');
      const user = await createUser(service.ctx, { username: 'plain' });
      const { accessToken } = issueTokens(service.ctx, user);
      const socket = ioClient(`http://127.0.0.1:${port}`, { transports: ['websocket'], reconnection: false, auth: { token: accessToken } });
      await new Promise((resolve, reject) => {
        socket.once('connect', resolve);
        socket.once('connect_error', reject);
      });
      const ack = nextEvent(socket, 'heartbeat_ack');
      socket.emit('junk', { blob: 'z'.repeat(100_000) });
      socket.emit('heartbeat', { t: 1 });
      await ack;
      assert.deepEqual(service.ctx.realtime.journal(null), []);
      assert.equal(service.ctx.realtime.journalBytes(), 0);
      socket.close();
    } finally {
      await service.close();
      rmSync(dataDir, { recursive: true, force: true });
    }
  });
});
