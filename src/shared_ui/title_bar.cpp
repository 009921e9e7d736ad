/*
 * Lays out a row of caption buttons and passes what the user does with them to a WindowHost. The
 * button handlers keep the pin and maximized flags, and the mouse handlers share the position of
 * an armed press: a press arms it, enough movement turns it into a window move, and a release or
 * double click disarms it. The host is tested before each call, because its QPointer turns null
 * once the host is destroyed.
 */
#include "shared_ui/title_bar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "platform/window_host.h"
#include "shared_ui/app_logo.h"
#include "shared_ui/theme.h"

namespace talvek {

namespace {
constexpr int kTitleBarHeight = 40;

// The name goes through fromLatin1, so keep it to Latin-1 characters; the label may be any text.
ui::IconButton* captionButton(IconKind icon, bool isClose, const char* name, const QString& label,
                              QWidget* parent) {
    auto* b = new ui::IconButton(icon, QSize(44, kTitleBarHeight),
                                 ui::IconButton::captionLook(isClose), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setLabel(label);
    return b;
}
}  // namespace

// ---- TitleBar ----------------------------------------------------------------

TitleBar::TitleBar(WindowHost* host, Kind kind, QWidget* parent) : QWidget(parent), _host(host) {
    setFixedHeight(kTitleBarHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kind == Kind::full ? 14 : 0, 0, 0, 0);
    row->setSpacing(0);
    if (kind == Kind::full) {
        row->addWidget(new AppLogo(24, this));
        row->addSpacing(8);
        auto* name = new QLabel(QStringLiteral("岚舟"), this);
        name->setObjectName(QStringLiteral("productName"));
        name->setFont(theme::font(-14, QFont::DemiBold));
        name->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kText)));
        // Presses on the name drag the window like the rest of the bar.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(name);
    }
    // The stretch pushes the buttons to the right edge and leaves the empty space that drags the
    // window.
    row->addStretch(1);

    if (kind == Kind::full) {
        _pin = captionButton(IconKind::Pin, false, "pinButton", QStringLiteral("置顶"), this);
        _pin->setCheckable(true);
        _pin->setCheckedIconKind(IconKind::PinFilled);
        row->addWidget(_pin);
        connect(_pin, &QAbstractButton::clicked, this, &TitleBar::toggleOnTop);
    }
    _min = captionButton(IconKind::Minus, false, "minimizeButton", QStringLiteral("最小化"), this);
    row->addWidget(_min);
    connect(_min, &QAbstractButton::clicked, this, [this] {
        if (_host) _host->minimize();
    });
    if (kind == Kind::full) {
        _max = captionButton(IconKind::Maximize, false, "maximizeButton", QStringLiteral("最大化"),
                             this);
        row->addWidget(_max);
        connect(_max, &QAbstractButton::clicked, this, &TitleBar::toggleMaximized);
    }
    _close = captionButton(IconKind::Close, true, "closeButton", QStringLiteral("关闭"), this);
    row->addWidget(_close);
    // This has to come after _max is made, as showMaximized uses that button without a null check.
    if (_host && _max) {
        // The window may change size behind the bar's back (the window
        // manager, a keyboard shortcut): the button follows it.
        connect(_host, &WindowHost::maximizedChanged, this, &TitleBar::showMaximized);
    }
    connect(_close, &QAbstractButton::clicked, this, [this] {
        if (_host) _host->close();
    });
}

void TitleBar::toggleOnTop() {
    _onTop = !_onTop;
    // The click has already flipped the checkable button, so this sets it from _onTop to keep the
    // two in step. It can't loop, since setChecked doesn't emit clicked.
    _pin->setChecked(_onTop);
    _pin->setAccent(_onTop);
    _pin->setLabel(_onTop ? QStringLiteral("取消置顶") : QStringLiteral("置顶"));
    if (_host) _host->setAlwaysOnTop(_onTop);
}

void TitleBar::toggleMaximized() {
    // The window is asked, not the flag: a double click on the bar may have
    // changed the state behind the button's back.
    if (_host && _host->isMaximized()) {
        _host->restore();
        _maximized = false;
    } else {
        if (_host) _host->maximize();
        _maximized = true;
    }
    // Updates the button at once, without waiting for maximizedChanged; a later signal with the
    // same value changes nothing.
    showMaximized(_maximized);
}

void TitleBar::showMaximized(bool maximized) {
    _maximized = maximized;
    _max->setIconKind(maximized ? IconKind::Restore : IconKind::Maximize);
    _max->setLabel(maximized ? QStringLiteral("还原") : QStringLiteral("最大化"));
}

void TitleBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) _pressedAt = event->globalPosition();
    QWidget::mousePressEvent(event);
}

void TitleBar::mouseMoveEvent(QMouseEvent* event) {
    // The distance is the sum of both axes: with a drag distance of 10, moving 6 across and 4 down
    // is enough.
    if (_pressedAt && (event->buttons() & Qt::LeftButton) &&
        (event->globalPosition() - *_pressedAt).manhattanLength() >=
            QApplication::startDragDistance()) {
        // Disarmed before the move starts, so one press starts at most one drag.
        _pressedAt.reset();
        if (_host) _host->startDragging();
    }
    QWidget::mouseMoveEvent(event);
}

void TitleBar::mouseReleaseEvent(QMouseEvent* event) {
    _pressedAt.reset();
    QWidget::mouseReleaseEvent(event);
}

void TitleBar::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base handler isn't called here: it would forward to mousePressEvent and arm a drag
    // again.
    _pressedAt.reset();
    // Only a window that can be maximised from its bar reacts.
    if (event->button() != Qt::LeftButton || !_host || !_max) return;
    toggleMaximized();
}

}  // namespace talvek
