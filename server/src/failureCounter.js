// Counts failures per key (a sign-in account, a name tried) and locks a key
// that failed too often. Memory stays bounded however many keys are tried,
// but a key whose lock is still running is never forgotten to make room.
export class FailureCounter {
  constructor({ limit, windowMs, lockMs = windowMs, maxKeys = 10_000 }) {
    this.limit = limit;
    this.windowMs = windowMs;
    this.lockMs = lockMs;
    this.maxKeys = maxKeys;
    this.entries = new Map(); // key -> { since, count, lockedUntil }, oldest first
  }

  // Milliseconds until the key may try again; 0 when it is not locked.
  lockedFor(key, now) {
    const entry = this.entries.get(key);
    return entry && entry.lockedUntil > now ? entry.lockedUntil - now : 0;
  }

  note(key, now) {
    let entry = this.entries.get(key);
    if (!entry || (entry.lockedUntil <= now && now - entry.since > this.windowMs)) {
      this.entries.delete(key);
      entry = { since: now, count: 0, lockedUntil: 0 };
      this.entries.set(key, entry);
    }
    entry.count += 1;
    if (entry.count >= this.limit && entry.lockedUntil <= now) entry.lockedUntil = now + this.lockMs;
    if (this.entries.size > this.maxKeys) this.#makeRoom(now);
  }

  clear(key) {
    this.entries.delete(key);
  }

  get size() {
    return this.entries.size;
  }

  // Stale keys go first, then the oldest unlocked ones; running locks stay.
  #makeRoom(now) {
    for (const [key, entry] of this.entries) {
      if (entry.lockedUntil <= now && now - entry.since > this.windowMs) this.entries.delete(key);
    }
    for (const [key, entry] of this.entries) {
      if (this.entries.size <= this.maxKeys) break;
      if (entry.lockedUntil <= now) this.entries.delete(key);
    }
  }
}
