/*
 * Builds the parts a settings page is put together from. A section creates its title and one card,
 * the card stacks rows and keeps track of which one is last, and a row lays out its texts beside
 * an optional control. Clicks on a whole row work in two ways: a plain row puts a button beneath
 * its contents, while a switch row handles the mouse itself and passes the click to its switch.
 * Values set by code stay silent, so a `toggled` signal stands for a flip through a click.
 */
#include "features/settings/views/settings_rows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "shared_ui/theme.h"
#include "shared_ui/toggle_switch.h"

namespace talvek {

namespace {

// Both the side margin of a row's contents and the inset of the line below it, which keeps the two
// aligned.
constexpr int kSide = 20;
constexpr int kMinRowHeight = 56;
constexpr qreal kCardRadius = 12;

// The button under a clickable row: a tint under the mouse and a ring while
// it has the keyboard focus; the row's texts lie on top of it.
class RowHitArea : public QAbstractButton {
public:
    explicit RowHitArea(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(4, 3, -4, -3);
        // `isDown` keeps the tint during a press from the keyboard, when the mouse may be
        // elsewhere. A disabled button shows no tint, so a busy row looks inert.
        if (isEnabled() && (underMouse() || isDown())) {
            QPainterPath path;
            path.addRoundedRect(box, 8, 8);
            p.fillPath(path, theme::kHoverTint);
        }
        if (hasFocus()) {
            p.setPen(QPen(theme::kSeed, 1.5));
            p.drawRoundedRect(box, 8, 8);
        }
    }
    void enterEvent(QEnterEvent* e) override {
        update();
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent* e) override {
        update();
        QAbstractButton::leaveEvent(e);
    }
};

}  // namespace

// ---- SettingsRow --------------------------------------------------------------

SettingsRow::SettingsRow(const QString& label, const QString& description, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("settingsRow"));
    setMinimumHeight(kMinRowHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kSide, 12, kSide, 12);
    row->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(3);
    _label = new QLabel(label, this);
    _label->setObjectName(QStringLiteral("settingsRowLabel"));
    _label->setFont(theme::font(-14));
    _label->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kText)));
    // Both labels let the mouse through, so a click on the text reaches the row's button, or the
    // row itself when it has none.
    _label->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(_label);
    _description = new QLabel(description, this);
    _description->setObjectName(QStringLiteral("settingsRowDescription"));
    _description->setFont(theme::font(-12));
    _description->setWordWrap(true);
    _description->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kTextHint)));
    _description->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A hidden label takes no space in the layout, so a row without a description centres its
    // label.
    _description->setVisible(!description.isEmpty());
    texts->addWidget(_description);
    row->addLayout(texts, 1);
}

QString SettingsRow::label() const {
    return _label->text();
}

QString SettingsRow::description() const {
    return _description->text();
}

void SettingsRow::setDescription(const QString& description) {
    _description->setText(description);
    _description->setVisible(!description.isEmpty());
    // The button holds its own copy of the description, which has to follow the visible text.
    if (_hit) _hit->setAccessibleDescription(description);
}

// Replaces the control. The old one is deleted first, so `control` has to be a different widget;
// null just removes what was there.
void SettingsRow::setControl(QWidget* control) {
    delete _control;
    _control = control;
    if (!control) return;
    control->setParent(this);
    // The label names its control for a screen reader (the relation is all
    // some platforms read for a drop-down).
    _label->setBuddy(control);
    // The cast holds because the constructor installs a QHBoxLayout. The texts have the stretch,
    // so the control keeps to its own size at the right.
    static_cast<QHBoxLayout*>(layout())->addWidget(control, 0, Qt::AlignVCenter | Qt::AlignRight);
    // `setParent` hides a widget, so one added to a row already on screen would stay unseen
    // without this.
    control->show();
}

void SettingsRow::setLast(bool last) {
    _last = last;
    update();
}

// Creates or deletes the button beneath the row; asking for the state it already has does nothing.
// The button is outside the layout, so its geometry is set here and again in `resizeEvent`.
void SettingsRow::setAction(bool hasAction) {
    if (hasAction == (_hit != nullptr)) return;
    if (!hasAction) {
        delete _hit;
        _hit = nullptr;
        return;
    }
    _hit = new RowHitArea(this);
    _hit->setObjectName(QStringLiteral("settingsRowButton"));
    _hit->setAccessibleName(label());
    _hit->setAccessibleDescription(description());
    _hit->setGeometry(rect());
    // At the bottom of the stack the button leaves the labels and the control visible, and a
    // control that takes the mouse still gets its own clicks.
    _hit->lower();
    _hit->show();
    connect(_hit, &QAbstractButton::clicked, this, &SettingsRow::clicked);
}

void SettingsRow::setClickable(bool clickable) {
    // Without an action there is nothing to disable and the call is not remembered: a button made
    // later starts enabled.
    if (_hit) _hit->setEnabled(clickable);
}

void SettingsRow::paintEvent(QPaintEvent*) {
    if (_last) return;
    QPainter p(this);
    // In a row 400 wide the line starts at 20 and is 360 long.
    p.fillRect(QRect(kSide, height() - 1, width() - 2 * kSide, 1), theme::kDivider);
}

void SettingsRow::resizeEvent(QResizeEvent*) {
    if (_hit) _hit->setGeometry(rect());
}

// ---- SettingsSwitchRow --------------------------------------------------------

SettingsSwitchRow::SettingsSwitchRow(const QString& label, const QString& description,
                                     QWidget* parent)
    : SettingsRow(label, description, parent) {
    _switch = new ToggleSwitch(this);
    _switch->setObjectName(QStringLiteral("settingsSwitch"));
    _switch->setAccessibleName(label);
    _switch->setAccessibleDescription(description);
    setControl(_switch);
    // Connected to `clicked`, not to the button's own `toggled`: `clicked` is not emitted by
    // `setChecked`, and it carries the new checked state as its argument.
    connect(_switch, &QAbstractButton::clicked, this, &SettingsSwitchRow::toggled);
}

void SettingsSwitchRow::setValue(bool on) {
    // Keeps `setChecked` from emitting the switch's own signals while the blocker lives.
    const QSignalBlocker quiet(_switch);
    _switch->setChecked(on);
}

bool SettingsSwitchRow::value() const {
    return _switch->isChecked();
}

void SettingsSwitchRow::setActionEnabled(bool enabled) {
    _switch->setEnabled(enabled);
    // The labels have no cursor of their own and take the row's, so the whole row shows whether it
    // can be clicked.
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void SettingsSwitchRow::mousePressEvent(QMouseEvent* event) {
    // Kept, so the release comes back here and flips the switch.
    if (event->button() == Qt::LeftButton && _switch->isEnabled()) {
        event->accept();
        return;
    }
    // The base class ignores the event, which hands it on to the parent widget.
    QWidget::mousePressEvent(event);
}

void SettingsSwitchRow::mouseReleaseEvent(QMouseEvent* event) {
    // The whole row flips the switch, as long as the switch may be flipped.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        _switch->isEnabled()) {
        // `click()` flips the switch and emits `clicked`, just as a direct click does, so both
        // ways end in `toggled`. A press released outside the row flips nothing.
        _switch->click();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// ---- Text button and sizes ------------------------------------------------------

QPushButton* settingsTextButton(const QString& label, QWidget* parent) {
    auto* button = new QPushButton(label, parent);
    button->setAccessibleName(label);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(theme::font(-13, QFont::Medium));
    button->setFixedHeight(28);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; color: %1; border: none; "
                       "border-radius: 6px; padding: 0 8px; }"
                       "QPushButton:hover { background: %2; }"
                       "QPushButton:focus { border: 1px solid %1; }")
            .arg(theme::css(theme::kSeed), theme::css(theme::kSelectedFill)));
    return button;
}

// Picks the unit by dividing by 1024 until the shown number fits. 1536 bytes give 1.5 KB; a
// negative count reads as 0 B.
QString formatByteSize(qint64 bytes) {
    if (bytes < 1024) return QStringLiteral("%1 B").arg(qMax<qint64>(0, bytes));
    const char* units[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes) / 1024;
    int unit = 0;
    // Compared as shown, so 1023.96 KB reads 1.0 MB rather than 1024.0 KB.
    while (qRound64(value * 10) >= 1024 * 10 && unit < 3) {
        // 1048535 bytes are about 1023.96 KB, which rounds to 10240 tenths and so moves on to 1.0
        // MB; 1023.9 KB gives 10239 and stays. The limit on `unit` keeps the index inside the
        // array, so sizes past TB stay in TB.
        value /= 1024;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

// ---- SettingsCard ---------------------------------------------------------------

SettingsCard::SettingsCard(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("settingsCard"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 2, 0, 2);
    _column->setSpacing(0);
}

void SettingsCard::addRow(SettingsRow* row) {
    // Taken before the new row goes in, so the last entry is the row that has to get its line
    // back.
    const QList<SettingsRow*> before = rows();
    if (!before.isEmpty()) before.last()->setLast(false);
    row->setParent(this);
    _column->addWidget(row);
    row->setLast(true);
}

QList<SettingsRow*> SettingsCard::rows() const {
    QList<SettingsRow*> out;
    for (int i = 0; i < _column->count(); ++i) {
        // The column may also hold other widgets, such as a stack of pages; the cast gives null
        // for those and they are skipped.
        if (auto* r = qobject_cast<SettingsRow*>(_column->itemAt(i)->widget())) out << r;
    }
    return out;
}

void SettingsCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
    p.fillPath(path, theme::kSurface);
}

// ---- SettingsSection -------------------------------------------------------------

SettingsSection::SettingsSection(const QString& title, QWidget* parent) : QWidget(parent) {
    // A general name; a subclass may give its own afterwards in its constructor.
    setObjectName(QStringLiteral("settingsSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    _title = new QLabel(title, this);
    _title->setObjectName(QStringLiteral("settingsSectionTitle"));
    _title->setFont(theme::font(-14, QFont::DemiBold));
    _title->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kTextSecondary)));
    _title->setContentsMargins(4, 0, 0, 0);
    column->addWidget(_title);
    _card = new SettingsCard(this);
    column->addWidget(_card);
}

QString SettingsSection::title() const {
    return _title->text();
}

}  // namespace talvek
