// Three signed-in home shells in one process against the reference service:
// a group made from the add menu without a name, seen by every member in
// the groups tab under their own segment, and a chat in it.

#include <QtTest>

#include <QMenu>
#include <QPushButton>

#include <memory>

#include "app/home_shell.h"
#include "core/utils/log_categories.h"
#include "features/chat/chat_controller.h"
#include "features/conversations/views/add_menu_button.h"
#include "features/conversations/views/conversation_list_pane.h"
#include "features/groups/views/create_group_dialog.h"
#include "features/groups/views/group_tile.h"
#include "features/groups/views/groups_list_pane.h"
#include "quiet_offscreen.h"
#include "shell_window.h"
#include "state/chat_providers.h"
#include "state/groups_providers.h"
#include "state/home_providers.h"
#include "support/fake_window_host.h"
#include "support/messaging_client.h"
#include "support/reference_service.h"
#include "support/stored_session.h"
#include "support/test_helpers.h"

using namespace talvek;
using talvek::test::ReferenceService;
using talvek::test::withContent;

namespace {

constexpr int kWait = 15000;

// One signed-in window: a session restored from storage, as after a restart.
struct Window : test::ShellWindow {
    using ShellWindow::ShellWindow;
    // The groups tab is built after the window's first frame, or at once
    // when asked for (as switching to it does): a look before that frame
    // asks for it.
    GroupsListPane* groups() const {
        return qobject_cast<GroupsListPane*>(shell->mainArea()->row(2)->left());
    }
    // The names of the group tiles the groups tab shows in a segment.
    QStringList tilesIn(int segment) const {
        graph->notifier(groupsTabProvider)->set(segment);
        graph->flush();
        QStringList out;
        for (GroupTile* t : groups()->tiles()) {
            out << t->group().name + QStringLiteral(" (%1)").arg(t->group().memberCount);
        }
        return out;
    }
    ChatController* groupChat(const QString& groupId) const {
        return graph->notifier(chatControllerProvider(ChatKey{true, groupId}));
    }
    bool listsGroupChat(const QString& groupId) const {
        const auto state = graph->read(conversationsProvider);
        if (const auto* list = state.valueOrNull()) {
            for (const Conversation& c : *list) {
                if (c.isGroup && c.targetId == groupId) return true;
            }
        }
        return false;
    }
};

}  // namespace

class GroupsE2eTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ReferenceService> service;

    ReferenceService::Account account(const QString& name) { return service->createSignedIn(name); }

private slots:
    void initTestCase() {
        test::quietOffscreen();
        TALVEK_NEED_REFERENCE_SERVICE();
        service = std::make_unique<ReferenceService>();
        QVERIFY2(service->start(), qPrintable(service->errorString()));
        qputenv("TALVEK_SERVICE_URL", service->baseUrl().toString().toUtf8());
    }
    void cleanupTestCase() { service.reset(); }

    void aGroupWithoutANameIsSeenByAllAndChattedIn() {
        const auto a = account(QStringLiteral("alice")), b = account(QStringLiteral("bob")),
                   c = account(QStringLiteral("carol"));
        QVERIFY(a.valid() && b.valid() && c.valid());
        QVERIFY(service->befriend(a.userId, b.userId));
        QVERIFY(service->befriend(a.userId, c.userId));
        Window alice(a), bob(b), carol(c);
        for (Window* w : {&alice, &bob, &carol}) {
            QVERIFY(
                QTest::qWaitFor([&] { return w->graph->read(groupsProvider).isData(); }, kWait));
            QCOMPARE(w->tilesIn(0), QStringList());
        }

        // Alice picks bob and carol from the add menu's "发起群聊" and types no name.
        auto* chats = alice.shell->findChild<ConversationListPane*>();
        QMenu* menu = chats->addButton()->buildMenu();
        menu->findChild<QAction*>(QStringLiteral("group"))->trigger();
        auto* dialog = alice.shell->findChild<CreateGroupDialog*>();
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitFor([&] { return dialog->rows().size() == 2; }, kWait));
        dialog->toggle(bob.id());
        dialog->toggle(carol.id());
        dialog->confirmButton()->click();

        // Her chats tab opens the new group's chat, named after them.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto open = alice.graph->read(selectedConversationProvider);
                return open && open->isGroup;
            },
            kWait));
        const Conversation opened = *alice.graph->read(selectedConversationProvider);
        QCOMPARE(opened.title, std::optional<QString>("bob、carol"));
        QCOMPARE(opened.id, "group_" + opened.targetId);
        QCOMPARE(alice.graph->read(railTabProvider), 0);
        const QString groupId = opened.targetId;
        QVERIFY(QTest::qWaitFor([&] { return alice.listsGroupChat(groupId); }, kWait));

        // Each sees it under their own segment once the groups tab reloads.
        QVERIFY(QTest::qWaitFor([&] { return alice.tilesIn(0) == QStringList{"bob、carol (3)"}; },
                                kWait));
        QCOMPARE(alice.tilesIn(2), QStringList());
        for (Window* w : {&bob, &carol}) {
            detach(w->graph->notifier(groupsProvider)->refresh(), lcUi);
            QVERIFY(QTest::qWaitFor([&] { return w->tilesIn(2) == QStringList{"bob、carol (3)"}; },
                                    kWait));
            QCOMPARE(w->tilesIn(0), QStringList());
            QCOMPARE(w->tilesIn(1), QStringList());
        }

        // They chat in it: every member's chat gets every message.
        alice.groupChat(groupId)->send(QStringLiteral("hi both"));
        QVERIFY(
            QTest::qWaitFor([&] { return withContent(bob.groupChat(groupId), "hi both"); }, kWait));
        QVERIFY(QTest::qWaitFor([&] { return withContent(carol.groupChat(groupId), "hi both"); },
                                kWait));
        bob.groupChat(groupId)->send(QStringLiteral("hello from bob"));
        QVERIFY(QTest::qWaitFor(
            [&] { return withContent(alice.groupChat(groupId), "hello from bob"); }, kWait));
        QVERIFY(QTest::qWaitFor(
            [&] { return withContent(carol.groupChat(groupId), "hello from bob"); }, kWait));
        const Message* incoming = withContent(carol.groupChat(groupId), "hello from bob");
        QCOMPARE(incoming->senderId, bob.id());
        QVERIFY(!incoming->isMine);
    }
};

QTEST_MAIN(GroupsE2eTest)
#include "groups_e2e_test.moc"
