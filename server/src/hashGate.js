// Password hashing runs on the thread pool that file access shares: a flood
// of sign-ins must not take it over. At most `concurrency` hashes run at
// once and `queue` more wait their turn; anything beyond is refused at once
// with a retry-later answer, costing nothing.
import { HttpError } from './errors.js';

export class HashGate {
  constructor({ concurrency = 2, queue = 16 } = {}) {
    this.concurrency = concurrency;
    this.queue = queue;
    this.running = 0;
    this.waiting = [];
  }

  async run(task) {
    if (this.running >= this.concurrency) {
      if (this.waiting.length >= this.queue) {
        throw new HttpError(503, '服务器繁忙，请稍后再试', 'SERVER_BUSY', { retryAfter: 1 });
      }
      await new Promise((resolve) => this.waiting.push(resolve));
    } else {
      this.running += 1;
    }
    try {
      return await task();
    } finally {
      // The slot passes straight to the next in line, if any.
      const next = this.waiting.shift();
      if (next) next();
      else this.running -= 1;
    }
  }
}
