// Uploaded pictures and videos. The service names every stored file itself,
// so nothing a client sends ever becomes part of a path. Uploads stream to a
// temporary file (owner-only), are recognised by their structure, and only
// then get their final name; each user's stored bytes are held to a quota.
import { randomBytes } from 'node:crypto';
import { chmodSync, createWriteStream, readdirSync, renameSync, rmSync, statSync } from 'node:fs';
import path from 'node:path';
import { pipeline } from 'node:stream';
import { badRequest, tooLarge } from '../errors.js';
import { recogniseFile } from '../media.js';
import { cutToLength } from '../text.js';

export const UPLOAD_NAME_RE = /^[0-9a-f]{32}\.(png|jpg|gif|webp|bmp|heic|mp4|mov|webm|avi)$/;
const INCOMING_PREFIX = '.incoming-';

export const CONTENT_TYPES = {
  png: 'image/png',
  jpg: 'image/jpeg',
  gif: 'image/gif',
  webp: 'image/webp',
  bmp: 'image/bmp',
  heic: 'image/heic',
  mp4: 'video/mp4',
  mov: 'video/quicktime',
  webm: 'video/webm',
  avi: 'video/x-msvideo',
};

const megabytes = (bytes) => Math.max(1, Math.floor(bytes / 1024 / 1024));

export function quotaError(ctx) {
  return tooLarge(`上传空间已用完（每人最多 ${megabytes(ctx.opts.uploadQuota)}MB），请删除部分文件后再试`, 'UPLOAD_QUOTA_EXCEEDED');
}

export function uploadedBytes(ctx, userId) {
  return ctx.q('SELECT COALESCE(SUM(size), 0) AS n FROM uploads WHERE user_id = ?').get(userId).n;
}

// At start: temporary files left by a crash (never served: the name does not
// fit) are removed, and files stored by older versions become owner-only.
export function tidyUploads(uploadsDir) {
  for (const name of readdirSync(uploadsDir)) {
    const file = path.join(uploadsDir, name);
    if (name.startsWith(INCOMING_PREFIX)) rmSync(file, { force: true });
    else if (UPLOAD_NAME_RE.test(name) && (statSync(file).mode & 0o077) !== 0) chmodSync(file, 0o600);
  }
}

// A multer storage engine writing each upload to an owner-only temporary file.
export function incomingStorage(uploadsDir) {
  return {
    _handleFile(req, file, cb) {
      const target = path.join(uploadsDir, `${INCOMING_PREFIX}${randomBytes(12).toString('hex')}`);
      const out = createWriteStream(target, { flags: 'wx', mode: 0o600 });
      let size = 0;
      file.stream.on('data', (chunk) => {
        size += chunk.length;
      });
      // An upload cut short (the client aborts, either stream fails) leaves no partial file behind.
      pipeline(file.stream, out, (err) => {
        if (!err) return cb(null, { path: target, size });
        rmSync(target, { force: true });
        cb(err);
      });
    },
    _removeFile(req, file, cb) {
      rmSync(file.path, { force: true });
      cb(null);
    },
  };
}

export async function storeUpload(ctx, userId, file) {
  if (!file || !file.path) throw badRequest('缺少上传文件（表单字段 file）', 'NO_FILE');
  try {
    if (file.size === 0) throw badRequest('上传的文件是空的', 'EMPTY_FILE');
    const found = await recogniseFile(file.path);
    if (!found) throw badRequest('只能上传图片或视频文件', 'UNSUPPORTED_FILE_TYPE');
    const name = `${randomBytes(16).toString('hex')}.${found.ext}`;
    const finalPath = path.join(ctx.uploadsDir, name);
    // Concurrent uploads of one user are settled here, one at a time.
    ctx.db.transaction(() => {
      if (uploadedBytes(ctx, userId) + file.size > ctx.opts.uploadQuota) throw quotaError(ctx);
      ctx.q('INSERT INTO uploads (name, user_id, size, created_at) VALUES (?, ?, ?, ?)').run(name, userId, file.size, ctx.clock.now());
      renameSync(file.path, finalPath);
    })();
    const mimeType = CONTENT_TYPES[found.ext];
    const url = `/uploads/${name}`;
    return {
      url,
      path: url,
      name,
      size: file.size,
      mimeType,
      type: mimeType.startsWith('image/') ? 'image' : 'video',
      originalName: typeof file.originalname === 'string' ? cutToLength(file.originalname, 255) : null,
    };
  } finally {
    rmSync(file.path, { force: true });
  }
}
