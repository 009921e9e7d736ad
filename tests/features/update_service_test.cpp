/*
 * Checks what the update check sends to the version endpoint and how it reads the reply, with a
 * scripted local server and a clock that moves only by hand. Each case gets a new server, clock
 * and service; it queues a reply, runs fetch() to its end, then looks at the outcome or at the
 * recorded request. A refusal or a malformed body ends in an UpdateCheckError with a text to show,
 * a failed HTTP status in an HttpError. The last cases use UpdateInfo alone, without the server.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "core/async/manual_clock.h"
#include "core/network/api_exception.h"
#include "core/network/http_client.h"
#include "features/update/update_info.h"
#include "features/update/update_service.h"
#include "support/scripted_http_server.h"
#include "support/test_helpers.h"

using namespace talvek;
using talvek::test::ScriptedHttpServer;
using talvek::test::ScriptedReply;

namespace {

const QString kPath = QStringLiteral("/api/app/version");
// A fixed time, so the time stamp in the request can be compared exactly.
constexpr qint64 kNowMs = 1'765'432'100'123;

// QJsonDocument holds an object or a list at its top, so the text is wrapped in a list and the
// first element taken out. That way a bare "ok" can be a reply too.
QJsonValue parse(const QString& json) {
    return QJsonDocument::fromJson(("[" + json + "]").toUtf8()).array().at(0);
}

}  // namespace

class UpdateServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedHttpServer> server;
    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<UpdateService> service;

private slots:
    void init() {
        server = std::make_unique<ScriptedHttpServer>();
        clock = std::make_unique<ManualClock>(QDateTime::fromMSecsSinceEpoch(kNowMs));
        // The server and the clock must exist by now: the service is given the server's address
        // and a plain pointer to the clock.
        service = std::make_unique<UpdateService>(UpdateService::Deps{
            [] { return QStringLiteral("qt-device"); }, clock.get(), server->baseUrl()});
    }
    void cleanup() {
        // The service goes first because it holds a pointer to the clock without owning it.
        service.reset();
        server.reset();
        clock.reset();
    }

    void readsTheAnswer_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reply");
        // "!text": fails with that text; otherwise the info as
        // "hasUpdate|force|latestVersion|title".
        QTest::addColumn<QString>("expected");
        QTest::newRow("a newer version")
            << 200
            << R"({"success":true,"data":{"hasUpdate":true,"force":true,"latestVersion":"1.5.0",
                   "downloadUrl":"https://d/x.exe","releaseNotes":"fixes","title":"新版本来了"}})"
            << "1|1|1.5.0|新版本来了";
        // The text "true" and the number 1 both leave their flag off. The version is missing and
        // reads as empty, while the missing title gets the default one.
        QTest::newRow("flags count only as booleans")
            << 200 << R"({"success":true,"data":{"hasUpdate":"true","force":1}})"
            << "0|0||发现新版本";
        // A missing success member is no refusal, and the number 2 is read as the text "2".
        QTest::newRow("no success member passes")
            << 200 << R"({"data":{"hasUpdate":true,"latestVersion":2}})"
            << "1|0|2|发现新版本";
        // Only the boolean false refuses; the text "false" does not. An empty data object is
        // enough for an answer, with both flags off.
        QTest::newRow("a text success passes") << 200 << R"({"success":"false","data":{}})"
                                               << "0|0||发现新版本";
        QTest::newRow("blank title") << 200 << R"({"data":{"title":""}})"
                                     << "0|0||发现新版本";
        // The data member does not rescue a refused reply, and without a message the error carries
        // a default text.
        QTest::newRow("refused without message") << 200 << R"({"success":false,"data":{}})"
                                                 << "!版本检查失败";
        QTest::newRow("refused with message") << 200 << R"({"success":false,"message":"维护中"})"
                                              << "!维护中";
        QTest::newRow("a list") << 200 << R"([1])"
                                << "!版本接口返回异常";
        QTest::newRow("a text") << 200 << R"("ok")"
                                << "!版本接口返回异常";
        // A reply that is not refused still needs data, and it must be an object: the list in the
        // next row fails with the same text.
        QTest::newRow("no data") << 200 << R"({"success":true})"
                                 << "!版本接口缺少 data";
        QTest::newRow("data not an object") << 200 << R"({"success":true,"data":[{}]})"
                                            << "!版本接口缺少 data";
    }
    void readsTheAnswer() {
        QFETCH(int, status);
        QFETCH(QString, reply);
        QFETCH(QString, expected);
        server->enqueue(kPath, ScriptedReply::json(status, parse(reply)));
        const auto outcome = test::run(service->fetch());
        // The mark only tells the two kinds of row apart, so it is cut off before the texts are
        // compared.
        if (expected.startsWith('!')) {
            const auto failure = test::failureAs<UpdateCheckError>(outcome.error);
            QVERIFY2(failure, qPrintable(outcome.errorText()));
            QCOMPARE(failure->message(), expected.mid(1));
            return;
        }
        QVERIFY2(outcome.ok(), qPrintable(outcome.errorText()));
        const UpdateInfo& info = *outcome.value;
        // Joins the four fields into one text, so the first row gives "1|1|1.5.0|新版本来了" and a
        // mismatch shows them all together.
        QCOMPARE(QStringList({info.hasUpdate ? "1" : "0", info.force ? "1" : "0",
                              info.latestVersion, info.title})
                     .join('|'),
                 expected);
    }

    // The body has a message, but with status 503 it is not turned into an ApiException; the
    // caller gets the HttpError with the status in it.
    void aFailedStatusIsTheHttpClientsOwnError() {
        server->enqueue(kPath, ScriptedReply::json(503, parse(R"({"message":"busy"})")));
        const auto outcome = test::run(service->fetch());
        QVERIFY(!test::failureAs<ApiException>(outcome.error));
        const auto failure = test::failureAs<HttpError>(outcome.error);
        QVERIFY2(failure, qPrintable(outcome.errorText()));
        QCOMPARE(failure->failure().status, std::optional<int>(503));
    }

    void asksAsThisInstallationWithoutTheSession() {
        server->enqueue(kPath, ScriptedReply::json(200, parse(R"({"data":{}})")));
        // The clock moves after the service was built, so the stamp must be taken when the request
        // is made: 1765432100123 + 5 = 1765432100128.
        clock->advance(5);
        QVERIFY(test::run(service->fetch()).ok());
        QCOMPARE(server->requests().size(), 1);
        const auto& request = server->requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.path, kPath);
        QCOMPARE(request.queryValue("platform"), QStringLiteral("windows"));
        // The version is written out here, in User-Agent and in x-app-version, so a new app
        // version means changing all three lines.
        QCOMPARE(request.queryValue("version"), QStringLiteral("1.4.13"));
        QCOMPARE(request.queryValue("_t"), QString::number(kNowMs + 5));
        QCOMPARE(request.header("User-Agent"), QByteArray("TalvekClient/1.4.13 (windows; Qt)"));
        QCOMPARE(request.header("x-platform"), QByteArray("windows"));
        QCOMPARE(request.header("x-device-id"), QByteArray("qt-device"));
        QCOMPARE(request.header("x-app-version"), QByteArray("1.4.13"));
        QCOMPARE(request.header("Cache-Control"), QByteArray("no-cache"));
        QCOMPARE(request.header("Pragma"), QByteArray("no-cache"));
        // Like the session, this header must be absent altogether, not merely empty.
        QVERIFY(!request.hasHeader("Authorization"));
        QVERIFY(!request.hasHeader("x-client-version"));
    }

    void noteLinesDropBlanks_data() {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("line, blank line, trailing blank")
            << "修复问题\n\n新增功能 " << QStringList{"修复问题", "新增功能"};
        // A lone carriage return ends a line just as a line feed does, so "b\r c" gives two lines,
        // and the spaces around each are trimmed.
        QTest::newRow("carriage returns") << "a\r\n\r\n  b\r c" << QStringList{"a", "b", "c"};
        QTest::newRow("only blanks") << " \n \n" << QStringList{};
        QTest::newRow("none") << "" << QStringList{};
    }
    void noteLinesDropBlanks() {
        QFETCH(QString, notes);
        QFETCH(QStringList, lines);
        UpdateInfo info;
        info.releaseNotes = notes;
        QCOMPARE(info.noteLines(), lines);
    }

    // Null and missing members become empty texts and the number 5 becomes "5". A title of two
    // spaces is kept, so only a truly empty one gets the default title seen in the rows above.
    void missingTextsAreEmpty() {
        const UpdateInfo info = UpdateInfo::fromJson(
            parse(R"({"latestVersion":null,"downloadUrl":5,"title":"  "})").toObject());
        QCOMPARE(info.latestVersion, QString());
        QCOMPARE(info.downloadUrl, QStringLiteral("5"));
        QCOMPARE(info.releaseNotes, QString());
        QCOMPARE(info.title, QStringLiteral("  "));
    }
};

QTEST_GUILESS_MAIN(UpdateServiceTest)
#include "update_service_test.moc"
