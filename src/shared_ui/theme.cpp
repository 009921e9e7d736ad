#include "shared_ui/theme.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>

#include "shared_ui/key_activation.h"

static void registerAssets() {
    Q_INIT_RESOURCE(assets);
}

namespace talvek {

QStringList theme::fontFamilies() {
    return {QStringLiteral("HarmonyOS Sans SC"), QStringLiteral("Microsoft YaHei"),
            QStringLiteral("微软雅黑"),          QStringLiteral("Segoe UI Emoji"),
            QStringLiteral("Segoe UI"),          QStringLiteral("SimSun"),
            QStringLiteral("Noto Sans CJK SC"),  QStringLiteral("Noto Color Emoji")};
}

QFont theme::font(qreal pointSize, int weight) {
    QFont f;
    f.setFamilies(fontFamilies());
    if (pointSize > 0) {
        f.setPointSizeF(pointSize);
    } else {
        f.setPixelSize(int(-pointSize));
    }
    f.setWeight(QFont::Weight(weight));
    return f;
}

QString theme::css(const QColor& colour) {
    if (colour.alpha() == 255) return colour.name();
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

void initAssets() {
    registerAssets();
    activateButtonsWithEnter();
}

void applyTheme(QApplication& app) {
    initAssets();
    QFont base = app.font();
    base.setFamilies(theme::fontFamilies());
    base.setPixelSize(14);
    app.setFont(base);

    QPalette p = app.palette();
    p.setColor(QPalette::Window, theme::kPageBackground);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, theme::kText);
    p.setColor(QPalette::WindowText, theme::kText);
    p.setColor(QPalette::ButtonText, theme::kText);
    p.setColor(QPalette::Highlight, theme::kSeed);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, theme::kSeed);
    p.setColor(QPalette::PlaceholderText, QColor(0x9A, 0xA1, 0xAC));
    app.setPalette(p);
    // No ripple or hover tints anywhere; menus and dialogs are plain white.
    // A hovered menu entry takes its text colour from the palette (set here
    // per menu as the selection colour), so an entry that brings its own
    // colour, like a red "删除", keeps it under the pointer.
    app.setStyleSheet(QStringLiteral(
        "QMenu { background: white; border: 1px solid #E3E5E8; border-radius: 8px; padding: 4px; "
        "selection-color: #1F2733; }"
        "QMenu::item { padding: 6px 18px; border-radius: 6px; }"
        "QMenu::item:selected { background: #F0F2F5; }"
        "QDialog { background: white; }"
        "QToolTip { background: white; color: #1F2733; border: 1px solid #E3E5E8; }"
        // Thin scroll bars without arrow buttons: a rounded grey handle on
        // nothing, darker under the pointer.
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 1px; }"
        "QScrollBar:horizontal { background: transparent; height: 8px; margin: 1px 2px; }"
        "QScrollBar::handle { background: #DADDE2; border-radius: 3px; }"
        "QScrollBar::handle:vertical { min-height: 32px; }"
        "QScrollBar::handle:horizontal { min-width: 32px; }"
        "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: #B8BFC8; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; "
        "background: none; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"
        // A drop-down's list: a white card like the menus, roomy rows, the
        // chosen one tinted.
        "QComboBox QAbstractItemView { background: white; color: #1F2733; border: 1px solid "
        "#E3E5E8; border-radius: 8px; padding: 4px; outline: none; "
        "selection-background-color: #EAFBF8; selection-color: #0E8377; }"
        "QComboBox QAbstractItemView::item { min-height: 30px; padding: 0 10px; "
        "border-radius: 6px; }"
        "QComboBox QAbstractItemView::item:hover { background: #F0F2F5; color: #1F2733; }"
        "QComboBox QAbstractItemView::item:selected { background: #EAFBF8; color: #0E8377; }"));
}

QWidget* makeRule(QWidget* parent, const QColor& colour) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(theme::css(colour)));
    return line;
}

void paintPaneCard(QWidget* pane) {
    QPainter p(pane);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(pane->rect()), 10, 10);
    p.fillPath(path, theme::kSurface);
}

}  // namespace talvek
