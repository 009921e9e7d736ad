#pragma once

#include <QImage>
#include <QString>

namespace talvek {

// A PNG bundled with the program (a ":/assets/..." resource), read by the
// built-in PNG reader. Reading by file name would first ask every image
// format plug-in whether it knows the format, loading them all, which costs a
// noticeable part of the time to the first frame.
QImage bundledPng(const QString& resource);

}  // namespace talvek
