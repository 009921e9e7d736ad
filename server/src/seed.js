// Seed data. Each seed runs once per data directory: a marker in the meta
// table makes running it again a no-op.
import { randomBytes } from 'node:crypto';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { hashPassword } from './passwords.js';
import { makePng } from './png.js';
import { insertUser } from './domain/users.js';
import { befriend } from './domain/friends.js';
import { createGroup, setRole } from './domain/groups.js';
import { groupKey, privateKey } from './domain/conversations.js';
import { storeMessage } from './domain/messages.js';

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

export const DEMO_USERS = [
  { username: 'alice', password: 'alice123', nickname: 'Alice', phone: '13800000001', talvekId: '10001', ipCity: '上海', signature: '把每一天过成喜欢的样子' },
  { username: 'bob', password: 'bob123', nickname: 'Bob', phone: '13800000002', talvekId: '10002', ipCity: '杭州', signature: '代码与咖啡' },
  { username: 'carol', password: 'carol123', nickname: 'Carol', phone: '13800000003', talvekId: '10003', ipCity: '北京', signature: '设计让生活更简单', isVip: true },
  { username: 'dave', password: 'dave123', nickname: 'Dave', phone: '13800000004', talvekId: '10004', ipCity: '深圳', signature: null },
];

export const LOAD_USER = { username: 'load', password: 'load123', phone: '13900000000', talvekId: 'load' };

function marker(ctx, key) {
  return ctx.q('SELECT value FROM meta WHERE key = ?').get(key)?.value ?? null;
}

function setMarker(ctx, key, value) {
  ctx.q('INSERT INTO meta (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value').run(key, value);
}

// A small teal landscape, so the demo history has a real picture in it.
function demoPicture() {
  const w = 160;
  const h = 120;
  return makePng(w, h, (x, y) => {
    const hill = h * 0.62 + Math.sin(x / 17) * 9;
    if (y > hill) return [14 + (y % 7), 131 - Math.floor((y - hill) / 2), 119];
    const sun = (x - 118) ** 2 + (y - 34) ** 2 < 15 ** 2;
    if (sun) return [255, 214, 102];
    const t = y / hill;
    return [Math.round(128 + 90 * t), Math.round(232 - 20 * t), Math.round(220 + 20 * t)];
  });
}

// Unread counts as a person would have left them: everything after their own last message.
function settleUnread(ctx, userIds) {
  for (const userId of userIds) {
    for (const state of ctx.q('SELECT * FROM conversation_states WHERE user_id = ?').all(userId)) {
      const convKey = state.kind === 'group' ? groupKey(state.target_id) : privateKey(userId, state.target_id);
      const lastOwn = ctx.q('SELECT COALESCE(MAX(id), 0) AS id FROM messages WHERE conv_key = ? AND sender_id = ?').get(convKey, userId).id;
      const unread = ctx
        .q('SELECT COUNT(*) AS n FROM messages WHERE conv_key = ? AND sender_id != ? AND id > ? AND revoked_at IS NULL')
        .get(convKey, userId, lastOwn).n;
      ctx.q('UPDATE conversation_states SET unread = ? WHERE user_id = ? AND kind = ? AND target_id = ?').run(unread, userId, state.kind, state.target_id);
    }
  }
}

export async function seedDemo(ctx) {
  if (marker(ctx, 'seed:demo')) return false;
  const hashes = await Promise.all(DEMO_USERS.map((u) => hashPassword(u.password)));
  const now = ctx.clock.now();
  const pictureName = `${randomBytes(16).toString('hex')}.png`;
  writeFileSync(path.join(ctx.uploadsDir, pictureName), demoPicture(), { mode: 0o600 });

  ctx.db.transaction(() => {
    const official = insertUser(ctx, {
      username: 'talvek',
      talvekId: '0000001',
      nickname: '岚舟团队',
      signature: '岚舟官方账号',
      signInDisabled: true,
      createdAt: now - 30 * DAY,
    });
    const [alice, bob, carol, dave] = DEMO_USERS.map((u, i) =>
      insertUser(ctx, { ...u, passwordHash: hashes[i], createdAt: now - 20 * DAY }),
    );

    const weekAgo = now - 7 * DAY;
    befriend(ctx, alice.id, bob.id, weekAgo);
    befriend(ctx, alice.id, carol.id, weekAgo);
    befriend(ctx, bob.id, carol.id, weekAgo);
    for (const u of [alice, bob, carol, dave]) befriend(ctx, official.id, u.id, now - 20 * DAY);

    ctx
      .q('INSERT INTO friend_requests (from_id, to_id, message, source, status, created_at) VALUES (?, ?, ?, ?, ?, ?)')
      .run(dave.id, alice.id, '你好 Alice，我是 Dave，上周在分享会上见过', 'search', 'pending', now - 2 * HOUR);

    const { group } = createGroup(ctx, alice.id, {
      name: '岚舟体验群',
      memberIds: [bob.id, carol.id],
      at: now - 3 * DAY,
      checkFriends: false,
    });
    setRole(ctx, group.id, bob.id, 'admin');

    const say = (from, to, at, content, extra = {}) =>
      storeMessage(ctx, from.id, { chatType: 'private', targetId: to.id, messageType: 'text', content, ...extra }, at).id;
    const sayInGroup = (from, at, content) =>
      storeMessage(ctx, from.id, { chatType: 'group', targetId: group.id, messageType: 'text', content }, at).id;

    for (const u of [alice, bob, carol, dave]) {
      say(official, u, now - 20 * DAY + HOUR, '欢迎使用岚舟！有任何问题或建议，都可以直接在这里留言。');
    }

    const t = now - 3 * HOUR;
    say(bob, alice, t, '早上好！今天的评审几点开始？');
    const when = say(alice, bob, t + 2 * MINUTE, '十点，在三楼会议室。');
    say(alice, bob, t + 3 * MINUTE, '', { messageType: 'image', mediaUrl: `/uploads/${pictureName}` });
    say(bob, alice, t + 5 * MINUTE, '收到，我会带上笔记本。', {
      replyToId: when,
      replySnapshot: JSON.stringify({ senderId: alice.id, senderName: alice.nickname, content: '十点，在三楼会议室。', messageType: 'text' }),
    });
    const revoked = say(alice, bob, t + 6 * MINUTE, '发错了，这条撤回');
    ctx.q('UPDATE messages SET revoked_at = ? WHERE id = ?').run(t + 6 * MINUTE + 20_000, revoked);
    say(bob, alice, t + 40 * MINUTE, '会后见 👋');

    say(carol, alice, now - 5 * HOUR, '设计稿已经更新了，有空看看～');
    say(alice, carol, now - 4 * HOUR, '好的，下午看。');
    say(carol, bob, now - 26 * HOUR, '周末一起去爬山吗？');

    sayInGroup(alice, now - 2 * DAY, '欢迎大家加入岚舟体验群！');
    sayInGroup(bob, now - 2 * DAY + 5 * MINUTE, '大家好 🎉');
    sayInGroup(carol, now - 90 * MINUTE, '下周的分享会谁来主持？');

    settleUnread(ctx, [alice.id, bob.id, carol.id, dave.id, official.id]);
    // Everything was received, apart from what is still unread in one-to-one chats.
    ctx.q('UPDATE messages SET delivered_at = created_at + 2000').run();
    ctx
      .q(
        `UPDATE messages SET delivered_at = NULL WHERE id IN (
           SELECT m.id FROM messages m JOIN conversation_states s
             ON m.chat_type = 'private' AND s.kind = 'private' AND s.user_id = m.receiver_id AND s.target_id = m.sender_id
           WHERE s.unread > 0 AND m.id > (SELECT COALESCE(MAX(id), 0) FROM messages o WHERE o.conv_key = m.conv_key AND o.sender_id = m.receiver_id))`,
      )
      .run();
    setMarker(ctx, 'seed:demo', new Date(now).toISOString());
  })();
  return true;
}

// One account ("load", password "load123") with CONVERSATIONS friends and
// MESSAGES messages in each one-to-one conversation.
export async function seedLoad(ctx, { conversations, messages }) {
  const params = `${conversations}:${messages}`;
  const existing = marker(ctx, 'seed:load');
  if (existing) {
    if (existing !== params) process.stderr.write(`seed load:${params} skipped: this data directory already has load:${existing}\n`);
    return false;
  }
  const passwordHash = await hashPassword(LOAD_USER.password);
  const now = ctx.clock.now();
  ctx.db.transaction(() => {
    const owner = insertUser(ctx, { ...LOAD_USER, nickname: '压测账号', passwordHash, createdAt: now - 30 * DAY });
    const addFriend = ctx.q('INSERT INTO friendships (user_id, friend_id, created_at) VALUES (?, ?, ?)');
    const addState = ctx.q(
      'INSERT INTO conversation_states (user_id, kind, target_id, unread, updated_at) VALUES (?, ?, ?, ?, ?)',
    );
    const addMessage = ctx.q(
      `INSERT INTO messages (conv_key, chat_type, sender_id, receiver_id, content, message_type, created_at, delivered_at)
       VALUES (?, 'private', ?, ?, ?, 'text', ?, ?)`,
    );
    for (let i = 1; i <= conversations; i++) {
      const peer = insertUser(ctx, {
        username: `loadpeer${i}`,
        nickname: `好友 ${i}`,
        talvekId: `lp${i}`,
        createdAt: now - 30 * DAY,
      });
      addFriend.run(owner.id, peer.id, now - 30 * DAY);
      addFriend.run(peer.id, owner.id, now - 30 * DAY);
      const convKey = privateKey(owner.id, peer.id);
      const last = now - i * MINUTE;
      for (let k = 0; k < messages; k++) {
        const at = last - (messages - 1 - k) * MINUTE;
        const fromPeer = k % 2 === 0;
        const from = fromPeer ? peer.id : owner.id;
        const to = fromPeer ? owner.id : peer.id;
        addMessage.run(convKey, from, to, `第 ${k + 1} 条消息，来自会话 ${i}`, at, at + 1000);
      }
      addState.run(owner.id, 'private', peer.id, i % 4, last);
      addState.run(peer.id, 'private', owner.id, 0, last);
    }
    setMarker(ctx, 'seed:load', params);
  })();
  return true;
}

export async function runSeeds(ctx, seeds) {
  for (const seed of seeds) {
    if (seed.kind === 'demo') await seedDemo(ctx);
    else await seedLoad(ctx, seed);
  }
}
