#pragma once

#include <QString>

namespace talvek {

// Every service path the client calls, relative to AppConfig::baseUrl().
// Identifiers go into path segments as they are (the service's own
// identifiers contain no "/"); the two query-bearing paths encode their
// values as URL query components.
struct ApiEndpoints {
    static inline const QString authRefresh = QStringLiteral("/api/auth/refresh");

    static inline const QString login = QStringLiteral("/api/users/login");
    // Ends the sign-in a refresh token (or access token) belongs to.
    static inline const QString logout = QStringLiteral("/api/users/logout");
    static inline const QString loginByCode = QStringLiteral("/api/users/login/by-code");
    static inline const QString sendCode = QStringLiteral("/api/users/login/send-code");
    static inline const QString profile = QStringLiteral("/api/users/profile");
    static inline const QString privacySettings = QStringLiteral("/api/users/privacy-settings");
    static QString userSearch(const QString& keyword);

    static inline const QString messages = QStringLiteral("/api/messages");
    static QString messageRevoke(const QString& messageId);
    static inline const QString messagesClear = QStringLiteral("/api/messages/clear");
    static inline const QString messagesSearch = QStringLiteral("/api/messages/search");
    static inline const QString conversations = QStringLiteral("/api/messages/conversations");
    static QString conversationById(const QString& conversationId);
    static QString conversationMute(const QString& conversationId);
    static QString conversationPin(const QString& conversationId);
    static QString conversationRead(const QString& conversationId);
    static QString conversationUnread(const QString& conversationId);

    static inline const QString upload = QStringLiteral("/api/upload");

    static inline const QString friends = QStringLiteral("/api/friends");
    static QString friendDetail(const QString& friendId);
    static QString friendDelete(const QString& friendId);
    static QString friendRemark(const QString& friendId);
    static QString friendBlock(const QString& friendId);
    static inline const QString friendRequest = QStringLiteral("/api/friends/request");
    static inline const QString friendRequests = QStringLiteral("/api/friends/requests");
    static inline const QString friendHandle = QStringLiteral("/api/friends/handle");

    static inline const QString groups = QStringLiteral("/api/groups");
    static QString groupById(const QString& groupId);
    static QString groupMembers(const QString& groupId);
    static QString groupMember(const QString& groupId, const QString& userId);
    static QString groupQuit(const QString& groupId);

    static inline const QString reportSubmit = QStringLiteral("/api/reports/submit");

    // "/api/app/version?platform=windows&version=1.4.13".
    static QString appVersion();

    // A value escaped as one URL query component (RFC 3986 unreserved
    // characters stay, everything else is percent-encoded as UTF-8).
    static QString queryEncode(const QString& value);
};

}  // namespace talvek
