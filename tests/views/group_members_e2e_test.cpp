// Three signed-in clients against the reference service, through the
// screens they use: alice removes carol from her group in the member dialog
// and invites her back, bob leaves from the chat information panel, a
// report reaches the service, a cleared chat stays cleared for a client
// started afresh, and the open chat of a group one is no longer in closes.

#include <QtTest>

#include <QJsonArray>
#include <QPlainTextEdit>
#include <QPushButton>

#include <memory>

#include "app/chat_info_items.h"
#include "app/chat_info_members.h"
#include "app/chat_info_panel.h"
#include "app/chat_pane.h"
#include "app/home_shell.h"
#include "core/async/manual_clock.h"
#include "core/async/task.h"
#include "core/utils/log_categories.h"
#include "data/api/group_api.h"
#include "features/chat/chat_controller.h"
#include "features/chat/views/chat_header.h"
#include "features/chat/views/chat_message_model.h"
#include "features/chat/views/chat_view.h"
#include "features/chat/views/input_bar.h"
#include "features/conversations/views/conversation_list_model.h"
#include "features/conversations/views/conversation_list_pane.h"
#include "features/groups/views/group_members_dialog.h"
#include "features/groups/views/invite_members_dialog.h"
#include "features/groups/views/member_tiles.h"
#include "quiet_offscreen.h"
#include "shared_ui/avatar.h"
#include "shared_ui/dialog_overlay.h"
#include "shared_ui/toast.h"
#include "shell_lookups.h"
#include "shell_window.h"
#include "state/chat_providers.h"
#include "state/contacts_providers.h"
#include "state/conversations_providers.h"
#include "state/groups_providers.h"
#include "state/home_providers.h"
#include "state/platform_providers.h"
#include "state/session_providers.h"
#include "support/fake_window_host.h"
#include "support/reference_service.h"
#include "support/stored_session.h"
#include "support/test_helpers.h"

using namespace talvek;
using talvek::test::ReferenceService;

namespace {

// An upper limit in milliseconds. QTest::qWaitFor returns as soon as its condition holds, so only
// a failing wait takes the full 15 seconds.
constexpr int kWait = 15000;

// One signed-in client with a window for its dialogs: a session restored
// from storage, as after a restart.
struct Client {
    ReferenceService::Account account;
    std::unique_ptr<Graph> graph;
    QWidget window;

    // The graph is built from the member and not from the parameter, which has been moved from by
    // then. Creating the auth controller here starts the client from its stored session before any
    // test code uses the graph.
    explicit Client(ReferenceService::Account a) : account(std::move(a)) {
        graph = test::graphWithStoredSession(account);
        graph->notifier(authControllerProvider);
        window.resize(1000, 760);
        window.show();
    }
    ~Client() {
        // The dialogs go before the graph they watch.
        for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            delete child;
        graph.reset();
    }
    QString id() const { return QString::number(account.userId); }

    // The groups list after a fresh load.
    QList<Group> groups() {
        // Refreshes and waits for the end before reading, so the result is what the service says
        // now. The refresh also changes this client's own state, and whatever watches the groups
        // list follows it. When the state holds no data the result is an empty list, the same as
        // for a user without groups.
        auto* list = graph->notifier(groupsProvider);
        test::runVoid(list->refresh());
        const auto* data = list->state().valueOrNull();
        return data ? *data : QList<Group>();
    }
    // Each call loads the list again, so calling it after a change needs no separate refresh.
    // Nothing is returned when this user's list does not have the group.
    std::optional<Group> group(const QString& id) {
        for (const Group& g : groups()) {
            if (g.id == id) return g;
        }
        return std::nullopt;
    }
    // Hidden toasts and error toasts are included as well, so tests ask whether a text is
    // contained instead of comparing the whole list.
    QStringList toasts() const {
        QStringList out;
        for (Toast* t : window.findChildren<Toast*>()) out << t->message();
        return out;
    }
    ChatInfoPanel* panel(const QString& targetId, bool isGroup, const QString& title,
                         std::function<QCoro::Task<>()> clear = {}) {
        // The window is the parent, so a panel still open at the end goes with the client's other
        // widgets. A test may also delete it earlier to have a fresh one opened. `clear` is the
        // work behind the panel's clear item and may stay empty where that item is not used.
        auto* p = new ChatInfoPanel(*graph, ChatInfoTarget{title, targetId, std::nullopt, isGroup},
                                    std::move(clear), &window);
        p->setGeometry(660, 0, ChatInfoPanel::kWidth, 760);
        p->show();
        return p;
    }
};

// One signed-in window whose timers run in virtual time, so the link's
// periodic resync comes when the test moves the clock.
struct Window : test::ShellWindow {
    explicit Window(const ReferenceService::Account& account)
        : ShellWindow(account, Time::virtualClock) {}
    QStringList toasts() const {
        QStringList out;
        for (Toast* t : shell->findChildren<Toast*>()) out << t->message();
        return out;
    }
    // Negative when no row has this id, which is how the tests tell that a chat was dropped from
    // the list. Ask again before each use, since a reload can move the rows.
    int rowOf(const QString& conversationId) const {
        return test::listRowWhere(list(),
                                  [&](const Conversation& c) { return c.id == conversationId; });
    }
};

QStringList memberNames(GroupMembersDialog* dialog) {
    QStringList out;
    for (MemberTile* t : dialog->tiles()) out << t->member().nickname;
    return out;
}

MemberTile* tileOf(GroupMembersDialog* dialog, const QString& name) {
    for (MemberTile* t : dialog->tiles()) {
        if (t->member().nickname == name) return t;
    }
    return nullptr;
}

bool hasMessage(const ChatController* chat, const QString& content) {
    for (const Message& m : chat->state().messages) {
        // A message whose id starts with "temp_" does not count, even with the right content. A
        // wait on this function therefore goes on until the message is held under another id.
        if (m.content == content && !m.id.startsWith(QStringLiteral("temp_"))) return true;
    }
    return false;
}

}  // namespace

class GroupMembersE2eTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ReferenceService> service;

    ReferenceService::Account account(const QString& name) { return service->createSignedIn(name); }

private slots:
    void initTestCase() {
        talvek::test::quietOffscreen();
        TALVEK_NEED_REFERENCE_SERVICE();
        // The service has to be running before its address can be read, and the address has to be
        // in the environment before the first test builds a client.
        service = std::make_unique<ReferenceService>();
        QVERIFY2(service->start(), qPrintable(service->errorString()));
        qputenv("TALVEK_SERVICE_URL", service->baseUrl().toString().toUtf8());
    }
    void cleanupTestCase() { service.reset(); }

    void removeInviteAndLeave() {
        const auto a = account("alice");
        const auto b = account("bob");
        const auto c = account("carol");
        QVERIFY(a.valid() && b.valid() && c.valid());
        // All three are friends with each other. Alice can therefore invite both, and when carol
        // is invited back the choice is narrowed by who is already a member, not by who is a
        // friend.
        QVERIFY(service->befriend(a.userId, b.userId));
        QVERIFY(service->befriend(a.userId, c.userId));
        QVERIFY(service->befriend(b.userId, c.userId));
        Client alice(a), bob(b), carol(c);

        // The call gives an optional group inside the result, so success and the presence of a
        // group are checked separately before both are unwrapped for the id. Alice is not in the
        // list she sends, yet the group counts 3: she is added as its creator.
        const auto created = test::run(
            alice.graph->read(groupApiProvider)->createGroup({bob.id(), carol.id()}, QString()));
        QVERIFY2(created.ok(), qPrintable(created.errorText()));
        QVERIFY(created.value->has_value());
        const QString gid = (*created.value)->id;
        for (Client* each : {&alice, &bob, &carol}) {
            const auto g = each->group(gid);
            QVERIFY(g);
            QCOMPARE(g->memberCount, 3);
        }
        QCOMPARE(alice.group(gid)->myRole, GroupRole::owner);
        QCOMPARE(bob.group(gid)->myRole, GroupRole::member);

        // Bob's avatars draw the three of them.
        AvatarPainter bobAvatars(*bob.graph);
        // Inside the loop `b` is one member brief, not bob's account from above. Until the members
        // are known the list is empty, so the waits on this lambda simply go on.
        auto bobCollage = [&] {
            QStringList names;
            for (const GroupMemberBrief& b :
                 bobAvatars.membersOf(gid).value_or(QList<GroupMemberBrief>{}))
                names << b.name;
            return names;
        };
        QVERIFY(QTest::qWaitFor(
            [&] { return bobCollage() == QStringList{"alice", "bob", "carol"}; }, kWait));

        // Bob's panel counts three.
        ChatInfoPanel* bobPanel = bob.panel(gid, true, QStringLiteral("G"));
        QVERIFY(QTest::qWaitFor(
            [&] { return bobPanel->membersSection()->countText() == QStringLiteral("3人"); },
            kWait));
        // With the panel closed, its member list cannot refresh bob's collage. The update checked
        // after carol's removal has to come from the reload of his groups list.
        delete bobPanel;

        // Alice removes carol in the member dialog.
        GroupMembersDialog* dialog = GroupMembersDialog::open(*alice.graph, &alice.window, gid);
        QVERIFY(QTest::qWaitFor([&] { return memberNames(dialog).size() == 3; }, kWait));
        QCOMPARE(memberNames(dialog).first(), QStringLiteral("alice"));
        QVERIFY(dialog->canManage());
        dialog->manageButton()->click();
        QVERIFY(tileOf(dialog, "carol")->removeBadge());
        QVERIFY(!tileOf(dialog, "alice")->removeBadge());
        tileOf(dialog, "carol")->removeBadge()->click();
        openDialog(&alice.window)->done(1);
        // The answers come from a running service, so each result is waited for. The toast and the
        // shorter list are two separate waits because the list needs another request after the
        // removal has succeeded.
        QVERIFY(QTest::qWaitFor([&] { return alice.toasts().contains("已移出 carol"); }, kWait));
        QVERIFY(QTest::qWaitFor([&] { return memberNames(dialog).size() == 2; }, kWait));
        QCOMPARE(dialog->title(), QStringLiteral("群成员（2）"));

        // Carol's list loses the group; bob's count follows, and with it
        // his collage, without a restart.
        QVERIFY(!carol.group(gid));
        // This call does more than read the count: it reloads bob's groups list, and the smaller
        // member count there is what makes his collage load again.
        QCOMPARE(bob.group(gid)->memberCount, 2);
        QVERIFY(
            QTest::qWaitFor([&] { return bobCollage() == QStringList{"alice", "bob"}; }, kWait));
        bobPanel = bob.panel(gid, true, QStringLiteral("G"));
        QVERIFY(QTest::qWaitFor(
            [&] { return bobPanel->membersSection()->countText() == QStringLiteral("2人"); },
            kWait));
        QCOMPARE(bobPanel->membersSection()->shownNames(), (QStringList{"alice", "bob"}));

        // Alice invites carol back: only carol is offered.
        dialog->manageButton()->click();
        QTest::mouseClick(dialog->inviteTile(), Qt::LeftButton);
        InviteMembersDialog* invite = InviteMembersDialog::current(&alice.window);
        QVERIFY(invite);
        // Bob is a friend of alice too, but he is still a member, so carol is the only name left.
        QVERIFY(QTest::qWaitFor([&] { return invite->candidateNames() == QStringList{"carol"}; },
                                kWait));
        invite->rows().first()->click();
        invite->inviteButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return alice.toasts().contains("已邀请 1 人入群"); }, kWait));
        QVERIFY(QTest::qWaitFor([&] { return memberNames(dialog).size() == 3; }, kWait));
        QVERIFY(carol.group(gid));

        // Bob opens his panel again: its member list brings carol back into
        // his collage too.
        QCOMPARE(bobCollage(), (QStringList{"alice", "bob"}));
        delete bobPanel;
        // Without this flush the new panel could take over the member list the old one held, which
        // still has two names, and no request would be made.
        bob.graph->flush();  // the closed panel's member list goes
        bobPanel = bob.panel(gid, true, QStringLiteral("G"));
        QVERIFY(QTest::qWaitFor(
            [&] { return bobPanel->membersSection()->countText() == QStringLiteral("3人"); },
            kWait));
        QVERIFY(QTest::qWaitFor(
            [&] { return bobCollage() == QStringList{"alice", "bob", "carol"}; }, kWait));

        // Bob leaves from his panel.
        QSignalSpy closed(bobPanel, &ChatInfoPanel::closeRequested);
        QTest::mouseClick(bobPanel->quitItem(), Qt::LeftButton);
        openDialog(&bob.window)->done(1);
        QVERIFY(QTest::qWaitFor([&] { return closed.size() == 1; }, kWait));
        QVERIFY(bob.toasts().contains("已退出群聊"));
        // Reads bob's list as it stands, without group(), which would load it again. The group has
        // to be gone through the leaving itself.
        const auto* bobGroups = bob.graph->notifier(groupsProvider)->state().valueOrNull();
        QVERIFY(bobGroups);
        for (const Group& g : *bobGroups) QVERIFY(g.id != gid);
        QCOMPARE(alice.group(gid)->memberCount, 2);
        // The count above shows that the service knows of bob's leaving, but alice's open dialog
        // has had no reason to reload. Marking the group's data as outdated makes it ask again and
        // drop bob.
        invalidateGroupData(*alice.graph, gid);
        QVERIFY(QTest::qWaitFor(
            [&] { return memberNames(dialog) == QStringList{"alice", "carol"}; }, kWait));
    }

    // The service stops listing a group's chat to someone removed from it
    // and sends them no event: their list drops the chat at the link's next
    // resync, and the chat they had open closes with it, before anything
    // typed there can be refused.
    void aRemovedMembersOpenChatClosesAtTheNextResync() {
        const auto h = account("hana");
        const auto i = account("ivo");
        QVERIFY(h.valid() && i.valid());
        QVERIFY(service->befriend(h.userId, i.userId));
        // The group is made by a direct call with hana's token, so only ivo needs a window. The
        // list of members names ivo alone, as hana is the creator.
        const auto created = service->call(
            "POST", "/api/groups",
            QJsonObject{{"name", "Hike"}, {"memberIds", QJsonArray{i.userId}}}, h.accessToken);
        QVERIFY2(created.ok(), qPrintable(created.body.value("message").toString()));
        const QString gid = QString::number(created.data.toObject().value("id").toInteger());
        // The conversation list knows a group's chat by this prefix and the group's id, so a group
        // 12 is found as "group_12".
        const QString key = QStringLiteral("group_") + gid;

        Window ivo(i);
        // The list loads, and once the link is up it reloads quietly.
        QSignalSpy reloads(ivo.graph->notifier(conversationsProvider),
                           &ConversationsController::reloaded);
        // The reload that follows the link coming up is counted first, so the next one, number
        // two, can only be a later resync. Removing ivo before this point could let the first
        // reload drop the chat already, and the periodic one would go untested.
        QVERIFY(QTest::qWaitFor([&] { return reloads.size() == 1; }, kWait));
        QVERIFY(ivo.rowOf(key) >= 0);
        // The chat is waited for until it exists and has finished loading, so that the closing
        // checked later is that of a chat in full use.
        ivo.list()->openRow(ivo.rowOf(key));
        QVERIFY(QTest::qWaitFor(
            [&] { return ivo.chat() && !ivo.chat()->controller()->state().loading; }, kWait));

        QVERIFY(service
                    ->call("DELETE",
                           QStringLiteral("/api/groups/%1/members/%2").arg(gid).arg(i.userId), {},
                           h.accessToken)
                    .ok());
        // The next periodic resync, 20 seconds on.
        ivo.clock.advance(20'000);
        QVERIFY(QTest::qWaitFor([&] { return reloads.size() == 2; }, kWait));
        QVERIFY(QTest::qWaitFor([&] { return ivo.rowOf(key) < 0; }, kWait));
        // The row, the selection, the chat view and the pane are checked one by one. A list that
        // dropped the row but kept the selection would leave a chat open that the user can no
        // longer write to.
        QVERIFY(!ivo.graph->read(selectedConversationProvider));
        QVERIFY(!ivo.chat());
        QVERIFY(ivo.pane()->showsPlaceholder());
    }

    // Three windows: bob leaves from the panel of the group's open chat.
    // His chat closes at once (no composer is left to send into), his list
    // drops the group, and the two who stay keep chatting without him.
    void leavingFromTheOpenChatClosesIt() {
        const auto a = account("amy");
        const auto b = account("bert");
        const auto c = account("cleo");
        QVERIFY(a.valid() && b.valid() && c.valid());
        QVERIFY(service->befriend(a.userId, b.userId));
        QVERIFY(service->befriend(a.userId, c.userId));
        const auto created = service->call(
            "POST", "/api/groups",
            QJsonObject{{"name", "Trio"}, {"memberIds", QJsonArray{b.userId, c.userId}}},
            a.accessToken);
        QVERIFY2(created.ok(), qPrintable(created.body.value("message").toString()));
        const QString gid = QString::number(created.data.toObject().value("id").toInteger());
        const QString key = QStringLiteral("group_") + gid;

        // The windows are built after the group exists, so its chat can be found in each list
        // without any of the three having created it on screen.
        Window amy(a), bert(b), cleo(c);
        for (Window* w : {&amy, &bert, &cleo}) {
            QVERIFY(QTest::qWaitFor([&] { return w->rowOf(key) >= 0; }, kWait));
            w->list()->openRow(w->rowOf(key));
            QVERIFY(QTest::qWaitFor(
                [&] { return w->chat() && !w->chat()->controller()->state().loading; }, kWait));
        }

        QTest::mouseClick(bert.chat()->findChild<ChatHeader*>()->moreButton(), Qt::LeftButton);
        // The panel belongs to the pane here, unlike the panels the other tests build themselves,
        // so quitting runs through the real shell and the pane has to take the panel down as well.
        ChatInfoPanel* panel = bert.pane()->infoPanel();
        QVERIFY(panel);
        QTest::mouseClick(panel->quitItem(), Qt::LeftButton);
        openDialog(bert.shell.get())->done(1);
        QVERIFY(QTest::qWaitFor([&] { return !bert.graph->read(selectedConversationProvider); },
                                kWait));
        QVERIFY(!bert.chat());
        QVERIFY(bert.pane()->showsPlaceholder());
        QVERIFY(!bert.pane()->infoPanel());
        // The toast is looked for under the shell, not under the panel or the chat, because both
        // are gone by the time it is checked.
        QVERIFY(QTest::qWaitFor([&] { return bert.toasts().contains("已退出群聊"); }, kWait));
        QVERIFY(QTest::qWaitFor([&] { return bert.rowOf(key) < 0; }, kWait));
        for (const Group& g : bert.graph->read(groupsProvider).valueOr({})) QVERIFY(g.id != gid);

        // Amy and cleo still have the chat open, and it still works.
        QPlainTextEdit* field = amy.chat()->inputBar()->field();
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("just us now"));
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return cleo.shown(QStringLiteral("just us now")); }, kWait));
        QVERIFY(amy.chat() && cleo.chat());
    }

    void aReportReachesTheService() {
        const auto a = account("dora");
        const auto b = account("ed");
        QVERIFY(a.valid() && b.valid());
        QVERIFY(service->befriend(a.userId, b.userId));
        Client dora(a);
        ChatInfoPanel* panel = dora.panel(QString::number(b.userId), false, QStringLiteral("ed"));
        // The task is started and left to run, because the test still has to fill in the dialog it
        // opens. Waiting for the task here would stop before the form could be sent.
        detach(panel->openReport(), lcUi);
        DialogOverlay* dialog = openDialog(&dora.window);
        QTest::mouseClick(dialog->findChild<QAbstractButton*>("report_harassment"), Qt::LeftButton);
        dialog->findChild<QPlainTextEdit*>("reportNote")->setPlainText(QStringLiteral("半夜骚扰"));
        dialog->findChild<QPushButton*>("reportSubmit")->click();
        QVERIFY(QTest::qWaitFor(
            [&] { return dora.toasts().contains("投诉已提交，我们会尽快处理"); }, kWait));

        // The service keeps a log of the requests it received, here narrowed to the report path.
        // Exactly one entry shows that the form was sent once. This count relies on no other test
        // in this class sending a report.
        const auto log =
            service->control("GET", QStringLiteral("requests?path=/api/reports/submit"));
        const QJsonArray requests = log.body.value("data").toObject().value("requests").toArray();
        QCOMPARE(requests.size(), 1);
        const QJsonObject sent = requests.first().toObject();
        QCOMPARE(sent.value("status").toInt(), 200);
        const QJsonObject body = sent.value("body").toObject();
        QCOMPARE(body.value("type").toString(), QStringLiteral("harassment"));
        QCOMPARE(body.value("reason").toString(), QStringLiteral("半夜骚扰"));
        // Going through QVariant accepts the id as a JSON number or as a string, so 7 and "7" both
        // compare equal to the account's id.
        QCOMPARE(body.value("reportedUserId").toVariant().toString(), QString::number(b.userId));
    }

    void aClearedChatStaysClearedAfterARestart() {
        const auto a = account("fay");
        const auto b = account("gus");
        QVERIFY(a.valid() && b.valid());
        QVERIFY(service->befriend(a.userId, b.userId));
        // Both keys mean the same private chat, seen from either side: each one carries the id of
        // the other person.
        const ChatKey withGus{false, QString::number(b.userId)};
        const ChatKey withFay{false, QString::number(a.userId)};
        {
            // The block is what makes the restart. At its end the first client goes, with its
            // window, its graph and the messages it held, so the client below can only show what
            // it loads anew.
            Client fay(a);
            ChatController* chat = fay.graph->notifier(chatControllerProvider(withGus));
            QVERIFY(QTest::qWaitFor([&] { return !chat->state().loading; }, kWait));
            chat->send(QStringLiteral("one"));
            chat->send(QStringLiteral("two"));
            // Both messages must be held under their final ids before the chat is cleared.
            // Clearing earlier could leave one still on its way, and it would turn up after the
            // clear.
            QVERIFY(QTest::qWaitFor(
                [&] { return hasMessage(chat, "one") && hasMessage(chat, "two"); }, kWait));

            // The panel keeps the clear function and may outlive the controller, so the function
            // holds a guarded pointer that turns null when the controller is destroyed. The
            // capture lives in the lambda object and not in the coroutine, so that object must
            // exist until the task has finished.
            QPointer<ChatController> controller = chat;
            ChatInfoPanel* panel = fay.panel(withGus.targetId, false, QStringLiteral("gus"),
                                             [controller]() -> QCoro::Task<> {
                                                 if (controller) co_await controller->clear();
                                             });
            QTest::mouseClick(panel->clearItem(), Qt::LeftButton);
            openDialog(&fay.window)->done(1);
            QVERIFY(
                QTest::qWaitFor([&] { return fay.toasts().contains("已清空聊天内容"); }, kWait));
            QVERIFY(chat->state().messages.isEmpty());
        }
        // A client started afresh loads the chat from the service: still
        // empty for fay, untouched for gus.
        Client fay(a), gus(b);
        ChatController* again = fay.graph->notifier(chatControllerProvider(withGus));
        ChatController* his = gus.graph->notifier(chatControllerProvider(withFay));
        // Waiting for both chats to finish loading gives the empty list below its meaning, since a
        // chat that is still loading could be empty too. Gus must keep both messages: clearing
        // applies to the side of the one who did it.
        QVERIFY(QTest::qWaitFor([&] { return !again->state().loading && !his->state().loading; },
                                kWait));
        QVERIFY(again->state().messages.isEmpty());
        QVERIFY(hasMessage(his, "one") && hasMessage(his, "two"));
    }
};

QTEST_MAIN(GroupMembersE2eTest)
#include "group_members_e2e_test.moc"
