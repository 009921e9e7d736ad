#pragma once

// Windows API only (no Qt), so that it also builds with a cross compiler.

namespace talvek::win {

// Whether the user takes notifications now: false under quiet hours or
// Focus Assist, a presentation, or a full-screen program (the shell's user
// notification state); true when the shell cannot tell.
bool acceptsNotifications();

}  // namespace talvek::win
