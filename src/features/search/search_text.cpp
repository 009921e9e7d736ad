/*
 * Holds the matching rules for search over conversation titles and loaded messages, and the texts
 * a hit shows. Matching trims the query and compares lower-cased copies, so the filters and the
 * highlight ignore case alike. The filters return copies in a new list and leave their input
 * untouched, while sortNewestFirst reorders its argument in place.
 */
#include "features/search/search_text.h"

#include <QJsonObject>

#include <QList>

#include <algorithm>

namespace talvek {

std::optional<HighlightRange> highlightRange(const QString& text, const QString& query) {
    const QString q = query.trimmed();
    if (q.isEmpty()) return std::nullopt;
    const QString lowerText = text.toLower();
    const QString lowerQuery = q.toLower();
    const qsizetype p = lowerText.indexOf(lowerQuery);
    if (p < 0) return std::nullopt;
    // Equal lengths are taken to mean equal positions, so the index is used as it is: "WORLD" in
    // "Hello World" gives start 6, length 5.
    if (lowerText.size() == text.size()) return HighlightRange{p, lowerQuery.size()};
    // Lower-casing changed the length (a rare letter such as "İ"): map the
    // found run back to the characters of the text it came from.
    QList<qsizetype> origin;  // lower-cased unit -> start of its character
    origin.reserve(lowerText.size());
    // For "İx" the lower-cased text has three units and origin becomes 0, 0, 1. The query "x" is
    // found at 2, which maps back to start 1, length 1.
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is lower-cased as one character; its halves alone would not map.
        const qsizetype width = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const qsizetype produced = text.mid(i, width).toLower().size();
        for (qsizetype k = 0; k < produced; ++k) origin.append(i);
        i += width;
    }
    if (origin.size() != lowerText.size()) return std::nullopt;  // never seen; stay safe
    const qsizetype start = origin[p];
    const qsizetype lastStart = origin[p + lowerQuery.size() - 1];
    qsizetype end = lastStart + 1;
    // Takes in the second half of a surrogate pair, so the range never ends inside a character.
    if (text.at(lastStart).isHighSurrogate() && end < text.size()) ++end;
    return HighlightRange{start, std::min(end, text.size()) - start};
}

QString searchPreviewOf(const Message& message) {
    switch (message.type) {
        case MessageType::image:
            return QStringLiteral("[图片]");
        case MessageType::voice:
            return QStringLiteral("[语音]");
        case MessageType::video:
            return QStringLiteral("[视频]");
        case MessageType::file:
            return QStringLiteral("[文件]");
        default:
            return message.content;
    }
}

// Only a missing or null nickname falls back to "name"; an empty nickname yields none.
std::optional<QString> senderNameFromJson(const QJsonObject& raw) {
    const QJsonValue sender = raw.value(QStringLiteral("sender"));
    if (!sender.isObject()) return std::nullopt;
    const QJsonObject o = sender.toObject();
    QJsonValue name = o.value(QStringLiteral("nickname"));
    if (name.isUndefined() || name.isNull()) name = o.value(QStringLiteral("name"));
    if (name.isUndefined() || name.isNull()) return std::nullopt;
    // A value that is not a string, such as a number, is turned into text through QVariant.
    QString text = name.isString() ? name.toString() : name.toVariant().toString();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

QString searchDisplayTitle(const Conversation& c) {
    return c.title.value_or(c.targetId);
}

QList<Conversation> titleMatches(const QList<Conversation>& list, const QString& query) {
    QList<Conversation> out;
    const QString q = query.trimmed().toLower();
    // Needed because contains() is true for an empty string, which would list every conversation.
    if (q.isEmpty()) return out;
    for (const Conversation& c : list) {
        if (searchDisplayTitle(c).toLower().contains(q)) out.append(c);
    }
    return out;
}

void sortNewestFirst(QList<Message>& messages) {
    std::stable_sort(messages.begin(), messages.end(), [](const Message& a, const Message& b) {
        return a.createdAtMs > b.createdAtMs;  // kNoTime is the smallest value
    });
}

QList<Message> historyMatches(const QList<Message>& messages, const QString& query,
                              const std::function<QString(const Message&)>& previewOf) {
    QList<Message> out;
    const QString k = query.trimmed().toLower();
    if (k.isEmpty()) return out;
    for (const Message& m : messages) {
        // Revoked messages are dropped before previewOf is called for them.
        if (!m.isRevoked && previewOf(m).toLower().contains(k)) out.append(m);
    }
    sortNewestFirst(out);
    return out;
}

}  // namespace talvek
