#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/async/alive.h"
#include "core/graph/controller.h"
#include "core/storage/app_settings.h"
#include "data/models/conversation.h"
#include "data/models/message.h"
#include "features/chat/message_link.h"
#include "features/notifications/app_notification.h"

namespace talvek {

class Clock;
class ConversationList;
class ConversationsController;
class DesktopNotifier;
class NotificationSound;
class WindowHost;

// Tells the user of messages that arrive while they are not looking at their
// conversation: a desktop notification, the chime and the flashing taskbar
// button. Live messages come from the link; what arrived while the link was
// down is noticed in the conversation list reloaded after it came back
// (catch-up), once per conversation. A click on a notification brings the
// window forward with that conversation open.
//
// One centre serves one signed-in account: it follows that account's
// conversation list, and it goes at sign-out (taking its notifications off
// the screen), so nothing of one account's conversations reaches the next.
class NotificationCenter : public StateController<QList<AppNotification>> {
    Q_OBJECT
public:
    struct Deps {
        std::shared_ptr<MessageLink> link;
        QPointer<ConversationsController> conversations;
        std::shared_ptr<DesktopNotifier> notifier;
        std::shared_ptr<NotificationSound> sound;
        QPointer<WindowHost> window;
        Clock* clock = nullptr;
        UserIdReader currentUserId;
        std::function<AppSettings()> settings;
        std::function<bool()> windowFocused;
        std::function<int()> railTab;
        std::function<std::optional<Conversation>()> selectedConversation;
        // Shows a conversation on the chats tab.
        std::function<void(const Conversation&)> showConversation;
    };

    explicit NotificationCenter(Deps deps);
    ~NotificationCenter() override;

    // The user clicked `notification`: the window comes forward with its
    // conversation open on the chats tab, read. (Taken by value: opening
    // forgets the entry a click hands over.)
    void open(AppNotification notification);
    void dismiss(const QString& id);

    // Milliseconds between two chimes, at least.
    static constexpr qint64 kChimeSpacingMs = 1200;
    // What a notification says of a message: its text or a bracketed word.
    static QString previewOf(const Message& message);

private:
    void _onIncoming(const QJsonObject& payload);
    void _onCatchUp(const QList<Conversation>& list);
    // Shows one notification with its chime and the taskbar flash.
    void announce(const AppNotification& notification, const QString& key);
    bool chimeDue();
    QCoro::Task<> playChime();
    QString nextId();
    bool lookingAt(const Conversation& c) const;
    const ConversationList* currentList() const;
    AppSettings settings() const;

    Deps _deps;
    qint64 _sequence = 0;
    // Per conversation key: the newest message already notified or seen live
    // (milliseconds since the epoch), and the unread count of the last
    // reloaded list.
    QHash<QString, qint64> _lastNotifiedAt;
    QHash<QString, qint64> _lastUnread;
    bool _primed = false;
    std::optional<qint64> _lastChimeAt;  // monotonic milliseconds
    // What is on the desktop and can still be clicked, by id; and the id
    // shown last for each conversation key (a newer one replaces it).
    QHash<QString, AppNotification> _shown;
    QHash<QString, QString> _shownByKey;
    QList<QMetaObject::Connection> _subscriptions;
    Alive _alive;
};

// The conversation key of a notification: "g:" or "p:" + the identifier.
QString notificationKey(bool isGroup, const QString& id);

}  // namespace talvek
