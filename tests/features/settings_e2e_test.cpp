// The privacy settings and the version check against the reference service.

#include <QTest>

#include "core/storage/token_storage.h"
#include "features/update/update_service.h"
#include "state/settings_providers.h"
#include "state/update_providers.h"
#include "support/reference_service.h"
#include "support/stored_session.h"
#include "support/test_helpers.h"

using namespace talvek;
using talvek::test::ReferenceService;

// One service runs for the whole class, so what a case changes there is still in place for the
// next one. Accounts are made by the case that needs them, and the version case clears its own
// setup at the end.
class SettingsE2eTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ReferenceService> service;

    // Needs the service to be running, so it can be called only after initTestCase has succeeded.
    ReferenceService::Account account(const QString& name) { return service->createSignedIn(name); }

private slots:
    void initTestCase() {
        TALVEK_NEED_REFERENCE_SERVICE();
        service = std::make_unique<ReferenceService>();
        QVERIFY2(service->start(), qPrintable(service->errorString()));
        // Neither case hands the address to its graph; it travels through the environment and so
        // has to be set before a graph is built.
        qputenv("TALVEK_SERVICE_URL", service->baseUrl().toString().toUtf8());
    }
    void cleanupTestCase() { service.reset(); }

    void aSwitchTurnedOffIsOffOnTheService() {
        const auto ann = account("ann");
        QVERIFY(ann.valid());
        auto graph = test::graphWithStoredSession(ann);
        PrivacyController* privacy = graph->notifier(privacyProvider);
        // Runs the event loop for up to ten seconds. The wait also ends when the load fails, which
        // is why the next line asks for data.
        QVERIFY(QTest::qWaitFor([&] { return !privacy->state().isLoading(); }, 10000));
        QVERIFY(privacy->state().isData());
        // The switch starts on, so turning it off below is a real change.
        QCOMPARE(privacy->state().valueOr({}).value("searchByPhone"), QJsonValue(true));

        QVERIFY(!test::runVoid(privacy->set("searchByPhone", false)));
        QCOMPARE(privacy->state().valueOr({}).value("searchByPhone"), QJsonValue(false));
        // The service's full answer: the other switches are there too.
        QCOMPARE(privacy->state().valueOr({}).size(), 5);
        // Asks the service directly with the account's token, past the controller, because the
        // controller would show false even before the service had stored it.
        const auto onService =
            service->call("GET", "/api/users/privacy-settings", {}, ann.accessToken);
        QVERIFY(onService.ok());
        QCOMPARE(onService.data.toObject().value("searchByPhone"), QJsonValue(false));
        QCOMPARE(onService.data.toObject().value("searchByAccount"), QJsonValue(true));
    }

    void theVersionCheckReadsTheServicesAnswer() {
        // Nobody signed in: the check needs no session.
        Graph graph({preferenceStoreProvider.overrideWithValue(PreferenceStore::inMemory())});
        auto updates = graph.read(updateServiceProvider);

        // Removes any configured version, so that the first check has no update to report.
        QVERIFY(service->control("DELETE", "version").ok());
        auto current = test::run(updates->fetch());
        QVERIFY2(current.ok(), qPrintable(current.errorText()));
        QVERIFY(!current.value->hasUpdate);

        // The notes hold an empty line and end in a space; noteLines() below gives just the two
        // texts, trimmed.
        QJsonObject windows{{"latestVersion", "1.5.0"},
                            {"downloadUrl", "http://127.0.0.1:9/TalvekSetup-1.5.0.exe"},
                            {"releaseNotes", "更快的启动\n\n修复问题 "}};
        QVERIFY(service
                    ->control("PUT", "version",
                              QJsonObject{{"config",
                                           QJsonObject{
                                               {"windows", windows},
                                           }}})
                    .ok());
        auto newer = test::run(updates->fetch());
        QVERIFY2(newer.ok(), qPrintable(newer.errorText()));
        QVERIFY(newer.value->hasUpdate);
        QCOMPARE(newer.value->latestVersion, QStringLiteral("1.5.0"));
        QCOMPARE(newer.value->noteLines(), (QStringList{"更快的启动", "修复问题"}));

        // Now the service answers with a refusal in the body. Its message has to arrive word for
        // word in the UpdateCheckError.
        QVERIFY(service
                    ->control("PUT", "version",
                              QJsonObject{
                                  {"raw", QJsonObject{{"success", false}, {"message", "维护中"}}}})
                    .ok());
        auto refused = test::run(updates->fetch());
        const auto failure = test::failureAs<UpdateCheckError>(refused.error);
        QVERIFY2(failure, qPrintable(refused.errorText()));
        QCOMPARE(failure->message(), QStringLiteral("维护中"));
        // Puts the shared service back to having no version configured.
        QVERIFY(service->control("DELETE", "version").ok());
    }
};

QTEST_GUILESS_MAIN(SettingsE2eTest)
#include "settings_e2e_test.moc"
