/*
 * Ties window events, the session state and timers to actions on the graph and the real-time link.
 * The constructor wires the listeners, while start() lays out the window for the current session
 * and begins the timed work. Focus, resume, restore and pointer presses meet in
 * reviveConnection(), which limits how often the link is asked to connect. Update checks go
 * through guardedUpdateCheck(), first in a series of delayed attempts and then from timers.
 */
#include "state/app_root_state.h"

#include "core/async/task.h"
#include "core/utils/log_categories.h"
#include "features/auth/auth_controller.h"
#include "platform/window_host.h"
#include "state/platform_providers.h"
#include "state/session_providers.h"

namespace talvek {

namespace {
QCoro::Task<bool> nothingToCheck() {
    co_return true;
}
}  // namespace

AppRootState::AppRootState(Graph& graph, WindowHost* window, Clock& clock, Link link,
                           QObject* parent)
    : QObject(parent), _graph(graph), _window(window), _clock(clock), _link(std::move(link)) {
    runUpdateCheck = [] { return nothingToCheck(); };
    if (_window) {
        connect(_window, &WindowHost::resumed, this, [this] { reviveConnection(); });
        connect(_window, &WindowHost::focused, this, [this] { onFocus(); });
        connect(_window, &WindowHost::blurred, this, [this] { onBlur(); });
        connect(_window, &WindowHost::minimized, this, [this] { setFocused(false); });
        connect(_window, &WindowHost::restored, this, [this] {
            setFocused(true);
            reviveConnection();
        });
    }
    // The unauthorised signal signs the user out, every time it rises.
    _unauthorizedWatch =
        _graph.listen(this, unauthorizedSignalProvider, [this](const int&, const int&) {
            detach(_graph.notifier(authControllerProvider)->logout(), lcAuth);
        });
    _sessionWatch = _graph.listen(
        this, authControllerProvider,
        [this](const AuthState&, const AuthState& next) { applyWindowForAuth(next.loggedIn); });
}

AppRootState::~AppRootState() = default;

void AppRootState::start() {
    // Once more to the front shortly after start-up.
    _activateTimer = _clock.singleShot(300, this, [this] {
        if (!_window) return;
        _window->show();
        _window->focus();
    });
    applyWindowForAuth(_graph.read(authControllerProvider).loggedIn);
    detach(_checkUpdateOnLaunch(), lcUpdate);
}

void AppRootState::onFocus() {
    if (!_windowFocused) {
        _windowFocused = true;
        setFocused(true);
        detach(guardedUpdateCheck(), lcUpdate);
    }
    reviveConnection();
}

void AppRootState::onBlur() {
    if (_windowFocused) {
        _windowFocused = false;
        setFocused(false);
    }
}

void AppRootState::onPointerPress() {
    // An unset isConnected counts as not connected, since calling an empty std::function would
    // throw.
    if (!_link.isConnected || !_link.isConnected()) reviveConnection();
}

void AppRootState::applyWindowForAuth(bool loggedIn) {
    // An empty _loginLayout equals neither bool, so the first call goes through; a repeat of the
    // same state stops here and leaves the window's size and position alone.
    if (_loginLayout == !loggedIn) return;
    _loginLayout = !loggedIn;
    if (!_window) return;
    if (loggedIn) {
        _window->setResizable(true);
        _window->setMinimumSize(QSize(900, 600));
        _window->setSize(QSize(1180, 760));
    } else {
        // The minimum drops from 900x600 first, so that it cannot hold the window above 360x500.
        _window->setMinimumSize(QSize(360, 500));
        _window->setSize(QSize(360, 500));
        _window->setResizable(false);
    }
    _window->center();
}

void AppRootState::setFocused(bool focused) {
    _graph.notifier(windowFocusedProvider)->set(focused);
    if (focused && _window) _window->stopFlashing();
}

void AppRootState::reviveConnection() {
    const qint64 now = _clock.monotonicMs();
    // With calls at 10000, 12000 and 13000 ms, the second is dropped (2000 < 3000) and the third
    // passes.
    if (now - _lastRevive < 3000) return;
    _lastRevive = now;
    if (_graph.read(authControllerProvider).loggedIn && _link.ensureConnected) {
        _link.ensureConnected();
    }
}

QCoro::Task<bool> AppRootState::guardedUpdateCheck() {
    auto alive = _alive.token();
    bool done = false;
    try {
        done = co_await runUpdateCheck();
    } catch (const std::exception& e) {
        qCDebug(lcUi) << "update check failed:" << e.what();
        done = false;
    }
    // The object may be gone after the wait, so the local token is asked before any member is
    // touched.
    if (!alive) co_return true;
    co_return done;
}

QCoro::Task<> AppRootState::_checkUpdateOnLaunch() {
    auto alive = _alive.token();
    // Each delay starts when the previous attempt ends: with instant checks that return false,
    // they run at about 3, 11, 26 and 56 seconds.
    for (int delay : {3, 8, 15, 30}) {
        co_await _clock.sleep(delay * 1000);
        if (!alive) co_return;
        const bool done = co_await guardedUpdateCheck();
        if (!alive) co_return;
        if (done) break;
    }
    // Reached after a finished check or four unfinished ones alike.
    _extraCheckTimer =
        _clock.singleShot(45'000, this, [this] { detach(guardedUpdateCheck(), lcUpdate); });
    _updateTimer =
        _clock.periodic(1'800'000, this, [this] { detach(guardedUpdateCheck(), lcUpdate); });
}

}  // namespace talvek
