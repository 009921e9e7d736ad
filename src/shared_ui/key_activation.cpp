/*
 * Turns a plain Return or keypad Enter press on the focused, enabled button into a click, using
 * one event filter on the application object.
 */
#include "shared_ui/key_activation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

namespace talvek {

namespace {

class EnterActivates : public QObject {
public:
    explicit EnterActivates(QObject* parent) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        // Keypad Enter arrives with KeypadModifier set, so that bit is dropped first; Ctrl+Enter
        // still passes through.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || mods != Qt::NoModifier || !button->hasFocus() || !button->isEnabled()) {
            return false;
        }
        // One activation per press, as with Space: a held key does not repeat.
        if (!key->isAutoRepeat()) button->click();
        // A repeat is swallowed too, so a held key goes no further.
        return true;
    }
};

}  // namespace

void activateButtonsWithEnter() {
    static bool installed = false;
    // The flag is set only once qApp exists, so a call made too early can be repeated.
    if (installed || !qApp) return;
    installed = true;
    qApp->installEventFilter(new EnterActivates(qApp));
}

}  // namespace talvek
