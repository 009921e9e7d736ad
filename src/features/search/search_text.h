#pragma once

// Text rules shared by the global search and a chat's history search: what a
// hit says, where the query sits in it, and which conversations and loaded
// messages match.

#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "data/models/conversation.h"
#include "data/models/message.h"

namespace talvek {

// The part of a text that shows the query in the accent colour.
struct HighlightRange {
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const HighlightRange&) const = default;
};

// Where the query (trimmed) first occurs in the text, ignoring case; none for
// an empty query or no occurrence. Where lower-casing changes a text's
// length, the range still covers the characters that matched, inside the
// text.
std::optional<HighlightRange> highlightRange(const QString& text, const QString& query);

// The preview of a message among the global search's hits: media as a
// bracketed word, stickers and everything else as their content.
QString searchPreviewOf(const Message& message);

// The sender's nickname, or else name, from the message's "sender" object;
// none when missing or empty.
std::optional<QString> senderNameFromJson(const QJsonObject& raw);

// The title a conversation is listed and matched under.
QString searchDisplayTitle(const Conversation& c);

// The conversations whose display title contains the query, ignoring case,
// in list order.
QList<Conversation> titleMatches(const QList<Conversation>& list, const QString& query);

// Newest first; a message without a time counts as the oldest. Stable among
// equal times.
void sortNewestFirst(QList<Message>& messages);

// The loaded messages that a chat's history search lists for `query`: not
// revoked, whose preview contains the trimmed query ignoring case, newest
// first. Nothing for an empty query.
QList<Message> historyMatches(const QList<Message>& messages, const QString& query,
                              const std::function<QString(const Message&)>& previewOf);

}  // namespace talvek
