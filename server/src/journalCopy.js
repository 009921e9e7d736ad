// Copies of what clients sent, kept for test control (the socket journal and
// the request log). No journal may become a way to fill the service's
// memory: a small value is kept as it came, a large one as a marker with its
// size and the start of its text.
const KEPT_VALUE_BYTES = 2048;

// The first characters of a text as a text of its own: a slice would keep
// the whole (possibly huge) original alive.
export function copyOfStart(text, length) {
  return Buffer.from(text.slice(0, length), 'utf8').toString('utf8');
}

function clipped(value) {
  if (Buffer.isBuffer(value) || ArrayBuffer.isView(value) || value instanceof ArrayBuffer) {
    return { binary: true, bytes: value.byteLength };
  }
  let text;
  try {
    text = JSON.stringify(value);
  } catch {
    return { unserialisable: true };
  }
  if (text === undefined) return null;
  if (text.length <= KEPT_VALUE_BYTES) return { value, bytes: text.length };
  const preview = copyOfStart(text, 256);
  return { value: { truncated: true, bytes: text.length, preview }, bytes: 320 };
}

// The copy to keep of one value, and about how many bytes it holds.
export function keptCopy(value) {
  const c = clipped(value);
  return c && 'value' in c ? c : { value: c, bytes: 64 };
}
