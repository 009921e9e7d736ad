// Command-line options of the service. Every option is documented in README.md.

export const USAGE = `usage: node src/main.js --data DIR [options]

  --port N             port on 127.0.0.1 (default 8787; 0 picks a free port)
  --data DIR           data directory (created when missing; required)
  --seed NAME          demo | load:CONVERSATIONS:MESSAGES (repeatable, or comma-separated)
  --test-control       enable the /__test/... routes (never in production)
  --access-ttl S       access-token lifetime in seconds (default 900)
  --ping-interval MS   engine.io ping interval (default 25000)
  --ping-timeout MS    engine.io ping timeout (default 20000)
  --max-payload BYTES  largest real-time packet (default 1000000)
  --busy-rate N        events per 10 s on one connection before "busy" (default 2000)
  --heartbeat-timeout MS  drop a connection that sent no "heartbeat" for MS (default 0: never)
  --no-websocket       serve the polling transport only
  --max-upload BYTES   largest upload (default 20971520)
  --headers-timeout MS a request's headers must arrive within MS (default 10000)
  --request-timeout MS a whole request, body included, must arrive within MS (default 120000)
  --upload-quota BYTES bytes each user may upload in all (default 1073741824)
  --send-rate N        messages one user may send per minute (default 300)
  --friend-request-rate N  friend requests one user may send per hour (default 60)
  --report-rate N      reports one user may submit per hour (default 30)
  --group-rate N       groups one user may create per hour (default 30)
  --invite-rate N      group invitations one user may send per hour (default 60)
  --max-sockets N      real-time connections per user; beyond, the oldest are closed (default 10)
  --upload-rate N      uploads one user may make per minute (default 60)
  --login-rate N       sign-in attempts one client address may make per minute (default 60)
  --code-rate N        sign-in codes one client address may ask for per minute (default 5)
  --code-rate-total N  sign-in codes the whole service sends per minute (default 30)
  --quiet              no request lines on stdout (the first line and dev codes stay)
`;

export class UsageError extends Error {}

const INTEGER_OPTIONS = {
  '--port': ['port', 0, 65535],
  '--access-ttl': ['accessTtl', 1, 365 * 24 * 3600],
  '--ping-interval': ['pingInterval', 10, 3600 * 1000],
  '--ping-timeout': ['pingTimeout', 10, 3600 * 1000],
  '--max-payload': ['maxPayload', 64, 1024 * 1024 * 1024],
  '--busy-rate': ['busyRate', 1, 1_000_000],
  '--heartbeat-timeout': ['heartbeatTimeout', 0, 3600 * 1000],
  '--max-upload': ['maxUpload', 1024, 1024 * 1024 * 1024],
  '--headers-timeout': ['headersTimeout', 100, 3600 * 1000],
  '--request-timeout': ['requestTimeout', 100, 24 * 3600 * 1000],
  '--upload-quota': ['uploadQuota', 1024, 2 ** 50],
  '--send-rate': ['sendRate', 1, 1_000_000],
  '--friend-request-rate': ['friendRequestRate', 1, 1_000_000],
  '--report-rate': ['reportRate', 1, 1_000_000],
  '--group-rate': ['groupRate', 1, 1_000_000],
  '--invite-rate': ['inviteRate', 1, 1_000_000],
  '--max-sockets': ['maxSockets', 1, 10_000],
  '--upload-rate': ['uploadRate', 1, 1_000_000],
  '--login-rate': ['loginRate', 1, 1_000_000],
  '--code-rate': ['codeRate', 1, 1_000_000],
  '--code-rate-total': ['codeRateTotal', 1, 1_000_000],
};

export function defaultOptions() {
  return {
    port: 8787,
    data: null,
    seeds: [],
    testControl: false,
    accessTtl: 900,
    pingInterval: 25000,
    pingTimeout: 20000,
    maxPayload: 1_000_000,
    busyRate: 2000,
    heartbeatTimeout: 0,
    websocket: true,
    maxUpload: 20 * 1024 * 1024,
    headersTimeout: 10_000,
    requestTimeout: 120_000,
    uploadQuota: 1024 * 1024 * 1024,
    sendRate: 300,
    friendRequestRate: 60,
    reportRate: 30,
    groupRate: 30,
    inviteRate: 60,
    maxSockets: 10,
    uploadRate: 60,
    loginRate: 60,
    codeRate: 5,
    codeRateTotal: 30,
    quiet: false,
  };
}

export function parseSeed(text) {
  if (text === 'demo') return { kind: 'demo' };
  const m = /^load:(\d{1,6}):(\d{1,7})$/.exec(text);
  if (m) {
    const conversations = Number(m[1]);
    const messages = Number(m[2]);
    if (conversations < 1 || conversations > 100000) throw new UsageError('load seed: CONVERSATIONS must be 1..100000');
    if (messages > 1000000) throw new UsageError('load seed: MESSAGES must be 0..1000000');
    return { kind: 'load', conversations, messages };
  }
  throw new UsageError(`unknown seed "${text}" (expected demo or load:CONVERSATIONS:MESSAGES)`);
}

export function parseArgs(argv) {
  const opts = defaultOptions();
  for (let i = 0; i < argv.length; i++) {
    let arg = argv[i];
    let inline = null;
    const eq = arg.indexOf('=');
    if (arg.startsWith('--') && eq > 0) {
      inline = arg.slice(eq + 1);
      arg = arg.slice(0, eq);
    }
    const value = () => {
      if (inline !== null) return inline;
      if (i + 1 >= argv.length) throw new UsageError(`${arg} needs a value`);
      return argv[++i];
    };
    if (arg in INTEGER_OPTIONS) {
      const [key, min, max] = INTEGER_OPTIONS[arg];
      const text = value();
      if (!/^\d+$/.test(text)) throw new UsageError(`${arg} needs a whole number, got "${text}"`);
      const n = Number(text);
      if (n < min || n > max) throw new UsageError(`${arg} must be between ${min} and ${max}`);
      opts[key] = n;
      continue;
    }
    switch (arg) {
      case '--data':
        opts.data = value();
        break;
      case '--seed':
        for (const part of value().split(',')) {
          if (part.trim()) opts.seeds.push(parseSeed(part.trim()));
        }
        break;
      case '--test-control':
        opts.testControl = true;
        break;
      case '--no-websocket':
        opts.websocket = false;
        break;
      case '--quiet':
        opts.quiet = true;
        break;
      case '--help':
      case '-h':
        throw new UsageError('');
      default:
        throw new UsageError(`unknown option ${arg}`);
    }
  }
  if (!opts.data) throw new UsageError('--data DIR is required');
  return opts;
}
