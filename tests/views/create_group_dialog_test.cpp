// The create-group dialog: the friend picker and its search, the selection
// and its count, the default name, the creation with its states, and the
// way into the new group's chat.

#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/network/api_exception.h"
#include "core/utils/log_categories.h"
#include "features/groups/views/create_group_dialog.h"
#include "shared_ui/dialog_overlay.h"
#include "shared_ui/toast.h"
#include "shared_ui/view_clock.h"
#include "view_fixture.h"

#include "quiet_offscreen.h"

using namespace talvek;
using namespace talvek::test;

namespace {

// Lists the messages of the toasts on screen under the window. Hidden ones that still exist as
// children are skipped, so comparing the whole list also proves that no second toast is showing.
QStringList toasts(QWidget* window) {
    QStringList out;
    for (Toast* t : window->findChildren<Toast*>()) {
        if (t->isVisible()) out << t->message();
    }
    return out;
}

// Wraps the text in an exception_ptr without throwing, ready for the fail() of a pending call. The
// text must be UTF-8, since the messages are Chinese.
std::exception_ptr failure(const char* text) {
    return std::make_exception_ptr(ApiException(QString::fromUtf8(text)));
}

// Ids come from the position, starting at 1: {"Alice", "Bob", "alina"} gives u1, u2 and u3. A
// later list that keeps the same leading names therefore keeps their ids, which the refresh test
// needs.
QList<Friend> people(const QStringList& names) {
    QList<Friend> out;
    for (int i = 0; i < names.size(); ++i)
        out << person(QStringLiteral("u%1").arg(i + 1), names[i]);
    return out;
}

// The dialog open in a window of its own, in virtual time.
struct Dialog {
    // Declared before the window so that it is destroyed after it: the window has been given a
    // pointer to this fixture's clock.
    ViewFixture f;
    QWidget window;
    // Turns null by itself when the dialog is deleted, which is what closed() looks at.
    QPointer<CreateGroupDialog> dialog;

    // Passing nullopt leaves the friends request unanswered, so a test can watch the loading state
    // and answer or fail the call itself.
    explicit Dialog(const std::optional<QList<Friend>>& friends = people({"甲", "乙", "丙",
                                                                          "丁"})) {
        setViewClock(&window, &f.clock);
        window.resize(1000, 760);
        window.show();
        dialog = CreateGroupDialog::open(*f.graph, &window);
        f.graph->flush();
        if (friends) f.answerFriends(*friends);
    }
    QStringList rowNames() const {
        QStringList out;
        for (FriendPickRow* r : dialog->rows()) out << r->person().displayName();
        return out;
    }
    // Clicks the first row with this display name, as a user would, so a second call for the same
    // name unticks it. The name must be among the rows the current search shows.
    void tick(const QString& name) {
        for (FriendPickRow* r : dialog->rows()) {
            if (r->person().displayName() == name) {
                QTest::mouseClick(r, Qt::LeftButton);
                return;
            }
        }
        // QFAIL returns from this helper only: the test is marked as failed, but its remaining
        // lines still run.
        QFAIL(qPrintable("no row " + name));
    }
    void confirm() {
        dialog->confirmButton()->click();
        f.graph->flush();
    }
    // The overlay goes once the event loop deletes it.
    bool closed() {
        // A deleteLater() takes effect when its event is delivered, and no event loop runs here.
        // Without this line the pointer would still be set after a correct close.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !dialog && !openDialog(&window);
    }
};

}  // namespace

class CreateGroupDialogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { talvek::test::quietOffscreen(); }

    void theDefaultName_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one") << QStringList{"甲"} << "甲";
        QTest::newRow("first three only") << QStringList{"甲", "乙", "丙", "丁"} << "甲、乙、丙";
        // 8 + 1 + 8 + 1 + 7 = 25 characters: the first 20 and an ellipsis.
        QTest::newRow("cut at 20")
            << QStringList{"abcdefgh", "ijklmnop", "qrstuvw"} << "abcdefgh、ijklmnop、qr…";
        // 9 + 1 + 10 = 20 characters, the separator included: the limit itself is not cut and gets
        // no ellipsis.
        QTest::newRow("exactly 20 stays")
            << QStringList{"abcdefghi", "jklmnopqrs"} << "abcdefghi、jklmnopqrs";
        // Emoji count once and are never halved at the cut.
        QTest::newRow("emoji at the cut")
            << QStringList{"😀😀😀😀😀😀😀😀😀😀", "😀😀😀😀😀😀😀😀😀😀"}
            << "😀😀😀😀😀😀😀😀😀😀、😀😀😀😀😀😀😀😀😀…";
    }
    void theDefaultName() {
        QFETCH(QStringList, names);
        QFETCH(QString, expected);
        const QString name = defaultGroupName(people(names));
        QCOMPARE(name, expected);
        // An emoji takes two UTF-16 units, so a name ending in a high surrogate would have lost
        // half of one. The emptiness check comes first because back() must not be called on an
        // empty string.
        QVERIFY(!name.isEmpty() && !name.back().isHighSurrogate());
    }

    void listStates() {
        // Without an answer the friends call is still pending, so it can be failed by hand below.
        Dialog d(std::nullopt);
        QCOMPARE(d.dialog->shows(), CreateGroupDialog::Shows::loading);
        d.f.friendApi->friendsCalls.last()->result.fail(failure("网络不可用"));
        d.f.graph->flush();
        QCOMPARE(d.dialog->shows(), CreateGroupDialog::Shows::error);
        QCOMPARE(d.dialog->errorText(), QStringLiteral("加载好友失败：网络不可用"));
    }

    void searchKeepsTheSelectionAndTheCountCountsIds() {
        Dialog d(people({"Alice", "Bob", "alina"}));
        QCOMPARE(d.dialog->countText(), QStringLiteral("已选择0个联系人"));
        QVERIFY(d.dialog->cellNames().isEmpty());

        // Blanks around the search and its case are ignored: "  AL " matches Alice and alina but
        // not Bob.
        d.dialog->searchField()->setText(QStringLiteral("  AL "));
        QCOMPARE(d.rowNames(), (QStringList{"Alice", "alina"}));
        d.tick("alina");
        // A search that hides every row must not drop the tick on alina; clearing it below has to
        // show her row checked again.
        d.dialog->searchField()->setText(QStringLiteral("nobody"));
        QVERIFY(d.dialog->rows().isEmpty());
        d.dialog->searchField()->clear();
        QCOMPARE(d.rowNames(), (QStringList{"Alice", "Bob", "alina"}));
        QVERIFY(d.dialog->rows()[2]->isChecked());
        d.tick("Bob");
        // The ids follow the order of ticking, alina (u3) before Bob (u2), unlike the cells below.
        QCOMPARE(d.dialog->selectedIds(), (QStringList{"u3", "u2"}));
        // Cells in the friend list's order.
        QCOMPARE(d.dialog->cellNames(), (QStringList{"Bob", "alina"}));
        QCOMPARE(d.dialog->countText(), QStringLiteral("已选择2个联系人"));

        // Clicking again unticks.
        d.tick("Bob");
        QCOMPARE(d.dialog->selectedIds(), QStringList{"u3"});

        // A selected friend who leaves the list keeps counting but shows no cell.
        detach(d.f.graph->notifier(friendsProvider)->silentRefresh(), lcUi);
        // The new list holds u1 and u2 only, while u3 is still selected. The count reads the ids
        // and stays at 1; a cell needs the friend's entry and disappears.
        d.f.answerFriends(people({"Alice", "Bob"}));
        QCOMPARE(d.dialog->countText(), QStringLiteral("已选择1个联系人"));
        QVERIFY(d.dialog->cellNames().isEmpty());
    }

    // The official account is a friend of everyone and takes part in no
    // group: it is not offered.
    void theOfficialAccountIsNotOffered() {
        QList<Friend> friends = people({"岚舟团队", "Bob"});
        // Changes the first entry only, so one of the two rows has to go and Bob's has to stay.
        friends[0].talvekId = QStringLiteral("0000001");
        Dialog d(friends);
        QCOMPARE(d.rowNames(), QStringList{"Bob"});
    }

    void nothingSelectedMakesNoCall() {
        Dialog d;
        // click() does nothing on a disabled button, so the toast below also proves that the
        // button stays enabled with an empty selection.
        d.confirm();
        QVERIFY(d.f.groupApi->createCalls.isEmpty());
        QCOMPARE(toasts(&d.window), QStringList{"请至少选择一位联系人"});
        QVERIFY(d.dialog);
    }

    void theNameSent_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::newRow("empty: default in list order") << ""
                                                      << "甲、乙、丙";
        QTest::newRow("blanks count as empty") << "   "
                                               << "甲、乙、丙";
        QTest::newRow("typed, trimmed") << "  周末爬山  "
                                        << "周末爬山";
    }
    void theNameSent() {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        // All four friends are ticked below, but the default name takes the first three of the
        // list, 甲、乙、丙, although 丁 is ticked first.
        Dialog d;
        // Ticked in another order than the list's.
        for (const char* n : {"丁", "丙", "甲", "乙"}) d.tick(QString::fromUtf8(n));
        d.dialog->nameField()->setText(typed);
        d.confirm();
        QCOMPARE(d.f.groupApi->createCalls.size(), 1);
        QCOMPARE(d.f.groupApi->createCalls[0]->name, sent);
        // Every selected id, in the order of ticking.
        QCOMPARE(d.f.groupApi->createCalls[0]->memberIds, (QStringList{"u4", "u3", "u1", "u2"}));
    }

    void creatingOpensTheNewChat() {
        Dialog d;
        // The home shell has loaded the groups and the conversations.
        d.f.graph->notifier(groupsProvider);
        // The first loads are answered here so that the calls counted after the creation are
        // reloads.
        d.f.answerGroups({});
        d.f.graph->notifier(conversationsProvider);
        d.f.answerConversations({});
        d.tick("甲");
        d.tick("乙");
        d.confirm();
        // The create call has been made but not resolved, so the dialog is held in its submitting
        // state until resolve() below.
        QVERIFY(d.dialog->isSubmitting());
        QVERIFY(!d.dialog->cancelButton()->isEnabled());
        QVERIFY(!d.dialog->confirmButton()->isEnabled());
        // Neither button does anything meanwhile.
        d.dialog->cancelButton()->click();
        d.dialog->confirmButton()->click();
        QVERIFY(!d.closed());
        QCOMPARE(d.f.groupApi->createCalls.size(), 1);

        // Taken just before the answer, so the + 1 below measures what the creation alone sets
        // off.
        const auto listLoads = d.f.groupApi->groupsCalls.size();
        const auto chatLoads = d.f.api->conversationCalls.size();
        Group g;
        g.id = QStringLiteral("g7");
        g.name = QStringLiteral("甲、乙");
        g.memberCount = 3;
        g.myRole = GroupRole::owner;
        d.f.groupApi->createCalls[0]->result.resolve(g);
        d.f.graph->flush();

        QVERIFY(d.closed());
        QCOMPARE(d.f.groupApi->groupsCalls.size(), listLoads + 1);  // the groups reload
        // The reload is left unanswered, which shows that the chat opens without waiting for the
        // new list.
        QVERIFY(d.f.graph->read(groupsProvider).isLoading());
        QCOMPARE(d.f.api->conversationCalls.size(), chatLoads + 1);  // and the conversations
        const auto open = d.f.graph->read(selectedConversationProvider);
        QVERIFY(open);
        // The conversation id is the group's id behind a "group_" prefix: g7 becomes group_g7.
        QCOMPARE(open->id, QStringLiteral("group_g7"));
        QCOMPARE(open->title, std::optional<QString>("甲、乙"));
        QVERIFY(open->isGroup);
        QCOMPARE(d.f.graph->read(railTabProvider), 0);
        QCOMPARE(toasts(&d.window), QStringList{"群聊创建成功"});
    }

    void aCreationWithoutAGroupOpensNoChat() {
        Dialog d;
        // Starts on another tab than 0, the one a new chat switches to, so an unwanted switch
        // would show.
        d.f.graph->notifier(railTabProvider)->set(2);
        d.tick("甲");
        d.confirm();
        // The call succeeds but brings no group. The dialog still closes and reports success;
        // there is just no chat to open.
        d.f.groupApi->createCalls[0]->result.resolve(std::nullopt);
        d.f.graph->flush();
        QVERIFY(d.closed());
        QVERIFY(!d.f.graph->read(selectedConversationProvider));
        QCOMPARE(d.f.graph->read(railTabProvider), 2);
        QCOMPARE(toasts(&d.window), QStringList{"群聊创建成功"});
    }

    void aFailedCreationKeepsEverythingForAnotherTry() {
        Dialog d;
        d.tick("乙");
        d.dialog->nameField()->setText(QStringLiteral("Team"));
        d.confirm();
        // The server's message must reach the toast behind the "创建失败：" prefix, and the selection,
        // the typed name and the buttons must be ready for a second attempt.
        d.f.groupApi->createCalls[0]->result.fail(failure("群聊数量已达上限"));
        d.f.graph->flush();
        QVERIFY(d.dialog);
        QVERIFY(!d.dialog->isSubmitting());
        QVERIFY(d.dialog->confirmButton()->isEnabled());
        QCOMPARE(d.dialog->confirmButton()->text(), QStringLiteral("确定"));
        QCOMPARE(toasts(&d.window), QStringList{"创建失败：群聊数量已达上限"});
        QCOMPARE(d.dialog->selectedIds(), QStringList{"u2"});
        QCOMPARE(d.dialog->nameField()->text(), QStringLiteral("Team"));
        // A first load of the groups is tolerated; a second call would be a reload, which belongs
        // to a successful creation.
        QVERIFY(d.f.groupApi->groupsCalls.size() <= 1);  // no reload
    }

    void cancelCloses() {
        Dialog d;
        d.dialog->cancelButton()->click();
        QVERIFY(d.closed());
    }
};

// Creates the QApplication that widgets need. The .moc include below is required because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(CreateGroupDialogTest)
#include "create_group_dialog_test.moc"
