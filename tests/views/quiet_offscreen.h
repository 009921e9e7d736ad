#pragma once

#include <QString>
#include <QtGlobal>

namespace talvek::test {

// Qt's offscreen platform warns whenever a fixed-size top-level window is
// shown; that says nothing about the code under test. Everything else still
// reaches the test runner.
inline void quietOffscreen() {
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (message.contains(QLatin1String("does not support propagateSizeHints"))) return;
            if (previous) previous(type, context, message);
        });
}

}  // namespace talvek::test
