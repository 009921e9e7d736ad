#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "core/async/clock.h"

namespace talvek {

// A short message in a white card over a dimmed window, closing itself after
// its duration or on a click on the dimmed barrier around the card. Several may be open at once,
// each above the earlier ones.
class Toast : public QWidget {
    Q_OBJECT
public:
    Toast(QWidget* window, const QString& message, int durationMs, bool isError);

    QString message() const { return _message; }
    bool isError() const { return _isError; }

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void dismiss();

    QString _message;
    bool _isError;
    QWidget* _card;
    Timer _timer;
};

// Shows a toast over the window of `context`. Nothing is shown when the
// context is gone or no longer on screen. Returns the toast (or null) for
// callers that want to follow it; nobody needs to wait for it.
QPointer<Toast> showAppToast(QWidget* context, const QString& message, int durationMs = 400,
                             bool isError = false);
QPointer<Toast> showAppError(QWidget* context, const QString& message);

}  // namespace talvek
