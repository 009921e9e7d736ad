// The global search against the reference service: title matches at once,
// message matches once the text is still, and a message result opens its
// chat at that message.

#include <QtTest>

#include <QLineEdit>

#include <memory>

#include "app/chat_pane.h"
#include "app/home_shell.h"
#include "features/chat/views/chat_message_model.h"
#include "features/chat/views/chat_view.h"
#include "features/conversations/views/conversation_list_pane.h"
#include "quiet_offscreen.h"
#include "state/search_providers.h"
#include "support/fake_window_host.h"
#include "support/reference_service.h"
#include "support/stored_session.h"
#include "support/test_helpers.h"

using namespace talvek;
using talvek::test::ReferenceService;
using talvek::test::waitUntil;
using Kind = SearchResultsModel::Kind;

namespace {

constexpr int kWait = 15000;

}  // namespace

class SearchE2eTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ReferenceService> service;

    ReferenceService::Account account(const QString& name, const QString& nickname) {
        const auto created = service->createUser(name, "pw123456", {{"nickname", nickname}});
        if (!created.valid()) return created;
        return service->signIn(name, "pw123456");
    }
    bool send(const ReferenceService::Account& from, qint64 to, const QString& text) {
        return service
            ->call("POST", "/api/messages",
                   QJsonObject{{"chatType", "private"},
                               {"receiverId", QString::number(to)},
                               {"content", text},
                               {"messageType", "text"}},
                   from.accessToken)
            .ok();
    }

private slots:
    void initTestCase() {
        test::quietOffscreen();
        QString why;
        if (!ReferenceService::available(&why)) QSKIP(qPrintable(why));
        service = std::make_unique<ReferenceService>();
        QVERIFY2(service->start(), qPrintable(service->errorString()));
        qputenv("TALVEK_SERVICE_URL", service->baseUrl().toString().toUtf8());
    }
    void cleanupTestCase() { service.reset(); }

    void findsTitlesAndMessagesAndOpensAHit() {
        const auto alice = account("alice", "Alice");
        const auto bob = account("bob", "Bob");
        const auto carol = account("carol", "Pineapple Carol");
        QVERIFY(alice.valid() && bob.valid() && carol.valid());
        QVERIFY(service->befriend(alice.userId, bob.userId));
        QVERIFY(service->befriend(alice.userId, carol.userId));
        QVERIFY(send(bob, alice.userId, "we walked under the PINE trees"));
        for (int i = 0; i < 30; ++i) QVERIFY(send(bob, alice.userId, QString("filler %1").arg(i)));
        QVERIFY(send(carol, alice.userId, "hello from carol"));

        auto graph = test::graphWithStoredSession(alice);
        test::FakeWindowHost host;
        auto shell = std::make_unique<HomeShell>(*graph, &host);
        shell->resize(1180, 760);
        shell->show();
        auto* list = shell->findChild<ConversationListPane*>();
        QVERIFY(waitUntil([&] { return list->model()->rowCount() == 2; }, kWait));

        // Typed as quickly as a user types: the title match is there at once,
        // the message section waits.
        QTest::keyClicks(list->searchField(), "pine");
        graph->flush();
        QCOMPARE(list->shows(), ConversationListPane::Shows::results);
        SearchResultsModel* results = list->resultsView()->resultsModel();
        auto kinds = [results] {
            QList<Kind> out;
            for (int r = 0; r < results->rowCount(); ++r) out.append(results->kindAt(r));
            return out;
        };
        QCOMPARE(kinds(),
                 (QList<Kind>{Kind::header, Kind::conversation, Kind::header, Kind::searching}));
        QCOMPARE(results->conversationAt(1).targetId, QString::number(carol.userId));

        QVERIFY(waitUntil([&] { return kinds().contains(Kind::hit); }, kWait));
        const int hitRow = int(kinds().indexOf(Kind::hit));
        QCOMPARE(kinds().count(Kind::hit), 1);
        QCOMPARE(results->hitAt(hitRow).message.content,
                 QStringLiteral("we walked under the PINE trees"));

        // Opening it shows bob's chat, scrolled to the message and marked.
        const QString messageId = results->hitAt(hitRow).message.id;
        list->resultsView()->openRow(hitRow);
        QCOMPARE(list->searchField()->text(), QString());
        QCOMPARE(list->shows(), ConversationListPane::Shows::list);
        auto chat = [&] { return shell->findChild<ChatPane*>()->chatView(); };
        QVERIFY(waitUntil(
            [&] { return chat() && chat()->key().targetId == QString::number(bob.userId); },
            kWait));
        QVERIFY(waitUntil(
            [&] { return chat()->model()->highlighted().value_or(QString()) == messageId; },
            kWait));
        shell.reset();
        graph.reset();
    }
};

QTEST_MAIN(SearchE2eTest)
#include "search_e2e_test.moc"
