/*
 * Runs the two privacy calls of SettingsApi, one that reads and one that updates, against a
 * scripted HTTP server. Replies are queued for the one path both calls use, and each call is run
 * to its end before its outcome or its recorded request is examined. The first test puts both
 * calls through the same table of replies; the second looks at what they send.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "core/async/system_clock.h"
#include "core/network/api_client.h"
#include "core/network/api_exception.h"
#include "core/storage/preference_store.h"
#include "core/storage/token_storage.h"
#include "data/api/settings_api.h"
#include "support/scripted_http_server.h"
#include "support/test_helpers.h"

using namespace talvek;
using talvek::test::ScriptedHttpServer;
using talvek::test::ScriptedReply;

namespace {

// The text is wrapped in a list and taken out again, so that any JSON value can be parsed, not
// only an object or a list.
QJsonValue parse(const QString& json) {
    return QJsonDocument::fromJson(("[" + json + "]").toUtf8()).array().at(0);
}

const QString kPath = QStringLiteral("/api/users/privacy-settings");

}  // namespace

class SettingsApiTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedHttpServer> server;
    std::shared_ptr<ApiClient> client;
    std::unique_ptr<SettingsApi> api;
    SystemClock clock;

private slots:
    // The server is created first because the client needs its base URL; cleanup releases in the
    // opposite order.
    void init() {
        server = std::make_unique<ScriptedHttpServer>();
        auto storage = std::make_shared<TokenStorage>(PreferenceStore::inMemory());
        client = std::make_shared<ApiClient>([] {}, storage, clock, server->baseUrl());
        api = std::make_unique<SettingsApi>(client);
    }
    void cleanup() {
        api.reset();
        client.reset();
        server.reset();
    }

    // Both calls read the payload the same way; `call` is "get" or "update".
    void readsThePayloadAsAnObject_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("expected");  // JSON object, or "!message" for a failure
        const QString full = R"({"searchByPhone":false,"showOnlineStatus":true,"extra":1})";
        // The five replies are repeated for both calls, giving ten rows.
        for (const QString call : {"get", "update"}) {
            // The unknown key "extra" must come through, so the payload is passed on unfiltered.
            QTest::addRow("%s: settings", qPrintable(call))
                << call << 200 << R"({"success":true,"data":)" + full + "}" << full;
            // Null data, like the list in the next row, is a success with an empty object.
            QTest::addRow("%s: null data", qPrintable(call))
                << call << 200 << R"({"success":true,"data":null})"
                << "{}";
            QTest::addRow("%s: a list", qPrintable(call))
                << call << 200 << R"({"success":true,"data":[1]})"
                << "{}";
            // Status 200 does not make it a success; the envelope's own flag decides.
            QTest::addRow("%s: refused", qPrintable(call))
                << call << 200 << R"({"success":false,"message":"no"})"
                << "!no";
            QTest::addRow("%s: bad value", qPrintable(call))
                << call << 400 << R"({"success":false,"message":"参数错误"})"
                << "!参数错误";
        }
    }
    void readsThePayloadAsAnObject() {
        QFETCH(QString, call);
        QFETCH(int, status);
        QFETCH(QString, reply);
        QFETCH(QString, expected);
        server->enqueue(kPath, ScriptedReply::json(status, parse(reply)));
        // Both calls must return the same type for this choice to compile.
        const auto outcome = test::run(
            call == "get" ? api->getPrivacy() : api->updatePrivacy({{"searchByPhone", false}}));
        if (expected.startsWith('!')) {
            const auto failure = test::failureAs<ApiException>(outcome.error);
            QVERIFY2(failure, qPrintable(outcome.errorText()));
            // mid(1) drops the "!" marker, so "!no" expects the message "no".
            QCOMPARE(failure->displayMessage(), expected.mid(1));
        } else {
            QVERIFY2(outcome.ok(), qPrintable(outcome.errorText()));
            QCOMPARE(*outcome.value, parse(expected).toObject());
        }
    }

    void getAsksAndUpdateSendsOnlyTheChange() {
        server->enqueue(kPath, ScriptedReply::json(200, parse(R"({"success":true,"data":{}})")));
        server->enqueue(kPath, ScriptedReply::json(200, parse(R"({"success":true,"data":{}})")));
        QVERIFY(test::run(api->getPrivacy()).ok());
        QVERIFY(test::run(api->updatePrivacy({{"searchByGroup", true}})).ok());
        const auto requests = server->requestsTo(kPath);
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].method, QByteArray("GET"));
        QCOMPARE(requests[1].method, QByteArray("PUT"));
        // Comparing the whole body means that any additional setting sent along would fail the
        // test.
        QCOMPARE(requests[1].json(), QJsonValue(QJsonObject{{"searchByGroup", true}}));
    }
};

QTEST_GUILESS_MAIN(SettingsApiTest)
#include "settings_api_test.moc"
