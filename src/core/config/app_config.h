#pragma once

#include <QString>

namespace talvek {

// Who the client is to the service: its base address and identity. Nothing
// else about the service connection is configurable.
struct AppConfig {
    // The service origin (scheme, host and port; no path). Compiled in from
    // the build setting TALVEK_BASE_URL; for development and tests the
    // environment variable TALVEK_SERVICE_URL replaces it when set and not
    // empty.
    static QString baseUrl();

    static inline const QString version = QStringLiteral("1.4.13");
    // The platform name sent in x-platform and in the version check.
    static inline const QString platform = QStringLiteral("windows");
    // The device type sent in the real-time link's authentication data.
    static inline const QString deviceType = QStringLiteral("pc");
    // The one word naming the user-interface toolkit: ends the user agent
    // and starts the device identifier.
    static inline const QString toolkitWord = QStringLiteral("Qt");

    // "TalvekClient/1.4.13 (windows; Qt)". The service may parse it, so the
    // form never changes.
    static QString userAgent(const QString& platform);
};

}  // namespace talvek
