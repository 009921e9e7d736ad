/*
 * Shows one picture over a dark barrier that fills the window. ImageViewer takes the picture from
 * the shared image cache, waits there for a load if it has to, and moves through its phases as the
 * result arrives. A PictureView child scales, zooms and pans it, and reports taps and menu
 * requests back as signals. Copy and save, whether from button, menu or keyboard, pass through one
 * busy flag and run as coroutines that may outlive the viewer, so each checks that it still exists
 * before touching it again.
 */
#include "shared_ui/image_viewer.h"

#include <QAccessible>
#include <QApplication>
#include <QGraphicsPixmapItem>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtMath>

#include "core/async/task.h"
#include "core/graph/graph.h"
#include "core/utils/log_categories.h"
#include "shared_ui/focus_trap.h"
#include "shared_ui/icon_button.h"
#include "shared_ui/image_cache.h"
#include "shared_ui/overlay_owner.h"
#include "shared_ui/picture_actions.h"
#include "shared_ui/popup_menu.h"
#include "shared_ui/progress_ring.h"
#include "shared_ui/theme.h"
#include "shared_ui/toast.h"

namespace talvek {

namespace {

// The barrier: black at 87 %.
const QColor kBarrier{0, 0, 0, 222};
// These place the row from the right edge: in a window 1000 wide, close starts at 1000 - 20 - 40 =
// 940, save at 888 and copy at 836.
constexpr int kButtonSize = 40;
constexpr int kButtonGap = 12;
constexpr int kMargin = 20;
// Below the window's own caption buttons, which show faintly through the
// barrier.
constexpr int kButtonsTop = 56;
// Room kept around a fitted picture.
constexpr int kFitPadding = 24;

// A dark disc with a faint light ring: the white icon stays readable on a
// bright picture as on the black barrier.
const QColor kDisc{0, 0, 0, 165};
const QColor kDiscHovered{0, 0, 0, 205};
const QColor kDiscRing{255, 255, 255, 90};
const QColor kDiscRingHovered{255, 255, 255, 150};

// A round button over the picture.
class RoundButton final : public ui::IconButton {
public:
    RoundButton(IconKind icon, const QString& label, QWidget* parent)
        : ui::IconButton(icon, QSize(kButtonSize, kButtonSize), look(), parent) {
        setLabel(label);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(highlighted() ? kDiscRingHovered : kDiscRing, 1));
        p.setBrush(highlighted() ? kDiscHovered : kDisc);
        // Half a pixel in on each side, so the one-pixel ring is stroked wholly inside the widget
        // instead of being cut at its edge.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        paintFocusRing(p);
        paintIcon(p, iconBox(), theme::kOnColour);
    }

private:
    // Static because it runs while the base class is still being constructed, before any member of
    // this object may be used.
    static Look look() {
        Look l;
        l.iconSize = 20;
        l.color = theme::kOnColour;
        l.radius = kButtonSize / 2.0;
        return l;
    }
};

}  // namespace

// ---- PictureView ----------------------------------------------------------

PictureView::PictureView(QWidget* parent) : QGraphicsView(parent) {
    setScene(new QGraphicsScene(this));
    setFrameShape(QFrame::NoFrame);
    // The view has to be see-through, viewport included, for the barrier painted by the viewer
    // behind it to show around the picture.
    setStyleSheet(QStringLiteral("background: transparent;"));
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    setAlignment(Qt::AlignCenter);
    setDragMode(QGraphicsView::ScrollHandDrag);
    // The drag's hand cursor shows only while dragging.
    viewport()->setCursor(Qt::ArrowCursor);
    // Keys are handled by the viewer, so a click on the picture must not take the focus from it.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("图片"));
}

void PictureView::setPicture(const QImage& image) {
    // This deletes the previous item, so _item dangles until the next line replaces it.
    scene()->clear();
    _item = scene()->addPixmap(QPixmap::fromImage(image));
    _item->setTransformationMode(Qt::SmoothTransformation);
    // Set by hand because a scene's automatic rectangle grows but never shrinks: after a large
    // picture, a smaller one would be centred and panned within the old bounds.
    scene()->setSceneRect(_item->boundingRect());
    _zoom = 1.0;
    fit();
}

// The scale is the same both ways and there is no rotation, so the horizontal factor is the whole
// answer.
qreal PictureView::zoom() const {
    return transform().m11();
}

// The scale at which the whole picture fits inside the padding. A 1000 × 800 viewport leaves 952 ×
// 752, so a 1904 × 1000 picture gets min(0.5, 0.752) = 0.5, while a 200 × 100 one stays at 1.
// Without a picture, or without room, it is 1.
qreal PictureView::fitScale() const {
    if (!_item) return 1.0;
    const QSizeF picture = _item->boundingRect().size();
    const QSizeF room = QSizeF(viewport()->size()) - QSizeF(2 * kFitPadding, 2 * kFitPadding);
    if (picture.isEmpty() || room.isEmpty()) return 1.0;
    // Small pictures are not blown up beyond their own size.
    return qMin<qreal>(1.0, qMin(room.width() / picture.width(), room.height() / picture.height()));
}

// Rebuilds the transform from scratch as fitted scale times _zoom, so repeated resizes do not add
// up. Only an unzoomed picture is centred again; a zoomed one may have been panned.
void PictureView::fit() {
    if (!_item) return;
    const qreal s = fitScale() * _zoom;
    setTransform(QTransform::fromScale(s, s));
    if (_zoom == 1.0) centerOn(_item);
}

// Also gives the first true fit when the picture came from memory: it was then set in the viewer's
// constructor, before the view had its final size.
void PictureView::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    fit();
}

void PictureView::wheelEvent(QWheelEvent* event) {
    if (!_item) return;
    // A common wheel notch reports 120, so one notch is one step of 15 %; finer devices give
    // fractions of a step.
    const qreal steps = event->angleDelta().y() / 120.0;
    if (steps == 0) return;
    const qreal next = qBound(minZoom, _zoom * qPow(1.15, steps), maxZoom);
    if (next == _zoom) return;
    // The factor comes from the bounded value, which keeps the transform equal to fitted scale
    // times _zoom. From 2.4, one notch would give 2.76; it is held to 2.5, and the factor is 2.5 /
    // 2.4, about 1.04.
    const qreal factor = next / _zoom;
    _zoom = next;
    // Around the pointer (the transformation anchor).
    scale(factor, factor);
    event->accept();
}

void PictureView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        _pressed = true;
        _dragged = false;
        _pressAt = event->position().toPoint();
    }
    QGraphicsView::mousePressEvent(event);
}

void PictureView::mouseMoveEvent(QMouseEvent* event) {
    // Once set, _dragged stays set until the next press, so dragging away and back to the starting
    // point is still no tap.
    if (_pressed && (event->position().toPoint() - _pressAt).manhattanLength() >=
                        QApplication::startDragDistance()) {
        _dragged = true;
    }
    QGraphicsView::mouseMoveEvent(event);
}

void PictureView::mouseReleaseEvent(QMouseEvent* event) {
    QGraphicsView::mouseReleaseEvent(event);
    // After the base call, since the hand-drag mode puts its open hand back on release.
    viewport()->setCursor(Qt::ArrowCursor);
    if (event->button() != Qt::LeftButton || !_pressed) return;
    _pressed = false;
    if (!_dragged) emit tapped();
}

// Only passes the request on: the menu belongs to the viewer, which has the copy and save actions.
void PictureView::contextMenuEvent(QContextMenuEvent* event) {
    emit menuRequested(event->globalPos());
    event->accept();
}

// ---- ImageViewer ----------------------------------------------------------

ImageViewer::ImageViewer(Graph& graph, QWidget* context, const QString& url)
    : QWidget(context->window()), _graph(graph), _url(url) {
    setObjectName(QStringLiteral("imageViewer"));
    setAccessibleName(QStringLiteral("图片查看器"));
    QWidget* window = context->window();
    setGeometry(window->rect());
    // The viewer is a plain child outside any layout, so it follows the window's size through this
    // filter.
    window->installEventFilter(this);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_DeleteOnClose);
    trapFocus(this);
    // The picture belongs to the chat it was opened from, and goes with it.
    if (context != window) tieOverlayToView(this, context, [this] { dismiss(); });

    _view = new PictureView(this);
    connect(_view, &PictureView::tapped, this, &ImageViewer::dismiss);
    connect(_view, &PictureView::menuRequested, this, &ImageViewer::openMenu);

    _ring = new ProgressRing(36, theme::kOnColour, this);
    _ring->hide();
    _broken = new QLabel(this);
    _broken->setObjectName(QStringLiteral("brokenPicture"));
    _broken->setAccessibleName(QStringLiteral("图片加载失败"));
    _broken->setPixmap(iconPixmap(IconKind::BrokenImage, 96, QColor(255, 255, 255, 150),
                                  window->devicePixelRatioF()));
    _broken->setFixedSize(96, 96);
    // Clicks fall through to the view beneath, so a click on the mark still counts as a tap and
    // closes the viewer.
    _broken->setAttribute(Qt::WA_TransparentForMouseEvents);
    _broken->hide();

    _copyButton = new RoundButton(IconKind::Copy, QStringLiteral("复制"), this);
    _saveButton = new RoundButton(IconKind::Download, QStringLiteral("保存"), this);
    _closeButton = new RoundButton(IconKind::Close, QStringLiteral("关闭"), this);
    connect(_copyButton, &QAbstractButton::clicked, this, &ImageViewer::copy);
    connect(_saveButton, &QAbstractButton::clicked, this, &ImageViewer::save);
    connect(_closeButton, &QAbstractButton::clicked, this, &ImageViewer::dismiss);

    // Last, once the children exist: a picture in memory, or an unavailable cache, changes the
    // phase before this call returns.
    resolveSource();
    raise();
}

void ImageViewer::resolveSource() {
    auto cache = _graph.read(imageCacheProvider);
    if (!cache) {
        setPhase(Phase::broken);
        return;
    }
    // No width is given, so only a full-size decode is found; one scaled down for another place
    // has a different key.
    const CachedImage held = cache->cached(_url);
    if (!held.isNull()) {
        showPicture(held.image);
        return;
    }
    // A file on disk decodes without the ring; only a download shows it.
    setPhase(Phase::loading);
    _ring->setSpinning(!cache->holdsFile(_url));
    QPointer<ImageViewer> self(this);
    // The callback may run before load() returns, as it does for an empty URL, so the loading
    // phase and the ring are set first and cannot overwrite the result.
    cache->load(_url, 0, this, [self](const CachedImage& image) {
        if (!self) return;
        if (image.isNull())
            self->setPhase(Phase::broken);
        else
            self->showPicture(image.image);
    });
}

void ImageViewer::showPicture(const QImage& image) {
    _view->setPicture(image);
    setPhase(Phase::shown);
}

// Leaving the loading phase always stops the ring. Entering it does not start it: resolveSource()
// decides that, depending on the disk cache.
void ImageViewer::setPhase(Phase phase) {
    _phase = phase;
    if (phase != Phase::loading) {
        _ring->setSpinning(false);
        _ring->hide();
    }
    _broken->setVisible(phase == Phase::broken);
}

void ImageViewer::placeButtons() {
    int x = width() - kMargin - kButtonSize;
    // Placed from right to left, so the row reads copy, save, close.
    for (ui::IconButton* b : {_closeButton, _saveButton, _copyButton}) {
        b->move(x, kButtonsTop);
        x -= kButtonSize + kButtonGap;
    }
    _view->setGeometry(rect());
    _ring->move((width() - _ring->width()) / 2, (height() - _ring->height()) / 2);
    _broken->move((width() - _broken->width()) / 2, (height() - _broken->height()) / 2);
    _view->lower();
}

void ImageViewer::resizeEvent(QResizeEvent*) {
    placeButtons();
}

bool ImageViewer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        // The new geometry brings a resizeEvent, which lays out the children. The event itself is
        // not consumed, so the window still handles it.
        setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

void ImageViewer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kBarrier);
}

void ImageViewer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_C && (event->modifiers() & Qt::ControlModifier)) {
        copy();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// While visible, Tab is reported as handled even at the last button, which keeps the focus from
// moving to the widgets under the barrier.
bool ImageViewer::focusNextPrevChild(bool next) {
    if (isHidden()) return QWidget::focusNextPrevChild(next);
    moveFocusWithin(this, next);
    return true;
}

void ImageViewer::openMenu(const QPoint& globalPos) {
    // A closed menu deletes itself and the QPointer then becomes null, so at most one menu is held
    // here.
    if (_menu) _menu->close();
    _menu = new PopupMenu(this);
    _menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copyEntry = _menu->addEntry(IconKind::Copy, QStringLiteral("复制"));
    copyEntry->setData(QStringLiteral("copy"));
    QAction* saveEntry = _menu->addEntry(IconKind::Download, QStringLiteral("保存"));
    saveEntry->setData(QStringLiteral("save"));
    connect(copyEntry, &QAction::triggered, this, &ImageViewer::copy);
    connect(saveEntry, &QAction::triggered, this, &ImageViewer::save);
    _menu->popup(globalPos);
}

void ImageViewer::copy() {
    if (_busy) return;
    // Set before the coroutine starts, because it may finish without suspending; set afterwards,
    // the flag would overwrite the reset and block later copies and saves.
    _busy = true;
    detach(runCopy(), lcUi);
}

void ImageViewer::save() {
    if (_busy) return;
    _busy = true;
    detach(runSave(), lcUi);
}

QCoro::Task<> ImageViewer::runCopy() {
    QPointer<ImageViewer> self(this);
    const bool copied = co_await copyImageToClipboard(_graph, _url);
    // The viewer can be closed during the wait. No member may be touched before this check, _busy
    // included.
    if (!self) co_return;
    _busy = false;
    if (copied)
        showAppToast(this, QStringLiteral("图片已复制"));
    else
        showAppError(this, QStringLiteral("复制失败"));
}

QCoro::Task<> ImageViewer::runSave() {
    QPointer<ImageViewer> self(this);
    const std::optional<QString> path = co_await saveImageToDisk(_graph, this, _url);
    if (!self) co_return;
    _busy = false;
    // Without a path nothing is announced here; only the flag is released.
    if (path) showAppToast(this, QStringLiteral("已保存到本地"));
}

// Deletion is deferred because this runs inside signals of the viewer's own children, such as a
// tap or the close button, whose handlers still have to return. Listeners to closed() therefore
// still find a live, already hidden viewer.
void ImageViewer::dismiss() {
    if (_menu) _menu->close();
    hide();
    emit closed();
    deleteLater();
}

}  // namespace talvek
