/*
 * Builds the small widgets and styles that stand in for, or sit inside, a list's content. The
 * centred states are columns with equal stretches above and below, so the group stays in the
 * middle at any height. RetryView only reports a click through its retry signal; reloading is left
 * to whoever connects to it. OneLineText paints itself instead of using a label, keeping the whole
 * string and cutting it anew at each paint. The style functions set a cursor and a complete style
 * sheet, replacing one the button had before.
 */
#include "shared_ui/list_states.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "shared_ui/app_logo.h"
#include "shared_ui/icons.h"
#include "shared_ui/spinner.h"
#include "shared_ui/theme.h"

namespace talvek {

// The 1.5-pixel pen is centred on its path, so an inset of half that, 0.75, puts the ring's outer
// edge on the tile's edge instead of beyond it.
void paintRowFocusRing(QPainter& p, const QRectF& tile, qreal radius) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::kSeed, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(tile.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    p.restore();
}

EmptyHint::EmptyHint(const QString& text, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    column->addWidget(new CatMascot(72, theme::kMascotGrey, this), 0, Qt::AlignHCenter);
    _text = new QLabel(text, this);
    _text->setObjectName(QStringLiteral("emptyHint"));
    _text->setFont(theme::font(-13));
    _text->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kTextHint.name()));
    column->addSpacing(10);
    column->addWidget(_text, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

QString EmptyHint::text() const {
    return _text->text();
}

void EmptyHint::setText(const QString& text) {
    _text->setText(text);
}

RetryView::RetryView(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 0);
    column->addStretch(1);
    auto* icon = new QLabel(this);
    // The pixmap is made once, at the pixel ratio the widget reports while it is being built.
    icon->setPixmap(iconPixmap(IconKind::ErrorCircle, 36, theme::kError, devicePixelRatioF()));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    _text = new QLabel(this);
    _text->setObjectName(QStringLiteral("errorText"));
    _text->setWordWrap(true);
    _text->setAlignment(Qt::AlignCenter);
    _text->setFont(theme::font(-13));
    _text->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kTextSecondary.name()));
    column->addSpacing(8);
    // Added without an alignment, unlike the icon and button, so the label gets the column's full
    // width to wrap in; its text is centred by the label itself.
    column->addWidget(_text);
    _retry = new QPushButton(QStringLiteral("重试"), this);
    _retry->setObjectName(QStringLiteral("retryButton"));
    _retry->setFixedSize(88, 32);
    styleFilledButton(_retry);
    column->addSpacing(10);
    column->addWidget(_retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // Signal to signal: the click's checked argument is dropped, since retry() takes none.
    connect(_retry, &QPushButton::clicked, this, &RetryView::retry);
}

void RetryView::setMessage(const QString& message) {
    _text->setText(message);
}

QString RetryView::message() const {
    return _text->text();
}

OneLineText::OneLineText(const QString& text, QWidget* parent)
    : QWidget(parent), _text(text), _color(theme::kText) {
    // Takes whatever width the layout can spare, while the height stays at the one sizeHint()
    // gives.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(text);
}

// A new text changes the preferred width as well as the picture, so the layout is told before the
// repaint is asked for. The accessible name is set again here because the painted text is not
// otherwise exposed.
void OneLineText::setText(const QString& text) {
    _text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

// Colour does not affect either size hint, so a repaint is enough.
void OneLineText::setColor(const QColor& color) {
    _color = color;
    update();
}

void OneLineText::setAlignment(Qt::Alignment alignment) {
    _alignment = alignment;
    update();
}

// Room for the whole text plus two spare pixels: a text 100 pixels wide asks for 102, and at that
// width paintEvent() leaves it uncut.
QSize OneLineText::sizeHint() const {
    return QSize(fontMetrics().horizontalAdvance(_text) + 2, fontMetrics().height() + 2);
}

// Two ellipses wide whatever the text, so a long line does not force its pane to stay wide but
// still keeps room for the cut mark.
QSize OneLineText::minimumSizeHint() const {
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("…")) * 2,
                 fontMetrics().height() + 2);
}

void OneLineText::changeEvent(QEvent* event) {
    // Both hints are measured with the font, so the layout has to ask for them again.
    if (event->type() == QEvent::FontChange) updateGeometry();
    QWidget::changeEvent(event);
}

void OneLineText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(_color);
    // The cut is made from the current width and never stored, so widening the widget brings the
    // hidden words back.
    p.drawText(rect(), int(_alignment), fontMetrics().elidedText(_text, Qt::ElideRight, width()));
}

QWidget* makeLoadingView(QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new ui::Spinner(24, theme::kSeed, page), 0, Qt::AlignCenter);
    return page;
}

QWidget* makePlaceholderView(const QString& text, const QString& textObjectName, QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* p = new QVBoxLayout(page);
    p->addStretch(1);
    p->addWidget(new CatMascot(116, theme::kLightTeal, page), 0, Qt::AlignHCenter);
    auto* label = new QLabel(text, page);
    label->setObjectName(textObjectName);
    label->setFont(theme::font(-14));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kTextHint.name()));
    p->addSpacing(12);
    p->addWidget(label, 0, Qt::AlignHCenter);
    p->addStretch(1);
    return page;
}

void styleFilledButton(QPushButton* button, int radius) {
    button->setCursor(Qt::PointingHandCursor);
    // Each single arg() fills the lowest marker left, and the last call fills two at once: %3 for
    // hover and %4 for focus. darker(112) divides the colour's HSV value by 1.12, so a value of
    // 224 becomes 200.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                       "border-radius: %2px; padding: 0 14px; }"
                       "QPushButton:hover { background: %3; }"
                       "QPushButton:focus { border: 2px solid %4; }")
            .arg(theme::kSeed.name())
            .arg(radius)
            .arg(theme::kSeed.darker(112).name(), theme::kLightTeal.name()));
}

void styleOutlinedButton(QPushButton* button, int radius) {
    button->setCursor(Qt::PointingHandCursor);
    // The border is one pixel wide in both states; focus changes only its colour, so the label
    // does not shift.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2; "
                       "border-radius: %3px; padding: 0 14px; }"
                       "QPushButton:hover { background: %4; }"
                       "QPushButton:focus { border: 1px solid %5; }")
            .arg(theme::kTextSecondary.name(), theme::kFieldBorder.name())
            .arg(radius)
            .arg(theme::kHoverTint.name(), theme::kSeed.name()));
}

}  // namespace talvek
