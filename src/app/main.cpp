#include <QApplication>
#include <QTimer>

#include "app/app_window.h"
#include "app/instance_slots.h"
#include "app/providers.h"
#include "app/talvek_app.h"
#include "core/storage/preference_store.h"

using namespace talvek;

int main(int argc, char* argv[]) {
    // The application-support directory is $XDG_DATA_HOME/talvek: a bare
    // application name and no organisation.
    QCoreApplication::setApplicationName(QStringLiteral("talvek"));
    QApplication app(argc, argv);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("岚舟"));

    AppWindow window;
    // Shown once the event loop runs; start-up does not wait for it.
    QTimer::singleShot(0, &window, [&window] {
        window.show();
        window.activateWindow();
        window.raise();
    });

    const InstanceSlot slot = claimInstanceSlot(applicationSupportDir());
    std::shared_ptr<PreferenceStore> store = PreferenceStore::open(slot.preferenceDir);

    Graph graph({preferenceStoreProvider.overrideWithValue(store)});
    window.setContent(new TalvekApp(graph, window));
    const int code = app.exec();
    return code;
}
