#pragma once

#include <QObject>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/async/alive.h"
#include "core/async/clock.h"
#include "core/graph/subscription.h"

namespace talvek {

class Graph;
class WindowHost;

// The behaviour of the application root that is not drawing: the window
// layout for the session, focus tracking, reviving the real-time link when
// the user comes back, signing out on the unauthorised signal, and the
// automatic update check's schedule.
class AppRootState : public QObject {
    Q_OBJECT
public:
    // How the root reaches the real-time link (a seam for tests).
    struct Link {
        std::function<bool()> isConnected;
        std::function<void()> ensureConnected;
    };

    AppRootState(Graph& graph, WindowHost* window, Clock& clock, Link link,
                 QObject* parent = nullptr);
    ~AppRootState() override;

    // Runs one update check: true when there is nothing more to do for now,
    // false to try again later. Until an updater is wired in, there is
    // nothing to check.
    std::function<QCoro::Task<bool>()> runUpdateCheck;

    // Starts the timed work that follows the first frame.
    void start();

    // A pointer press anywhere in the signed-in window.
    void onPointerPress();

    std::optional<bool> loginLayout() const { return _loginLayout; }
    bool windowFocused() const { return _windowFocused; }

    void applyWindowForAuth(bool loggedIn);
    void setFocused(bool focused);
    void reviveConnection();

private:
    void onFocus();
    void onBlur();
    QCoro::Task<> _checkUpdateOnLaunch();
    QCoro::Task<bool> guardedUpdateCheck();

    Graph& _graph;
    WindowHost* _window;
    Clock& _clock;
    Link _link;
    bool _windowFocused = true;
    std::optional<bool> _loginLayout;
    qint64 _lastRevive = std::numeric_limits<qint64>::min() / 2;  // monotonic ms: long ago
    Timer _activateTimer;
    Timer _extraCheckTimer;
    Timer _updateTimer;
    Alive _alive;
    Subscription _unauthorizedWatch;
    Subscription _sessionWatch;
};

}  // namespace talvek
