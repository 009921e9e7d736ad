#include "app/talvek_app.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/home_shell.h"
#include "core/socket/socket_service.h"
#include "core/utils/startup_trace.h"
#include "features/auth/auth_controller.h"
#include "features/auth/views/login_page.h"
#include "shared_ui/overlay_owner.h"
#include "state/app_root_state.h"
#include "state/link_providers.h"
#include "state/notifications_providers.h"
#include "state/platform_providers.h"
#include "state/session_providers.h"

namespace talvek {

TalvekApp::TalvekApp(Graph& graph, WindowHost* window, QWidget* parent)
    : QWidget(parent), _graph(graph), _window(window) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    AppRootState::Link link;
    link.isConnected = [&graph] { return graph.read(socketServiceProvider)->connected(); };
    link.ensureConnected = [&graph] { graph.read(socketServiceProvider)->ensureConnected(); };
    _state = new AppRootState(graph, window, *graph.read(clockProvider), std::move(link), this);
    startupTrace::mark("root state");

    _sessionWatch = _graph.watch(this, authControllerProvider, [this] {
        showPageFor(_graph.read(authControllerProvider).loggedIn);
    });
    // Signing out drops the account's lists and chats. The signed-in page
    // must let go of what it watches at once (the controller's signal comes
    // before the graph hands out its notices), or the graph would build them
    // anew, signed out, on its behalf before the login page replaces it.
    auto* session = _graph.notifier(authControllerProvider);
    connect(session, &ControllerBase::changed, this, [this, session] {
        if (!session->state().loggedIn && _shownLoggedIn == true) _pageWatches.reset();
    });
    const bool loggedIn = _graph.read(authControllerProvider).loggedIn;
    startupTrace::mark("session restored");
    showPageFor(loggedIn);
    startupTrace::mark(loggedIn ? "home page built" : "login page built");
    qApp->installEventFilter(this);
    // After the first frame.
    QMetaObject::invokeMethod(_state, [state = _state] { state->start(); }, Qt::QueuedConnection);
}

void TalvekApp::showPageFor(bool loggedIn) {
    if (_shownLoggedIn == loggedIn) return;
    _shownLoggedIn = loggedIn;
    if (_page) {
        // The old page lives until the event loop deletes it, but nothing it
        // watched may be recreated on its behalf meanwhile: a signed-out
        // window must not have the account's lists loaded again.
        _pageWatches.reset();
        // What the page opened over the window (dialogs, the picture viewer,
        // menus) goes with it now, not when the page is deleted.
        closeOverlaysOf(_page);
        _page->hide();
        layout()->removeWidget(_page);
        _page->deleteLater();
    }
    if (loggedIn) {
        _page = new HomeShell(_graph, _window, this);
    } else {
        _page = new LoginPage(_graph, _window, this);
    }
    _pageWatches = SubscriptionScope(_graph, _page);
    // While someone is signed in the notification centre exists and listens;
    // the watch ends with the page.
    if (loggedIn) _notificationsWatch = _graph.watch(_page, notificationCenterProvider, [] {});
    layout()->addWidget(_page);
    _page->show();
}

bool TalvekApp::eventFilter(QObject* watched, QEvent* event) {
    // Every press anywhere in the signed-in window, seen but never consumed.
    if (event->type() == QEvent::MouseButtonPress && _shownLoggedIn == true && _page) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->isWindow() == false && _page->isAncestorOf(widget)) {
            _state->onPointerPress();
        }
    }
    return false;
}

}  // namespace talvek
