#pragma once

// Windows API only (no Qt), so that it also builds with a cross compiler.

#include <cstddef>

namespace talvek::win {

// Writes a block of `size` bytes in place.
using FillBlock = void (*)(unsigned char* block, void* context);

// Allocates a movable global block of `size` bytes, lets `fill` write it
// while locked, and publishes it on the clipboard as CF_DIB (no owner
// window). True once the system owns the block; false when allocating,
// locking, opening the clipboard or setting the data failed, and then the
// block is freed.
bool publishClipboardDib(std::size_t size, FillBlock fill, void* context);

}  // namespace talvek::win
