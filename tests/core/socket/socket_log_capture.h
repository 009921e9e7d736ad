/*
 * Swaps in a process-wide Qt message handler while an object lives and puts the earlier one back
 * afterwards, so tests can read what was logged.
 */
#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QStringList>

// Collects the real-time link's log lines (category talvek.socket) while it
// lives, and prints none of them.
class SocketLogCapture {
public:
    SocketLogCapture() {
        QLoggingCategory::setFilterRules(QStringLiteral("talvek.socket.debug=true"));
        // The handler is a plain function pointer and cannot capture this, so it finds the list
        // through a static; one capture may live at a time.
        s_lines = &lines;
        _previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext& ctx, const QString& msg) {
                if (s_lines && QByteArray(ctx.category) == "talvek.socket") s_lines->append(msg);
            });
    }
    ~SocketLogCapture() {
        qInstallMessageHandler(_previous);
        s_lines = nullptr;
        QLoggingCategory::setFilterRules(QStringLiteral("talvek.socket.debug=false"));
    }
    SocketLogCapture(const SocketLogCapture&) = delete;
    SocketLogCapture& operator=(const SocketLogCapture&) = delete;

    bool has(const QString& line) const { return lines.contains(line); }

    QStringList lines;

private:
    static inline QStringList* s_lines = nullptr;
    QtMessageHandler _previous;
};
