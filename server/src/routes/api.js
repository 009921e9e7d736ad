// Every REST route of the service. Replies are {"success":true,"data":...};
// failures are thrown as HttpError and shaped by the error handler.
import express from 'express';
import multer from 'multer';
import { badRequest, tooLarge, tooMany, unauthorized } from '../errors.js';
import { RateLimiter } from '../rateLimiter.js';
import {
  bodyOf,
  optionalString,
  queryInt,
  queryText,
  requireBoolean,
  requireId,
  requireOneOf,
  requireString,
} from '../validate.js';
import {
  bearerToken,
  endSignIn,
  loginWithCode,
  loginWithPassword,
  refreshTokens,
  sendCode,
  verifyAccessToken,
} from '../domain/auth.js';
import { getUser, privacyOf, searchUsers, selfRecord, updatePrivacy } from '../domain/users.js';
import {
  clearConversation,
  hideConversation,
  requireConversation,
  listConversations,
  markRead,
  markUnread,
  setConversationFlag,
} from '../domain/conversations.js';
import { history, resolveChat, revoke, search, sendMessage } from '../domain/messages.js';
import {
  block,
  deleteFriend,
  friendDetail,
  handleRequest,
  listFriends,
  listRequests,
  sendRequest,
  setRemark,
} from '../domain/friends.js';
import {
  createGroup,
  groupRecord,
  inviteMembers,
  listGroups,
  listMembers,
  quitGroup,
  removeMember,
  requireMembership,
} from '../domain/groups.js';
import { incomingStorage, quotaError, storeUpload, uploadedBytes } from '../domain/uploads.js';
import { versionReply } from '../domain/version.js';

const REPORT_TYPES = ['spam', 'harassment', 'fraud', 'inappropriate', 'other'];

const ok = (res, data) => res.json({ success: true, data });

function deviceIdOf(req) {
  const value = req.get('x-device-id');
  return typeof value === 'string' && value.length <= 128 ? value : null;
}

function idList(value, label) {
  if (!Array.isArray(value)) throw badRequest(`${label}必须是数组`);
  if (value.length > 500) throw badRequest(`${label}过多`);
  return value.map((v) => requireId(v, label));
}

export function apiRouter(ctx) {
  const router = express.Router();

  const auth = (req, res, next) => {
    const token = bearerToken(req.get('authorization'));
    if (!token) throw unauthorized('未登录或登录已过期，请重新登录', 'UNAUTHORIZED');
    req.userId = verifyAccessToken(ctx, token);
    next();
  };

  // Per-user rate limits; over one, the request is refused before it does anything.
  const MINUTE = 60_000;
  const limiters = {
    send: new RateLimiter({ limit: ctx.opts.sendRate, windowMs: MINUTE }),
    friendRequest: new RateLimiter({ limit: ctx.opts.friendRequestRate, windowMs: 60 * MINUTE }),
    report: new RateLimiter({ limit: ctx.opts.reportRate, windowMs: 60 * MINUTE }),
    group: new RateLimiter({ limit: ctx.opts.groupRate, windowMs: 60 * MINUTE }),
    invite: new RateLimiter({ limit: ctx.opts.inviteRate, windowMs: 60 * MINUTE }),
    upload: new RateLimiter({ limit: ctx.opts.uploadRate, windowMs: MINUTE }),
    signIn: new RateLimiter({ limit: ctx.opts.loginRate, windowMs: MINUTE }),
    code: new RateLimiter({ limit: ctx.opts.codeRate, windowMs: MINUTE }),
    codeTotal: new RateLimiter({ limit: ctx.opts.codeRateTotal, windowMs: MINUTE }),
  };
  const limitedBy = (action, keyOf) => (req, res, next) => {
    const wait = limiters[action].take(keyOf(req), ctx.clock.now());
    if (wait > 0) throw tooMany('操作太频繁，请稍后再试', 'RATE_LIMITED', { retryAfter: wait });
    next();
  };
  const limited = (action) => limitedBy(action, (req) => req.userId);
  // Sign-in attempts of anyone, counted by where they come from.
  const limitedPerAddress = (action) => limitedBy(action, (req) => req.socket.remoteAddress ?? '');

  // --- sign-in, tokens, profile -------------------------------------------------

  router.post('/api/users/login', limitedPerAddress('signIn'), async (req, res) => {
    const body = bodyOf(req);
    const username = requireString(body.username, '账号', { max: 64 });
    const password = requireString(body.password, '密码', { max: 128 });
    ok(res, await loginWithPassword(ctx, username, password, deviceIdOf(req)));
  });

  // Every code sent costs (a text message, in a real deployment): each
  // address may ask for a few a minute, and the whole service sends a few
  // dozen. Asking counts whether or not the account exists, so the answer
  // tells nothing about accounts.
  router.post('/api/users/login/send-code', (req, res) => {
    const phone = requireString(bodyOf(req).phone, '手机号', { max: 64 });
    const now = ctx.clock.now();
    const wait = limiters.code.take(req.socket.remoteAddress ?? '', now) || limiters.codeTotal.take('', now);
    if (wait > 0) throw tooMany(`验证码发送太频繁，请 ${wait} 秒后再试`, 'CODE_TOO_FREQUENT', { retryAfter: wait });
    ok(res, sendCode(ctx, phone));
  });

  router.post('/api/users/login/by-code', limitedPerAddress('signIn'), (req, res) => {
    const body = bodyOf(req);
    const phone = requireString(body.phone, '手机号', { max: 64 });
    const code = requireString(body.code, '验证码', { max: 16 });
    ok(res, loginWithCode(ctx, phone, code.trim(), deviceIdOf(req)));
  });

  router.post('/api/auth/refresh', (req, res) => {
    const body = bodyOf(req);
    ok(res, refreshTokens(ctx, body.refreshToken ?? body.refresh_token, deviceIdOf(req)));
  });

  // Signing out ends the sign-in for good; it asks for no valid access token,
  // so that an expired one (or none, with the refresh token) still works.
  router.post('/api/users/logout', (req, res) => {
    const body = bodyOf(req);
    const refreshToken = body.refreshToken ?? body.refresh_token;
    const accessToken = bearerToken(req.get('authorization'));
    if (refreshToken === undefined && !accessToken) throw badRequest('缺少 refreshToken', 'NO_TOKEN');
    endSignIn(ctx, { refreshToken, accessToken });
    ok(res, { loggedOut: true });
  });

  router.get('/api/users/profile', auth, (req, res) => {
    ok(res, selfRecord(getUser(ctx, req.userId)));
  });

  router.get('/api/users/privacy-settings', auth, (req, res) => {
    ok(res, privacyOf(ctx, req.userId));
  });

  router.put('/api/users/privacy-settings', auth, (req, res) => {
    ok(res, updatePrivacy(ctx, req.userId, bodyOf(req), { ignoreUnknown: true }));
  });

  router.get('/api/users/search', auth, (req, res) => {
    const keyword = (queryText(req, 'keyword') ?? '').trim();
    if (!keyword) throw badRequest('请输入手机号或岚舟号');
    if (keyword.length > 64) throw badRequest('搜索内容过长');
    ok(res, { users: searchUsers(ctx, req.userId, keyword) });
  });

  // --- messages ---------------------------------------------------------------

  router.get('/api/messages', auth, (req, res) => {
    const lastId = queryText(req, 'lastId');
    ok(
      res,
      history(ctx, req.userId, {
        chatType: queryText(req, 'chatType'),
        targetId: queryText(req, 'targetId'),
        limit: queryInt(req, 'limit', { min: 1, max: 200, fallback: 30 }),
        lastId: lastId === null || lastId === '' ? null : lastId,
      }),
    );
  });

  router.post('/api/messages', auth, limited('send'), (req, res) => {
    ok(res, sendMessage(ctx, req.userId, bodyOf(req)));
  });

  router.delete('/api/messages/:id/revoke', auth, (req, res) => {
    ok(res, revoke(ctx, req.userId, req.params.id));
  });

  router.post('/api/messages/clear', auth, (req, res) => {
    const body = bodyOf(req);
    const chat = resolveChat(ctx, req.userId, body.chatType, body.targetId);
    requireConversation(ctx, req.userId, `${chat.chatType}_${chat.targetId}`);
    clearConversation(ctx, req.userId, chat.chatType, chat.targetId);
    ok(res, { cleared: true });
  });

  router.get('/api/messages/search', auth, (req, res) => {
    const keyword = (queryText(req, 'keyword') ?? '').trim();
    if (!keyword) throw badRequest('请输入搜索关键字');
    if ([...keyword].length > 100) throw badRequest('搜索关键字过长（最多 100 字）');
    ok(
      res,
      search(ctx, req.userId, {
        chatType: queryText(req, 'chatType'),
        targetId: queryText(req, 'targetId'),
        keyword,
        limit: queryInt(req, 'limit', { min: 1, max: 100, fallback: 50 }),
      }),
    );
  });

  // --- conversations ----------------------------------------------------------

  router.get('/api/messages/conversations', auth, (req, res) => {
    ok(res, listConversations(ctx, req.userId));
  });

  router.delete('/api/messages/conversations/:id', auth, (req, res) => {
    hideConversation(ctx, req.userId, req.params.id);
    ok(res, { deleted: true });
  });

  router.put('/api/messages/conversations/:id/mute', auth, (req, res) => {
    const value = requireBoolean(bodyOf(req).isMuted, 'isMuted');
    setConversationFlag(ctx, req.userId, req.params.id, 'muted', value ? 1 : 0);
    ok(res, { isMuted: value });
  });

  router.put('/api/messages/conversations/:id/pin', auth, (req, res) => {
    const value = requireBoolean(bodyOf(req).isPinned, 'isPinned');
    setConversationFlag(ctx, req.userId, req.params.id, 'pinned', value ? 1 : 0);
    ok(res, { isPinned: value });
  });

  router.put('/api/messages/conversations/:id/read', auth, (req, res) => {
    markRead(ctx, req.userId, req.params.id);
    ok(res, { unreadCount: 0 });
  });

  router.put('/api/messages/conversations/:id/unread', auth, (req, res) => {
    markUnread(ctx, req.userId, req.params.id);
    ok(res, { marked: true });
  });

  // --- uploads ----------------------------------------------------------------

  const storage = incomingStorage(ctx.uploadsDir);

  router.post('/api/upload', auth, limited('upload'), (req, res, next) => {
    const remaining = ctx.opts.uploadQuota - uploadedBytes(ctx, req.userId);
    if (remaining <= 0) return next(quotaError(ctx));
    // The quota may cut a file off before the size limit does.
    const fileSize = Math.min(ctx.opts.maxUpload, remaining);
    // Only the file part is taken: text fields (never read) are refused, not held in memory.
    const limits = { fileSize, files: 1, fields: 0, parts: 1, fieldNameSize: 100, fieldSize: 1024, headerPairs: 20 };
    // File names come as UTF-8 (busboy would read them as Latin-1).
    const upload = multer({ storage, limits, defParamCharset: 'utf8' }).single('file');
    upload(req, res, (err) => {
      if (err) {
        if (err.code === 'LIMIT_FILE_SIZE' && fileSize < ctx.opts.maxUpload) return next(quotaError(ctx));
        return next(uploadErrorToHttp(err, ctx.opts.maxUpload));
      }
      storeUpload(ctx, req.userId, req.file).then((data) => ok(res, data), next);
    });
  });

  // --- friends ----------------------------------------------------------------

  router.get('/api/friends', auth, (req, res) => {
    ok(res, listFriends(ctx, req.userId));
  });

  router.get('/api/friends/requests', auth, (req, res) => {
    ok(res, listRequests(ctx, req.userId));
  });

  router.post('/api/friends/request', auth, limited('friendRequest'), (req, res) => {
    const body = bodyOf(req);
    const friendId = requireId(body.friendId, '好友 ID');
    const message = optionalString(body.message, '验证信息', { max: 200 });
    const source = optionalString(body.source, '来源', { max: 32 }) ?? 'search';
    ok(res, sendRequest(ctx, req.userId, friendId, message, source));
  });

  router.post('/api/friends/handle', auth, (req, res) => {
    const body = bodyOf(req);
    const requestId = requireId(body.requestId, '申请 ID');
    const action = requireOneOf(body.action, ['accept', 'reject'], '操作 action');
    ok(res, handleRequest(ctx, req.userId, requestId, action));
  });

  router.get('/api/friends/:id', auth, (req, res) => {
    ok(res, friendDetail(ctx, req.userId, requireId(req.params.id, '用户 ID')));
  });

  router.delete('/api/friends/:id', auth, (req, res) => {
    deleteFriend(ctx, req.userId, requireId(req.params.id, '用户 ID'));
    ok(res, { deleted: true });
  });

  router.put('/api/friends/:id/remark', auth, (req, res) => {
    const body = bodyOf(req);
    if (typeof body.remark !== 'string') throw badRequest('备注必须是文本');
    ok(res, setRemark(ctx, req.userId, requireId(req.params.id, '用户 ID'), body.remark));
  });

  router.put('/api/friends/:id/block', auth, (req, res) => {
    block(ctx, req.userId, requireId(req.params.id, '用户 ID'));
    ok(res, { blocked: true });
  });

  // --- groups -----------------------------------------------------------------

  router.get('/api/groups', auth, (req, res) => {
    ok(res, listGroups(ctx, req.userId));
  });

  router.post('/api/groups', auth, limited('group'), (req, res) => {
    const body = bodyOf(req);
    const name = optionalString(body.name, '群名称', { max: 200 });
    const { group, refused } = createGroup(ctx, req.userId, { name, memberIds: idList(body.memberIds, '成员 ID') });
    const record = groupRecord(ctx, group, req.userId);
    ok(res, refused.length ? { ...record, refused } : record);
  });

  router.get('/api/groups/:id', auth, (req, res) => {
    const { group } = requireMembership(ctx, requireId(req.params.id, '群 ID'), req.userId);
    ok(res, groupRecord(ctx, group, req.userId));
  });

  router.get('/api/groups/:id/members', auth, (req, res) => {
    const groupId = requireId(req.params.id, '群 ID');
    requireMembership(ctx, groupId, req.userId);
    ok(res, listMembers(ctx, groupId, req.userId));
  });

  router.post('/api/groups/:id/members', auth, limited('invite'), (req, res) => {
    const groupId = requireId(req.params.id, '群 ID');
    const { added, refused, group } = inviteMembers(ctx, req.userId, groupId, idList(bodyOf(req).memberIds, '成员 ID'));
    ok(res, { added, refused, group: groupRecord(ctx, group, req.userId) });
  });

  router.delete('/api/groups/:id/members/:userId', auth, (req, res) => {
    const groupId = requireId(req.params.id, '群 ID');
    removeMember(ctx, req.userId, groupId, requireId(req.params.userId, '用户 ID'));
    ok(res, { removed: true });
  });

  router.post('/api/groups/:id/quit', auth, (req, res) => {
    quitGroup(ctx, req.userId, requireId(req.params.id, '群 ID'));
    ok(res, { quit: true });
  });

  // --- reports and version ----------------------------------------------------

  router.post('/api/reports/submit', auth, limited('report'), (req, res) => {
    const body = bodyOf(req);
    const reportedUserId = requireId(body.reportedUserId, '被投诉用户 ID');
    const type = requireOneOf(body.type, REPORT_TYPES, '投诉类型 type');
    const reason = optionalString(body.reason, '投诉说明', { max: 500, trim: true });
    if (reportedUserId === req.userId) throw badRequest('不能投诉自己');
    if (!getUser(ctx, reportedUserId)) throw badRequest('被投诉用户不存在');
    const info = ctx
      .q('INSERT INTO reports (reporter_id, reported_user_id, type, reason, created_at) VALUES (?, ?, ?, ?, ?)')
      .run(req.userId, reportedUserId, type, reason || null, ctx.clock.now());
    ok(res, { id: Number(info.lastInsertRowid), status: 'open' });
  });

  router.get('/api/app/version', (req, res) => {
    if (ctx.versionOverride) {
      return res.status(ctx.versionOverride.status).json(ctx.versionOverride.body);
    }
    const platform = (queryText(req, 'platform') ?? 'windows').trim() || 'windows';
    const version = (queryText(req, 'version') ?? '').trim();
    if (!/^[0-9]+(\.[0-9]+){0,3}$/.test(version)) throw badRequest('版本号无效');
    ok(res, versionReply(ctx, platform, version));
  });

  return router;
}

export function uploadErrorToHttp(err, maxUpload) {
  if (err instanceof multer.MulterError) {
    if (err.code === 'LIMIT_FILE_SIZE') {
      return tooLarge(`文件过大，最大 ${Math.floor(maxUpload / 1024 / 1024) || 1}MB`, 'FILE_TOO_LARGE');
    }
    if (['LIMIT_UNEXPECTED_FILE', 'LIMIT_FIELD_COUNT', 'LIMIT_PART_COUNT', 'LIMIT_FILE_COUNT'].includes(err.code)) {
      return badRequest('请只用表单字段 file 上传一个文件', 'UNEXPECTED_FIELD');
    }
    return badRequest('上传表单无效', 'BAD_UPLOAD');
  }
  if (err && typeof err.status === 'number') return err;
  return badRequest('上传表单无效', 'BAD_UPLOAD');
}
