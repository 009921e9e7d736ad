#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

#include "core/graph/subscription.h"

namespace talvek {

class AppRootState;
class Graph;
class WindowHost;

// The application root: shows the login screen or the signed-in window and
// switches only when the session's signed-in flag changes.
class TalvekApp : public QWidget {
    Q_OBJECT
public:
    TalvekApp(Graph& graph, WindowHost* window, QWidget* parent = nullptr);

    AppRootState* rootState() const { return _state; }
    QWidget* currentPage() const { return _page; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPageFor(bool loggedIn);

    Graph& _graph;
    WindowHost* _window;
    AppRootState* _state;
    QPointer<QWidget> _page;
    std::optional<bool> _shownLoggedIn;
    SubscriptionScope _pageWatches;
    Subscription _notificationsWatch;
    Subscription _sessionWatch;
};

}  // namespace talvek
