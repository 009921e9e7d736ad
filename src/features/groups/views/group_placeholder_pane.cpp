#include "features/groups/views/group_placeholder_pane.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "shared_ui/app_logo.h"
#include "shared_ui/theme.h"

namespace talvek {

GroupPlaceholderPane::GroupPlaceholderPane(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("groupPlaceholderPane"));
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    column->addWidget(new CatMascot(116, theme::kLightTeal, this), 0, Qt::AlignHCenter);
    auto* text = new QLabel(QStringLiteral("选择一个群聊开始"), this);
    text->setObjectName(QStringLiteral("groupPlaceholderText"));
    text->setFont(theme::font(-14));
    text->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kTextHint.name()));
    column->addSpacing(14);
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void GroupPlaceholderPane::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(path, theme::kSurface);
}

}  // namespace talvek
