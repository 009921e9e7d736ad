import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { FailureCounter } from '../src/failureCounter.js';

describe('failure counter', () => {
  const MINUTE = 60_000;

  test('locks at the limit for the lock time, counted from the failure that reached it', () => {
    const c = new FailureCounter({ limit: 3, windowMs: 10 * MINUTE });
    c.note('k', 0);
    c.note('k', MINUTE);
    assert.equal(c.lockedFor('k', MINUTE), 0);
    c.note('k', 9 * MINUTE);
    assert.equal(c.lockedFor('k', 9 * MINUTE), 10 * MINUTE);
    assert.equal(c.lockedFor('k', 19 * MINUTE - 1), 1);
    assert.equal(c.lockedFor('k', 19 * MINUTE), 0);
    // Failures older than the window no longer count.
    const d = new FailureCounter({ limit: 2, windowMs: MINUTE });
    d.note('k', 0);
    d.note('k', MINUTE + 1);
    assert.equal(d.lockedFor('k', MINUTE + 1), 0);
  });

  test('many other keys never push out a lock that is still running', () => {
    const c = new FailureCounter({ limit: 2, windowMs: MINUTE, maxKeys: 100 });
    c.note('victim', 0);
    c.note('victim', 1);
    for (let i = 0; i < 10_000; i++) c.note(`other${i}`, 2 + i / 1000);
    assert.ok(c.lockedFor('victim', 20) > 0);
    assert.ok(c.size <= 101);
    // Once stale, keys make room again.
    c.note('late', 2 * MINUTE);
    assert.ok(c.size <= 100);
  });
});
