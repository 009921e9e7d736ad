/*
 * Keeps keyboard focus inside an overlay by hanging a small QObject on it that listens to the
 * overlay's events and the application's focus changes. Focus landing elsewhere in the window is
 * pulled back by the same chain walk that serves Tab, and hiding hands it back. That object also
 * marks the widget as an overlay, so when several are open the stacking order decides which trap
 * acts.
 */
#include "shared_ui/focus_trap.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace talvek {

namespace {

constexpr const char* kTrapName = "focusTrap";

bool inside(const QWidget* widget, const QWidget* root) {
    return widget && (widget == root || root->isAncestorOf(widget));
}

bool takesTabFocus(const QWidget* w) {
    // A widget with a focus proxy is skipped because setFocus on it would land on the proxy, which
    // may lie elsewhere.
    return w->isVisible() && w->isEnabled() && !w->focusProxy() &&
           (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// Focus onto the first control of `overlay`, or the overlay itself.
void focusInto(QWidget* overlay) {
    if (!moveFocusWithin(overlay, true)) overlay->setFocus(Qt::OtherFocusReason);
}

// Rides on the overlay (its child) and goes with it. Found by its name (it
// has no meta-object of its own).
class FocusTrap : public QObject {
public:
    // The opener is read here, so the trap has to be set before focus moves into the overlay.
    explicit FocusTrap(QWidget* overlay)
        : QObject(overlay), _opener(overlay->window()->focusWidget()) {
        setObjectName(QString::fromLatin1(kTrapName));
        overlay->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this,
                [this](QWidget*, QWidget* now) { keepInside(now); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* overlay = static_cast<QWidget*>(parent());
        // Closed (not merely hidden with its window): focus goes back
        // before Qt hands it to whatever follows in the window.
        if (watched == overlay && event->type() == QEvent::Hide && overlay->isHidden()) {
            handBack(overlay);
        }
        return false;
    }

private:
    void keepInside(QWidget* now) {
        auto* overlay = static_cast<QWidget*>(parent());
        // Null means nothing in the application has focus now; focus in another window is left
        // alone too.
        if (!now || inside(now, overlay) || now->window() != overlay->window()) return;
        if (topmostOverlay(overlay->window()) == overlay) focusInto(overlay);
    }

    void handBack(QWidget* overlay) {
        QWidget* window = overlay->window();
        const QWidget* had = window->focusWidget();
        // Focus already sits on a control outside the overlay, so it is not taken from there.
        if (had && !inside(had, overlay)) return;
        // The closing overlay already counts as hidden, so this can only find another one.
        QWidget* top = topmostOverlay(window);
        QWidget* opener = _opener;
        if (opener && opener->isVisible() && opener->isEnabled() && opener->window() == window &&
            (!top || inside(opener, top))) {
            opener->setFocus(Qt::OtherFocusReason);
        } else if (top) {
            focusInto(top);
        }
    }

    QPointer<QWidget> _opener;
};

bool hasTrap(const QWidget* overlay) {
    const QObject* trap =
        overlay->findChild<QObject*>(QString::fromLatin1(kTrapName), Qt::FindDirectChildrenOnly);
    return dynamic_cast<const FocusTrap*>(trap) != nullptr;
}

}  // namespace

void trapFocus(QWidget* overlay) {
    if (!hasTrap(overlay)) new FocusTrap(overlay);
}

bool moveFocusWithin(QWidget* overlay, bool next) {
    QWidget* start = QApplication::focusWidget();
    if (!inside(start, overlay)) start = overlay;
    QWidget* w = start;
    // The focus chain is a ring through the whole window. With A and B inside and focus on B, next
    // steps over the outside widgets and reaches A. The start is tested last, so a lone control
    // keeps focus.
    do {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (w != overlay && inside(w, overlay) && takesTabFocus(w)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (w && w != start);
    return false;
}

QWidget* topmostOverlay(QWidget* window) {
    const QObjectList& children = window->children();
    // Qt keeps sibling widgets in stacking order, the last on top.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* w = qobject_cast<QWidget*>(*it);
        if (w && !w->isHidden() && hasTrap(w)) return w;
    }
    return nullptr;
}

}  // namespace talvek
