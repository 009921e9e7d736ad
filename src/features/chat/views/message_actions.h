#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "data/api/message_api.h"
#include "data/models/message.h"

namespace talvek {

// The rules behind the actions on a message already in a chat, apart from
// the widgets that offer them.

// The full address of a message's picture: pictures and stickers with a
// media address; none for every other message.
std::optional<QString> imageAddressOf(const Message& message);

// The toast after a refused withdrawal, from the error's text: the time
// limit when the service named it (or answered 400), else the network.
QString revokeFailureText(const QString& errorText);

// What forwarding `messages` (in list order) does: the messages that go
// (withdrawn ones stay behind) and the preview the target conversation
// shows afterwards (that of the last message, withdrawn or not).
struct ForwardPlan {
    QList<Message> toSend;
    QString preview;
};
ForwardPlan planForward(const QList<Message>& messages);

// How one message is sent again as a forward: its type, picture or video and
// thumbnail, with a fresh client identifier.
MessageApi::SendOptions forwardOptions(const Message& message);

}  // namespace talvek
