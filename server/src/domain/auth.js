// Sign-in, bearer tokens and their renewal.
//
// Access tokens are short-lived HS256 JWTs carrying the user's token version
// and their sign-in (the refresh family); bumping the version invalidates
// every access token of that user at once, revoking a family those of that
// sign-in. Refresh tokens are random, stored only as hashes, and rotated on
// every use. Real-time connections end with the token they were opened with.
import { createHash, createHmac, randomBytes, randomInt } from 'node:crypto';
import { badRequest, tooMany, unauthorized } from '../errors.js';
import { FailureCounter } from '../failureCounter.js';
import { signJwt, verifyJwt } from '../jwt.js';
import { hashPassword, verifyPassword } from '../passwords.js';
import { findByLogin, getUser, insertUser, PHONE_RE, selfRecord, TALVEK_ID_RE, USERNAME_RE } from './users.js';

const REFRESH_TTL_MS = 30 * 24 * 3600 * 1000;
const REFRESH_GRACE_MS = 30 * 1000;
const CODE_TTL_MS = 5 * 60 * 1000;
const CODE_SPACING_MS = 60 * 1000;
const CODE_MAX_ATTEMPTS = 5;
const CODE_FAILURE_LIMIT = 10;
const CODE_FAILURE_WINDOW_MS = 60 * 60 * 1000;
const LOGIN_FAILURE_LIMIT = 10;
const LOGIN_FAILURE_WINDOW_MS = 10 * 60 * 1000;

const sha256 = (text) => createHash('sha256').update(text).digest('hex');

// Compared against when the account does not exist, so that a wrong account
// name takes as long to refuse as a wrong password.
let dummyHash = null;

export function issueTokens(ctx, user, { deviceId = null, familyId = null } = {}) {
  const nowMs = ctx.clock.now();
  const now = Math.floor(nowMs / 1000);
  const family = familyId ?? randomBytes(12).toString('hex');
  const accessToken = signJwt(
    {
      sub: String(user.id),
      uid: user.id,
      tv: user.token_version,
      fam: family,
      iat: now,
      exp: now + ctx.opts.accessTtl,
      jti: randomBytes(8).toString('hex'),
    },
    ctx.secret,
  );
  const refreshToken = randomBytes(32).toString('base64url');
  ctx
    .q(
      `INSERT INTO refresh_tokens (user_id, family_id, token_hash, device_id, created_at, expires_at)
       VALUES (?, ?, ?, ?, ?, ?)`,
    )
    .run(user.id, family, sha256(refreshToken), deviceId, nowMs, nowMs + REFRESH_TTL_MS);
  return { accessToken, refreshToken, tokenType: 'Bearer', expiresIn: ctx.opts.accessTtl };
}

function familyRevoked(ctx, family) {
  return Boolean(ctx.q('SELECT 1 FROM refresh_tokens WHERE family_id = ? AND revoked = 1 LIMIT 1').get(family));
}

// The user, sign-in and expiry (ms) of a valid access token, or a 401.
export function checkAccessToken(ctx, token) {
  const result = verifyJwt(token, ctx.secret, ctx.clock.nowSeconds());
  if (result.error === 'expired') throw unauthorized('登录已过期，请重新登录', 'TOKEN_EXPIRED');
  if (result.error) throw unauthorized('登录凭证无效，请重新登录', 'TOKEN_INVALID');
  const { uid, tv, fam, exp } = result.payload;
  const user = Number.isSafeInteger(uid) ? getUser(ctx, uid) : undefined;
  if (!user) throw unauthorized('登录凭证无效，请重新登录', 'TOKEN_INVALID');
  if (tv !== user.token_version) throw unauthorized('登录已过期，请重新登录', 'TOKEN_EXPIRED');
  // Tokens issued before they named their sign-in end with their expiry alone.
  const family = typeof fam === 'string' ? fam : null;
  if (family !== null && familyRevoked(ctx, family)) throw unauthorized('登录已失效，请重新登录', 'TOKEN_REVOKED');
  return { userId: user.id, family, expiresAt: exp * 1000 };
}

// Returns the user id of a valid access token, or throws a 401.
export function verifyAccessToken(ctx, token) {
  return checkAccessToken(ctx, token).userId;
}

export function bearerToken(header) {
  if (typeof header !== 'string') return null;
  const m = /^Bearer\s+(\S+)\s*$/i.exec(header);
  return m ? m[1] : null;
}

export function signInReply(ctx, user, tokens) {
  return { ...tokens, user: selfRecord(user) };
}

// Bounded memory however many names are tried: the oldest entries go first.
function remember(map, key, value, limit) {
  map.delete(key);
  map.set(key, value);
  if (map.size > limit) map.delete(map.keys().next().value);
}

// Ten failures within 10 minutes lock sign-in by password for 10 minutes.
export function createLoginFailures() {
  return new FailureCounter({ limit: LOGIN_FAILURE_LIMIT, windowMs: LOGIN_FAILURE_WINDOW_MS });
}

// Failures count against the account the text resolves to, whichever of its
// names (any letter case, phone, 岚舟号) was typed; texts that name no account
// count by their normalised form.
function failureKey(user, username) {
  return user ? `u:${user.id}` : `n:${username.trim().toLowerCase()}`;
}

function checkLoginFailures(ctx, key) {
  const wait = ctx.loginFailures.lockedFor(key, ctx.clock.now());
  if (wait > 0) {
    const minutes = Math.max(1, Math.ceil(wait / 60_000));
    throw tooMany(`登录失败次数过多，请 ${minutes} 分钟后再试`, 'LOGIN_LOCKED', { retryAfter: Math.ceil(wait / 1000) });
  }
}

export async function loginWithPassword(ctx, username, password, deviceId) {
  const user = findByLogin(ctx, username);
  const key = failureKey(user, username);
  checkLoginFailures(ctx, key);
  const ok = await ctx.hashGate.run(async () => {
    let stored = user?.password_hash;
    if (!stored) stored = dummyHash ??= await hashPassword(randomBytes(16).toString('hex'));
    return verifyPassword(password, stored);
  });
  if (!user || !user.password_hash || user.sign_in_disabled || !ok) {
    ctx.loginFailures.note(key, ctx.clock.now());
    throw badRequest('账号或密码错误', 'INVALID_CREDENTIALS');
  }
  ctx.loginFailures.clear(key);
  const fresh = getUser(ctx, user.id);
  return signInReply(ctx, fresh, issueTokens(ctx, fresh, { deviceId }));
}

// Codes are keyed by the account when the text names one, otherwise by a
// well-formed phone number, which signs up a new account on first use. A
// text that could be an account name but names none (or names an account
// nobody signs in to) gets no target: it is answered like any other, and no
// code is sent, so the answers never tell which accounts exist.
function codeTarget(ctx, text) {
  const key = text.trim();
  const user = findByLogin(ctx, key);
  if (user && !user.sign_in_disabled) return { target: `u:${user.id}`, user, label: key };
  if (!user && PHONE_RE.test(key)) return { target: `p:${key}`, user: null, phone: key, label: key };
  if (user || USERNAME_RE.test(key) || TALVEK_ID_RE.test(key)) return { target: null, label: key.toLowerCase() };
  throw badRequest('请输入正确的手机号或账号', 'INVALID_PHONE');
}

const codeHash = (ctx, target, code) => createHmac('sha256', ctx.secret).update(`${target}:${code}`).digest('hex');

const codeReply = () => ({ sent: true, expiresIn: CODE_TTL_MS / 1000, retryAfter: CODE_SPACING_MS / 1000 });

function checkCodeSpacing(sentAt, now) {
  if (sentAt !== undefined && now - sentAt < CODE_SPACING_MS) {
    const wait = Math.ceil((CODE_SPACING_MS - (now - sentAt)) / 1000);
    throw tooMany(`验证码发送太频繁，请 ${wait} 秒后再试`, 'CODE_TOO_FREQUENT');
  }
}

// Codes past their expiry, and wrong guesses older than their hour, are of
// no more use: they go whenever a code is asked for.
function purgeCodes(ctx, now) {
  ctx.q('DELETE FROM sms_codes WHERE expires_at <= ?').run(now);
  ctx.q('DELETE FROM code_failures WHERE at <= ?').run(now - CODE_FAILURE_WINDOW_MS);
}

export function sendCode(ctx, text) {
  const { target, label } = codeTarget(ctx, text);
  const now = ctx.clock.now();
  purgeCodes(ctx, now);
  if (target === null) {
    // Nothing is sent, but the spacing holds as for a real account.
    checkCodeSpacing(ctx.unsentCodes.get(label), now);
    remember(ctx.unsentCodes, label, now, 10_000);
    return codeReply();
  }
  const row = ctx.q('SELECT * FROM sms_codes WHERE target = ?').get(target);
  checkCodeSpacing(row?.sent_at, now);
  const code = String(randomInt(0, 1_000_000)).padStart(6, '0');
  ctx
    .q(
      `INSERT INTO sms_codes (target, code_hash, sent_at, expires_at, attempts) VALUES (?, ?, ?, ?, 0)
       ON CONFLICT(target) DO UPDATE SET code_hash = excluded.code_hash, sent_at = excluded.sent_at,
         expires_at = excluded.expires_at, attempts = 0`,
    )
    .run(target, codeHash(ctx, target, code), now, now + CODE_TTL_MS);
  remember(ctx.devCodes, label, { code, target, sentAt: now }, 1000);
  ctx.log.devCode(label, code);
  return codeReply();
}

// Each code allows a few guesses, and every account a few more per hour
// across all its codes: asking for new codes does not buy new guesses.
function checkCodeFailures(ctx, target, now) {
  const { n, oldest } = ctx
    .q('SELECT count(*) AS n, min(at) AS oldest FROM code_failures WHERE target = ? AND at > ?')
    .get(target, now - CODE_FAILURE_WINDOW_MS);
  if (n < CODE_FAILURE_LIMIT) return;
  const minutes = Math.max(1, Math.ceil((oldest + CODE_FAILURE_WINDOW_MS - now) / 60_000));
  throw tooMany(`验证码错误次数过多，请 ${minutes} 分钟后再试`, 'LOGIN_LOCKED', { retryAfter: minutes * 60 });
}

function noteCodeFailure(ctx, target, now) {
  ctx.q('DELETE FROM code_failures WHERE target = ? AND at <= ?').run(target, now - CODE_FAILURE_WINDOW_MS);
  ctx.q('INSERT INTO code_failures (target, at) VALUES (?, ?)').run(target, now);
}

export function loginWithCode(ctx, text, code, deviceId) {
  if (typeof code !== 'string' || !/^[0-9]{6}$/.test(code)) throw badRequest('验证码应为 6 位数字', 'CODE_INVALID');
  const { target, user, phone } = codeTarget(ctx, text);
  if (target === null) throw badRequest('验证码错误或已过期', 'CODE_INVALID');
  const now = ctx.clock.now();
  checkCodeFailures(ctx, target, now);
  const row = ctx.q('SELECT * FROM sms_codes WHERE target = ?').get(target);
  if (!row || !row.code_hash || row.expires_at <= now) throw badRequest('验证码错误或已过期', 'CODE_INVALID');
  if (row.code_hash !== codeHash(ctx, target, code)) {
    noteCodeFailure(ctx, target, now);
    const attempts = row.attempts + 1;
    // Too many wrong guesses use the code up: the user must ask for a new one.
    ctx
      .q('UPDATE sms_codes SET attempts = ?, code_hash = CASE WHEN ? >= ? THEN NULL ELSE code_hash END WHERE target = ?')
      .run(attempts, attempts, CODE_MAX_ATTEMPTS, target);
    throw badRequest('验证码错误或已过期', 'CODE_INVALID');
  }
  ctx.q('UPDATE sms_codes SET code_hash = NULL WHERE target = ?').run(target);
  const account = user ?? ctx.db.transaction(() => insertUser(ctx, { phone }))();
  const fresh = getUser(ctx, account.id);
  return signInReply(ctx, fresh, issueTokens(ctx, fresh, { deviceId }));
}

export function refreshTokens(ctx, refreshToken, deviceId) {
  // Successor pairs live in memory for the grace period only (the store keeps
  // refresh tokens as hashes alone); after a restart a retry gets a new pair.
  const successors = ctx.refreshSuccessors;
  for (const [hash, entry] of successors) if (entry.until < ctx.clock.now()) successors.delete(hash);
  if (typeof refreshToken !== 'string' || refreshToken.length === 0 || refreshToken.length > 512) {
    throw unauthorized('登录已失效，请重新登录', 'REFRESH_INVALID');
  }
  const now = ctx.clock.now();
  const result = ctx.db.transaction(() => {
    const row = ctx.q('SELECT * FROM refresh_tokens WHERE token_hash = ?').get(sha256(refreshToken));
    if (!row || row.revoked || row.expires_at <= now) throw unauthorized('登录已失效，请重新登录', 'REFRESH_INVALID');
    if (row.replaced_at !== null && now - row.replaced_at > REFRESH_GRACE_MS) {
      // A token used again long after it was replaced has leaked: end that whole sign-in.
      ctx.q('UPDATE refresh_tokens SET revoked = 1 WHERE family_id = ?').run(row.family_id);
      return { reusedBy: row.user_id };
    }
    const user = getUser(ctx, row.user_id);
    if (!user) throw unauthorized('登录已失效，请重新登录', 'REFRESH_INVALID');
    // Within the grace period a replaced token gives back the pair it was
    // replaced by: a retry after a lost reply gets what the lost reply held.
    const given = successors.get(row.token_hash);
    if (row.replaced_at !== null && given) return given.tokens;
    if (row.replaced_at === null) ctx.q('UPDATE refresh_tokens SET replaced_at = ? WHERE id = ?').run(now, row.id);
    const tokens = issueTokens(ctx, user, { deviceId: deviceId ?? row.device_id, familyId: row.family_id });
    successors.set(row.token_hash, { tokens, until: now + REFRESH_GRACE_MS });
    return tokens;
  })();
  if (result.reusedBy !== undefined) {
    ctx.realtime.dropStale(result.reusedBy);
    throw unauthorized('登录已失效，请重新登录', 'REFRESH_REUSED');
  }
  return result;
}

// Ends the sign-in a refresh token or an access token belongs to: its
// refresh tokens, its access tokens and its live connections. The access
// token may have expired (signing out must work then too), but it must be
// one this service signed. A token that names nothing, or a sign-in already
// ended, changes nothing: signing out twice is no fault.
export function endSignIn(ctx, { refreshToken, accessToken }) {
  const families = [];
  if (typeof refreshToken === 'string' && refreshToken.length > 0 && refreshToken.length <= 512) {
    const row = ctx.q('SELECT user_id, family_id FROM refresh_tokens WHERE token_hash = ?').get(sha256(refreshToken));
    if (row) families.push({ userId: row.user_id, family: row.family_id });
  }
  if (accessToken) {
    const { error, payload } = verifyJwt(accessToken, ctx.secret, ctx.clock.nowSeconds());
    if ((!error || error === 'expired') && Number.isSafeInteger(payload.uid) && typeof payload.fam === 'string') {
      families.push({ userId: payload.uid, family: payload.fam });
    }
  }
  for (const { userId, family } of families) {
    ctx.q('UPDATE refresh_tokens SET revoked = 1 WHERE user_id = ? AND family_id = ?').run(userId, family);
    ctx.realtime.dropStale(userId);
  }
}

// Test control: make every access token of the user stale; refresh tokens keep working.
export function expireAccessTokens(ctx, userId) {
  ctx.q('UPDATE users SET token_version = token_version + 1 WHERE id = ?').run(userId);
  ctx.realtime.dropStale(userId);
}

// Test control: end every sign-in of the user.
export function revokeAllTokens(ctx, userId) {
  ctx.db.transaction(() => {
    ctx.q('UPDATE users SET token_version = token_version + 1 WHERE id = ?').run(userId);
    ctx.q('UPDATE refresh_tokens SET revoked = 1 WHERE user_id = ?').run(userId);
  })();
  ctx.realtime.dropStale(userId);
}
