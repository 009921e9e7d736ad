/*
 * Builds the settings window inside a dialog overlay: a navigation column on the left, a header
 * and a scrolling list of sections on the right. A click in the navigation goes through jumpTo,
 * which marks the item and animates the scroll bar to its section. The overlay also governs size
 * and lifetime: its resize events reach fitTo through an event filter, and closing goes through
 * it. Signing out is asked for by the account card, confirmed here, and carried out after the
 * dialog has been told to close.
 */
#include "features/settings/views/settings_dialog.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/async/task.h"
#include "core/graph/graph.h"
#include "core/utils/log_categories.h"
#include "features/auth/auth_controller.h"
#include "features/settings/views/account_card.h"
#include "features/settings/views/settings_rows.h"
#include "features/settings/views/settings_sections.h"
#include "shared_ui/dialog_overlay.h"
#include "shared_ui/icon_button.h"
#include "shared_ui/theme.h"
#include "state/home_providers.h"
#include "state/session_providers.h"

namespace talvek {

namespace {

constexpr int kWidth = 900;
constexpr int kHeight = 620;
constexpr int kNavWidth = 208;
constexpr int kHeaderHeight = 56;
constexpr int kListPadding = 20;  // above the first section and around the list
constexpr int kJumpMs = 260;
constexpr qreal kCorner = 14;
constexpr int kWindowMargin = 12;  // kept free around the dialog in a small window

const QColor kNavBackground{0xEE, 0xF1, 0xF4};

// Signs out once the dialog is gone: nothing here touches the dialog.
QCoro::Task<> signOut(Graph& graph) {
    // The next user starts on the chat placeholder, not on this user's chat.
    graph.notifier(selectedConversationProvider)->set(std::nullopt);
    co_await graph.notifier(authControllerProvider)->logout();
}

}  // namespace

// The dialog is a child of the overlay's card and is destroyed with it, so callers of open() do
// not own the pointer they get.
SettingsDialog::SettingsDialog(Graph& graph, DialogOverlay* overlay)
    : QWidget(overlay->card()), _graph(graph), _overlay(overlay) {
    setObjectName(QStringLiteral("settingsDialog"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Left: the navigation column.
    auto* navColumn = new QWidget(this);
    navColumn->setObjectName(QStringLiteral("settingsNav"));
    navColumn->setFixedWidth(kNavWidth);
    auto* navLayout = new QVBoxLayout(navColumn);
    navLayout->setContentsMargins(12, 18, 12, 18);
    navLayout->setSpacing(4);
    // The index i serves three things at once: the SettingsNav value, the place in _nav and the
    // section that jumpTo scrolls to.
    for (int i = 0; i < kSettingsSectionCount; ++i) {
        _nav[i] = new SettingsNavItem(static_cast<SettingsNav>(i), navColumn);
        navLayout->addWidget(_nav[i]);
        connect(_nav[i], &QAbstractButton::clicked, this, [this, i] { jumpTo(i); });
    }
    navLayout->addStretch(1);
    row->addWidget(navColumn);

    // Right: the header bar above the scrolling list.
    auto* right = new QWidget(this);
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(0);
    auto* header = new QWidget(right);
    header->setFixedHeight(kHeaderHeight);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(kListPadding + 4, 0, 12, 0);
    auto* title = new QLabel(QStringLiteral("设置"), header);
    title->setObjectName(QStringLiteral("settingsTitle"));
    title->setFont(theme::font(-18, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kText)));
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    _close = new ui::IconButton(IconKind::Close, 34, 18, theme::kTextSecondary, header);
    _close->setObjectName(QStringLiteral("settingsClose"));
    _close->setLabel(QStringLiteral("关闭"));
    headerRow->addWidget(_close);
    rightColumn->addWidget(header);

    _scroll = new QScrollArea(right);
    _scroll->setObjectName(QStringLiteral("settingsContent"));
    _scroll->setAccessibleName(QStringLiteral("设置"));
    _scroll->setFrameShape(QFrame::NoFrame);
    // The list follows the viewport's width, so it needs no horizontal scroll bar.
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setStyleSheet(
        QStringLiteral(
            "QScrollArea#settingsContent, QWidget#settingsList { background: transparent; }"
            "QScrollBar:vertical { background: transparent; width: 8px; margin: 4px 2px; }"
            "QScrollBar::handle:vertical { background: %1; border-radius: 2px; min-height: 32px; }"
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(theme::css(theme::kFieldBorder)));
    _list = new QWidget(_scroll);
    _list->setObjectName(QStringLiteral("settingsList"));
    _list->setAutoFillBackground(false);
    auto* list = new QVBoxLayout(_list);
    list->setContentsMargins(kListPadding, kListPadding / 2, kListPadding + 4, kListPadding);
    list->setSpacing(22);
    _account = new AccountCard(graph, _list);
    // The places in _sections must follow the order of SettingsNav, since jumpTo uses one index
    // for both. A section added or moved here needs the same change in the enum and the count.
    _sections[0] = _account;
    _notifications = new NotificationSection(graph, _list);
    _sections[1] = _notifications;
    _shortcuts = new ShortcutSection(graph, _list);
    _sections[2] = _shortcuts;
    _privacy = new PrivacySection(graph, _list);
    _sections[3] = _privacy;
    _general = new GeneralSection(graph, _list);
    _sections[4] = _general;
    _update = new UpdateSection(graph, _list);
    _sections[5] = _update;
    _sections[6] = new AboutCard(_list);
    for (QWidget* s : _sections) list->addWidget(s);
    // Keeps the sections at the top when the viewport is taller than all of them together.
    list->addStretch(1);
    _scroll->setWidget(_list);
    rightColumn->addWidget(_scroll, 1);
    row->addWidget(right, 1);

    // Animates the scroll bar's own "value" property, so the list moves just as it does when the
    // user scrolls.
    _scrollAnim = new QPropertyAnimation(_scroll->verticalScrollBar(), "value", this);
    _scrollAnim->setDuration(kJumpMs);
    _scrollAnim->setEasingCurve(QEasingCurve::InOutCubic);

    overlay->installEventFilter(this);
    // The filter only reports later size changes; this call fits the dialog to the size the
    // overlay has now.
    fitTo(overlay->size());

    connect(_close, &QAbstractButton::clicked, this, &SettingsDialog::close);
    // logout is a coroutine and a signal handler cannot await it, so it is detached and runs on by
    // itself.
    connect(_account, &AccountCard::logoutRequested, this,
            [this] { detach(logout(), lcSettings); });
    connect(_update, &UpdateSection::updateFound, _nav[int(SettingsNav::update)],
            &SettingsNavItem::setTag);
    connect(_update, &UpdateSection::updateRequested, this, &SettingsDialog::updateRequested);
    // Sets only the mark, without jumpTo: the list starts at the top and nothing has to scroll.
    _nav[0]->setActive(true);
}

SettingsDialog* SettingsDialog::open(Graph& graph, QWidget* context) {
    auto* overlay = new DialogOverlay(context, kWidth);
    overlay->setObjectName(QStringLiteral("settingsOverlay"));
    overlay->body()->setContentsMargins(0, 0, 0, 0);
    // The same margin that fitTo subtracts on both sides; the two have to stay equal for the
    // dialog to fit.
    overlay->layout()->setContentsMargins(kWindowMargin, kWindowMargin, kWindowMargin,
                                          kWindowMargin);
    auto* dialog = new SettingsDialog(graph, overlay);
    overlay->body()->addWidget(dialog);
    dialog->show();
    // The keyboard starts in the dialog, on the navigation (no ring until
    // the keyboard moves it).
    dialog->navItem(0)->setFocus(Qt::OtherFocusReason);
    return dialog;
}

// Takes the space less the margins, within fixed limits. A space of 800 x 500 gives 776 x 476, and
// 1920 x 1080 stops at 900 x 620. Below the lower limits the dialog stops shrinking: 400 x 300
// gives 528 x 320, which is larger than the space.
void SettingsDialog::fitTo(const QSize& space) {
    const int w = qBound(kNavWidth + 320, space.width() - 2 * kWindowMargin, kWidth);
    const int h = qBound(320, space.height() - 2 * kWindowMargin, kHeight);
    setFixedSize(w, h);
    // The card's width is fixed as well, so it has to be set along with the dialog's.
    if (_overlay) _overlay->card()->setFixedWidth(w);
}

bool SettingsDialog::eventFilter(QObject* watched, QEvent* event) {
    // The type first: while the overlay is being destroyed it still sends
    // events here, and reading the guarded pointer then would cast an
    // object that is no longer an overlay.
    if (event->type() == QEvent::Resize && watched == _overlay) fitTo(_overlay->size());
    // The resize is only observed; the event still goes on to the overlay.
    return QWidget::eventFilter(watched, event);
}

void SettingsDialog::close() {
    // The guarded pointer makes this do nothing once the overlay is gone.
    if (_overlay) _overlay->done(0);
}

// Leaves a gap of 10 above the section and stays within the scroll range. The first section lies
// at y 10, the list's top margin, and so gives 0. A section at y 300 gives 290, or 250 if the bar
// ends there, as happens with the last sections.
int SettingsDialog::scrollTargetFor(int index) const {
    const int top = qMax(0, _sections[index]->y() - kListPadding / 2);
    return qMin(top, _scroll->verticalScrollBar()->maximum());
}

void SettingsDialog::jumpTo(int index) {
    if (index < 0 || index >= kSettingsSectionCount) return;
    // The active item changes even when the scrolling below is skipped.
    _active = index;
    for (int i = 0; i < kSettingsSectionCount; ++i) _nav[i]->setActive(i == index);
    // Only a laid-out section has a place to scroll to.
    if (!_list->isVisible()) return;
    // Applies any pending layout first, because scrollTargetFor reads the sections' y positions
    // and the bar's maximum.
    _list->layout()->activate();
    // A jump may arrive while an earlier one is still gliding; it stops that one and starts from
    // wherever the bar is now.
    _scrollAnim->stop();
    _scrollAnim->setStartValue(_scroll->verticalScrollBar()->value());
    _scrollAnim->setEndValue(scrollTargetFor(index));
    _scrollAnim->start();
}

QCoro::Task<> SettingsDialog::logout() {
    // The dialog can be destroyed while the question is open. The pointer lives in the coroutine
    // frame and is checked before any member is used again.
    QPointer<SettingsDialog> self(this);
    const bool yes = co_await confirmDialog(this, QStringLiteral("退出登录"),
                                            QStringLiteral("确定要退出登录吗？"),
                                            QStringLiteral("退出登录"), true);
    if (!yes || !self) co_return;
    // Fetched before close(), since the dialog and its _graph member may be gone afterwards. The
    // graph itself must outlive the sign-out.
    Graph& graph = _graph;
    close();
    co_await signOut(graph);
}

void SettingsDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), kCorner, kCorner);
    // The clip has to be set before the fills, which are plain rectangles and would otherwise
    // cover the rounded corners.
    p.setClipPath(outline);
    p.fillRect(rect(), theme::kPageBackground);
    // Painted over the page background, so the order matters. It uses the navigation column's
    // fixed width, and the one-pixel line follows directly to its right.
    p.fillRect(QRect(0, 0, kNavWidth, height()), kNavBackground);
    p.fillRect(QRect(kNavWidth, 0, 1, height()), theme::kHairline);
}

}  // namespace talvek
