#pragma once

#include <QWidget>

class QLabel;

namespace talvek {

class Graph;
class WindowHost;

// The signed-in window until the home shell lands: who is signed in.
class HomePlaceholder : public QWidget {
    Q_OBJECT
public:
    HomePlaceholder(Graph& graph, WindowHost* window, QWidget* parent = nullptr);

private:
    void rebuild();
    Graph& _graph;
    QLabel* _name;
};

}  // namespace talvek
