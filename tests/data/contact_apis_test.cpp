/*
 * Exercises the friend, group and report calls against a local scripted server, from the
 * identifiers written into a request to the records read from a reply. One client serves the three
 * apis, and init() rebuilds everything for each test and each table row, so request 0 is the first
 * call of that row. Replies are queued before the calls and used in the same order. Calls that
 * yield no result are written as short texts in the tables and dispatched by one helper; the other
 * tests also check how replies of odd shapes are read.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "core/async/system_clock.h"
#include "core/network/api_client.h"
#include "core/network/api_exception.h"
#include "core/storage/preference_store.h"
#include "core/storage/token_storage.h"
#include "data/api/friend_api.h"
#include "data/api/group_api.h"
#include "data/api/report_api.h"
#include "data/api/request_ids.h"
#include "support/scripted_http_server.h"
#include "support/test_helpers.h"

using namespace talvek;
using talvek::test::ScriptedHttpServer;
using talvek::test::ScriptedReply;

namespace {

// The envelope of a successful reply. The apis are expected to work on what is under "data", so
// the tables below give only that part.
QJsonValue ok(const QJsonValue& data) {
    return QJsonObject{{"success", true}, {"data", data}};
}

// The brackets let scalars such as 5 or null stand as a whole text, which older JSON rules and a
// bare QJsonDocument don't provide for.
QJsonValue parse(const QString& json) {
    return QJsonDocument::fromJson(("[" + json + "]").toUtf8()).array().at(0);
}

// The nickname is derived from the id ("m" + "1" = "m1"), so a test can tell that name and id come
// from the same record.
QJsonObject member(const QString& id, const QString& role) {
    return QJsonObject{{"userId", id}, {"nickname", "m" + id}, {"role", role}};
}

}  // namespace

class ContactApisTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedHttpServer> server;
    std::shared_ptr<ApiClient> client;
    std::unique_ptr<FriendApi> friends;
    std::unique_ptr<GroupApi> groups;
    std::unique_ptr<ReportApi> reports;
    SystemClock clock;

    // Runs one call without a result; `call` is its name and arguments
    // separated by "|".
    std::exception_ptr runPlain(const QString& call) {
        const QStringList a = call.split('|');
        const QString& name = a.at(0);
        if (name == "sendRequest") {
            std::optional<QString> message;
            // "sendRequest|8" has two parts and passes no message at all, while "sendRequest|u-7|
            // " has three and passes a blank one. The api is expected to send the same kind of
            // body for both.
            if (a.size() > 2) message = a.at(2);
            return test::runVoid(friends->sendRequest(a.at(1), message));
        }
        if (name == "handleRequest")
            return test::runVoid(friends->handleRequest(a.at(1), a.at(2) == "accept"));
        if (name == "setRemark") return test::runVoid(friends->setRemark(a.at(1), a.at(2)));
        if (name == "blockFriend") return test::runVoid(friends->blockFriend(a.at(1)));
        if (name == "deleteFriend") return test::runVoid(friends->deleteFriend(a.at(1)));
        // Everything after the group id is a member: "invite|g1|4|x5" invites "4" and "x5". The
        // call does have a result, which is dropped here; only its error matters.
        if (name == "invite") return test::run(groups->invite(a.at(1), a.mid(2))).error;
        if (name == "removeMember") return test::runVoid(groups->removeMember(a.at(1), a.at(2)));
        if (name == "quit") return test::runVoid(groups->quit(a.at(1)));
        if (name == "submitReport")
            return test::runVoid(reports->submitReport(a.at(1), a.at(2), a.at(3)));
        // Ends the whole test program, so a misspelt name in a table can't pass for a call that
        // succeeded. It doesn't return, which is why no value follows.
        qFatal("unknown call %s", qPrintable(name));
    }

private slots:
    void init() {
        server = std::make_unique<ScriptedHttpServer>();
        auto storage = std::make_shared<TokenStorage>(PreferenceStore::inMemory());
        client = std::make_shared<ApiClient>([] {}, storage, clock, server->baseUrl());
        friends = std::make_unique<FriendApi>(client);
        groups = std::make_unique<GroupApi>(client);
        reports = std::make_unique<ReportApi>(client);
    }
    void cleanup() {
        // The three apis share the client, so they go first, then the client, and the server it
        // talks to last.
        friends.reset();
        groups.reset();
        reports.reset();
        client.reset();
        server.reset();
    }

    void identifiersAsNumbers_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("sent");  // JSON text of what the body carries
        QTest::newRow("decimal") << "1001"
                                 << "1001";
        QTest::newRow("plus sign") << "+5"
                                   << "5";
        QTest::newRow("minus sign") << "-3"
                                    << "-3";
        QTest::newRow("leading zeros") << "007"
                                       << "7";
        // The 0x prefix is understood: 1 × 16 + 15 = 31.
        QTest::newRow("hexadecimal") << "0x1F"
                                     << "31";
        // This is 2^63 - 1, the top of the signed 64-bit range. One more, in the next row, no
        // longer fits and is sent as text instead of being wrapped or rounded.
        QTest::newRow("largest 64-bit") << "9223372036854775807"
                                        << "9223372036854775807";
        QTest::newRow("too large stays text") << "9223372036854775808"
                                              << "\"9223372036854775808\"";
        QTest::newRow("not a number") << "u-7"
                                      << "\"u-7\"";
        // Nothing is trimmed before the conversion, so a leading space is enough to keep the id as
        // text.
        QTest::newRow("padded stays text") << " 12"
                                           << "\" 12\"";
        QTest::newRow("decimal point stays text") << "1.5"
                                                  << "\"1.5\"";
        QTest::newRow("bare 0x stays text") << "0x"
                                            << "\"0x\"";
        QTest::newRow("empty stays text") << ""
                                          << "\"\"";
    }
    void identifiersAsNumbers() {
        QFETCH(QString, id);
        QFETCH(QString, sent);
        QCOMPARE(idValue(id), parse(sent));
        // The wire carries it exactly, without rounding through a double.
        const QByteArray wire =
            QJsonDocument(QJsonArray{idValue(id)}).toJson(QJsonDocument::Compact);
        QCOMPARE(wire, "[" + sent.toUtf8() + "]");
    }

    void callsWithoutResult_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");  // JSON text; empty: no body
        // The message is trimmed at both ends, and the space inside it stays.
        QTest::newRow("request with padded message")
            << "sendRequest|1001|  hi there  " << QByteArray("POST") << "/api/friends/request"
            << R"({"friendId": 1001, "message": "hi there", "source": "search"})";
        // A message that is blank after trimming is left out, not sent as an empty string.
        QTest::newRow("request with text id and blank message")
            << "sendRequest|u-7|   " << QByteArray("POST") << "/api/friends/request"
            << R"({"friendId": "u-7", "source": "search"})";
        QTest::newRow("request without message")
            << "sendRequest|8" << QByteArray("POST") << "/api/friends/request"
            << R"({"friendId": 8, "source": "search"})";
        QTest::newRow("accept") << "handleRequest|5|accept" << QByteArray("POST")
                                << "/api/friends/handle"
                                << R"({"requestId": 5, "action": "accept"})";
        QTest::newRow("reject") << "handleRequest|r9|reject" << QByteArray("POST")
                                << "/api/friends/handle"
                                << R"({"requestId": "r9", "action": "reject"})";
        // Unlike a request message, a remark keeps its outer spaces.
        QTest::newRow("remark sent untrimmed")
            << "setRemark|7|  Bob  " << QByteArray("PUT") << "/api/friends/7/remark"
            << R"({"remark": "  Bob  "})";
        // An empty remark still has to be sent, because leaving the field out would not say that
        // the remark is to be cleared.
        QTest::newRow("empty remark clears")
            << "setRemark|7|" << QByteArray("PUT") << "/api/friends/7/remark"
            << R"({"remark": ""})";
        QTest::newRow("block") << "blockFriend|7" << QByteArray("PUT") << "/api/friends/7/block"
                               << "";
        QTest::newRow("delete") << "deleteFriend|7" << QByteArray("DELETE") << "/api/friends/7"
                                << "";
        // Each member id is converted by itself, so numbers and text can stand side by side in one
        // list.
        QTest::newRow("invite") << "invite|g1|4|x5" << QByteArray("POST")
                                << "/api/groups/g1/members"
                                << R"({"memberIds": [4, "x5"]})";
        QTest::newRow("remove member")
            << "removeMember|g1|9" << QByteArray("DELETE") << "/api/groups/g1/members/9"
            << "";
        QTest::newRow("quit") << "quit|g1" << QByteArray("POST") << "/api/groups/g1/quit"
                              << "";
        // The arguments are reason, user and type in that order. The reason loses its outer spaces
        // and its newline; in the next row nothing remains of it, so the field is left out.
        QTest::newRow("report with padded reason")
            << "submitReport| spam \n|7|user" << QByteArray("POST") << "/api/reports/submit"
            << R"({"reportedUserId": 7, "type": "user", "reason": "spam"})";
        QTest::newRow("report with blank reason")
            << "submitReport|  |abc|user" << QByteArray("POST") << "/api/reports/submit"
            << R"({"reportedUserId": "abc", "type": "user"})";
    }
    void callsWithoutResult() {
        QFETCH(QString, call);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        // The data is null, which these calls must accept as success since they have nothing to
        // read.
        server->enqueue(ScriptedReply::json(200, ok(QJsonValue())));
        const auto error = runPlain(call);
        QVERIFY2(!error, qPrintable(test::describe(error)));
        QCOMPARE(server->requests().size(), 1);
        const auto& r = server->requests().at(0);
        QCOMPARE(r.method, method);
        QCOMPARE(r.path, path);
        if (body.isEmpty()) {
            // The second argument makes a failure print the body that was sent unexpectedly.
            QVERIFY2(r.body.isEmpty(), r.body.constData());
        } else {
            // Both sides are parsed first, so spacing and field order in the table don't matter.
            QCOMPARE(r.json(), parse(body));
        }
    }

    void failuresReachTheCaller_data() {
        QTest::addColumn<QString>("call");
        QTest::newRow("send request") << "sendRequest|1|hi";
        QTest::newRow("handle") << "handleRequest|1|accept";
        QTest::newRow("remark") << "setRemark|1|x";
        QTest::newRow("delete") << "deleteFriend|1";
        QTest::newRow("quit") << "quit|g";
        QTest::newRow("report") << "submitReport|r|1|user";
    }
    void failuresReachTheCaller() {
        QFETCH(QString, call);
        server->enqueue(ScriptedReply::json(
            400, QJsonObject{{"success", false}, {"message", "你们已经是好友了"}}));
        // Asks for the exact kind of exception as well as its text. The pointer is null when the
        // call succeeded or failed in some other way, so it is checked before what() is read.
        const auto failure = test::failureAs<ApiException>(runPlain(call));
        QVERIFY(failure);
        QCOMPARE(QString::fromUtf8(failure->what()), "你们已经是好友了");
    }

    // No reply is queued, since none should be needed: an empty list is answered at once with an
    // empty invitation and a success.
    void inviteWithoutMembersSendsNothing() {
        const auto nobody = test::run(groups->invite("g1", {}));
        QVERIFY(nobody.ok());
        QCOMPARE(*nobody.value, GroupInvitation{});
        QCOMPARE(server->requests().size(), 0);
    }

    void inviteSaysWhoJoinedAndWhoWasRefused_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("joined");
        QTest::addColumn<QStringList>("refused");
        // The service's list is taken at its word. Three people are asked, but "6" is in neither
        // list of the reply and so in neither list of the result.
        QTest::newRow("everyone joined")
            << R"({"added": [4, 5], "refused": []})" << QStringList{"4", "5"} << QStringList{};
        QTest::newRow("one blocked the inviter")
            << R"({"added": [4], "refused": [{"userId": 5, "code": "BLOCKED_BY_OTHER"}]})"
            << QStringList{"4"} << QStringList{"5"};
        QTest::newRow("refused as bare ids")
            << R"({"added": [], "refused": ["5"]})" << QStringList{} << QStringList{"5"};
        // Without "added" the joined are worked out: 4, 5, 6 less the refused 5 leaves 4 and 6, in
        // the order asked.
        QTest::newRow("no list of who joined: all asked but the refused")
            << R"({"refused": [{"userId": "5"}]})" << QStringList{"4", "6"} << QStringList{"5"};
        // Null data names nobody as refused, so the same subtraction leaves all three.
        QTest::newRow("an empty reply: all asked")
            << "null" << QStringList{"4", "5", "6"} << QStringList{};
    }
    void inviteSaysWhoJoinedAndWhoWasRefused() {
        QFETCH(QString, reply);
        QFETCH(QStringList, joined);
        QFETCH(QStringList, refused);
        server->enqueue(ScriptedReply::json(200, ok(parse(reply))));
        // These ids are fixed, and the expected lists in the table depend on them.
        const auto outcome = test::run(groups->invite("g1", {"4", "5", "6"}));
        QVERIFY2(outcome.ok(), qPrintable(outcome.errorText()));
        QCOMPARE(outcome.value->joined, joined);
        QCOMPARE(outcome.value->refused, refused);
    }

    void friendsAreAllFriends() {
        // The first two entries deny the friendship in two different fields. Being in this list
        // outweighs both, so isFriend must come out true for each, even for the entry that is no
        // object.
        server->enqueue(ScriptedReply::json(
            200,
            ok(QJsonObject{{"list", QJsonArray{QJsonObject{{"id", 1}, {"isFriend", false}},
                                               QJsonObject{{"userId", "2"}, {"isMutualFriend", 0}},
                                               QJsonValue("junk")}}})));
        const auto list = test::run(friends->friends());
        QVERIFY2(list.ok(), qPrintable(list.errorText()));
        // The unusable entry isn't dropped, so positions in the result match those in the reply.
        QCOMPARE(list.value->size(), 3);
        for (const Friend& f : *list.value) QVERIFY(f.isFriend);
        QCOMPARE(list.value->at(0).id, "1");
        QCOMPARE(list.value->at(1).id, "2");
        QCOMPARE(list.value->at(2).id, QString());  // not an object: an empty record
        QCOMPARE(server->requests().at(0).path, "/api/friends");
        QCOMPARE(server->requests().at(0).method, QByteArray("GET"));
    }

    void detailOfAWrongShapeIsAnEmptyFriend() {
        server->enqueue(ScriptedReply::json(
            200, ok(QJsonObject{{"id", 7}, {"nickname", "Bo"}, {"isFriend", true}})));
        // The replies are used in order: the first answers detail("7"), and this list answers
        // detail("8").
        server->enqueue(ScriptedReply::json(200, ok(QJsonArray{1, 2})));
        const auto bo = test::run(friends->detail("7"));
        QVERIFY(bo.ok());
        QCOMPARE(bo.value->displayName(), "Bo");
        QVERIFY(bo.value->isFriend);
        QCOMPARE(server->requests().at(0).path, "/api/friends/7");
        const auto odd = test::run(friends->detail("8"));
        // A successful reply of the wrong shape isn't an error; the caller must look for an empty
        // id instead.
        QVERIFY(odd.ok());
        QCOMPARE(odd.value->id, QString());
    }

    void searchReadsUsersThenListThenTheReply_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("ids");
        // "users" wins when both are present; "list" is looked at only when "users" is missing or
        // null, as in the next row.
        QTest::newRow("users") << R"({"users": [{"id": 1}], "list": [{"id": 2}]})"
                               << QStringList{"1"};
        QTest::newRow("null users falls to list")
            << R"({"users": null, "list": [{"id": 2}]})" << QStringList{"2"};
        QTest::newRow("bare list")
            << R"([{"id": 3}, {"id": 4, "isFriend": true}])" << QStringList{"3", "4"};
        QTest::newRow("the reply's own wrapper") << R"({"items": [{"id": 5}]})" << QStringList{"5"};
        // An object under "users" isn't taken for a single person; the result is empty.
        QTest::newRow("users not a list") << R"({"users": {"id": 6}})" << QStringList{};
        QTest::newRow("nothing") << "null" << QStringList{};
    }
    void searchReadsUsersThenListThenTheReply() {
        QFETCH(QString, reply);
        QFETCH(QStringList, ids);
        server->enqueue(ScriptedReply::json(200, ok(parse(reply))));
        // The keyword has a space and an ampersand on purpose. Left unescaped, the ampersand would
        // end the value at "138 0013" and start another parameter, and the last check would fail.
        const auto found = test::run(friends->searchUsers("138 0013&x"));
        QVERIFY2(found.ok(), qPrintable(found.errorText()));
        QStringList got;
        for (const Friend& f : *found.value) got.append(f.id);
        QCOMPARE(got, ids);
        const auto& r = server->requests().at(0);
        QCOMPARE(r.path, "/api/users/search");
        QCOMPARE(r.queryValue("keyword"), "138 0013&x");
    }

    void searchResultsKeepTheirFriendship() {
        server->enqueue(ScriptedReply::json(
            200, ok(QJsonArray{QJsonObject{{"id", 1}}, QJsonObject{{"id", 2}, {"isFriend", 1}}})));
        const auto found = test::run(friends->searchUsers("a"));
        QVERIFY(found.ok());
        // A stranger can turn up in a search, so the flag follows the reply here, unlike in
        // friends(): missing means false, and 1 means true.
        QVERIFY(!found.value->at(0).isFriend);
        QVERIFY(found.value->at(1).isFriend);
    }

    void requestsReadTheReceivedList_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("ids");
        // Only requests from others are returned; the sent one, id 3, is left out.
        QTest::newRow("received") << R"({"received": [{"id": 1}, {"id": 2}], "sent": [{"id": 3}]})"
                                  << QStringList{"1", "2"};
        // The value of "received" may itself be a wrapper, so the list is looked for once more
        // inside it.
        QTest::newRow("wrapped received")
            << R"({"received": {"list": [{"id": 4}]}})" << QStringList{"4"};
        QTest::newRow("no received") << R"({"sent": [{"id": 3}]})" << QStringList{};
        // A bare list doesn't say which direction its requests have, and it yields nothing.
        QTest::newRow("a bare list is not an object") << R"([{"id": 1}])" << QStringList{};
    }
    void requestsReadTheReceivedList() {
        QFETCH(QString, reply);
        QFETCH(QStringList, ids);
        server->enqueue(ScriptedReply::json(200, ok(parse(reply))));
        const auto list = test::run(friends->requests());
        QVERIFY2(list.ok(), qPrintable(list.errorText()));
        QStringList got;
        for (const FriendRequest& r : *list.value) got.append(r.id);
        QCOMPARE(got, ids);
        QCOMPARE(server->requests().at(0).path, "/api/friends/requests");
    }

    void groupsInTheServiceOrder() {
        // The ids run 2, 1 and the names B, A, so sorting by either would change the order and
        // fail the test.
        server->enqueue(ScriptedReply::json(
            200, ok(QJsonArray{QJsonObject{{"id", 2}, {"name", "B"}},
                               QJsonObject{{"id", 1}, {"name", "A"}, {"myRole", "owner"}}})));
        const auto list = test::run(groups->groups());
        QVERIFY(list.ok());
        QCOMPARE(list.value->size(), 2);
        QCOMPARE(list.value->at(0).id, "2");
        QCOMPARE(list.value->at(1).myRole, GroupRole::owner);
        QCOMPARE(server->requests().at(0).path, "/api/groups");
    }

    void groupOfDetailAndCreate_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("id");  // "<none>": no group
        // The inner group is preferred: its id 3 is expected, not the outer 9.
        QTest::newRow("under group") << R"({"group": {"id": 3, "name": "G"}, "id": 9})"
                                     << "3";
        QTest::newRow("the reply itself") << R"({"id": 4, "name": "G"})"
                                          << "4";
        // Null counts as missing, so the reply itself is read. A "group" of another type, as in
        // the row with "x", gives no group.
        QTest::newRow("null group: the reply itself") << R"({"group": null, "id": 5})"
                                                      << "5";
        QTest::newRow("empty object") << "{}"
                                      << "<none>";
        QTest::newRow("group not an object") << R"({"group": "x"})"
                                             << "<none>";
        QTest::newRow("a list") << R"([{"id": 6}])"
                                << "<none>";
        QTest::newRow("nothing") << "null"
                                 << "<none>";
    }
    void groupOfDetailAndCreate() {
        QFETCH(QString, reply);
        QFETCH(QString, id);
        // Queued twice because each reply serves one request: detail() takes the first,
        // createGroup() the second. Both calls must read the same shapes alike.
        server->enqueue(ScriptedReply::json(200, ok(parse(reply))));
        server->enqueue(ScriptedReply::json(200, ok(parse(reply))));
        const auto detail = test::run(groups->detail("g1"));
        const auto created = test::run(groups->createGroup({"11", "bob"}, ""));
        QVERIFY2(detail.ok(), qPrintable(detail.errorText()));
        QVERIFY2(created.ok(), qPrintable(created.errorText()));
        // The pointers lead to the optional groups inside the outcomes. A call can succeed and
        // still yield no group, so the optional is tested before its id is read.
        for (const auto* g : {&*detail.value, &*created.value}) {
            QCOMPARE(g->has_value() ? (*g)->id : QStringLiteral("<none>"), id);
        }
        QCOMPARE(server->requests().at(0).path, "/api/groups/g1");
        const auto& post = server->requests().at(1);
        QCOMPARE(post.method, QByteArray("POST"));
        QCOMPARE(post.path, "/api/groups");
        // The name goes even when empty.
        QCOMPARE(post.json(), parse(R"({"name": "", "memberIds": [11, "bob"]})"));
    }

    void membersOwnerFirstAndBriefsCutToNine() {
        // The roles start out in the reverse of the expected order, so the test can't pass unless
        // members() really sorts: ids 1, 2, 3 must become 3, 2 and then the plain members.
        QJsonArray twelve{member("1", "member"), member("2", "admin"), member("3", "owner")};
        for (int i = 4; i <= 12; ++i) twelve.append(member(QString::number(i), "member"));
        server->enqueue(ScriptedReply::json(200, ok(twelve)));
        // The same twelve again, this time in a wrapper, so both accepted shapes of the reply are
        // covered.
        server->enqueue(ScriptedReply::json(200, ok(QJsonObject{{"list", twelve}})));
        const auto members = test::run(groups->members("g1"));
        QVERIFY(members.ok());
        QCOMPARE(members.value->size(), 12);
        QCOMPARE(members.value->at(0).id, "3");
        QCOMPARE(members.value->at(0).role, GroupRole::owner);
        QCOMPARE(members.value->at(1).id, "2");
        // One owner and one admin take the first two places, which leaves ten plain members at 2
        // to 11.
        for (qsizetype i = 2; i < 12; ++i) QCOMPARE(members.value->at(i).role, GroupRole::member);

        const auto briefs = test::run(groups->memberBriefs("g1"));
        QVERIFY(briefs.ok());
        // Twelve came in, and the brief form stops at nine, so ids 10 to 12 are missing.
        QCOMPARE(briefs.value->size(), 9);
        // The service's order, not the role order.
        QCOMPARE(briefs.value->at(0).id, "1");
        QCOMPARE(briefs.value->at(0).name, "m1");
        QCOMPARE(briefs.value->at(8).id, "9");
        // Both calls read the same address, so the cut to nine happens on this side and isn't
        // asked of the service.
        for (const auto& r : server->requests()) QCOMPARE(r.path, "/api/groups/g1/members");
    }
};

QTEST_GUILESS_MAIN(ContactApisTest)
#include "contact_apis_test.moc"
