#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace talvek {

// Who is signed in, read at the moment it matters; none while nobody is.
using UserIdReader = std::function<std::optional<QString>()>;

// What the conversation list and the chats need of the real-time link: its
// streams and the receipt report. The app hands them the socket service
// through SocketMessageLink; tests drive a scripted one.
class MessageLink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~MessageLink() override = default;

    // Reports that an incoming message reached this client.
    virtual void markReceived(const QString& messageId) = 0;

signals:
    void newMessages(const QJsonObject& payload);
    void deliveredReceipts(const QString& messageId);
    void revokedMessages(const QString& messageId);
    void friendEvents();
    // A friend's presence as the service reports it: {userId, isOnline}
    // (isOnline null when they hide it).
    void presenceChanges(const QJsonObject& payload);
    void resyncSignal();
    void connectionState(bool connected);
};

}  // namespace talvek
