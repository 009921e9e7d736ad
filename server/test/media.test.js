import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { bufferReader, recognise } from '../src/media.js';
import { GOOD_MEDIA, LOOKALIKES } from './mediaFixtures.js';

describe('recognising pictures and videos by their structure', () => {
  test('each accepted kind, with the picture size read from it', () => {
    for (const [label, bytes, expected] of GOOD_MEDIA) assert.deepEqual(recognise(bufferReader(bytes)), expected, label);
  });

  test('files that only start like one are not recognised', () => {
    for (const [label, bytes] of LOOKALIKES) assert.equal(recognise(bufferReader(bytes)), null, label);
  });
});
