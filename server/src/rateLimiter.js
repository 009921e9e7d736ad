// Per-user limits on actions that cost the service or bother other people
// (sends, friend requests, reports, uploads): at most `limit` within each
// window, which starts at the first action after the last window ended.
export class RateLimiter {
  constructor({ limit, windowMs, maxKeys = 100_000 }) {
    this.limit = limit;
    this.windowMs = windowMs;
    this.maxKeys = maxKeys;
    this.windows = new Map(); // key -> { start, count }
  }

  // Counts one action; returns 0 when allowed, else the seconds to wait.
  take(key, now) {
    let w = this.windows.get(key);
    if (!w || now - w.start >= this.windowMs || now < w.start) {
      if (this.windows.size >= this.maxKeys) this.#dropEnded(now);
      w = { start: now, count: 0 };
      this.windows.set(key, w);
    }
    if (w.count >= this.limit) return Math.max(1, Math.ceil((w.start + this.windowMs - now) / 1000));
    w.count += 1;
    return 0;
  }

  #dropEnded(now) {
    for (const [key, w] of this.windows) if (now - w.start >= this.windowMs) this.windows.delete(key);
  }
}
