// Builds the whole service: store, HTTP routes, real-time server.
import express from 'express';
import { randomBytes } from 'node:crypto';
import { chmodSync, closeSync, existsSync, mkdirSync, openSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { Clock } from './clock.js';
import { openDatabase, statementCache } from './db.js';
import { errorBody, HttpError, notFound, StartupError } from './errors.js';
import { createRealtime } from './realtime.js';
import { apiRouter } from './routes/api.js';
import { testControlRouter } from './routes/testControl.js';
import { CONTENT_TYPES, tidyUploads, UPLOAD_NAME_RE } from './domain/uploads.js';
import { createLoginFailures } from './domain/auth.js';
import { HashGate } from './hashGate.js';
import { RequestLog } from './requestLog.js';

const JSON_LIMIT = '256kb';

// The token-signing secret is made on first start and kept beside the data,
// readable by the owner only. Only the form written here is accepted: a file
// in any other form would decode to a short or empty key, so it stops the start.
const SECRET_BYTES = 64;
const SECRET_RE = new RegExp(`^[0-9a-fA-F]{${SECRET_BYTES * 2}}$`);

function loadSecret(dataDir) {
  const file = path.join(dataDir, 'jwt-secret');
  let text;
  try {
    text = readFileSync(file, 'utf8');
  } catch (err) {
    if (err.code !== 'ENOENT') throw err;
    const secret = randomBytes(SECRET_BYTES);
    writeFileSync(file, `${secret.toString('hex')}\n`, { mode: 0o600 });
    chmodSync(file, 0o600);
    return secret;
  }
  const hex = text.replace(/\r?\n$/, '');
  if (!SECRET_RE.test(hex)) {
    throw new StartupError(
      `${file} is not a signing secret: it must hold exactly ${SECRET_BYTES * 2} hexadecimal characters ` +
        '(remove the file to have a new one made; every issued token then stops working)',
    );
  }
  if ((statSync(file).mode & 0o077) !== 0) chmodSync(file, 0o600);
  return Buffer.from(hex, 'hex');
}

// The data directory holds accounts, messages and the signing secret: it and
// everything the service keeps in it are the owner's alone. An existing
// directory is tightened only when it is evidently the service's own (empty
// or holding its store), never some shared folder named by mistake.
function ownerOnly(file, mode) {
  if (existsSync(file) && (statSync(file).mode & 0o077) !== 0) chmodSync(file, mode);
}

function prepareDataDir(dataDir, uploadsDir) {
  const store = path.join(dataDir, 'talvek.db');
  if (!existsSync(dataDir)) mkdirSync(dataDir, { recursive: true, mode: 0o700 });
  else if (readdirSync(dataDir).length === 0 || existsSync(store)) ownerOnly(dataDir, 0o700);
  mkdirSync(uploadsDir, { recursive: true, mode: 0o700 });
  ownerOnly(uploadsDir, 0o700);
  // SQLite gives its -wal and -shm files the mode of the store file.
  closeSync(openSync(store, 'a', 0o600));
  for (const file of [store, `${store}-wal`, `${store}-shm`]) ownerOnly(file, 0o600);
}

function makeLogger(opts) {
  return {
    line(text) {
      if (!opts.quiet) process.stdout.write(`${text}\n`);
    },
    // Development only: there is no SMS gateway, so codes go to the log.
    devCode(account, code) {
      process.stdout.write(`[dev-code] verification code for ${account}: ${code} (development only, valid 5 minutes)\n`);
    },
    error(text) {
      process.stderr.write(`${text}\n`);
    },
  };
}

// Shapes every failure into the envelope. Body-parser and upload errors
// become 400 or 413; anything unexpected is a 500 and goes to stderr.
function errorHandler(ctx) {
  // eslint-disable-next-line no-unused-vars
  return (err, req, res, next) => {
    let failure = err;
    if (!(err instanceof HttpError)) {
      if (err.type === 'entity.parse.failed') failure = new HttpError(400, '请求体不是有效的 JSON', 'BAD_JSON');
      else if (err.type === 'entity.too.large') failure = new HttpError(413, '请求体过大', 'PAYLOAD_TOO_LARGE');
      else if (err.type === 'encoding.unsupported' || err.type === 'charset.unsupported')
        failure = new HttpError(400, '请求体编码不受支持', 'BAD_ENCODING');
      else if (err.type === 'request.aborted') failure = new HttpError(400, '请求已中断', 'ABORTED');
      else if (typeof err.status === 'number' && err.status >= 400 && err.status < 500)
        failure = new HttpError(err.status, '请求无效', 'BAD_REQUEST');
      else {
        ctx.log.error(`${req.method} ${req.path} failed: ${err.stack ?? err}`);
        failure = new HttpError(500, '服务器内部错误', 'INTERNAL_ERROR');
      }
    }
    if (res.headersSent) return;
    if (failure.extra?.retryAfter) res.set('Retry-After', String(failure.extra.retryAfter));
    res.status(failure.status).json(errorBody(failure));
  };
}

// JSON may carry lone UTF-16 surrogates ("\ud800"), which have no UTF-8 form:
// stored, they would become broken text. Such a body is refused whole.
function hasBrokenText(value, depth = 0) {
  if (typeof value === 'string') return !value.isWellFormed();
  if (value === null || typeof value !== 'object' || depth > 64) return false;
  for (const [key, item] of Object.entries(value)) {
    if (!key.isWellFormed() || hasBrokenText(item, depth + 1)) return true;
  }
  return false;
}

function refuseBrokenText(req, res, next) {
  if (hasBrokenText(req.body)) return next(new HttpError(400, '内容包含无效的字符，请检查后重试', 'INVALID_TEXT'));
  next();
}

export function createService(opts) {
  const dataDir = path.resolve(opts.data);
  const uploadsDir = path.join(dataDir, 'uploads');
  prepareDataDir(dataDir, uploadsDir);
  tidyUploads(uploadsDir);

  const secret = loadSecret(dataDir);
  const db = openDatabase(dataDir);
  const ctx = {
    opts,
    dataDir,
    uploadsDir,
    db,
    q: statementCache(db),
    clock: new Clock(),
    secret,
    log: makeLogger(opts),
    loginFailures: createLoginFailures(),
    hashGate: new HashGate(),
    devCodes: new Map(),
    unsentCodes: new Map(),
    refreshSuccessors: new Map(),
    requestLog: new RequestLog(),
    versionOverride: null,
    realtime: null,
  };

  const app = express();
  app.disable('x-powered-by');
  app.set('etag', false);
  app.set('query parser', 'simple');

  app.use((req, res, next) => {
    const started = process.hrtime.bigint();
    res.on('finish', () => {
      const ms = Number(process.hrtime.bigint() - started) / 1e6;
      ctx.log.line(`${req.method} ${req.path} ${res.statusCode} ${ms.toFixed(1)}ms`);
      if (opts.testControl && !req.path.startsWith('/__test/')) {
        ctx.requestLog.note({
          at: new Date(ctx.clock.now()).toISOString(),
          method: req.method,
          path: req.path,
          query: req.query,
          headers: req.headers,
          body: req.file
            ? { file: { fieldName: req.file.fieldname, fileName: req.file.originalname, mimeType: req.file.mimetype, size: req.file.size } }
            : req.body,
          status: res.statusCode,
        });
      }
    });
    next();
  });

  app.use(express.json({ limit: JSON_LIMIT }));
  app.use(refuseBrokenText);

  // Only names this service generated are served, from the uploads folder alone.
  app.get('/uploads/:name', (req, res, next) => {
    const name = req.params.name;
    if (!UPLOAD_NAME_RE.test(name)) return next(notFound('文件不存在', 'FILE_NOT_FOUND'));
    const ext = name.slice(name.lastIndexOf('.') + 1);
    res.sendFile(
      name,
      {
        root: uploadsDir,
        dotfiles: 'deny',
        headers: {
          'Content-Type': CONTENT_TYPES[ext],
          // Shown, never run: no sniffing into another type, no scripts even if opened as a page.
          'Content-Disposition': `inline; filename="${name}"`,
          'X-Content-Type-Options': 'nosniff',
          'Content-Security-Policy': 'sandbox',
          'Cache-Control': 'public, max-age=31536000, immutable',
        },
      },
      (err) => {
        if (err && !res.headersSent) next(notFound('文件不存在', 'FILE_NOT_FOUND'));
      },
    );
  });

  app.use(apiRouter(ctx));
  if (opts.testControl) app.use(testControlRouter(ctx));

  app.use((req, res, next) => next(notFound('接口不存在', 'NOT_FOUND')));
  app.use(errorHandler(ctx));

  // Slow requests are cut (408): headers must arrive within --headers-timeout,
  // the whole request within --request-timeout (which also bounds the first).
  // Connections are checked often enough for the shorter of the two.
  const headersTimeout = Math.min(opts.headersTimeout, opts.requestTimeout);
  const server = http.createServer(
    {
      headersTimeout,
      requestTimeout: opts.requestTimeout,
      connectionsCheckingInterval: Math.max(50, Math.min(1000, Math.floor(headersTimeout / 4))),
    },
    app,
  );
  ctx.realtime = createRealtime(server, ctx);

  return {
    ctx,
    server,
    listen(port) {
      return new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(port, '127.0.0.1', () => {
          server.off('error', reject);
          resolve(server.address().port);
        });
      });
    },
    async close() {
      const closing = ctx.realtime.close();
      server.closeAllConnections();
      await closing;
      db.close();
    },
  };
}
