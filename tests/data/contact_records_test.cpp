/*
 * Feeds small JSON objects to the decoders of friends, friend requests, groups and group members
 * and compares the decoded fields with expected values. Most tests come in pairs: a slot ending in
 * _data fills a table, and Qt Test then runs the slot of the same name once per row. Columns are
 * looked up by their text name, so a name or type changed in one slot must change in the other.
 * JSON texts are parsed by obj(), and optional texts pass through shown() so that absent and empty
 * stay distinct in a plain QString column.
 */
#include <QtTest>

#include "data/models/friend.h"
#include "data/models/group.h"

using namespace talvek;

namespace {

// Text that does not parse yields an empty object instead of an error, so a typo in a row's JSON
// shows up as decoder defaults, just like the "{}" row.
QJsonObject obj(const QString& json) {
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// "<none>" stands for an absent optional text in the tables.
QString shown(const std::optional<QString>& v) {
    return v ? *v : QStringLiteral("<none>");
}

}  // namespace

// Lets a table column carry the enum. The macro specialises a Qt template, so it must stay outside
// any namespace and ahead of the first addColumn<GroupRole>.
Q_DECLARE_METATYPE(GroupRole)

class ContactRecordsTest : public QObject {
    Q_OBJECT
private slots:
    // Values are streamed in the order of the addColumn calls, so a new column needs a value at
    // the same position in every row. Rows without flags expect isMutualFriend true but isFriend
    // false: the default of the first is not carried over to the second.
    void friendDecoding_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<bool>("isMutualFriend");
        QTest::addColumn<bool>("isFriend");
        QTest::addColumn<QString>("displayName");
        QTest::newRow("numeric userId, nickName spelling") << R"({"userId": 7, "nickName": "Ann"})"
                                                           << "7"
                                                           << "Ann" << true << false << "Ann";
        // Pins only that id wins; the order between userId and _id is left open by this row. With
        // no name present, the display name ends at the id.
        QTest::newRow("id beats userId and _id") << R"({"_id": "c", "userId": "b", "id": "a"})"
                                                 << "a"
                                                 << "<none>" << true << false << "a";
        QTest::newRow("null id falls to the next key") << R"({"id": null, "userId": 12})"
                                                       << "12"
                                                       << "<none>" << true << false << "12";
        // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold. A decoder
        // going through double would give 9007199254740992.
        QTest::newRow("large numeric id keeps every digit")
            << R"({"id": 9007199254740993})"
            << "9007199254740993"
            << "<none>" << true << false << "9007199254740993";
        // A mutual flag that is present and true also sets isFriend, unlike the default true of a
        // missing flag.
        QTest::newRow("mutual as text 1 makes a friend") << R"({"id": "7", "isMutualFriend": "1"})"
                                                         << "7"
                                                         << "<none>" << true << true << "7";
        // Null is not the same as missing here: a missing flag reads as true, a null one as false.
        QTest::newRow("mutual null: neither") << R"({"id": "7", "isMutualFriend": null})"
                                              << "7"
                                              << "<none>" << false << false << "7";
        // An explicit isFriend is final, so false stands although a true mutual flag alone would
        // have made a friend.
        QTest::newRow("isFriend wins over mutual")
            << R"({"id": "7", "isFriend": false, "isMutualFriend": true})"
            << "7"
            << "<none>" << true << false << "7";
        QTest::newRow("isFriend as number") << R"({"id": "7", "isFriend": 1})"
                                            << "7"
                                            << "<none>" << true << true << "7";
        QTest::newRow("capitalised True is not true") << R"({"id": "7", "isFriend": "True"})"
                                                      << "7"
                                                      << "<none>" << true << false << "7";
        // The stored nickname keeps its padding, while the display name is trimmed. The remark is
        // blank once trimmed, so it is passed over and "  Bo  " gives "Bo" before username is
        // tried.
        QTest::newRow("blank remark, padded nickname")
            << R"({"id": "7", "remark": "  ", "nickname": "  Bo  ", "username": "bo"})"
            << "7"
            << "  Bo  " << true << false << "Bo";
        QTest::newRow("remark first")
            << R"({"id": "7", "remark": " R ", "nickname": "N", "username": "u"})"
            << "7"
            << "N" << true << false << "R";
        QTest::newRow("name spelling, blank username")
            << R"({"id": "7", "name": "", "username": "  "})"
            << "7"
            << "" << true << false << "7";
        // The id fallback is used as it stands: unlike names, " 7 " is not trimmed.
        QTest::newRow("no names at all") << R"({"id": " 7 "})"
                                         << " 7 "
                                         << "<none>" << true << false << " 7 ";
        QTest::newRow("empty object") << "{}"
                                      << ""
                                      << "<none>" << true << false << "";
    }
    // QTEST leaves the slot at the first mismatch, so a failing id hides the results of the later
    // fields in that row.
    void friendDecoding() {
        QFETCH(QString, json);
        const Friend f = Friend::fromJson(obj(json));
        QTEST(f.id, "id");
        QTEST(shown(f.nickname), "nickname");
        QTEST(f.isMutualFriend, "isMutualFriend");
        QTEST(f.isFriend, "isFriend");
        QTEST(f.displayName(), "displayName");
    }

    void friendOptionalTextsReadTheirKeysAndConvertScalars() {
        // Number 5 must become the text "5", and the text "true" a boolean. A null remark counts
        // as absent rather than as an empty text.
        const Friend f = Friend::fromJson(obj(
            R"({"id": 1, "username": "ann", "avatarUrl": "/a.png", "signature": 5,
                "talvekID": 1234567, "ipCity": "杭州", "isOnline": "true", "isVip": 2,
                "remark": null})"));
        QCOMPARE(shown(f.username), "ann");
        QCOMPARE(shown(f.avatar), "/a.png");
        QCOMPARE(shown(f.signature), "5");
        QCOMPARE(shown(f.talvekId), "1234567");
        QCOMPARE(shown(f.ipCity), "杭州");
        QCOMPARE(shown(f.remark), "<none>");
        QCOMPARE(f.isOnline, std::optional<bool>(true));
        // isVip was sent as 2: a non-zero number reads as true, not just 1.
        QVERIFY(f.isVip);
        // "avatar" and "talvekId" are preferred over their other spellings.
        const Friend g = Friend::fromJson(
            obj(R"({"avatar": "/1", "avatarUrl": "/2", "account": "a", "talvekId": "t"})"));
        QCOMPARE(shown(g.avatar), "/1");
        QCOMPARE(shown(g.talvekId), "t");
    }

    // Presence is told apart from its absence: hidden or unknown is never
    // "offline".
    void presenceDecoding_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("presence");
        QTest::newRow("online") << R"({"isOnline": true})"
                                << "online";
        QTest::newRow("offline") << R"({"isOnline": false})"
                                 << "offline";
        // Null leaves the optional empty, whereas a null isMutualFriend decodes to false.
        QTest::newRow("hidden (null)") << R"({"isOnline": null})"
                                       << "unknown";
        QTest::newRow("not said") << R"({"id": 3})"
                                  << "unknown";
        QTest::newRow("as text") << R"({"isOnline": "0"})"
                                 << "offline";
        QTest::newRow("as a number") << R"({"isOnline": 1})"
                                     << "online";
    }
    void presenceDecoding() {
        QFETCH(QString, json);
        const std::optional<bool> online = Friend::fromJson(obj(json)).isOnline;
        // The empty case is tested first because dereferencing an empty optional is undefined. The
        // QString wrapper gives the value the same type as the column.
        QTEST(QString(!online ? "unknown" : *online ? "online" : "offline"), "presence");
    }

    // Fields left out of the braces stay empty in the change set and mean "keep". An empty set
    // must therefore give an equal record, and changing isFriend must leave the remark alone.
    void copyWithChangesOnlyWhatIsGiven() {
        const Friend f = Friend::fromJson(obj(R"({"id": "7", "remark": "old", "nickname": "N"})"));
        QCOMPARE(f.copyWith({}), f);
        const Friend g = f.copyWith({.isFriend = true});
        QVERIFY(g.isFriend);
        QCOMPARE(shown(g.remark), "old");
        const Friend h = f.copyWith({.remark = QStringLiteral("new")});
        QCOMPARE(shown(h.remark), "new");
        QCOMPARE(h.isFriend, f.isFriend);
        // The display name is worked out from the new remark, which goes ahead of the nickname
        // "N".
        QCOMPARE(h.displayName(), "new");
    }

    void requestDecoding_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("fromUserId");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<QString>("createdAtUtc");  // ISO text, "" when none
        QTest::newRow("full") << R"({"id": 5, "user": {"id": 9}, "message": "hi",
                                     "status": "pending", "createdAt": "2026-03-01T10:00:00Z"})"
                              << "5"
                              << "9"
                              << "hi"
                              << "pending" << true << "2026-03-01T10:00:00Z";
        // 18:00 at +08:00 is 10:00 UTC, so the offset has to be honoured. The missing status reads
        // as pending.
        QTest::newRow("other spellings")
            << R"({"requestId": "r", "sender": {"userId": "8"}, "requestMessage": "yo",
                   "createTime": "2026-03-01T18:00:00+08:00"})"
            << "r"
            << "8"
            << "yo"
            << "pending" << true << "2026-03-01T10:00:00Z";
        QTest::newRow("_id before requestId, fromUser")
            << R"({"_id": "a", "requestId": "b", "fromUser": {"id": "3"}})"
            << "a"
            << "3"
            << "<none>"
            << "pending" << true << "";
        // Status is lower-cased before it is stored and compared, unlike group roles, where case
        // matters.
        QTest::newRow("accepted in capitals") << R"({"id": 1, "status": "ACCEPTED"})"
                                              << "1"
                                              << ""
                                              << "<none>"
                                              << "accepted" << false << "";
        // An unknown status is kept as text and must not fall back to pending; only a missing or
        // null one does in these rows.
        QTest::newRow("unknown status is not pending") << R"({"id": 1, "status": "expired"})"
                                                       << "1"
                                                       << ""
                                                       << "<none>"
                                                       << "expired" << false << "";
        QTest::newRow("null status reads pending") << R"({"id": 1, "status": null})"
                                                   << "1"
                                                   << ""
                                                   << "<none>"
                                                   << "pending" << true << "";
        // A bare "9" is not taken as the sender's id; the sender is decoded as if empty, so its id
        // is "".
        QTest::newRow("sender not an object") << R"({"id": 1, "user": "9"})"
                                              << "1"
                                              << ""
                                              << "<none>"
                                              << "pending" << true << "";
        QTest::newRow("time that is not a date-time") << R"({"id": 1, "createdAt": "yesterday"})"
                                                      << "1"
                                                      << ""
                                                      << "<none>"
                                                      << "pending" << true << "";
        // Whole numbers are not read as times here, so createdAt stays absent just as for
        // unparsable text.
        QTest::newRow("time as a number is not a date-time text")
            << R"({"id": 1, "createdAt": 1700000000000})"
            << "1"
            << ""
            << "<none>"
            << "pending" << true << "";
    }
    void requestDecoding() {
        QFETCH(QString, json);
        QFETCH(QString, createdAtUtc);
        const FriendRequest r = FriendRequest::fromJson(obj(json));
        QTEST(r.id, "id");
        QTEST(r.fromUser.id, "fromUserId");
        QTEST(shown(r.message), "message");
        QTEST(r.status, "status");
        QTEST(r.isPending(), "pending");
        // An empty column means that no time may be present. Otherwise presence is verified before
        // the dereference, and the time is turned to UTC because the source may carry another
        // offset.
        if (createdAtUtc.isEmpty()) {
            QVERIFY(!r.createdAt);
        } else {
            QVERIFY(r.createdAt);
            QCOMPARE(r.createdAt->toUTC().toString(Qt::ISODate), createdAtUtc);
        }
    }

    void groupRole_data() {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<GroupRole>("role");
        QTest::newRow("owner") << QJsonValue("owner") << GroupRole::owner;
        QTest::newRow("admin") << QJsonValue("admin") << GroupRole::admin;
        // In these rows, whatever is not exactly "owner" or "admin" falls back to member: other
        // case, padding, null and numbers alike.
        QTest::newRow("Owner: case matters") << QJsonValue("Owner") << GroupRole::member;
        QTest::newRow("padded") << QJsonValue(" admin") << GroupRole::member;
        QTest::newRow("null") << QJsonValue() << GroupRole::member;
        QTest::newRow("number") << QJsonValue(1) << GroupRole::member;
    }
    void groupRole() {
        QFETCH(QJsonValue, value);
        QTEST(groupRoleFrom(value), "role");
    }

    void groupDecoding_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        // The column is qint64, so rows must write qint64(12): a plain int literal would not match
        // the column type.
        QTest::addColumn<qint64>("memberCount");
        QTest::addColumn<GroupRole>("role");
        // The count may arrive as text, "12" giving 12. For a group myRole beats role, hence
        // owner.
        QTest::newRow("full") << R"({"id": 3, "name": "G", "memberCount": "12", "myRole": "owner",
                                     "role": "admin"})"
                              << "3"
                              << "G" << qint64(12) << GroupRole::owner;
        // A fractional count is cut, not rounded: 4.7 gives 4.
        QTest::newRow("other spellings, role when no myRole")
            << R"({"groupId": "g", "groupName": "H", "memberCount": 4.7, "role": "admin"})"
            << "g"
            << "H" << qint64(4) << GroupRole::admin;
        // Only a missing name gets the placeholder; the next row shows that an empty one is kept
        // as "".
        QTest::newRow("no name") << R"({"_id": "x"})"
                                 << "x"
                                 << "未命名群聊" << qint64(0) << GroupRole::member;
        QTest::newRow("OWNER in capitals is a member")
            << R"({"id": 1, "name": "", "myRole": "OWNER"})"
            << "1"
            << "" << qint64(0) << GroupRole::member;
    }
    void groupDecoding() {
        QFETCH(QString, json);
        const Group g = Group::fromJson(obj(json));
        QTEST(g.id, "id");
        QTEST(g.name, "name");
        QTEST(g.memberCount, "memberCount");
        QTEST(g.myRole, "role");
    }

    void memberDecoding_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<GroupRole>("role");
        QTest::addColumn<QString>("briefName");
        // For a member the order is the reverse of a group's: role beats myRole, hence admin. The
        // brief takes nickname and passes over groupNickname, so the same JSON gives "GN" and "N".
        QTest::newRow("group nickname first, role before myRole")
            << R"({"userId": 4, "groupNickname": "GN", "nickname": "N", "role": "admin",
                   "myRole": "owner"})"
            << "4"
            << "GN" << GroupRole::admin << "N";
        // username serves as a last resort for the full member, but the brief does not read it and
        // shows the placeholder.
        QTest::newRow("username last") << R"({"id": "5", "username": "u", "myRole": "owner"})"
                                       << "5"
                                       << "u" << GroupRole::owner << "用户";
        QTest::newRow("no name at all") << R"({"_id": "6"})"
                                        << "6"
                                        << "用户" << GroupRole::member << "用户";
        QTest::newRow("name spelling") << R"({"id": 7, "name": "Nm"})"
                                       << "7"
                                       << "Nm" << GroupRole::member << "Nm";
    }
    void memberDecoding() {
        QFETCH(QString, json);
        const GroupMember m = GroupMember::fromJson(obj(json));
        QTEST(m.id, "id");
        QTEST(m.nickname, "nickname");
        QTEST(m.role, "role");
        // The same JSON is decoded a second time as a brief, so each row pins where the two name
        // rules agree and where they part.
        QTEST(GroupMemberBrief::fromJson(obj(json)).name, "briefName");
    }

    void briefsReadFewerKeys() {
        // No "_id" and no "avatarUrl" for a brief.
        const GroupMemberBrief b =
            GroupMemberBrief::fromJson(obj(R"({"_id": "x", "avatarUrl": "/a", "nickname": "N"})"));
        // QString() compares equal to any empty text, so this does not tell a null string from "".
        QCOMPARE(b.id, QString());
        QCOMPARE(shown(b.avatar), "<none>");
        const GroupMemberBrief c =
            GroupMemberBrief::fromJson(obj(R"({"userId": 3, "avatar": "/b"})"));
        QCOMPARE(c.id, "3");
        QCOMPARE(shown(c.avatar), "/b");
    }
};

// Provides main() with a core application only, so no display is needed. The moc output included
// after it is required because a Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(ContactRecordsTest)
#include "contact_records_test.moc"
