// The settings dialog: the navigation and its jumps, the account card
// (copying the number, signing out after a confirmation), the send key and
// clearing the picture cache; opened from the rail's menu button.

#include <QtTest>

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "app/home_shell.h"
#include "features/home/views/side_rail.h"
#include "features/settings/views/account_card.h"
#include "features/settings/views/settings_dialog.h"
#include "features/settings/views/settings_rows.h"
#include "features/settings/views/settings_sections.h"
#include "shared_ui/dialog_overlay.h"
#include "shared_ui/icon_button.h"
#include "shared_ui/theme.h"
#include "shared_ui/toast.h"
#include "shared_ui/view_clock.h"
#include "state/settings_providers.h"
#include "support/fake_window_host.h"
#include "view_fixture.h"

#include "quiet_offscreen.h"

using namespace talvek;
using namespace talvek::test;

namespace {

QStringList toasts(QWidget* window) {
    QStringList out;
    for (Toast* t : window->findChildren<Toast*>()) {
        if (t->isVisible()) out << t->message();
    }
    return out;
}

User someone(const QString& id, const QString& nickname, std::optional<QString> talvekId) {
    User u;
    u.id = id;
    u.nickname = nickname;
    u.talvekId = std::move(talvekId);
    return u;
}

// A signed-in window with the settings open over it.
struct Settings {
    ViewFixture f;
    QWidget window;
    SettingsDialog* dialog = nullptr;

    explicit Settings(std::optional<User> user = someone("u1", "Alice", QStringLiteral("8800123")))
        : f({}, user) {
        setViewClock(&window, &f.clock);
        window.resize(1180, 760);
        window.show();
        f.graph->notifier(authControllerProvider);
        f.graph->flush();
        dialog = SettingsDialog::open(*f.graph, &window);
        QCoreApplication::processEvents();
    }
    bool isOpen() const { return openDialog(const_cast<QWidget*>(&window)) != nullptr; }
    QList<int> activeItems() const {
        QList<int> out;
        for (int i = 0; i < kSettingsSectionCount; ++i) {
            if (dialog->navItem(i)->isActive()) out << i;
        }
        return out;
    }
    int scrolled() const { return dialog->content()->verticalScrollBar()->value(); }
    // Where section `i`'s top is in the visible part of the list.
    int topInView(int i) const {
        return dialog->section(i)->mapTo(dialog->content()->viewport(), QPoint(0, 0)).y();
    }
    void finishScroll() {
        QPropertyAnimation* anim = dialog->scrollAnimation();
        if (anim->state() == QAbstractAnimation::Running) anim->setCurrentTime(anim->duration());
    }
    void answerTopDialog(int result) {
        DialogOverlay* top = openDialog(&window);
        QVERIFY(top && top->objectName() != QStringLiteral("settingsOverlay"));
        top->done(result);
        QCoreApplication::processEvents();
    }
};

}  // namespace

class SettingsDialogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        talvek::test::quietOffscreen();
        initAssets();
    }

    void opensOnTheAccountWithEveryNavigationItem() {
        Settings s;
        QCOMPARE(s.dialog->size(), QSize(900, 620));
        QCOMPARE(s.activeItems(), QList<int>{0});
        QStringList labels;
        for (int i = 0; i < kSettingsSectionCount; ++i) labels << s.dialog->navItem(i)->text();
        QCOMPARE(labels, (QStringList{"账号信息", "新消息通知", "快捷键", "隐私", "通用",
                                      "版本更新", "关于岚舟 1.4.13"}));
        QCOMPARE(s.scrolled(), 0);
    }

    void aNavigationClickHighlightsAndScrollsTheSectionToTheTop_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < kSettingsSectionCount; ++i) QTest::addRow("%d", i) << i;
    }
    void aNavigationClickHighlightsAndScrollsTheSectionToTheTop() {
        QFETCH(int, index);
        Settings s;
        // Start from the far end, so every jump has a way to go.
        s.dialog->content()->verticalScrollBar()->setValue(
            index == 0 ? s.dialog->content()->verticalScrollBar()->maximum() : 0);
        QTest::mouseClick(s.dialog->navItem(index), Qt::LeftButton);
        QCOMPARE(s.activeItems(), QList<int>{index});
        QCOMPARE(s.dialog->activeSection(), index);
        // The scroll takes 260 ms; at its end the section's top is at the
        // top of the list (with the list's margin), as far as it can scroll.
        QCOMPARE(s.dialog->scrollAnimation()->duration(), 260);
        QCOMPARE(s.dialog->scrollAnimation()->state(), QAbstractAnimation::Running);
        s.finishScroll();
        const QScrollBar* bar = s.dialog->content()->verticalScrollBar();
        QCOMPARE(s.scrolled(), s.dialog->scrollTargetFor(index));
        if (s.scrolled() < bar->maximum()) QCOMPARE(s.topInView(index), 10);
    }

    void scrollingByHandKeepsTheHighlight() {
        Settings s;
        QTest::mouseClick(s.dialog->navItem(3), Qt::LeftButton);
        s.finishScroll();
        s.dialog->content()->verticalScrollBar()->setValue(0);
        QCOMPARE(s.activeItems(), QList<int>{3});
        s.dialog->content()->verticalScrollBar()->setValue(
            s.dialog->content()->verticalScrollBar()->maximum());
        QCOMPARE(s.activeItems(), QList<int>{3});
        // A later click moves it.
        QTest::mouseClick(s.dialog->navItem(1), Qt::LeftButton);
        QCOMPARE(s.activeItems(), QList<int>{1});
    }

    void theAccountCardShowsWhoIsSignedInAndCopiesTheNumber_data() {
        QTest::addColumn<std::optional<User>>("user");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        QTest::addRow("account number")
            << std::optional<User>(someone("u1", "Alice", "8800123")) << "Alice"
            << "8800123";
        User byName = someone("u2", "", std::nullopt);
        byName.username = QStringLiteral("bob");
        QTest::addRow("username") << std::optional<User>(byName) << "bob"
                                  << "bob";
        QTest::addRow("nothing to show")
            << std::optional<User>(someone("", "Carol", std::nullopt)) << "Carol"
            << "";
        QTest::addRow("nobody signed in") << std::optional<User>() << "未登录"
                                          << "";
    }
    void theAccountCardShowsWhoIsSignedInAndCopiesTheNumber() {
        QFETCH(std::optional<User>, user);
        QFETCH(QString, name);
        QFETCH(QString, number);
        Settings s(user);
        AccountCard* card = s.dialog->accountCard();
        QCOMPARE(card->shownName(), name);
        QCOMPARE(card->shownAccount(), number);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::mouseClick(card->copyButton(), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), number);
        QCOMPARE(toasts(&s.window), QStringList{"已复制"});
    }

    void signingOutAsksFirstThenClearsTheChatAndSignsOut() {
        Settings s;
        QVERIFY(s.f.graph->read(authControllerProvider).loggedIn);
        s.f.graph->notifier(selectedConversationProvider)
            ->set(conversation(QStringLiteral("c1"), QStringLiteral("u9"), QStringLiteral("Zed")));

        // "取消" leaves everything as it was.
        QTest::mouseClick(s.dialog->accountCard()->logoutButton(), Qt::LeftButton);
        s.answerTopDialog(0);
        QVERIFY(s.isOpen());
        QVERIFY(s.f.graph->read(authControllerProvider).loggedIn);
        QVERIFY(s.f.graph->read(selectedConversationProvider).has_value());

        QTest::mouseClick(s.dialog->accountCard()->logoutButton(), Qt::LeftButton);
        s.answerTopDialog(1);
        QTRY_VERIFY(!s.f.graph->read(authControllerProvider).loggedIn);
        QVERIFY(!s.isOpen());
        QVERIFY(!s.f.graph->read(selectedConversationProvider).has_value());
    }

    void theSendKeyFollowsTheDropDown() {
        Settings s;
        ShortcutSection* keys = s.dialog->shortcutSection();
        QCOMPARE(keys->sendKeyBox()->currentText(), QStringLiteral("Enter"));
        QCOMPARE(keys->sendRow()->description(), QStringLiteral("Enter 发送，Shift+Enter 换行"));
        keys->sendKeyBox()->setCurrentIndex(1);
        emit keys->sendKeyBox()->activated(1);
        s.f.graph->flush();
        QCOMPARE(keys->sendRow()->description(), QStringLiteral("Ctrl+Enter 发送，Enter 换行"));
        QCOMPARE(s.f.graph->read(sendWithEnterProvider), false);
        emit keys->sendKeyBox()->activated(0);
        s.f.graph->flush();
        QCOMPARE(keys->sendKeyBox()->currentText(), QStringLiteral("Enter"));
        QCOMPARE(s.f.graph->read(sendWithEnterProvider), true);
    }

    void clearingTheCacheForgetsThePicturesAndSaysSo() {
        Settings s;
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        s.f.images->insert(QStringLiteral("http://x/a.png"), picture);
        QVERIFY(!s.f.images->cached(QStringLiteral("http://x/a.png")).isNull());
        s.dialog->generalSection()->clearRow()->actionButton()->click();
        QTRY_COMPARE(toasts(&s.window), QStringList{"缓存已清理"});
        QVERIFY(s.f.images->cached(QStringLiteral("http://x/a.png")).isNull());
        QVERIFY(!s.dialog->generalSection()->isClearing());
    }

    void theCloseButtonClosesIt() {
        Settings s;
        QTest::mouseClick(s.dialog->closeButton(), Qt::LeftButton);
        QVERIFY(!s.isOpen());
    }

    void theRailMenuButtonOpensIt() {
        ViewFixture f({}, someone("u1", "Alice", QStringLiteral("8800123")));
        FakeWindowHost host;
        HomeShell shell(*f.graph, &host);
        shell.resize(1180, 760);
        shell.show();
        QTest::mouseClick(shell.sideRail()->menuButton(), Qt::LeftButton);
        DialogOverlay* top = openDialog(&shell);
        QVERIFY(top);
        QCOMPARE(top->objectName(), QStringLiteral("settingsOverlay"));
        QVERIFY(top->findChild<SettingsDialog*>());
    }
};

QTEST_MAIN(SettingsDialogTest)
#include "settings_dialog_test.moc"
