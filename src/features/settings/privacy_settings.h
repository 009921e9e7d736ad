#pragma once

#include <QJsonObject>
#include <QString>

#include <array>

namespace talvek {

// One privacy switch the client knows: its key on the service, the label the
// settings show, and the value it has when the service sends none.
struct PrivacySetting {
    QString key;
    QString label;
    bool defaultValue;
};

// The five switches, in the order the settings show them.
const std::array<PrivacySetting, 5>& privacySettings();

// The switch's value in `settings`: the stored boolean, or the switch's
// default when the key is missing, not a boolean or unknown (then false).
bool privacyValue(const QJsonObject& settings, const QString& key);

}  // namespace talvek
