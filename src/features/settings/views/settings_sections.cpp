#include "features/settings/views/settings_sections.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include "core/async/task.h"
#include "core/config/app_config.h"
#include "core/graph/graph.h"
#include "shared_ui/app_logo.h"
#include "shared_ui/icons.h"
#include "shared_ui/image_cache.h"
#include "shared_ui/spinner.h"
#include "shared_ui/theme.h"
#include "shared_ui/toast.h"
#include "state/settings_providers.h"

namespace talvek {

namespace {

QLabel* greyValue(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(theme::font(-13));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kTextTertiary)));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QString sendKeyDescription(bool sendWithEnter) {
    return sendWithEnter ? QStringLiteral("Enter 发送，Shift+Enter 换行")
                         : QStringLiteral("Ctrl+Enter 发送，Enter 换行");
}

void styleComboBox(QComboBox* box) {
    box->setCursor(Qt::PointingHandCursor);
    box->setFont(theme::font(-13));
    box->setFixedHeight(32);
    box->setMinimumWidth(130);
    box->setStyleSheet(
        QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3; "
                       "border-radius: 8px; padding: 0 10px; }"
                       "QComboBox:hover, QComboBox:focus { border-color: %4; }"
                       "QComboBox::drop-down { border: none; width: 22px; }"
                       "QComboBox QAbstractItemView { background: %1; color: %2; "
                       "selection-background-color: %5; selection-color: %2; border: 1px solid "
                       "%3; outline: none; }")
            .arg(theme::css(theme::kSurface), theme::css(theme::kText),
                 theme::css(theme::kFieldBorder), theme::css(theme::kSeed),
                 theme::css(theme::kSelectedFill)));
}

}  // namespace

// ---- ShortcutSection -------------------------------------------------------------

ShortcutSection::ShortcutSection(Graph& graph, QWidget* parent)
    : SettingsSection(QStringLiteral("快捷键"), parent), _graph(graph) {
    setObjectName(QStringLiteral("settingsShortcuts"));
    _sendRow = new SettingsRow(QStringLiteral("发送消息"), sendKeyDescription(true));
    _sendKey = new QComboBox;
    _sendKey->setObjectName(QStringLiteral("settingsSendKey"));
    _sendKey->setAccessibleName(QStringLiteral("发送消息"));
    _sendKey->addItems({QStringLiteral("Enter"), QStringLiteral("Ctrl+Enter")});
    styleComboBox(_sendKey);
    _sendRow->setControl(_sendKey);
    card()->addRow(_sendRow);

    auto* hotKeyRow =
        new SettingsRow(QStringLiteral("显示/隐藏岚舟窗口"),
                        QStringLiteral("全局热键已启用，任意界面按下即可显示或隐藏窗口"));
    auto* keys = new QLabel(QStringLiteral("Ctrl+Alt+D"));
    keys->setObjectName(QStringLiteral("settingsHotKey"));
    keys->setFont(theme::font(-13, QFont::Medium));
    keys->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; "
                                       "border-radius: 6px; padding: 4px 10px; }")
                            .arg(theme::css(theme::kTextSecondary),
                                 theme::css(theme::kFieldBackground),
                                 theme::css(theme::kFieldBorder)));
    hotKeyRow->setControl(keys);
    card()->addRow(hotKeyRow);

    connect(_sendKey, &QComboBox::activated, this,
            [this](int index) { _graph.notifier(sendWithEnterProvider)->set(index == 0); });
    _settingsWatch = _graph.watch(this, sendWithEnterProvider, [this] { rebuild(); });
    rebuild();
}

void ShortcutSection::rebuild() {
    const bool withEnter = _graph.read(sendWithEnterProvider);
    _sendRow->setDescription(sendKeyDescription(withEnter));
    _sendKey->setCurrentIndex(withEnter ? 0 : 1);
    _sendKey->setAccessibleDescription(sendKeyDescription(withEnter));
}

// ---- GeneralSection --------------------------------------------------------------

GeneralSection::GeneralSection(Graph& graph, QWidget* parent)
    : SettingsSection(QStringLiteral("通用"), parent), _graph(graph) {
    setObjectName(QStringLiteral("settingsGeneral"));
    auto* language = new SettingsRow(QStringLiteral("多语言"));
    language->setControl(greyValue(QStringLiteral("简体中文"), language));
    card()->addRow(language);

    _clearRow =
        new SettingsRow(QStringLiteral("清除缓存"), QStringLiteral("清理头像、图片等临时缓存文件"));
    _clearRow->setObjectName(QStringLiteral("settingsClearCache"));
    auto* trailing = new QWidget;
    trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->setSpacing(6);
    auto* chevron = new QLabel(trailing);
    chevron->setPixmap(
        iconPixmap(IconKind::ChevronRight, 18, theme::kTextHint, devicePixelRatioF()));
    chevron->setFixedSize(18, 18);
    _chevron = chevron;
    trailingRow->addWidget(_chevron);
    _spinner = new ui::Spinner(16, theme::kSeed, trailing);
    _spinner->hide();
    trailingRow->addWidget(_spinner);
    _clearRow->setControl(trailing);
    _clearRow->setAction(true);
    card()->addRow(_clearRow);
    connect(_clearRow, &SettingsRow::clicked, this, [this] { detach(clearCache()); });
}

void GeneralSection::setClearing(bool clearing) {
    _clearing = clearing;
    _clearRow->setClickable(!clearing);
    _chevron->setVisible(!clearing);
    _spinner->setVisible(clearing);
}

QCoro::Task<> GeneralSection::clearCache() {
    if (_clearing) co_return;
    QPointer<GeneralSection> self(this);
    setClearing(true);
    const auto cache = _graph.read(imageCacheProvider);
    if (cache) cache->clear();
    if (!self) co_return;
    setClearing(false);
    showAppToast(this, QStringLiteral("缓存已清理"));
}

// ---- AboutCard ---------------------------------------------------------------------

AboutCard::AboutCard(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("settingsAbout"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 26, 20, 24);
    column->setSpacing(10);
    auto* logo = new AppLogo(56, this);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    auto* name = new QLabel(QStringLiteral("岚舟 v") + AppConfig::version, this);
    name->setObjectName(QStringLiteral("settingsAboutVersion"));
    name->setFont(theme::font(-15, QFont::DemiBold));
    name->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kText)));
    column->addWidget(name, 0, Qt::AlignHCenter);
    auto* copyright =
        new QLabel(QStringLiteral("Copyright © 2025 Talvek. All rights reserved."), this);
    copyright->setObjectName(QStringLiteral("settingsCopyright"));
    copyright->setFont(theme::font(-12));
    copyright->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kTextHint)));
    column->addWidget(copyright, 0, Qt::AlignHCenter);
}

void AboutCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(path, theme::kSurface);
}

}  // namespace talvek
