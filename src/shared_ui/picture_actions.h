#pragma once

// What can be done with a picture of a chat, shared by the image viewer and
// the message menu: its bytes (always through the image cache, so a picture
// already on screen is not downloaded again), saving it to a file the user
// chooses, copying it to the clipboard, and opening it full-window.

#include <QByteArray>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace talvek {

class Graph;
class ImageViewer;

// The picture's bytes, from the image cache's file when it holds one, else
// downloaded into it; none on any failure.
QCoro::Task<std::optional<QByteArray>> fetchImageBytes(Graph& graph, QString url);

// Asks for a path with the platform's save dialog (over `context`) and
// writes the picture's bytes there unchanged. Gives the path, or none when
// nothing was saved (no bytes, dialog cancelled, write failed).
QCoro::Task<std::optional<QString>> saveImageToDisk(Graph& graph, QWidget* context, QString url);

// Puts the picture on the clipboard as an image; false when it could not be
// fetched or decoded or the clipboard refused it.
QCoro::Task<bool> copyImageToClipboard(Graph& graph, QString url);

// Shows the picture full-window over the window of `context`. The viewer
// deletes itself when closed.
ImageViewer* openImageViewer(Graph& graph, QWidget* context, const QString& url);

}  // namespace talvek
