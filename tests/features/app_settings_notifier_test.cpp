/*
 * Checks that AppSettingsNotifier starts from the stored settings, and that a change is published
 * once and written as a whole snapshot. RecordingStore sits between the notifier and in-memory
 * preferences, so a test can compare the snapshots passed to save with the keys that reach the
 * preferences. No event loop runs between a change and its checks, so publishing and writing must
 * both happen inside the setter call.
 */
#include <QSignalSpy>
#include <QTest>

#include <functional>

#include "core/storage/preference_store.h"
#include "core/storage/settings_store.h"
#include "features/settings/app_settings_notifier.h"

using namespace talvek;

namespace {

// Records every snapshot it is asked to write; `fail` makes the writes fail.
class RecordingStore final : public SettingsStore {
public:
    using SettingsStore::SettingsStore;
    QList<AppSettings> saved;
    bool fail = false;
    bool save(const AppSettings& settings) override {
        // Recorded before the failure check, so a refused write still counts as an attempt; the
        // failing-write test relies on this.
        saved.append(settings);
        if (fail) return false;
        return SettingsStore::save(settings);
    }
};

using Setter = std::function<void(AppSettingsNotifier&)>;

}  // namespace

// Test tables carry their values as meta types, so both column types are declared here, at global
// scope as the macro requires.
Q_DECLARE_METATYPE(talvek::AppSettings)
Q_DECLARE_METATYPE(Setter)

class AppSettingsNotifierTest : public QObject {
    Q_OBJECT
private slots:
    void startsFromTheStore() {
        // Only one key is stored, so the other fields must come from the defaults of AppSettings.
        auto prefs = PreferenceStore::inMemory({{"set_notify", false}});
        AppSettingsNotifier notifier(std::make_shared<SettingsStore>(prefs));
        QCOMPARE(notifier.state(), AppSettings{}.copyWith({.notify = false}));
    }

    void eachSetterChangesItsFieldAtOnceAndWritesTheWhole_data() {
        QTest::addColumn<Setter>("change");
        QTest::addColumn<AppSettings>("expected");
        const AppSettings on;
        QTest::newRow("notify") << Setter([](auto& n) { n.setNotify(false); })
                                << on.copyWith({.notify = false});
        QTest::newRow("detail") << Setter([](auto& n) { n.setNotifyDetail(false); })
                                << on.copyWith({.notifyDetail = false});
        QTest::newRow("sound") << Setter([](auto& n) { n.setNotifySound(false); })
                               << on.copyWith({.notifySound = false});
        QTest::newRow("send key") << Setter([](auto& n) { n.setSendWithEnter(false); })
                                  << on.copyWith({.sendWithEnter = false});
        // Replaces all four values in one call, which must still give one signal and one write.
        QTest::newRow("update") << Setter([](auto& n) { n.update({false, true, false, true}); })
                                << AppSettings{false, true, false, true};
    }
    void eachSetterChangesItsFieldAtOnceAndWritesTheWhole() {
        QFETCH(Setter, change);
        QFETCH(AppSettings, expected);
        auto prefs = PreferenceStore::inMemory();
        auto store = std::make_shared<RecordingStore>(prefs);
        AppSettingsNotifier notifier(store);
        // Attached after construction, so only signals caused by the change are counted.
        QSignalSpy changed(&notifier, &ControllerBase::changed);
        change(notifier);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(notifier.state(), expected);
        QCOMPARE(store->saved, QList<AppSettings>{expected});
        // All four keys are in the store, not only the changed one.
        QCOMPARE(SettingsStore(prefs).load(), expected);
        QCOMPARE(prefs->keys().size(), 4);
    }

    void twoQuickChangesWriteTheirOwnSnapshots() {
        auto store = std::make_shared<RecordingStore>(PreferenceStore::inMemory());
        AppSettingsNotifier notifier(store);
        notifier.setNotify(false);
        notifier.setSendWithEnter(false);
        const AppSettings first = AppSettings{}.copyWith({.notify = false});
        // Built on the first snapshot: the second write must still hold notify as false, or it
        // would undo the first.
        const AppSettings second = first.copyWith({.sendWithEnter = false});
        QCOMPARE(store->saved, (QList<AppSettings>{first, second}));
        QCOMPARE(notifier.state(), second);
    }

    void aFailedWriteKeepsTheNewValueForTheRun() {
        auto store = std::make_shared<RecordingStore>(PreferenceStore::inMemory());
        store->fail = true;
        AppSettingsNotifier notifier(store);
        notifier.setNotifySound(false);
        QCOMPARE(store->saved.size(), 1);
        // The write returned false, yet the state is not rolled back.
        QVERIFY(!notifier.state().notifySound);
    }
};

QTEST_GUILESS_MAIN(AppSettingsNotifierTest)
#include "app_settings_notifier_test.moc"
