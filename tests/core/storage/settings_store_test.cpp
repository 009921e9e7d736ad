#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "core/storage/preference_store.h"
#include "core/storage/settings_store.h"

using namespace talvek;

Q_DECLARE_METATYPE(talvek::AppSettings)

namespace {

// What the preference file holds on disk, read afresh.
QJsonObject fileOf(const QString& dir) {
    QFile f(dir + QLatin1Char('/') + QString::fromLatin1(PreferenceStore::kFileName));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

}  // namespace

class SettingsStoreTest : public QObject {
    Q_OBJECT
private slots:
    void aFreshSlotHasEverythingOn() {
        QTemporaryDir dir;
        SettingsStore store(PreferenceStore::open(dir.path()));
        QCOMPARE(store.load(), AppSettings{});
        const AppSettings s = store.load();
        QVERIFY(s.notify && s.notifyDetail && s.notifySound && s.sendWithEnter);
    }

    void readsEachKeyAndDefaultsWhatIsNotABoolean_data() {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<AppSettings>("expected");
        QTest::newRow("each off") << QJsonObject{{"set_notify", false},
                                                 {"set_notify_detail", false},
                                                 {"set_notify_sound", false},
                                                 {"set_send_with_enter", false}}
                                  << AppSettings{false, false, false, false};
        QTest::newRow("one off") << QJsonObject{{"set_notify_sound", false}}
                                 << AppSettings{}.copyWith({.notifySound = false});
        // Only booleans count: a text or a number is as good as missing.
        QTest::newRow("not booleans") << QJsonObject{{"set_notify", "false"},
                                                     {"set_notify_detail", 0},
                                                     {"set_send_with_enter", QJsonValue::Null}}
                                      << AppSettings{};
    }
    void readsEachKeyAndDefaultsWhatIsNotABoolean() {
        QFETCH(QJsonObject, stored);
        QFETCH(AppSettings, expected);
        QCOMPARE(SettingsStore(PreferenceStore::inMemory(stored)).load(), expected);
    }

    void turningOneOffKeepsTheOthersAndWritesAllFour() {
        QTemporaryDir dir;
        auto prefs = PreferenceStore::open(dir.path());
        prefs->setValue("accessToken", "kept");
        SettingsStore store(prefs);
        QVERIFY(store.save(store.load().copyWith({.notify = false})));

        const QJsonObject onDisk = fileOf(dir.path());
        QCOMPARE(onDisk.value("set_notify"), QJsonValue(false));
        QCOMPARE(onDisk.value("set_notify_detail"), QJsonValue(true));
        QCOMPARE(onDisk.value("set_notify_sound"), QJsonValue(true));
        QCOMPARE(onDisk.value("set_send_with_enter"), QJsonValue(true));
        QCOMPARE(onDisk.value("accessToken"), QJsonValue("kept"));
        QCOMPARE(store.load(), AppSettings{}.copyWith({.notify = false}));
    }

    void eachSlotKeepsItsOwnAndSurvivesARestart() {
        QTemporaryDir first;
        QTemporaryDir second;
        {
            SettingsStore a(PreferenceStore::open(first.path()));
            SettingsStore b(PreferenceStore::open(second.path()));
            QVERIFY(a.save(AppSettings{}.copyWith({.sendWithEnter = false})));
            QVERIFY(b.save(AppSettings{}.copyWith({.notifyDetail = false})));
        }
        // A new run opens each slot's file again.
        QCOMPARE(SettingsStore(PreferenceStore::open(first.path())).load(),
                 AppSettings{}.copyWith({.sendWithEnter = false}));
        QCOMPARE(SettingsStore(PreferenceStore::open(second.path())).load(),
                 AppSettings{}.copyWith({.notifyDetail = false}));
    }
};

QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "settings_store_test.moc"
