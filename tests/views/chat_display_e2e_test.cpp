// Signed-in windows against the reference service, looking at what a chat
// and the conversation list show: who wrote each message of a group, the
// peer's presence in a one-to-one chat's header, a withdrawn message's
// preview on both sides, and what the menu offers for a message that never
// reached the service.

#include <QtTest>

#include <QAction>
#include <QJsonArray>
#include <QPlainTextEdit>

#include <memory>

#include "app/chat_pane.h"
#include "app/home_shell.h"
#include "core/async/manual_clock.h"
#include "core/async/task.h"
#include "features/chat/chat_controller.h"
#include "features/chat/views/chat_message_model.h"
#include "features/chat/views/chat_view.h"
#include "features/chat/views/input_bar.h"
#include "features/chat/views/message_menu.h"
#include "features/conversations/views/conversation_list_model.h"
#include "features/conversations/views/conversation_list_pane.h"
#include "quiet_offscreen.h"
#include "shell_lookups.h"
#include "shell_window.h"
#include "state/conversations_providers.h"
#include "state/platform_providers.h"
#include "support/fake_window_host.h"
#include "support/reference_service.h"
#include "support/stored_session.h"
#include "support/test_helpers.h"

using namespace talvek;
using talvek::test::ReferenceService;

namespace {

constexpr int kWait = 15000;

// One signed-in window whose timers run in virtual time: the link's periodic
// resync (and with it every quiet reload) comes only when the test moves the
// clock, so whatever changes on screen here came live.
struct Window : test::ShellWindow {
    explicit Window(const ReferenceService::Account& account)
        : ShellWindow(account, Time::virtualClock) {}
    int rowOf(const QString& conversationId) const {
        return test::listRowWhere(list(),
                                  [&](const Conversation& c) { return c.id == conversationId; });
    }
    // The second line of a conversation's tile, as drawn.
    QString preview(const QString& conversationId) const {
        const int row = rowOf(conversationId);
        if (row < 0) return QStringLiteral("<not listed>");
        const ConversationListModel* model = list()->model();
        return model->data(model->index(row), ConversationListModel::PreviewRole).toString();
    }
    // Opens a listed conversation's chat, once the list has it.
    bool open(const QString& conversationId) {
        if (!QTest::qWaitFor([&] { return rowOf(conversationId) >= 0; }, kWait)) return false;
        const int row = rowOf(conversationId);
        const QString target = list()->model()->at(row).targetId;
        list()->openRow(row);
        return QTest::qWaitFor(
            [&] {
                return chat() && chat()->key().targetId == target &&
                       !chat()->controller()->state().loading;
            },
            kWait);
    }
    int rowShowing(const QString& content) const {
        const Message* m = shown(content);
        return m ? chat()->model()->rowOf(m->id) : -1;
    }
    void type(const QString& text) {
        QPlainTextEdit* field = chat()->inputBar()->field();
        field->setFocus();
        field->setPlainText(text);  // key clicks take Latin letters only
        QTest::keyClick(field, Qt::Key_Return);
    }
    // The message menu's entries; `choose` is triggered when it is there.
    QStringList menuOf(const QString& content, const QString& choose = {}) {
        const Message* m = shown(content);
        if (!m) return {};
        MessageMenu* menu = chat()->buildMessageMenu(*m);
        QStringList out;
        for (QAction* a : menu->actions()) out << a->text();
        for (QAction* a : menu->actions()) {
            if (!choose.isEmpty() && a->text() == choose) a->trigger();
        }
        delete menu;
        return out;
    }
};

}  // namespace

class ChatDisplayE2eTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ReferenceService> service;
    int users = 0;

    ReferenceService::Account account(const QString& nickname, QJsonObject extra = {}) {
        extra.insert("nickname", nickname);
        return service->createSignedIn(QStringLiteral("u%1").arg(++users), extra);
    }
    bool post(const ReferenceService::Account& who, const QString& path, const QJsonObject& body,
              const QByteArray& method = "POST") {
        const auto reply = service->call(method, path, body, who.accessToken);
        if (!reply.ok()) qWarning() << path << reply.status << reply.body;
        return reply.ok();
    }

private slots:
    void initTestCase() {
        talvek::test::quietOffscreen();
        TALVEK_NEED_REFERENCE_SERVICE();
        service = std::make_unique<ReferenceService>();
        QVERIFY2(service->start(), qPrintable(service->errorString()));
        qputenv("TALVEK_SERVICE_URL", service->baseUrl().toString().toUtf8());
    }
    void cleanupTestCase() { service.reset(); }

    // Three in a group: bob's window names who wrote each message, by the
    // remark he gave carol and by alice's name in the group, draws their
    // avatars from those names and pictures, tells a screen reader, and
    // his list's preview names the sender; alice's own preview does not.
    void aGroupNamesWhoWroteEachMessage() {
        const auto a = account("Alice", {{"avatar", "/uploads/alice-missing.png"}});
        const auto b = account("Bob");
        const auto c = account("Carol");
        QVERIFY(a.valid() && b.valid() && c.valid());
        QVERIFY(service->befriend(a.userId, b.userId));
        QVERIFY(service->befriend(a.userId, c.userId));
        QVERIFY(service->befriend(b.userId, c.userId));
        QVERIFY(post(b, QStringLiteral("/api/friends/%1/remark").arg(c.userId),
                     {{"remark", "小卡"}}, "PUT"));
        const auto created = service->call(
            "POST", "/api/groups",
            QJsonObject{{"name", "周末"}, {"memberIds", QJsonArray{b.userId, c.userId}}},
            a.accessToken);
        QVERIFY(created.ok());
        const QString gid = QString::number(created.data.toObject().value("id").toInteger());
        const QString key = QStringLiteral("group_") + gid;
        QVERIFY(post(a, "/api/messages",
                     {{"chatType", "group"}, {"groupId", gid}, {"content", "第一条"}}));

        Window alice(a), bob(b);
        QVERIFY(bob.open(key));
        QVERIFY(alice.open(key));
        QVERIFY(QTest::qWaitFor([&] { return bob.shown("第一条"); }, kWait));

        // Carol writes while both look on; alice answers from her window.
        QVERIFY(post(c, "/api/messages",
                     {{"chatType", "group"}, {"groupId", gid}, {"content", "第二条"}}));
        QVERIFY(QTest::qWaitFor([&] { return bob.shown("第二条"); }, kWait));
        QVERIFY(QTest::qWaitFor([&] { return bob.preview(key) == QStringLiteral("小卡：第二条"); },
                                kWait));
        QVERIFY(QTest::qWaitFor(
            [&] { return alice.preview(key) == QStringLiteral("Carol：第二条"); }, kWait));
        alice.type(QStringLiteral("第三条"));
        QVERIFY(QTest::qWaitFor([&] { return bob.shown("第三条"); }, kWait));
        QVERIFY(QTest::qWaitFor([&] { return bob.preview(key) == QStringLiteral("Alice：第三条"); },
                                kWait));
        QCOMPARE(alice.preview(key), QStringLiteral("第三条"));

        ChatMessageModel* model = bob.chat()->model();
        QVERIFY(QTest::qWaitFor(
            [&] { return model->senderOf(*bob.shown("第二条")).name == u"小卡"; }, kWait));
        const SenderLook alicesLook = model->senderOf(*bob.shown("第三条"));
        QCOMPARE(alicesLook.name, QStringLiteral("Alice"));
        QCOMPARE(alicesLook.avatar, std::optional<QString>("/uploads/alice-missing.png"));
        QVERIFY(model->showsSenderName(*bob.shown("第三条")));
        const QString said =
            model->data(model->index(bob.rowShowing("第三条")), Qt::AccessibleDescriptionRole)
                .toString();
        QVERIFY2(said.startsWith(QStringLiteral("Alice，")), qPrintable(said));
        QVERIFY(said.size() > QStringLiteral("Alice，").size());  // and when
        // In alice's own window, her message carries no name.
        QVERIFY(QTest::qWaitFor([&] { return alice.shown("第三条"); }, kWait));
        QVERIFY(!alice.chat()->model()->showsSenderName(*alice.shown("第三条")));
    }

    // The header tells what the service reports of a friend who shares
    // it, following the link as the friend comes, hides it and goes; the
    // official account gets nothing.
    void theHeaderFollowsAFriendsPresence() {
        const auto a = account("Ann");
        const auto b = account("Ben");
        QVERIFY(a.valid() && b.valid());
        QVERIFY(service->befriend(a.userId, b.userId));
        const auto official = service->createUser(
            QStringLiteral("talvek%1").arg(++users), "pw123456",
            {{"nickname", "岚舟团队"}, {"talvekId", "0000001"}, {"signInDisabled", true}});
        QVERIFY(official.userId > 0);
        QVERIFY(service->befriend(a.userId, official.userId));

        Window ann(a);
        QVERIFY(ann.open(QStringLiteral("private_%1").arg(b.userId)));
        QVERIFY(QTest::qWaitFor([&] { return ann.chat()->subtitle() == u"离线"; }, kWait));
        {
            Window ben(b);
            QVERIFY(QTest::qWaitFor([&] { return ann.chat()->subtitle() == u"在线"; }, kWait));
            QVERIFY(post(b, "/api/users/privacy-settings", {{"showOnlineStatus", false}}, "PUT"));
            QVERIFY(QTest::qWaitFor([&] { return ann.chat()->subtitle().isEmpty(); }, kWait));
            QVERIFY(post(b, "/api/users/privacy-settings", {{"showOnlineStatus", true}}, "PUT"));
            QVERIFY(QTest::qWaitFor([&] { return ann.chat()->subtitle() == u"在线"; }, kWait));
        }
        QVERIFY(QTest::qWaitFor([&] { return ann.chat()->subtitle() == u"离线"; }, kWait));

        QVERIFY(ann.open(QStringLiteral("private_%1").arg(official.userId)));
        QVERIFY(ann.chat()->showsOfficialBadge());
        QVERIFY(ann.chat()->subtitle().isEmpty());
    }

    // A message withdrawn: both lists stop showing its text at once, with
    // nothing reloaded in between.
    void aWithdrawalReachesBothPreviews() {
        const auto a = account("Amy");
        const auto b = account("Bo");
        QVERIFY(a.valid() && b.valid());
        QVERIFY(service->befriend(a.userId, b.userId));
        const QString toBo = QStringLiteral("private_%1").arg(b.userId);
        const QString toAmy = QStringLiteral("private_%1").arg(a.userId);
        Window amy(a), bo(b);
        QVERIFY(amy.open(toBo));
        QVERIFY(QTest::qWaitFor([&] { return bo.rowOf(toAmy) >= 0; }, kWait));

        amy.type(QStringLiteral("这条要撤回"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                const Message* m = amy.shown("这条要撤回");
                return m && m->sendStatus == SendStatus::sent;
            },
            kWait));
        QVERIFY(QTest::qWaitFor([&] { return bo.preview(toAmy) == u"这条要撤回"; }, kWait));
        QCOMPARE(amy.preview(toBo), QStringLiteral("这条要撤回"));
        QVERIFY(amy.menuOf("这条要撤回").contains(QStringLiteral("撤回")));

        const QString id = amy.shown("这条要撤回")->id;
        QVERIFY(!test::runVoid(amy.chat()->controller()->revoke(id)));
        QCOMPARE(amy.preview(toBo), QStringLiteral("你撤回了一条消息"));
        QVERIFY(QTest::qWaitFor([&] { return bo.preview(toAmy) == u"对方撤回了一条消息"; }, kWait));
    }

    // A message the service refused offers "删除", not "撤回", and the
    // entry deletes it.
    void aMessageThatNeverArrivedOffersDelete() {
        const auto a = account("Cy");
        const auto b = account("Di");
        QVERIFY(a.valid() && b.valid());
        QVERIFY(service->befriend(a.userId, b.userId));
        // Di deletes Cy: what Cy sends now is refused.
        QVERIFY(post(b, QStringLiteral("/api/friends/%1").arg(a.userId), {}, "DELETE"));
        Window cy(a);
        QVERIFY(cy.open(QStringLiteral("private_%1").arg(b.userId)));
        cy.type(QStringLiteral("还在吗"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                const Message* m = cy.shown("还在吗");
                return m && m->sendStatus == SendStatus::failed;
            },
            kWait));
        const QStringList entries = cy.menuOf("还在吗", QStringLiteral("删除"));
        QVERIFY2(entries.contains(QStringLiteral("删除")), qPrintable(entries.join(',')));
        QVERIFY(!entries.contains(QStringLiteral("撤回")));
        QVERIFY(!cy.shown("还在吗"));
    }
};

QTEST_MAIN(ChatDisplayE2eTest)
#include "chat_display_e2e_test.moc"
