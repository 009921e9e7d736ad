// Uploaded pictures and videos. The service names every stored file itself,
// so nothing a client sends ever becomes part of a path.
import { randomBytes } from 'node:crypto';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { badRequest } from '../errors.js';

export const UPLOAD_NAME_RE = /^[0-9a-f]{32}\.(png|jpg|gif|webp|bmp|heic|mp4|mov|webm|avi)$/;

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

const ascii = (buf, start, end) => buf.subarray(start, end).toString('latin1');

// The file's kind is read from its first bytes, not from what the client claims.
export function sniff(buf) {
  if (buf.length < 12) return null;
  if (buf[0] === 0x89 && ascii(buf, 1, 4) === 'PNG' && buf[4] === 0x0d && buf[5] === 0x0a) return 'png';
  if (buf[0] === 0xff && buf[1] === 0xd8 && buf[2] === 0xff) return 'jpg';
  if (ascii(buf, 0, 6) === 'GIF87a' || ascii(buf, 0, 6) === 'GIF89a') return 'gif';
  if (ascii(buf, 0, 4) === 'RIFF' && ascii(buf, 8, 12) === 'WEBP') return 'webp';
  if (ascii(buf, 0, 4) === 'RIFF' && ascii(buf, 8, 12) === 'AVI ') return 'avi';
  if (ascii(buf, 0, 2) === 'BM' && buf.length >= 26) return 'bmp';
  if (buf[0] === 0x1a && buf[1] === 0x45 && buf[2] === 0xdf && buf[3] === 0xa3) return 'webm';
  if (ascii(buf, 4, 8) === 'ftyp') {
    const brand = ascii(buf, 8, 12);
    if (['heic', 'heix', 'hevc', 'heim', 'heis', 'mif1', 'msf1'].includes(brand)) return 'heic';
    if (brand === 'qt  ') return 'mov';
    return 'mp4';
  }
  return null;
}

export function storeUpload(ctx, file) {
  if (!file || !file.buffer) throw badRequest('缺少上传文件（表单字段 file）', 'NO_FILE');
  if (file.size === 0) throw badRequest('上传的文件是空的', 'EMPTY_FILE');
  const ext = sniff(file.buffer);
  if (!ext) throw badRequest('只能上传图片或视频文件', 'UNSUPPORTED_FILE_TYPE');
  const name = `${randomBytes(16).toString('hex')}.${ext}`;
  writeFileSync(path.join(ctx.uploadsDir, name), file.buffer, { flag: 'wx', mode: 0o644 });
  const mimeType = CONTENT_TYPES[ext];
  const url = `/uploads/${name}`;
  return {
    url,
    path: url,
    name,
    size: file.size,
    mimeType,
    type: mimeType.startsWith('image/') ? 'image' : 'video',
    originalName: typeof file.originalname === 'string' ? file.originalname.slice(0, 255) : null,
  };
}
