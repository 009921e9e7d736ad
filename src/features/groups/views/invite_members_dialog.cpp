#include "features/groups/views/invite_members_dialog.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/async/task.h"
#include "core/graph/graph.h"
#include "core/network/api_exception.h"
#include "core/utils/log_categories.h"
#include "data/api/group_api.h"
#include "shared_ui/avatar.h"
#include "shared_ui/dialog_overlay.h"
#include "shared_ui/icon_button.h"
#include "shared_ui/icons.h"
#include "shared_ui/list_states.h"
#include "shared_ui/progress_ring.h"
#include "shared_ui/search_field.h"
#include "shared_ui/theme.h"
#include "shared_ui/toast.h"
#include "state/contacts_providers.h"

namespace talvek {

namespace {
constexpr int kWidth = 420;
constexpr int kHeight = 540;
constexpr int kSide = 20;
constexpr int kRowHeight = 56;
constexpr int kAvatarRadius = 18;
// The dialog's own result when friends were invited.
constexpr int kInvited = 1;

QWidget* rule(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(theme::css(theme::kDivider)));
    return line;
}
}  // namespace

QList<Friend> inviteCandidates(const QList<Friend>& friends, const QSet<QString>& memberIds,
                               const QString& search) {
    const QString needle = search.trimmed().toLower();
    QList<Friend> out;
    for (const Friend& f : friends) {
        if (memberIds.contains(f.id)) continue;
        if (!needle.isEmpty() && !f.displayName().toLower().contains(needle)) continue;
        out.append(f);
    }
    return out;
}

// ---- CandidateRow -----------------------------------------------------------

CandidateRow::CandidateRow(Graph& graph, const Friend& person, bool selected, QWidget* parent)
    : QAbstractButton(parent), _id(person.id) {
    setObjectName(QStringLiteral("candidateRow"));
    setCheckable(true);
    setChecked(selected);
    setText(person.displayName());
    setAccessibleName(person.displayName());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(kRowHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kSide + 32, 0, kSide, 0);
    row->setSpacing(12);
    auto* avatar =
        new Avatar(graph, person.displayName(), person.avatar, kAvatarRadius, false, {}, this);
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(avatar);
    auto* name = new OneLineText(person.displayName(), this);
    name->setFont(theme::font(-14));
    name->setColor(theme::kText);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(name, 1);
}

QSize CandidateRow::sizeHint() const {
    return QSize(kWidth, kRowHeight);
}

void CandidateRow::enterEvent(QEnterEvent* event) {
    update();
    QAbstractButton::enterEvent(event);
}

void CandidateRow::leaveEvent(QEvent* event) {
    update();
    QAbstractButton::leaveEvent(event);
}

void CandidateRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || hasFocus()) p.fillRect(rect(), theme::kHoverTint);
    // The check dot: filled teal with a white tick when chosen, else a
    // grey ring.
    const QRectF dot(kSide + 0.5, (height() - 20) / 2.0 + 0.5, 19, 19);
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme::kSeed);
        p.drawEllipse(dot);
        QPainterPath tick;
        const QPointF c = dot.center();
        tick.moveTo(c.x() - 4.5, c.y());
        tick.lineTo(c.x() - 1.5, c.y() + 3.5);
        tick.lineTo(c.x() + 4.5, c.y() - 3.5);
        p.setPen(QPen(theme::kOnColour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    } else {
        p.setPen(QPen(theme::kMutedMark, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(dot);
    }
}

// ---- InviteMembersDialog ----------------------------------------------------

InviteMembersDialog::InviteMembersDialog(Graph& graph, DialogOverlay* overlay,
                                         const QString& groupId, QSet<QString> memberIds)
    : QWidget(overlay->card()),
      _graph(graph),
      _overlay(overlay),
      _groupId(groupId),
      _memberIds(std::move(memberIds)) {
    setObjectName(QStringLiteral("inviteMembersDialog"));
    setFixedHeight(kHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(kSide, 14, 12, 10);
    auto* title = new QLabel(QStringLiteral("邀请好友入群"), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setFont(theme::font(-16, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kText)));
    header->addWidget(title, 1);
    _close = new ui::IconButton(IconKind::Close, 32, 18, theme::kTextSecondary, this);
    _close->setObjectName(QStringLiteral("inviteClose"));
    _close->setLabel(QStringLiteral("关闭"));
    header->addWidget(_close);
    column->addLayout(header);

    _search = new SearchField(QStringLiteral("搜索好友"), this);
    _search->setObjectName(QStringLiteral("inviteSearch"));
    _search->setPlaceholderText(QStringLiteral("搜索好友"));
    _search->setFixedHeight(36);
    _search->setFont(theme::font(-14));
    _search->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border: 1px solid transparent; "
                       "border-radius: 8px; padding: 0 8px; color: %2; }"
                       "QLineEdit:focus { border-color: %3; }")
            .arg(theme::css(theme::kFieldBackground), theme::css(theme::kText),
                 theme::css(theme::kSeed)));
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(kSide, 0, kSide, 12);
    searchRow->addWidget(_search);
    column->addLayout(searchRow);
    column->addWidget(rule(this));

    _body = new QStackedWidget(this);
    auto* scroll = new QScrollArea(_body);
    scroll->setObjectName(QStringLiteral("inviteScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list = new QWidget(scroll);
    _list->setObjectName(QStringLiteral("inviteList"));
    _listLayout = new QVBoxLayout(_list);
    _listLayout->setContentsMargins(0, 4, 0, 4);
    _listLayout->setSpacing(0);
    _listLayout->addStretch(1);
    scroll->setWidget(_list);
    // The card's white shows through (a scroll area paints its own grey).
    scroll->viewport()->setAutoFillBackground(false);
    _list->setAutoFillBackground(false);
    _body->addWidget(scroll);
    _empty = new QLabel(_body);
    _empty->setObjectName(QStringLiteral("inviteEmpty"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setFont(theme::font(-14));
    _empty->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kTextHint)));
    _body->addWidget(_empty);
    column->addWidget(_body, 1);
    column->addWidget(rule(this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(kSide, 12, kSide, 14);
    _count = new QLabel(this);
    _count->setObjectName(QStringLiteral("inviteCount"));
    _count->setFont(theme::font(-13));
    _count->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kTextHint)));
    footer->addWidget(_count, 1);
    _invite = new QPushButton(QStringLiteral("邀请"), this);
    _invite->setObjectName(QStringLiteral("inviteSubmit"));
    _invite->setAccessibleName(QStringLiteral("邀请"));
    _invite->setFixedSize(88, 36);
    _invite->setFont(theme::font(-14, QFont::DemiBold));
    styleFilledButton(_invite, 8);
    _invite->setStyleSheet(_invite->styleSheet() +
                           QStringLiteral("QPushButton:disabled { background: %1; }")
                               .arg(theme::css(theme::kLightTealDisabled)));
    _ring = new ProgressRing(16, theme::kOnColour, _invite);
    _ring->move((_invite->width() - 16) / 2, (_invite->height() - 16) / 2);
    footer->addWidget(_invite);
    column->addLayout(footer);

    connect(_close, &QAbstractButton::clicked, this, &InviteMembersDialog::close);
    connect(_search, &QLineEdit::textChanged, this, [this] { rebuild(); });
    connect(_invite, &QPushButton::clicked, this, [this] { detach(submit()); });
    _watches.push_back(_graph.watch(this, friendsProvider, [this] { rebuild(); }));
    rebuild();
    refreshFooter();
}

QCoro::Task<bool> InviteMembersDialog::ask(Graph& graph, QWidget* context, QString groupId,
                                           QSet<QString> memberIds) {
    if (!context) co_return false;
    auto* overlay = new DialogOverlay(context, kWidth);
    overlay->setObjectName(QStringLiteral("inviteMembersOverlay"));
    overlay->body()->setContentsMargins(0, 0, 0, 0);
    auto* dialog = new InviteMembersDialog(graph, overlay, groupId, std::move(memberIds));
    overlay->body()->addWidget(dialog);
    dialog->show();
    dialog->_search->setFocus();
    const int result = co_await overlay->result();
    co_return result == kInvited;
}

InviteMembersDialog* InviteMembersDialog::current(QWidget* context) {
    DialogOverlay* top = openDialog(context);
    return top ? top->findChild<InviteMembersDialog*>() : nullptr;
}

QList<CandidateRow*> InviteMembersDialog::rows() const {
    return _list->findChildren<CandidateRow*>(Qt::FindDirectChildrenOnly);
}

QStringList InviteMembersDialog::candidateNames() const {
    QStringList out;
    for (CandidateRow* r : rows()) out << r->text();
    return out;
}

QString InviteMembersDialog::emptyText() const {
    return _body->currentWidget() == _empty ? _empty->text() : QString();
}

QString InviteMembersDialog::countText() const {
    return _count->text();
}

void InviteMembersDialog::rebuild() {
    const auto state = _graph.read(friendsProvider);
    const QList<Friend>* friends = state.valueOrNull();
    const QList<Friend> all = friends ? *friends : QList<Friend>();
    const QList<Friend> candidates = inviteCandidates(all, _memberIds, _search->text());
    for (CandidateRow* r : rows()) {
        r->hide();
        r->setParent(nullptr);
        r->deleteLater();
    }
    if (candidates.isEmpty()) {
        _empty->setText(all.isEmpty() ? QStringLiteral("暂无好友可邀请")
                                      : QStringLiteral("没有可邀请的好友"));
        _body->setCurrentWidget(_empty);
        return;
    }
    int at = 0;
    for (const Friend& f : candidates) {
        auto* row = new CandidateRow(_graph, f, _selected.contains(f.id), _list);
        const QString id = f.id;
        connect(row, &QAbstractButton::clicked, this, [this, id] { toggle(id); });
        _listLayout->insertWidget(at++, row);
    }
    _body->setCurrentIndex(0);
}

void InviteMembersDialog::toggle(const QString& friendId) {
    if (_selected.contains(friendId)) {
        _selected.removeAll(friendId);
    } else {
        _selected.append(friendId);
    }
    for (CandidateRow* r : rows()) {
        if (r->friendId() == friendId) r->setChecked(_selected.contains(friendId));
    }
    refreshFooter();
}

void InviteMembersDialog::refreshFooter() {
    _count->setText(QStringLiteral("已选 %1 人").arg(_selected.size()));
    _invite->setEnabled(!_selected.isEmpty() && !_submitting);
    _invite->setText(_submitting ? QString() : QStringLiteral("邀请"));
    _ring->setSpinning(_submitting);
}

void InviteMembersDialog::close() {
    if (_overlay) _overlay->done(0);
}

QCoro::Task<> InviteMembersDialog::submit() {
    if (_selected.isEmpty() || _submitting) co_return;
    QPointer<InviteMembersDialog> self(this);
    _submitting = true;
    refreshFooter();
    auto api = _graph.read(groupApiProvider);
    const QString groupId = _groupId;
    const QStringList ids = _selected;
    try {
        co_await api->invite(groupId, ids);
    } catch (...) {
        qCDebug(lcUi) << "inviting" << ids << "to" << groupId << "failed:"
                      << friendlyError(std::current_exception(), QStringLiteral("未知错误"));
        if (!self) co_return;
        self->_submitting = false;
        self->refreshFooter();
        showAppError(self, QStringLiteral("邀请失败，请稍后再试"));
        co_return;
    }
    if (!self || !self->_overlay) co_return;
    QWidget* window = self->window();
    self->_overlay->done(kInvited);
    showAppToast(window, QStringLiteral("已邀请 %1 人入群").arg(ids.size()));
}

}  // namespace talvek
