/*
 * Turns new messages into desktop notifications, a chime and a flashing taskbar button. Live
 * messages enter through _onIncoming() and reloaded conversation lists through _onCatchUp(); both
 * end in announce(). The two paths share _lastNotifiedAt, which keeps catch-up from repeating what
 * was already seen live. announce() records what is on the desktop in _shown and _shownByKey, and
 * the notifier's activated and closed signals look entries up there. The dependencies are checked
 * before use except the clock, which must be set.
 */
#include "features/notifications/notification_center.h"

#include <initializer_list>

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/utils/json_readers.h"
#include "core/utils/log_categories.h"
#include "features/conversations/conversation_match.h"
#include "features/conversations/conversations_controller.h"
#include "features/notifications/notification_sound.h"
#include "platform/desktop_notifier.h"
#include "platform/window_host.h"

namespace talvek {

namespace {

// Stands in for the message text when the settings hide details, and in catch-up also when the
// list gives no last message.
const QString kNoDetail = QStringLiteral("发来一条消息");

// The first of `keys` in `raw` whose text is not blank, as it stands.
std::optional<QString> firstFilled(const QJsonObject& raw,
                                   std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        QString text = asText(raw.value(QLatin1String(key)));
        if (!text.trimmed().isEmpty()) return text;
    }
    return std::nullopt;
}

// A conversation's title for a notification: its own, or what kind it is.
QString titleOf(const std::optional<QString>& title, bool isGroup,
                const std::optional<QString>& sender) {
    // A blank title counts as none. Catch-up passes no sender, so an untitled direct chat found
    // that way is headed by the generic words for a new message.
    QString own = title.value_or(QString()).trimmed();
    if (!own.isEmpty()) return own;
    if (isGroup) return QStringLiteral("群聊");
    return sender.value_or(QStringLiteral("新消息"));
}

}  // namespace

// The prefix keeps a group and a person with the same identifier apart: "g:7" and "p:7" are
// separate conversations in the hashes.
QString notificationKey(bool isGroup, const QString& id) {
    return (isGroup ? QStringLiteral("g:") : QStringLiteral("p:")) + id;
}

NotificationCenter::NotificationCenter(Deps deps)
    : StateController<QList<AppNotification>>(QList<AppNotification>{}), _deps(std::move(deps)) {
    if (MessageLink* link = _deps.link.get()) {
        _subscriptions.append(connect(link, &MessageLink::newMessages, this,
                                      [this](const QJsonObject& p) { _onIncoming(p); }));
    }
    if (ConversationsController* list = _deps.conversations) {
        _subscriptions.append(
            connect(list, &ConversationsController::reloaded, this,
                    [this](const QList<Conversation>& fresh) { _onCatchUp(fresh); }));
    }
    if (DesktopNotifier* notifier = _deps.notifier.get()) {
        _subscriptions.append(
            connect(notifier, &DesktopNotifier::activated, this, [this](const QString& id) {
                const auto it = _shown.constFind(id);
                if (it != _shown.constEnd()) open(*it);  // a copy: opening forgets the entry
            }));
        _subscriptions.append(
            connect(notifier, &DesktopNotifier::closed, this, [this](const QString& id) {
                const auto it = _shown.constFind(id);
                // An entry replaced by a newer notification has already left _shown, so a late
                // closed signal for it ends here and cannot disturb its successor.
                if (it == _shown.constEnd()) return;
                // The key is built before the erase, because the iterator is not valid afterwards.
                const QString key = notificationKey(it->isGroup, it->targetId);
                if (_shownByKey.value(key) == id) _shownByKey.remove(key);
                _shown.erase(it);
            }));
    }
}

NotificationCenter::~NotificationCenter() {
    // Disconnecting comes first, so a closed signal raised by the withdrawals below cannot run a
    // handler on a centre that is being destroyed.
    for (const auto& c : std::as_const(_subscriptions)) disconnect(c);
    // What this account was told stays with it: its notifications leave the
    // screen with the centre (at sign-out and at the end of the program).
    if (_deps.notifier) {
        for (const QString& id : _shown.keys()) _deps.notifier->withdraw(id);
    }
}

QString NotificationCenter::previewOf(const Message& m) {
    switch (m.type) {
        case MessageType::image:
            return QStringLiteral("[图片]");
        case MessageType::voice:
            return QStringLiteral("[语音]");
        case MessageType::video:
            return QStringLiteral("[视频]");
        case MessageType::file:
            return QStringLiteral("[文件]");
        case MessageType::location:
            return QStringLiteral("[位置]");
        case MessageType::card:
            return QStringLiteral("[名片]");
        default: {
            const QString text = m.content.trimmed();
            return text.isEmpty() ? QStringLiteral("[消息]") : text;
        }
    }
}

AppSettings NotificationCenter::settings() const {
    // Read anew on each call, so a changed setting counts from the next message on. Without a
    // reader the defaults of AppSettings apply.
    return _deps.settings ? _deps.settings() : AppSettings{};
}

const ConversationList* NotificationCenter::currentList() const {
    return _deps.conversations ? _deps.conversations->state().valueOrNull() : nullptr;
}

// The window must be focused, the rail on tab 0 and this very conversation selected. A missing
// focus or tab reader counts as fulfilled, but a missing selection means the user is not looking.
bool NotificationCenter::lookingAt(const Conversation& c) const {
    if (_deps.windowFocused && !_deps.windowFocused()) return false;
    if (_deps.railTab && _deps.railTab() != 0) return false;
    const std::optional<Conversation> selected =
        _deps.selectedConversation ? _deps.selectedConversation() : std::nullopt;
    return selected && selected->id == c.id;
}

void NotificationCenter::_onIncoming(const QJsonObject& payload) {
    if (!settings().notify) return;
    const std::optional<QString> me = _deps.currentUserId ? _deps.currentUserId() : std::nullopt;
    const Message m = Message::fromJson(payload, me);
    if (m.isMine || m.isRevoked) return;

    std::optional<Conversation> found;
    if (const ConversationList* list = currentList()) {
        const PayloadChatKind kind = payloadChatKind(payload);
        for (const Conversation& c : *list) {
            if (messageBelongsTo(c, m, kind, me)) {
                found = c;
                break;
            }
        }
    }
    const QString key = found ? notificationKey(found->isGroup, found->targetId)
                              : notificationKey(false, m.senderId);
    // Seen, whether or not it is shown: catch-up must not tell of it again.
    const qint64 at = m.hasCreatedAt() ? m.createdAtMs : _deps.clock->nowMs();
    const auto seen = _lastNotifiedAt.constFind(key);
    // Only a later time replaces the stored one. With 5000 stored, a message from 4000 that
    // arrives late leaves it at 5000.
    if (seen == _lastNotifiedAt.constEnd() || at > *seen) _lastNotifiedAt.insert(key, at);
    // This check has to follow the recording above, or a message read as it arrived would come up
    // again at the next catch-up.
    if (found && (found->isMuted || lookingAt(*found))) return;

    // The keys are tried in this order and the first with text wins, so senderName goes before
    // nickname.
    const std::optional<QString> sender = firstFilled(
        m.raw, {"senderName", "senderNickname", "fromName", "nickname", "senderRemark"});
    const bool isGroup = found && found->isGroup;
    AppNotification n;
    n.id = nextId();
    n.conversationId = found ? found->id : QString();
    n.targetId = found ? found->targetId : m.senderId;
    n.isGroup = isGroup;
    n.title = titleOf(found ? found->title : std::nullopt, isGroup, sender);
    n.avatar = found && found->avatar
                   ? found->avatar
                   : firstFilled(m.raw, {"senderAvatar", "fromAvatar", "avatar"});
    if (!settings().notifyDetail) {
        n.body = kNoDetail;
    } else if (isGroup && sender) {
        // A group's title names the group, so the body has to say who wrote. In a direct chat the
        // sender prefix is left out.
        n.body = *sender + QStringLiteral("：") + previewOf(m);
    } else {
        n.body = previewOf(m);
    }
    announce(n, key);
}

void NotificationCenter::_onCatchUp(const QList<Conversation>& list) {
    // The first list serves as the baseline of unread counts and announces nothing.
    if (!_primed) {
        // What was unread before this run is on the list already; only what
        // arrives while the link is down later is news.
        for (const Conversation& c : list) {
            _lastUnread.insert(notificationKey(c.isGroup, c.targetId), c.unreadCount);
        }
        _primed = true;
        return;
    }
    const AppSettings now = settings();
    for (const Conversation& c : list) {
        const QString key = notificationKey(c.isGroup, c.targetId);
        const auto before = _lastUnread.constFind(key);
        // News means a higher unread count than at the last reload: 3 to 5 passes, 3 to 3 does
        // not. A conversation without a baseline is skipped here and gets one below. The notify
        // setting is tested inside the loop, not with an early return, so that the baselines move
        // on even while notifications are off.
        if (!now.notify || before == _lastUnread.constEnd() || c.unreadCount <= *before ||
            c.isMuted) {
            continue;
        }
        const std::optional<qint64> updated =
            c.updatedAt ? std::optional(c.updatedAt->toMSecsSinceEpoch()) : std::nullopt;
        const auto told = _lastNotifiedAt.constFind(key);
        // If the live path has recorded a message as new as this update, the user was already told
        // or saw it. With 1000 recorded, an update at 1000 is skipped and one at 2000 goes on.
        if (updated && told != _lastNotifiedAt.constEnd() && *told >= *updated) continue;
        if (lookingAt(c)) continue;

        AppNotification n;
        n.id = nextId();
        n.conversationId = c.id;
        n.targetId = c.targetId;
        n.isGroup = c.isGroup;
        n.title = titleOf(c.title, c.isGroup, std::nullopt);
        n.avatar = c.avatar;
        const QString last = c.lastMessage.value_or(QString()).trimmed();
        n.body = now.notifyDetail && !last.isEmpty() ? last : kNoDetail;
        announce(n, key);
        if (updated) _lastNotifiedAt.insert(key, *updated);
    }
    // Skipped conversations get their new count too. Otherwise messages that came while a chat was
    // muted would be announced as news once it is unmuted. Counts may also go down: after 5 falls
    // to 0 by reading, a later 1 is news again.
    for (const Conversation& c : list) {
        _lastUnread.insert(notificationKey(c.isGroup, c.targetId), c.unreadCount);
    }
}

// The key must equal notificationKey(n.isGroup, n.targetId), because open() and the closed handler
// rebuild it from those fields to clear _shownByKey.
void NotificationCenter::announce(const AppNotification& n, const QString& key) {
    // chimeDue() notes the time when it says yes, so it is asked once per notification and the
    // answer reused for the native notification and for playChime().
    const bool chime = chimeDue();
    DesktopNotification native{n.id, key, n.title, n.body, chime, QString()};
    if (chime && _deps.sound) native.soundFile = _deps.sound->ensureWav().value_or(QString());
    // Only the newest notification of a conversation stays on the desktop.
    if (const QString previous = _shownByKey.value(key); !previous.isEmpty()) {
        _shown.remove(previous);
    }
    // Registered before show(), so that a signal the notifier raises from then on finds its entry.
    _shown.insert(n.id, n);
    _shownByKey.insert(key, n.id);
    if (_deps.notifier) _deps.notifier->show(native);
    if (chime) detach(playChime(), lcNotifications);
    // Without a focus reader the window counts as focused, as in lookingAt(), and does not flash.
    const bool focused = !_deps.windowFocused || _deps.windowFocused();
    if (!focused && _deps.window) _deps.window->flash();
}

bool NotificationCenter::chimeDue() {
    if (!settings().notifySound) return false;
    // Monotonic time keeps the spacing right when the system clock is changed.
    const qint64 now = _deps.clock->monotonicMs();
    // After a chime at 5000, a notification at 6100 stays silent and one at 6200 sounds. Silent
    // ones do not move _lastChimeAt, so a steady stream of messages still chimes now and then.
    if (_lastChimeAt && now - *_lastChimeAt < kChimeSpacingMs) return false;
    _lastChimeAt = now;
    return true;
}

QCoro::Task<> NotificationCenter::playChime() {
    // The token and the copy of the notifier are taken before the wait, since the centre may be
    // destroyed while the coroutine is suspended. The copy keeps the notifier alive until the
    // answer is in.
    auto alive = _alive.token();
    std::shared_ptr<DesktopNotifier> notifier = _deps.notifier;
    // Without a notifier, or when asking it fails, the program plays its own chime.
    bool own = true;
    try {
        if (notifier) own = co_await notifier->ownChimeWanted();
    } catch (const std::exception& e) {
        qCDebug(lcNotifications) << "asking the desktop about sounds failed:" << e.what();
    }
    // Signed out meanwhile: the chime went with the account.
    if (!alive || !own || !_deps.sound) co_return;
    _deps.sound->play();
}

QString NotificationCenter::nextId() {
    // The sequence sets apart notifications made in the same millisecond, and the time sets apart
    // centres that each count from 0. The first one at 1700000000000 ms becomes
    // "n0_1700000000000000".
    return QStringLiteral("n%1_%2").arg(_sequence++).arg(_deps.clock->nowMs() * 1000);
}

void NotificationCenter::dismiss(const QString& id) {
    QList<AppNotification> kept;
    for (const AppNotification& n : state()) {
        if (n.id != id) kept.append(n);
    }
    setState(std::move(kept));
}

void NotificationCenter::open(AppNotification n) {
    dismiss(n.id);
    const QString key = notificationKey(n.isGroup, n.targetId);
    // A newer notification may have taken over the key meanwhile, and its entry must stay.
    if (_shownByKey.value(key) == n.id) _shownByKey.remove(key);
    // The entry goes before withdraw(), so a closed signal that follows finds nothing left to
    // clean up.
    _shown.remove(n.id);
    if (_deps.notifier) _deps.notifier->withdraw(n.id);
    if (_deps.window) {
        _deps.window->show();
        _deps.window->focus();
        _deps.window->stopFlashing();
    }
    std::optional<Conversation> target;
    if (const ConversationList* list = currentList()) {
        for (const Conversation& c : *list) {
            // Kind and target also match, which finds the conversation when the notification was
            // made without a listed id. The empty id is ruled out first so that it cannot match by
            // accident.
            if ((!n.conversationId.isEmpty() && c.id == n.conversationId) ||
                (c.isGroup == n.isGroup && c.targetId == n.targetId)) {
                target = c;
                break;
            }
        }
    }
    if (!target) {
        // The chat may not be on the list, for example when no list is loaded. A conversation
        // built from the notification's own fields lets the click open it all the same.
        Conversation c;
        c.id =
            n.conversationId.isEmpty() ? conversationKey(n.isGroup, n.targetId) : n.conversationId;
        c.targetId = n.targetId;
        c.title = n.title;
        c.avatar = n.avatar;
        c.isGroup = n.isGroup;
        target = c;
    }
    if (_deps.showConversation) _deps.showConversation(*target);
    // Uses the id of the conversation found on the list, which can differ from the one the
    // notification carries when the match was by target.
    if (_deps.conversations) _deps.conversations->markRead(target->id);
}

}  // namespace talvek
