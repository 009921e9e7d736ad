#include "shared_ui/title_bar.h"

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
}  // namespace

// ---- CaptionButton -----------------------------------------------------------

CaptionButton::CaptionButton(IconKind icon, bool isClose, QWidget* parent)
    : QWidget(parent), _icon(icon), _isClose(isClose) {
    setFixedSize(44, kTitleBarHeight);
    setAttribute(Qt::WA_Hover);
}

void CaptionButton::setIcon(IconKind icon) {
    _icon = icon;
    update();
}

void CaptionButton::setAccent(bool accent) {
    _accent = accent;
    update();
}

void CaptionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (_hovered) p.fillRect(rect(), _isClose ? QColor(0xE8, 0x11, 0x23) : QColor(0, 0, 0, 14));
    QColor color = theme::kTextSecondary;
    if (_hovered && _isClose) color = Qt::white;
    if (_accent) color = theme::kSeed;
    const QPixmap pm = ui::cachedIcon(_icon, 15, color, devicePixelRatioF());
    p.drawPixmap((width() - 15) / 2, (height() - 15) / 2, pm);
}

void CaptionButton::enterEvent(QEnterEvent*) {
    _hovered = true;
    update();
}

void CaptionButton::leaveEvent(QEvent*) {
    _hovered = false;
    update();
}

void CaptionButton::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void CaptionButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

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
        name->setStyleSheet(QStringLiteral("color: #1F2733;"));
        // Presses on the name drag the window like the rest of the bar.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(name);
    }
    row->addStretch(1);

    if (kind == Kind::full) {
        _pin = new CaptionButton(IconKind::Pin, false, this);
        _pin->setObjectName(QStringLiteral("pinButton"));
        row->addWidget(_pin);
        connect(_pin, &CaptionButton::clicked, this, &TitleBar::toggleOnTop);
    }
    _min = new CaptionButton(IconKind::Minus, false, this);
    _min->setObjectName(QStringLiteral("minimizeButton"));
    row->addWidget(_min);
    connect(_min, &CaptionButton::clicked, this, [this] {
        if (_host) _host->minimize();
    });
    if (kind == Kind::full) {
        _max = new CaptionButton(IconKind::Maximize, false, this);
        _max->setObjectName(QStringLiteral("maximizeButton"));
        row->addWidget(_max);
        connect(_max, &CaptionButton::clicked, this, &TitleBar::toggleMaximized);
    }
    _close = new CaptionButton(IconKind::Close, true, this);
    _close->setObjectName(QStringLiteral("closeButton"));
    row->addWidget(_close);
    connect(_close, &CaptionButton::clicked, this, [this] {
        if (_host) _host->close();
    });
}

void TitleBar::toggleOnTop() {
    _onTop = !_onTop;
    _pin->setIcon(_onTop ? IconKind::PinFilled : IconKind::Pin);
    _pin->setAccent(_onTop);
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
    _max->setIcon(_maximized ? IconKind::Restore : IconKind::Maximize);
}

void TitleBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && _host) _host->startDragging();
    QWidget::mousePressEvent(event);
}

void TitleBar::mouseDoubleClickEvent(QMouseEvent* event) {
    // Only a window that can be maximised from its bar reacts.
    if (event->button() != Qt::LeftButton || !_host || !_max) return;
    if (_host->isMaximized()) {
        _host->restore();
    } else {
        _host->maximize();
    }
}

}  // namespace talvek
