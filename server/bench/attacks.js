#!/usr/bin/env node
// Measures what a hostile client costs the service: while an attack runs, a
// probe asks for the version reply (a cheap request) every 20 ms, one at a
// time, and the service's resident memory is read from /proc. Slow (tens of
// seconds), so it is not part of npm test.
//
//   node bench/attacks.js [--server DIR] [--service-arg ARG]... [uploads] [fields] [signins]
//
// --server names another checkout's server/ folder (to measure an older
// version the same way); --service-arg passes an option on to the service
// (repeat it for each word); without attack names all three run.
//   uploads  five parallel uploads of each crafted file (CRAFTED in test/mediaFixtures.js)
//   fields   ten multipart requests sending 20 text fields of 1 MB each, then stalling
//   signins  1,000 concurrent sign-ins with unknown names, and one upload meanwhile
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { CRAFTED } from '../test/mediaFixtures.js';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const TINY_PNG = Buffer.from(
  '89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de0000000c4944415408d763f8cfc000000301010018dd8db00000000049454e44ae426082',
  'hex',
);
const MB = 1024 * 1024;
const agent = new http.Agent({ keepAlive: true, maxSockets: Infinity });
// The probe and the bystander's upload keep their own connections, opened
// before the attack: they measure how soon the service answers, not how
// long a new connection waits behind the attack's in the accept queue.
const probeAgent = new http.Agent({ keepAlive: true, maxSockets: 1 });
const bystanderAgent = new http.Agent({ keepAlive: true, maxSockets: 1 });

function parseCommandLine(argv) {
  let server = path.join(HERE, '..');
  const attacks = [];
  const serviceArgs = [];
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--server') server = path.resolve(argv[++i]);
    else if (argv[i] === '--service-arg') serviceArgs.push(argv[++i]);
    else attacks.push(argv[i]);
  }
  return { server, serviceArgs, attacks: attacks.length ? attacks : ['uploads', 'fields', 'signins'] };
}

let extraServiceArgs = [];

async function startService(serverDir, args) {
  const dataDir = mkdtempSync(path.join(tmpdir(), 'talvek-bench-'));
  const proc = spawn(process.execPath, [path.join(serverDir, 'src', 'main.js'), '--port', '0', '--data', dataDir, '--test-control', '--quiet', ...args, ...extraServiceArgs], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const port = await new Promise((resolve, reject) => {
    let text = '';
    proc.stdout.on('data', (d) => {
      text += d;
      const m = /listening on http:\/\/127\.0\.0\.1:(\d+)/.exec(text);
      if (m) resolve(Number(m[1]));
    });
    proc.once('exit', (code) => reject(new Error(`service exited with ${code}`)));
  });
  proc.stdout.resume();
  return {
    proc,
    port,
    async stop() {
      proc.kill('SIGTERM');
      await new Promise((r) => proc.once('exit', r));
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

function request(port, method, pathname, { body, headers = {}, via = agent } = {}) {
  return new Promise((resolve) => {
    const started = performance.now();
    const req = http.request({ host: '127.0.0.1', port, method, path: pathname, headers, agent: via }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const text = Buffer.concat(chunks).toString('utf8');
        let json = null;
        try {
          json = JSON.parse(text);
        } catch {
          json = null;
        }
        resolve({ status: res.statusCode, body: json, ms: performance.now() - started });
      });
    });
    req.on('error', (err) => resolve({ status: 0, error: err.code, ms: performance.now() - started }));
    if (body !== undefined) req.end(body);
    else req.end();
  });
}

const postJson = (port, pathname, value, token) =>
  request(port, 'POST', pathname, {
    body: JSON.stringify(value),
    headers: { 'content-type': 'application/json', ...(token ? { authorization: `Bearer ${token}` } : {}) },
  });

function multipart(bytes, name) {
  const boundary = `----bench${Math.random().toString(16).slice(2)}`;
  const head = Buffer.from(
    `--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="${name}"\r\nContent-Type: image/png\r\n\r\n`,
  );
  return { body: Buffer.concat([head, bytes, Buffer.from(`\r\n--${boundary}--\r\n`)]), type: `multipart/form-data; boundary=${boundary}` };
}

function upload(port, token, bytes, { name = 'x.png', via = agent } = {}) {
  const { body, type } = multipart(bytes, name);
  return request(port, 'POST', '/api/upload', { body, via, headers: { 'content-type': type, authorization: `Bearer ${token}` } });
}

const cheapRequest = (port) => request(port, 'GET', '/api/app/version?platform=windows&version=1.4.13', { via: probeAgent });

const rssOf = (pid) => Number(/VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) * 1024;

// The cheap request, every 20 ms one after another, and the memory, until stopped.
async function startProbe(service) {
  await cheapRequest(service.port); // opens the probe's connection
  const latencies = [];
  let peakRss = rssOf(service.proc.pid);
  let running = true;
  const done = (async () => {
    while (running) {
      const res = await cheapRequest(service.port);
      latencies.push(res.ms);
      peakRss = Math.max(peakRss, rssOf(service.proc.pid));
      await new Promise((r) => setTimeout(r, 20));
    }
  })();
  return async () => {
    running = false;
    await done;
    const sorted = [...latencies].sort((a, b) => a - b);
    return { probes: sorted.length, medianMs: sorted[Math.floor(sorted.length / 2)] ?? 0, maxMs: sorted.at(-1) ?? 0, peakRss };
  };
}

async function newUser(service, name) {
  const res = await postJson(service.port, '/__test/users', { username: name, password: 'bench-pass' });
  return res.body.data.accessToken;
}

const fmt = (ms) => `${(ms / 1000).toFixed(2)} s`;
const mb = (bytes) => `${(bytes / MB).toFixed(0)} MB`;

async function uploadsAttack(serverDir) {
  const service = await startService(serverDir, ['--upload-rate', '1000']);
  try {
    const token = await newUser(service, 'uploader');
    for (const [label, make] of CRAFTED) {
      const bytes = make();
      const baseRss = rssOf(service.proc.pid);
      const stop = await startProbe(service);
      await new Promise((r) => setTimeout(r, 100));
      const started = performance.now();
      const answers = await Promise.all(Array.from({ length: 5 }, () => upload(service.port, token, bytes)));
      const wall = performance.now() - started;
      await new Promise((r) => setTimeout(r, 100));
      const probe = await stop();
      console.log(
        `uploads  ${label.padEnd(28)} 5 parallel: all answered in ${fmt(wall)} (${answers.map((a) => a.status).join(' ')}); ` +
          `probe median ${probe.medianMs.toFixed(1)} ms, max ${probe.maxMs.toFixed(0)} ms; rss ${mb(baseRss)} -> peak ${mb(probe.peakRss)}`,
      );
    }
  } finally {
    await service.stop();
  }
}

// Each connection sends a multipart head, 20 text fields of 1 MB, and then nothing more.
async function fieldsAttack(serverDir) {
  const service = await startService(serverDir, []);
  try {
    const token = await newUser(service, 'stuffer');
    const baseRss = rssOf(service.proc.pid);
    const stop = await startProbe(service);
    const boundary = '----benchfields';
    const field = (i) =>
      Buffer.concat([Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="f${i}"\r\n\r\n`), Buffer.alloc(MB - 200, 0x61), Buffer.from('\r\n')]);
    const sockets = [];
    const closedAt = [];
    const started = performance.now();
    await Promise.all(
      Array.from({ length: 10 }, (_, n) => new Promise((resolve) => {
        const socket = net.connect(service.port, '127.0.0.1', () => {
          socket.write(
            `POST /api/upload HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer ${token}\r\n` +
              `Content-Type: multipart/form-data; boundary=${boundary}\r\nContent-Length: ${30 * MB}\r\n\r\n`,
          );
          let sent = 0;
          const next = () => {
            if (sent === 20) return resolve();
            sent += 1;
            if (!socket.write(field(sent))) socket.once('drain', next);
            else setImmediate(next);
          };
          next();
        });
        socket.on('error', () => resolve());
        socket.on('close', () => {
          closedAt[n] = performance.now() - started;
          resolve();
        });
        socket.on('data', () => {});
        sockets.push(socket);
      })),
    );
    await new Promise((r) => setTimeout(r, 3000));
    const probe = await stop();
    const heldRss = rssOf(service.proc.pid);
    const closed = closedAt.filter((t) => t !== undefined);
    console.log(
      `fields   10 stalled requests of 20 x 1 MB fields: rss ${mb(baseRss)} -> ${mb(heldRss)} held (peak ${mb(probe.peakRss)}); ` +
        `probe median ${probe.medianMs.toFixed(1)} ms, max ${probe.maxMs.toFixed(0)} ms; ` +
        `${closed.length} of 10 closed by the service within ${fmt(performance.now() - started)}`,
    );
    for (const s of sockets) s.destroy();
  } finally {
    await service.stop();
  }
}

async function signinsAttack(serverDir) {
  const service = await startService(serverDir, []);
  try {
    const token = await newUser(service, 'bystander');
    await upload(service.port, token, TINY_PNG, { via: bystanderAgent }); // opens the bystander's connection
    const baseRss = rssOf(service.proc.pid);
    const stop = await startProbe(service);
    await new Promise((r) => setTimeout(r, 100));
    const started = performance.now();
    const flood = Promise.all(
      Array.from({ length: 1000 }, (_, i) => postJson(service.port, '/api/users/login', { username: `nobody${i}`, password: 'guess' })),
    );
    // Once the flood is in (connections beyond the listen backlog come a second later).
    await new Promise((r) => setTimeout(r, 1500));
    const picture = await upload(service.port, token, TINY_PNG, { via: bystanderAgent });
    const answers = await flood;
    const wall = performance.now() - started;
    const probe = await stop();
    const statuses = {};
    for (const a of answers) statuses[a.status] = (statuses[a.status] ?? 0) + 1;
    console.log(
      `signins  1,000 concurrent, unknown names: all answered in ${fmt(wall)} (${JSON.stringify(statuses)}); ` +
        `an upload meanwhile took ${fmt(picture.ms)} (${picture.status}); probe median ${probe.medianMs.toFixed(1)} ms, max ${probe.maxMs.toFixed(0)} ms; ` +
        `rss ${mb(baseRss)} -> peak ${mb(probe.peakRss)}`,
    );
  } finally {
    await service.stop();
  }
}

const ATTACKS = { uploads: uploadsAttack, fields: fieldsAttack, signins: signinsAttack };

const { server, serviceArgs, attacks } = parseCommandLine(process.argv.slice(2));
extraServiceArgs = serviceArgs;
for (const name of attacks) {
  if (!ATTACKS[name]) {
    console.error(`unknown attack ${name} (uploads, fields, signins)`);
    process.exit(2);
  }
  await ATTACKS[name](server);
}
for (const a of [agent, probeAgent, bystanderAgent]) a.destroy();
