/*
 * Supplies the pieces the contacts dialogs are built from: a header bar, a row of tabs, a view for
 * empty results and a style for text fields. The bars decide nothing themselves: clicks leave as
 * closeRequested or tabChosen, and the owner acts on them. Both bars paint a rule on their lowest
 * pixel row, which their layouts keep free with a bottom margin of 1.
 */
#include "features/contacts/views/dialog_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "shared_ui/icon_button.h"
#include "shared_ui/icons.h"
#include "shared_ui/theme.h"

namespace talvek {

namespace {

// The arrow pointing left: the up arrow turned a quarter.
class BackButton : public ui::IconButton {
public:
    explicit BackButton(QWidget* parent)
        : ui::IconButton(IconKind::ArrowUp, 36, 20, theme::kText, parent) {}

protected:
    // The last transform set is applied first: the box's centre moves to the origin, the quarter
    // turn happens there, and the centre moves back. In a 20 by 20 box the arrow's tip at (10, 0)
    // becomes (0, -10), then (-10, 0), and ends at (0, 10), the middle of the left edge. Without
    // the two moves the icon would swing out of the box.
    void paintIcon(QPainter& p, const QRectF& box, const QColor& color) override {
        p.save();
        p.translate(box.center());
        p.rotate(-90);
        p.translate(-box.center());
        ui::IconButton::paintIcon(p, box, color);
        p.restore();
    }
};

// Auto-exclusive buttons form a group through their common parent, so tabs of one bar must share
// it. Checking one then unchecks the others, and a click on the checked tab leaves it checked.
class TabLabel : public QAbstractButton {
public:
    TabLabel(const QString& text, QWidget* parent) : QAbstractButton(parent) {
        setText(text);
        setCheckable(true);
        setAutoExclusive(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFixedHeight(40);
    }
    QSize sizeHint() const override {
        return QSize(fontMetrics().horizontalAdvance(text()) + 32, 40);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(theme::font(-14, isChecked() ? QFont::DemiBold : QFont::Normal));
        p.setPen(isChecked() ? theme::kSeed
                             : (underMouse() ? theme::kText : theme::kTextSecondary));
        // The text is centred in the height above the lowest 4 pixels, which keeps it clear of the
        // bar.
        p.drawText(rect().adjusted(0, 0, 0, -4), Qt::AlignCenter, text());
        // The bar is 24 wide and centred: in a tab 80 by 40 it covers x 28 to 52 and y 36 to 38.
        if (isChecked()) {
            p.fillRect(QRectF((width() - 24) / 2.0, height() - 4, 24, 2), theme::kSeed);
        }
        // The ring ends 6 pixels above the bottom edge, so it does not cross the bar of a checked
        // tab.
        if (hasFocus()) {
            p.setPen(QPen(theme::kSeed, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(2, 4, -2, -6), 6, 6);
        }
    }
};

}  // namespace

DialogHeader::DialogHeader(const QString& title, QWidget* parent) : QWidget(parent) {
    setFixedHeight(52);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 1);
    _back = new BackButton(this);
    _back->setObjectName(QStringLiteral("dialogBack"));
    _back->setAccessibleName(QStringLiteral("返回"));
    row->addWidget(_back);
    auto* text = new QLabel(title, this);
    text->setObjectName(QStringLiteral("dialogHeaderTitle"));
    text->setAlignment(Qt::AlignCenter);
    text->setFont(theme::font(-16, QFont::DemiBold));
    text->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kText.name()));
    // The title takes all the stretch between two buttons built with the same size, 36, so it is
    // centred on the whole bar. A different size on one side would shift it.
    row->addWidget(text, 1);
    _close = new ui::IconButton(IconKind::Close, 36, 18, theme::kTextSecondary, this);
    _close->setObjectName(QStringLiteral("dialogClose"));
    _close->setAccessibleName(QStringLiteral("关闭"));
    row->addWidget(_close);
    connect(_back, &QAbstractButton::clicked, this, &DialogHeader::closeRequested);
    connect(_close, &QAbstractButton::clicked, this, &DialogHeader::closeRequested);
}

void DialogHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), theme::kFieldBackground);
}

DialogTabBar::DialogTabBar(const QStringList& labels, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 1);
    row->setSpacing(4);
    for (int i = 0; i < labels.size(); ++i) {
        auto* tab = new TabLabel(labels[i], this);
        tab->setObjectName(QStringLiteral("dialogTab%1").arg(i));
        tab->setAccessibleName(labels[i]);
        tab->setChecked(i == 0);
        // Each lambda holds its own copy of i. The index is stored before the signal goes out, so
        // a slot that calls current() gets the new tab. A click on the tab already chosen emits
        // tabChosen again.
        connect(tab, &QAbstractButton::clicked, this, [this, i] {
            setCurrent(i);
            emit tabChosen(i);
        });
        row->addWidget(tab);
        _tabs << tab;
    }
    row->addStretch(1);
}

// Changing the tab from code does not emit tabChosen, because setChecked() raises no clicked
// signal. An index outside the row yields a null button, and no tab is checked.
void DialogTabBar::setCurrent(int index) {
    _current = index;
    if (auto* t = _tabs.value(index)) t->setChecked(true);
}

void DialogTabBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), theme::kFieldBackground);
}

EmptyResult::EmptyResult(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    auto* icon = new QLabel(this);
    const qreal dpr = devicePixelRatioF();
    // The pixmap is sized in device pixels, then told its ratio, so the drawing below can use
    // logical ones. At a ratio of 2 it holds 128 by 128 pixels and is still drawn as 64 by 64,
    // without blur.
    QPixmap circle(QSize(64, 64) * dpr);
    circle.setDevicePixelRatio(dpr);
    circle.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label.
        QPainter p(&circle);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::kFieldBackground);
        p.drawEllipse(QRectF(0, 0, 64, 64));
        // An icon of 28 in a circle of 64 leaves 18 on each side.
        p.drawPixmap(QPointF(18, 18), iconPixmap(IconKind::Search, 28, theme::kTextHint, dpr));
    }
    icon->setPixmap(circle);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    _text = new QLabel(this);
    _text->setObjectName(QStringLiteral("emptyResultText"));
    _text->setAlignment(Qt::AlignCenter);
    _text->setWordWrap(true);
    _text->setFont(theme::font(-13));
    _text->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kTextHint.name()));
    column->addSpacing(12);
    column->addWidget(_text);
    column->addStretch(1);
}

void EmptyResult::setText(const QString& text) {
    _text->setText(text);
}

QString EmptyResult::text() const {
    return _text->text();
}

// Replaces any style sheet the field had. The rule there names no placeholder colour, so that one
// goes through the palette; it is copied and set back with a single role changed.
void styleDialogField(QLineEdit* field) {
    field->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border: none; border-radius: 8px; "
                       "padding: 0 10px; color: %2; }")
            .arg(theme::kFieldBackground.name(), theme::kText.name()));
    QPalette pal = field->palette();
    pal.setColor(QPalette::PlaceholderText, theme::kTextHint);
    field->setPalette(pal);
}

}  // namespace talvek
