#include "features/conversations/views/conversation_list_pane.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/async/task.h"
#include "core/graph/graph.h"
#include "core/network/api_exception.h"
#include "core/utils/official_ids.h"
#include "core/utils/time_format.h"
#include "features/conversations/conversations_controller.h"
#include "shared_ui/app_logo.h"
#include "shared_ui/avatar.h"
#include "shared_ui/count_capsule.h"
#include "shared_ui/dialog_overlay.h"
#include "shared_ui/icons.h"
#include "shared_ui/official_badge.h"
#include "shared_ui/spinner.h"
#include "shared_ui/theme.h"
#include "shared_ui/toast.h"
#include "shared_ui/view_clock.h"
#include "state/contacts_providers.h"
#include "state/conversations_providers.h"
#include "state/home_providers.h"

namespace talvek {

namespace {
const QColor kTitleColor(0x1F, 0x27, 0x33);
const QColor kGreyText(0x8A, 0x93, 0xA0);
const QColor kMutedDot(0xB8, 0xBF, 0xC8);
}  // namespace

QString conversationDisplayTitle(const Conversation& c) {
    return c.title ? *c.title : c.targetId;
}

// ---- ConversationListModel ---------------------------------------------------

ConversationListModel::ConversationListModel(QObject* parent)
    : QAbstractListModel(parent), _anim(new QVariantAnimation(this)) {
    _anim->setDuration(200);
    _anim->setStartValue(0.0);
    _anim->setEndValue(1.0);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _progress = v.toReal();
        for (const auto& id : {_selected, _fading}) {
            if (!id) continue;
            const int row = rowOf(*id);
            if (row >= 0) emit dataChanged(index(row), index(row), {HighlightRole});
        }
    });
    connect(_anim, &QVariantAnimation::finished, this, [this] { _fading.reset(); });
}

int ConversationListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_list.size());
}

bool ConversationListModel::isOfficial(const Conversation& c) const {
    return !c.isGroup && (isOfficialTalvekId(c.talvekId) || _official.contains(c.targetId));
}

QVariant ConversationListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _list.size()) return {};
    const Conversation& c = _list[index.row()];
    switch (role) {
        case Qt::DisplayRole:
        case TitleRole:
            return conversationDisplayTitle(c);
        case PreviewRole:
            return c.lastMessage.value_or(QString());
        case TimeTextRole:
            return c.updatedAt
                       ? formatListTime(c.updatedAt,
                                        _now.isValid() ? _now : QDateTime::currentDateTime())
                       : QString();
        case BadgeTextRole:
            return c.unreadCount > 0 && !c.isMuted ? ui::countText(c.unreadCount) : QString();
        case MutedDotRole:
            return c.unreadCount > 0 && c.isMuted;
        case OfficialRole:
            return isOfficial(c);
        case SelectedRole:
            return _selected && *_selected == c.id;
        case HighlightRole: {
            if (_selected && *_selected == c.id) return _progress;
            if (_fading && *_fading == c.id) return 1.0 - _progress;
            return 0.0;
        }
        default:
            return {};
    }
}

int ConversationListModel::rowOf(const QString& id) const {
    for (int i = 0; i < _list.size(); ++i) {
        if (_list[i].id == id) return i;
    }
    return -1;
}

void ConversationListModel::setConversations(const QList<Conversation>& list) {
    if (list.size() == _list.size()) {
        // Same length: most changes are one tile's preview or count; the
        // rows stay and only their contents are repainted.
        bool sameIds = true;
        for (int i = 0; i < list.size() && sameIds; ++i) sameIds = list[i].id == _list[i].id;
        if (sameIds) {
            _list = list;
            if (!_list.isEmpty()) emit dataChanged(index(0), index(int(_list.size()) - 1));
            return;
        }
    }
    beginResetModel();
    _list = list;
    endResetModel();
}

void ConversationListModel::setSelectedId(const std::optional<QString>& id) {
    if (id == _selected) return;
    _fading = _selected;
    _selected = id;
    _anim->stop();
    _progress = 0;
    _anim->start();
}

void ConversationListModel::setOfficialIds(const QSet<QString>& ids) {
    if (ids == _official) return;
    _official = ids;
    if (!_list.isEmpty()) emit dataChanged(index(0), index(int(_list.size()) - 1));
}

// ---- _ConversationTileDelegate ---------------------------------------------------

_ConversationTileDelegate::_ConversationTileDelegate(AvatarPainter* avatars, QObject* parent)
    : QStyledItemDelegate(parent), _avatars(avatars) {}

QSize _ConversationTileDelegate::sizeHint(const QStyleOptionViewItem& option,
                                          const QModelIndex&) const {
    return QSize(option.rect.width(), kHeight);
}

void _ConversationTileDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    const auto* model = static_cast<const ConversationListModel*>(index.model());
    const Conversation& c = model->at(index.row());
    const QRectF r = option.rect;
    const qreal dpr = p->device()->devicePixelRatioF();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::TextAntialiasing);

    const QRectF tile = r.adjusted(8, 2, -8, -2);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 10, 10);
    if (option.state & QStyle::State_MouseOver) p->fillPath(tilePath, QColor(0xF4, 0xF5, 0xF7));
    const qreal highlight = index.data(ConversationListModel::HighlightRole).toReal();
    if (highlight > 0) {
        QColor tint = theme::kSeed;
        tint.setAlphaF(0.10 * highlight);
        p->fillPath(tilePath, QColor(0xFF, 0xFF, 0xFF));
        p->fillPath(tilePath, tint);
    }

    // Avatar with its marks.
    const QRectF avatarBox(r.left() + 18, r.top() + (r.height() - 44) / 2, 44, 44);
    AvatarLook look{conversationDisplayTitle(c), c.avatar, c.isGroup,
                    c.isGroup ? std::optional<QString>(c.targetId) : std::nullopt};
    _avatars->paint(*p, avatarBox, look);
    if (c.isPinned) {
        const QPointF center(avatarBox.left() + 2, avatarBox.top() + 2);
        p->setPen(Qt::NoPen);
        p->setBrush(Qt::white);
        p->drawEllipse(center, 8, 8);
        p->save();
        p->translate(center);
        p->rotate(45);
        p->drawPixmap(QPointF(-6, -6), ui::cachedIcon(IconKind::PinFilled, 12, theme::kSeed, dpr));
        p->restore();
    }
    if (c.unreadCount > 0) {
        if (c.isMuted) {
            p->setPen(QPen(Qt::white, 1.5));
            p->setBrush(kMutedDot);
            p->drawEllipse(QPointF(avatarBox.right() - 1, avatarBox.top() + 1), 5, 5);
        } else {
            ui::paintCountCapsule(*p, QPointF(avatarBox.right() - 2, avatarBox.top() + 2),
                                  ui::countText(c.unreadCount));
        }
    }

    // Two lines of text.
    const qreal textLeft = avatarBox.right() + 12;
    const qreal textRight = r.right() - 20;
    QFont titleFont = theme::font(-14, QFont::Medium);
    QFont smallFont = theme::font(-12);
    const QString time = index.data(ConversationListModel::TimeTextRole).toString();
    p->setFont(smallFont);
    const qreal timeWidth = time.isEmpty() ? 0 : p->fontMetrics().horizontalAdvance(time);
    const qreal line1 = r.top() + 14;
    if (!time.isEmpty()) {
        p->setPen(kGreyText);
        p->drawText(QRectF(textRight - timeWidth, line1, timeWidth, 20),
                    Qt::AlignRight | Qt::AlignVCenter, time);
    }
    const bool official = model->isOfficial(c);
    const QSize badge = official ? OfficialBadge::capsuleSize() : QSize();
    qreal titleRoom = textRight - textLeft - (timeWidth > 0 ? timeWidth + 8 : 0);
    if (official) titleRoom -= badge.width() + OfficialBadge::kGap;
    p->setFont(titleFont);
    const QString title =
        p->fontMetrics().elidedText(conversationDisplayTitle(c), Qt::ElideRight, int(titleRoom));
    p->setPen(kTitleColor);
    const qreal titleWidth = p->fontMetrics().horizontalAdvance(title);
    p->drawText(QRectF(textLeft, line1, titleWidth + 1, 20), Qt::AlignLeft | Qt::AlignVCenter,
                title);
    if (official) {
        OfficialBadge::paint(*p, QPointF(textLeft + titleWidth + OfficialBadge::kGap,
                                         line1 + (20 - badge.height()) / 2.0));
    }

    const qreal line2 = r.top() + 39;
    qreal previewRoom = textRight - textLeft;
    if (c.isMuted) {
        previewRoom -= 20;
        p->drawPixmap(QPointF(textRight - 14, line2 + 3),
                      ui::cachedIcon(IconKind::BellOff, 14, kMutedDot, dpr));
    }
    p->setFont(smallFont);
    p->setPen(kGreyText);
    QString preview = c.lastMessage.value_or(QString());
    preview.replace(u'\n', u' ');
    p->drawText(QRectF(textLeft, line2, previewRoom, 20), Qt::AlignLeft | Qt::AlignVCenter,
                p->fontMetrics().elidedText(preview, Qt::ElideRight, int(previewRoom)));
    p->restore();
}

// ---- _ConversationListView ---------------------------------------------------------

void _ConversationListView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::RightButton) {
        if (index.isValid()) emit rowMenuRequested(index.row(), event->globalPosition().toPoint());
        return;
    }
    _pressedRow = event->button() == Qt::LeftButton && index.isValid() ? index.row() : -1;
}

void _ConversationListView::mouseReleaseEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() && index.row() == _pressedRow) {
        emit rowClicked(index.row());
    }
    _pressedRow = -1;
}

void _ConversationListView::mouseMoveEvent(QMouseEvent* event) {
    // No drag selection: the rows are not items one selects with the mouse.
    QAbstractItemView::mouseMoveEvent(event);
}

void _ConversationListView::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

// ---- _EmptyConversations / _ErrorView -----------------------------------------------

_EmptyConversations::_EmptyConversations(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    column->addWidget(new CatMascot(72, QColor(0xE0, 0xE0, 0xE0), this), 0, Qt::AlignHCenter);
    auto* text = new QLabel(QStringLiteral("暂无消息"), this);
    text->setObjectName(QStringLiteral("emptyText"));
    text->setFont(theme::font(-13));
    text->setStyleSheet(QStringLiteral("color: #9AA1AC;"));
    column->addSpacing(10);
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

_ErrorView::_ErrorView(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 0);
    column->addStretch(1);
    auto* icon = new QLabel(this);
    icon->setPixmap(iconPixmap(IconKind::ErrorCircle, 36, theme::kError, devicePixelRatioF()));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    _text = new QLabel(this);
    _text->setObjectName(QStringLiteral("errorText"));
    _text->setWordWrap(true);
    _text->setAlignment(Qt::AlignCenter);
    _text->setFont(theme::font(-13));
    _text->setStyleSheet(QStringLiteral("color: #5B6577;"));
    column->addSpacing(8);
    column->addWidget(_text);
    auto* retry = new QPushButton(QStringLiteral("重试"), this);
    retry->setObjectName(QStringLiteral("retryButton"));
    retry->setCursor(Qt::PointingHandCursor);
    retry->setFixedSize(88, 32);
    retry->setStyleSheet(
        QStringLiteral("QPushButton { background: #0E8377; color: white; border: "
                       "none; border-radius: 8px; }"));
    column->addSpacing(10);
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(retry, &QPushButton::clicked, this, &_ErrorView::retry);
}

void _ErrorView::setMessage(const QString& message) {
    _text->setText(message);
}

QString _ErrorView::message() const {
    return _text->text();
}

// ---- _AddMenuButton -----------------------------------------------------------------

_AddMenuButton::_AddMenuButton(QWidget* parent) : QWidget(parent) {
    setFixedSize(32, 32);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

QMenu* _AddMenuButton::buildMenu() {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const qreal dpr = devicePixelRatioF();
    auto* add = menu->addAction(QIcon(iconPixmap(IconKind::PersonAdd, 18, kTitleColor, dpr)),
                                QStringLiteral("加好友/群"));
    add->setData(QStringLiteral("add"));
    auto* group = menu->addAction(QIcon(iconPixmap(IconKind::TwoBubbles, 18, kTitleColor, dpr)),
                                  QStringLiteral("发起群聊"));
    group->setData(QStringLiteral("group"));
    connect(menu, &QMenu::triggered, this, [this](QAction* a) {
        // The dialogs open with their features; until then the entries are
        // inert.
        if (a->data() == QStringLiteral("add") && onAddFriend) onAddFriend();
        if (a->data() == QStringLiteral("group") && onCreateGroup) onCreateGroup();
    });
    return menu;
}

void _AddMenuButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(path, _hovered ? QColor(0xE8, 0xEB, 0xEF) : QColor(0xF0, 0xF2, 0xF5));
    p.drawPixmap(8, 8,
                 ui::cachedIcon(IconKind::Plus, 16, QColor(0x5B, 0x65, 0x77), devicePixelRatioF()));
}

void _AddMenuButton::enterEvent(QEnterEvent*) {
    _hovered = true;
    update();
}

void _AddMenuButton::leaveEvent(QEvent*) {
    _hovered = false;
    update();
}

void _AddMenuButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    buildMenu()->popup(mapToGlobal(QPoint(0, height() + 4)));
}

// ---- _ConversationListPane -------------------------------------------------------------

_ConversationListPane::_ConversationListPane(Graph& graph, QWidget* parent)
    : QWidget(parent),
      _graph(graph),
      _model(new ConversationListModel(this)),
      _avatars(new AvatarPainter(graph, this)) {
    setObjectName(QStringLiteral("conversationListPane"));
    setFixedWidth(300);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 14, 0, 8);
    column->setSpacing(10);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(14, 0, 14, 0);
    top->setSpacing(8);
    // The search field; its results view comes with the search feature.
    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("conversationSearch"));
    _search->setPlaceholderText(QStringLiteral("搜索"));
    _search->setReadOnly(true);
    _search->setFocusPolicy(Qt::NoFocus);
    _search->setFixedHeight(32);
    _search->addAction(QIcon(iconPixmap(IconKind::Search, 16, kGreyText, devicePixelRatioF())),
                       QLineEdit::LeadingPosition);
    _search->setStyleSheet(QStringLiteral(
        "QLineEdit { background: #F0F2F5; border: none; border-radius: 8px; padding: 0 6px; "
        "color: #1F2733; }"));
    top->addWidget(_search, 1);
    _add = new _AddMenuButton(this);
    _add->setObjectName(QStringLiteral("addMenuButton"));
    top->addWidget(_add);
    column->addLayout(top);

    _stack = new QStackedWidget(this);
    auto* spinnerPage = new QWidget(_stack);
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->addWidget(new ui::Spinner(28, theme::kSeed, spinnerPage), 0, Qt::AlignCenter);
    _error = new _ErrorView(_stack);
    _list = new _ConversationListView(_stack);
    _list->setObjectName(QStringLiteral("conversationList"));
    _list->setModel(_model);
    _list->setItemDelegate(new _ConversationTileDelegate(_avatars, _list));
    _list->setUniformItemSizes(true);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->verticalScrollBar()->setSingleStep(24);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setMouseTracking(true);
    _list->viewport()->setAttribute(Qt::WA_Hover);
    _list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    _stack->addWidget(spinnerPage);
    _stack->addWidget(_error);
    _stack->addWidget(new _EmptyConversations(_stack));
    _stack->addWidget(_list);
    column->addWidget(_stack, 1);

    connect(_avatars, &AvatarPainter::changed, _list->viewport(), qOverload<>(&QWidget::update));
    connect(_list, &_ConversationListView::rowClicked, this, &_ConversationListPane::openRow);
    connect(_list, &_ConversationListView::rowMenuRequested, this, [this](int row, QPoint pos) {
        if (row >= 0 && row < _model->rowCount()) _showConversationMenu(_model->at(row), pos);
    });
    connect(_error, &_ErrorView::retry, this, [this] {
        if (auto* c = controller()) detach(c->refresh());
    });

    _graph.watch(this, conversationsProvider, [this] { refresh(); });
    _graph.watch(this, selectedConversationProvider, [this] { refresh(); });
    _graph.watch(this, officialUserIdsProvider, [this] { refresh(); });
    refresh();
}

ConversationsController* _ConversationListPane::controller() const {
    return _graph.notifier(conversationsProvider);
}

_ConversationListPane::Shows _ConversationListPane::shows() const {
    return static_cast<Shows>(_stack->currentIndex());
}

void _ConversationListPane::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(path, Qt::white);
}

void _ConversationListPane::refresh() {
    _model->setNow(viewClock(this).now());
    _model->setOfficialIds(_graph.read(officialUserIdsProvider));
    const auto selected = _graph.read(selectedConversationProvider);
    _model->setSelectedId(selected ? std::optional<QString>(selected->id) : std::nullopt);
    const auto state = _graph.read(conversationsProvider);
    if (state.isLoading() && !state.hasValue()) {
        _stack->setCurrentIndex(int(Shows::spinner));
        return;
    }
    if (state.hasError()) {
        _error->setMessage(friendlyError(state.errorPtr(), QStringLiteral("加载失败")));
        _stack->setCurrentIndex(int(Shows::error));
        return;
    }
    const QList<Conversation> list = state.valueOr({});
    if (list.isEmpty()) {
        _model->setConversations({});
        _stack->setCurrentIndex(int(Shows::empty));
        return;
    }
    // A reset keeps the reading position: rows come back where they were.
    const int scroll = _list->verticalScrollBar()->value();
    _model->setConversations(list);
    _list->verticalScrollBar()->setValue(scroll);
    _stack->setCurrentIndex(int(Shows::list));
}

void _ConversationListPane::openRow(int row) {
    if (row < 0 || row >= _model->rowCount()) return;
    const Conversation c = _model->at(row);
    _graph.notifier(selectedConversationProvider)->set(c);
    if (auto* ctl = controller()) ctl->markRead(c.id);
}

QMenu* _ConversationListPane::_buildConversationMenu(const Conversation& c) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const qreal dpr = devicePixelRatioF();
    auto add = [&](const QString& value, IconKind icon, const QString& label, bool danger) {
        auto* a = menu->addAction(
            QIcon(iconPixmap(icon, 18, danger ? theme::kError : kTitleColor, dpr)), label);
        a->setData(value);
        return a;
    };
    add(QStringLiteral("pin"), c.isPinned ? IconKind::Pin : IconKind::PinFilled,
        c.isPinned ? QStringLiteral("取消置顶") : QStringLiteral("置顶"), false);
    add(QStringLiteral("unread"), IconKind::ChatUnread,
        c.unreadCount < 1 ? QStringLiteral("标为未读") : QStringLiteral("标为已读"), false);
    add(QStringLiteral("mute"), c.isMuted ? IconKind::Bell : IconKind::BellOff,
        c.isMuted ? QStringLiteral("取消免打扰") : QStringLiteral("消息免打扰"), false);
    if (!c.isGroup)
        add(QStringLiteral("remark"), IconKind::Rename, QStringLiteral("设置备注"), false);
    menu->addSeparator();
    auto* del = add(QStringLiteral("delete"), IconKind::Bin, QStringLiteral("删除该聊天"), true);
    del->setObjectName(QStringLiteral("dangerAction"));
    // The red label of the destructive entry.
    menu->setStyleSheet(QStringLiteral("QMenu::item#dangerAction { color: #E53935; }"));
    QPointer<_ConversationListPane> self(this);
    connect(menu, &QMenu::triggered, this, [self, c](QAction* a) {
        // The choice acts on the conversation as it was when the menu opened,
        // and only while the pane is still there.
        if (self && self->isVisible()) self->runMenuChoice(a->data().toString(), c);
    });
    return menu;
}

void _ConversationListPane::_showConversationMenu(const Conversation& c, const QPoint& globalPos) {
    _buildConversationMenu(c)->popup(globalPos);
}

void _ConversationListPane::runMenuChoice(const QString& value, const Conversation& c) {
    auto* ctl = controller();
    if (!ctl) return;
    if (value == QStringLiteral("pin")) {
        detach(ctl->setPinned(c.id, !c.isPinned));
    } else if (value == QStringLiteral("unread")) {
        if (c.unreadCount < 1) {
            detach(ctl->markUnread(c.id));
        } else {
            detach(ctl->markReadRemote(c.id));
        }
    } else if (value == QStringLiteral("mute")) {
        detach(ctl->setMuted(c.id, !c.isMuted));
    } else if (value == QStringLiteral("remark")) {
        detach(_showRemarkDialog(c));
    } else if (value == QStringLiteral("delete")) {
        detach(_confirmDeleteConversation(c));
    }
}

QCoro::Task<> _ConversationListPane::_confirmDeleteConversation(Conversation c) {
    QPointer<_ConversationListPane> self(this);
    // Built before the wait: g++ 12 miscompiles temporaries inside co_await.
    const QString title = QStringLiteral("删除该聊天");
    const QString text =
        QStringLiteral("将清空与该聊天的消息记录，且不再显示在列表中。\n（不会删除好友）");
    const QString confirm = QStringLiteral("删除");
    const bool yes = co_await confirmDialog(this, title, text, confirm, true);
    if (!yes || !self || !self->isVisible()) co_return;
    Graph& graph = self->_graph;
    const auto selected = graph.read(selectedConversationProvider);
    if (selected && selected->id == c.id)
        graph.notifier(selectedConversationProvider)->set(std::nullopt);
    if (auto* ctl = graph.notifier(conversationsProvider)) co_await ctl->remove(c.id);
}

QCoro::Task<> _ConversationListPane::_showRemarkDialog(Conversation c) {
    QPointer<_ConversationListPane> self(this);
    auto* dialog = new DialogOverlay(this);
    dialog->setObjectName(QStringLiteral("remarkDialog"));
    dialog->addTitle(QStringLiteral("设置备注"));
    auto* field = new QLineEdit(dialog->card());
    field->setObjectName(QStringLiteral("remarkField"));
    field->setPlaceholderText(QStringLiteral("请输入备注名"));
    field->setMaxLength(20);
    field->setText(conversationDisplayTitle(c).left(20));
    field->setFixedHeight(36);
    field->setStyleSheet(QStringLiteral(
        "QLineEdit { border: 1px solid #DADDE2; border-radius: 8px; padding: 0 10px; }"
        "QLineEdit:focus { border-color: #0E8377; }"));
    auto* counter = new QLabel(dialog->card());
    counter->setObjectName(QStringLiteral("remarkCounter"));
    counter->setAlignment(Qt::AlignRight);
    counter->setStyleSheet(QStringLiteral("color: #9AA1AC; font-size: 12px;"));
    auto updateCounter = [counter, field] {
        counter->setText(QStringLiteral("%1/20").arg(field->text().size()));
    };
    updateCounter();
    QObject::connect(field, &QLineEdit::textChanged, counter, updateCounter);
    dialog->body()->addWidget(field);
    dialog->body()->addWidget(counter);
    dialog->addButton(QStringLiteral("取消"), 0, false);
    dialog->addButton(QStringLiteral("保存"), 1, true);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, [dialog] { dialog->done(1); });
    field->setFocus();
    field->selectAll();
    QString text;
    QObject::connect(dialog, &DialogOverlay::finished, field, [&text, field](int r) {
        if (r == 1) text = field->text().trimmed();
    });
    const int result = co_await dialog->result();
    if (result != 1 || !self || !self->isVisible()) co_return;
    auto* ctl = self->_graph.notifier(conversationsProvider);
    if (!ctl) co_return;
    try {
        co_await ctl->setRemark(c.id, c.targetId, text);
    } catch (...) {
        if (self) {
            showAppError(self,
                         QStringLiteral("备注设置失败：") +
                             friendlyError(std::current_exception(), QStringLiteral("未知错误")));
        }
    }
}

}  // namespace talvek
