// Files made to cost a recogniser as much as possible: a HEIF brand over
// levels of empty boxes, a JPEG start followed by fill bytes, and a PNG
// header followed by empty chunks. Each is about 3 MB and none is a picture.
const u32be = (n) => {
  const b = Buffer.alloc(4);
  b.writeUInt32BE(n);
  return b;
};
const box = (type, ...parts) => {
  const body = Buffer.concat(parts);
  return Buffer.concat([u32be(8 + body.length), Buffer.from(type, 'latin1'), body]);
};
const empties = (n) => {
  const one = Buffer.from([0, 0, 0, 8, 0x66, 0x72, 0x65, 0x65]); // an empty "free" box
  return Buffer.concat(Array(n).fill(one));
};

// ftyp heic, then meta > iprp > ipco, each level holding ~99,000 empty boxes
// beside the next level (and no "ispe" at the bottom).
export function heifOfEmptyBoxes(perLevel = 99_000) {
  const ipco = box('ipco', empties(perLevel));
  const iprp = box('iprp', ipco, empties(perLevel));
  const meta = box('meta', u32be(0), iprp, empties(perLevel));
  const ftyp = box('ftyp', Buffer.from('heic', 'latin1'), u32be(0), Buffer.from('mif1heic', 'latin1'));
  return Buffer.concat([ftyp, meta, empties(perLevel)]);
}

export function jpegOfFillBytes(size = 3 * 1024 * 1024) {
  const out = Buffer.alloc(size, 0xff);
  out[1] = 0xd8;
  return out;
}

export function pngOfEmptyChunks(size = 3 * 1024 * 1024) {
  const head = Buffer.from('89504e470d0a1a0a0000000d49484452000000010000000108020000009077 53de'.replace(/ /g, ''), 'hex');
  const empty = Buffer.from([0, 0, 0, 0, 0x74, 0x45, 0x58, 0x74, 0, 0, 0, 0]); // an empty tEXt chunk
  const count = Math.floor((size - head.length) / empty.length);
  return Buffer.concat([head, ...Array(count).fill(empty)]);
}

export const CRAFTED = [
  ['HEIF brand over empty boxes', heifOfEmptyBoxes],
  ['JPEG fill bytes', jpegOfFillBytes],
  ['PNG empty chunks', pngOfEmptyChunks],
];
