// Per-user conversation state (unread count, pinned, muted, hidden, cleared)
// and the conversation list.
import { iso } from '../clock.js';
import { badRequest, forbidden, notFound } from '../errors.js';
import { getUser, personFor } from './users.js';
import { memberRow, groupRow } from './groups.js';
import { messageColumns, messageRecord, previewText } from './messages.js';

export const privateKey = (a, b) => (a < b ? `p:${a}:${b}` : `p:${b}:${a}`);
export const groupKey = (groupId) => `g:${groupId}`;
export const conversationId = (kind, targetId) => `${kind}_${targetId}`;

// Creates the state row when missing; a new message shows a hidden conversation again.
export function touchConversation(ctx, userId, kind, targetId, { at, unreadDelta = 0, unhide = true }) {
  ctx
    .q(
      `INSERT INTO conversation_states (user_id, kind, target_id, unread, hidden, updated_at) VALUES (?, ?, ?, ?, 0, ?)
       ON CONFLICT(user_id, kind, target_id) DO UPDATE SET
         unread = unread + excluded.unread,
         hidden = CASE WHEN ? THEN 0 ELSE hidden END,
         updated_at = max(updated_at, excluded.updated_at)`,
    )
    .run(userId, kind, targetId, unreadDelta, at, unhide ? 1 : 0);
}

export function stateOf(ctx, userId, kind, targetId) {
  return ctx.q('SELECT * FROM conversation_states WHERE user_id = ? AND kind = ? AND target_id = ?').get(userId, kind, targetId);
}

// Resolves "private_<user>" or "group_<group>" for a user, checking that the
// conversation is one the user may act on.
export function parseConversationId(ctx, userId, text) {
  const m = /^(private|group)_([0-9]{1,16})$/.exec(text);
  if (!m) throw badRequest('会话 ID 无效');
  const kind = m[1];
  const targetId = Number(m[2]);
  if (kind === 'private') {
    if (targetId === userId || !getUser(ctx, targetId)) throw notFound('会话不存在', 'CONVERSATION_NOT_FOUND');
  } else if (!groupRow(ctx, targetId)) {
    throw notFound('会话不存在', 'CONVERSATION_NOT_FOUND');
  } else if (!memberRow(ctx, targetId, userId)) {
    throw forbidden('你不是该群成员', 'NOT_GROUP_MEMBER');
  }
  return { kind, targetId };
}

// The lowest message id (exclusive) the user may see in a conversation.
export function visibleAfter(ctx, userId, kind, targetId) {
  const state = stateOf(ctx, userId, kind, targetId);
  let after = state?.cleared_before_id ?? 0;
  if (kind === 'group') after = Math.max(after, memberRow(ctx, targetId, userId)?.visible_after_id ?? 0);
  return after;
}

function lastVisibleMessage(ctx, convKey, after) {
  return ctx
    .q(`SELECT ${messageColumns} WHERE m.conv_key = ? AND m.id > ? ORDER BY m.created_at DESC, m.id DESC LIMIT 1`)
    .get(convKey, after);
}

export function conversationRecord(ctx, userId, state) {
  const kind = state.kind;
  let target;
  let convKey;
  let after = state.cleared_before_id;
  if (kind === 'private') {
    const peer = getUser(ctx, state.target_id);
    if (!peer) return null;
    const person = personFor(ctx, userId, peer);
    target = {
      id: peer.id,
      nickname: person.nickname,
      remark: person.remark,
      avatar: person.avatar,
      talvekId: person.talvekId,
      isOnline: person.isOnline,
    };
    convKey = privateKey(userId, peer.id);
  } else {
    const group = groupRow(ctx, state.target_id);
    const member = group && memberRow(ctx, group.id, userId);
    if (!member) return null;
    target = { id: group.id, name: group.name, avatar: group.avatar, ownerId: group.owner_id };
    convKey = groupKey(group.id);
    after = Math.max(after, member.visible_after_id);
  }
  const last = lastVisibleMessage(ctx, convKey, after);
  const lastMessage = last ? messageRecord(last) : null;
  const time = last ? last.created_at : state.updated_at;
  return {
    id: conversationId(kind, state.target_id),
    chatType: kind,
    type: kind,
    isGroup: kind === 'group',
    targetId: state.target_id,
    target,
    title: kind === 'group' ? target.name : target.remark || target.nickname,
    avatar: target.avatar,
    talvekId: kind === 'private' ? target.talvekId : null,
    lastMessage: lastMessage && {
      id: lastMessage.id,
      content: previewText(last, userId),
      messageType: lastMessage.messageType,
      senderId: lastMessage.senderId,
      senderName: lastMessage.senderName,
      isRevoked: lastMessage.isRevoked,
      createdAt: lastMessage.createdAt,
    },
    lastMessageTime: iso(time),
    updatedAt: iso(time),
    unreadCount: state.unread,
    isPinned: state.pinned === 1,
    isMuted: state.muted === 1,
    _sortTime: time,
  };
}

export function listConversations(ctx, userId) {
  const states = ctx.q('SELECT * FROM conversation_states WHERE user_id = ? AND hidden = 0').all(userId);
  const list = [];
  for (const state of states) {
    const record = conversationRecord(ctx, userId, state);
    if (record) list.push(record);
  }
  list.sort((a, b) => Number(b.isPinned) - Number(a.isPinned) || b._sortTime - a._sortTime);
  for (const record of list) delete record._sortTime;
  return list;
}

function ensureState(ctx, userId, kind, targetId) {
  touchConversation(ctx, userId, kind, targetId, { at: ctx.clock.now(), unhide: false });
}

// Switches act on a conversation the user has (a friend's, a group's, anyone
// who wrote): one with a stranger is not made up by pinning or muting it.
export function requireConversation(ctx, userId, idText) {
  const { kind, targetId } = parseConversationId(ctx, userId, idText);
  if (!stateOf(ctx, userId, kind, targetId)) throw notFound('会话不存在', 'CONVERSATION_NOT_FOUND');
  return { kind, targetId };
}

const FLAG_COLUMNS = new Set(['unread', 'pinned', 'muted']);

export function setConversationFlag(ctx, userId, idText, column, value) {
  if (!FLAG_COLUMNS.has(column)) throw new Error(`not a conversation switch: ${column}`);
  const { kind, targetId } = requireConversation(ctx, userId, idText);
  ctx.q(`UPDATE conversation_states SET ${column} = ? WHERE user_id = ? AND kind = ? AND target_id = ?`).run(value, userId, kind, targetId);
}

export function markRead(ctx, userId, idText) {
  setConversationFlag(ctx, userId, idText, 'unread', 0);
}

export function markUnread(ctx, userId, idText) {
  const { kind, targetId } = requireConversation(ctx, userId, idText);
  ctx
    .q('UPDATE conversation_states SET unread = max(unread, 1) WHERE user_id = ? AND kind = ? AND target_id = ?')
    .run(userId, kind, targetId);
}

// Removes the conversation from the list; its history stays and a new
// message brings it back.
export function hideConversation(ctx, userId, idText) {
  const { kind, targetId } = parseConversationId(ctx, userId, idText);
  ctx
    .q('UPDATE conversation_states SET hidden = 1, unread = 0, pinned = 0 WHERE user_id = ? AND kind = ? AND target_id = ?')
    .run(userId, kind, targetId);
}

// Hides every message of the conversation sent so far, for this user only.
export function clearConversation(ctx, userId, kind, targetId) {
  const convKey = kind === 'private' ? privateKey(userId, targetId) : groupKey(targetId);
  const maxId = ctx.q('SELECT COALESCE(MAX(id), 0) AS id FROM messages WHERE conv_key = ?').get(convKey).id;
  ensureState(ctx, userId, kind, targetId);
  ctx
    .q(
      `UPDATE conversation_states SET cleared_before_id = max(cleared_before_id, ?), unread = 0
       WHERE user_id = ? AND kind = ? AND target_id = ?`,
    )
    .run(maxId, userId, kind, targetId);
}
