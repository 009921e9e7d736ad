#include "features/home/views/home_placeholder.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/providers.h"
#include "features/auth/auth_controller.h"
#include "shared_ui/theme.h"

namespace talvek {

HomePlaceholder::HomePlaceholder(Graph& graph, WindowHost*, QWidget* parent)
    : QWidget(parent), _graph(graph) {
    setObjectName(QStringLiteral("homePlaceholder"));
    auto* layout = new QVBoxLayout(this);
    _name = new QLabel(this);
    _name->setObjectName(QStringLiteral("displayName"));
    _name->setAlignment(Qt::AlignCenter);
    _name->setFont(theme::font(20, QFont::DemiBold));
    layout->addWidget(_name);
    _graph.watch(this, authControllerProvider, [this] { rebuild(); });
    rebuild();
}

void HomePlaceholder::rebuild() {
    const auto& user = _graph.read(authControllerProvider).user;
    _name->setText(user ? user->displayName() : QString());
}

}  // namespace talvek
