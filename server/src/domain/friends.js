// Friendships, friend requests, remarks and blocking.
//
// A friendship is two rows, one per direction: (a, b) means b is in a's
// address book. Deleting removes only the deleter's row, so the other side
// learns of it when their next message is refused.
import { iso } from '../clock.js';
import { badRequest, conflict, forbidden, notFound } from '../errors.js';
import { clearConversation, touchConversation } from './conversations.js';
import { hasUnshownCharacters } from '../text.js';
import { personFor, personRecord, privacyOf, requireUser } from './users.js';

const MAX_MESSAGE = 100;
const MAX_REMARK = 30;

function friendshipRow(ctx, userId, friendId) {
  return ctx.q('SELECT * FROM friendships WHERE user_id = ? AND friend_id = ?').get(userId, friendId);
}

function upsertFriendship(ctx, userId, friendId, at) {
  ctx
    .q(
      `INSERT INTO friendships (user_id, friend_id, created_at) VALUES (?, ?, ?)
       ON CONFLICT(user_id, friend_id) DO UPDATE SET blocked = 0`,
    )
    .run(userId, friendId, at);
}

// Both directions, and a conversation for each side.
export function befriend(ctx, a, b, at = ctx.clock.now()) {
  ctx.db.transaction(() => {
    upsertFriendship(ctx, a, b, at);
    upsertFriendship(ctx, b, a, at);
    touchConversation(ctx, a, 'private', b, { at });
    touchConversation(ctx, b, 'private', a, { at });
  })();
}

export function listFriends(ctx, userId) {
  return ctx
    .q(
      `SELECT u.* FROM friendships f JOIN users u ON u.id = f.friend_id
       WHERE f.user_id = ? AND f.blocked = 0 ORDER BY f.created_at, u.id`,
    )
    .all(userId)
    .map((u) => personFor(ctx, userId, u));
}

export function friendDetail(ctx, userId, friendId) {
  return personFor(ctx, userId, requireUser(ctx, friendId));
}

function requestRecord(ctx, viewerId, row, otherId) {
  return {
    id: row.id,
    requestId: row.id,
    fromUserId: row.from_id,
    toUserId: row.to_id,
    user: personFor(ctx, viewerId, requireUser(ctx, otherId)),
    message: row.message,
    source: row.source,
    status: row.status,
    createdAt: iso(row.created_at),
    handledAt: iso(row.handled_at),
  };
}

function announceAccepted(ctx, request, at) {
  befriend(ctx, request.from_id, request.to_id, at);
  const requester = requireUser(ctx, request.from_id);
  const accepter = requireUser(ctx, request.to_id);
  ctx.realtime.toUsers([request.from_id], 'friend_accepted', {
    requestId: request.id,
    userId: accepter.id,
    friend: personRecord(ctx, request.from_id, accepter),
  });
  ctx.realtime.toUsers([request.to_id], 'friend_accepted', {
    requestId: request.id,
    userId: requester.id,
    friend: personRecord(ctx, request.to_id, requester),
  });
}

function acceptRow(ctx, row, at) {
  ctx.q("UPDATE friend_requests SET status = 'accepted', handled_at = ? WHERE id = ?").run(at, row.id);
  announceAccepted(ctx, { ...row, status: 'accepted' }, at);
}

export function sendRequest(ctx, fromId, toId, message, source) {
  if (fromId === toId) throw badRequest('不能添加自己为好友');
  const target = requireUser(ctx, toId);
  const text = (message ?? '').trim();
  if ([...text].length > MAX_MESSAGE) throw badRequest(`验证信息过长（最多 ${MAX_MESSAGE} 字）`);
  const mine = friendshipRow(ctx, fromId, toId);
  const theirs = friendshipRow(ctx, toId, fromId);
  if (mine && mine.blocked === 0 && theirs) throw conflict('对方已经是你的好友', 'ALREADY_FRIENDS');
  if (theirs?.blocked === 1) throw forbidden('对方拒绝接收你的好友申请', 'BLOCKED_BY_OTHER');
  const at = ctx.clock.now();
  return ctx.db.transaction(() => {
    // Asking someone you blocked is the way back: your block goes, and they
    // are your friend again once they accept.
    if (mine?.blocked === 1) ctx.q('DELETE FROM friendships WHERE user_id = ? AND friend_id = ?').run(fromId, toId);
    // They asked first: asking back is the same as accepting.
    const reverse = ctx
      .q("SELECT * FROM friend_requests WHERE from_id = ? AND to_id = ? AND status = 'pending' ORDER BY id DESC LIMIT 1")
      .get(toId, fromId);
    if (reverse) {
      acceptRow(ctx, reverse, at);
      return { status: 'accepted', request: requestRecord(ctx, fromId, { ...reverse, status: 'accepted', handled_at: at }, toId) };
    }
    let row = ctx
      .q("SELECT * FROM friend_requests WHERE from_id = ? AND to_id = ? AND status = 'pending' ORDER BY id DESC LIMIT 1")
      .get(fromId, toId);
    if (row) {
      ctx.q('UPDATE friend_requests SET message = ?, source = ?, created_at = ? WHERE id = ?').run(text || null, source, at, row.id);
    } else {
      const info = ctx
        .q('INSERT INTO friend_requests (from_id, to_id, message, source, status, created_at) VALUES (?, ?, ?, ?, ?, ?)')
        .run(fromId, toId, text || null, source, 'pending', at);
      row = { id: Number(info.lastInsertRowid) };
    }
    row = ctx.q('SELECT * FROM friend_requests WHERE id = ?').get(row.id);
    // No approval needed when the other side still has the sender, or does not ask for it.
    if (theirs || !privacyOf(ctx, target.id).friendRequestNeedVerify) {
      acceptRow(ctx, row, at);
      row = ctx.q('SELECT * FROM friend_requests WHERE id = ?').get(row.id);
      return { status: 'accepted', request: requestRecord(ctx, fromId, row, toId) };
    }
    const sender = requireUser(ctx, fromId);
    ctx.realtime.toUsers([toId], 'friend_request', {
      requestId: row.id,
      fromUser: personFor(ctx, toId, sender),
      message: row.message,
      createdAt: iso(row.created_at),
    });
    return { status: 'pending', request: requestRecord(ctx, fromId, row, toId) };
  })();
}

export function listRequests(ctx, userId) {
  const received = ctx
    .q('SELECT * FROM friend_requests WHERE to_id = ? ORDER BY created_at DESC, id DESC LIMIT 200')
    .all(userId)
    .map((row) => requestRecord(ctx, userId, row, row.from_id));
  const sent = ctx
    .q('SELECT * FROM friend_requests WHERE from_id = ? ORDER BY created_at DESC, id DESC LIMIT 200')
    .all(userId)
    .map((row) => requestRecord(ctx, userId, row, row.to_id));
  return { received, sent };
}

function endRequestsBetween(ctx, a, b, at) {
  ctx
    .q(
      `UPDATE friend_requests SET status = 'rejected', handled_at = ?
       WHERE status = 'pending' AND ((from_id = ? AND to_id = ?) OR (from_id = ? AND to_id = ?))`,
    )
    .run(at, a, b, b, a);
}

// A block in force refuses the friendship, whichever side set it. Blocking
// ends the pending requests, so this guards requests kept from before that.
function refuseBlockedAccept(ctx, row, at) {
  const requesterBlocked = friendshipRow(ctx, row.from_id, row.to_id)?.blocked === 1;
  const accepterBlocked = friendshipRow(ctx, row.to_id, row.from_id)?.blocked === 1;
  if (!requesterBlocked && !accepterBlocked) return;
  endRequestsBetween(ctx, row.from_id, row.to_id, at);
  if (requesterBlocked) throw forbidden('对方已将你拉黑，无法添加好友', 'BLOCKED_BY_OTHER');
  throw forbidden('你已将对方拉黑，请先向对方发送好友申请', 'BLOCKED');
}

export function handleRequest(ctx, userId, requestId, action) {
  const row = ctx.q('SELECT * FROM friend_requests WHERE id = ?').get(requestId);
  if (!row || row.to_id !== userId) throw notFound('好友申请不存在', 'REQUEST_NOT_FOUND');
  if (row.status !== 'pending') throw conflict('该申请已处理', 'REQUEST_HANDLED');
  const at = ctx.clock.now();
  if (action === 'accept') refuseBlockedAccept(ctx, row, at);
  ctx.db.transaction(() => {
    if (action === 'accept') acceptRow(ctx, row, at);
    else ctx.q("UPDATE friend_requests SET status = 'rejected', handled_at = ? WHERE id = ?").run(at, row.id);
  })();
  const updated = ctx.q('SELECT * FROM friend_requests WHERE id = ?').get(requestId);
  return requestRecord(ctx, userId, updated, row.from_id);
}

export function setRemark(ctx, userId, friendId, remark) {
  requireUser(ctx, friendId);
  if (!friendshipRow(ctx, userId, friendId)) throw forbidden('对方不是你的好友', 'NOT_FRIEND');
  const text = remark.trim();
  if ([...text].length > MAX_REMARK) throw badRequest(`备注过长（最多 ${MAX_REMARK} 字）`);
  if (hasUnshownCharacters(text)) throw badRequest('备注不能包含控制字符或不可见的格式字符', 'INVALID_TEXT');
  ctx.q('UPDATE friendships SET remark = ? WHERE user_id = ? AND friend_id = ?').run(text || null, userId, friendId);
  return { remark: text || null };
}

// Blocking takes the person out of the address book and the conversation
// list, and ends the requests pending between the two (either way); their
// messages are refused until the blocker asks them again and they accept.
export function block(ctx, userId, otherId) {
  if (otherId === userId) throw badRequest('不能拉黑自己');
  requireUser(ctx, otherId);
  const at = ctx.clock.now();
  ctx.db.transaction(() => {
    ctx
      .q(
        `INSERT INTO friendships (user_id, friend_id, blocked, created_at) VALUES (?, ?, 1, ?)
         ON CONFLICT(user_id, friend_id) DO UPDATE SET blocked = 1`,
      )
      .run(userId, otherId, at);
    ctx.q("UPDATE conversation_states SET hidden = 1, unread = 0 WHERE user_id = ? AND kind = 'private' AND target_id = ?").run(userId, otherId);
    endRequestsBetween(ctx, userId, otherId, at);
  })();
}

// Deleting removes the friend and empties the conversation, for the deleter only.
export function deleteFriend(ctx, userId, otherId) {
  if (otherId === userId) throw badRequest('不能删除自己');
  requireUser(ctx, otherId);
  ctx.db.transaction(() => {
    ctx.q('DELETE FROM friendships WHERE user_id = ? AND friend_id = ?').run(userId, otherId);
    clearConversation(ctx, userId, 'private', otherId);
    ctx.q("UPDATE conversation_states SET hidden = 1, pinned = 0 WHERE user_id = ? AND kind = 'private' AND target_id = ?").run(userId, otherId);
  })();
}
