/*
 * Draws the rows of a settings-like panel, one kind with a chevron and optional value, the other
 * with a real switch. Both share the helpers at the top: rowHeight() measures a row for the layout
 * and paintRowText() paints it. The two must be given the same text width, or the wrapped
 * description would not match the height reserved for it.
 */
#include "app/chat_info_items.h"

#include <QPainter>
#include <QPainterPath>

#include "shared_ui/icons.h"
#include "shared_ui/theme.h"

namespace talvek {

namespace {
constexpr int kSide = 20;  // inner margin left and right
constexpr int kTop = 14;   // above the label
constexpr int kLabelHeight = 22;
constexpr int kGap = 4;        // label to description
constexpr int kBottom = 14;    // below the text, above the line
constexpr int kTrailing = 56;  // room for the value's chevron or the switch

QFont labelFont() {
    return theme::font(-14);
}
QFont descriptionFont() {
    return theme::font(-12);
}

int descriptionHeight(const QString& text, int width) {
    // A width can fall to zero or below once margins and trailing room are taken off a very narrow
    // panel; the description then adds no height.
    if (text.isEmpty() || width <= 0) return 0;
    const QFontMetrics fm(descriptionFont());
    // The box is made far taller than needed so that only the width limits the wrapping.
    return fm.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text).height();
}

int rowHeight(const QString& description, int textWidth) {
    const int d = descriptionHeight(description, textWidth);
    // Without a description a row is 14 + 22 + 14 = 50 high. One that wraps to 30 pixels adds the
    // gap too: 14 + 22 + 4 + 30 + 14 = 84.
    return kTop + kLabelHeight + (d > 0 ? kGap + d : 0) + kBottom;
}

// The label and description of a row, and the line below it.
void paintRowText(QPainter& p, const QRect& rect, const QString& label, const QString& description,
                  const QColor& labelColor, int textWidth) {
    p.setFont(labelFont());
    p.setPen(labelColor);
    p.drawText(QRect(kSide, kTop, textWidth, kLabelHeight), Qt::AlignLeft | Qt::AlignVCenter,
               label);
    if (!description.isEmpty()) {
        p.setFont(descriptionFont());
        p.setPen(theme::kTextHint);
        p.drawText(QRect(kSide, kTop + kLabelHeight + kGap, textWidth,
                         descriptionHeight(description, textWidth)),
                   Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, description);
    }
    // The line takes the row's last pixel row, inside the bottom margin. It starts level with the
    // label but runs on to the right edge.
    p.fillRect(QRect(kSide, rect.height() - 1, rect.width() - kSide, 1), theme::kDivider);
}

}  // namespace

// ---- PanelItem --------------------------------------------------------------

PanelItem::PanelItem(const QString& label, const QString& description, bool danger, QWidget* parent)
    : QAbstractButton(parent), _label(label), _description(description), _danger(danger) {
    setText(label);
    setAccessibleName(label);
    setAccessibleDescription(description);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    // Not fixed: a fixed height would be the one for the widest panel, and
    // a narrower panel wraps the description onto more lines.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PanelItem::setValue(const QString& value) {
    _value = value;
    // Always built from _label, so repeated calls do not pile up values, and an empty value
    // restores the plain name. The height does not depend on the value, so a repaint is enough.
    setAccessibleName(value.isEmpty() ? _label : _label + QStringLiteral("：") + value);
    update();
}

QSize PanelItem::sizeHint() const {
    // 340 is only the preferred width; the layout asks heightForWidth() again for the width it
    // really gives.
    return QSize(340, heightForWidth(340));
}

int PanelItem::heightForWidth(int width) const {
    // At 340 the text gets 340 - 40 - 56 = 244 pixels. paintEvent() uses the same formula, so
    // change both together.
    return rowHeight(_description, width - 2 * kSide - kTrailing);
}

void PanelItem::enterEvent(QEnterEvent* event) {
    // The tint is picked in paintEvent() from underMouse(), so entering and leaving must each
    // cause a repaint.
    update();
    QAbstractButton::enterEvent(event);
}

void PanelItem::leaveEvent(QEvent* event) {
    update();
    QAbstractButton::leaveEvent(event);
}

void PanelItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || isDown() || hasFocus()) p.fillRect(rect(), theme::kHoverTint);
    // right is the edge that the next item ends at. In a row 340 wide the chevron covers 304 to
    // 320, and the value then ends at 298, 6 pixels before it.
    int right = width() - kSide;
    p.drawPixmap(QPointF(right - 16, kTop + (kLabelHeight - 16) / 2.0),
                 ui::cachedIcon(IconKind::ArrowUp, 16, theme::kMutedMark, devicePixelRatioF())
                     .transformed(QTransform().rotate(90)));
    right -= 22;
    if (!_value.isEmpty()) {
        p.setFont(labelFont());
        const int w = p.fontMetrics().horizontalAdvance(_value);
        p.setPen(theme::kTextHint);
        p.drawText(QRect(right - w, kTop, w, kLabelHeight), Qt::AlignRight | Qt::AlignVCenter,
                   _value);
    }
    paintRowText(p, rect(), _label, _description, _danger ? theme::kError : theme::kText,
                 width() - 2 * kSide - kTrailing);
}

// ---- PanelSwitchItem --------------------------------------------------------

PanelSwitchItem::PanelSwitchItem(const QString& label, const QString& description, QWidget* parent)
    : QWidget(parent), _label(label), _description(description) {
    _switch = new ToggleSwitch(this);
    // The switch is the part that takes input, so it carries the label and description for screen
    // readers; the text beside it is only painted.
    _switch->setAccessibleName(label);
    _switch->setAccessibleDescription(description);
    // Not fixed: a fixed height would be the one for the widest panel, and
    // a narrower panel wraps the description onto more lines.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize PanelSwitchItem::sizeHint() const {
    return QSize(340, heightForWidth(340));
}

int PanelSwitchItem::heightForWidth(int width) const {
    return rowHeight(_description, width - 2 * kSide - kTrailing);
}

void PanelSwitchItem::resizeEvent(QResizeEvent*) {
    // The switch is in no layout and must be placed on every resize. It is centred on the label's
    // line, not on the row, so a long description does not pull it down.
    _switch->move(width() - kSide - _switch->width(),
                  kTop + (kLabelHeight - _switch->height()) / 2);
}

void PanelSwitchItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintRowText(p, rect(), _label, _description, theme::kText, width() - 2 * kSide - kTrailing);
}

}  // namespace talvek
