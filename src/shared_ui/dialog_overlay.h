#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

#include "core/async/deferred.h"

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace talvek {

// A modal dialog inside the window: a dimmed barrier over everything and a
// white card in the middle. The barrier takes every click; the dialog closes
// with a result (-1 when dismissed) and deletes itself. It is dismissed too
// when the widget that opened it or its window goes.
class DialogOverlay : public QWidget {
    Q_OBJECT
public:
    // Over the window of `context`.
    DialogOverlay(QWidget* context, int cardWidth = 360);
    ~DialogOverlay() override;

    QVBoxLayout* body() const { return _body; }
    QWidget* card() const { return _card; }
    // A title in bold.
    void addTitle(const QString& title);
    // Buttons along the foot, right-aligned; each closes with its result.
    QPushButton* addButton(const QString& label, int result, bool primary, bool danger = false);

    void done(int result);
    // The result once closed (awaited by the caller). It comes at once
    // when the dialog closes; on -1 (dismissed, perhaps because the asking
    // view went) the caller touches nothing of its own.
    QCoro::Task<int> result();

signals:
    void finished(int result);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _card;
    QVBoxLayout* _body;
    QWidget* _buttons = nullptr;
    bool _done = false;
    int _result = -1;
    Deferred<int> _answer;
};

// A confirmation: title, text, "取消" answering no and a confirming button
// (red when destructive) answering yes.
QCoro::Task<bool> confirmDialog(QWidget* context, QString title, QString text, QString confirmLabel,
                                bool destructive);

// The dialog currently open over `context`'s window, if any (tests).
DialogOverlay* openDialog(QWidget* context);

}  // namespace talvek
