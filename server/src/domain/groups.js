// Groups: owner, administrators and members.
import { iso } from '../clock.js';
import { badRequest, forbidden, notFound } from '../errors.js';
import { cutToLength, hasUnshownCharacters } from '../text.js';
import { getUser } from './users.js';
import { touchConversation } from './conversations.js';

const ROLE_RANK = { owner: 0, admin: 1, member: 2 };
const MAX_MEMBERS = 500;
const MAX_NAME = 30;

export function groupRow(ctx, groupId) {
  return ctx.q('SELECT * FROM groups WHERE id = ? AND dissolved_at IS NULL').get(groupId);
}

export function memberRow(ctx, groupId, userId) {
  return ctx.q('SELECT * FROM group_members WHERE group_id = ? AND user_id = ?').get(groupId, userId);
}

export function memberIds(ctx, groupId) {
  return ctx.q('SELECT user_id FROM group_members WHERE group_id = ?').all(groupId).map((r) => r.user_id);
}

export function requireGroup(ctx, groupId) {
  const group = groupRow(ctx, groupId);
  if (!group) throw notFound('群聊不存在', 'GROUP_NOT_FOUND');
  return group;
}

export function requireMembership(ctx, groupId, userId) {
  const group = requireGroup(ctx, groupId);
  const member = memberRow(ctx, groupId, userId);
  if (!member) throw forbidden('你不是该群成员', 'NOT_GROUP_MEMBER');
  return { group, member };
}

export function groupRecord(ctx, group, viewerId) {
  const count = ctx.q('SELECT COUNT(*) AS n FROM group_members WHERE group_id = ?').get(group.id).n;
  const mine = memberRow(ctx, group.id, viewerId);
  return {
    id: group.id,
    name: group.name,
    avatar: group.avatar,
    ownerId: group.owner_id,
    memberCount: count,
    myRole: mine?.role ?? null,
    createdAt: iso(group.created_at),
  };
}

export function listGroups(ctx, userId) {
  return ctx
    .q(
      `SELECT g.* FROM groups g JOIN group_members m ON m.group_id = g.id
       WHERE m.user_id = ? AND g.dissolved_at IS NULL ORDER BY m.joined_at, g.id`,
    )
    .all(userId)
    .map((g) => groupRecord(ctx, g, userId));
}

// Members are mostly strangers to each other: an account number is shown to
// those the member keeps as friends, or to all when it is searchable.
export function listMembers(ctx, groupId, viewerId) {
  const rows = ctx
    .q(
      `SELECT m.*, u.nickname, u.avatar,
         CASE WHEN m.user_id = ? OR u.sign_in_disabled = 1 OR p.search_by_account = 1 OR f.user_id IS NOT NULL
           THEN u.talvek_id END AS talvek_id
       FROM group_members m JOIN users u ON u.id = m.user_id
       LEFT JOIN privacy_settings p ON p.user_id = m.user_id
       LEFT JOIN friendships f ON f.user_id = m.user_id AND f.friend_id = ? AND f.blocked = 0
       WHERE m.group_id = ? ORDER BY m.joined_at, m.user_id`,
    )
    .all(viewerId, viewerId, groupId);
  rows.sort((a, b) => ROLE_RANK[a.role] - ROLE_RANK[b.role]);
  return rows.map((r) => ({
    id: r.user_id,
    userId: r.user_id,
    nickname: r.nickname,
    groupNickname: r.group_nickname,
    avatar: r.avatar,
    talvekId: r.talvek_id,
    role: r.role,
    joinedAt: iso(r.joined_at),
  }));
}

function currentMaxMessageId(ctx) {
  return ctx.q('SELECT COALESCE(MAX(id), 0) AS id FROM messages').get().id;
}

function addMember(ctx, groupId, userId, role, at) {
  ctx
    .q(
      `INSERT INTO group_members (group_id, user_id, role, joined_at, visible_after_id) VALUES (?, ?, ?, ?, ?)
       ON CONFLICT(group_id, user_id) DO NOTHING`,
    )
    .run(groupId, userId, role, at, currentMaxMessageId(ctx));
  touchConversation(ctx, userId, 'group', groupId, { at });
}

function isFriendOf(ctx, userId, otherId) {
  return Boolean(ctx.q('SELECT 1 FROM friendships WHERE user_id = ? AND friend_id = ? AND blocked = 0').get(userId, otherId));
}

const REFUSED_BY_BLOCK = '对方已拒绝你的邀请，无法把对方加入群聊';

function hasBlocked(ctx, userId, otherId) {
  return Boolean(ctx.q('SELECT 1 FROM friendships WHERE user_id = ? AND friend_id = ? AND blocked = 1').get(userId, otherId));
}

// Members can be added only from the inviter's own friends, and never someone
// who has blocked the inviter: those are left out and named in "refused", the
// others still go in. Refusing everyone asked for is a 403.
function screenInvitees(ctx, inviterId, ids) {
  const accepted = [];
  const refused = [];
  for (const id of ids) {
    if (id === inviterId) continue;
    if (!getUser(ctx, id)) throw notFound(`用户 ${id} 不存在`, 'USER_NOT_FOUND');
    if (!isFriendOf(ctx, inviterId, id)) throw forbidden('只能邀请自己的好友入群', 'NOT_FRIEND');
    if (hasBlocked(ctx, id, inviterId)) refused.push({ userId: id, code: 'BLOCKED_BY_OTHER', message: REFUSED_BY_BLOCK });
    else accepted.push(id);
  }
  if (accepted.length === 0 && refused.length > 0) throw forbidden(REFUSED_BY_BLOCK, 'BLOCKED_BY_OTHER');
  return { accepted, refused };
}

export function createGroup(ctx, ownerId, { name, memberIds: ids, at = ctx.clock.now(), checkFriends = true }) {
  let unique = [...new Set(ids)].filter((id) => id !== ownerId);
  if (unique.length === 0) throw badRequest('请至少选择一位联系人');
  if (unique.length + 1 > MAX_MEMBERS) throw badRequest(`群成员不能超过 ${MAX_MEMBERS} 人`);
  let groupName = (name ?? '').trim();
  if ([...groupName].length > MAX_NAME) throw badRequest(`群名称过长（最多 ${MAX_NAME} 字）`);
  if (hasUnshownCharacters(groupName)) throw badRequest('群名称不能包含控制字符或不可见的格式字符', 'INVALID_TEXT');
  let refused = [];
  if (checkFriends) ({ accepted: unique, refused } = screenInvitees(ctx, ownerId, unique));
  else for (const id of unique) if (!getUser(ctx, id)) throw notFound(`用户 ${id} 不存在`, 'USER_NOT_FOUND');
  if (!groupName) {
    // Named after its first members, as the client itself would.
    const names = [ownerId, ...unique].slice(0, 3).map((id) => getUser(ctx, id).nickname);
    groupName = cutToLength(names.join('、'), MAX_NAME);
  }
  const group = ctx.db.transaction(() => {
    const info = ctx.q('INSERT INTO groups (name, owner_id, created_at) VALUES (?, ?, ?)').run(groupName, ownerId, at);
    const groupId = Number(info.lastInsertRowid);
    addMember(ctx, groupId, ownerId, 'owner', at);
    for (const id of unique) addMember(ctx, groupId, id, 'member', at);
    return groupRow(ctx, groupId);
  })();
  return { group, refused };
}

export function inviteMembers(ctx, inviterId, groupId, ids) {
  const { group } = requireMembership(ctx, groupId, inviterId);
  const unique = [...new Set(ids)];
  if (unique.length === 0) throw badRequest('请至少选择一位好友');
  const current = new Set(memberIds(ctx, groupId));
  const { accepted: added, refused } = screenInvitees(
    ctx,
    inviterId,
    unique.filter((id) => !current.has(id)),
  );
  if (current.size + added.length > MAX_MEMBERS) throw badRequest(`群成员不能超过 ${MAX_MEMBERS} 人`);
  const at = ctx.clock.now();
  ctx.db.transaction(() => {
    for (const id of added) addMember(ctx, groupId, id, 'member', at);
  })();
  return { added, refused, group };
}

export function removeMember(ctx, actorId, groupId, targetId) {
  const { member: actor } = requireMembership(ctx, groupId, actorId);
  if (actor.role !== 'owner' && actor.role !== 'admin') throw forbidden('只有群主和管理员可以移出成员', 'NOT_GROUP_ADMIN');
  if (targetId === actorId) throw badRequest('不能移出自己，请使用退出群聊');
  const target = memberRow(ctx, groupId, targetId);
  if (!target) throw notFound('该用户不在群中', 'MEMBER_NOT_FOUND');
  if (target.role === 'owner') throw forbidden('不能移出群主', 'CANNOT_REMOVE_OWNER');
  ctx.q('DELETE FROM group_members WHERE group_id = ? AND user_id = ?').run(groupId, targetId);
}

// The owner leaving hands the group to the longest-serving administrator, or
// else the longest-serving member; the last member leaving dissolves it.
export function quitGroup(ctx, userId, groupId) {
  const { member } = requireMembership(ctx, groupId, userId);
  ctx.db.transaction(() => {
    ctx.q('DELETE FROM group_members WHERE group_id = ? AND user_id = ?').run(groupId, userId);
    if (member.role !== 'owner') return;
    const heir = ctx
      .q(
        `SELECT user_id FROM group_members WHERE group_id = ?
         ORDER BY CASE role WHEN 'admin' THEN 0 ELSE 1 END, joined_at, user_id LIMIT 1`,
      )
      .get(groupId);
    if (heir) {
      ctx.q("UPDATE group_members SET role = 'owner' WHERE group_id = ? AND user_id = ?").run(groupId, heir.user_id);
      ctx.q('UPDATE groups SET owner_id = ? WHERE id = ?').run(heir.user_id, groupId);
    } else {
      ctx.q('UPDATE groups SET dissolved_at = ? WHERE id = ?').run(ctx.clock.now(), groupId);
    }
  })();
}

export function setRole(ctx, groupId, userId, role) {
  requireGroup(ctx, groupId);
  if (!memberRow(ctx, groupId, userId)) throw notFound('该用户不在群中', 'MEMBER_NOT_FOUND');
  ctx.db.transaction(() => {
    if (role === 'owner') {
      ctx.q("UPDATE group_members SET role = 'admin' WHERE group_id = ? AND role = 'owner'").run(groupId);
      ctx.q('UPDATE groups SET owner_id = ? WHERE id = ?').run(userId, groupId);
    } else if (groupRow(ctx, groupId).owner_id === userId) {
      throw badRequest('请先把群主转让给其他成员');
    }
    ctx.q('UPDATE group_members SET role = ? WHERE group_id = ? AND user_id = ?').run(role, groupId, userId);
  })();
}
