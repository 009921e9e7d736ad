// Small but well-formed pictures and videos of every accepted kind, and
// look-alikes that only start like one.
import { TINY_PNG } from './helpers.js';

const u32be = (n) => {
  const b = Buffer.alloc(4);
  b.writeUInt32BE(n);
  return b;
};
const u32le = (n) => {
  const b = Buffer.alloc(4);
  b.writeUInt32LE(n);
  return b;
};
const box = (type, ...parts) => {
  const body = Buffer.concat(parts);
  return Buffer.concat([u32be(8 + body.length), Buffer.from(type, 'latin1'), body]);
};
const riff = (form, ...parts) => {
  const body = Buffer.concat([Buffer.from(form, 'latin1'), ...parts]);
  return Buffer.concat([Buffer.from('RIFF'), u32le(body.length), body]);
};
const chunk = (type, body) => Buffer.concat([Buffer.from(type, 'latin1'), u32le(body.length), body]);

const jpeg = Buffer.concat([
  Buffer.from([0xff, 0xd8]),
  Buffer.from([0xff, 0xe0, 0x00, 0x10]), Buffer.from('JFIF\0'), Buffer.alloc(9),
  Buffer.from([0xff, 0xc0, 0x00, 0x11, 0x08, 0x00, 0x02, 0x00, 0x03, 0x03]), Buffer.alloc(9),
  Buffer.from([0xff, 0xd9]),
]);
const gif = Buffer.concat([
  Buffer.from('GIF89a'), Buffer.from([4, 0, 5, 0, 0, 0, 0]),
  Buffer.from([0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b]),
]);
const bmpHeader = Buffer.alloc(54);
bmpHeader.write('BM', 0, 'latin1');
bmpHeader.writeUInt32LE(58, 2);
bmpHeader.writeUInt32LE(54, 10);
bmpHeader.writeUInt32LE(40, 14);
bmpHeader.writeInt32LE(1, 18);
bmpHeader.writeInt32LE(-1, 22);
bmpHeader.writeUInt16LE(1, 26);
bmpHeader.writeUInt16LE(24, 28);
const bmp = Buffer.concat([bmpHeader, Buffer.alloc(4)]);
const webp = riff('WEBP', chunk('VP8L', Buffer.concat([Buffer.from([0x2f]), u32le((7 - 1) | ((6 - 1) << 14)), Buffer.from([0, 0, 0])])));
const ftyp = (brand) => box('ftyp', Buffer.from(brand, 'latin1'), u32be(0), Buffer.from(`${brand}isom`, 'latin1'));
const mp4 = Buffer.concat([ftyp('isom'), box('moov', box('mvhd', Buffer.alloc(100))), box('mdat', Buffer.alloc(16))]);
const mov = Buffer.concat([ftyp('qt  '), box('moov', Buffer.alloc(8))]);
const ispe = box('ispe', u32be(0), u32be(640), u32be(480));
const heic = Buffer.concat([ftyp('heic'), box('meta', u32be(0), box('hdlr', Buffer.alloc(24)), box('iprp', box('ipco', ispe)))]);
const webm = Buffer.concat([
  Buffer.from([0x1a, 0x45, 0xdf, 0xa3, 0x8b]),
  Buffer.from([0x42, 0x86, 0x81, 0x01]),
  Buffer.from([0x42, 0x82, 0x84]), Buffer.from('webm'),
  Buffer.alloc(32),
]);
const avih = Buffer.alloc(56);
avih.writeUInt32LE(320, 32);
avih.writeUInt32LE(240, 36);
const avi = riff('AVI ', chunk('LIST', Buffer.concat([Buffer.from('hdrl'), chunk('avih', avih)])), Buffer.alloc(16));

// [label, bytes, {ext, width?, height?}]
export const GOOD_MEDIA = [
  ['png', TINY_PNG, { ext: 'png', width: 1, height: 1 }],
  ['jpeg', jpeg, { ext: 'jpg', width: 3, height: 2 }],
  ['gif', gif, { ext: 'gif', width: 4, height: 5 }],
  ['bmp (top-down)', bmp, { ext: 'bmp', width: 1, height: 1 }],
  ['webp (lossless)', webp, { ext: 'webp', width: 7, height: 6 }],
  ['heic', heic, { ext: 'heic', width: 640, height: 480 }],
  ['mp4', mp4, { ext: 'mp4' }],
  ['mov', mov, { ext: 'mov' }],
  ['webm', webm, { ext: 'webm' }],
  ['avi', avi, { ext: 'avi', width: 320, height: 240 }],
];

const html = Buffer.from('<html><body><script>alert(document.cookie)</script></body></html>'.repeat(2));

// [label, bytes]: each starts like an accepted kind and is not one.
export const LOOKALIKES = [
  ['PNG signature then HTML', Buffer.concat([TINY_PNG.subarray(0, 8), html])],
  ['PNG cut before its end', TINY_PNG.subarray(0, TINY_PNG.length - 12)],
  ['JPEG start then HTML', Buffer.concat([Buffer.from([0xff, 0xd8, 0xff]), html])],
  ['GIF header then HTML', Buffer.concat([Buffer.from('GIF89a'), html])],
  ['"BM" then HTML', Buffer.concat([Buffer.from('BM'), html])],
  ['RIFF WEBP then HTML', Buffer.concat([Buffer.from('RIFF'), u32le(200), Buffer.from('WEBP'), html])],
  ['ftyp at 4 then HTML', Buffer.concat([Buffer.from('\0\0\0\x18ftypisom', 'latin1'), html])],
  ['ftyp box and zeros, no movie', Buffer.concat([ftyp('isom'), Buffer.alloc(64)])],
  ['HEIC brand without a size', Buffer.concat([ftyp('heic'), box('meta', u32be(0))])],
  ['EBML magic then HTML', Buffer.concat([Buffer.from([0x1a, 0x45, 0xdf, 0xa3]), html])],
  ['RIFF AVI then HTML', Buffer.concat([Buffer.from('RIFF'), u32le(html.length + 4), Buffer.from('AVI '), html])],
];

// A PNG of `count` IDAT chunks of `size` bytes each (zeros: the walk reads
// only the chunk heads), as encoders write large pictures.
export function pngOfChunks(count, size) {
  const head = TINY_PNG.subarray(0, 33);
  const idat = Buffer.concat([u32be(size), Buffer.from('IDAT', 'latin1'), Buffer.alloc(size + 4)]);
  return Buffer.concat([head, ...Array(count).fill(idat), TINY_PNG.subarray(TINY_PNG.length - 12)]);
}

// Files made to cost a recogniser as much as possible, each about 3 MB and
// none a picture: a HEIF brand over levels of empty boxes, a JPEG start
// followed by fill bytes, a PNG header followed by empty chunks.
const emptyBoxes = (n) => Buffer.concat(Array(n).fill(box('free')));

function heifOfEmptyBoxes(perLevel = 99_000) {
  // meta > iprp > ipco, each level holding ~99,000 empty boxes beside the next (and no "ispe").
  const ipco = box('ipco', emptyBoxes(perLevel));
  const iprp = box('iprp', ipco, emptyBoxes(perLevel));
  const meta = box('meta', u32be(0), iprp, emptyBoxes(perLevel));
  return Buffer.concat([ftyp('heic'), meta, emptyBoxes(perLevel)]);
}

function jpegOfFillBytes(size = 3 * 1024 * 1024) {
  const out = Buffer.alloc(size, 0xff);
  out[1] = 0xd8;
  return out;
}

function pngOfEmptyChunks(size = 3 * 1024 * 1024) {
  const empty = Buffer.concat([u32be(0), Buffer.from('tEXt', 'latin1'), Buffer.alloc(4)]);
  return Buffer.concat([TINY_PNG.subarray(0, 33), ...Array(Math.floor((size - 33) / 12)).fill(empty)]);
}

// [label, () => bytes]
export const CRAFTED = [
  ['HEIF brand over empty boxes', heifOfEmptyBoxes],
  ['JPEG fill bytes', jpegOfFillBytes],
  ['PNG empty chunks', pngOfEmptyChunks],
];
