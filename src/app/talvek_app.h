#pragma once

#include <QWidget>

namespace talvek {

class Graph;
class AppWindow;

// The application root: decides what the window shows.
class TalvekApp : public QWidget {
    Q_OBJECT
public:
    TalvekApp(Graph& graph, AppWindow& window, QWidget* parent = nullptr);

private:
    Graph& _graph;
    AppWindow& _window;
};

}  // namespace talvek
