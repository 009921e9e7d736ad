// Keyboard focus around the overlays on the window: it goes into every
// dialog as it opens, Tab and Shift+Tab never leave it, a control behind
// the barrier cannot take it, Escape closes the topmost overlay only, and
// focus comes back to the control that opened it.

#include <QtTest>

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

#include "app/chat_info_dialogs.h"
#include "core/async/task.h"
#include "core/utils/log_categories.h"
#include "features/chat/views/forward_picker_dialog.h"
#include "features/chat/views/history_search_dialog.h"
#include "features/chat/views/re_add_friend_dialog.h"
#include "features/contacts/views/add_friend_dialog.h"
#include "features/contacts/views/profile_dialog.h"
#include "features/groups/views/create_group_dialog.h"
#include "features/groups/views/group_members_dialog.h"
#include "features/groups/views/invite_members_dialog.h"
#include "features/settings/views/settings_dialog.h"
#include "shared_ui/dialog_overlay.h"
#include "shared_ui/focus_trap.h"
#include "shared_ui/picture_actions.h"
#include "shared_ui/remark_dialog.h"
#include "shared_ui/theme.h"
#include "shared_ui/view_clock.h"
#include "view_fixture.h"

#include "quiet_offscreen.h"

using namespace talvek;
using namespace talvek::test;

namespace {

using Open = std::function<void(Graph&, QWidget*)>;

// Each way an overlay opens over the window, by name.
const QList<std::pair<const char*, Open>>& overlays() {
    static const QList<std::pair<const char*, Open>> table{
        {"confirmation",
         [](Graph&, QWidget* c) {
             detach(confirmDialog(c, QStringLiteral("删除该聊天"), QStringLiteral("确定？"),
                                  QStringLiteral("删除"), true),
                    lcUi);
         }},
        {"remark",
         [](Graph&, QWidget* c) { detach(askRemarkText(c, "Bo", RemarkDialogLook{}), lcUi); }},
        {"clean-up sheet", [](Graph&, QWidget* c) { detach(askCleanPeriod(c, 0), lcUi); }},
        {"report", [](Graph&, QWidget* c) { detach(askReport(c), lcUi); }},
        {"history search",
         [](Graph&, QWidget* c) {
             const QList<Message> loaded{
                 message("m1", "p2", "hello", QDateTime(QDate(2025, 12, 10), QTime(9, 0)))};
             detach(askHistoryMessage(c, loaded, QStringLiteral("me"), QStringLiteral("Bo"),
                                      messagePreview),
                    lcUi);
         }},
        {"forward picker",
         [](Graph& g, QWidget* c) { detach(ForwardPickerDialog::choose(g, c), lcUi); }},
        {"re-add friend",
         [](Graph&, QWidget* c) { detach(ReAddFriendDialog::ask(c, "hi"), lcUi); }},
        {"friend request",
         [](Graph& g, QWidget* c) {
             detach(AddRequestDialog::ask(g, c, person("u2", "Bob")), lcUi);
         }},
        {"add friend", [](Graph& g, QWidget* c) { AddFriendDialog::open(g, c); }},
        {"profile", [](Graph& g, QWidget* c) { ProfileDialog::open(g, c, "u2", "Bob", {}); }},
        {"avatar preview", [](Graph& g, QWidget* c) { new AvatarPreview(g, c, "Bob", {}); }},
        {"settings", [](Graph& g, QWidget* c) { SettingsDialog::open(g, c); }},
        {"create group", [](Graph& g, QWidget* c) { CreateGroupDialog::open(g, c); }},
        {"group members", [](Graph& g, QWidget* c) { GroupMembersDialog::open(g, c, "g1"); }},
        {"invitation",
         [](Graph& g, QWidget* c) { detach(InviteMembersDialog::ask(g, c, "g1", {}), lcUi); }},
        {"picture viewer",
         [](Graph& g, QWidget* c) { openImageViewer(g, c, QStringLiteral("/no/such.png")); }},
    };
    return table;
}

bool inside(const QWidget* w, const QWidget* root) {
    return w && root && (w == root || root->isAncestorOf(w));
}

// A window as the signed-in one has it, reduced: a search field behind the
// barrier (the first control of the window) and a button that opens.
struct Window {
    QWidget top;
    QLineEdit* search = new QLineEdit(&top);
    QWidget* view = new QWidget(&top);
    QPushButton* opener = new QPushButton(QStringLiteral("open"), view);

    explicit Window(ManualClock* clock) {
        setViewClock(&top, clock);
        auto* layout = new QVBoxLayout(&top);
        layout->addWidget(search);
        layout->addWidget(view);
        new QVBoxLayout(view);
        view->layout()->addWidget(opener);
        top.resize(1000, 760);
        top.show();
        top.activateWindow();
    }
};

}  // namespace

class OverlayFocusTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        talvek::test::quietOffscreen();
        initAssets();
    }

    void focusStaysInsideAnOverlayAndReturnsToItsOpener_data() {
        QTest::addColumn<int>("which");
        for (int i = 0; i < overlays().size(); ++i) QTest::newRow(overlays()[i].first) << i;
    }
    void focusStaysInsideAnOverlayAndReturnsToItsOpener() {
        QFETCH(int, which);
        ViewFixture f({}, signedInMia());
        Window w(&f.clock);
        QVERIFY(QTest::qWaitForWindowActive(&w.top));
        w.opener->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), w.opener);

        overlays()[which].second(*f.graph, w.view);
        f.graph->flush();
        QCoreApplication::processEvents();  // laid-out controls show
        QWidget* overlay = topmostOverlay(&w.top);
        QVERIFY(overlay);
        QVERIFY(inside(QApplication::focusWidget(), overlay));

        // Tab and Shift+Tab walk the overlay's controls (the same ones
        // either way) and wrap within it.
        QSet<QWidget*> reached[2];
        for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
            for (int i = 0; i < 25; ++i) {
                QTest::keyClick(QApplication::focusWidget(), key);
                reached[key == Qt::Key_Backtab] << QApplication::focusWidget();
                QVERIFY2(inside(QApplication::focusWidget(), overlay),
                         qPrintable(QStringLiteral("%1 reached %2")
                                        .arg(key == Qt::Key_Tab ? "Tab" : "Shift+Tab")
                                        .arg(QApplication::focusWidget()
                                                 ? QApplication::focusWidget()->objectName()
                                                 : QStringLiteral("nothing"))));
            }
        }
        QCOMPARE(reached[0], reached[1]);
        // Every control the overlay shows is reached (or, with none, the
        // focus stays on the overlay itself).
        QSet<QWidget*> controls;
        for (QWidget* c : overlay->findChildren<QWidget*>()) {
            if (c->isVisible() && c->isEnabled() &&
                (c->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
                controls << c;
            }
        }
        for (QWidget* c : std::as_const(controls)) {
            if (!c->focusProxy()) QVERIFY2(reached[0].contains(c), qPrintable(c->objectName()));
        }
        // A control behind that takes focus (as a list rebuilding would)
        // loses it to the overlay at once: typing never searches behind.
        w.search->setFocus(Qt::OtherFocusReason);
        QVERIFY(inside(QApplication::focusWidget(), overlay));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(topmostOverlay(&w.top) == nullptr);
        QCOMPARE(QApplication::focusWidget(), w.opener);
        QVERIFY(w.search->text().isEmpty());
    }

    // A dialog opened from a dialog: Escape closes only the upper one and
    // focus goes back into the lower one, onto what opened the upper.
    void closingANestedOverlayReturnsIntoTheOneBelow() {
        ViewFixture f({}, signedInMia());
        Window w(&f.clock);
        QVERIFY(QTest::qWaitForWindowActive(&w.top));
        w.opener->setFocus(Qt::TabFocusReason);
        ProfileDialog* profile = ProfileDialog::open(*f.graph, w.view, "u2", "Bob", {});
        f.graph->flush();
        QCoreApplication::processEvents();
        QWidget* lower = topmostOverlay(&w.top);
        QVERIFY(lower);
        profile->sendMessageButton()->setFocus(Qt::TabFocusReason);
        profile->previewAvatar();
        QWidget* upper = topmostOverlay(&w.top);
        QVERIFY(upper && upper != lower);
        QVERIFY(inside(QApplication::focusWidget(), upper));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(topmostOverlay(&w.top), lower);
        QCOMPARE(QApplication::focusWidget(), profile->sendMessageButton());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(topmostOverlay(&w.top) == nullptr);
        QCOMPARE(QApplication::focusWidget(), w.opener);
    }

    // The opener went while its dialog was open: focus goes to the overlay
    // now on top, never to the first control behind it.
    void anOverlayWhoseOpenerWentHandsFocusToTheOneBelow() {
        ViewFixture f({}, signedInMia());
        Window w(&f.clock);
        QVERIFY(QTest::qWaitForWindowActive(&w.top));
        w.opener->setFocus(Qt::TabFocusReason);
        SettingsDialog::open(*f.graph, w.view);
        f.graph->flush();
        QCoreApplication::processEvents();
        QWidget* lower = topmostOverlay(&w.top);
        auto* inner = new QPushButton(QStringLiteral("inner"), lower);
        inner->show();
        inner->setFocus(Qt::TabFocusReason);
        detach(confirmDialog(lower, QStringLiteral("退出登录"), QStringLiteral("确定？"),
                             QStringLiteral("退出"), false),
               lcUi);
        QWidget* upper = topmostOverlay(&w.top);
        QVERIFY(upper != lower);
        delete inner;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(topmostOverlay(&w.top), lower);
        QVERIFY(inside(QApplication::focusWidget(), lower));
    }
};

QTEST_MAIN(OverlayFocusTest)
#include "overlay_focus_test.moc"
