#include <QtTest>

#include "core/network/event_payload.h"
#include "core/network/jwt_expiry.h"

#include "support/test_helpers.h"

using namespace talvek;
using talvek::test::jwtWithExp;

namespace {

QJsonArray list(const QByteArray& json) {
    return QJsonDocument::fromJson(json).array();
}

}  // namespace

// What the real-time link reads from tokens and event arguments.
class LinkReadersTest : public QObject {
    Q_OBJECT
private slots:
    void jwtExpiry_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<qint64>("expMs");  // -1: none
        QTest::newRow("integer exp") << jwtWithExp("1765790000") << qint64(1765790000000);
        QTest::newRow("float exp") << jwtWithExp("1765790000.0") << qint64(-1);
        QTest::newRow("exponent exp") << jwtWithExp("1.7e9") << qint64(-1);
        QTest::newRow("text exp") << jwtWithExp("\"1765790000\"") << qint64(-1);
        QTest::newRow("null exp") << jwtWithExp("null") << qint64(-1);
        QTest::newRow("two parts") << "a.b" << qint64(-1);
        QTest::newRow("four parts") << jwtWithExp("1") + ".x" << qint64(-1);
        QTest::newRow("payload not base64") << "a.%%%.c" << qint64(-1);
        QTest::newRow("payload not json")
            << "a." + QString::fromLatin1(QByteArray("nope").toBase64()) + ".c" << qint64(-1);
        // Base64url alphabet and missing padding: '?' encodes to '_' and '/' in base64.
        QTest::newRow("url alphabet")
            << "h." +
                   QString::fromLatin1(QByteArray(R"({"n":"??>>","exp":42})")
                                           .toBase64(QByteArray::Base64UrlEncoding |
                                                     QByteArray::OmitTrailingEquals)) +
                   ".s"
            << qint64(42000);
    }
    void jwtExpiry() {
        QFETCH(QString, token);
        QFETCH(qint64, expMs);
        const auto exp = talvek::jwtExpiry(token);
        QCOMPARE(exp ? exp->toMSecsSinceEpoch() : qint64(-1), expMs);
    }

    void eventPayload_data() {
        QTest::addColumn<QByteArray>("args");
        QTest::addColumn<QByteArray>("payload");  // empty: none
        QTest::newRow("lone object") << QByteArray(R"([{"id":1}])") << QByteArray(R"({"id":1})");
        QTest::newRow("object in a lone list")
            << QByteArray(R"([[5,{"id":2},{"id":3}]])") << QByteArray(R"({"id":2})");
        QTest::newRow("first object of several")
            << QByteArray(R"(["ack",{"id":4},{"id":5}])") << QByteArray(R"({"id":4})");
        QTest::newRow("lone text") << QByteArray(R"(["m1"])") << QByteArray();
        QTest::newRow("lone list without object") << QByteArray(R"([[1,"a"]])") << QByteArray();
        QTest::newRow("no arguments") << QByteArray("[]") << QByteArray();
        QTest::newRow("several without object") << QByteArray(R"([1,null])") << QByteArray();
    }
    void eventPayload() {
        QFETCH(QByteArray, args);
        QFETCH(QByteArray, payload);
        const auto out = talvek::eventPayload(list(args));
        if (payload.isEmpty()) {
            QVERIFY(!out);
        } else {
            QVERIFY(out);
            QCOMPARE(*out, QJsonDocument::fromJson(payload).object());
        }
    }
};

QTEST_GUILESS_MAIN(LinkReadersTest)
#include "link_readers_test.moc"
