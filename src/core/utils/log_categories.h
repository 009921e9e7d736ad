#pragma once

#include <QLoggingCategory>

// One logging category per area of the client, all silent below info level
// unless enabled (QT_LOGGING_RULES="talvek.*.debug=true"). What an area
// swallows on purpose is logged at debug level in its category.
Q_DECLARE_LOGGING_CATEGORY(lcSocket)         // talvek.socket: the real-time link
Q_DECLARE_LOGGING_CATEGORY(lcNetwork)        // talvek.network: HTTP, tokens, storage
Q_DECLARE_LOGGING_CATEGORY(lcAuth)           // talvek.auth: the session
Q_DECLARE_LOGGING_CATEGORY(lcChat)           // talvek.chat: one conversation's messages
Q_DECLARE_LOGGING_CATEGORY(lcConversations)  // talvek.conversations: the conversation list
Q_DECLARE_LOGGING_CATEGORY(lcContacts)       // talvek.contacts: friends, requests, groups
Q_DECLARE_LOGGING_CATEGORY(lcSettings)       // talvek.settings: local and privacy settings
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)         // talvek.update: the version check
Q_DECLARE_LOGGING_CATEGORY(lcNotifications)  // talvek.notifications: notifications, chime
Q_DECLARE_LOGGING_CATEGORY(lcUi)             // talvek.ui: widgets and windows
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)       // talvek.platform: desktop integration
Q_DECLARE_LOGGING_CATEGORY(lcStartup)        // talvek.startup: timing of start-up steps
Q_DECLARE_LOGGING_CATEGORY(lcGraph)          // talvek.graph: the state graph and its controllers
