#include "app/talvek_app.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/app_window.h"
#include "core/graph/graph.h"

namespace talvek {

TalvekApp::TalvekApp(Graph& graph, AppWindow& window, QWidget* parent)
    : QWidget(parent), _graph(graph), _window(window) {
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("岚舟"), this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}

}  // namespace talvek
