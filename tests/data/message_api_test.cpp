/*
 * Drives MessageApi against a scripted HTTP server and checks both ends of an exchange: the
 * request that left and the value decoded from the reply. A test queues its replies first, runs a
 * call to completion through test::run, then looks at the outcome and at server->requests().
 * Requests are indexed in the order they were sent, so an index holds only for the calls made
 * before it in the same test. Fixture objects are rebuilt around every test, which is why the
 * indexes start again at 0.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

#include "core/async/system_clock.h"
#include "core/network/api_client.h"
#include "core/network/api_exception.h"
#include "core/storage/preference_store.h"
#include "core/storage/token_storage.h"
#include "data/api/message_api.h"
#include "support/scripted_http_server.h"
#include "support/test_helpers.h"

using namespace talvek;
using talvek::test::ScriptedHttpServer;
using talvek::test::ScriptedReply;

namespace {

// Wraps a payload in the success envelope, so ok(true) becomes {"success":true,"data":true}. The
// tests expect calls to decode only what sits under "data".
QJsonValue ok(const QJsonValue& data) {
    return QJsonObject{{"success", true}, {"data", data}};
}

// Only id and sender vary; the content follows from the id, so id "2" gives "hi 2". Using "me" as
// the sender makes a message count as own when the test passes "me" as the current user.
QJsonObject messageJson(const QString& id, const QString& sender) {
    return QJsonObject{{"id", id},
                       {"senderId", sender},
                       {"content", "hi " + id},
                       {"messageType", "text"},
                       {"createdAt", "2024-05-01T08:00:00.000Z"}};
}

}  // namespace

class MessageApiTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedHttpServer> server;
    // Not reset in cleanup; the next init replaces it with a new in-memory store, so nothing
    // stored carries over between tests.
    std::shared_ptr<TokenStorage> storage;
    std::shared_ptr<ApiClient> client;
    std::unique_ptr<MessageApi> api;
    // The api receives this clock by address. Being declared last, it is destroyed before the
    // pointers above, but cleanup has already emptied api and client by then.
    SystemClock clock;

private slots:
    // Qt Test calls this before each test function. The server has to come first because the
    // client is built with its base URL.
    void init() {
        server = std::make_unique<ScriptedHttpServer>();
        storage = std::make_shared<TokenStorage>(PreferenceStore::inMemory());
        client = std::make_shared<ApiClient>([] {}, storage, clock, server->baseUrl());
        api = std::make_unique<MessageApi>(client, &clock);
    }
    void cleanup() {
        // Released in reverse order of construction: the api lets go of the client before the
        // client goes, and the server it talks to goes last.
        api.reset();
        client.reset();
        server.reset();
    }

    void historyQueriesAndDecodes() {
        // The third item is a bare number, put there to see what a malformed entry does to the
        // page.
        server->enqueue(ScriptedReply::json(
            200, ok(QJsonObject{{"items", QJsonArray{messageJson("2", "me"), messageJson("1", "b"),
                                                     QJsonValue(7)}}})));
        const auto page = test::run(api->history("b", QStringLiteral("me"), false, QString()));
        QVERIFY2(page.ok(), qPrintable(page.errorText()));
        // A malformed entry keeps its place instead of shortening the page or failing the call.
        QCOMPARE(page.value->size(), 3);
        QCOMPARE(page.value->at(0).id, QStringLiteral("2"));
        // Ownership comes from comparing senderId with the "me" passed to history: the first
        // sender matches, the second, "b", does not.
        QVERIFY(page.value->at(0).isMine);
        QVERIFY(!page.value->at(1).isMine);
        QCOMPARE(page.value->at(2).id, QString());  // not an object: an empty record

        const auto& r = server->requests().at(0);
        QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(r.path, QStringLiteral("/api/messages"));
        QCOMPARE(r.queryValue("targetId"), QStringLiteral("b"));
        QCOMPARE(r.queryValue("chatType"), QStringLiteral("private"));
        // No limit was passed, so this is the default of history.
        QCOMPARE(r.queryValue("limit"), QStringLiteral("30"));
        // An empty last id leaves the parameter out altogether, so the raw query is searched for
        // the name itself.
        QVERIFY(!r.rawQuery.contains("lastId"));

        server->enqueue(
            ScriptedReply::json(200, ok(QJsonObject{{"rows", QJsonArray{messageJson("1", "b")}}})));
        // The second call turns every choice around: no current user, a group, a last id and an
        // explicit limit.
        const auto rows =
            test::run(api->history("g1", std::nullopt, true, QStringLiteral("55"), 200));
        QVERIFY(rows.ok());
        // An unrecognised reply shape counts as a successful but empty page, not as a failure.
        QVERIFY(rows.value->isEmpty());  // "rows" is not a list key
        const auto& r2 = server->requests().at(1);
        QCOMPARE(r2.queryValue("chatType"), QStringLiteral("group"));
        QCOMPARE(r2.queryValue("lastId"), QStringLiteral("55"));
        QCOMPARE(r2.queryValue("limit"), QStringLiteral("200"));
    }

    void sendBodies() {
        server->enqueue(ScriptedReply::json(200, ok(messageJson("9", "me"))));
        const auto stored = test::run(api->send("hello", QStringLiteral("me"), false, "b"));
        QVERIFY2(stored.ok(), qPrintable(stored.errorText()));
        // Two layers of optional: the outer one says the call succeeded, the inner one whether the
        // reply held a message.
        QVERIFY(stored.value->has_value());
        QCOMPARE((*stored.value)->id, QStringLiteral("9"));
        QVERIFY((*stored.value)->isMine);
        const QJsonObject body = server->requests().at(0).json().toObject();
        QCOMPARE(server->requests().at(0).method, QByteArray("POST"));
        QCOMPARE(body.value("chatType").toString(), QStringLiteral("private"));
        QCOMPARE(body.value("receiverId").toString(), QStringLiteral("b"));
        // A private chat is addressed by receiverId and a group by groupId; the two are not sent
        // together, as the group half below confirms from the other side.
        QVERIFY(!body.contains("groupId"));
        QCOMPARE(body.value("content").toString(), QStringLiteral("hello"));
        QCOMPARE(body.value("messageType").toString(), QStringLiteral("text"));
        // No identifier given: a fresh one is sent all the same.
        QVERIFY(QRegularExpression("^c\\d{16}$")
                    .match(body.value("clientMessageId").toString())
                    .hasMatch());
        // Options left unset must be missing from the body, not sent as null or empty. The key
        // doubles as the failure text, so a failed check names it.
        for (const char* key : {"replyToId", "replySnapshot", "mediaUrl", "thumbnailUrl"}) {
            QVERIFY2(!body.contains(key), key);
        }

        server->enqueue(ScriptedReply::json(200, ok(QJsonValue(true))));
        MessageApi::SendOptions options;
        options.type = "image";
        options.clientMessageId = "c42";
        options.replyToId = "7";
        options.replySnapshot = QJsonObject{{"senderId", 3}, {"content", "q"}};
        options.mediaUrl = "/uploads/a.png";
        options.thumbnailUrl = "/uploads/a_t.png";
        // Empty text is accepted here, with the picture carried by the media options.
        const auto none = test::run(api->send("", QStringLiteral("me"), true, "g1", options));
        QVERIFY(none.ok());
        QVERIFY(!none.value->has_value());  // the reply held no object
        const QJsonObject group = server->requests().at(1).json().toObject();
        QCOMPARE(group.value("chatType").toString(), QStringLiteral("group"));
        QCOMPARE(group.value("groupId").toString(), QStringLiteral("g1"));
        QVERIFY(!group.contains("receiverId"));
        QCOMPARE(group.value("messageType").toString(), QStringLiteral("image"));
        // A given identifier goes out unchanged; "c42" does not even have the 16-digit shape of a
        // generated one.
        QCOMPARE(group.value("clientMessageId").toString(), QStringLiteral("c42"));
        QCOMPARE(group.value("replyToId").toString(), QStringLiteral("7"));
        // toInt() yields 0 for a JSON text, so getting 3 also shows that the number was not turned
        // into text.
        QCOMPARE(group.value("replySnapshot").toObject().value("senderId").toInt(), 3);
        QCOMPARE(group.value("mediaUrl").toString(), QStringLiteral("/uploads/a.png"));
        QCOMPARE(group.value("thumbnailUrl").toString(), QStringLiteral("/uploads/a_t.png"));
    }

    void sendFailureCarriesTheServiceCode() {
        server->enqueue(ScriptedReply::json(
            403, QJsonObject{{"success", false},
                             {"code", "DELETED_BY_OTHER"},
                             {"message", "对方已将你删除，请重新发送好友申请"}}));
        const auto r = test::run(api->send("hi", QStringLiteral("me"), false, "b"));
        const auto e = test::failureAs<ApiException>(r.error);
        // QVERIFY leaves the test function on failure, which keeps the lines below from
        // dereferencing a null result.
        QVERIFY(e);
        QCOMPARE(e->message(), QStringLiteral("对方已将你删除，请重新发送好友申请"));
        // The code stands beside "message" at the top level of the reply, and callers reach it
        // through data().
        QCOMPARE(e->data()->toObject().value("code").toString(),
                 QStringLiteral("DELETED_BY_OTHER"));
    }

    void uploadSendsOneFilePartAndReportsProgress() {
        server->enqueue(ScriptedReply::json(200, ok(QJsonObject{{"path", "/uploads/x.png"}})));
        const QByteArray bytes(64 * 1024, 'x');
        // Starting at -1 makes a progress callback that was not called visible.
        qint64 lastSent = -1, lastTotal = -1;
        const auto url = test::run(api->upload(bytes, QStringLiteral("图.png"), "image/png",
                                               [&](qint64 sent, qint64 total) {
                                                   lastSent = sent;
                                                   lastTotal = total;
                                               }));
        QVERIFY2(url.ok(), qPrintable(url.errorText()));
        QCOMPARE(*url.value, QStringLiteral("/uploads/x.png"));
        // Needed before the comparison below, since -1 == -1 would pass without any progress
        // report.
        QVERIFY(lastTotal > 0);
        QCOMPARE(lastSent, lastTotal);
        const auto& r = server->requests().at(0);
        QCOMPARE(r.path, QStringLiteral("/api/upload"));
        QVERIFY(r.header("content-type").startsWith("multipart/form-data"));
        QVERIFY(r.body.contains("name=\"file\""));
        QVERIFY(r.body.contains("Content-Type: image/png"));
        // The 65,536 bytes must appear as one unbroken run, so the file travels raw, not in a text
        // encoding.
        QVERIFY(r.body.contains(bytes));
    }

    void uploadFailures() {
        // A malformed type fails before anything is sent.
        const auto bad = test::run(api->upload("x", "a.png", "image", {}));
        QVERIFY(!bad.ok());
        // An empty request list proves that the type "image", which has no subtype, was refused
        // locally.
        QCOMPARE(server->requests().size(), 0);

        server->enqueue(ScriptedReply::json(200, ok(QJsonObject{{"url", ""}})));
        // A type with a quoted parameter is accepted, so this failure comes from the empty "url"
        // in the reply, as the error text confirms.
        const auto noUrl = test::run(api->upload("x", "a.png", "image/png; q=\"1\"", {}));
        QVERIFY(!noUrl.ok());
        QCOMPARE(noUrl.errorText(), QStringLiteral("上传失败：服务器未返回文件地址"));
        // The exchange itself succeeded with status 200, so the error is of another kind; code
        // that handles only ApiException would miss it.
        QVERIFY(!test::failureAs<ApiException>(noUrl.error));
    }

    void conversationCalls() {
        // Here "data" is the list itself, unlike the history reply, which puts it under "items".
        server->enqueue(ScriptedReply::json(
            200, ok(QJsonArray{QJsonObject{{"id", 1}, {"targetId", 2}, {"unreadCount", 3}}})));
        const auto list = test::run(api->conversations());
        QVERIFY(list.ok());
        QCOMPARE(list.value->size(), 1);
        QCOMPARE(list.value->at(0).unreadCount, 3);

        // One reply for each of the eight calls below: seven commands and the search. Their data
        // is null, which even the search has to accept.
        for (int i = 0; i < 8; ++i) server->enqueue(ScriptedReply::json(200, ok(QJsonValue())));
        QVERIFY(!test::runVoid(api->muteConversation("1", true)));
        QVERIFY(!test::runVoid(api->pinConversation("1", false)));
        QVERIFY(!test::runVoid(api->markConversationRead("1")));
        QVERIFY(!test::runVoid(api->markUnread("1")));
        QVERIFY(!test::runVoid(api->deleteConversation("1")));
        QVERIFY(!test::runVoid(api->revoke("m5")));
        QVERIFY(!test::runVoid(api->clear("g1", true)));
        QVERIFY(
            test::run(api->searchInConversation("b", QStringLiteral("me"), false, "a&b 你")).ok());

        struct Expect {
            const char* method;
            const char* path;
            QJsonValue body;
        };
        // Rows stand in the order of the calls above, starting with the conversation list. A null
        // body means that the body is not compared.
        const QList<Expect> expected{
            {"GET", "/api/messages/conversations", QJsonValue()},
            {"PUT", "/api/messages/conversations/1/mute", QJsonObject{{"isMuted", true}}},
            {"PUT", "/api/messages/conversations/1/pin", QJsonObject{{"isPinned", false}}},
            {"PUT", "/api/messages/conversations/1/read", QJsonValue()},
            {"PUT", "/api/messages/conversations/1/unread", QJsonValue()},
            {"DELETE", "/api/messages/conversations/1", QJsonValue()},
            {"DELETE", "/api/messages/m5/revoke", QJsonValue()},
            {"POST", "/api/messages/clear", QJsonObject{{"targetId", "g1"}, {"chatType", "group"}}},
            {"GET", "/api/messages/search", QJsonValue()},
        };
        // Checked before the loop so that no index runs past the recorded requests, and so that a
        // surplus request is noticed.
        QCOMPARE(server->requests().size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const auto& r = server->requests().at(i);
            QCOMPARE(r.method, QByteArray(expected[i].method));
            QCOMPARE(r.path, QString::fromLatin1(expected[i].path));
            if (expected[i].body.isObject()) QCOMPARE(r.json(), expected[i].body);
        }
        const auto& search = server->requests().last();
        // The keyword holds an ampersand, a blank and a non-ASCII letter. Without escaping, the
        // "&" would end the value after "a".
        QCOMPARE(search.queryValue("keyword"), QStringLiteral("a&b 你"));
        // Search has a default limit of its own, 100 against the 30 of history.
        QCOMPARE(search.queryValue("limit"), QStringLiteral("100"));
        QCOMPARE(search.queryValue("chatType"), QStringLiteral("private"));
    }
};

// Runs the class under a QCoreApplication, without a GUI. The .moc include after it is required
// because a Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(MessageApiTest)
#include "message_api_test.moc"
