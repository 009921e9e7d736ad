// The profile card opened from a chat: what it shows before and after the
// lookup, the remark, copying the account number, deleting and blocking.

#include <QtTest>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/network/api_exception.h"
#include "core/utils/log_categories.h"
#include "features/contacts/views/profile_dialog.h"
#include "shared_ui/dialog_overlay.h"
#include "shared_ui/icon_button.h"
#include "shared_ui/toast.h"
#include "shared_ui/view_clock.h"
#include "view_fixture.h"

#include "quiet_offscreen.h"

using namespace talvek;
using namespace talvek::test;

namespace {

// Opens the profile card over a plain window and takes it through lookup, remark, copy, message,
// delete and block. `Card` prepares each test by loading the conversation and friend lists before
// a card is opened. Calls to the fake friend API stay pending until the test resolves or fails
// them, so the card can be checked before and after each answer; a flush of the graph then passes
// the change on. editRemark() and removeFriend() are started detached because they wait for a
// dialog that the test itself answers next.
QStringList toasts(QWidget* window) {
    QStringList out;
    for (Toast* t : window->findChildren<Toast*>()) {
        if (t->isVisible()) out << t->message();
    }
    return out;
}

// Wrapped as an exception_ptr for the fake's fail(). The text comes back in toasts, as "不是好友" does
// in "删除失败：不是好友".
std::exception_ptr failure(const char* text) {
    return std::make_exception_ptr(ApiException(QString::fromUtf8(text)));
}

// `window` is declared after `f` and so destroyed before it: the widgets go while the graph they
// use still exists.
struct Card {
    ViewFixture f;
    QWidget window;
    // Stays null when open() turns the id down.
    ProfileDialog* card = nullptr;

    explicit Card(const QList<Friend>& friends = {}, const QList<Conversation>& chats = {}) {
        // Toasts are timed by the fixture's clock, which moves only when told to, so they do not
        // expire during real waits.
        setViewClock(&window, &f.clock);
        window.resize(1000, 760);
        window.show();
        // The conversation list and the friend list are loaded.
        f.graph->notifier(conversationsProvider);
        // The answer follows the notifier() call, which starts the load; before it there is no
        // pending call to answer.
        f.answerConversations(chats);
        f.graph->notifier(friendsProvider);
        f.answerFriends(friends);
    }
    void open(const QString& id, const QString& name = QStringLiteral("Fallback")) {
        card = ProfileDialog::open(*f.graph, &window, id, name, QStringLiteral("/a/fallback.png"));
    }
    void answerDetail(const Friend& profile) {
        // The newest lookup, as a test may open more than one card.
        f.friendApi->detailCalls.last()->result.resolve(profile);
        f.graph->flush();
    }
    // Answers the confirmation or remark dialog on top.
    void answerDialog(int result) {
        DialogOverlay* d = openDialog(&window);
        // The card sits two parents below its own overlay. The check catches the case where no
        // further dialog opened and the card itself would be answered.
        QVERIFY(d && d != card->parentWidget()->parentWidget());
        // The tests pass 0 to cancel and 1 to confirm.
        d->done(result);
    }
};

}  // namespace

class ProfileDialogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { talvek::test::quietOffscreen(); }

    void blankIdOpensNothing() {
        Card c;
        c.open(QStringLiteral("  "));
        // An id of blanks counts as none, so there is neither a card nor an overlay.
        QVERIFY(!c.card);
        QVERIFY(!openDialog(&c.window));
    }

    void strangerWhoseLookupFailsShowsTheFallback() {
        Card c;
        c.open(QStringLiteral("u9"), QStringLiteral("Zed"));
        c.f.friendApi->detailCalls.last()->result.fail(failure("not found"));
        c.f.graph->flush();
        QCOMPARE(c.card->shownName(), QStringLiteral("Zed"));
        QCOMPARE(c.card->shownAvatar(), std::optional<QString>(QStringLiteral("/a/fallback.png")));
        // With no account number known, the id stands in for it.
        QCOMPARE(c.card->shownAccount(), QStringLiteral("u9"));
        QCOMPARE(c.card->remarkRow()->shownText(), QStringLiteral("点击添加备注"));
        QCOMPARE(c.card->signatureRow()->shownText(), QStringLiteral("暂无签名"));
        // isVisibleTo() asks about the line's own hidden state, whatever the state of the window
        // around it.
        QVERIFY(!c.card->ipLine()->isVisibleTo(c.card));
        // The fallback never makes anyone official, even the number 1.
        c.open(QStringLiteral("1"), QStringLiteral("One"));
        QVERIFY(!c.card->showsOfficialBadge());
    }

    void friendShownAtOnceThenTheLookup() {
        Friend team = person("u1", "岚舟团队");
        // This account number brings the badge below; in the test above, the bare id "1" does not.
        team.talvekId = QStringLiteral("0000001");
        team.signature = QStringLiteral("官方账号");
        Card c({team});
        c.open(QStringLiteral("u1"));
        // Checked before the lookup is answered, so these values come from the loaded friend list.
        QCOMPARE(c.card->shownName(), QStringLiteral("岚舟团队"));
        QVERIFY(c.card->showsOfficialBadge());
        QCOMPARE(c.card->shownAccount(), QStringLiteral("0000001"));
        Friend looked = team;
        looked.ipCity = QStringLiteral("浙江");
        looked.remark = QStringLiteral("客服");
        c.answerDetail(looked);
        // The remark goes before the nickname: the same friend changes from "岚舟团队" to "客服".
        QCOMPARE(c.card->shownName(), QStringLiteral("客服"));
        QCOMPARE(c.card->ipLine()->text(), QStringLiteral("IP属地：浙江"));
        QCOMPARE(c.card->remarkRow()->shownText(), QStringLiteral("客服"));

        c.card->copyButton()->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("0000001"));
        QCOMPARE(toasts(&c.window), QStringList{"已复制"});
    }

    // Three edits on one card. The fake keeps its recorded calls, so the expected count goes 0, 1,
    // 2.
    void remarkEditing() {
        Friend bo = person("u2", "Bo");
        bo.remark = QStringLiteral("Bobby");
        Card c({bo});
        c.open(QStringLiteral("u2"));
        c.answerDetail(bo);
        // Cancelled: nothing sent.
        detach(c.card->editRemark(), lcUi);
        c.answerDialog(0);
        // That nothing is sent cannot be waited for, so the event loop gets 20 ms in which a wrong
        // call would show up.
        QTest::qWait(20);
        QVERIFY(c.f.friendApi->plainNames().isEmpty());

        // Blanks clear the remark.
        detach(c.card->editRemark(), lcUi);
        auto* field = openDialog(&c.window)->findChild<QLineEdit*>("remarkField");
        QCOMPARE(field->text(), QStringLiteral("Bobby"));
        field->setText(QStringLiteral("   "));
        QTest::keyClick(field, Qt::Key_Return);
        // The name ends in a space because the remark after it is empty: three blanks were trimmed
        // to nothing.
        QTRY_COMPARE(c.f.friendApi->plainNames(), QStringList{"remark u2 "});
        c.f.friendApi->pendingPlain()->result.resolve(true);
        c.f.graph->flush();
        QVERIFY(c.card->remarkRow()->showsPlaceholder());

        // A failure keeps the shown remark and says why.
        detach(c.card->editRemark(), lcUi);
        openDialog(&c.window)->findChild<QLineEdit*>("remarkField")->setText("New");
        c.answerDialog(1);
        QTRY_COMPARE(c.f.friendApi->plainNames().size(), 2);
        c.f.friendApi->pendingPlain()->result.fail(failure("网络不可用"));
        c.f.graph->flush();
        // The remark was cleared in the step before, so keeping it means the placeholder is still
        // there and not "New".
        QVERIFY(c.card->remarkRow()->showsPlaceholder());
        QVERIFY(toasts(&c.window).contains(QStringLiteral("备注设置失败：网络不可用")));
    }

    void aSavedRemarkRetitlesTheChatAndSendMessageOpensIt() {
        Friend bo = person("u2", "Bo");
        Card c({bo}, {conversation("private_u2", "u2", "Bo")});
        // Starts on another tab, so the switch to tab 0 at the end can be seen.
        c.f.graph->notifier(railTabProvider)->set(1);
        c.open(QStringLiteral("u2"));
        c.answerDetail(bo);
        detach(c.card->editRemark(), lcUi);
        openDialog(&c.window)->findChild<QLineEdit*>("remarkField")->setText(" Bobby ");
        c.answerDialog(1);
        QTRY_COMPARE(c.f.friendApi->plainNames(), QStringList{"remark u2 Bobby"});
        c.f.friendApi->pendingPlain()->result.resolve(true);
        c.f.graph->flush();
        QCOMPARE(c.card->remarkRow()->shownText(), QStringLiteral("Bobby"));
        QCOMPARE(c.card->shownName(), QStringLiteral("Bobby"));
        // The conversation list is not answered again in this test, so the new title is set
        // locally once the remark is saved.
        QCOMPARE(c.f.graph->read(conversationsProvider).value()->first().title,
                 std::optional<QString>(QStringLiteral("Bobby")));

        // "发送消息" closes the card and opens the chat under the shown name.
        c.card->sendMessageButton()->click();
        c.f.graph->flush();
        const auto selected = c.f.graph->read(selectedConversationProvider);
        QVERIFY(selected);
        QCOMPARE(selected->id, QStringLiteral("private_u2"));
        QCOMPARE(selected->targetId, QStringLiteral("u2"));
        QCOMPARE(selected->title, std::optional<QString>(QStringLiteral("Bobby")));
        QCOMPARE(c.f.graph->read(railTabProvider), 0);
        QTRY_VERIFY(!openDialog(&c.window));
    }

    void deletingOrBlocking_data() {
        QTest::addColumn<bool>("block");
        QTest::addColumn<QString>("openChatWith");
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("selectionKept");
        QTest::addColumn<QString>("toast");
        // Deleting the person whose chat is open clears the selection; blocking u2 while the chat
        // with u7 is open leaves it alone.
        QTest::newRow("delete the open chat's friend") << false << "u2"
                                                       << "delete u2" << false << "已删除好友";
        QTest::newRow("block someone else than the open chat") << true << "u7"
                                                               << "block u2" << true << "已拉黑";
    }
    void deletingOrBlocking() {
        QFETCH(bool, block);
        QFETCH(QString, openChatWith);
        QFETCH(QString, call);
        QFETCH(bool, selectionKept);
        QFETCH(QString, toast);
        Card c({person("u2", "Bo")});
        c.f.graph->notifier(selectedConversationProvider)
            ->set(conversation("private_" + openChatWith, openChatWith, "x"));
        c.open(QStringLiteral("u2"));
        detach(c.card->removeFriend(block), lcUi);
        c.answerDialog(1);
        QTRY_COMPARE(c.f.friendApi->plainNames(), QStringList{call});
        c.f.friendApi->pendingPlain()->result.resolve(true);
        // After the call succeeds both lists are loaded again; here they come back empty.
        c.f.answerFriends({});
        c.f.answerConversations({});
        QTRY_COMPARE(toasts(&c.window), QStringList{toast});
        QCOMPARE(c.f.graph->read(selectedConversationProvider).has_value(), selectionKept);
        QVERIFY(!openDialog(&c.window));
    }

    void aFailedDeleteKeepsTheCard() {
        Card c({person("u2", "Bo")});
        c.open(QStringLiteral("u2"));
        detach(c.card->removeFriend(false), lcUi);
        c.answerDialog(1);
        QTRY_COMPARE(c.f.friendApi->plainNames().size(), 1);
        c.f.friendApi->pendingPlain()->result.fail(failure("不是好友"));
        c.f.graph->flush();
        QCOMPARE(toasts(&c.window), QStringList{"删除失败：不是好友"});
        // The confirmation has been answered, so the dialog still found is the card.
        QVERIFY(openDialog(&c.window));
    }
};

QTEST_MAIN(ProfileDialogTest)
#include "profile_dialog_test.moc"
