import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { cutToLength, hasUnshownCharacters } from '../src/text.js';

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

  test('names may hold emoji and CJK, never characters that show nothing', () => {
    for (const [label, text, unshown] of [
      ['CJK and Latin', '岚舟 Talvek 群', false],
      ['emoji with a skin tone', '👍🏽 好', false],
      ['family (joined emoji)', '👨‍👩‍👧 家', false],
      ['rainbow flag (selector and joiner)', '🏳️‍🌈', false],
      ['joined emoji after a skin tone', '👩🏽‍💻', false],
      ['subdivision flag (tag characters)', '🏴󠁧󠁢󠁳󠁣󠁴󠁿', false],
      ['keycap', '1️⃣', false],
      ['only zero-width and direction characters', '\u200b\u200e\u202e\u2066', true],
      ['a joiner between letters', 'a\u200db', true],
      ['a joiner after an emoji, before a letter', '😀\u200da', true],
      ['NUL', 'a\u0000b', true],
      ['a line break', 'a\nb', true],
      ['a line separator', 'a\u2028b', true],
      ['a right-to-left override', 'abc\u202egpj.exe', true],
      ['a byte order mark', '\ufeffname', true],
      ['stray tag characters', 'a\u{E0041}', true],
    ]) {
      assert.equal(hasUnshownCharacters(text), unshown, label);
    }
  });
});
