// The add-friend dialog: the search in its states, the row actions, the
// request dialog with its message and remark, and opening a chat.

#include <QtTest>

#include <QLineEdit>
#include <QPushButton>

#include "core/network/api_exception.h"
#include "features/contacts/pending_remark_store.h"
#include "features/contacts/views/add_friend_dialog.h"
#include "features/contacts/views/dialog_parts.h"
#include "shared_ui/dialog_overlay.h"
#include "shared_ui/icon_button.h"
#include "shared_ui/toast.h"
#include "shared_ui/view_clock.h"
#include "view_fixture.h"

#include "quiet_offscreen.h"

using namespace talvek;
using namespace talvek::test;

namespace {

// Hidden toasts are left out: one that has been dismissed can still sit in the widget tree, and
// counting it would break the exact list comparison in sendingARequest.
QStringList toasts(QWidget* window) {
    QStringList out;
    for (Toast* t : window->findChildren<Toast*>()) {
        if (t->isVisible()) out << t->message();
    }
    return out;
}

// Wraps the text in the exception type that the fake calls are failed with. The text is decoded as
// UTF-8 because the callers pass Chinese literals, and the search test expects it back after the
// "搜索失败：" prefix.
std::exception_ptr failure(const char* text) {
    return std::make_exception_ptr(ApiException(QString::fromUtf8(text)));
}

// The talvekId differs from the id on purpose, "u2" giving "9u2", so code that mixes up the two
// fields cannot pass by luck.
Friend user(const QString& id, const QString& name, bool isFriend = false) {
    Friend f = person(id, name);
    f.isFriend = isFriend;
    f.talvekId = QStringLiteral("9") + id;
    return f;
}

// The id "me" is also the key under which sendingARequest looks up the stored remarks, so the two
// must change together.
User me() {
    User u;
    u.id = QStringLiteral("me");
    u.nickname = QStringLiteral("Mia");
    return u;
}

// The dialog open in a window of its own, in virtual time, for a signed-in
// user.
struct Dialog {
    // Declared before the window so that it is destroyed after it: the widgets go away while the
    // graph and the clock they were given still exist.
    ViewFixture f{{}, me()};
    QWidget window;
    AddFriendDialog* dialog = nullptr;

    Dialog() {
        // Set before the dialog is opened, so whatever reads the window's clock during
        // construction already gets virtual time.
        setViewClock(&window, &f.clock);
        window.resize(1000, 760);
        // A child widget counts as visible only when its window is shown, and both toasts() and
        // requestDialog() filter on isVisible().
        window.show();
        dialog = AddFriendDialog::open(*f.graph, &window);
        f.graph->flush();
    }
    // The text stays in the field afterwards, which lets a later Return key repeat the same
    // search.
    void searchFor(const QString& text) {
        dialog->searchField()->setText(text);
        dialog->searchButton()->click();
    }
    // Answers the newest search only, and needs at least one to have been made. An older search
    // has to be resolved through its index in searchCalls. The flush lets the graph pass the
    // result on before a test reads the rows.
    void answerSearch(const QList<Friend>& found) {
        f.friendApi->searchCalls.last()->result.resolve(found);
        f.graph->flush();
    }
    // Gives "id:label" for each row in display order, such as "u2:添加", so one comparison checks
    // which users are shown, their order and their buttons.
    QStringList actions() const {
        QStringList out;
        for (UserResultRow* r : dialog->rows()) out << r->user().id + u':' + r->actionText();
        return out;
    }
    // Null when no row has that id. The tests dereference the result directly, so they ask only
    // for users they have just put in an answer.
    UserResultRow* row(const QString& id) const {
        for (UserResultRow* r : dialog->rows()) {
            if (r->user().id == id) return r;
        }
        return nullptr;
    }
    // Searches from the window, not from the add-friend dialog, and skips hidden ones so that a
    // request dialog already closed is not taken for an open one.
    AddRequestDialog* requestDialog() const {
        for (auto* d : window.findChildren<AddRequestDialog*>()) {
            if (d->isVisible()) return d;
        }
        return nullptr;
    }
};

}  // namespace

// Each test function, and each data row of sendingARequest, builds its own Dialog, so call counts
// start afresh and no test depends on another's order.
class AddFriendDialogTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once, before the first test function.
    void initTestCase() { talvek::test::quietOffscreen(); }

    void searchStates() {
        Dialog d;
        QCOMPARE(d.dialog->bodyState(), QStringLiteral("暂无内容"));
        // Blank: nothing is asked.
        d.searchFor(QStringLiteral("   "));
        QVERIFY(d.f.friendApi->searchCalls.isEmpty());
        QCOMPARE(d.dialog->bodyState(), QStringLiteral("暂无内容"));

        // The padding must be gone from the request itself, not just from what is displayed.
        d.searchFor(QStringLiteral(" 13800138000 "));
        QCOMPARE(d.f.friendApi->searchCalls.last()->argument, QStringLiteral("13800138000"));
        QCOMPARE(d.dialog->bodyState(), QStringLiteral("loading"));
        d.f.friendApi->searchCalls.last()->result.fail(failure("网络不可用"));
        QCOMPARE(d.dialog->bodyState(), QStringLiteral("搜索失败：网络不可用"));

        // Enter searches like the button.
        QTest::keyClick(d.dialog->searchField(), Qt::Key_Return);
        // The field still holds the number from the failed search, so this second call is also a
        // retry after an error.
        QCOMPARE(d.f.friendApi->searchCalls.size(), 2);
        d.answerSearch({});
        QCOMPARE(d.dialog->bodyState(), QStringLiteral("未找到用户"));

        // A slower earlier search does not overwrite a later one.
        d.searchFor(QStringLiteral("a"));
        d.searchFor(QStringLiteral("b"));
        d.answerSearch({user("u2", "Bo")});
        // Calls 0 and 1 were the phone number and its repeat, so index 2 is "a" and index 3 is
        // "b". "b" has been answered already; this late reply for "a" must leave Bo's row in
        // place.
        d.f.friendApi->searchCalls[2]->result.resolve({user("u1", "Al")});
        d.f.graph->flush();
        QCOMPARE(d.actions(), QStringList{"u2:添加"});
    }

    void rowActions() {
        Dialog d;
        d.searchFor(QStringLiteral("x"));
        // The reply's flag counts while the friend list is still loading.
        d.answerSearch({user("u1", "Ann", true), user("u2", "Bo"), user("u3", "Cy")});
        QCOMPARE(d.actions(), (QStringList{"u1:发消息", "u2:添加", "u3:添加"}));
        // Once the friend list arrives, a friend in it gets "发消息" too.
        d.f.answerFriends({person("u2", "Bo")});
        // Either source is enough: u1 is missing from the friend list yet keeps "发消息" through the
        // reply's flag, while u2 gets it from the list although its flag is false.
        QCOMPARE(d.actions(), (QStringList{"u1:发消息", "u2:发消息", "u3:添加"}));
    }

    // The tab decides only what is shown. A search made on the second tab is still sent, and its
    // result appears on returning to the first without a new answer.
    void groupTabShowsNothingButKeepsTheSearch() {
        Dialog d;
        QTest::mouseClick(d.dialog->tabBar()->tab(1), Qt::LeftButton);
        d.searchFor(QStringLiteral("x"));
        QCOMPARE(d.f.friendApi->searchCalls.size(), 1);
        d.answerSearch({user("u3", "Cy")});
        QCOMPARE(d.dialog->bodyState(), QStringLiteral("暂无内容"));
        QTest::mouseClick(d.dialog->tabBar()->tab(0), Qt::LeftButton);
        QCOMPARE(d.actions(), QStringList{"u3:添加"});
    }

    void sendingARequest_data() {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("remark");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("action");
        // Message and remark are filled in here to show that cancelling discards both: no call, no
        // stored remark, no toast.
        QTest::newRow("cancelled") << true << "hi"
                                   << "Cy" << false << ""
                                   << ""
                                   << ""
                                   << "添加";
        QTest::newRow("blank message and remark") << false << "   "
                                                  << "  " << false << "sendRequest u3"
                                                  << ""
                                                  << "好友申请已发送"
                                                  << "已申请";
        QTest::newRow("message and remark, trimmed")
            << false << " hi there "
            << " Cyrus " << false << "sendRequest u3 hi there"
            << "Cyrus"
            << "好友申请已发送"
            << "已申请";
        QTest::newRow("failed: no remark kept") << false << "hi"
                                                << "Cyrus" << true << "sendRequest u3 hi"
                                                << ""
                                                << "对方已是好友"
                                                << "添加";
    }
    void sendingARequest() {
        QFETCH(bool, cancel);
        QFETCH(QString, message);
        QFETCH(QString, remark);
        QFETCH(bool, fails);
        QFETCH(QString, call);
        QFETCH(QString, stored);
        QFETCH(QString, toast);
        QFETCH(QString, action);
        Dialog d;
        d.f.answerFriends({});
        d.searchFor(QStringLiteral("x"));
        d.answerSearch({user("u3", "Cy")});
        d.row("u3")->actionButton()->click();
        AddRequestDialog* ask = d.requestDialog();
        QVERIFY(ask);
        ask->messageField()->setText(message);
        ask->remarkField()->setText(remark);
        // Taken after the first friend list was answered and before the click, so the difference
        // measured below comes from this request alone. Only the "message and remark, trimmed" row
        // expects one more load.
        const auto friendLoads = d.f.friendApi->friendsCalls.size();
        (cancel ? ask->cancelButton() : ask->sendButton())->click();
        // The request dialog's answer comes back through the event loop.
        if (cancel) {
            // Nothing signals that a call was not made, so the event loop gets a short time in
            // which a wrong one could show up.
            QTest::qWait(20);
        } else {
            QTRY_VERIFY(!d.f.friendApi->plainCalls.isEmpty());
        }
        QCOMPARE(d.f.friendApi->plainNames(), call.isEmpty() ? QStringList{} : QStringList{call});
        if (auto pending = d.f.friendApi->pendingPlain()) {
            if (fails) {
                pending->result.fail(failure("对方已是好友"));
            } else {
                pending->result.resolve(true);
            }
            d.f.graph->flush();
        }
        // Remarks are kept per signed-in user, then by the other user's id. A missing entry reads
        // as an empty string, which is why the rows with nothing stored expect "".
        const auto remarks = d.f.graph->read(pendingRemarkStoreProvider)->all("me");
        QCOMPARE(remarks.value(QStringLiteral("u3")), stored);
        // A stored remark is tried at once by a quiet reload of the friends.
        QCOMPARE(d.f.friendApi->friendsCalls.size(), friendLoads + (stored.isEmpty() ? 0 : 1));
        QCOMPARE(toasts(&d.window), toast.isEmpty() ? QStringList{} : QStringList{toast});
        // After a failure the button must offer "添加" again, since only an accepted request counts
        // as "已申请".
        QCOMPARE(d.row("u3")->actionText(), action);
    }

    void openingAChatUsesTheFriendListsRecord() {
        Dialog d;
        // The remark exists only in the friend list's record; the search reply below has none. A
        // title of "Bobby" instead of "Bo" therefore proves which record was used.
        Friend bo = person("u2", "Bo");
        bo.remark = QStringLiteral("Bobby");
        d.f.answerFriends({bo});
        d.searchFor(QStringLiteral("x"));
        d.answerSearch({user("u2", "Bo")});
        d.row("u2")->actionButton()->click();
        d.f.graph->flush();
        const auto open = d.f.graph->read(selectedConversationProvider);
        // Stops the test here when no conversation was selected, before the lines below
        // dereference it.
        QVERIFY(open);
        QCOMPARE(open->id, QStringLiteral("private_u2"));
        QCOMPARE(open->title, std::optional<QString>(QStringLiteral("Bobby")));
        QCOMPARE(d.f.graph->read(railTabProvider), 0);
        QVERIFY(!openDialog(&d.window));
    }

    void headerButtonsClose() {
        Dialog d;
        // Checked first, as otherwise the final check would also pass if the dialog had never
        // opened.
        QVERIFY(openDialog(&d.window));
        d.dialog->header()->backButton()->click();
        QVERIFY(!openDialog(&d.window));
    }
};

QTEST_MAIN(AddFriendDialogTest)
#include "add_friend_dialog_test.moc"
