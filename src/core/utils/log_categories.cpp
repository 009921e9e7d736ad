/*
 * Defines logging categories under the shared talvek prefix, each with info as the lowest level
 * enabled by default. Debug lines stay silent until a filter rule, such as the one
 * startupTrace::begin sets, switches a category on.
 */
#include "core/utils/log_categories.h"

Q_LOGGING_CATEGORY(lcSocket, "talvek.socket", QtInfoMsg)
Q_LOGGING_CATEGORY(lcNetwork, "talvek.network", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAuth, "talvek.auth", QtInfoMsg)
Q_LOGGING_CATEGORY(lcChat, "talvek.chat", QtInfoMsg)
Q_LOGGING_CATEGORY(lcConversations, "talvek.conversations", QtInfoMsg)
Q_LOGGING_CATEGORY(lcContacts, "talvek.contacts", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSettings, "talvek.settings", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUpdate, "talvek.update", QtInfoMsg)
Q_LOGGING_CATEGORY(lcNotifications, "talvek.notifications", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUi, "talvek.ui", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPlatform, "talvek.platform", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStartup, "talvek.startup", QtInfoMsg)
