#pragma once

namespace talvek {

// The initial letter (A to Z) of a common Han character's reading in pinyin,
// as Chinese address books group names; 0 for any other character and for
// the rarer Han characters, which the table does not cover.
char hanInitial(char32_t codePoint);

}  // namespace talvek
