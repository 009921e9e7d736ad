// Recognises uploaded pictures and videos by their structure, not by a few
// magic bytes: a file counts as a picture only when its dimensions can be
// read, and as a video only when its container is well formed.
//
// A crafted file can hold any number of boxes, chunks or fill bytes to walk,
// so every file gets one fixed budget of reads across all levels of its
// structure (each step of a walk reads): past it, the file is not
// recognised. Reads come from small cached blocks of the file, off the event
// loop, and the walk yields to other requests every few dozen reads.
import { open } from 'node:fs/promises';

export const READ_BUDGET = 4096; // a 20 MB PNG in 8 KB chunks needs about 2,600
const BLOCK = 4096;
const YIELD_EVERY = 64;

// A reader over an open file: read(offset, length) gives at most length bytes.
export function fileReader(handle, size) {
  let cached = { start: 0, data: Buffer.alloc(0) };
  return {
    size,
    async read(offset, length) {
      if (offset < 0 || offset >= size || length <= 0) return Buffer.alloc(0);
      const end = Math.min(size, offset + length);
      if (offset < cached.start || end > cached.start + cached.data.length) {
        const start = offset - (offset % BLOCK);
        const buf = Buffer.alloc(Math.min(size, Math.max(start + BLOCK, end)) - start);
        const { bytesRead } = await handle.read(buf, 0, buf.length, start);
        cached = { start, data: buf.subarray(0, bytesRead) };
      }
      return cached.data.subarray(offset - cached.start, end - cached.start);
    },
  };
}

export function bufferReader(buf) {
  return {
    size: buf.length,
    async read(offset, length) {
      if (offset < 0 || length <= 0) return Buffer.alloc(0);
      return buf.subarray(offset, Math.min(buf.length, offset + length));
    },
  };
}

// The same reader, giving nothing once the budget is spent.
function budgeted(r, limit) {
  let used = 0;
  return {
    size: r.size,
    async read(offset, length) {
      if (used >= limit) return Buffer.alloc(0);
      used += 1;
      if (used % YIELD_EVERY === 0) await new Promise((resolve) => setImmediate(resolve));
      return await r.read(offset, length);
    },
  };
}

export async function recogniseFile(filePath) {
  const handle = await open(filePath, 'r');
  try {
    return await recognise(fileReader(handle, (await handle.stat()).size));
  } finally {
    await handle.close();
  }
}

const latin1 = (buf, start, end) => buf.subarray(start, end).toString('latin1');
const isFourCC = (text) => /^[\x20-\x7e]{4}$/.test(text);
const picture = (ext, width, height) => (width > 0 && height > 0 ? { ext, width, height } : null);

// PNG: the signature, then chunks up to IEND, IHDR first with the size.
async function png(r) {
  const head = await r.read(0, 33);
  if (head.length < 33 || latin1(head, 1, 4) !== 'PNG' || head[0] !== 0x89) return null;
  if (!head.subarray(4, 8).equals(Buffer.from([0x0d, 0x0a, 0x1a, 0x0a]))) return null;
  if (head.readUInt32BE(8) !== 13 || latin1(head, 12, 16) !== 'IHDR') return null;
  const width = head.readUInt32BE(16);
  const height = head.readUInt32BE(20);
  const depth = head[24];
  const colour = head[25];
  if (![1, 2, 4, 8, 16].includes(depth) || ![0, 2, 3, 4, 6].includes(colour)) return null;
  for (let offset = 8; ; ) {
    const h = await r.read(offset, 8);
    if (h.length < 8) return null;
    const length = h.readUInt32BE(0);
    const type = latin1(h, 4, 8);
    if (!/^[A-Za-z]{4}$/.test(type) || length > 0x7fffffff) return null;
    offset += 12 + length;
    if (offset > r.size) return null;
    if (type === 'IEND') return picture('png', width, height);
  }
}

// JPEG: segments from SOI up to a start-of-frame marker, which holds the size.
async function jpeg(r) {
  const soi = await r.read(0, 3);
  if (soi.length < 3 || soi[0] !== 0xff || soi[1] !== 0xd8 || soi[2] !== 0xff) return null;
  for (let offset = 2; ; ) {
    const h = await r.read(offset, 9);
    if (h.length < 4 || h[0] !== 0xff) return null;
    const marker = h[1];
    if (marker === 0xff) {
      offset += 1; // fill byte
      continue;
    }
    if (marker === 0xd8 || marker === 0xd9 || marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) return null;
    const length = h.readUInt16BE(2);
    if (length < 2) return null;
    const isFrame = marker >= 0xc0 && marker <= 0xcf && ![0xc4, 0xc8, 0xcc].includes(marker);
    if (isFrame) {
      if (h.length < 9 || length < 8) return null;
      return picture('jpg', h.readUInt16BE(7), h.readUInt16BE(5));
    }
    if (marker === 0xda) return null; // image data before any frame header
    offset += 2 + length;
  }
}

// GIF: header, logical screen, optional colour table, then a block.
async function gif(r) {
  const head = await r.read(0, 13);
  if (head.length < 13) return null;
  const sig = latin1(head, 0, 6);
  if (sig !== 'GIF87a' && sig !== 'GIF89a') return null;
  const width = head.readUInt16LE(6);
  const height = head.readUInt16LE(8);
  const flags = head[10];
  const table = flags & 0x80 ? 3 * 2 ** ((flags & 0x07) + 1) : 0;
  const next = await r.read(13 + table, 1);
  if (next.length < 1 || ![0x21, 0x2c, 0x3b].includes(next[0])) return null;
  return picture('gif', width, height);
}

// RIFF container: the declared size must fit the file.
async function riff(r, form) {
  const head = await r.read(0, 12);
  if (head.length < 12 || latin1(head, 0, 4) !== 'RIFF' || latin1(head, 8, 12) !== form) return false;
  const declared = head.readUInt32LE(4) + 8;
  return declared >= 12 && declared <= r.size;
}

async function webp(r) {
  if (!(await riff(r, 'WEBP'))) return null;
  const c = await r.read(12, 30);
  if (c.length < 8) return null;
  const kind = latin1(c, 0, 4);
  const body = c.subarray(8);
  if (kind === 'VP8 ' && body.length >= 10) {
    if (body[3] !== 0x9d || body[4] !== 0x01 || body[5] !== 0x2a) return null;
    return picture('webp', body.readUInt16LE(6) & 0x3fff, body.readUInt16LE(8) & 0x3fff);
  }
  if (kind === 'VP8L' && body.length >= 5) {
    if (body[0] !== 0x2f) return null;
    const bits = body.readUInt32LE(1);
    return picture('webp', (bits & 0x3fff) + 1, ((bits >>> 14) & 0x3fff) + 1);
  }
  if (kind === 'VP8X' && body.length >= 10) {
    return picture('webp', body.readUIntLE(4, 3) + 1, body.readUIntLE(7, 3) + 1);
  }
  return null;
}

async function avi(r) {
  if (!(await riff(r, 'AVI '))) return null;
  const h = await r.read(12, 64);
  if (h.length < 64 || latin1(h, 0, 4) !== 'LIST' || latin1(h, 8, 12) !== 'hdrl' || latin1(h, 12, 16) !== 'avih') return null;
  // The main header (after its 8-byte chunk head) holds the frame size at 32 and 36.
  const width = h.readUInt32LE(20 + 32);
  const height = h.readUInt32LE(20 + 36);
  return width > 0 && height > 0 ? { ext: 'avi', width, height } : null;
}

async function bmp(r) {
  const h = await r.read(0, 30);
  if (h.length < 30 || latin1(h, 0, 2) !== 'BM') return null;
  const fileSize = h.readUInt32LE(2);
  const dataOffset = h.readUInt32LE(10);
  const dib = h.readUInt32LE(14);
  if (fileSize > r.size || dataOffset < 14 + dib || dataOffset >= r.size) return null;
  let width;
  let height;
  let planes;
  let bits;
  if (dib === 12) {
    width = h.readUInt16LE(18);
    height = h.readUInt16LE(20);
    planes = h.readUInt16LE(22);
    bits = h.readUInt16LE(24);
  } else if ([40, 52, 56, 64, 108, 124].includes(dib)) {
    width = h.readInt32LE(18);
    height = Math.abs(h.readInt32LE(22));
    planes = h.readUInt16LE(26);
    bits = h.readUInt16LE(28);
  } else {
    return null;
  }
  if (planes !== 1 || ![1, 4, 8, 16, 24, 32].includes(bits)) return null;
  return picture('bmp', width, height);
}

// ISO base media boxes (MP4, MOV, HEIC) between start and end: each has a
// size of at least 8 and fits, or the walk fails and gives null.
async function boxes(r, start, end) {
  const list = [];
  let offset = start;
  while (offset < end) {
    const h = await r.read(offset, 16);
    if (h.length < 8) return null;
    let size = h.readUInt32BE(0);
    const type = latin1(h, 4, 8);
    let header = 8;
    if (!isFourCC(type)) return null;
    if (size === 1) {
      if (h.length < 16) return null;
      size = Number(h.readBigUInt64BE(8));
      header = 16;
    } else if (size === 0) {
      size = end - offset;
    }
    if (size < header || offset + size > end) return null;
    list.push({ type, start: offset + header, end: offset + size });
    offset += size;
  }
  return list;
}

const HEIC_BRANDS = ['heic', 'heix', 'hevc', 'heim', 'heis', 'mif1', 'msf1'];

async function isoMedia(r) {
  const top = await r.read(0, 12);
  if (top.length < 12 || latin1(top, 4, 8) !== 'ftyp') return null;
  const list = await boxes(r, 0, r.size);
  if (!list || list[0].type !== 'ftyp') return null;
  const brand = latin1(top, 8, 12);
  if (HEIC_BRANDS.includes(brand)) {
    // meta (a full box: 4 bytes of version and flags) > iprp > ipco > ispe.
    const child = async (parent, type, skip = 0) => {
      if (!parent) return null;
      const found = await boxes(r, parent.start + skip, parent.end);
      return found?.find((b) => b.type === type) ?? null;
    };
    const meta = list.find((b) => b.type === 'meta') ?? null;
    const ipco = await child(await child(meta, 'iprp', 4), 'ipco');
    const spatial = await child(ipco, 'ispe');
    if (!spatial) return null;
    const s = await r.read(spatial.start, 12);
    if (s.length < 12) return null;
    return picture('heic', s.readUInt32BE(4), s.readUInt32BE(8));
  }
  if (!list.some((b) => b.type === 'moov' || b.type === 'moof')) return null;
  return { ext: brand === 'qt  ' ? 'mov' : 'mp4' };
}

// WebM: an EBML header whose DocType is "webm".
async function webm(r) {
  const h = await r.read(0, 64);
  if (h.length < 8 || h.readUInt32BE(0) !== 0x1a45dfa3) return null;
  const vint = (buf, at) => {
    const first = buf[at];
    if (first === undefined || first === 0) return null;
    const length = Math.clz32(first) - 23;
    if (at + length > buf.length) return null;
    let value = first & (0xff >> length);
    for (let i = 1; i < length; i++) value = value * 256 + buf[at + i];
    return { value, length };
  };
  const headerSize = vint(h, 4);
  if (!headerSize) return null;
  let at = 4 + headerSize.length;
  const end = Math.min(h.length, at + headerSize.value);
  while (at < end) {
    const idLength = Math.clz32(h[at]) - 23;
    if (idLength < 1 || idLength > 4 || at + idLength > end) return null;
    const id = h.readUIntBE(at, idLength);
    const size = vint(h, at + idLength);
    if (!size) return null;
    const dataAt = at + idLength + size.length;
    if (id === 0x4282) return latin1(h, dataAt, dataAt + size.value) === 'webm' ? { ext: 'webm' } : null;
    at = dataAt + size.value;
  }
  return null;
}

const RECOGNISERS = [png, jpeg, gif, webp, avi, bmp, isoMedia, webm];

// { ext, width?, height? } for a recognised picture or video, else null.
export async function recognise(r) {
  const limited = budgeted(r, READ_BUDGET);
  for (const check of RECOGNISERS) {
    const found = await check(limited);
    if (found) return found;
  }
  return null;
}
