// Starts the real service as a child process on a free port with a fresh
// data directory, and talks to it over HTTP and Socket.IO.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { io as ioClient } from 'socket.io-client';

const MAIN = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'src', 'main.js');

export function freshDataDir() {
  return mkdtempSync(path.join(tmpdir(), 'talvek-test-'));
}

// Spawns main.js and resolves once its first line names the port.
export function spawnService(args, { dataDir = freshDataDir(), nodeArgs = [] } = {}) {
  const proc = spawn(process.execPath, [...nodeArgs, MAIN, '--port', '0', '--data', dataDir, ...args], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const lines = [];
  let stderr = '';
  let pending = '';
  proc.stderr.on('data', (d) => {
    stderr += d;
  });
  const exited = new Promise((resolve) => proc.once('exit', (code, signal) => resolve({ code, signal })));
  const ready = new Promise((resolve, reject) => {
    proc.stdout.on('data', (d) => {
      pending += d;
      let i;
      while ((i = pending.indexOf('\n')) >= 0) {
        lines.push(pending.slice(0, i));
        pending = pending.slice(i + 1);
        if (lines.length === 1) {
          const m = /^listening on http:\/\/127\.0\.0\.1:(\d+)$/.exec(lines[0]);
          if (m) resolve(Number(m[1]));
          else reject(new Error(`unexpected first line: ${lines[0]}`));
        }
      }
    });
    exited.then(({ code }) => reject(new Error(`service exited with ${code} before listening: ${stderr}`)));
  });
  return { proc, lines, ready, exited, dataDir, stderr: () => stderr };
}

export class Service {
  static async start(args = [], opts = {}) {
    const svc = new Service();
    await svc.#boot(['--test-control', '--quiet', ...args], opts.dataDir, opts.nodeArgs);
    return svc;
  }

  async #boot(args, dataDir, nodeArgs = this.nodeArgs) {
    this.args = args;
    this.nodeArgs = nodeArgs;
    this.child = spawnService(args, { dataDir, nodeArgs });
    this.port = await this.child.ready;
    this.url = `http://127.0.0.1:${this.port}`;
    this.dataDir = this.child.dataDir;
    this.sockets = [];
  }

  get lines() {
    return this.child.lines;
  }

  async request(method, pathname, { token, body, headers = {}, raw } = {}) {
    const init = { method, headers: { ...headers } };
    if (token) init.headers.authorization = `Bearer ${token}`;
    if (raw !== undefined) {
      init.body = raw;
    } else if (body !== undefined && method !== 'GET' && method !== 'HEAD') {
      init.headers['content-type'] = 'application/json';
      init.body = JSON.stringify(body);
    }
    const res = await fetch(this.url + pathname, init);
    const text = await res.text();
    let json = null;
    try {
      json = JSON.parse(text);
    } catch {
      json = null;
    }
    return { status: res.status, body: json, text, headers: res.headers };
  }

  get(p, o) {
    return this.request('GET', p, o);
  }
  post(p, body, o = {}) {
    return this.request('POST', p, { ...o, body });
  }
  put(p, body, o = {}) {
    return this.request('PUT', p, { ...o, body });
  }
  del(p, o) {
    return this.request('DELETE', p, o);
  }

  // Test-control call that must succeed; returns its data.
  async control(method, pathname, body) {
    const res = await this.request(method, pathname, { body });
    if (res.status !== 200 || !res.body?.success) {
      throw new Error(`${method} ${pathname} failed: ${res.status} ${res.text}`);
    }
    return res.body.data;
  }

  // A new account with tokens, named uniquely when no name is given.
  async user(username = `u${Math.random().toString(36).slice(2, 10)}`, extra = {}) {
    const data = await this.control('POST', '/__test/users', { username, nickname: username, ...extra });
    return { id: data.user.id, token: data.accessToken, refreshToken: data.refreshToken, user: data.user, username };
  }

  async befriend(a, b) {
    await this.control('POST', '/__test/friends', { userId: a.id, friendId: b.id });
  }

  async send(from, to, content, extra = {}) {
    const res = await this.post('/api/messages', { chatType: 'private', receiverId: String(to.id), content, ...extra }, { token: from.token });
    if (res.status !== 200) throw new Error(`send failed: ${res.status} ${res.text}`);
    return res.body.data;
  }

  async advanceClock(ms) {
    return this.control('POST', '/__test/clock', { advanceMs: ms });
  }

  // A Socket.IO connection; resolves on connect, rejects on a refusal.
  connect(token, { transports = ['websocket'], auth } = {}) {
    const socket = ioClient(this.url, {
      path: '/socket.io',
      transports,
      reconnection: false,
      forceNew: true,
      auth: auth ?? { token, deviceType: 'pc' },
      extraHeaders: token ? { Authorization: `Bearer ${token}` } : {},
      timeout: 5000,
    });
    this.sockets.push(socket);
    return new Promise((resolve, reject) => {
      socket.once('connect', () => resolve(socket));
      socket.once('connect_error', (err) => reject(err));
    });
  }

  async stop() {
    for (const s of this.sockets) s.close();
    if (this.child.proc.exitCode === null && this.child.proc.signalCode === null) {
      this.child.proc.kill('SIGTERM');
    }
    return this.child.exited;
  }

  async restart() {
    const dataDir = this.dataDir;
    await this.stop();
    await this.#boot(this.args, dataDir);
  }

  async dispose() {
    await this.stop();
    rmSync(this.dataDir, { recursive: true, force: true });
  }
}

// Resolves with the first matching event's payload on a socket.
export function nextEvent(socket, event, { match = () => true, timeout = 3000 } = {}) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      socket.off(event, handler);
      reject(new Error(`no "${event}" within ${timeout} ms`));
    }, timeout);
    function handler(...args) {
      if (!match(...args)) return;
      clearTimeout(timer);
      socket.off(event, handler);
      resolve(args[0]);
    }
    socket.on(event, handler);
  });
}

// Collects every payload of an event, for asserting that something did not arrive.
export function collect(socket, event) {
  const seen = [];
  socket.on(event, (payload) => seen.push(payload));
  return seen;
}

export const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// Resolves once the service has handled every event these sockets sent before
// the call, and each socket has received what the service sent it by then. A
// heartbeat's answer comes back on the same ordered connection, and the
// service handles a connection's events one by one without waiting, so "nothing
// came" checked after it is proven, not hoped for after a pause.
let roundTrips = 0;
export async function roundTrip(...sockets) {
  for (const socket of sockets) {
    const t = `round-trip-${++roundTrips}`;
    const ack = nextEvent(socket, 'heartbeat_ack', { match: (payload) => payload?.t === t });
    socket.emit('heartbeat', { t });
    await ack;
  }
}

// Resolves once the condition holds (checked every 20 ms); fails after the timeout.
export async function waitUntil(condition, { timeout = 3000, what = 'the condition' } = {}) {
  const deadline = Date.now() + timeout;
  while (!(await condition())) {
    if (Date.now() > deadline) throw new Error(`${what} did not hold within ${timeout} ms`);
    await pause(20);
  }
}

// A valid PNG, 1x1.
export const TINY_PNG = Buffer.from(
  '89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de0000000c4944415408d763f8cfc000000301010018dd8db00000000049454e44ae426082',
  'hex',
);
