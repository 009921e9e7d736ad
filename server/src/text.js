// Rules for texts people give the service and others read.

// The first `max` characters (code points) of a text: cutting by UTF-16
// units could end it in half a surrogate pair, which has no UTF-8 form.
export function cutToLength(text, max) {
  let units = 0;
  let count = 0;
  for (const ch of text) {
    if (count === max) return text.slice(0, units);
    units += ch.length;
    count += 1;
  }
  return text;
}

// Control and format characters (zero-width spaces, direction overrides,
// NUL, line breaks...) show nothing or turn the text around them: names and
// remarks must not hold them. Joiners inside emoji sequences, and the tag
// characters of a subdivision flag, are part of what an emoji shows.
const EMOJI_JOINER = /(?<=\p{Extended_Pictographic}[\u{FE0F}\u{1F3FB}-\u{1F3FF}]?)\u200D(?=\p{Extended_Pictographic})/gu;
const FLAG_TAGS = /(?<=\u{1F3F4})[\u{E0020}-\u{E007E}]+\u{E007F}/gu;
const UNSHOWN = /[\p{Cc}\p{Cf}\p{Zl}\p{Zp}]/u;

export function hasUnshownCharacters(text) {
  return UNSHOWN.test(text.replace(EMOJI_JOINER, '').replace(FLAG_TAGS, ''));
}
