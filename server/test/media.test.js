import assert from 'node:assert/strict';
import { rmSync, writeFileSync } from 'node:fs';
import { open } from 'node:fs/promises';
import path from 'node:path';
import { describe, test } from 'node:test';
import { bufferReader, fileReader, READ_BUDGET, recognise } from '../src/media.js';
import { freshDataDir } from './helpers.js';
import { CRAFTED, GOOD_MEDIA, LOOKALIKES, pngOfChunks } from './mediaFixtures.js';

// A reader that counts what it is asked for.
function counting(inner) {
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
  // all levels of a file, and the event loop free to serve others meanwhile
  // (counted in reads between two turns of the loop, not in time, which a
  // loaded machine would blur).
  test('crafted files are given up within the read budget, in small slices of the event loop', async () => {
    const dir = freshDataDir();
    try {
      for (const [label, make] of CRAFTED) {
        const file = path.join(dir, 'crafted');
        writeFileSync(file, make());
        const handle = await open(file, 'r');
        const reader = counting(fileReader(handle, (await handle.stat()).size));
        let turnAt = 0;
        let longestSlice = 0;
        let watching = true;
        const watch = () => {
          longestSlice = Math.max(longestSlice, reader.reads - turnAt);
          turnAt = reader.reads;
          if (watching) setImmediate(watch);
        };
        setImmediate(watch);
        const found = await recognise(reader);
        watching = false;
        await handle.close();
        assert.equal(found, null, label);
        assert.ok(reader.reads <= READ_BUDGET, `${label}: ${reader.reads} reads`);
        assert.ok(longestSlice <= 256, `${label}: ${longestSlice} reads without letting others in`);
      }
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
