/*
 * Builds the service paths that carry an identifier or a query value, by plain concatenation.
 * Longer paths extend conversationById(), groupById() or groupMembers(), so a change to one of
 * those moves every path built on it.
 */
#include "core/config/api_endpoints.h"

#include <QUrl>

#include "core/config/app_config.h"

namespace talvek {

QString ApiEndpoints::queryEncode(const QString& value) {
    // The encoded bytes are pure ASCII, so reading them as Latin-1 loses nothing. "a&b c" becomes
    // "a%26b%20c", so the "&" cannot begin another parameter.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString ApiEndpoints::userSearch(const QString& keyword) {
    return QStringLiteral("/api/users/search?keyword=") + queryEncode(keyword);
}

QString ApiEndpoints::messageRevoke(const QString& messageId) {
    return messages + QLatin1Char('/') + messageId + QStringLiteral("/revoke");
}

QString ApiEndpoints::conversationById(const QString& conversationId) {
    return QStringLiteral("/api/messages/conversations/") + conversationId;
}

QString ApiEndpoints::conversationMute(const QString& conversationId) {
    return conversationById(conversationId) + QStringLiteral("/mute");
}

QString ApiEndpoints::conversationPin(const QString& conversationId) {
    return conversationById(conversationId) + QStringLiteral("/pin");
}

QString ApiEndpoints::conversationRead(const QString& conversationId) {
    return conversationById(conversationId) + QStringLiteral("/read");
}

QString ApiEndpoints::conversationUnread(const QString& conversationId) {
    return conversationById(conversationId) + QStringLiteral("/unread");
}

QString ApiEndpoints::friendDetail(const QString& friendId) {
    // Same path as friendDelete(): "7" gives "/api/friends/7" in both, so the path alone does not
    // tell the two apart.
    return friends + QLatin1Char('/') + friendId;
}

QString ApiEndpoints::friendDelete(const QString& friendId) {
    return QStringLiteral("/api/friends/") + friendId;
}

QString ApiEndpoints::friendRemark(const QString& friendId) {
    return QStringLiteral("/api/friends/") + friendId + QStringLiteral("/remark");
}

QString ApiEndpoints::friendBlock(const QString& friendId) {
    return QStringLiteral("/api/friends/") + friendId + QStringLiteral("/block");
}

QString ApiEndpoints::groupById(const QString& groupId) {
    return QStringLiteral("/api/groups/") + groupId;
}

QString ApiEndpoints::groupMembers(const QString& groupId) {
    return groupById(groupId) + QStringLiteral("/members");
}

QString ApiEndpoints::groupMember(const QString& groupId, const QString& userId) {
    // "g1" and "u2" give "/api/groups/g1/members/u2"; swapped arguments would still compile, as
    // both are strings.
    return groupMembers(groupId) + QLatin1Char('/') + userId;
}

QString ApiEndpoints::groupQuit(const QString& groupId) {
    return groupById(groupId) + QStringLiteral("/quit");
}

QString ApiEndpoints::appVersion() {
    // The version "1.4.13" passes through unchanged, since digits and dots are unreserved; a "+"
    // in it would become "%2B".
    return QStringLiteral("/api/app/version?platform=") + queryEncode(AppConfig::platform) +
           QStringLiteral("&version=") + queryEncode(AppConfig::version);
}

}  // namespace talvek
