import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { HashGate } from '../src/hashGate.js';

describe('hash gate', () => {
  test('runs a few at once, queues a few more, refuses the rest at once; a failing task frees its slot', async () => {
    const gate = new HashGate({ concurrency: 2, queue: 1 });
    let running = 0;
    let most = 0;
    const releases = [];
    const task = (fail = false) => () =>
      new Promise((resolve, reject) => {
        running += 1;
        most = Math.max(most, running);
        releases.push(() => {
          running -= 1;
          if (fail) reject(new Error('hash failed'));
          else resolve('done');
        });
      });
    const first = gate.run(task(true));
    const second = gate.run(task());
    const queued = gate.run(task());
    await assert.rejects(gate.run(task()), (err) => err.status === 503 && err.code === 'SERVER_BUSY' && err.extra.retryAfter > 0);
    assert.equal(releases.length, 2, 'the queued task waits for a slot');
    releases[0]();
    await assert.rejects(first, /hash failed/);
    await new Promise((r) => setImmediate(r));
    assert.equal(releases.length, 3, 'the queued task took the freed slot');
    releases[1]();
    releases[2]();
    assert.deepEqual(await Promise.all([second, queued]), ['done', 'done']);
    assert.equal(most, 2);
    assert.equal(await gate.run(async () => 'free again'), 'free again');
  });
});
