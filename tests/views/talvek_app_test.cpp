#include <QtTest>

#include <QMenu>
#include <QPointer>

#include "app/chat_info_panel.h"
#include "app/chat_pane.h"
#include "app/home_shell.h"
#include "app/talvek_app.h"
#include "core/socket/socket_service.h"
#include "features/auth/auth_controller.h"
#include "features/auth/views/login_page.h"
#include "features/chat/views/chat_header.h"
#include "features/chat/views/chat_view.h"
#include "features/chat/views/input_bar.h"
#include "features/contacts/views/profile_dialog.h"
#include "features/conversations/views/add_menu_button.h"
#include "features/home/views/side_rail.h"
#include "shared_ui/dialog_overlay.h"
#include "shared_ui/icon_button.h"
#include "shared_ui/image_viewer.h"
#include "shared_ui/picture_actions.h"
#include "shared_ui/view_clock.h"
#include "support/fake_window_host.h"
#include "support/silent_socket.h"
#include "view_fixture.h"

#include "quiet_offscreen.h"

using namespace talvek;
using namespace talvek::test;

namespace {

// The application root over the view fixture, with a real-time link whose
// connections never connect and note each open.
struct Root {
    QStringList opened;  // the token of every connection the link opened
    ViewFixture f;
    FakeWindowHost window;
    std::unique_ptr<TalvekApp> app;

    explicit Root(std::optional<User> user)
        : f({}, std::move(user), {Override{&socketServiceProvider, [this](Element& e) {
                                               e.value = std::make_shared<SocketService>(
                                                   f.clock, QUrl("http://127.0.0.1:9"),
                                                   silentConnections(&opened));
                                           }}}) {
        app = std::make_unique<TalvekApp>(*f.graph, &window);
        setViewClock(app.get(), &f.clock);
        app->resize(1180, 760);
        app->show();
        QCoreApplication::processEvents();  // the root starts after the first frame
    }
    ~Root() { app.reset(); }

    bool signedIn() const { return f.graph->read(authControllerProvider).loggedIn; }
};

}  // namespace

class TalvekAppTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        talvek::test::quietOffscreen();
        // Nothing here may reach a real service: a closed port refuses at once.
        qputenv("TALVEK_SERVICE_URL", "http://127.0.0.1:9");
    }

    void pagesFollowTheSignedInFlag() {
        Root r(std::nullopt);
        QPointer<QWidget> login = r.app->currentPage();
        QVERIFY(qobject_cast<LoginPage*>(login));
        QVERIFY(r.window.calls.contains(QStringLiteral("size:360x500")));

        // Signing in: the signed-in window replaces the login page.
        r.f.auth->onLogin = [](QString, QString) {
            AuthResult result;
            result.accessToken = QStringLiteral("fresh-token");
            return result;  // no user: the profile is loaded next
        };
        r.f.auth->user = signedInMia();
        r.f.auth->profileFailuresLeft = 1;
        const auto ok =
            test::run(r.f.graph->notifier(authControllerProvider)->loginWithPassword("mia", "pw"));
        QCOMPARE(ok.value, std::optional<bool>(true));
        QPointer<QWidget> shell = r.app->currentPage();
        QVERIFY(qobject_cast<HomeShell*>(shell));
        QVERIFY(shell->isVisible());
        QVERIFY(!login || !login->isVisible());
        QVERIFY(r.window.calls.contains(QStringLiteral("size:1180x760")));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!login);

        // The profile arrives on the second try: the session changes, the
        // flag does not, and the window keeps its page.
        r.f.clock.advance(2000);
        QCOMPARE(r.f.auth->profileCalls, 2);
        QCOMPARE(r.f.graph->read(authControllerProvider).user->nickname, QStringLiteral("Mia"));
        QCOMPARE(r.app->currentPage(), shell.data());

        // Signing out: back to the login page; the shell goes.
        QVERIFY(test::runVoid(r.f.graph->notifier(authControllerProvider)->logout()) == nullptr);
        QVERIFY(qobject_cast<LoginPage*>(r.app->currentPage()));
        QVERIFY(r.app->currentPage()->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!shell);
    }

    // A forced sign-out (the session could not be renewed) takes along
    // everything the signed-in page had open over the window, at once: the
    // login window never shows a picture, dialog, menu or panel of the
    // account that went.
    void aForcedSignOutTakesThePagesOverlaysAlong() {
        Root r(signedInMia());
        auto* shell = qobject_cast<HomeShell*>(r.app->currentPage());
        QVERIFY(shell);
        r.f.graph->notifier(selectedConversationProvider)
            ->set(conversation("private_u1", "u1", "Bo"));
        r.f.graph->flush();
        auto* pane = shell->findChild<ChatPane*>();
        ChatView* view = pane->chatView();
        QVERIFY(view);

        QList<QPair<const char*, QPointer<QWidget>>> open;
        QTest::mouseClick(view->findChild<ChatHeader*>()->moreButton(), Qt::LeftButton);
        open.append({"information panel", pane->infoPanel()});
        pane->infoPanel()->previewAvatar();
        open.append({"avatar preview", r.app->findChild<AvatarPreview*>()});
        view->inputBar()->toggleEmojiPanel();
        open.append({"emoji panel", view->inputBar()->emojiPanel()});
        open.append(
            {"picture viewer", openImageViewer(*r.f.graph, pane, "http://127.0.0.1:9/a.png")});
        QTest::mouseClick(shell->sideRail()->menuButton(), Qt::LeftButton);
        open.append({"settings dialog", openDialog(shell)});
        ProfileDialog::open(*r.f.graph, pane, "u1", "Bo", std::nullopt);
        open.append({"profile dialog", openDialog(shell)});
        QMenu* menu = shell->findChild<AddMenuButton*>()->buildMenu();
        menu->popup(shell->mapToGlobal(QPoint(100, 100)));
        open.append({"menu", menu});
        for (const auto& [what, widget] : std::as_const(open)) {
            QVERIFY2(widget && widget->isVisible(), what);
        }

        r.f.graph->notifier(unauthorizedSignalProvider)->set(1);
        r.f.graph->flush();
        QVERIFY(!r.signedIn());
        QVERIFY(qobject_cast<LoginPage*>(r.app->currentPage()));
        for (const auto& [what, widget] : std::as_const(open)) {
            QVERIFY2(!widget || !widget->isVisible(), what);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const auto& [what, widget] : std::as_const(open)) QVERIFY2(!widget, what);
    }

    void aPressInTheSignedInWindowRevivesTheLink() {
        Root r(signedInMia());
        QVERIFY(r.signedIn());
        auto* shell = qobject_cast<HomeShell*>(r.app->currentPage());
        QVERIFY(shell);
        QCOMPARE(r.opened, QStringList{"token"});  // the restored session's link
        // Past the spacing between two opens of the link.
        r.f.clock.advance(2500);
        QCOMPARE(r.opened.size(), 1);

        // The press is seen, and still does what it does: the tab changes.
        QTest::mouseClick(shell->sideRail()->tabIcon(1), Qt::LeftButton);
        QCOMPARE(r.f.graph->read(railTabProvider), 1);
        QVERIFY(QTest::qWaitFor([&] { return r.opened.size() == 2; }, 10000));
        QCOMPARE(r.opened.last(), QStringLiteral("token"));
    }
};

QTEST_MAIN(TalvekAppTest)
#include "talvek_app_test.moc"
