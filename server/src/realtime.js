// The Socket.IO side: token check on connect (and the connection's end with
// its token), one room per user, the client's own events ("heartbeat",
// "message_received"), a per-connection rate limit answered with "busy",
// and, with test control only, a journal of handshakes and events that test
// control reads.
import { Server } from 'socket.io';
import { checkAccessToken } from './domain/auth.js';
import { copyOfStart, keptCopy } from './journalCopy.js';
import { markDelivered } from './domain/messages.js';
import { announcePresence } from './domain/users.js';

const RATE_WINDOW_MS = 10_000;
const LONGEST_TIMER_MS = 2 ** 31 - 1;
const JOURNAL_CONNECTIONS = 200;
const JOURNAL_EVENTS = 1000;
// The journal must never be a way to fill the service's memory: each stored
// argument is cut to a small size, and the whole journal to a byte budget
// (oldest events go first, then oldest connections).
const JOURNAL_EVENT_NAME = 64;
export const JOURNAL_BYTES = 2 * 1024 * 1024;
const RECORD_OVERHEAD = 96;

const room = (userId) => `user:${userId}`;

function firstObject(args) {
  return args.find((a) => a !== null && typeof a === 'object' && !Array.isArray(a)) ?? null;
}

export function createRealtime(httpServer, ctx) {
  const { opts } = ctx;
  const io = new Server(httpServer, {
    path: '/socket.io',
    serveClient: false,
    pingInterval: opts.pingInterval,
    pingTimeout: opts.pingTimeout,
    maxHttpBufferSize: opts.maxPayload,
    transports: opts.websocket ? ['polling', 'websocket'] : ['polling'],
    allowUpgrades: opts.websocket,
  });

  const journal = [];
  let journalSeq = 0;
  const stickyBusy = new Map(); // userId -> code

  let journalBytes = 0;

  function dropBytes(bytes) {
    journalBytes -= bytes;
  }

  // An entry out of the journal takes no more events: nobody can read them.
  function dropEntry(entry) {
    entry.detached = true;
    dropBytes(entry.bytes);
  }

  // Oldest events first, then whole connections, until the journal fits its budget.
  function trimJournal() {
    while (journalBytes > JOURNAL_BYTES && journal.length) {
      const withEvents = journal.find((e) => e.events.length > 0);
      if (withEvents) {
        const gone = withEvents.events.shift();
        dropBytes(gone.bytes);
        withEvents.bytes -= gone.bytes;
      } else {
        dropEntry(journal.shift());
      }
    }
  }

  function openEntry(socket) {
    const hs = socket.handshake;
    const auth = keptCopy(hs.auth);
    const handshake = { auth: auth.value, headers: hs.headers, query: hs.query, address: hs.address, url: hs.url };
    const entry = {
      seq: ++journalSeq,
      socketId: socket.id,
      engineId: socket.conn?.id ?? null,
      userId: null,
      transport: socket.conn?.transport?.name ?? null,
      at: new Date(ctx.clock.now()).toISOString(),
      handshake,
      refused: null,
      connected: false,
      disconnectedAt: null,
      disconnectReason: null,
      events: [],
    };
    Object.defineProperty(entry, 'detached', { value: false, writable: true, enumerable: false });
    // Headers and query are bounded by the HTTP parser; the auth object by the cut above.
    Object.defineProperty(entry, 'bytes', {
      value: JSON.stringify(handshake).length + RECORD_OVERHEAD,
      writable: true,
      enumerable: false,
    });
    journal.push(entry);
    journalBytes += entry.bytes;
    if (journal.length > JOURNAL_CONNECTIONS) dropEntry(journal.shift());
    trimJournal();
    return entry;
  }

  function noteEvent(entry, event, args, dropped) {
    if (entry.detached) return;
    let bytes = RECORD_OVERHEAD;
    // Dropped events are noted by name only: their arguments are never kept.
    const kept = dropped
      ? []
      : args.map((a) => {
          const c = keptCopy(a);
          bytes += c.bytes;
          return c.value;
        });
    const name = copyOfStart(String(event), JOURNAL_EVENT_NAME);
    const record = { at: new Date(ctx.clock.now()).toISOString(), event: name, args: kept, dropped };
    Object.defineProperty(record, 'bytes', { value: bytes + name.length, enumerable: false });
    entry.events.push(record);
    entry.bytes += record.bytes;
    journalBytes += record.bytes;
    if (entry.events.length > JOURNAL_EVENTS) {
      const gone = entry.events.shift();
      entry.bytes -= gone.bytes;
      dropBytes(gone.bytes);
    }
    trimJournal();
  }

  // Without test control nothing is journalled: a stand-in entry takes the writes.
  const keepJournal = opts.testControl === true;

  io.use((socket, next) => {
    const entry = keepJournal ? openEntry(socket) : { events: [] };
    socket.data.journal = entry;
    const token = socket.handshake.auth && typeof socket.handshake.auth.token === 'string' ? socket.handshake.auth.token : null;
    const refuse = (message, code) => {
      entry.refused = code;
      const err = new Error(message);
      err.data = { code, message };
      next(err);
    };
    if (!token) return refuse('未提供登录凭证', 'UNAUTHORIZED');
    try {
      const access = checkAccessToken(ctx, token);
      socket.data.userId = access.userId;
      socket.data.token = token;
      socket.data.tokenExpiresAt = access.expiresAt;
    } catch (e) {
      return refuse(e.message, e.code ?? 'UNAUTHORIZED');
    }
    entry.userId = socket.data.userId;
    next();
  });

  io.on('connection', (socket) => {
    const userId = socket.data.userId;
    const entry = socket.data.journal;
    entry.connected = true;
    entry.transport = socket.conn.transport.name;
    socket.conn.on('upgrade', (transport) => {
      entry.transport = transport.name;
    });
    socket.join(room(userId));
    // The first connection of a user brings them online for their friends.
    if (io.sockets.adapter.rooms.get(room(userId))?.size === 1) announceQuietly(userId);
    closeOldestBeyondCap(userId);
    socket.data.rate = { start: ctx.clock.now(), count: 0, busySent: false };
    armHeartbeatTimeout(socket);
    watchToken(socket);
    ctx.log.line(`socket connected user=${userId} sid=${socket.id} transport=${entry.transport}`);

    socket.onAny((event, ...args) => {
      try {
        const admitted = admit(socket, userId);
        if (keepJournal) noteEvent(entry, event, args, !admitted);
        if (!admitted) return;
        handleEvent(socket, userId, event, args);
      } catch (err) {
        ctx.log.error(`socket event ${event} failed: ${err.stack ?? err}`);
      }
    });

    socket.on('disconnect', (reason) => {
      clearTimeout(socket.data.heartbeatTimer);
      clearTimeout(socket.data.tokenTimer);
      entry.disconnectedAt = new Date(ctx.clock.now()).toISOString();
      entry.disconnectReason = reason;
      ctx.log.line(`socket disconnected user=${userId} sid=${socket.id} reason=${reason}`);
      // The socket has left its room by now: the last one takes the user offline.
      if (!io.sockets.adapter.rooms.get(room(userId))?.size) announceQuietly(userId);
    });
  });

  // Presence is a courtesy to the friends: a failure (the store closing
  // while connections end) is logged and ends nothing else.
  let closing = false;
  function announceQuietly(userId) {
    if (closing) return;
    try {
      announcePresence(ctx, userId);
    } catch (err) {
      ctx.log.error(`presence of user ${userId} not announced: ${err.stack ?? err}`);
    }
  }

  // Counts the connection's events in fixed 10-second windows; over the
  // limit, events are dropped and the client is told once per window.
  function admit(socket, userId) {
    const sticky = stickyBusy.get(userId);
    if (sticky !== undefined) {
      socket.emit('busy', { code: sticky, message: '服务器繁忙，请稍后再试', retryAfter: 30 });
      return false;
    }
    const rate = socket.data.rate;
    const now = ctx.clock.now();
    if (now - rate.start >= RATE_WINDOW_MS || now < rate.start) {
      rate.start = now;
      rate.count = 0;
      rate.busySent = false;
    }
    rate.count += 1;
    if (rate.count <= opts.busyRate) return true;
    if (!rate.busySent) {
      rate.busySent = true;
      const retryAfter = Math.max(1, Math.ceil((rate.start + RATE_WINDOW_MS - now) / 1000));
      socket.emit('busy', { code: 'RATE_LIMITED', message: '操作太频繁，请稍后再试', retryAfter });
    }
    return false;
  }

  // Optional application-level liveness on top of engine.io's pings: a client
  // that stops sending "heartbeat" is told so and dropped.
  function armHeartbeatTimeout(socket) {
    if (!opts.heartbeatTimeout) return;
    clearTimeout(socket.data.heartbeatTimer);
    socket.data.heartbeatTimer = setTimeout(() => {
      socket.emit('heartbeat_timeout', { timeoutMs: opts.heartbeatTimeout });
      setTimeout(() => socket.disconnect(true), 50);
    }, opts.heartbeatTimeout);
  }

  // One user may keep --max-sockets connections: a new one beyond that
  // closes the oldest (told why first, so that its client waits before
  // coming back), and one message never fans out to more than that.
  function closeOldestBeyondCap(userId) {
    const sockets = socketsOf(userId);
    for (const old of sockets.slice(0, Math.max(0, sockets.length - opts.maxSockets))) {
      ctx.log.line(`socket closed beyond the cap user=${userId} sid=${old.id}`);
      old.emit('force_disconnect', { reason: 'too_many_connections', message: '连接数过多，已断开最早的连接' });
      old.leave(room(userId));
      setTimeout(() => old.disconnect(true), 50);
    }
  }

  // A connection lives as long as the token it was opened with: it ends at
  // the token's expiry (the client comes back with a fresh one) and as soon
  // as the token is revoked.
  function watchToken(socket) {
    clearTimeout(socket.data.tokenTimer);
    const left = Math.max(0, socket.data.tokenExpiresAt - ctx.clock.now());
    socket.data.tokenTimer = setTimeout(() => dropIfStale(socket), Math.min(left, LONGEST_TIMER_MS));
  }

  function dropIfStale(socket) {
    if (!socket.connected) return;
    try {
      checkAccessToken(ctx, socket.data.token);
    } catch (err) {
      ctx.log.line(`socket token ended user=${socket.data.userId} sid=${socket.id} code=${err.code}`);
      socket.disconnect(true);
      return;
    }
    watchToken(socket);
  }

  function handleEvent(socket, userId, event, args) {
    const data = firstObject(args);
    switch (event) {
      case 'heartbeat':
        armHeartbeatTimeout(socket);
        socket.emit('heartbeat_ack', { t: data?.t ?? null, serverTime: ctx.clock.now() });
        break;
      case 'message_received':
        if (data) markDelivered(ctx, userId, data.messageId);
        break;
      default:
        break; // unknown events are kept in the journal and otherwise ignored
    }
  }

  function socketsOf(userId) {
    const ids = io.sockets.adapter.rooms.get(room(userId));
    if (!ids) return [];
    return [...ids].map((id) => io.sockets.sockets.get(id)).filter(Boolean);
  }

  return {
    io,
    toUsers(userIds, event, payload) {
      const rooms = [...new Set(userIds)].map(room);
      if (rooms.length) io.to(rooms).emit(event, payload);
    },
    isOnline(userId) {
      return (io.sockets.adapter.rooms.get(room(userId))?.size ?? 0) > 0;
    },
    socketsOf,
    emitRaw(userId, event, args) {
      const sockets = socketsOf(userId);
      for (const s of sockets) s.emit(event, ...args);
      return sockets.length;
    },
    // After tokens were revoked or the clock moved: every connection whose
    // token no longer holds ends now, the others wait for their expiry.
    dropStale(userId) {
      for (const s of socketsOf(userId)) dropIfStale(s);
    },
    dropStaleAll() {
      for (const s of [...io.sockets.sockets.values()]) dropIfStale(s);
    },
    disconnectUser(userId) {
      const sockets = socketsOf(userId);
      for (const s of sockets) s.disconnect(true);
      return sockets.length;
    },
    // "close": the transport is closed politely; "destroy": the TCP connection is cut.
    closeTransports(userId, mode) {
      const sockets = socketsOf(userId);
      for (const s of sockets) {
        const transport = s.conn.transport;
        if (mode === 'close') {
          s.conn.close();
        } else if (transport.name === 'websocket' && transport.socket?.terminate) {
          transport.socket.terminate();
        } else {
          transport.req?.socket?.destroy();
          s.conn.close(true);
        }
      }
      return sockets.length;
    },
    setStickyBusy(userId, code) {
      if (code === null) stickyBusy.delete(userId);
      else stickyBusy.set(userId, code);
    },
    journal(userId) {
      return journal.filter((e) => userId === null || e.userId === userId);
    },
    journalBytes() {
      return journalBytes;
    },
    clearJournal() {
      for (const entry of journal) entry.detached = true;
      journal.length = 0;
      journalBytes = 0;
    },
    close() {
      closing = true;
      return new Promise((resolve) => io.close(() => resolve()));
    },
  };
}
