/*
 * Fills the settings page's sections with live content. In the sections backed by a provider a
 * click goes to the provider's notifier, the watch then calls `rebuild`, and that reads the state
 * back into the controls without signals, so nothing loops. Cache clearing and the version check
 * keep their state in the section and run as coroutines detached from click handlers. The dialog
 * may close while such a coroutine waits, so each holds a QPointer to its section and tests it
 * before touching members again.
 */
#include "features/settings/views/settings_sections.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "core/async/task.h"
#include "core/config/app_config.h"
#include "core/graph/graph.h"
#include "core/utils/log_categories.h"
#include "features/settings/privacy_settings.h"
#include "features/update/update_service.h"
#include "shared_ui/app_logo.h"
#include "shared_ui/icons.h"
#include "shared_ui/image_cache.h"
#include "shared_ui/spinner.h"
#include "shared_ui/theme.h"
#include "shared_ui/toast.h"
#include "state/settings_providers.h"
#include "state/update_providers.h"

namespace talvek {

namespace {

QLabel* greyValue(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(theme::font(-13));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kTextTertiary)));
    // Lets a click on the value pass to what lies beneath it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QString sendKeyDescription(bool sendWithEnter) {
    return sendWithEnter ? QStringLiteral("Enter 发送，Shift+Enter 换行")
                         : QStringLiteral("Ctrl+Enter 发送，Enter 换行");
}

// A drop-down that draws its own chevron (the style sheet leaves none).
class DropDown : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent* event) override {
        // The base class paints first, so the chevron ends up on top of the box. In a box of 130
        // by 32 it is drawn at 104, 8.
        QComboBox::paintEvent(event);
        QPainter p(this);
        const int size = 16;
        p.drawPixmap(
            QPoint(width() - size - 10, (height() - size) / 2),
            ui::cachedIcon(IconKind::ChevronDown, size, theme::kTextTertiary, devicePixelRatioF()));
    }
};

void styleComboBox(QComboBox* box) {
    box->setCursor(Qt::PointingHandCursor);
    box->setFont(theme::font(-13));
    box->setFixedHeight(32);
    box->setMinimumWidth(130);
    // The list opens below the box as the theme's white card (the
    // application's style sheet), its rows drawn by a delegate that follows
    // that sheet.
    box->setItemDelegate(new QStyledItemDelegate(box));
    // `combobox-popup: 0` asks for the list form of the popup instead of the menu form that some
    // styles lay over the box. The 30 pixel drop-down area keeps the text clear of the chevron.
    box->setStyleSheet(
        QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3; "
                       "border-radius: 8px; padding: 0 10px; combobox-popup: 0; }"
                       "QComboBox:hover, QComboBox:focus { border-color: %4; }"
                       "QComboBox::drop-down { border: none; width: 30px; }")
            .arg(theme::css(theme::kSurface), theme::css(theme::kText),
                 theme::css(theme::kFieldBorder), theme::css(theme::kSeed)));
}

}  // namespace

// ---- NotificationSection ---------------------------------------------------------

NotificationSection::NotificationSection(Graph& graph, QWidget* parent)
    : SettingsSection(QStringLiteral("新消息通知"), parent), _graph(graph) {
    setObjectName(QStringLiteral("settingsNotifications"));
    // The rows are created without a parent; `addRow` makes the card their owner.
    _notify = new SettingsSwitchRow(QStringLiteral("新消息通知"),
                                    QStringLiteral("关闭后，将不再接受新消息通知"));
    _detail = new SettingsSwitchRow(QStringLiteral("通知显示消息详情"),
                                    QStringLiteral("关闭后，消息通知将不显示消息详情"));
    _sound = new SettingsSwitchRow(QStringLiteral("新消息通知声音"));
    for (SettingsSwitchRow* row : {_notify, _detail, _sound}) card()->addRow(row);
    // The handlers only store the choice. What the switches show comes from `rebuild`, so the page
    // follows the stored settings.
    connect(_notify, &SettingsSwitchRow::toggled, this,
            [this](bool on) { _graph.notifier(appSettingsProvider)->setNotify(on); });
    connect(_detail, &SettingsSwitchRow::toggled, this,
            [this](bool on) { _graph.notifier(appSettingsProvider)->setNotifyDetail(on); });
    connect(_sound, &SettingsSwitchRow::toggled, this,
            [this](bool on) { _graph.notifier(appSettingsProvider)->setNotifySound(on); });
    _settingsWatch = _graph.watch(this, appSettingsProvider, [this] { rebuild(); });
    // Fills the switches for the first time, without relying on a change to set off the watch.
    rebuild();
}

void NotificationSection::rebuild() {
    const AppSettings settings = _graph.read(appSettingsProvider);
    _notify->setValue(settings.notify);
    _detail->setValue(settings.notifyDetail);
    _sound->setValue(settings.notifySound);
    // With notifications off, the other two switches cannot be flipped but keep showing their
    // stored values: a sound setting that was on still reads on, and is usable again once
    // notifications return.
    _detail->setActionEnabled(settings.notify);
    _sound->setActionEnabled(settings.notify);
}

// ---- ShortcutSection -------------------------------------------------------------

ShortcutSection::ShortcutSection(Graph& graph, QWidget* parent)
    : SettingsSection(QStringLiteral("快捷键"), parent), _graph(graph) {
    setObjectName(QStringLiteral("settingsShortcuts"));
    // The description given here is a starting text; `rebuild` replaces it before the constructor
    // ends.
    _sendRow = new SettingsRow(QStringLiteral("发送消息"), sendKeyDescription(true));
    _sendKey = new DropDown;
    _sendKey->setObjectName(QStringLiteral("settingsSendKey"));
    _sendKey->setAccessibleName(QStringLiteral("发送消息"));
    // The order is a rule: index 0 means sending with Enter, both in the handler below and in
    // `rebuild`.
    _sendKey->addItems({QStringLiteral("Enter"), QStringLiteral("Ctrl+Enter")});
    styleComboBox(_sendKey);
    _sendRow->setControl(_sendKey);
    card()->addRow(_sendRow);

    auto* hotKeyRow =
        new SettingsRow(QStringLiteral("显示/隐藏岚舟窗口"),
                        QStringLiteral("全局热键已启用，任意界面按下即可显示或隐藏窗口"));
    // The combination is written out as text and not read from the settings, so it has to be kept
    // in step by hand.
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

    // `activated` is emitted for a choice by the user, not for `setCurrentIndex`, so `rebuild`
    // does not write the setting back.
    connect(_sendKey, &QComboBox::activated, this, [this](int index) {
        _graph.notifier(appSettingsProvider)->setSendWithEnter(index == 0);
    });
    _settingsWatch = _graph.watch(this, appSettingsProvider, [this] { rebuild(); });
    rebuild();
}

void ShortcutSection::rebuild() {
    const bool withEnter = _graph.read(appSettingsProvider).sendWithEnter;
    // The same sentence goes to the row and to the drop-down's accessible description, so a screen
    // reader hears what the choice means.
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
    // Clicks on the size or the chevron fall through to the row's button, so the right end clears
    // the cache like the rest of the row.
    trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->setSpacing(6);
    _size = greyValue(QString(), trailing);
    _size->setObjectName(QStringLiteral("settingsCacheSize"));
    trailingRow->addWidget(_size);
    auto* chevron = new QLabel(trailing);
    chevron->setPixmap(
        iconPixmap(IconKind::ChevronRight, 18, theme::kTextHint, devicePixelRatioF()));
    // The size of the pixmap, before scaling for the screen. The chevron and the spinner take
    // turns in this place.
    chevron->setFixedSize(18, 18);
    _chevron = chevron;
    trailingRow->addWidget(_chevron);
    _spinner = new ui::Spinner(16, theme::kSeed, trailing);
    _spinner->hide();
    trailingRow->addWidget(_spinner);
    _clearRow->setControl(trailing);
    // Creates the button that `refreshSize` names below, so it comes before the first count.
    _clearRow->setAction(true);
    card()->addRow(_clearRow);
    connect(_clearRow, &SettingsRow::clicked, this, [this] { detach(clearCache(), lcSettings); });
    // The first count runs by itself; the size stays blank until it is done.
    detach(refreshSize(), lcSettings);
}

QString GeneralSection::shownSize() const {
    return _size->text();
}

// Counts the cache on disk and shows the result. With no image cache the count stays 0 and the row
// reads 0 B.
QCoro::Task<> GeneralSection::refreshSize() {
    QPointer<GeneralSection> self(this);
    // Only the newest count is shown: one taken before a clear ends after it.
    const int round = ++_sizeRound;
    const auto cache = _graph.read(imageCacheProvider);
    qint64 bytes = 0;
    if (cache) bytes = co_await cache->diskBytes();
    // `self` is tested first because `_sizeRound` is a member. If the opening count is round 1 and
    // the one after a clear is round 2, a late round 1 finds 1 against 2 and leaves without
    // overwriting the newer size.
    if (!self || round != _sizeRound) co_return;
    const QString size = formatByteSize(bytes);
    _size->setText(size);
    if (_clearRow->actionButton()) {
        // The size label is not part of the button, so its value is put into the button's name to
        // be read out.
        _clearRow->actionButton()->setAccessibleName(QStringLiteral("清除缓存：") + size);
    }
}

// Switches the row between idle and busy as a whole: the flag, the button and the two trailing
// marks change together.
void GeneralSection::setClearing(bool clearing) {
    _clearing = clearing;
    _clearRow->setClickable(!clearing);
    _chevron->setVisible(!clearing);
    _spinner->setVisible(clearing);
}

QCoro::Task<> GeneralSection::clearCache() {
    // Disabling the button stops clicks; this also stops a second call made from code while a
    // clear is under way.
    if (_clearing) co_return;
    QPointer<GeneralSection> self(this);
    setClearing(true);
    // Decoded pictures and the files on disk both go, the files off this
    // thread (the spinner turns meanwhile); what is left on disk shows at
    // the right of the row.
    if (const auto cache = _graph.read(imageCacheProvider)) co_await cache->clear();
    // The section may be gone after the wait, and everything below uses its members.
    if (!self) co_return;
    // The row is usable again before the recount ends; `refreshSize` copes with overlapping counts
    // by itself.
    setClearing(false);
    showAppToast(this, QStringLiteral("缓存已清理"));
    // Last on purpose: no member is touched after it, and it makes its own check for a closed
    // dialog.
    co_await refreshSize();
}

// ---- PrivacySection -------------------------------------------------------------

PrivacySection::PrivacySection(Graph& graph, QWidget* parent)
    : SettingsSection(QStringLiteral("隐私"), parent), _graph(graph) {
    setObjectName(QStringLiteral("settingsPrivacy"));
    // The pages are added in the order loading, error, switches. `rebuild` and `shows` convert
    // between `Shows` and the page index, so the order here and the values of that enum have to
    // agree.
    _stack = new QStackedWidget(card());
    card()->column()->addWidget(_stack);

    auto* loading = new QWidget(_stack);
    loading->setFixedHeight(72);
    auto* loadingRow = new QHBoxLayout(loading);
    loadingRow->addWidget(new ui::Spinner(22, theme::kSeed, loading), 0, Qt::AlignCenter);
    _stack->addWidget(loading);

    auto* failed = new SettingsRow(QStringLiteral("隐私设置加载失败"));
    failed->setObjectName(QStringLiteral("settingsPrivacyError"));
    _retry = settingsTextButton(QStringLiteral("重试"));
    _retry->setObjectName(QStringLiteral("settingsPrivacyRetry"));
    failed->setControl(_retry);
    // This row goes into the stack and not through `addRow`, so the line below it has to be turned
    // off by hand.
    failed->setLast(true);
    _stack->addWidget(failed);

    auto* switches = new SettingsCard(_stack);
    switches->setObjectName(QStringLiteral("settingsPrivacySwitches"));
    const auto& known = privacySettings();
    for (size_t i = 0; i < known.size(); ++i) {
        auto* row = new SettingsSwitchRow(known[i].label);
        // The handler captures its own copy of the key, so each switch goes on reporting the
        // setting it was made for.
        const QString key = known[i].key;
        row->setObjectName(QStringLiteral("privacy_") + key);
        connect(row, &SettingsSwitchRow::toggled, this,
                [this, key](bool on) { detach(set(key, on), lcSettings); });
        switches->addRow(row);
        // Row i belongs to entry i of `privacySettings()`; `rebuild` and `switchRow` depend on
        // this pairing, and `_rows` has to have room for every entry.
        _rows[i] = row;
    }
    _stack->addWidget(switches);

    // Loading again is the provider's fresh start.
    connect(_retry, &QPushButton::clicked, this, [this] { _graph.invalidate(privacyProvider); });
    _privacyWatch = _graph.watch(this, privacyProvider, [this] { rebuild(); });
    rebuild();
}

PrivacySection::Shows PrivacySection::shows() const {
    return static_cast<Shows>(_stack->currentIndex());
}

// Looks the key up in the known settings and returns the row at the same index, or null for a key
// that is not among them.
SettingsSwitchRow* PrivacySection::switchRow(const QString& key) const {
    const auto& known = privacySettings();
    for (size_t i = 0; i < known.size(); ++i) {
        if (known[i].key == key) return _rows[i];
    }
    return nullptr;
}

void PrivacySection::rebuild() {
    const auto state = _graph.read(privacyProvider);
    // The error is tested first, so a state that has both an error and an older value shows the
    // error page with its retry button.
    if (state.hasError()) {
        _stack->setCurrentIndex(int(Shows::error));
        return;
    }
    const QJsonObject* settings = state.valueOrNull();
    // Neither an error nor a value counts as still loading.
    if (!settings) {
        _stack->setCurrentIndex(int(Shows::loading));
        return;
    }
    const auto& known = privacySettings();
    for (size_t i = 0; i < known.size(); ++i) {
        // `setValue` emits no `toggled`, so filling the switches sends nothing back to the
        // service. They are filled before their page is turned to.
        _rows[i]->setValue(privacyValue(*settings, known[i].key));
    }
    _stack->setCurrentIndex(int(Shows::switches));
}

// The key is taken by value: the coroutine keeps its own copy while it waits, even if the row
// whose handler passed it is gone.
QCoro::Task<> PrivacySection::set(QString key, bool value) {
    QPointer<PrivacySection> self(this);
    // The controller moves the switch at once and back when the service
    // refuses; the toast says why it went back.
    bool refused = false;
    try {
        co_await _graph.notifier(privacyProvider)->set(key, value);
    } catch (const std::exception& e) {
        qCDebug(lcUi) << "privacy change refused:" << e.what();
        refused = true;
    }
    // If the dialog closed during the wait, the refusal is logged but no toast is shown.
    if (refused && self) showAppError(self, QStringLiteral("设置保存失败，请检查网络"));
}

// ---- UpdateSection ----------------------------------------------------------------

UpdateSection::UpdateSection(Graph& graph, QWidget* parent)
    : SettingsSection(QStringLiteral("版本更新"), parent), _graph(graph) {
    setObjectName(QStringLiteral("settingsUpdate"));
    _versionRow = new SettingsRow(QStringLiteral("当前版本"));
    // Unlike the trailing part of the cache row, this one takes the mouse, because it holds a
    // button.
    auto* trailing = new QWidget;
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->setSpacing(8);
    _status = new QLabel(trailing);
    _status->setObjectName(QStringLiteral("settingsVersionStatus"));
    _status->setFont(theme::font(-13));
    trailingRow->addWidget(_status);
    _spinner = new ui::Spinner(16, theme::kSeed, trailing);
    _spinner->hide();
    trailingRow->addWidget(_spinner);
    _check = settingsTextButton(QStringLiteral("检查更新"), trailing);
    _check->setObjectName(QStringLiteral("settingsCheckUpdate"));
    trailingRow->addWidget(_check);
    _versionRow->setControl(trailing);
    card()->addRow(_versionRow);

    _notesRow = new SettingsRow(QStringLiteral("更新说明"));
    _notesRow->setObjectName(QStringLiteral("settingsReleaseNotes"));
    _update = settingsTextButton(QStringLiteral("立即更新"));
    _update->setObjectName(QStringLiteral("settingsUpdateNow"));
    _notesRow->setControl(_update);
    card()->addRow(_notesRow);

    connect(_check, &QPushButton::clicked, this, [this] { detach(checkVersion(), lcSettings); });
    connect(_update, &QPushButton::clicked, this, [this] {
        // `_info` is empty until a check has succeeded, and dereferencing an empty optional is
        // undefined.
        if (_info) emit updateRequested(*_info);
    });
    // Sets the first look: the notes row hidden and the spinner off. Nothing can be connected to
    // `updateFound` yet, so its owner has to start from no update.
    refresh();
}

bool UpdateSection::hasUpdate() const {
    return _info && _info->hasUpdate;
}

QString UpdateSection::statusText() const {
    return _status->text();
}

// Redraws the whole section from `_checking`, `_checkDone` and `_info`, so it has to follow a
// change to them. With version 1.2.0 the status reads v1.2.0 before a check and adds the
// up-to-date note after one that found nothing; a newer 1.3.0 is named instead.
void UpdateSection::refresh() {
    const QString current = QStringLiteral("v") + AppConfig::version;
    QString status = current;
    if (_checkDone) {
        status = hasUpdate() ? QStringLiteral("发现新版本 v") + _info->latestVersion
                             : current + QStringLiteral("（已是最新）");
    }
    _status->setText(status);
    _status->setStyleSheet(QStringLiteral("color: %1;")
                               .arg(theme::css(hasUpdate() ? theme::kSeed : theme::kTextTertiary)));
    _check->setVisible(!_checking);
    _spinner->setVisible(_checking);
    _check->setAccessibleDescription(status);

    const bool update = hasUpdate();
    _notesRow->setVisible(update);
    // `addRow` made the notes row the last. While that row is hidden the version row is the lowest
    // one seen, and its line would lie at the card's edge.
    _versionRow->setLast(!update);
    if (update) {
        const QString notes = _info->releaseNotes.trimmed();
        _notesRow->setDescription(notes.isEmpty() ? QStringLiteral("暂无更新说明") : notes);
        // With no download address there is nothing to start, so the notes show without the
        // button.
        _update->setVisible(!_info->downloadUrl.isEmpty());
    }
    // Sent on each refresh, also when nothing changed: a check sends it once at its start and once
    // at its end. Listeners have to accept the same value twice.
    emit updateFound(update);
}

QCoro::Task<> UpdateSection::checkVersion() {
    if (_checking) co_return;
    QPointer<UpdateSection> self(this);
    _checking = true;
    // Shows the spinner in place of the button; `_checking` has to be set first.
    refresh();
    // Taken before the wait, because `_graph` cannot be read through a section that is gone. The
    // graph itself has to outlive the check.
    Graph& graph = _graph;
    const auto service = graph.read(updateServiceProvider);
    std::optional<UpdateInfo> found;
    try {
        // Without a service `found` stays empty, which ends the same way as a failed request.
        if (service) found = co_await service->fetch();
    } catch (const std::exception& e) {
        qCDebug(lcUi) << "version check failed:" << e.what();
    }
    // What the service said holds beyond this dialog (the rail's dot), even
    // when the dialog closed meanwhile.
    if (found) graph.notifier(knownUpdateProvider)->set(found);
    if (!self) co_return;
    // Reset before either branch below, since both call `refresh` and it would otherwise leave the
    // spinner turning.
    _checking = false;
    if (!found) {
        // The status stays what the last good check said.
        refresh();
        showAppError(this, QStringLiteral("检查更新失败，请稍后再试"));
        co_return;
    }
    // Reached only with a result. A failed check leaves `_info` and `_checkDone` alone, so an
    // update found earlier stays on offer.
    _info = found;
    _checkDone = true;
    refresh();
    showAppToast(this, hasUpdate() ? QStringLiteral("发现新版本 v") + _info->latestVersion
                                   : QStringLiteral("当前已是最新版本"));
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
    // The radius equals `kCardRadius` in settings_rows.cpp, which is local to that file; the two
    // have to change together for the cards to match.
    path.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(path, theme::kSurface);
}

}  // namespace talvek
