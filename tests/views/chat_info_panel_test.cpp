// The chat information panel: the account number, the two stored switches,
// clearing, reporting, and how the chat pane shows and hides it.

#include <QtTest>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/chat_info_dialogs.h"
#include "app/chat_info_items.h"
#include "app/chat_info_members.h"
#include "app/chat_info_panel.h"
#include "app/chat_pane.h"
#include "core/async/task.h"
#include "core/network/api_exception.h"
#include "features/chat/views/chat_header.h"
#include "features/chat/views/chat_view.h"
#include "features/contacts/views/profile_dialog.h"
#include "features/groups/views/group_members_dialog.h"
#include "shared_ui/avatar.h"
#include "shared_ui/dialog_overlay.h"
#include "shared_ui/icon_button.h"
#include "shared_ui/toast.h"
#include "shared_ui/view_clock.h"
#include "state/groups_providers.h"
#include "support/fake_group_api.h"
#include "support/fake_report_api.h"
#include "view_fixture.h"

#include "quiet_offscreen.h"

using namespace talvek;
using namespace talvek::test;

namespace {

// Gathers the texts of the toasts showing in a window. Hidden toasts may still hang in the object
// tree, so they are skipped; and since a widget counts as visible only inside a shown window, the
// window must be shown first.
QStringList toasts(QWidget* window) {
    QStringList out;
    for (Toast* t : window->findChildren<Toast*>()) {
        if (t->isVisible()) out << t->message();
    }
    return out;
}

// The number is stored exactly as given, so a case can pass none, blanks or a padded number and
// leave the trimming to the panel.
Friend withNumber(const QString& id, const QString& name, const std::optional<QString>& number) {
    Friend f = person(id, name);
    f.talvekId = number;
    return f;
}

// A window with the panel of one chat, built straight from its inputs.
struct Panel {
    // Both fakes must stay declared above the fixture: members are initialised in this order, and
    // the fixture's overrides copy these pointers while it is being built.
    std::shared_ptr<FakeReportApi> reports = std::make_shared<FakeReportApi>();
    std::shared_ptr<FakeGroupApi> groups = std::make_shared<FakeGroupApi>();
    // Declared before the window so that it is destroyed after it. The panel, a child of the
    // window, then goes while the graph it refers to still exists.
    ViewFixture f{{},
                  {},
                  {reportApiProvider.overrideWithValue(std::shared_ptr<ReportApi>(reports)),
                   groupApiProvider.overrideWithValue(std::shared_ptr<GroupApi>(groups))}};
    QWidget window;
    // Owned by the window as its child, yet replaced by hand in open(). A test that deletes it
    // must also set this to null, or the next open() would delete it a second time.
    ChatInfoPanel* panel = nullptr;
    // Counts the clears that were started: it goes up before the wait on the gate, so a clear
    // still held back is already included.
    int clears = 0;
    // While set, the clear waits for it.
    std::optional<Deferred<bool>> clearGate;

    // The friend list is requested and answered here, before any panel exists, so a panel made by
    // open() can find a friend's number at once.
    explicit Panel(const QList<Friend>& friends = {}) {
        setViewClock(&window, &f.clock);
        window.resize(900, 700);
        window.show();
        f.graph->notifier(friendsProvider);
        f.answerFriends(friends);
    }
    // Replaces the panel, so the window holds one at a time. Pointers to the old panel or to its
    // parts are dead after this call and have to be fetched again from the new one.
    ChatInfoPanel* open(const QString& id, bool isGroup = false,
                        const QString& title = QStringLiteral("Bo")) {
        delete panel;
        panel = new ChatInfoPanel(
            *f.graph, ChatInfoTarget{title, id, std::nullopt, isGroup},
            [this]() -> QCoro::Task<> {
                ++clears;
                if (clearGate) {
                    // The wait runs on a local copy, which shares its result with the original:
                    // resolving clearGate resumes this coroutine. A test may meanwhile put a new
                    // gate in the field, and nothing after the wait reads the lambda's capture,
                    // which matters when the panel is deleted during the clear.
                    Deferred<bool> gate = *clearGate;
                    co_await gate;
                }
            },
            &window);
        panel->setGeometry(560, 0, ChatInfoPanel::kWidth, 700);
        // The window is already on screen, and a child added to a shown window stays hidden until
        // it is shown itself.
        panel->show();
        return panel;
    }
    // The sheet's row of a period.
    QAbstractButton* periodRow(int days) {
        // Looks the row up by its object name, "period30" for 30 days, in the dialog open right
        // now. The result is null without a dialog or without such a row, so callers that click it
        // directly need the sheet open.
        DialogOverlay* sheet = openDialog(&window);
        return sheet ? sheet->findChild<QAbstractButton*>(QStringLiteral("period%1").arg(days))
                     : nullptr;
    }
    // Reads the store behind the panel's back, so a test sees what was written and not what the
    // panel displays.
    QVariant stored(const QString& key) const { return f.store->value(key).toVariant(); }
    // Runs before the members are destroyed, so group calls a test left unanswered end while the
    // window, the panel and the graph are still there.
    ~Panel() { groups->failAllPending(); }
};

// A window with the chats tab's pane, 700 wide, and one scripted chat.
struct PaneWindow {
    ViewFixture f;
    QWidget window;
    ChatPane* pane = nullptr;

    // The pane is made before the window is shown and appears together with it, so it needs no
    // show() of its own. It starts 300 from the window's left edge and fills the remaining 700.
    explicit PaneWindow(const ChatKey& chat) : f({chat}) {
        setViewClock(&window, &f.clock);
        window.resize(1000, 700);
        pane = new ChatPane(*f.graph, &window);
        pane->setGeometry(300, 0, 700, 700);
        window.show();
    }
};

// Sets the id alone; the other fields keep their defaults.
Group group(const QString& id) {
    Group g;
    g.id = id;
    return g;
}

GroupMember member(const QString& id, const QString& name) {
    GroupMember m;
    m.id = id;
    m.nickname = name;
    return m;
}

}  // namespace

// Each test builds its own Panel or PaneWindow, several of them one per case, so stored values,
// recorded calls and toasts do not carry over from one test to the next.
class ChatInfoPanelTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this slot once, ahead of the first test.
    void initTestCase() { talvek::test::quietOffscreen(); }

    // Checks the line twice, right after opening and again after the lookup is answered, and
    // checks that a lookup is made just when the friend list cannot supply a number.
    void accountNumberLine() {
        struct Case {
            const char* name;
            QList<Friend> friends;
            bool isGroup;
            // The lookup's answer: none leaves it failing; no lookup is
            // expected when the friend list already knows the number.
            std::optional<std::optional<QString>> lookup;
            bool lookupFails;
            QString atOnce;
            QString finally;
        };
        // Both sources are trimmed: " 10002 " from the friend list and " 2001 " from the lookup
        // lose their spaces. A friend whose number is only blanks counts as having none and is
        // looked up, while a blank answer leaves the line empty. The group case reuses the id of a
        // known friend, so it would show 10002 if the panel ignored the chat's kind.
        const QList<Case> cases{
            {"friend list first, trimmed",
             {withNumber("u1", "Bo", QStringLiteral(" 10002 "))},
             false,
             std::nullopt,
             false,
             "岚舟号：10002",
             "岚舟号：10002"},
            {"a stranger looked up",
             {},
             false,
             std::optional<QString>(QStringLiteral(" 2001 ")),
             false,
             "",
             "岚舟号：2001"},
            {"a friend without a number looked up",
             {withNumber("u1", "Bo", QStringLiteral("  "))},
             false,
             std::optional<QString>(QStringLiteral("2002")),
             false,
             "",
             "岚舟号：2002"},
            {"a blank answer",
             {},
             false,
             std::optional<QString>(QStringLiteral("   ")),
             false,
             "",
             ""},
            {"a failed lookup", {}, false, std::nullopt, true, "", ""},
            {"a group has none",
             {withNumber("u1", "Bo", QStringLiteral("10002"))},
             true,
             std::nullopt,
             false,
             "",
             ""},
        };
        // A fresh Panel per case starts with no recorded lookups, which the exact count below
        // relies on.
        for (const Case& c : cases) {
            Panel p(c.friends);
            p.open(QStringLiteral("u1"), c.isGroup);
            QVERIFY2(p.panel->headerRow()->accountLine() == c.atOnce, c.name);
            // A lookup is due when the case has an answer for it or makes it fail. The group case
            // has neither, so zero calls are expected even though its id is a friend's.
            const bool expectLookup = c.lookup.has_value() || c.lookupFails;
            QVERIFY2(p.f.friendApi->detailCalls.size() == (expectLookup ? 1 : 0), c.name);
            if (expectLookup) {
                QCOMPARE(p.f.friendApi->detailCalls.first()->argument, QStringLiteral("u1"));
                if (c.lookupFails) {
                    p.f.friendApi->detailCalls.first()->result.fail(
                        std::make_exception_ptr(ApiException(QStringLiteral("无权查看"))));
                } else {
                    p.f.friendApi->detailCalls.first()->result.resolve(
                        withNumber("u1", "Bo", *c.lookup));
                }
                // Lets the graph pass the answer on before the line is read again.
                p.f.graph->flush();
            }
            QVERIFY2(p.panel->headerRow()->accountLine() == c.finally, c.name);
            QVERIFY2(p.panel->headerRow()->clickable() == !c.isGroup, c.name);
        }
    }

    // Runs the private chat first and then the group, with the same id, so the different outcome
    // can come only from the kind of chat.
    void headerRowOpensTheProfileOnlyForAPrivateChat() {
        Panel p;
        for (const bool isGroup : {false, true}) {
            p.open(QStringLiteral("42"), isGroup);
            // Attached after open(), since the spy belongs to this round's panel; the next round
            // deletes that panel after the spy has gone out of scope.
            QSignalSpy profile(p.panel, &ChatInfoPanel::profileRequested);
            ChatInfoHeaderRow* row = p.panel->headerRow();
            // Thirty pixels from the right edge keeps the click off the avatar, which has its own
            // action.
            QTest::mouseClick(row, Qt::LeftButton, {},
                              QPoint(row->width() - 30, row->height() / 2));
            QCOMPARE(profile.size(), isGroup ? 0 : 1);
            // The avatar opens the preview either way, never the profile.
            QTest::mouseClick(row->avatar(), Qt::LeftButton);
            QCOMPARE(profile.size(), isGroup ? 0 : 1);
            auto* preview = p.window.findChild<AvatarPreview*>();
            QVERIFY(preview && preview->isVisible());
            QTest::mouseClick(preview, Qt::LeftButton);
            // The next round searches the window for a preview again, so this one has to be gone
            // first. The check is repeated for a while because the preview may outlive the click
            // that closes it.
            QTRY_VERIFY(!p.window.findChild<AvatarPreview*>());
        }
    }

    // Writes both values through one panel, then reads them back through new ones. The keys are
    // built from the id without the chat's kind, which is why the group 42 shares them with the
    // private chat 42 while 43 does not.
    void storedSwitchesSurviveReopeningAndAreSharedByTheId() {
        Panel p;
        p.open(QStringLiteral("42"));
        QVERIFY(!p.panel->screenshotSwitch()->isChecked());
        QCOMPARE(p.panel->cleanItem()->value(), QStringLiteral("关闭"));
        QTest::mouseClick(p.panel->screenshotSwitch(), Qt::LeftButton);
        QCOMPARE(p.stored(ChatInfoPanel::screenshotKey("42")), QVariant(true));
        // Starts the coroutine without waiting for its end. It runs up to the point where the
        // sheet is open, so the row can be clicked on the next line.
        detach(p.panel->openCleanOptions(), lcUi);
        p.periodRow(30)->click();
        QCOMPARE(p.stored(ChatInfoPanel::cleanKey("42")), QVariant(30));

        // A new panel, and the group with the same id, read the same values.
        for (const bool isGroup : {false, true}) {
            p.open(QStringLiteral("42"), isGroup);
            QVERIFY(p.panel->screenshotSwitch()->isChecked());
            QCOMPARE(p.panel->cleanItem()->value(), QStringLiteral("30天"));
        }
        // Another peer keeps its own.
        p.open(QStringLiteral("43"));
        QVERIFY(!p.panel->screenshotSwitch()->isChecked());
        QCOMPARE(p.panel->cleanItem()->value(), QStringLiteral("关闭"));
        // Switching off is stored too.
        p.open(QStringLiteral("42"));
        QTest::mouseClick(p.panel->screenshotSwitch(), Qt::LeftButton);
        // Switching off writes false; the key is not removed, which would read back as an invalid
        // value here.
        QCOMPARE(p.stored(ChatInfoPanel::screenshotKey("42")), QVariant(false));
    }

    // Each case stores a value, opens the panel and the sheet, checks the tick, then picks a row
    // or dismisses the sheet and compares store, toasts and item.
    void cleanUpSheet() {
        struct Case {
            const char* name;
            QJsonValue stored;          // before the panel opens
            QString shown;              // the item's value
            std::optional<int> ticked;  // the sheet's ticked row
            std::optional<int> choose;  // none: the sheet is dismissed
            QJsonValue storedAfter;
            QStringList toasts;
        };
        // A stored 2 and a stored "x" both show 关闭 but differ in the sheet: 2 is a number that
        // matches no row, so nothing is ticked, while "x" counts as 0 and ticks the row for off.
        // Dismissing the sheet leaves either value as it was. Picking the current period again
        // still writes it and still shows the toast.
        const QList<Case> cases{
            {"thirty days", QJsonValue(), "关闭", 0, 30, 30, {"已设置 30天 后清理"}},
            {"switched off", 7, "7天", 7, 0, 0, {"已关闭定时清理"}},
            {"the current one again", 3, "3天", 3, 3, 3, {"已设置 3天 后清理"}},
            {"a number not offered", 2, "关闭", std::nullopt, std::nullopt, 2, {}},
            {"not a number", QStringLiteral("x"), "关闭", 0, std::nullopt, QStringLiteral("x"), {}},
        };
        for (const Case& c : cases) {
            Panel p;
            // A null value means the key is left unset, the state of a chat nobody has configured.
            // Otherwise the store is filled before open(), so the item's first text already comes
            // from it.
            if (!c.stored.isNull()) p.f.store->setValue(ChatInfoPanel::cleanKey("u1"), c.stored);
            p.open(QStringLiteral("u1"));
            QVERIFY2(p.panel->cleanItem()->value() == c.shown, c.name);
            QTest::mouseClick(p.panel->cleanItem(), Qt::LeftButton);
            QVERIFY2(openDialog(&p.window), c.name);
            for (const CleanPeriod& period : cleanPeriods()) {
                // The tick is read from the row's accessible name, which carries 当前 for the
                // current period.
                const bool ticked = p.periodRow(period.days)->accessibleName().contains("当前");
                // An empty optional equals no number, so for the stored 2 this demands that every
                // row is unticked.
                QVERIFY2(ticked == (c.ticked == period.days), c.name);
            }
            // Tests whether a choice exists, not its value: 0 is a real choice, the row that
            // switches cleaning off.
            if (c.choose) {
                p.periodRow(*c.choose)->click();
            } else {
                openDialog(&p.window)->done(-1);
            }
            QVERIFY2(p.f.store->value(ChatInfoPanel::cleanKey("u1")) == c.storedAfter, c.name);
            QVERIFY2(toasts(&p.window) == c.toasts, c.name);
            if (c.choose)
                QVERIFY2(p.panel->cleanItem()->value() == cleanPeriodLabel(*c.choose), c.name);
        }
    }

    // The dialog's result decides: 0 cancels and 1 confirms. A cancelled question must not start
    // the clear at all.
    void clearingAsksFirstAndToastsOnceDone() {
        Panel p;
        p.open(QStringLiteral("u1"));
        QTest::mouseClick(p.panel->clearItem(), Qt::LeftButton);
        DialogOverlay* ask = openDialog(&p.window);
        QVERIFY(ask);
        QVERIFY(ask->findChild<QLabel*>("dialogText")->text().contains("不可恢复"));
        ask->done(0);
        QCOMPARE(p.clears, 0);
        QVERIFY(toasts(&p.window).isEmpty());

        // The gate has to be in place before the confirmation, because the clear looks for it as
        // soon as it starts.
        p.clearGate = Deferred<bool>();
        QTest::mouseClick(p.panel->clearItem(), Qt::LeftButton);
        openDialog(&p.window)->done(1);
        QCOMPARE(p.clears, 1);
        // The toast waits for the clear to come back.
        QVERIFY(toasts(&p.window).isEmpty());
        p.clearGate->resolve(true);
        // Checked right after the gate opens, with no turn of the event loop between, so the
        // waiting clear has to resume inside resolve().
        QCOMPARE(toasts(&p.window), QStringList{"已清空聊天内容"});

        // A panel closed while the clear runs shows nothing afterwards.
        p.clearGate = Deferred<bool>();
        detach(p.panel->confirmClear(), lcUi);
        openDialog(&p.window)->done(1);
        // Deletes the panel while its confirmed clear is still waiting, so the coroutine is
        // resumed below without the panel that started it.
        delete p.panel;
        p.panel = nullptr;
        p.clearGate->resolve(true);
        // Two confirmed clears have started by now; the cancelled one was not counted.
        QCOMPARE(p.clears, 2);
    }

    // Submitting is possible only after a type is chosen, and the chips exclude one another:
    // picking fraud releases harassment.
    void reportSendsTheTypeAndTheNote() {
        Panel p;
        p.open(QStringLiteral("u7"));
        QTest::mouseClick(p.panel->reportItem(), Qt::LeftButton);
        DialogOverlay* dialog = openDialog(&p.window);
        QVERIFY(dialog);
        auto* submit = dialog->findChild<QPushButton*>("reportSubmit");
        QVERIFY(!submit->isEnabled());
        auto* chip = dialog->findChild<QAbstractButton*>("report_harassment");
        QTest::mouseClick(chip, Qt::LeftButton);
        QVERIFY(submit->isEnabled());
        // A click on the chosen chip keeps it chosen.
        QTest::mouseClick(chip, Qt::LeftButton);
        QVERIFY(chip->isChecked());
        QTest::mouseClick(dialog->findChild<QAbstractButton*>("report_fraud"), Qt::LeftButton);
        QVERIFY(!chip->isChecked());
        auto* note = dialog->findChild<QPlainTextEdit*>("reportNote");
        note->setPlainText(QStringLiteral("冒充客服"));
        submit->click();
        // The fake writes a report as type, note and reported id joined by bars, so one string
        // checks all three.
        QCOMPARE(p.reports->reports, QStringList{"fraud|冒充客服|u7"});
        QCOMPARE(toasts(&p.window), QStringList{"投诉已提交，我们会尽快处理"});

        // Cancelled: nothing sent. An empty note sends an empty reason.
        detach(p.panel->openReport(), lcUi);
        QTest::mouseClick(openDialog(&p.window)->findChild<QAbstractButton*>("report_spam"),
                          Qt::LeftButton);
        openDialog(&p.window)->done(0);
        // Still the one report from before, although a type had been chosen when the dialog was
        // cancelled.
        QCOMPARE(p.reports->reports.size(), 1);
        detach(p.panel->openReport(), lcUi);
        QTest::mouseClick(openDialog(&p.window)->findChild<QAbstractButton*>("report_other"),
                          Qt::LeftButton);
        openDialog(&p.window)->findChild<QPushButton*>("reportSubmit")->click();
        QCOMPARE(p.reports->reports.last(), QStringLiteral("other||u7"));
    }

    // The limit counts characters, not UTF-16 units. 199 plus two emoji makes 201 characters, so
    // the last emoji is dropped; the 200 that remain take 201 units, as an emoji needs two. A
    // limit on units would have cut the first emoji in half.
    void reportNoteStopsAtTwoHundred() {
        Panel p;
        p.open(QStringLiteral("u7"));
        detach(p.panel->openReport(), lcUi);
        DialogOverlay* dialog = openDialog(&p.window);
        auto* note = dialog->findChild<QPlainTextEdit*>("reportNote");
        // Emoji count once each.
        note->setPlainText(QString(199, u'字') + QStringLiteral("😀😀"));
        QCOMPARE(note->toPlainText(), QString(199, u'字') + QStringLiteral("😀"));
        QCOMPARE(dialog->findChild<QLabel*>("reportNoteCounter")->text(),
                 QStringLiteral("200/200"));
        dialog->done(-1);
    }

    // Error texts of up to 40 characters are shown whole. The second case has 41, so it keeps the
    // first 40 and gets an ellipsis.
    void reportFailureShowsAShortText() {
        struct Case {
            QString error;
            QString shown;
        };
        const QString forty(40, u'错');
        const QList<Case> cases{
            {forty, forty},
            {forty + u'误', forty + QStringLiteral("…")},
            {QStringLiteral("对方不存在"), QStringLiteral("对方不存在")},
        };
        for (const Case& c : cases) {
            Panel p;
            p.reports->error = std::make_exception_ptr(ApiException(c.error));
            p.open(QStringLiteral("u7"));
            detach(p.panel->openReport(), lcUi);
            DialogOverlay* dialog = openDialog(&p.window);
            QTest::mouseClick(dialog->findChild<QAbstractButton*>("report_spam"), Qt::LeftButton);
            dialog->findChild<QPushButton*>("reportSubmit")->click();
            // Takes hidden toasts as well, so a second toast of any state would break the count.
            const QList<Toast*> shown = p.window.findChildren<Toast*>();
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown.first()->message(), QStringLiteral("提交失败：") + c.shown);
            // An ordinary toast, not an error one.
            QVERIFY(!shown.first()->isError());
        }
        // Here too an emoji is one character: 41 of them are 82 UTF-16 units, yet 40 stay. Cutting
        // at 40 units would leave only 20.
        QCOMPARE(shortErrorText(QStringLiteral("😀").repeated(41)),
                 QStringLiteral("😀").repeated(40) + QStringLiteral("…"));
    }

    // For a group the same item opens no dialog and sends nothing; it answers with a hint to
    // report a member's message.
    void aGroupIsReportedFromItsMessages() {
        Panel p;
        p.open(QStringLiteral("g1"), true);
        QTest::mouseClick(p.panel->reportItem(), Qt::LeftButton);
        QVERIFY(!openDialog(&p.window));
        QCOMPARE(toasts(&p.window), QStringList{"群聊投诉请长按具体成员的消息进行举报"});
        QVERIFY(p.reports->reports.isEmpty());
    }

    // The panel only announces these two clicks; acting on them is left to whoever listens.
    void historyEntryAndCloseAreSignals() {
        Panel p;
        p.open(QStringLiteral("u1"));
        QSignalSpy search(p.panel, &ChatInfoPanel::historySearchRequested);
        QSignalSpy closed(p.panel, &ChatInfoPanel::closeRequested);
        QTest::mouseClick(p.panel->historyItem(), Qt::LeftButton);
        QTest::mouseClick(p.panel->closeButton(), Qt::LeftButton);
        QCOMPARE(search.size(), 1);
        QCOMPARE(closed.size(), 1);
    }

    // For a private chat both accessors return null, and the members are not even requested.
    void onlyAGroupHasMembersAndLeaving() {
        Panel p;
        p.open(QStringLiteral("u1"));
        QVERIFY(!p.panel->membersSection());
        QVERIFY(!p.panel->quitItem());
        QVERIFY(p.groups->membersCalls.isEmpty());
        p.open(QStringLiteral("g1"), true);
        QVERIFY(p.panel->membersSection());
        QVERIFY(p.panel->quitItem());
    }

    void membersSectionFollowsTheMembers() {
        Panel p;
        p.open(QStringLiteral("g1"), true);
        // Belongs to the panel of g1 and dies with it, so once g2 is opened below the section is
        // fetched from the panel again.
        GroupMembersSection* section = p.panel->membersSection();
        // The first load: no count yet, only the invite tile.
        QCOMPARE(section->countText(), QString());
        QVERIFY(section->shownNames().isEmpty());
        QList<GroupMember> ten;
        for (int i = 1; i <= 10; ++i)
            ten << member(QString::number(i), QStringLiteral("M%1").arg(i));
        p.groups->membersCalls.last()->result.resolve(ten);
        p.f.graph->flush();
        QCOMPARE(section->countText(), QStringLiteral("10人"));
        // The count covers all ten members, while the names stop after the first four.
        QCOMPARE(section->shownNames(), (QStringList{"M1", "M2", "M3", "M4"}));
        QVERIFY(section->findChild<QAbstractButton*>("inviteTile"));
        // Without a focus of its own the tile is no extra stop for the keyboard; it is part of the
        // section, which handles the click.
        QCOMPARE(section->findChild<QAbstractButton*>("inviteTile")->focusPolicy(), Qt::NoFocus);

        // After a change elsewhere the section reloads; an empty group
        // still counts.
        invalidateGroupData(*p.f.graph, QStringLiteral("g1"));
        // The flush lets the dropped data load again, so last() below is the new request and not
        // the one already answered.
        p.f.graph->flush();
        p.groups->membersCalls.last()->result.resolve({});
        p.f.graph->flush();
        QCOMPARE(section->countText(), QStringLiteral("0人"));

        // A failed first load counts nobody.
        p.open(QStringLiteral("g2"), true);
        p.groups->membersCalls.last()->result.fail(
            std::make_exception_ptr(ApiException(QStringLiteral("网络不可用"))));
        p.f.graph->flush();
        QCOMPARE(p.panel->membersSection()->countText(), QStringLiteral("0人"));

        // The whole section, the invite tile's corner included, opens the
        // member dialog.
        QTest::mouseClick(p.panel->membersSection(), Qt::LeftButton, {},
                          QPoint(p.panel->membersSection()->width() - 30,
                                 p.panel->membersSection()->height() - 20));
        // Searched from the window, not from the panel, because the dialog is not confined to the
        // panel.
        auto* dialog = p.window.findChild<GroupMembersDialog*>();
        QVERIFY(dialog);
        QCOMPARE(dialog->groupId(), QStringLiteral("g2"));
    }

    // Walks through cancel, failure and success on one panel, comparing the number of list loads
    // with the counts taken before the first click.
    void leavingAGroup() {
        Panel p;
        p.f.graph->notifier(conversationsProvider);
        p.f.answerConversations({conversation("group_g1", "g1", "Team", 0, true)});
        // A ready reply, so the group list needs no answer by hand here or when it loads again
        // later.
        p.groups->groupsReply = QList<Group>();
        p.f.graph->notifier(groupsProvider);  // as the home shell has it
        p.open(QStringLiteral("g1"), true);
        QSignalSpy closed(p.panel, &ChatInfoPanel::closeRequested);
        // Taken after everything is open, so that only loads caused by leaving are measured.
        const qsizetype listLoads = p.f.api->conversationCalls.size();
        const qsizetype groupLoads = p.groups->groupsCalls.size();

        // Cancelled: nothing.
        QTest::mouseClick(p.panel->quitItem(), Qt::LeftButton);
        DialogOverlay* ask = openDialog(&p.window);
        QCOMPARE(ask->findChild<QLabel*>("dialogText")->text(),
                 QStringLiteral("退出后将不再接收该群消息，确定退出吗？"));
        ask->done(0);
        QVERIFY(p.groups->plainNames().isEmpty());

        // A failure keeps the panel open.
        p.groups->plainAnswer = [](const QString&) {
            return std::make_exception_ptr(ApiException(QStringLiteral("你不是该群成员")));
        };
        QTest::mouseClick(p.panel->quitItem(), Qt::LeftButton);
        openDialog(&p.window)->done(1);
        QCOMPARE(p.groups->plainNames(), QStringList{"quit g1"});
        QCOMPARE(closed.size(), 0);
        QCOMPARE(toasts(&p.window), QStringList{"退出失败，请稍后再试"});
        QVERIFY(p.window.findChildren<Toast*>().last()->isError());
        // A refused request must not reload the lists, since nothing has changed.
        QCOMPARE(p.groups->groupsCalls.size(), groupLoads);

        // Left: the group list and the conversation list load again, then
        // the panel closes.
        p.groups->plainAnswer = nullptr;
        p.f.clock.advance(1000);
        QTest::mouseClick(p.panel->quitItem(), Qt::LeftButton);
        openDialog(&p.window)->done(1);
        p.groups->pendingPlain()->result.resolve(true);
        p.f.graph->flush();
        QCOMPARE(p.groups->groupsCalls.size(), groupLoads + 1);
        // The panel is still open here: the group list has been requested again, but the
        // conversation list is not answered yet. It closes once that answer arrives.
        QCOMPARE(closed.size(), 0);
        QCOMPARE(p.f.api->conversationCalls.size(), listLoads + 1);
        p.f.answerConversations({});
        QCOMPARE(closed.size(), 1);
        // Looks for the toast among the others, because the one from the earlier failure may still
        // be showing.
        QVERIFY(toasts(&p.window).contains(QStringLiteral("已退出群聊")));
    }

    // Leaving a group from the panel of its open chat closes the chat (and
    // the panel with it): nothing of the group is left to read or send to.
    void leavingAGroupClosesItsChat() {
        PaneWindow w({true, QStringLiteral("g1")});
        ViewFixture& f = w.f;
        QWidget& window = w.window;
        ChatPane* pane = w.pane;
        f.graph->notifier(conversationsProvider);
        f.answerConversations({conversation("group_g1", "g1", "Team", 0, true)});
        f.graph->notifier(groupsProvider);
        f.answerGroups({group("g1")});
        // Selecting the conversation is what makes the pane build its chat view, after the flush.
        f.graph->notifier(selectedConversationProvider)
            ->set(conversation("group_g1", "g1", "Team", 0, true));
        f.graph->flush();
        QVERIFY(pane->chatView());
        QTest::mouseClick(pane->chatView()->findChild<ChatHeader*>()->moreButton(), Qt::LeftButton);
        ChatInfoPanel* panel = pane->infoPanel();
        QVERIFY(panel);

        // Returning a null exception means the request succeeds at once. Setting plainAnswer
        // itself to nullptr is different: that would leave the request pending.
        f.groupApi->plainAnswer = [](const QString&) { return nullptr; };
        QTest::mouseClick(panel->quitItem(), Qt::LeftButton);
        openDialog(&window)->done(1);
        QCOMPARE(f.groupApi->plainNames(), QStringList{"quit g1"});
        f.graph->flush();
        // The selection is cleared although neither list has been answered yet, so closing the
        // chat does not wait for the reloads.
        QVERIFY(!f.graph->read(selectedConversationProvider));
        QVERIFY(pane->showsPlaceholder());
        QVERIFY(!pane->chatView());
        QTRY_VERIFY(!pane->infoPanel());
        f.answerGroups({});
        f.answerConversations({});
        // The toast comes after the reloads are answered, when the panel is already gone, so
        // leaving has to finish without it.
        QTRY_VERIFY(toasts(&window).contains(QStringLiteral("已退出群聊")));
    }

    void chatPaneShowsThePanelOverItsRightEdge() {
        PaneWindow w({false, QStringLiteral("u1")});
        ViewFixture& f = w.f;
        QWidget& window = w.window;
        ChatPane* pane = w.pane;
        f.graph->notifier(friendsProvider);
        f.answerFriends({withNumber("u1", "Bo", QStringLiteral("10002"))});
        f.graph->notifier(selectedConversationProvider)
            ->set(conversation("private_u1", "u1", "Bo"));
        f.graph->flush();
        ChatView* view = pane->chatView();
        QVERIFY(view);
        auto* more = view->findChild<ChatHeader*>()->moreButton();
        QTest::mouseClick(more, Qt::LeftButton);
        ChatInfoPanel* panel = pane->infoPanel();
        QVERIFY(panel && panel->isVisible());
        // Measured from the pane's left edge, not the window's. The panel ends flush with the
        // pane's right side and takes its full height.
        QCOMPARE(panel->geometry(),
                 QRect(700 - ChatInfoPanel::kWidth, 0, ChatInfoPanel::kWidth, 700));
        QCOMPARE(panel->target().title, QStringLiteral("Bo"));
        QVERIFY(view->infoPanelShown());
        // The open panel has to follow a resize directly; there is no flush in between.
        pane->resize(800, 600);
        QCOMPARE(panel->geometry(),
                 QRect(800 - ChatInfoPanel::kWidth, 0, ChatInfoPanel::kWidth, 600));

        // The header row opens the peer's card.
        QTest::mouseClick(panel->headerRow(), Qt::LeftButton, {},
                          QPoint(panel->headerRow()->width() - 30, 20));
        QVERIFY(window.findChild<ProfileDialog*>());
        // Closes the card so that the next openDialog() finds the question about clearing.
        openDialog(&window)->done(-1);

        // Clear goes to the chat's controller.
        detach(panel->confirmClear(), lcUi);
        openDialog(&window)->done(1);
        QCOMPARE(f.api->plainNames(), QStringList{"clear u1 private"});

        // The panel's own close hides it and the button follows.
        QTest::mouseClick(panel->closeButton(), Qt::LeftButton);
        // Repeated for a while, because here the panel is closed from a click on its own button
        // and may be removed a little later.
        QTRY_VERIFY(!pane->infoPanel());
        QVERIFY(!view->infoPanelShown());
        // Shown again: a new panel. The more button hides it as well.
        QTest::mouseClick(more, Qt::LeftButton);
        QVERIFY(pane->infoPanel() && pane->infoPanel() != panel);
        QTest::mouseClick(more, Qt::LeftButton);
        QVERIFY(!pane->infoPanel());
        // Another chat drops an open panel.
        QTest::mouseClick(more, Qt::LeftButton);
        QVERIFY(pane->infoPanel());
        // Deselecting the conversation counts as a change of chat, so the panel goes with the view
        // after the flush.
        f.graph->notifier(selectedConversationProvider)->set(std::nullopt);
        f.graph->flush();
        QVERIFY(!pane->infoPanel());
    }
};

// Creates the application object that widgets need and runs the slots. The .moc file has to follow
// because the class with Q_OBJECT is defined in this source file.
QTEST_MAIN(ChatInfoPanelTest)
#include "chat_info_panel_test.moc"
#include "core/utils/log_categories.h"
