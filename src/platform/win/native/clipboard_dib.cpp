/*
 * Hands one filled memory block to the Windows clipboard. The block is complete and unlocked
 * before the clipboard is opened, so other programs are shut out only briefly and a failed
 * allocation leaves the old content in place.
 */
#include "platform/win/native/clipboard_dib.h"

#include <windows.h>

namespace talvek::win {

bool publishClipboardDib(std::size_t size, FillBlock fill, void* context) {
    if (size == 0 || fill == nullptr) return false;
    // SetClipboardData() requires movable memory.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (block == nullptr) return false;
    void* data = GlobalLock(block);
    if (data == nullptr) {
        GlobalFree(block);
        return false;
    }
    fill(static_cast<unsigned char*>(data), context);
    GlobalUnlock(block);
    if (!OpenClipboard(nullptr)) {
        GlobalFree(block);
        return false;
    }
    EmptyClipboard();
    const bool owned = SetClipboardData(CF_DIB, block) != nullptr;
    CloseClipboard();
    // Once set, the system owns the block; otherwise it is still ours.
    if (!owned) GlobalFree(block);
    return owned;
}

}  // namespace talvek::win
