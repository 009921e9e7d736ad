#include "shared_ui/overlay_owner.h"

#include <QApplication>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace talvek {

namespace {

// Rides on the overlay (its child), so it goes when the overlay goes. Found
// by its name (it has no meta-object of its own).
class OverlayTie : public QObject {
public:
    static constexpr const char* kName = "overlayTie";

    OverlayTie(QWidget* overlay, QWidget* view, std::function<void()> close)
        : QObject(overlay), _view(view), _close(std::move(close)) {
        setObjectName(QString::fromLatin1(kName));
        if (view) {
            connect(view, &QObject::destroyed, this, [this] { closeOverlay(); });
        }
    }

    QWidget* overlay() const { return static_cast<QWidget*>(parent()); }
    QWidget* view() const { return _view; }
    bool viewGone() const { return _view.isNull(); }

    void closeOverlay() {
        if (_closed) return;
        _closed = true;
        if (_close) _close();
    }

private:
    QPointer<QWidget> _view;
    std::function<void()> _close;
    bool _closed = false;
};

bool within(const QWidget* widget, const QList<QWidget*>& roots) {
    for (const QWidget* root : roots) {
        if (widget == root || root->isAncestorOf(widget)) return true;
    }
    return false;
}

}  // namespace

void tieOverlayToView(QWidget* overlay, QWidget* view, std::function<void()> close) {
    new OverlayTie(overlay, view, std::move(close));
}

void closeOverlaysOf(QWidget* page) {
    if (!page) return;
    // The page and every overlay opened from it, or from one of those.
    QList<QWidget*> going{page};
    QList<OverlayTie*> ties;
    for (QObject* o :
         page->window()->findChildren<QObject*>(QString::fromLatin1(OverlayTie::kName))) {
        if (auto* tie = dynamic_cast<OverlayTie*>(o)) ties.append(tie);
    }
    for (bool grew = true; grew;) {
        grew = false;
        for (qsizetype i = 0; i < ties.size(); ++i) {
            OverlayTie* tie = ties[i];
            if (!tie->viewGone() && !within(tie->view(), going)) continue;
            going.append(tie->overlay());
            ties.removeAt(i--);
            grew = true;
        }
    }
    // Their menus are windows of their own: they would stay open.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* menu = qobject_cast<QMenu*>(top);
        if (menu && menu->isVisible() && menu->parentWidget() &&
            within(menu->parentWidget(), going)) {
            menu->close();
        }
    }
    going.removeFirst();
    for (QWidget* overlay : std::as_const(going)) {
        if (auto* tie = dynamic_cast<OverlayTie*>(overlay->findChild<QObject*>(
                QString::fromLatin1(OverlayTie::kName), Qt::FindDirectChildrenOnly))) {
            tie->closeOverlay();
        }
    }
}

}  // namespace talvek
