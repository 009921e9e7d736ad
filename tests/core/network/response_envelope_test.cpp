/*
 * Checks how a response body becomes either a payload or an ApiException. Each row holds a raw
 * body, whether unwrapping must fail and the expected text; unwrap() decodes the body, passes it
 * to unwrapEnvelope() and compares the outcome with the row. A separate test calls decodeBody()
 * alone to pin how bare scalars and text that is not JSON are read.
 */
#include <QtTest>

#include "core/network/api_exception.h"
#include "core/network/response_envelope.h"

using namespace talvek;

namespace {
QJsonValue parse(const QByteArray& json) {
    return decodeBody(json);
}
}  // namespace

class ResponseEnvelopeTest : public QObject {
    Q_OBJECT
private slots:
    void unwrap_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QByteArray>("expected");  // payload JSON, or the failure message
        QTest::newRow("success with data") << QByteArray(R"({"success":true,"data":{"a":1}})")
                                           << false << QByteArray(R"({"a":1})");
        QTest::newRow("success with null data")
            << QByteArray(R"({"success":true,"data":null})") << false << QByteArray("null");
        QTest::newRow("success without data")
            << QByteArray(R"({"success":true})") << false << QByteArray(R"({"success":true})");
        // A missing message and a null one both give this default text, while a number such as 42
        // is shown as its digits.
        QTest::newRow("failure without message")
            << QByteArray(R"({"success":false})") << true << QByteArray("请求失败");
        QTest::newRow("failure with null message")
            << QByteArray(R"({"success":false,"message":null})") << true << QByteArray("请求失败");
        QTest::newRow("failure with message")
            << QByteArray(R"({"success":false,"message":"x"})") << true << QByteArray("x");
        QTest::newRow("numeric message shown as text")
            << QByteArray(R"({"success":false,"message":42})") << true << QByteArray("42");
        // Only the JSON boolean true means success. The text "true" takes the failure path even
        // though data is present.
        QTest::newRow("success as text is not success")
            << QByteArray(R"({"success":"true","data":1})") << true << QByteArray("请求失败");
        QTest::newRow("code 0") << QByteArray(R"({"code":0,"data":5})") << false << QByteArray("5");
        QTest::newRow("code 200") << QByteArray(R"({"code":200,"data":5})") << false
                                  << QByteArray("5");
        QTest::newRow("code text 0")
            << QByteArray(R"({"code":"0","data":5})") << false << QByteArray("5");
        QTest::newRow("code null")
            << QByteArray(R"({"code":null,"data":5})") << false << QByteArray("5");
        QTest::newRow("message without code")
            << QByteArray(R"({"message":"ok","data":5})") << false << QByteArray("5");
        QTest::newRow("failing code")
            << QByteArray(R"({"code":1,"data":5,"message":"bad"})") << true << QByteArray("bad");
        // As text, "0" passes but "200" does not, although the number 200 does. Converting codes
        // to numbers before the check would break this row.
        QTest::newRow("code text 200 fails")
            << QByteArray(R"({"code":"200","data":5})") << true << QByteArray("请求失败");
        // Data needs a success, code or message member beside it to be unwrapped. Here the whole
        // object comes back, not 5.
        QTest::newRow("data alone is not an envelope")
            << QByteArray(R"({"data":5})") << false << QByteArray(R"({"data":5})");
        QTest::newRow("code without data is not an envelope")
            << QByteArray(R"({"code":1})") << false << QByteArray(R"({"code":1})");
        QTest::newRow("list") << QByteArray("[1,2]") << false << QByteArray("[1,2]");
        QTest::newRow("number") << QByteArray("7") << false << QByteArray("7");
        QTest::newRow("plain text") << QByteArray("pong") << false << QByteArray(R"("pong")");
        QTest::newRow("empty body") << QByteArray("") << false << QByteArray("null");
    }
    void unwrap() {
        QFETCH(QByteArray, body);
        QFETCH(bool, fails);
        QFETCH(QByteArray, expected);
        try {
            const QJsonValue payload = unwrapEnvelope(parse(body));
            // A row that must fail has to leave through the exception, so getting here with fails
            // set means nothing was thrown.
            QVERIFY2(!fails, "expected a failure");
            // Both sides are decoded values, so key order and spacing in the row's JSON do not
            // matter.
            QCOMPARE(payload, parse(expected));
        } catch (const ApiException& e) {
            QVERIFY2(fails, qPrintable(e.message()));
            QCOMPARE(e.message(), QString::fromUtf8(expected));
            // The envelope travels with the failure, so callers can read its code.
            QVERIFY(e.data().has_value());
            QCOMPARE(*e.data(), parse(body));
        }
    }

    void decodesScalarsAndKeepsTextThatIsNotJson() {
        QCOMPARE(decodeBody("\"ok\""), QJsonValue("ok"));
        QCOMPARE(decodeBody("true"), QJsonValue(true));
        // The leading 1 is not taken as a number with the rest dropped; the whole body stays text.
        QCOMPARE(decodeBody("1,2"), QJsonValue("1,2"));
        QCOMPARE(decodeBody("<html>busy</html>"), QJsonValue("<html>busy</html>"));
        QCOMPARE(decodeBody("中文"), QJsonValue(QStringLiteral("中文")));
    }
};

QTEST_GUILESS_MAIN(ResponseEnvelopeTest)
#include "response_envelope_test.moc"
