#pragma once

// Included by every service API header. Widgets never call the service: a
// change of data is a controller operation, which also reloads what the change
// makes stale. The widget libraries compile with TALVEK_WIDGETS, so an include
// of an API header from a view, a shared widget or the application's screens
// stops the build here (scripts/check-layout says the same before any build).
#ifdef TALVEK_WIDGETS
#error "widgets do not include service API headers: call a controller operation instead"
#endif
