/*
 * Sets and clears the badge on the window's taskbar button through the shell's ITaskbarList3. The
 * COM object is made on first use, shared by both operations and released by the destructor.
 */
#include "platform/win/windows_taskbar.h"

#include <QIcon>
#include <QImage>

#include <shobjidl.h>
#include <windows.h>

namespace talvek {

WindowsTaskbar::WindowsTaskbar(QWidget* window) : _window(window) {}

WindowsTaskbar::~WindowsTaskbar() {
    if (_list) _list->Release();
}

// Leaves `_list` either null or fully initialised, so a failed attempt is repeated at the next
// call. COM must already be initialised on the calling thread.
bool WindowsTaskbar::ensure() {
    if (_list) return true;
    HRESULT hr =
        CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&_list));
    if (FAILED(hr) || !_list) {
        _list = nullptr;
        return false;
    }
    if (FAILED(_list->HrInit())) {
        _list->Release();
        _list = nullptr;
        return false;
    }
    return true;
}

void WindowsTaskbar::setOverlayIcon(const QString& iconFile, int, const QString& description) {
    if (!_window || !ensure()) return;
    // Asset paths are compiled in under the ":/" resource root.
    const QString path = QStringLiteral(":/") + iconFile;
    const QImage image = QIcon(path).pixmap(16, 16).toImage();
    if (image.isNull()) return;
    HICON icon = image.toHICON();
    if (!icon) return;
    const std::wstring text = description.toStdWString();
    _list->SetOverlayIcon(reinterpret_cast<HWND>(_window->winId()), icon, text.c_str());
    // The taskbar keeps its own copy of the icon, so this one must be freed here or each update
    // would leak a handle.
    DestroyIcon(icon);
}

void WindowsTaskbar::resetOverlayIcon() {
    if (!_window || !ensure()) return;
    // A null icon removes the overlay.
    _list->SetOverlayIcon(reinterpret_cast<HWND>(_window->winId()), nullptr, L"");
}

}  // namespace talvek
