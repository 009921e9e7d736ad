// Messages: sending (idempotent per sender and client message id), history
// pages, revocation, delivery receipts and keyword search.
import { existsSync } from 'node:fs';
import path from 'node:path';
import { iso } from '../clock.js';
import { badRequest, conflict, forbidden, notFound } from '../errors.js';
import { cutToLength } from '../text.js';
import { optionalString, parseId, requireId, requireOneOf } from '../validate.js';
import { getUser } from './users.js';
import { groupKey, privateKey, touchConversation, visibleAfter } from './conversations.js';
import { memberIds, memberRow, requireMembership } from './groups.js';
import { UPLOAD_NAME_RE } from './uploads.js';

export const MESSAGE_TYPES = ['text', 'image', 'sticker', 'voice', 'video', 'file'];
export const REVOKE_LIMIT_SECONDS = 120;
const MAX_CONTENT = 5000;
const MAX_URL = 2048;

// A message goes out once to every party, so its sender carries only what
// anyone may see: the account number when it is searchable.
export const messageColumns = `m.*, u.nickname AS sender_nickname, u.avatar AS sender_avatar,
  CASE WHEN u.sign_in_disabled = 1 OR p.search_by_account = 1 THEN u.talvek_id END AS sender_talvek_id,
  gm.group_nickname AS sender_group_nickname
  FROM messages m
  LEFT JOIN users u ON u.id = m.sender_id
  LEFT JOIN privacy_settings p ON p.user_id = m.sender_id
  LEFT JOIN group_members gm ON m.chat_type = 'group' AND gm.group_id = m.receiver_id AND gm.user_id = m.sender_id`;

const PREVIEWS = { image: '[图片]', video: '[视频]', sticker: '[表情]', voice: '[语音]', file: '[文件]' };

export function previewText(row, viewerId) {
  if (row.revoked_at !== null) {
    if (row.sender_id === viewerId) return '你撤回了一条消息';
    return `${row.chat_type === 'group' ? row.sender_group_nickname || row.sender_nickname : '对方'}撤回了一条消息`;
  }
  return PREVIEWS[row.message_type] ?? row.content;
}

function parseSnapshot(text) {
  if (!text) return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

// One message as every party sees it; whether it is "mine" is the client's business.
export function messageRecord(row) {
  const revoked = row.revoked_at !== null;
  const senderName = row.sender_group_nickname || row.sender_nickname || null;
  return {
    id: String(row.id),
    clientMessageId: row.client_message_id,
    chatType: row.chat_type,
    senderId: row.sender_id,
    receiverId: row.receiver_id,
    groupId: row.chat_type === 'group' ? row.receiver_id : null,
    content: revoked ? '' : row.content,
    messageType: row.message_type,
    mediaUrl: revoked ? null : row.media_url,
    thumbnailUrl: revoked ? null : row.thumbnail_url,
    replyToId: row.reply_to_id === null ? null : String(row.reply_to_id),
    replySnapshot: revoked ? null : parseSnapshot(row.reply_snapshot),
    createdAt: iso(row.created_at),
    status: row.delivered_at !== null ? 'delivered' : 'sent',
    isRead: row.delivered_at !== null,
    isRevoked: revoked,
    revokedAt: iso(row.revoked_at),
    senderName,
    senderNickname: row.sender_nickname ?? null,
    senderAvatar: row.sender_avatar ?? null,
    sender: {
      id: row.sender_id,
      nickname: senderName,
      avatar: row.sender_avatar ?? null,
      talvekId: row.sender_talvek_id ?? null,
    },
  };
}

export function messageRow(ctx, id) {
  return ctx.q(`SELECT ${messageColumns} WHERE m.id = ?`).get(id);
}

// Media must be one of this service's uploads, or an absolute web address.
function checkMediaUrl(ctx, value, label) {
  const url = optionalString(value, label, { max: MAX_URL });
  if (url === null || url === '') return null;
  if (url.startsWith('/uploads/')) {
    const name = url.slice('/uploads/'.length);
    if (!UPLOAD_NAME_RE.test(name) || !existsSync(path.join(ctx.uploadsDir, name))) {
      throw badRequest(`${label}指向的文件不存在`);
    }
    return url;
  }
  if (/^https?:\/\/\S+$/i.test(url)) return url;
  throw badRequest(`${label}无效`);
}

const WITHDRAWN_QUOTE = '该消息已撤回';

// The quoted message's snapshot as shown under the reply, built from the
// message this service holds: a client's own snapshot could put words in
// someone else's mouth, so it is not used. A withdrawn message is quoted
// without its words, as it is shown itself.
function quoteSnapshot(replied) {
  const snapshot = {
    senderId: replied.sender_id,
    senderName: replied.sender_group_nickname ?? replied.sender_nickname ?? null,
    content: cutToLength(previewText(replied, null), 500),
    messageType: replied.message_type,
  };
  if (replied.revoked_at !== null) Object.assign(snapshot, { content: WITHDRAWN_QUOTE, isRevoked: true });
  return JSON.stringify(snapshot);
}

// Who may send into a one-to-one conversation; refusals carry the codes the client reacts to.
function checkPrivatePermission(ctx, senderId, receiverId) {
  if (receiverId === senderId) throw badRequest('不能给自己发消息');
  if (!getUser(ctx, receiverId)) throw notFound('用户不存在', 'USER_NOT_FOUND');
  const mine = ctx.q('SELECT blocked FROM friendships WHERE user_id = ? AND friend_id = ?').get(senderId, receiverId);
  if (mine?.blocked === 1) throw forbidden('你已将对方拉黑，无法发送消息', 'BLOCKED');
  if (!mine) throw forbidden('你们还不是好友，请先发送好友申请', 'FRIEND_VERIFICATION_REQUIRED');
  const theirs = ctx.q('SELECT blocked FROM friendships WHERE user_id = ? AND friend_id = ?').get(receiverId, senderId);
  if (!theirs) throw forbidden('对方已将你删除，请重新发送好友申请', 'DELETED_BY_OTHER');
  if (theirs.blocked === 1) throw forbidden('消息已发出，但被对方拒收了', 'BLOCKED_BY_OTHER');
}

export function parseSendInput(ctx, body) {
  let chatType = body.chatType;
  if (chatType === undefined) chatType = body.groupId !== undefined ? 'group' : 'private';
  chatType = requireOneOf(chatType, ['private', 'group'], '会话类型 chatType');
  const targetValue = chatType === 'group' ? body.groupId ?? body.targetId : body.receiverId ?? body.targetId;
  const targetId = requireId(targetValue, chatType === 'group' ? '群 ID' : '接收者 ID');
  const messageType =
    body.messageType === undefined ? 'text' : requireOneOf(body.messageType, MESSAGE_TYPES, '消息类型 messageType');
  const content = optionalString(body.content, '消息内容', { max: MAX_CONTENT }) ?? '';
  const mediaUrl = checkMediaUrl(ctx, body.mediaUrl, '媒体地址 mediaUrl');
  const thumbnailUrl = checkMediaUrl(ctx, body.thumbnailUrl, '缩略图地址 thumbnailUrl');
  if (messageType === 'text' && content.trim() === '') throw badRequest('消息内容不能为空');
  if (messageType === 'sticker' && !mediaUrl && content.trim() === '') throw badRequest('表情消息缺少内容');
  if (['image', 'video', 'voice', 'file'].includes(messageType) && !mediaUrl) throw badRequest('媒体消息缺少 mediaUrl');
  const clientMessageId = optionalString(body.clientMessageId, '客户端消息 ID', { max: 64 });
  let replyToId = null;
  if (body.replyToId !== undefined && body.replyToId !== null && body.replyToId !== '') {
    replyToId = requireId(body.replyToId, '引用消息 ID');
  }
  return {
    chatType,
    targetId,
    messageType,
    content,
    mediaUrl,
    thumbnailUrl,
    clientMessageId: clientMessageId || null,
    replyToId,
  };
}

function insertMessage(ctx, m) {
  const info = ctx
    .q(
      `INSERT INTO messages (conv_key, chat_type, sender_id, receiver_id, content, message_type, media_url, thumbnail_url,
         reply_to_id, reply_snapshot, client_message_id, created_at, delivered_at, revoked_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    )
    .run(
      m.convKey,
      m.chatType,
      m.senderId,
      m.targetId,
      m.content,
      m.messageType,
      m.mediaUrl ?? null,
      m.thumbnailUrl ?? null,
      m.replyToId ?? null,
      m.replySnapshot ?? null,
      m.clientMessageId ?? null,
      m.createdAt,
      m.deliveredAt ?? null,
      m.revokedAt ?? null,
    );
  return Number(info.lastInsertRowid);
}

// Stores a message and updates every party's conversation. Returns the new
// id and the user ids to notify. No permission checks here.
export function storeMessage(ctx, senderId, input, at) {
  const { chatType, targetId } = input;
  const convKey = chatType === 'group' ? groupKey(targetId) : privateKey(senderId, targetId);
  const id = insertMessage(ctx, { ...input, senderId, convKey, createdAt: at });
  let recipients;
  if (chatType === 'group') {
    recipients = memberIds(ctx, targetId);
    for (const uid of recipients) {
      touchConversation(ctx, uid, 'group', targetId, { at, unreadDelta: uid === senderId ? 0 : 1 });
    }
  } else {
    recipients = [senderId, targetId];
    touchConversation(ctx, senderId, 'private', targetId, { at });
    touchConversation(ctx, targetId, 'private', senderId, { at, unreadDelta: 1 });
  }
  return { id, recipients };
}

// A retry carries the same message; anything else under a used id is another
// message, which must not vanish behind the first one.
function isSameMessage(row, input) {
  return (
    row.chat_type === input.chatType &&
    row.receiver_id === input.targetId &&
    row.message_type === input.messageType &&
    row.content === input.content &&
    (row.media_url ?? null) === (input.mediaUrl ?? null)
  );
}

export function sendMessage(ctx, senderId, body) {
  const input = parseSendInput(ctx, body);
  const result = ctx.db.transaction(() => {
    // A retried send returns what the first attempt stored, whatever happened since.
    if (input.clientMessageId) {
      const existing = ctx
        .q(`SELECT ${messageColumns} WHERE m.sender_id = ? AND m.client_message_id = ?`)
        .get(senderId, input.clientMessageId);
      if (existing && !isSameMessage(existing, input)) {
        throw conflict('消息编号已被另一条消息使用，请重新发送', 'CLIENT_MESSAGE_ID_REUSED');
      }
      if (existing) return { row: existing, created: false };
    }
    if (input.chatType === 'group') requireMembership(ctx, input.targetId, senderId);
    else checkPrivatePermission(ctx, senderId, input.targetId);
    let snapshot = null;
    if (input.replyToId !== null) {
      const replied = messageRow(ctx, input.replyToId);
      const convKey = input.chatType === 'group' ? groupKey(input.targetId) : privateKey(senderId, input.targetId);
      const after = visibleAfter(ctx, senderId, input.chatType, input.targetId);
      if (!replied || replied.conv_key !== convKey || replied.id <= after) throw badRequest('引用的消息不存在');
      snapshot = quoteSnapshot(replied);
    }
    const at = ctx.clock.now();
    const { id, recipients } = storeMessage(ctx, senderId, { ...input, replySnapshot: snapshot }, at);
    return { row: messageRow(ctx, id), created: true, recipients };
  })();
  const record = messageRecord(result.row);
  if (result.created) ctx.realtime.toUsers(result.recipients, 'new_message', record);
  return record;
}

// The conversation a history or search request names, checked for access.
export function resolveChat(ctx, userId, chatTypeValue, targetValue) {
  const chatType = requireOneOf(chatTypeValue ?? 'private', ['private', 'group'], '会话类型 chatType');
  const targetId = requireId(targetValue, '会话对象 targetId');
  if (chatType === 'group') {
    requireMembership(ctx, targetId, userId);
    return { chatType, targetId, convKey: groupKey(targetId) };
  }
  if (targetId === userId || !getUser(ctx, targetId)) throw notFound('用户不存在', 'USER_NOT_FOUND');
  return { chatType, targetId, convKey: privateKey(userId, targetId) };
}

// Newest first; with lastId, the page of messages strictly older than that one
// (older by time, then by id, so equal times page correctly too).
export function history(ctx, userId, { chatType, targetId, limit, lastId }) {
  const chat = resolveChat(ctx, userId, chatType, targetId);
  const after = visibleAfter(ctx, userId, chat.chatType, chat.targetId);
  if (lastId === null) {
    return ctx
      .q(`SELECT ${messageColumns} WHERE m.conv_key = ? AND m.id > ? ORDER BY m.created_at DESC, m.id DESC LIMIT ?`)
      .all(chat.convKey, after, limit)
      .map(messageRecord);
  }
  const anchorId = parseId(lastId);
  const anchor = anchorId === null ? null : ctx.q('SELECT id, conv_key, created_at FROM messages WHERE id = ?').get(anchorId);
  if (!anchor || anchor.conv_key !== chat.convKey) throw badRequest('lastId 无效');
  return ctx
    .q(
      `SELECT ${messageColumns} WHERE m.conv_key = ? AND m.id > ?
         AND (m.created_at < ? OR (m.created_at = ? AND m.id < ?))
       ORDER BY m.created_at DESC, m.id DESC LIMIT ?`,
    )
    .all(chat.convKey, after, anchor.created_at, anchor.created_at, anchor.id, limit)
    .map(messageRecord);
}

// Keywords match literally: % and _ are not wildcards here.
function likePattern(keyword) {
  return `%${keyword.replace(/[\\%_]/g, (c) => `\\${c}`)}%`;
}

export function search(ctx, userId, { chatType, targetId, keyword, limit }) {
  const chat = resolveChat(ctx, userId, chatType, targetId);
  const after = visibleAfter(ctx, userId, chat.chatType, chat.targetId);
  return ctx
    .q(
      `SELECT ${messageColumns} WHERE m.conv_key = ? AND m.id > ? AND m.revoked_at IS NULL
         AND m.content LIKE ? ESCAPE '\\'
       ORDER BY m.created_at DESC, m.id DESC LIMIT ?`,
    )
    .all(chat.convKey, after, likePattern(keyword), limit)
    .map(messageRecord);
}

function partiesOf(ctx, row) {
  return row.chat_type === 'group' ? memberIds(ctx, row.receiver_id) : [row.sender_id, row.receiver_id];
}

export function revoke(ctx, userId, idText) {
  const id = parseId(idText);
  const row = id === null ? null : messageRow(ctx, id);
  if (!row) throw notFound('消息不存在', 'MESSAGE_NOT_FOUND');
  const visible =
    row.chat_type === 'group'
      ? Boolean(memberRow(ctx, row.receiver_id, userId))
      : row.sender_id === userId || row.receiver_id === userId;
  if (!visible) throw notFound('消息不存在', 'MESSAGE_NOT_FOUND');
  if (row.sender_id !== userId) throw forbidden('只能撤回自己发送的消息', 'NOT_OWN_MESSAGE');
  if (row.revoked_at !== null) return messageRecord(row);
  const elapsed = Math.floor((ctx.clock.now() - row.created_at) / 1000);
  if (elapsed > REVOKE_LIMIT_SECONDS) throw badRequest('超过 2 分钟撤回时限，无法撤回', 'REVOKE_TIME_LIMIT');
  const at = ctx.clock.now();
  ctx.db.transaction(() => {
    ctx.q('UPDATE messages SET revoked_at = ? WHERE id = ?').run(at, id);
    // The words go from every quote of the message too.
    ctx.q('UPDATE messages SET reply_snapshot = ? WHERE reply_to_id = ?').run(quoteSnapshot({ ...row, revoked_at: at }), id);
  })();
  ctx.realtime.toUsers(partiesOf(ctx, row), 'message_revoked', {
    messageId: String(id),
    chatType: row.chat_type,
    senderId: row.sender_id,
    receiverId: row.receiver_id,
    groupId: row.chat_type === 'group' ? row.receiver_id : null,
    revokedAt: iso(at),
  });
  return messageRecord(messageRow(ctx, id));
}

// A receiver reports a message as received: the first report marks it
// delivered and tells the sender. Anything else is ignored.
export function markDelivered(ctx, userId, idValue) {
  const id = parseId(typeof idValue === 'number' ? idValue : String(idValue ?? ''));
  if (id === null) return false;
  const row = ctx
    .q('SELECT id, conv_key, chat_type, sender_id, receiver_id, delivered_at FROM messages WHERE id = ?')
    .get(id);
  if (!row || row.sender_id === userId) return false;
  const isReceiver =
    row.chat_type === 'group' ? Boolean(memberRow(ctx, row.receiver_id, userId)) : row.receiver_id === userId;
  if (!isReceiver) return false;
  markReadUpTo(ctx, userId, row);
  if (row.delivered_at !== null) return false;
  const at = ctx.clock.now();
  ctx.q('UPDATE messages SET delivered_at = ? WHERE id = ? AND delivered_at IS NULL').run(at, id);
  ctx.realtime.toUsers([row.sender_id], 'message_delivered', {
    messageId: String(id),
    receiverId: userId,
    chatType: row.chat_type,
    deliveredAt: iso(at),
  });
  return true;
}

// A receiver that has seen a message has read everything before it: its
// unread count keeps only the messages of others that came after it.
function markReadUpTo(ctx, userId, row) {
  const kind = row.chat_type === 'group' ? 'group' : 'private';
  const target = kind === 'group' ? row.receiver_id : row.sender_id;
  const { newer } = ctx
    .q('SELECT count(*) AS newer FROM messages WHERE conv_key = ? AND id > ? AND sender_id != ?')
    .get(row.conv_key, row.id, userId);
  ctx
    .q('UPDATE conversation_states SET unread = min(unread, ?) WHERE user_id = ? AND kind = ? AND target_id = ?')
    .run(newer, userId, kind, target);
}

// Test control and seeds: many messages in one transaction, no events.
export function insertMany(ctx, senderId, input, { count, startAt, intervalMs, content }) {
  const ids = [];
  ctx.db.transaction(() => {
    for (let i = 0; i < count; i++) {
      const at = startAt + i * intervalMs;
      const text = typeof content === 'function' ? content(i) : `${content} ${i + 1}`;
      ids.push(storeMessage(ctx, senderId, { ...input, content: text, messageType: 'text' }, at).id);
    }
  })();
  return ids;
}
