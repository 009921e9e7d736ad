// Routes for the client's end-to-end tests, mounted only with --test-control.
// They reach into the service from the side: push events, cut connections,
// age tokens, move the clock and show what clients sent.
import express from 'express';
import { rmSync } from 'node:fs';
import path from 'node:path';
import { badRequest, notFound } from '../errors.js';
import { bodyOf, requireId, requireOneOf } from '../validate.js';
import { expireAccessTokens, issueTokens, revokeAllTokens } from '../domain/auth.js';
import { createUser, getUser, selfRecord } from '../domain/users.js';
import { befriend } from '../domain/friends.js';
import { createGroup, groupRecord, requireGroup, setRole } from '../domain/groups.js';
import { insertMany } from '../domain/messages.js';
import { writeVersionConfig } from '../domain/version.js';

const ok = (res, data) => res.json({ success: true, data });

export function testControlRouter(ctx) {
  const router = express.Router();

  // Users are named by id ("userId") or by user name ("username").
  function userOf(body, idKey = 'userId', nameKey = 'username') {
    if (body[idKey] !== undefined) {
      const user = getUser(ctx, requireId(body[idKey], idKey));
      if (!user) throw notFound(`用户 ${body[idKey]} 不存在`);
      return user;
    }
    if (typeof body[nameKey] === 'string') {
      const user = ctx.q('SELECT * FROM users WHERE username = ?').get(body[nameKey]);
      if (!user) throw notFound(`用户 ${body[nameKey]} 不存在`);
      return user;
    }
    throw badRequest(`缺少 ${idKey} 或 ${nameKey}`);
  }

  function timeOf(value, fallback) {
    if (value === undefined || value === null) return fallback;
    if (Number.isSafeInteger(value)) return value;
    const ms = Date.parse(value);
    if (Number.isNaN(ms)) throw badRequest('时间无效');
    return ms;
  }

  router.get('/__test/health', (req, res) => ok(res, { now: ctx.clock.now() }));

  // The service's memory, after a full collection when node runs with --expose-gc.
  router.get('/__test/memory', (req, res) => {
    if (typeof globalThis.gc === 'function') globalThis.gc();
    const { heapUsed, rss } = process.memoryUsage();
    ok(res, { heapUsed, rss, journalBytes: ctx.realtime.journalBytes() });
  });

  router.post('/__test/users', async (req, res) => {
    const body = bodyOf(req);
    const user = await createUser(ctx, {
      username: body.username ?? null,
      password: body.password ?? null,
      nickname: body.nickname ?? null,
      phone: body.phone ?? null,
      talvekId: body.talvekId ?? undefined,
      avatar: body.avatar ?? null,
      signature: body.signature ?? null,
      ipCity: body.ipCity ?? null,
      isVip: body.isVip === true,
      signInDisabled: body.signInDisabled === true,
      privacy: body.privacy,
    });
    const tokens = issueTokens(ctx, user);
    ok(res, { user: selfRecord(user), ...tokens });
  });

  router.post('/__test/friends', (req, res) => {
    const body = bodyOf(req);
    const a = userOf(body, 'userId', 'username');
    const b = userOf(body, 'friendId', 'friendUsername');
    if (a.id === b.id) throw badRequest('不能和自己成为好友');
    befriend(ctx, a.id, b.id);
    ok(res, { userId: a.id, friendId: b.id });
  });

  router.post('/__test/groups', (req, res) => {
    const body = bodyOf(req);
    const owner = userOf(body, 'ownerId', 'ownerUsername');
    const ids = Array.isArray(body.memberIds) ? body.memberIds.map((v) => requireId(v, 'memberIds')) : [];
    const { group } = createGroup(ctx, owner.id, { name: body.name ?? null, memberIds: ids, checkFriends: false });
    for (const admin of Array.isArray(body.adminIds) ? body.adminIds : []) {
      setRole(ctx, group.id, requireId(admin, 'adminIds'), 'admin');
    }
    ok(res, groupRecord(ctx, group, owner.id));
  });

  router.put('/__test/groups/:id/members/:userId', (req, res) => {
    const groupId = requireId(req.params.id, 'groupId');
    const role = requireOneOf(bodyOf(req).role, ['owner', 'admin', 'member'], 'role');
    setRole(ctx, groupId, requireId(req.params.userId, 'userId'), role);
    ok(res, { groupId, userId: Number(req.params.userId), role });
  });

  // Many messages in one transaction, without events or permission checks.
  router.post('/__test/messages', (req, res) => {
    const body = bodyOf(req);
    const sender = userOf(body, 'senderId', 'senderUsername');
    const count = body.count === undefined ? 1 : requireId(body.count, 'count');
    if (count > 100_000) throw badRequest('count 最多 100000');
    let input;
    if (body.groupId !== undefined) {
      const group = requireGroup(ctx, requireId(body.groupId, 'groupId'));
      input = { chatType: 'group', targetId: group.id };
    } else {
      const receiver = userOf(body, 'receiverId', 'receiverUsername');
      input = { chatType: 'private', targetId: receiver.id };
    }
    const intervalMs = body.intervalMs === undefined ? 1000 : Number(body.intervalMs);
    if (!Number.isSafeInteger(intervalMs) || intervalMs < 0) throw badRequest('intervalMs 无效');
    const startAt = timeOf(body.startAt, ctx.clock.now() - (count - 1) * intervalMs);
    const content = typeof body.content === 'string' ? body.content : '测试消息';
    const ids = insertMany(ctx, sender.id, input, { count, startAt, intervalMs, content });
    ok(res, {
      count: ids.length,
      firstId: String(ids[0]),
      lastId: String(ids[ids.length - 1]),
      ids: ids.length <= 1000 ? ids.map(String) : undefined,
    });
  });

  router.post('/__test/emit', (req, res) => {
    const body = bodyOf(req);
    const user = userOf(body);
    if (typeof body.event !== 'string' || !body.event) throw badRequest('缺少 event');
    const args = Array.isArray(body.args) ? body.args : body.data === undefined ? [] : [body.data];
    ok(res, { connections: ctx.realtime.emitRaw(user.id, body.event, args) });
  });

  router.post('/__test/disconnect', (req, res) => {
    ok(res, { connections: ctx.realtime.disconnectUser(userOf(bodyOf(req)).id) });
  });

  router.post('/__test/close-transport', (req, res) => {
    const body = bodyOf(req);
    const mode = body.mode === undefined ? 'destroy' : requireOneOf(body.mode, ['destroy', 'close'], 'mode');
    ok(res, { connections: ctx.realtime.closeTransports(userOf(body).id, mode) });
  });

  router.post('/__test/force-disconnect', (req, res) => {
    const body = bodyOf(req);
    const user = userOf(body);
    const reason = typeof body.reason === 'string' ? body.reason : 'kicked';
    const connections = ctx.realtime.emitRaw(user.id, 'force_disconnect', [{ reason, message: '你的账号已在其他设备登录' }]);
    if (body.disconnect === true) {
      // Let the event leave before the connection goes.
      setTimeout(() => ctx.realtime.disconnectUser(user.id), 50);
    }
    ok(res, { connections });
  });

  router.post('/__test/busy', (req, res) => {
    const body = bodyOf(req);
    const user = userOf(body);
    const code = typeof body.code === 'string' ? body.code : 'SERVER_BUSY';
    if (body.sticky === true) ctx.realtime.setStickyBusy(user.id, code);
    if (body.sticky === false) {
      ctx.realtime.setStickyBusy(user.id, null);
      return ok(res, { connections: 0, sticky: false });
    }
    const connections = ctx.realtime.emitRaw(user.id, 'busy', [{ code, message: '服务器繁忙，请稍后再试', retryAfter: 30 }]);
    ok(res, { connections, sticky: body.sticky === true });
  });

  router.post('/__test/tokens/expire', (req, res) => {
    const user = userOf(bodyOf(req));
    expireAccessTokens(ctx, user.id);
    ok(res, { userId: user.id });
  });

  router.post('/__test/tokens/revoke', (req, res) => {
    const body = bodyOf(req);
    const user = userOf(body);
    // Revoked tokens end their connections at once ("disconnect" is implied).
    const connections = ctx.realtime.socketsOf(user.id).length;
    revokeAllTokens(ctx, user.id);
    ok(res, { userId: user.id, connections });
  });

  // {"config": {...}} replaces version.json; {"raw": any, "status": n} makes
  // the version route answer exactly that until DELETE.
  router.put('/__test/version', (req, res) => {
    const body = bodyOf(req);
    if (body.raw !== undefined) {
      const status = body.status === undefined ? 200 : Number(body.status);
      if (!Number.isInteger(status) || status < 200 || status > 599) throw badRequest('status 无效');
      ctx.versionOverride = { status, body: body.raw };
    } else if (body.config && typeof body.config === 'object' && !Array.isArray(body.config)) {
      ctx.versionOverride = null;
      writeVersionConfig(ctx, body.config);
    } else {
      throw badRequest('需要 config 或 raw');
    }
    ok(res, { updated: true });
  });

  router.delete('/__test/version', (req, res) => {
    ctx.versionOverride = null;
    rmSync(path.join(ctx.dataDir, 'version.json'), { force: true });
    ok(res, { reset: true });
  });

  router.get('/__test/requests', (req, res) => {
    const since = Number(req.query.since ?? 0) || 0;
    const prefix = typeof req.query.path === 'string' ? req.query.path : '';
    ok(res, { requests: ctx.requestLog.since(since, prefix), lastSeq: ctx.requestLog.lastSeq, bytes: ctx.requestLog.bytes });
  });

  router.delete('/__test/requests', (req, res) => {
    ctx.requestLog.clear();
    ok(res, { cleared: true, lastSeq: ctx.requestLog.lastSeq });
  });

  router.get('/__test/sockets', (req, res) => {
    const userId = req.query.userId === undefined ? null : requireId(req.query.userId, 'userId');
    ok(res, { connections: ctx.realtime.journal(userId), bytes: ctx.realtime.journalBytes() });
  });

  router.delete('/__test/sockets', (req, res) => {
    ctx.realtime.clearJournal();
    ok(res, { cleared: true });
  });

  router.get('/__test/codes', (req, res) => {
    const account = typeof req.query.account === 'string' ? req.query.account.trim() : '';
    const entry = ctx.devCodes.get(account);
    if (!entry) throw notFound('没有发给该账号的验证码');
    ok(res, { account, code: entry.code, sentAt: new Date(entry.sentAt).toISOString() });
  });

  router.get('/__test/clock', (req, res) => ok(res, { now: ctx.clock.now(), offsetMs: ctx.clock.offsetMs }));

  router.post('/__test/clock', (req, res) => {
    const body = bodyOf(req);
    if (body.reset === true) ctx.clock.reset();
    if (body.offsetMs !== undefined) {
      if (!Number.isSafeInteger(body.offsetMs)) throw badRequest('offsetMs 无效');
      ctx.clock.offsetMs = body.offsetMs;
    }
    if (body.advanceMs !== undefined) {
      if (!Number.isSafeInteger(body.advanceMs)) throw badRequest('advanceMs 无效');
      ctx.clock.advance(body.advanceMs);
    }
    ctx.realtime.dropStaleAll();
    ok(res, { now: ctx.clock.now(), offsetMs: ctx.clock.offsetMs });
  });

  return router;
}
