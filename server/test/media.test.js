import assert from 'node:assert/strict';
import { rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { bufferReader, READ_BUDGET, recognise, recogniseFile } from '../src/media.js';
import { freshDataDir } from './helpers.js';
import { CRAFTED, GOOD_MEDIA, LOOKALIKES, pngOfChunks } from './mediaFixtures.js';

// A reader that counts what it is asked for.
function counting(bytes) {
  const inner = bufferReader(bytes);
  const reader = { size: inner.size, reads: 0, read: (offset, length) => ((reader.reads += 1), inner.read(offset, length)) };
  return reader;
}

describe('recognising pictures and videos by their structure', () => {
  test('each accepted kind, with the picture size read from it', async () => {
    for (const [label, bytes, expected] of GOOD_MEDIA) assert.deepEqual(await recognise(bufferReader(bytes)), expected, label);
  });

  test('files that only start like one are not recognised', async () => {
    for (const [label, bytes] of LOOKALIKES) assert.equal(await recognise(bufferReader(bytes)), null, label);
  });

  test('a large picture in small chunks is still read to its end', async () => {
    const big = pngOfChunks(2560, 8192);
    assert.ok(big.length > 20 * 1024 * 1024);
    assert.deepEqual(await recognise(bufferReader(big)), { ext: 'png', width: 1, height: 1 });
  });

  // Files made to cost as much as possible: one fixed budget of reads for
  // all levels of a file, and the event loop free to serve others meanwhile.
  test('crafted files are given up within the read budget, without holding the event loop', async () => {
    const dir = freshDataDir();
    try {
      for (const [label, make] of CRAFTED) {
        const bytes = make();
        const reader = counting(bytes);
        assert.equal(await recognise(reader), null, label);
        assert.ok(reader.reads <= READ_BUDGET, `${label}: ${reader.reads} reads`);

        const file = path.join(dir, 'crafted');
        writeFileSync(file, bytes);
        let longest = 0;
        let last = performance.now();
        const ticker = setInterval(() => {
          const now = performance.now();
          longest = Math.max(longest, now - last);
          last = now;
        }, 1);
        assert.equal(await recogniseFile(file), null, label);
        clearInterval(ticker);
        // Generous for a loaded machine: an unbudgeted walk held it for seconds.
        assert.ok(longest < 100, `${label}: the event loop was held for ${longest.toFixed(0)} ms`);
      }
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
