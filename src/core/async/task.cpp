/*
 * Reports the exceptions that guarded() catches from detached tasks.
 */
#include "core/async/task.h"

#include <QtGlobal>

namespace talvek::detail {

void reportEscape(LogCategory category, const char* what) {
    qCWarning(category) << "a task left running ended with an exception:" << what;
    // Any non-empty value ends the program, even "0".
    if (!qEnvironmentVariableIsEmpty("TALVEK_FATAL_ESCAPES")) {
        qFatal("an exception escaped a task left running (TALVEK_FATAL_ESCAPES is set)");
    }
}

}  // namespace talvek::detail
