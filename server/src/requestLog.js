// The log of recent requests that test control shows: what each client sent
// (method, path, query, headers, body) and the status it got. It holds the
// last 1000 requests within a byte budget (the oldest go first); a large body
// is kept as a marker with its size, as the socket journal keeps arguments.
import { keptCopy } from './journalCopy.js';

const LOG_REQUESTS = 1000;
export const REQUEST_LOG_BYTES = 2 * 1024 * 1024;

export class RequestLog {
  constructor() {
    this.entries = [];
    this.lastSeq = 0;
    this.bytes = 0;
  }

  note(entry) {
    const body = keptCopy(entry.body);
    const kept = { seq: ++this.lastSeq, ...entry, body: body.value };
    // Headers and query are bounded by the HTTP parser; the body by the copy above.
    const bytes = JSON.stringify({ ...kept, body: null }).length + body.bytes;
    Object.defineProperty(kept, 'bytes', { value: bytes, enumerable: false });
    this.entries.push(kept);
    this.bytes += bytes;
    while (this.entries.length > LOG_REQUESTS || this.bytes > REQUEST_LOG_BYTES) this.bytes -= this.entries.shift().bytes;
  }

  since(seq, pathPrefix) {
    return this.entries.filter((r) => r.seq > seq && r.path.startsWith(pathPrefix));
  }

  clear() {
    this.entries = [];
    this.bytes = 0;
  }
}
