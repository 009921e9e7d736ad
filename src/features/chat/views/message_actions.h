#pragma once

#include <QString>

#include <optional>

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

}  // namespace talvek
