import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { cutToLength } from '../src/text.js';

describe('texts', () => {
  test('cutting counts characters, so a pair of UTF-16 units is never split', () => {
    for (const [text, max, expected] of [
      ['abc', 2, 'ab'],
      ['abc', 3, 'abc'],
      ['abc', 5, 'abc'],
      ['😀😀😀', 2, '😀😀'],
      ['a😀', 1, 'a'],
      ['a😀b', 2, 'a😀'],
      ['岚舟😀', 2, '岚舟'],
      ['', 3, ''],
    ]) {
      assert.equal(cutToLength(text, max), expected, `${text} to ${max}`);
    }
  });
});
