/*
 * Checks the lenient JSON readers, which turn whatever value a reply holds into an integer,
 * boolean, list, map or text and fall back to zero, false, empty or null when the value doesn't
 * fit. Most tests are tables of JSON text: each row is parsed by the helper, passed through one
 * reader and compared with the expected result. Nothing is shared between rows.
 */
#include <QtTest>

#include "core/utils/json_readers.h"

using namespace talvek;

namespace {
// Text that doesn't parse gives an empty array, and at(0) of that is an undefined value rather
// than an error, so a typo in a row reaches the reader as "nothing there".
QJsonValue parse(const char* json) {
    // Wrap so that scalars parse too.
    const auto doc = QJsonDocument::fromJson(QByteArray("[") + json + "]");
    return doc.array().at(0);
}
}  // namespace

class JsonReadersTest : public QObject {
    Q_OBJECT
private slots:
    void asInt_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("integer") << "42" << qint64(42);
        QTest::newRow("text integer") << "\"42\"" << qint64(42);
        QTest::newRow("signed text") << "\"-7\"" << qint64(-7);
        // Text must be a whole integer to count. "4.2" gives 0, not 4, although the JSON number
        // 4.9 below is cut to 4.
        QTest::newRow("text with point") << "\"4.2\"" << qint64(0);
        QTest::newRow("text with blanks") << "\" 4\"" << qint64(0);
        QTest::newRow("fraction down") << "4.9" << qint64(4);
        QTest::newRow("negative fraction towards zero") << "-4.9" << qint64(-4);
        QTest::newRow("null") << "null" << qint64(0);
        QTest::newRow("boolean") << "true" << qint64(0);
        QTest::newRow("list") << "[1]" << qint64(0);
        // Far above the 32-bit limit of 2147483647, so a reader that passed through int would fail
        // here.
        QTest::newRow("big id") << "1765790000000" << qint64(1765790000000);
    }
    void asInt() {
        QFETCH(QString, json);
        QFETCH(qint64, expected);
        // The qualified name is required: inside the class, the plain name finds the test slot of
        // the same name and not the function being tested.
        QCOMPARE(talvek::asInt(parse(json.toUtf8().constData())), expected);
    }

    void asBool_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << "true" << true;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("two") << "2" << true;
        // Any number other than zero is true. Cutting 0.5 to an integer first would turn it into 0
        // and so into false.
        QTest::newRow("half") << "0.5" << true;
        QTest::newRow("text one") << "\"1\"" << true;
        QTest::newRow("text zero") << "\"0\"" << false;
        QTest::newRow("text true") << "\"true\"" << true;
        // Text is matched with regard to case, so only the lower-case spelling in the row above
        // counts as true.
        QTest::newRow("capitalised") << "\"True\"" << false;
        QTest::newRow("null") << "null" << false;
        QTest::newRow("object") << "{}" << false;
    }
    void asBool() {
        QFETCH(QString, json);
        QFETCH(bool, expected);
        QCOMPARE(talvek::asBool(parse(json.toUtf8().constData())), expected);
    }

    void asJsonList_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bare") << "[1,2]"
                              << "[1,2]";
        // "items" comes first both in the text and in the object's sorted keys, yet "list" wins:
        // the order of preference belongs to the reader, not to the reply.
        QTest::newRow("list before items") << R"({"items":[1],"list":[2]})"
                                           << "[2]";
        QTest::newRow("rows") << R"({"rows":[3]})"
                              << "[3]";
        // A preferred key whose value is no list doesn't end the search; the reader goes on to
        // "records".
        QTest::newRow("non-list member skipped") << R"({"list":5,"records":[4]})"
                                                 << "[4]";
        QTest::newRow("no deep search") << R"({"data":{"list":[1]}})"
                                        << "[]";
        QTest::newRow("scalar") << "7"
                                << "[]";
    }
    void asJsonList() {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        const QJsonArray got = talvek::asJsonList(parse(json.toUtf8().constData()));
        // Compact output has no spaces, so the expected column must be written without them as
        // well.
        QCOMPARE(QString::fromUtf8(QJsonDocument(got).toJson(QJsonDocument::Compact)), expected);
    }

    void asJsonMap() {
        QCOMPARE(talvek::asJsonMap(parse("[1,2]")), QJsonObject{});
        QCOMPARE(talvek::asJsonMap(parse("null")), QJsonObject{});
        QCOMPARE(talvek::asJsonMap(parse(R"({"a":1})")).value("a").toInt(), 1);
        // A map held in a QVariant is read as well as a QJsonValue.
        QCOMPARE(talvek::asJsonMap(QVariant(QVariantMap{{"k", 2}})).value("k").toInt(), 2);
    }

    void asText() {
        QCOMPARE(talvek::asText(parse("42")), QStringLiteral("42"));
        QCOMPARE(talvek::asText(parse("\"x\"")), QStringLiteral("x"));
        QCOMPARE(talvek::asText(parse("1.5")), QStringLiteral("1.5"));
        // Identifiers beyond what a double holds exactly read digit for digit.
        QCOMPARE(talvek::asText(parse("9007199254740993")), QStringLiteral("9007199254740993"));
        QCOMPARE(talvek::asText(parse("-9223372036854775807")),
                 QStringLiteral("-9223372036854775807"));
        // isNull() is asked for because comparing with QString() would also accept an empty,
        // non-null text.
        QVERIFY(talvek::asText(parse("null")).isNull());
        QVERIFY(talvek::asText(parse("{}")).isNull());
    }
};

QTEST_GUILESS_MAIN(JsonReadersTest)
#include "json_readers_test.moc"
