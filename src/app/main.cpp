#include <QApplication>
#include <QLibraryInfo>
#include <QPixmap>
#include <QTimer>
#include <QTranslator>

#include "app/app_window.h"
#include "app/talvek_app.h"
#include "core/storage/preference_store.h"
#include "core/storage/token_protection.h"
#include "core/utils/startup_trace.h"
#include "platform/platform_services.h"
#include "platform/qt/widget_window_host.h"
#include "shared_ui/bundled_image.h"
#include "shared_ui/theme.h"
#include "shared_ui/view_clock.h"
#include "state/instance_slots.h"
#include "state/notifications_providers.h"
#include "state/platform_providers.h"

using namespace talvek;

int main(int argc, char* argv[]) {
    startupTrace::begin();
    // 1. The toolkit. The application-support directory is
    // $XDG_DATA_HOME/talvek: a bare application name, no organisation.
    QCoreApplication::setApplicationName(QStringLiteral("talvek"));
    QApplication app(argc, argv);
    startupTrace::mark("application");
    QGuiApplication::setApplicationDisplayName(QStringLiteral("岚舟"));
    QGuiApplication::setWindowIcon(
        QIcon(QPixmap::fromImage(bundledPng(QStringLiteral(":/assets/images/app_icon.png")))));
    applyTheme(app);
    startupTrace::mark("theme and fonts");
    // The interface is Chinese; so are the toolkit's own dialogs (file
    // pickers, context menus of text fields) when its translations are
    // installed.
    QTranslator toolkitTexts;
    if (toolkitTexts.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&toolkitTexts);
    }
    startupTrace::mark("translations");

    // 2. Desktop notifications are set up with the platform services below
    // (step 7): the freedesktop service needs no registration, and its
    // capabilities are asked at the first notification, without waiting.

    // 3-4. The window: frameless, 1180 × 760, at least 900 × 600, centred,
    // titled "岚舟". Shown (and focused) as soon as the event loop runs.
    AppWindow window;
    WidgetWindowHost windowHost(&window);
    startupTrace::watchFirstPaint(&window);
    startupTrace::mark("window made");

    // 5-6. This copy's own preference directory, and its store. The key that
    // protects stored tokens is fetched here, once, before anything reads
    // them.
    const QString support = applicationSupportDir();
    const InstanceSlot slot = claimInstanceSlot(support);
    startupTrace::mark("instance slot");
    std::shared_ptr<PreferenceStore> store = PreferenceStore::open(slot.preferenceDir);
    startupTrace::mark("settings opened");
    store->setSecretProtector(TokenProtection::openBlocking(support));
    startupTrace::mark("token key");

    QTimer::singleShot(0, &window, [&windowHost] {
        startupTrace::mark("event loop");
        windowHost.show();
        windowHost.focus();
        startupTrace::mark("window shown");
    });

    // 7. The state graph with the opened store (and the platform's own
    // taskbar, file dialogs, clipboard, notifications and chime), and the
    // application root.
    const PlatformServices platform = createPlatformServices(&window);
    Graph graph({
        preferenceStoreProvider.overrideWithValue(store),
        taskbarProvider.overrideWithValue(platform.taskbar),
        filePickerProvider.overrideWithValue(platform.filePicker),
        imageClipboardProvider.overrideWithValue(platform.imageClipboard),
        windowHostProvider.overrideWithValue(&windowHost),
        desktopNotifierProvider.overrideWithValue(platform.notifier),
        chimePlayerProvider.overrideWithValue(platform.chimePlayer),
    });
    setViewClock(&window, graph.read(clockProvider));
    startupTrace::mark("state graph");
    window.setContent(new TalvekApp(graph, &windowHost));
    startupTrace::mark("root view");
    const int code = app.exec();
    // Views go before the graph whose providers they watch.
    window.setContent(new QWidget);
    return code;
}
