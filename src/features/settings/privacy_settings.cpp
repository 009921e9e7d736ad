/*
 * Defines the table of privacy switches and reads a switch's value from the service's JSON, with
 * the table supplying the fallback.
 */
#include "features/settings/privacy_settings.h"

#include <QJsonValue>

namespace talvek {

const std::array<PrivacySetting, 5>& privacySettings() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::array<PrivacySetting, 5> table{{
        {QStringLiteral("searchByPhone"), QStringLiteral("允许通过手机号找到我"), true},
        {QStringLiteral("searchByAccount"), QStringLiteral("允许通过岚舟号找到我"), true},
        {QStringLiteral("searchByGroup"), QStringLiteral("允许通过群聊找到我"), false},
        {QStringLiteral("friendRequestNeedVerify"), QStringLiteral("加我为好友时需要验证"), true},
        {QStringLiteral("showOnlineStatus"), QStringLiteral("向好友展示在线状态"), true},
    }};
    return table;
}

bool privacyValue(const QJsonObject& settings, const QString& key) {
    const QJsonValue v = settings.value(key);
    // A stored false counts as an answer; a string "true" or a number 1 does not, and falls to the
    // default below.
    if (v.isBool()) return v.toBool();
    for (const PrivacySetting& s : privacySettings()) {
        if (s.key == key) return s.defaultValue;
    }
    return false;
}

}  // namespace talvek
