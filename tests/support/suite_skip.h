#pragma once

#include <QtGlobal>
#include <QtTest>

// Suites that need something outside the program (the reference service, an
// X server, a session bus) skip where it is missing, so that a developer
// without it still runs the rest. scripts/test sets TALVEK_TEST_NO_SKIPS: it
// installs and starts all of them, so a missing one there is a broken set-up
// and fails the run instead of passing quietly.

namespace talvek::test {

inline bool skipsAllowed() {
    return qEnvironmentVariableIsEmpty("TALVEK_TEST_NO_SKIPS");
}

}  // namespace talvek::test

// Skips the whole suite (call it in initTestCase), or fails it where no skip
// is allowed.
#define TALVEK_SKIP_SUITE(reason)                                                    \
    do {                                                                             \
        const QByteArray talvekSkipReason = QByteArray(reason);                      \
        if (::talvek::test::skipsAllowed()) QSKIP(talvekSkipReason.constData());     \
        QFAIL(QByteArray("cannot run here: " + talvekSkipReason +                    \
                         " (TALVEK_TEST_NO_SKIPS is set: scripts/test provides it)") \
                  .constData());                                                     \
    } while (false)
