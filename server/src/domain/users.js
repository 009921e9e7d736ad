// Accounts, profiles, privacy settings and the user search.
import { randomInt } from 'node:crypto';
import { iso } from '../clock.js';
import { badRequest, conflict, notFound } from '../errors.js';
import { hashPassword } from '../passwords.js';

export const PRIVACY_KEYS = {
  searchByPhone: 'search_by_phone',
  searchByAccount: 'search_by_account',
  searchByGroup: 'search_by_group',
  friendRequestNeedVerify: 'friend_request_need_verify',
  showOnlineStatus: 'show_online_status',
};

export const USERNAME_RE = /^[A-Za-z][A-Za-z0-9_]{1,31}$/;
export const PHONE_RE = /^1[0-9]{10}$/;
export const TALVEK_ID_RE = /^[A-Za-z0-9_-]{1,20}$/;

export function getUser(ctx, id) {
  return ctx.q('SELECT * FROM users WHERE id = ?').get(id);
}

export function requireUser(ctx, id, message = '用户不存在') {
  const user = getUser(ctx, id);
  if (!user) throw notFound(message, 'USER_NOT_FOUND');
  return user;
}

// The sign-in field holds a phone number, a user name or an account number.
export function findByLogin(ctx, text) {
  const key = String(text).trim();
  if (!key) return undefined;
  return (
    ctx.q('SELECT * FROM users WHERE phone = ?').get(key) ??
    ctx.q('SELECT * FROM users WHERE username = ?').get(key) ??
    ctx.q('SELECT * FROM users WHERE talvek_id = ?').get(key)
  );
}

function freshTalvekId(ctx) {
  for (;;) {
    const candidate = String(randomInt(10_000_000, 99_999_999));
    if (!ctx.q('SELECT 1 FROM users WHERE talvek_id = ?').get(candidate)) return candidate;
  }
}

// Synchronous part of account creation; the password hash is made beforehand.
export function insertUser(ctx, fields) {
  const username = fields.username ?? null;
  const phone = fields.phone ?? null;
  if (username !== null && !USERNAME_RE.test(username)) throw badRequest('用户名需以字母开头，由 2 到 32 个字母、数字或下划线组成');
  if (phone !== null && !PHONE_RE.test(phone)) throw badRequest('手机号格式不正确');
  const talvekId = fields.talvekId ?? freshTalvekId(ctx);
  if (!TALVEK_ID_RE.test(talvekId)) throw badRequest('岚舟号格式不正确');
  if (username !== null && ctx.q('SELECT 1 FROM users WHERE username = ?').get(username)) throw conflict('用户名已被使用');
  if (phone !== null && ctx.q('SELECT 1 FROM users WHERE phone = ?').get(phone)) throw conflict('手机号已被使用');
  if (ctx.q('SELECT 1 FROM users WHERE talvek_id = ?').get(talvekId)) throw conflict('岚舟号已被使用');
  const nickname = (fields.nickname ?? '').trim() || username || `用户${(phone ?? talvekId).slice(-4)}`;
  const info = ctx
    .q(
      `INSERT INTO users (username, phone, talvek_id, nickname, avatar, signature, ip_city, is_vip, password_hash,
         sign_in_disabled, created_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    )
    .run(
      username,
      phone,
      talvekId,
      nickname,
      fields.avatar ?? null,
      fields.signature ?? null,
      fields.ipCity ?? null,
      fields.isVip ? 1 : 0,
      fields.passwordHash ?? null,
      fields.signInDisabled ? 1 : 0,
      fields.createdAt ?? ctx.clock.now(),
    );
  const id = Number(info.lastInsertRowid);
  ctx.q('INSERT INTO privacy_settings (user_id) VALUES (?)').run(id);
  if (fields.privacy) updatePrivacy(ctx, id, fields.privacy);
  return getUser(ctx, id);
}

export async function createUser(ctx, fields) {
  const passwordHash = fields.password ? await hashPassword(fields.password) : null;
  return insertUser(ctx, { ...fields, passwordHash });
}

// The signed-in user's own profile.
export function selfRecord(user) {
  return {
    id: user.id,
    username: user.username,
    nickname: user.nickname,
    avatar: user.avatar,
    phone: user.phone,
    signature: user.signature,
    talvekId: user.talvek_id,
    ipCity: user.ip_city,
    isVip: user.is_vip === 1,
    createdAt: iso(user.created_at),
  };
}

export function privacyOf(ctx, userId) {
  const row = ctx.q('SELECT * FROM privacy_settings WHERE user_id = ?').get(userId) ?? {};
  const out = {};
  for (const [key, column] of Object.entries(PRIVACY_KEYS)) {
    out[key] = row[column] === undefined ? key !== 'searchByGroup' : row[column] === 1;
  }
  return out;
}

// Applies the changes all at once or, when one is not acceptable, none.
// Clients send only the keys they know and may hold keys of a newer service,
// so the public route ignores unknown keys; test fixtures reject them, so a
// typo does not pass unnoticed.
export function updatePrivacy(ctx, userId, changes, { ignoreUnknown = false } = {}) {
  const sets = [];
  const values = [];
  for (const [key, value] of Object.entries(changes)) {
    const column = Object.hasOwn(PRIVACY_KEYS, key) ? PRIVACY_KEYS[key] : null;
    if (!column) {
      if (ignoreUnknown) continue;
      throw badRequest(`未知的设置项：${key}`);
    }
    if (typeof value !== 'boolean') throw badRequest(`设置项 ${key} 必须是 true 或 false`);
    sets.push(`${column} = ?`);
    values.push(value ? 1 : 0);
  }
  if (!sets.length) return privacyOf(ctx, userId);
  const before = privacyOf(ctx, userId).showOnlineStatus;
  ctx.q(`UPDATE privacy_settings SET ${sets.join(', ')} WHERE user_id = ?`).run(...values, userId);
  const after = privacyOf(ctx, userId);
  if (after.showOnlineStatus !== before) announcePresence(ctx, userId);
  return after;
}

// A user's presence as their friends may see it: true or false while they
// show it, null (unknown) when they hide it or cannot sign in at all (the
// official account), so that hidden is never mistaken for offline.
export function sharedPresence(ctx, user) {
  if (user.sign_in_disabled === 1 || !privacyOf(ctx, user.id).showOnlineStatus) return null;
  return ctx.realtime.isOnline(user.id);
}

// The presence the viewer may see: only someone the user keeps as a friend
// (and has not blocked) is told; anyone else gets null.
export function presenceFor(ctx, viewerId, user) {
  return isFriendOf(ctx, user.id, viewerId) ? sharedPresence(ctx, user) : null;
}

// Tells every connected friend who may see it the user's presence now: after
// their first connection opens, their last one closes, or they show or hide
// it. ("presence_changed" {userId, isOnline: true | false | null})
export function announcePresence(ctx, userId) {
  const user = getUser(ctx, userId);
  if (!user || !ctx.realtime) return;
  const viewers = ctx
    .q('SELECT friend_id FROM friendships WHERE user_id = ? AND blocked = 0')
    .all(userId)
    .map((row) => row.friend_id);
  ctx.realtime.toUsers(viewers, 'presence_changed', { userId, isOnline: sharedPresence(ctx, user) });
}

// Another user as the viewer sees them: never their phone number.
export function personRecord(ctx, viewerId, user) {
  const mine = ctx.q('SELECT remark, blocked FROM friendships WHERE user_id = ? AND friend_id = ?').get(viewerId, user.id);
  const theirs = ctx.q('SELECT 1 FROM friendships WHERE user_id = ? AND friend_id = ?').get(user.id, viewerId);
  const isFriend = Boolean(mine) && mine.blocked === 0;
  return {
    id: user.id,
    username: user.username,
    nickname: user.nickname,
    avatar: user.avatar,
    signature: user.signature,
    remark: mine?.remark ?? null,
    talvekId: user.talvek_id,
    ipCity: user.ip_city,
    isOnline: presenceFor(ctx, viewerId, user),
    isVip: user.is_vip === 1,
    isFriend,
    isMutualFriend: isFriend && Boolean(theirs),
    isBlocked: Boolean(mine) && mine.blocked === 1,
  };
}

// What anyone may see of a user: the public card. Everything else of the
// profile is for the people the user keeps as friends; the viewer's own
// relation to them (remark, friend flags) is the viewer's to know. The
// account name and number follow the account-search switch: whoever may find
// the user by them may read them.
export function publicCard(ctx, viewerId, user) {
  const full = personRecord(ctx, viewerId, user);
  const findable = privacyOf(ctx, user.id).searchByAccount;
  return {
    ...full,
    username: findable ? full.username : null,
    signature: null,
    talvekId: findable ? full.talvekId : null,
    ipCity: null,
    isOnline: null,
    isVip: false,
  };
}

// True when the user keeps the viewer as a friend (and has not blocked them).
export function isFriendOf(ctx, userId, viewerId) {
  return Boolean(
    ctx.q('SELECT 1 FROM friendships WHERE user_id = ? AND friend_id = ? AND blocked = 0').get(userId, viewerId),
  );
}

// A user as the viewer may see them: the whole record when the user keeps the
// viewer as a friend (or is the official account, which is no person), the
// public card otherwise.
export function personFor(ctx, viewerId, user) {
  const whole = user.sign_in_disabled === 1 || isFriendOf(ctx, user.id, viewerId);
  return whole ? personRecord(ctx, viewerId, user) : publicCard(ctx, viewerId, user);
}

// Exact matches only, by phone or by account number (user name or 岚舟号),
// each honouring the found user's privacy switch.
export function searchUsers(ctx, viewerId, keyword) {
  const rows = ctx
    .q(
      `SELECT u.* FROM users u JOIN privacy_settings p ON p.user_id = u.id
       WHERE u.id != ?
         AND ((u.phone = ? AND p.search_by_phone = 1)
           OR ((u.talvek_id = ? OR u.username = ?) AND p.search_by_account = 1))
       ORDER BY u.id LIMIT 20`,
    )
    .all(viewerId, keyword, keyword, keyword);
  return rows.map((u) => personFor(ctx, viewerId, u));
}
