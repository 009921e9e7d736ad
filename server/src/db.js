// The SQLite store. One file in the data directory; the schema is created on
// first start and kept across restarts.
import Database from 'better-sqlite3';
import path from 'node:path';

const SCHEMA = `
CREATE TABLE IF NOT EXISTS meta (
  key TEXT PRIMARY KEY,
  value TEXT
);

CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  username TEXT UNIQUE COLLATE NOCASE,
  phone TEXT UNIQUE,
  talvek_id TEXT NOT NULL UNIQUE COLLATE NOCASE,
  nickname TEXT NOT NULL,
  avatar TEXT,
  signature TEXT,
  ip_city TEXT,
  is_vip INTEGER NOT NULL DEFAULT 0,
  password_hash TEXT,
  token_version INTEGER NOT NULL DEFAULT 0,
  -- accounts nobody signs in to (the official account)
  sign_in_disabled INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS privacy_settings (
  user_id INTEGER PRIMARY KEY REFERENCES users(id),
  search_by_phone INTEGER NOT NULL DEFAULT 1,
  search_by_account INTEGER NOT NULL DEFAULT 1,
  search_by_group INTEGER NOT NULL DEFAULT 0,
  friend_request_need_verify INTEGER NOT NULL DEFAULT 1,
  show_online_status INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS refresh_tokens (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL REFERENCES users(id),
  family_id TEXT NOT NULL,
  token_hash TEXT NOT NULL UNIQUE,
  device_id TEXT,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  replaced_at INTEGER,
  revoked INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS refresh_tokens_user ON refresh_tokens(user_id);
CREATE INDEX IF NOT EXISTS refresh_tokens_family ON refresh_tokens(family_id);

CREATE TABLE IF NOT EXISTS sms_codes (
  target TEXT PRIMARY KEY,
  code_hash TEXT,
  sent_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS sms_codes_expiry ON sms_codes(expires_at);

-- Wrong code guesses per code target, kept for an hour: they limit guessing
-- across codes, whatever number of codes was sent.
CREATE TABLE IF NOT EXISTS code_failures (
  target TEXT NOT NULL,
  at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS code_failures_target ON code_failures(target, at);
CREATE INDEX IF NOT EXISTS code_failures_at ON code_failures(at);

-- One row per direction: (user, friend) means "friend is in user's address book".
CREATE TABLE IF NOT EXISTS friendships (
  user_id INTEGER NOT NULL REFERENCES users(id),
  friend_id INTEGER NOT NULL REFERENCES users(id),
  remark TEXT,
  blocked INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (user_id, friend_id)
);

CREATE TABLE IF NOT EXISTS friend_requests (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  from_id INTEGER NOT NULL REFERENCES users(id),
  to_id INTEGER NOT NULL REFERENCES users(id),
  message TEXT,
  source TEXT,
  status TEXT NOT NULL DEFAULT 'pending',
  created_at INTEGER NOT NULL,
  handled_at INTEGER
);
CREATE INDEX IF NOT EXISTS friend_requests_to ON friend_requests(to_id, created_at);
CREATE INDEX IF NOT EXISTS friend_requests_from ON friend_requests(from_id, created_at);

CREATE TABLE IF NOT EXISTS groups (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  avatar TEXT,
  owner_id INTEGER NOT NULL REFERENCES users(id),
  created_at INTEGER NOT NULL,
  dissolved_at INTEGER
);

CREATE TABLE IF NOT EXISTS group_members (
  group_id INTEGER NOT NULL REFERENCES groups(id),
  user_id INTEGER NOT NULL REFERENCES users(id),
  role TEXT NOT NULL DEFAULT 'member',
  group_nickname TEXT,
  joined_at INTEGER NOT NULL,
  -- a member sees the group's messages after this id only (history before joining stays private)
  visible_after_id INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (group_id, user_id)
);
CREATE INDEX IF NOT EXISTS group_members_user ON group_members(user_id);

CREATE TABLE IF NOT EXISTS messages (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  conv_key TEXT NOT NULL,
  chat_type TEXT NOT NULL,
  sender_id INTEGER NOT NULL REFERENCES users(id),
  receiver_id INTEGER NOT NULL,
  content TEXT NOT NULL DEFAULT '',
  message_type TEXT NOT NULL,
  media_url TEXT,
  thumbnail_url TEXT,
  reply_to_id INTEGER,
  reply_snapshot TEXT,
  client_message_id TEXT,
  created_at INTEGER NOT NULL,
  delivered_at INTEGER,
  revoked_at INTEGER
);
CREATE INDEX IF NOT EXISTS messages_conv_time ON messages(conv_key, created_at, id);
CREATE UNIQUE INDEX IF NOT EXISTS messages_client_id ON messages(sender_id, client_message_id)
  WHERE client_message_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS messages_reply_to ON messages(reply_to_id) WHERE reply_to_id IS NOT NULL;

-- Per-user state of one conversation: kind 'private' (target = peer) or 'group' (target = group).
CREATE TABLE IF NOT EXISTS conversation_states (
  user_id INTEGER NOT NULL REFERENCES users(id),
  kind TEXT NOT NULL,
  target_id INTEGER NOT NULL,
  unread INTEGER NOT NULL DEFAULT 0,
  pinned INTEGER NOT NULL DEFAULT 0,
  muted INTEGER NOT NULL DEFAULT 0,
  hidden INTEGER NOT NULL DEFAULT 0,
  cleared_before_id INTEGER NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (user_id, kind, target_id)
);

-- Files uploaded through the service, for the per-user quota.
CREATE TABLE IF NOT EXISTS uploads (
  name TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  size INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS uploads_user ON uploads(user_id);

CREATE TABLE IF NOT EXISTS reports (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  reporter_id INTEGER NOT NULL REFERENCES users(id),
  reported_user_id INTEGER NOT NULL REFERENCES users(id),
  type TEXT NOT NULL,
  reason TEXT,
  status TEXT NOT NULL DEFAULT 'open',
  created_at INTEGER NOT NULL
);
`;

export function openDatabase(dataDir) {
  const db = new Database(path.join(dataDir, 'talvek.db'));
  db.pragma('journal_mode = WAL');
  db.pragma('synchronous = NORMAL');
  db.pragma('foreign_keys = ON');
  db.pragma('busy_timeout = 2000');
  db.exec(SCHEMA);
  migrate(db);
  return db;
}

// Brings a store made by an older version of the service up to this schema.
function migrate(db) {
  const userColumns = new Set(db.pragma('table_info(users)').map((c) => c.name));
  if (!userColumns.has('sign_in_disabled')) {
    db.transaction(() => {
      db.exec('ALTER TABLE users ADD COLUMN sign_in_disabled INTEGER NOT NULL DEFAULT 0');
      // The demo's official account, as older versions seeded it.
      db.exec(`UPDATE users SET sign_in_disabled = 1
               WHERE username = 'talvek' AND talvek_id = '0000001' AND password_hash IS NULL AND phone IS NULL`);
    })();
  }
}

// Prepared statements are cached by their text: building them is the costly part.
export function statementCache(db) {
  const cache = new Map();
  return (sql) => {
    let stmt = cache.get(sql);
    if (!stmt) {
      stmt = db.prepare(sql);
      cache.set(sql, stmt);
    }
    return stmt;
  };
}
