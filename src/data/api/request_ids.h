#pragma once

#include "data/api/widget_guard.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace talvek {

// An identifier as a request body carries it: the service stores user,
// request and member identifiers as numbers, so a text that is an integer
// literal (decimal with an optional sign, or hexadecimal after "0x") that
// fits in 64 bits goes as a JSON number; anything else goes as the text.
QJsonValue idValue(const QString& id);
QJsonArray idValues(const QStringList& ids);

}  // namespace talvek
