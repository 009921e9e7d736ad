/*
 * Works out the service address and the user agent text.
 */
#include "core/config/app_config.h"

#include <QByteArray>

#include "core/config/build_config.h"

namespace talvek {

QString AppConfig::baseUrl() {
    // Trimmed first, so a variable holding only spaces counts as empty and the compiled-in address
    // applies.
    const QByteArray override = qgetenv("TALVEK_SERVICE_URL").trimmed();
    if (!override.isEmpty()) return QString::fromUtf8(override);
    return QStringLiteral(TALVEK_BUILD_BASE_URL);
}

QString AppConfig::userAgent(const QString& platform) {
    return QStringLiteral("TalvekClient/%1 (%2; %3)").arg(version, platform, toolkitWord);
}

}  // namespace talvek
