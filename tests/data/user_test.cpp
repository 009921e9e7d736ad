/*
 * Checks how User and AuthResult are read from JSON, which of a user's names is shown, and that a
 * user survives encoding and decoding. Cases turn JSON text into an object, decode it and compare
 * the resulting fields. A table-driven slot gets its rows from the slot of the same name ending in
 * _data, which Qt Test runs first, so the column names and types there must match the QFETCH
 * lines.
 */
#include <QtTest>

#include "data/models/user.h"

using namespace talvek;

namespace {
// Text that does not parse, or whose top level is not an object, gives an empty object without an
// error. A typo in a literal therefore shows up as missing members.
QJsonObject obj(const char* json) {
    return QJsonDocument::fromJson(json).object();
}
}  // namespace

class UserTest : public QObject {
    Q_OBJECT
private slots:
    void decodesAlternativeMembers() {
        // Numbers become text on the way in: userId 7 is read as "7" and mobile 13800 as "13800".
        const User u = User::fromJson(
            obj(R"({"userId": 7, "nickName": "A", "mobile": 13800, "account": "x1"})"));
        QCOMPARE(u.id, QStringLiteral("7"));
        QCOMPARE(u.nickname, std::optional<QString>("A"));
        QCOMPARE(u.phone, std::optional<QString>("13800"));
        QCOMPARE(u.talvekId, std::optional<QString>("x1"));
        QCOMPARE(u.displayName(), QStringLiteral("A"));
    }

    void nullMembersCountAsMissing() {
        const User u =
            User::fromJson(obj(R"({"id": null, "_id": "9", "nickname": null, "name": "N"})"));
        // The null "id" is passed over, so "_id" supplies "9".
        QCOMPARE(u.id, QStringLiteral("9"));
        QCOMPARE(u.nickname, std::optional<QString>("N"));
        QCOMPARE(User::fromJson(QJsonObject{}).id, QString());
    }

    void displayName_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nickname") << R"({"id":"1","username":"u","nickname":"n"})"
                                  << "n";
        QTest::newRow("empty nickname falls to username")
            << R"({"id":"1","username":"u","nickname":""})"
            << "u";
        // An empty nickname is skipped but an empty username is not, so the result is "" and the
        // id "1" is not reached.
        QTest::newRow("empty username still wins") << R"({"id":"1","username":"","nickname":""})"
                                                   << "";
        QTest::newRow("id last") << R"({"id":"1"})"
                                 << "1";
    }
    void displayName() {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        QCOMPARE(User::fromJson(obj(json.toUtf8())).displayName(), expected);
    }

    void accountId_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("talvek id trimmed") << R"({"id":"1","talvekId":" t9 "})"
                                           << "t9";
        // Two spaces trim to nothing, so the username is next, and " bob " gives "bob". The row
        // below shows that a blank username is passed over here, unlike in displayName.
        QTest::newRow("blank talvek id, username trimmed")
            << R"({"id":"1","talvekId":"  ","username":" bob "})"
            << "bob";
        QTest::newRow("id") << R"({"id":"1","username":" "})"
                            << "1";
    }
    void accountId() {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        QCOMPARE(User::fromJson(obj(json.toUtf8())).accountId(), expected);
    }

    void roundTripsThroughJson() {
        User u;
        u.id = "5";
        u.username = "bob";
        u.avatar = "/uploads/a.png";
        // Set but empty, so the round trip has to carry "" as well as members that were left
        // unset.
        u.talvekId = "";
        const QJsonObject json = u.toJson();
        QCOMPARE(json.size(), 7);  // every member, missing ones as null
        QVERIFY(json.value("nickname").isNull());
        QCOMPARE(User::fromJson(json), u);
    }

    void authResultReadsAlternatives() {
        const AuthResult r = AuthResult::fromJson(obj(R"({"token":"t","userInfo":{"id":3}})"));
        QCOMPARE(r.accessToken, QStringLiteral("t"));
        QVERIFY(!r.refreshToken);
        QVERIFY(r.user);
        QCOMPARE(r.user->id, QStringLiteral("3"));

        const AuthResult textUser =
            AuthResult::fromJson(obj(R"({"access_token":"a","refresh_token":"r","user":"x"})"));
        QCOMPARE(textUser.refreshToken, std::optional<QString>("r"));
        QVERIFY(!textUser.user);
        QCOMPARE(AuthResult::fromJson({}).accessToken, QString());
    }

    // The user is the first present of "user", "userInfo", "profile".
    void authResultUser_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("userId");  // empty: no user
        QTest::newRow("user") << QByteArray(R"({"user":{"id":1},"profile":{"id":3}})") << "1";
        QTest::newRow("null user is missing")
            << QByteArray(R"({"user":null,"userInfo":{"id":2}})") << "2";
        QTest::newRow("null user and userInfo")
            << QByteArray(R"({"user":null,"userInfo":null,"profile":{"id":3}})") << "3";
        // Only null lets the search go on. The text "x" ends it, so the id 2 in "userInfo" is not
        // used.
        QTest::newRow("text user is present, no user")
            << QByteArray(R"({"user":"x","userInfo":{"id":2}})") << "";
        QTest::newRow("all null") << QByteArray(R"({"user":null,"profile":null})") << "";
    }
    void authResultUser() {
        QFETCH(QByteArray, json);
        QFETCH(QString, userId);
        const AuthResult r = AuthResult::fromJson(QJsonDocument::fromJson(json).object());
        // A missing user is mapped to an empty string so that one text column can express both
        // outcomes.
        QCOMPARE(r.user ? r.user->id : QString(), userId);
    }
};

QTEST_GUILESS_MAIN(UserTest)
#include "user_test.moc"
