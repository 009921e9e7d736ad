/*
 * Checks how a conversation entry is decoded from JSON, copied with changes and given its key. One
 * test decodes a complete object, a table then probes single fallback rules, and the last test
 * covers copies and keys. In the table each row names the one field it cares about, and fields()
 * turns that field into text so that a single comparison serves strings, counts, flags and times.
 */
#include <QJsonDocument>
#include <QTest>

#include "data/models/conversation.h"

using namespace talvek;

namespace {

// Invalid JSON becomes an empty object without an error, so a mistyped row is compared against
// decoder defaults.
Conversation decode(const QString& json) {
    return Conversation::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
}

// Used for the expected value and for value_or() alike, so both sides share one mark for an absent
// text, distinct from "".
const QString none = QStringLiteral("<none>");

}  // namespace

class ConversationTest : public QObject {
    Q_OBJECT
private slots:
    void decodesTheServiceShape() {
        // Title, avatar and talvekId come from the nested target. Its null remark is skipped in
        // favour of the nickname, numeric ids become text, and the text "1" counts as true for
        // isMuted.
        const Conversation c = decode(QStringLiteral(R"({
            "id": 31, "chatType": "private", "targetId": 5, "unreadCount": 2,
            "lastMessage": {"content": "在吗", "messageType": "text"},
            "lastMessageTime": "2024-05-01T08:00:00Z", "isPinned": true, "isMuted": "1",
            "target": {"id": 5, "nickname": "Bob", "remark": null, "avatar": "/uploads/b.png",
                       "talvekId": "tv_bob"}})"));
        QCOMPARE(c.id, QStringLiteral("31"));
        QCOMPARE(c.targetId, QStringLiteral("5"));
        // The expected text is wrapped in an optional because QCOMPARE wants the same type on both
        // sides.
        QCOMPARE(c.title, std::optional<QString>(QStringLiteral("Bob")));
        QCOMPARE(c.avatar, std::optional<QString>(QStringLiteral("/uploads/b.png")));
        QCOMPARE(c.talvekId, std::optional<QString>(QStringLiteral("tv_bob")));
        QCOMPARE(c.lastMessage, std::optional<QString>(QStringLiteral("在吗")));
        QCOMPARE(c.unreadCount, 2);
        QCOMPARE(c.updatedAt->toUTC(), QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC));
        QVERIFY(!c.isGroup);
        QVERIFY(c.isPinned);
        QVERIFY(c.isMuted);
    }

    // The field column must hold one of the names tested in fields(), and expected is the text
    // form of that field, such as "false" or "3".
    void fields_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");

        // An empty remark counts as given, so the title is "" and not "Bob"; only null or missing
        // moves on to the nickname. A friend's display name differs, as it skips blank texts.
        QTest::newRow("empty remark stops the title chain")
            << R"({"target":{"remark":"","nickname":"Bob"}})"
            << "title"
            << "";
        QTest::newRow("title falls back to own keys") << R"({"target":{"id":1},"name":"Team"})"
                                                      << "title"
                                                      << "Team";
        QTest::newRow("target that is no object is absent") << R"({"target":"x","targetId":"9"})"
                                                            << "targetId"
                                                            << "9";
        QTest::newRow("target id before own target id") << R"({"target":{"id":4},"targetId":"9"})"
                                                        << "targetId"
                                                        << "4";
        // Once lastMessage is an object, its content decides alone: without content the result is
        // absent, and lastContent "x" is not consulted.
        QTest::newRow("last message object without content")
            << R"({"lastMessage":{"type":"text"},"lastContent":"x"})"
            << "lastMessage" << none;
        QTest::newRow("last content") << R"({"lastContent":"x"})"
                                      << "lastMessage"
                                      << "x";
        QTest::newRow("unread as text") << R"({"unread":"3"})"
                                        << "unread"
                                        << "3";
        // A fraction is refused rather than cut, so 2.5 gives 0 and not 2, unlike a group's
        // memberCount.
        QTest::newRow("unread with a fraction") << R"({"unread":2.5})"
                                                << "unread"
                                                << "0";
        // The whole text must be a number: "3a" gives 0, not the leading 3.
        QTest::newRow("unread as garbage text") << R"({"unreadCount":"3a"})"
                                                << "unread"
                                                << "0";
        // isGroup accepts a real boolean but not the text "true", although isMuted takes the text
        // "1".
        QTest::newRow("isGroup text true is no group") << R"({"isGroup":"true"})"
                                                       << "isGroup"
                                                       << "false";
        QTest::newRow("isGroup boolean") << R"({"isGroup":true})"
                                         << "isGroup"
                                         << "true";
        QTest::newRow("chatType group") << R"({"chatType":"group"})"
                                        << "isGroup"
                                        << "true";
        // The type text makes it a group even against an explicit isGroup false.
        QTest::newRow("type group") << R"({"type":"group","isGroup":false})"
                                    << "isGroup"
                                    << "true";
        QTest::newRow("id chain") << R"({"conversationId":"c9"})"
                                  << "id"
                                  << "c9";
        QTest::newRow("talvekId from account") << R"({"target":{"account":"acc"}})"
                                               << "talvekId"
                                               << "acc";
        // The number is taken as seconds, so 1700000000 becomes 1700000000000 milliseconds.
        QTest::newRow("updatedAt seconds") << R"({"updateTime":1700000000})"
                                           << "updatedMs"
                                           << "1700000000000";
    }
    void fields() {
        QFETCH(QString, json);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        const Conversation c = decode(json);
        // A new field name needs its own line below: when none matches, actual stays empty and
        // equals an expected "".
        QString actual;
        if (field == u"title") actual = c.title.value_or(none);
        if (field == u"targetId") actual = c.targetId;
        if (field == u"lastMessage") actual = c.lastMessage.value_or(none);
        if (field == u"unread") actual = QString::number(c.unreadCount);
        if (field == u"isGroup") actual = c.isGroup ? "true" : "false";
        if (field == u"id") actual = c.id;
        if (field == u"talvekId") actual = c.talvekId.value_or(none);
        // Dereferences the optional time directly, so rows asking for updatedMs must supply one
        // that decodes.
        if (field == u"updatedMs") actual = QString::number(c.updatedAt->toMSecsSinceEpoch());
        QCOMPARE(actual, expected);
    }

    void copyWithKeepsWhatIsNotGiven() {
        const Conversation c = decode(QStringLiteral(
            R"({"id":"1","targetId":"2","title":"T","lastMessage":"L","unreadCount":4})"));
        // Zero is a given value, not "unchanged", so the count drops from 4 to 0. The next copy
        // starts from this one and must keep that 0.
        const Conversation read = c.copyWith({.unreadCount = 0});
        QCOMPARE(read.unreadCount, 0);
        QCOMPARE(read.title, c.title);
        QCOMPARE(read.lastMessage, c.lastMessage);
        const Conversation pinned = read.copyWith({.isPinned = true});
        QVERIFY(pinned.isPinned);
        QCOMPARE(pinned.unreadCount, 0);
        // The prefix keeps a group and a private chat with the same id 8 under different keys.
        QCOMPARE(conversationKey(true, QStringLiteral("8")), QStringLiteral("group_8"));
        QCOMPARE(conversationKey(false, QStringLiteral("8")), QStringLiteral("private_8"));
    }
};

QTEST_GUILESS_MAIN(ConversationTest)
#include "conversation_test.moc"
