/*
 * Builds the screen of one chat and connects its parts: header, message list, reply bar, input and
 * multi-select bar. State flows down from the chat controller through onState into the message
 * model, which the list and its delegate draw. User actions flow back as signals that end in
 * controller calls, dialogs or requests to the owner. Longer work runs in coroutines that take an
 * alive token before they suspend and test it before touching the view again. The reply target,
 * the pending media and the selection live here, and refreshBottom derives the bottom area from
 * them.
 */
#include "features/chat/views/chat_view.h"
#include "features/chat/views/history_search_dialog.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "core/async/task.h"
#include "core/graph/graph.h"
#include "core/network/api_exception.h"
#include "core/utils/log_categories.h"
#include "features/auth/signed_in_user.h"
#include "features/chat/views/chat_header.h"
#include "features/chat/views/chat_list_view.h"
#include "features/chat/views/chat_message_model.h"
#include "features/chat/views/elided_label.h"
#include "features/chat/views/forward_picker_dialog.h"
#include "features/chat/views/media_types.h"
#include "features/chat/views/message_actions.h"
#include "features/chat/views/message_delegate.h"
#include "features/chat/views/message_menu.h"
#include "features/chat/views/re_add_friend_dialog.h"
#include "features/chat/views/selection_bar.h"
#include "shared_ui/avatar.h"
#include "shared_ui/icon_button.h"
#include "shared_ui/icons.h"
#include "shared_ui/image_cache.h"
#include "shared_ui/official_badge.h"
#include "shared_ui/picture_actions.h"
#include "shared_ui/theme.h"
#include "shared_ui/toast.h"
#include "shared_ui/view_clock.h"
#include "state/chat_providers.h"
#include "state/contacts_providers.h"
#include "state/conversations_providers.h"
#include "state/groups_providers.h"
#include "state/platform_providers.h"
#include "state/session_providers.h"
#include "state/settings_providers.h"

namespace talvek {

// ---- ReplyPreviewBar -----------------------------------------------------------------

ReplyPreviewBar::ReplyPreviewBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("replyPreview"));
    auto* row = new QHBoxLayout(this);
    // The margins keep the text clear of what paintEvent draws by hand: the stripe at x 14 to 17
    // on the left and the close icon on the right.
    row->setContentsMargins(24, 8, 40, 8);
    _text = new ElidedLabel(this, 2);
    _text->setObjectName(QStringLiteral("replyText"));
    _text->setFont(theme::font(-12));
    _text->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kTextTertiary)));
    row->addWidget(_text, 1);
}

void ReplyPreviewBar::setContent(const QString& content) {
    // At most two lines, cut with an ellipsis, at whatever width the bar has.
    _text->setFullText(content);
}

QString ReplyPreviewBar::content() const {
    return _text->fullText();
}

void ReplyPreviewBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), theme::kQuoteBarBackground);
    p.fillRect(QRectF(14, 8, 3, height() - 16), theme::kSeed);
    // The icon is painted rather than being a widget, so mouseReleaseEvent has to find clicks on
    // it by position. It covers the span from 30 to 16 pixels before the right edge.
    p.drawPixmap(width() - 30, (height() - 14) / 2,
                 ui::cachedIcon(IconKind::Close, 14, theme::kTextHint, devicePixelRatioF()));
}

void ReplyPreviewBar::mouseReleaseEvent(QMouseEvent* event) {
    // The target is wider than the icon and spans the full height: in a bar 400 wide it starts at
    // x = 362, while the icon starts at 370.
    if (event->position().x() >= width() - 38) emit closeRequested();
}

// ---- ChatView ------------------------------------------------------------------------

ChatView::ChatView(Graph& graph, const QString& targetId, const QString& title, bool isGroup,
                   const std::optional<QString>& avatar, QWidget* parent)
    : QWidget(parent),
      _graph(graph),
      _targetId(targetId),
      _title(title),
      _isGroup(isGroup),
      _avatar(avatar) {
    setObjectName(QStringLiteral("chatView"));
    // The controller is shared through the graph under the kind of chat and its target, so it can
    // outlive this view. Code here tests the pointer before using it.
    _controller = graph.notifier(chatControllerProvider(ChatKey{isGroup, targetId}));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _header = new ChatHeader(isGroup, this);
    connect(_header, &ChatHeader::infoPanelToggled, this, &ChatView::infoPanelToggled);
    column->addWidget(_header);
    column->addWidget(makeRule(this));

    // Message area.
    _model = new ChatMessageModel(this);
    _avatars = new AvatarPainter(graph, this);
    _delegate = new MessageDelegate(_model, _avatars, graph.read(imageCacheProvider), this);
    _area = new QStackedWidget(this);
    auto* blank = new QWidget(_area);
    blank->setStyleSheet(QStringLiteral("background: %1;").arg(theme::css(theme::kSurface)));
    _empty = new QLabel(QStringLiteral("暂无消息，发送第一条消息吧"), _area);
    _empty->setObjectName(QStringLiteral("chatEmpty"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setFont(theme::font(-13));
    _empty->setStyleSheet(QStringLiteral("color: %1; background: %2;")
                              .arg(theme::css(theme::kTextHint), theme::css(theme::kSurface)));
    _list = new ChatListView(_model, _delegate, _area);
    _list->setObjectName(QStringLiteral("messageList"));
    // The order fixes the page numbers that onState uses: 0 is blank while loading, 1 is the
    // notice for an empty chat, 2 is the list.
    _area->addWidget(blank);
    _area->addWidget(_empty);
    _area->addWidget(_list);
    column->addWidget(_area, 1);
    // Avatars can change after a row was painted, and the rows draw them without widgets, so the
    // whole viewport is repainted.
    connect(_avatars, &AvatarPainter::changed, _list->viewport(), qOverload<>(&QWidget::update));

    // Bottom.
    _replyBar = new ReplyPreviewBar(this);
    _replyBar->setVisible(false);
    column->addWidget(_replyBar);
    _input = new InputBar(this);
    column->addWidget(_input);
    _selectionBar = new SelectionBar(this);
    _selectionBar->setVisible(false);
    column->addWidget(_selectionBar);
    connect(_selectionBar, &SelectionBar::deleteRequested, this, &ChatView::deleteSelected);
    connect(_selectionBar, &SelectionBar::forwardRequested, this, [this] {
        if (!_selected.isEmpty()) detach(forwardMessages(selectedMessages()), lcChat);
    });
    connect(_selectionBar, &SelectionBar::cancelRequested, this, &ChatView::leaveMultiSelect);

    connect(_replyBar, &ReplyPreviewBar::closeRequested, this,
            [this] { setReplyTarget(std::nullopt); });
    connect(_input, &InputBar::sendRequested, this, &ChatView::sendInput);
    connect(_input, &InputBar::pickImage, this,
            [this] { detach(pick(FilePicker::Kind::images), lcChat); });
    connect(_input, &InputBar::pickVideo, this,
            [this] { detach(pick(FilePicker::Kind::video), lcChat); });
    connect(_input, &InputBar::pickFile, this,
            [this] { detach(pick(FilePicker::Kind::any), lcChat); });
    connect(_input, &InputBar::pasteImage, this, [this] { pasteImageFromClipboard(); });
    connect(_input, &InputBar::removePending, this, &ChatView::removePending);
    connect(_input, &InputBar::openSearch, this, &ChatView::openSearchRequested);

    connect(_list, &ChatListView::nearOldest, this, [this] {
        if (_controller) detach(_controller->loadOlder(), lcChat);
    });
    connect(_list, &ChatListView::avatarClicked, this, &ChatView::openRowAvatar);
    connect(_list, &ChatListView::quoteClicked, this, [this](int row) {
        const Message* m = _model->messageAt(row);
        if (m && !m->replyToId().isEmpty()) detach(jumpToMessage(m->replyToId()), lcChat);
    });
    connect(_list, &ChatListView::imageClicked, this, [this](int row) {
        const Message* m = _model->messageAt(row);
        if (!m) return;
        // An own picture that is still being sent does not open.
        const bool uploading = _model->isOwn(*m) && m->sendStatus == SendStatus::sending;
        const auto url = Message::fullUrlOf(m->mediaUrl());
        if (!uploading && url) emit openImageRequested(*url);
    });
    connect(_list, &ChatListView::videoClicked, this, [this](int row) {
        const Message* m = _model->messageAt(row);
        const auto url = m ? Message::fullUrlOf(m->mediaUrl()) : std::nullopt;
        if (!url) return;
        const QUrl u(*url);
        // The video plays outside the client.
        if (u.isValid() && !u.scheme().isEmpty()) QDesktopServices::openUrl(u);
    });
    connect(_list, &ChatListView::reAddClicked, this, [this] {
        if (!_isGroup) detach(reAddFriend(), lcChat);
    });
    connect(_list, &ChatListView::messageMenuRequested, this, &ChatView::showMessageMenu);
    connect(_list, &ChatListView::selectionToggled, this, [this](int row) {
        if (const Message* m = _model->messageAt(row)) toggleSelected(m->id);
    });

    // The watchers call into the widgets and the model, so they are registered after those exist.
    // The starting values do not wait for a change: they are read directly at the end of this
    // constructor.
    const auto& provider = chatControllerProvider(key());
    _watches.push_back(_graph.watch(this, provider, [this] { onState(); }));
    // Whether the peer is an official account affects both the badge in the title and the presence
    // line, so both are worked out again.
    _watches.push_back(_graph.watch(this, officialUserIdsProvider, [this] {
        setTitle(_title, _avatar);
        refreshPeople();
    }));
    _watches.push_back(_graph.watch(this, friendsProvider, [this] { refreshPeople(); }));
    if (_isGroup) {
        _watches.push_back(
            _graph.watch(this, groupMembersProvider(_targetId), [this] { refreshPeople(); }));
    }
    _watches.push_back(_graph.watch(this, pendingJumpProvider, [this] { onPendingJump(); }));
    _watches.push_back(_graph.watch(this, authControllerProvider, [this] { refreshContext(); }));
    _watches.push_back(_graph.watch(this, appSettingsProvider, [this] {
        _input->setSendWithEnter(_graph.read(appSettingsProvider).sendWithEnter);
    }));
    _input->setSendWithEnter(_graph.read(appSettingsProvider).sendWithEnter);

    // Title and people go first so that the model already has names and avatars when onState
    // brings in the messages.
    setTitle(title, avatar);
    refreshPeople();
    onState();
}

ChatView::~ChatView() {
    // The controller lives on (kept alive); it only learns the chat left the
    // screen.
    if (_controller && _visibleReported) _controller->onHidden();
}

void ChatView::showEvent(QShowEvent*) {
    if (_visibleReported) return;
    // After the first frame.
    auto alive = _alive.token();
    QTimer::singleShot(0, this, [this, alive] {
        // The view may have been hidden again, or a second show event may have queued another
        // call, before this one runs. The flag makes the report happen once in the view's life.
        if (!alive || _visibleReported || !isVisible()) return;
        _visibleReported = true;
        if (_controller) _controller->onVisible();
    });
}

void ChatView::setTitle(const QString& title, const std::optional<QString>& avatar) {
    _title = title;
    _avatar = avatar;
    // Groups never carry the badge, even if their identifier should match an official account's.
    _header->setTitle(title, !_isGroup && _graph.read(officialUserIdsProvider).contains(_targetId));
    refreshContext();
}

bool ChatView::showsOfficialBadge() const {
    return _header->showsOfficialBadge();
}

QString ChatView::subtitle() const {
    return _header->subtitle();
}

bool ChatView::infoPanelShown() const {
    return _header->infoPanelShown();
}

void ChatView::setInfoPanelShown(bool shown) {
    _header->setInfoPanelShown(shown);
}

ElidedLabel* ChatView::titleLabel() const {
    return _header->titleLabel();
}

void ChatView::refreshContext() {
    // The context is built from scratch each time, so callers need not say what changed. The model
    // compares it with the one it holds and ignores an equal one.
    ChatContext ctx;
    ctx.isGroup = _isGroup;
    const auto user = signedInUser(_graph.read(authControllerProvider));
    ctx.myId = user ? user->id : QString();
    ctx.myAvatar = user ? user->avatar : std::nullopt;
    const QString name = user ? user->displayName() : QString();
    ctx.myName = name.isEmpty() ? QStringLiteral("我") : name;
    ctx.targetId = _targetId;
    ctx.peerAvatar = _avatar;
    ctx.title = _title;
    ctx.senders = _senders;
    _model->setContext(ctx);
}

void ChatView::refreshPeople() {
    // While the friends are not available the list is empty: a group then starts with what its
    // messages and members tell, and a one-to-one chat shows no presence.
    const QList<Friend> friends = _graph.read(friendsProvider).valueOr({});
    if (_isGroup) {
        const QList<GroupMember> members = _graph.read(groupMembersProvider(_targetId)).valueOr({});
        _senders = SenderDirectory(friends, members);
        refreshContext();
        return;
    }
    // Only what the service says of a friend who shares it; nothing for the
    // official account, a stranger, or a friend who hides it.
    std::optional<bool> online;
    if (!_graph.read(officialUserIdsProvider).contains(_targetId)) {
        for (const Friend& f : friends) {
            if (f.id == _targetId) online = f.isOnline;
        }
    }
    _header->setPresence(online);
}

void ChatView::onState() {
    if (!_controller) return;
    const ChatState state = _controller->state();
    const QList<int> changed = _model->setState(state);
    // A row with new content may need a new height, which the list learns through the delegate's
    // signal. After a reset the model returns -1, and there is no row to report.
    for (int row : changed) {
        if (row >= 0) emit _delegate->sizeHintChanged(_model->index(row));
    }
    if (_selecting && !_selected.isEmpty()) {
        // A chosen message that left the chat is no longer chosen.
        QSet<QString> held;
        for (const Message& m : state.messages) {
            if (_selected.contains(m.id)) held.insert(m.id);
        }
        // `held` can only contain identifiers from _selected, so equal sizes mean equal sets. With
        // three chosen and one gone, 2 differs from 3 and the marks and the count are refreshed.
        if (held.size() != _selected.size()) {
            _selected = held;
            refreshSelection();
        }
    }
    if (state.messages.isEmpty()) {
        _area->setCurrentIndex(state.loading ? 0 : 1);
    } else {
        _area->setCurrentIndex(2);
    }
    // Follow new and sent messages, not older pages or changed ones.
    const std::optional<QString> newest =
        state.messages.isEmpty() ? std::nullopt : std::optional<QString>(state.messages.last().id);
    // The identifier of the last message tells the cases apart: an older page is added at the
    // front and an edit keeps the identifier, so neither scrolls. The jump waits for the next turn
    // of the event loop, after the work of this update.
    if (newest != _newestId) {
        _newestId = newest;
        if (newest) {
            auto alive = _alive.token();
            QTimer::singleShot(0, this, [this, alive] {
                if (alive) _list->scrollToNewest();
            });
        }
    }
    // A jump that arrived while the chat was loading was put off, so it is tried again with each
    // new state.
    onPendingJump();
}

void ChatView::refreshBottom() {
    // Multi-select takes the place of the input and the reply bar. The reply target and the
    // pending media are kept meanwhile, so they show again when the selection ends.
    _selectionBar->setVisible(_selecting);
    _input->setVisible(!_selecting);
    _replyBar->setVisible(_reply.has_value() && !_selecting);
    if (_reply) _replyBar->setContent(_reply->content);
    _input->setPending(_pending);
}

void ChatView::setReplyTarget(const std::optional<Message>& message) {
    _reply = message;
    refreshBottom();
    if (message) _input->field()->setFocus();
}

void ChatView::addPending(const PendingMedia& media) {
    // Media without bytes would have nothing to upload, so it does not reach the pending list.
    if (media.bytes.isEmpty()) return;
    _pending.append(media);
    refreshBottom();
}

void ChatView::removePending(int index) {
    if (index < 0 || index >= _pending.size()) return;
    _pending.removeAt(index);
    refreshBottom();
}

QString ChatView::replyDisplayName(const Message& message) const {
    // This name travels with the reply and is read by others, so it is the account's own display
    // name rather than anything local to this view.
    if (message.isMine) {
        const auto user = signedInUser(_graph.read(authControllerProvider));
        const QString name = user ? user->displayName() : QString();
        return name.isEmpty() ? QStringLiteral("我") : name;
    }
    if (_isGroup) {
        // The name others know the sender by: a remark of this user's own
        // stays private.
        QString carried = carriedSenderName(message.raw);
        if (!carried.isEmpty()) return carried;
    }
    return _title;
}

void ChatView::sendInput() {
    // Text and media are copied before the input is emptied. Trimming serves only the checks: the
    // text is sent with its spaces and line breaks, and blank text next to a picture sends just
    // the picture.
    const QString text = _input->field()->toPlainText();
    const QList<PendingMedia> media = _pending;
    if (text.trimmed().isEmpty() && media.isEmpty()) return;
    _input->field()->clear();

    std::optional<ReplyInfo> reply;
    // The quote is captured as plain values here because _reply is reset a few lines further down,
    // before the text goes out.
    if (_reply) {
        ReplyInfo r;
        r.replyToId = _reply->id;
        r.replySenderName = replyDisplayName(*_reply);
        r.replyContent = previewOf(*_reply);
        r.replySenderId = _reply->senderId;
        r.replyMessageType = wireTypeOf(_reply->type);
        reply = r;
    }
    if (_reply || !media.isEmpty()) {
        _reply.reset();
        _pending.clear();
        refreshBottom();
    }
    if (!_controller) return;
    for (const PendingMedia& m : media) {
        // The try block sits inside the loop so that one file that fails shows its error without
        // holding back the other files or the text.
        try {
            _controller->sendMedia(m.bytes, m.name, m.isVideo, uploadMimeType(m.name, m.isVideo));
        } catch (...) {
            showAppError(this,
                         QStringLiteral("发送失败：") +
                             friendlyError(std::current_exception(), QStringLiteral("未知错误")));
        }
    }
    // The quote belongs to the text; with only media it is dropped.
    if (!text.trimmed().isEmpty()) _controller->send(text, reply.value_or(ReplyInfo{}));
    auto alive = _alive.token();
    QTimer::singleShot(0, this, [this, alive] {
        if (alive) _list->scrollToNewest();
    });
}

QCoro::Task<> ChatView::pick(FilePicker::Kind kind) {
    auto picker = _graph.read(filePickerProvider);
    if (!picker) co_return;
    auto alive = _alive.token();
    // The dialog can stay open for long and the view may be destroyed meanwhile, so the token is
    // taken before the wait and no member is touched until it has been tested.
    const QList<PickedFile> files = co_await picker->pick(kind, this);
    if (!alive) co_return;
    addPicked(kind, files);
}

void ChatView::addPicked(FilePicker::Kind kind, const QList<PickedFile>& files) {
    for (const PickedFile& f : files) {
        if (f.bytes.isEmpty()) continue;
        // Pictures may come in several, so their case breaks and the loop goes on. The video and
        // any-file cases return after the first file that has bytes: if the first of three files
        // is empty, the second is used and the third ignored.
        switch (kind) {
            case FilePicker::Kind::images:
                addPending(PendingMedia{f.bytes, f.name, false});
                break;
            case FilePicker::Kind::video:
                addPending(PendingMedia{f.bytes, f.name, true});
                return;
            case FilePicker::Kind::any: {
                if (const auto media = sendableMediaOf(f.name)) {
                    addPending(PendingMedia{f.bytes, f.name, media->isVideo});
                } else {
                    showAppToast(this, QStringLiteral("暂只支持发送图片与视频"));
                }
                return;
            }
        }
    }
}

bool ChatView::pasteImageFromClipboard() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    const QImage image = clipboard->image();
    if (image.isNull()) return false;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The clipboard holds raw pixels, so they are encoded as PNG in memory to become the bytes an
    // upload needs. The clock only makes the name distinct: at 5000 ms it is paste_5000.png.
    if (!image.save(&buffer, "PNG") || bytes.isEmpty()) return false;
    const QString name = QStringLiteral("paste_%1.png").arg(viewClock(this).nowMs());
    addPending(PendingMedia{bytes, name, false});
    return true;
}

QCoro::Task<> ChatView::jumpToMessage(QString messageId) {
    const int row = _model->rowOf(messageId);
    // With 0.4 the row's lower edge lands 40 percent of the viewport above the bottom, 240 pixels
    // in a viewport 600 high, so newer messages remain visible below it.
    if (row >= 0) _list->animateToRow(row, 0.4, 300);
    // A hidden view still gets the scroll but no highlight and no notice, since nobody would see
    // them.
    if (!isVisible()) co_return;
    _model->setHighlighted(messageId);
    _list->viewport()->update();
    auto alive = _alive.token();
    _highlightTimer = viewClock(this).singleShot(1400, this, [this, messageId, alive] {
        if (!alive) return;
        // The mark may have moved to another message by the time the delay ends. Comparing
        // identifiers keeps this call from removing the mark of a later jump.
        if (_model->highlighted() == messageId) {
            _model->setHighlighted(std::nullopt);
            _list->viewport()->update();
        }
    });
    if (row < 0) showAppToast(this, QStringLiteral("原消息不在当前加载范围"));
    co_return;
}

QCoro::Task<> ChatView::openHistorySearch() {
    auto alive = _alive.token();
    const QList<Message> loaded = _controller ? _controller->state().messages : QList<Message>{};
    // The provider yields a function that may itself be empty, and its result may hold no user.
    // Both cases end as an empty identifier.
    const auto reader = _graph.read(currentUserIdProvider);
    const QString me = reader ? reader().value_or(QString()) : QString();
    const std::optional<QString> id = co_await askHistoryMessage(
        this, loaded, me, _title, [](const Message& m) { return messagePreview(m); });
    if (!alive || !id) co_return;
    co_await jumpToMessage(*id);
}

void ChatView::onPendingJump() {
    const auto jump = _graph.read(pendingJumpProvider);
    // The pending jump is shared by the chats, so one meant for another target or kind is left for
    // the view it belongs to.
    if (!jump || jump->targetId != _targetId || jump->isGroup != _isGroup) return;
    if (!_controller || _controller->state().loading || _jumping) return;
    // The flag is raised before the deferred start, because a state change in between calls this
    // method again and would start the same jump twice.
    _jumping = true;
    auto alive = _alive.token();
    const PendingJump& j = *jump;
    // Capturing `j` copies the jump itself, so it survives after the local optional is gone.
    QTimer::singleShot(0, this, [this, alive, j] {
        if (alive) detach(runPendingJump(j), lcChat);
    });
}

QCoro::Task<> ChatView::runPendingJump(PendingJump jump) {
    auto alive = _alive.token();
    // The request is cleared before the first wait so that it is taken once. The watcher this may
    // trigger finds no jump and returns.
    _graph.notifier(pendingJumpProvider)->set(std::nullopt);
    // A jump without the found message can only go to a loaded one.
    if (jump.message && _controller) {
        co_await _controller->ensureMessageLoaded(jump.messageId, *jump.message);
    }
    if (!alive) co_return;
    if (isVisible()) {
        co_await viewClock(this).sleep(150);
        // The view can be destroyed or hidden during the pause, so both are checked again. As the
        // request is already cleared, a hidden view does not come back to it.
        if (!alive) co_return;
        if (isVisible()) co_await jumpToMessage(jump.messageId);
    }
    if (alive) _jumping = false;
}

void ChatView::_openProfile(const QString& userId, const QString& name,
                            const std::optional<QString>& avatar) {
    if (userId.trimmed().isEmpty()) return;
    emit openProfileRequested(userId, name, avatar);
}

void ChatView::openRowAvatar(int row) {
    const Message* m = _model->messageAt(row);
    if (!m) return;
    const ChatContext& ctx = _model->context();
    // Own messages use the signed-in user's details, and group messages use the sender as the
    // directory knows them. In a one-to-one chat the view's own target is used, so the message's
    // sender identifier is not needed there.
    if (_model->isOwn(*m)) {
        _openProfile(ctx.myId, ctx.myName, ctx.myAvatar);
    } else if (_isGroup) {
        const SenderLook sender = _model->senderOf(*m);
        _openProfile(m->senderId, sender.name, sender.avatar);
    } else {
        _openProfile(_targetId, _title, _avatar);
    }
}

MessageMenu* ChatView::buildMessageMenu(const Message& message) {
    // Whether withdrawing is offered is decided when the menu is built, not when the entry is
    // chosen, so revokeMessage still has to handle a refusal.
    auto* menu = new MessageMenu(message, _controller && _controller->canRevoke(message), this);
    connect(menu, &MessageMenu::copyRequested, this, &ChatView::copyMessage);
    connect(menu, &MessageMenu::quoteRequested, this, &ChatView::setReplyTarget);
    connect(menu, &MessageMenu::saveRequested, this, [this](const Message& m) {
        if (const auto url = imageAddressOf(m)) detach(savePicture(*url), lcChat);
    });
    connect(menu, &MessageMenu::revokeRequested, this,
            [this](const Message& m) { detach(revokeMessage(m.id), lcChat); });
    connect(menu, &MessageMenu::deleteRequested, this, [this](const Message& m) {
        if (_controller) _controller->deleteLocal(m.id);
    });
    connect(menu, &MessageMenu::forwardRequested, this,
            [this](const Message& m) { detach(forwardMessages({m}), lcChat); });
    connect(menu, &MessageMenu::multiSelectRequested, this,
            [this](const Message& m) { enterMultiSelect(m.id); });
    return menu;
}

void ChatView::enterMultiSelect(const QString& messageId) {
    _selecting = true;
    // The message whose menu was used starts as the only chosen one; an earlier selection is
    // replaced.
    _selected = {messageId};
    refreshSelection();
    refreshBottom();
}

void ChatView::toggleSelected(const QString& messageId) {
    if (!_selecting) return;
    // `remove` returns false when the identifier was not in the set, and only then is it added.
    // Taking away the last one leaves an empty selection but stays in multi-select.
    if (!_selected.remove(messageId)) _selected.insert(messageId);
    refreshSelection();
}

void ChatView::leaveMultiSelect() {
    // forwardMessages also calls this after forwarding a single message from its menu, when there
    // is no selection to end.
    if (!_selecting) return;
    _selecting = false;
    _selected.clear();
    refreshSelection();
    refreshBottom();
}

QList<Message> ChatView::selectedMessages() const {
    QList<Message> out;
    if (!_controller) return out;
    // The set has no order, so the result follows the chat: tapping the third message and then the
    // first still yields the first, then the third.
    for (const Message& m : _controller->state().messages) {
        if (_selected.contains(m.id)) out.append(m);
    }
    return out;
}

void ChatView::refreshSelection() {
    _model->setSelection(_selecting, _selected);
    _selectionBar->setCount(int(_selected.size()));
    // Text selected inside a message is dropped whenever the chosen messages change, so the two
    // kinds of selection do not mix.
    _list->clearSelection();
    _list->viewport()->update();
}

// The list is taken by value because the coroutine suspends and the message a menu passed by
// reference may be gone when it resumes.
QCoro::Task<> ChatView::forwardMessages(QList<Message> messages) {
    auto alive = _alive.token();
    const std::optional<Conversation> target = co_await ForwardPickerDialog::choose(_graph, this);
    // Closing the picker without a choice ends here, so the selection stays as it was.
    if (!target || !alive) co_return;
    if (auto* conversations = _graph.notifier(conversationsProvider)) {
        co_await conversations->forward(messages, target->isGroup, target->targetId);
    }
    if (!alive || !isVisible()) co_return;
    leaveMultiSelect();
    showAppToast(this, QStringLiteral("已转发给 ") + forwardTitleOf(*target));
}

QCoro::Task<> ChatView::reAddFriend() {
    auto alive = _alive.token();
    // A copy of the identifier is kept because the failure branch logs it before checking whether
    // the view still exists.
    const QString targetId = _targetId;
    const auto user = signedInUser(_graph.read(authControllerProvider));
    // A named value: GCC destroys temporaries inside a co_await expression
    // twice.
    const QString prefill = user ? user->displayName() : QString();
    const std::optional<QString> text = co_await ReAddFriendDialog::ask(this, prefill);
    if (!text || !alive) co_return;
    try {
        co_await _graph.notifier(friendsProvider)->sendRequest(targetId, text);
    } catch (...) {
        const QString error = friendlyError(std::current_exception(), QStringLiteral("发送失败"));
        qCDebug(lcChat) << "friend request to" << targetId << "failed:" << error;
        if (alive) showAppError(this, error);
        co_return;
    }
    if (alive) showAppToast(this, QStringLiteral("好友申请已发送"));
}

void ChatView::deleteSelected() {
    // The set is copied because _selected can change under the deletion: a new state drops
    // messages that left the chat, and leaveMultiSelect empties it.
    const QSet<QString> ids = _selected;
    if (ids.isEmpty()) return;
    if (_controller) _controller->deleteLocalMany(ids);
    leaveMultiSelect();
}

void ChatView::copyMessage(const Message& message) {
    // A message with an image address copies the picture itself; for the rest the text content
    // goes to the clipboard.
    if (const auto url = imageAddressOf(message)) {
        detach(copyPicture(*url), lcChat);
        return;
    }
    QGuiApplication::clipboard()->setText(message.content);
    showAppToast(this, QStringLiteral("已复制"));
}

QCoro::Task<> ChatView::copyPicture(QString url) {
    auto alive = _alive.token();
    const bool copied = co_await copyImageToClipboard(_graph, url);
    if (!alive) co_return;
    if (copied) {
        showAppToast(this, QStringLiteral("图片已复制"));
    } else {
        showAppError(this, QStringLiteral("复制失败"));
    }
}

QCoro::Task<> ChatView::savePicture(QString url) {
    auto alive = _alive.token();
    const std::optional<QString> path = co_await saveImageToDisk(_graph, this, url);
    // Cancelled or failed: nothing to say.
    if (alive && path) showAppToast(this, QStringLiteral("已保存到本地"));
}

QCoro::Task<> ChatView::revokeMessage(QString messageId) {
    if (!_controller) co_return;
    auto alive = _alive.token();
    try {
        // Success needs no notice here. A failure is logged from local values first, and the error
        // is shown only if the view is still there.
        co_await _controller->revoke(messageId);
    } catch (...) {
        const QString error = friendlyError(std::current_exception(), QStringLiteral("网络异常"));
        qCDebug(lcChat) << "withdrawing" << messageId << "failed:" << error;
        if (alive) showAppError(this, revokeFailureText(error));
    }
}

void ChatView::showMessageMenu(int row, const QPoint& globalPos) {
    const Message* m = _model->messageAt(row);
    // No menu for a withdrawn message.
    if (!m || m->isRevoked) return;
    buildMessageMenu(*m)->popup(globalPos);
}

}  // namespace talvek
