/*
 * Works the login page as a user would, by filling fields, clicking and pressing keys, then reads
 * back toasts, button colours, recorded service calls and the session state. The tests build their
 * own Fixture, so scripted answers and virtual time start afresh. Hooks on the fake service have
 * to be set before the click that triggers the call. Toast lifetimes and the code countdown are
 * stepped through with clock.advance, without real waiting.
 */
#include <QtTest>

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "core/async/manual_clock.h"
#include "core/socket/socket_service.h"
#include "core/storage/preference_store.h"
#include "features/auth/auth_controller.h"
#include "features/auth/views/login_page.h"
#include "login_fixture.h"
#include "shared_ui/theme.h"
#include "shared_ui/toast.h"
#include "shared_ui/view_clock.h"
#include "state/link_providers.h"
#include "state/platform_providers.h"
#include "state/session_providers.h"
#include "support/fake_auth_api.h"
#include "support/fake_window_host.h"
#include "support/silent_socket.h"

using namespace talvek;

namespace {

struct Fixture : test::LoginFixture {
    // Searches everything below the top widget and keeps only visible toasts, so one that is
    // hidden but not yet deleted does not count. Tests with several toasts read the latest through
    // last().
    QList<Toast*> toasts() const {
        QList<Toast*> open;
        for (Toast* t : top.findChildren<Toast*>()) {
            if (t->isVisible()) open << t;
        }
        return open;
    }
    // Replaces both texts directly, without key events, so the focus stays where it was and
    // nothing is submitted.
    void fill(const QString& account, const QString& secret) {
        page->accountField()->setText(account);
        page->secretField()->setText(secret);
    }
};

// The colour a button is filled with, beside its label.
QColor fillOf(QWidget* button) {
    // Renders the button as it is now, so the pixel shows its current state. The coordinates are
    // image pixels, which match widget units at a scale factor of 1.
    return button->grab().toImage().pixelColor(8, button->height() / 2);
}

// Only the token is filled in; the other fields keep their defaults, which is enough for the
// controller to report loggedIn.
AuthResult signedIn(const QString& token) {
    AuthResult r;
    r.accessToken = token;
    return r;
}

}  // namespace

class LoginPageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initAssets(); }

    void blankFieldsAskForEverythingAndSendNothing_data() {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("secret");
        QTest::newRow("both empty") << ""
                                    << "";
        QTest::newRow("blank account") << "   "
                                       << "pw";
        QTest::newRow("blank secret") << "alice"
                                      << " \t ";
    }
    void blankFieldsAskForEverythingAndSendNothing() {
        QFETCH(QString, account);
        QFETCH(QString, secret);
        Fixture f;
        f.fill(account, secret);
        QTest::mouseClick(f.page->submitButton(), Qt::LeftButton);
        QCOMPARE(f.toasts().size(), 1);
        QCOMPARE(f.toasts()[0]->message(), QStringLiteral("请输入完整信息"));
        // A prompt for missing input is an ordinary toast, not an error, which is why 400 ms is
        // enough to end it below.
        QVERIFY(!f.toasts()[0]->isError());
        QCOMPARE(f.api->loginCalls, 0);
        f.clock.advance(400);  // a normal toast stays 400 ms
        // Objects released with deleteLater go only when the event loop gets to them; no loop runs
        // here, so the pending deletions are carried out by hand.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(f.toasts().isEmpty());
    }

    // 登录 is drawn in the accent colour once both fields hold something,
    // pale while either is blank (a click then still says what is missing).
    void submitLooksReadyOnlyWithBothFields_data() {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<bool>("ready");
        QTest::newRow("both empty") << ""
                                    << "" << false;
        QTest::newRow("account only") << "alice"
                                      << "" << false;
        QTest::newRow("blank secret") << "alice"
                                      << "   " << false;
        QTest::newRow("secret only") << ""
                                     << "pw" << false;
        // Spaces around the account do not matter as long as something else is there.
        QTest::newRow("both") << " alice "
                              << "pw" << true;
    }
    void submitLooksReadyOnlyWithBothFields() {
        QFETCH(QString, account);
        QFETCH(QString, secret);
        QFETCH(bool, ready);
        Fixture f;
        f.fill(account, secret);
        QCOMPARE(f.page->submitReady(), ready);
        QCOMPARE(fillOf(f.page->submitButton()), ready ? theme::kActionReady : theme::kActionPale);
        // Emptying a field turns it pale again.
        f.page->secretField()->clear();
        QCOMPARE(fillOf(f.page->submitButton()), theme::kActionPale);
    }

    void switchingModeClearsTheSecretButKeepsTheAccount() {
        Fixture f;
        f.fill("alice", "secret-password");
        QCOMPARE(f.page->secretField()->echoMode(), QLineEdit::Password);
        QTest::mouseClick(f.page->modeButton(), Qt::LeftButton);
        QVERIFY(f.page->codeMode());
        QCOMPARE(f.page->accountField()->text(), QStringLiteral("alice"));
        // The field shows its text openly in code mode, so a password left in it would become
        // readable.
        QVERIFY(f.page->secretField()->text().isEmpty());
        QCOMPARE(f.page->secretField()->placeholderText(), QStringLiteral("验证码"));
        QCOMPARE(f.page->secretField()->echoMode(), QLineEdit::Normal);
        QCOMPARE(f.page->modeButton()->text(), QStringLiteral("使用密码登录"));
        // isVisibleTo asks about visibility relative to the page, so the result depends on the
        // mode and not on whether the window is on screen.
        QVERIFY(f.page->codeButton()->isVisibleTo(f.page));
        QVERIFY(!f.page->eyeButton()->isVisibleTo(f.page));
    }

    void eyeTogglesTheHiddenPassword() {
        Fixture f;
        f.page->secretField()->setText("abc");
        // One mask character stands for each typed one: "abc" shows as three.
        QCOMPARE(f.page->secretField()->displayText(), QStringLiteral("•••"));
        QTest::mouseClick(f.page->eyeButton(), Qt::LeftButton);
        QCOMPARE(f.page->secretField()->echoMode(), QLineEdit::Normal);
        QTest::mouseClick(f.page->eyeButton(), Qt::LeftButton);
        QCOMPARE(f.page->secretField()->echoMode(), QLineEdit::Password);
    }

    void toastClassification_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("error");
        // Tells the user to sign in again, so it has to stay on the normal side although it
        // reports that something has lapsed.
        QTest::newRow("expired session reads as normal") << "登录已失效，请重新登录" << false;
        QTest::newRow("no token") << "登录失败：未返回 token" << true;
        QTest::newRow("wrong") << "账号或密码错误" << true;
        QTest::newRow("unreachable") << "无法连接服务器，请稍后重试" << true;
        QTest::newRow("timeout") << "网络超时，请检查网络后重试" << true;
        QTest::newRow("abnormal") << "网络异常，请检查网络、系统时间或代理设置后重试" << true;
        QTest::newRow("sent") << "验证码已发送" << false;
    }
    void toastClassification() {
        QFETCH(QString, text);
        QFETCH(bool, error);
        // The function has only the wording to go by, so rewording a message can move it to the
        // other side; new texts deserve a row here.
        QCOMPARE(LoginPage::looksLikeError(text), error);
    }

    void failedSignInShowsTheErrorForLonger() {
        Fixture f;
        f.api->onLogin = [](QString, QString) -> AuthResult {
            throw ApiException(QStringLiteral("账号或密码错误"));
        };
        f.fill(" alice ", "bad");
        QTest::mouseClick(f.page->submitButton(), Qt::LeftButton);
        // Polled, so the test does not depend on the failure being shown before the click returns.
        QTRY_COMPARE(f.toasts().size(), 1);
        QCOMPARE(f.toasts()[0]->message(), QStringLiteral("账号或密码错误"));
        QVERIFY(f.toasts()[0]->isError());
        // Pins the exact end of an error toast: still there after 2199 ms, gone at 2200, against
        // 400 for a normal one.
        f.clock.advance(2199);
        QCOMPARE(f.toasts().size(), 1);
        f.clock.advance(1);
        QVERIFY(f.toasts().isEmpty());
    }

    void buttonIsDisabledWhileSigningIn() {
        Fixture f;
        // An unresolved Deferred holds the login call open, which lets the test look at the page
        // halfway through; resolve() below ends it.
        f.api->pendingLogin = Deferred<AuthResult>();
        f.fill("alice", "pw");
        QTest::mouseClick(f.page->submitButton(), Qt::LeftButton);
        QVERIFY(!f.page->submitButton()->isEnabled());
        QVERIFY(f.page->submitButton()->text().isEmpty());  // the ring instead of the label
        // Both fields are filled, so readiness must also take the running request into account.
        QVERIFY(!f.page->submitReady());
        QCOMPARE(fillOf(f.page->submitButton()), theme::kActionPale);
        // A second click on the disabled button must not start another request; the count stays at
        // 1.
        QTest::mouseClick(f.page->submitButton(), Qt::LeftButton);
        QCOMPARE(f.api->loginCalls, 1);
        f.api->pendingLogin->resolve(signedIn("t"));
        // No events are processed between resolve() and this read, so the sign-in has to complete
        // within resolve() itself.
        QVERIFY(f.graph->read(authControllerProvider).loggedIn);
    }

    void codeButtonCountsDownSixtySeconds() {
        Fixture f;
        QTest::mouseClick(f.page->modeButton(), Qt::LeftButton);
        // With no account the click only asks for one: nothing is sent.
        QTest::mouseClick(f.page->codeButton(), Qt::LeftButton);
        QCOMPARE(f.toasts().last()->message(), QStringLiteral("请先输入手机号/账号"));
        QVERIFY(f.api->sentCodes.isEmpty());

        f.page->accountField()->setText(" 13800000001 ");
        QTest::mouseClick(f.page->codeButton(), Qt::LeftButton);
        // Typed with spaces around it, the account must reach the service without them.
        QCOMPARE(f.api->sentCodes, QStringList{"13800000001"});
        QCOMPARE(f.toasts().last()->message(), QStringLiteral("验证码已发送"));
        QCOMPARE(f.page->codeButton()->text(), QStringLiteral("60s"));
        QVERIFY(!f.page->codeButton()->isEnabled());
        // 60 s minus 59 s leaves "1s", with the button still disabled. The last 1000 ms bring back
        // the normal label directly, so "0s" is not a resting state.
        f.clock.advance(59'000);
        QCOMPARE(f.page->codeButton()->text(), QStringLiteral("1s"));
        QVERIFY(!f.page->codeButton()->isEnabled());
        QTest::mouseClick(f.page->modeButton(), Qt::LeftButton);  // keeps running across modes
        QTest::mouseClick(f.page->modeButton(), Qt::LeftButton);
        f.clock.advance(1000);
        QCOMPARE(f.page->codeButton()->text(), QStringLiteral("获取验证码"));
        QVERIFY(f.page->codeButton()->isEnabled());
    }

    void failedSendCodeSaysWhy() {
        Fixture f;
        // An exception with an empty message makes the page fall back on its own general text.
        f.api->onSendCode = [](QString) { throw ApiException(QString()); };
        QTest::mouseClick(f.page->modeButton(), Qt::LeftButton);
        f.page->accountField()->setText("13800000001");
        QTest::mouseClick(f.page->codeButton(), Qt::LeftButton);
        QCOMPARE(f.toasts().last()->message(), QStringLiteral("请求失败，请稍后重试"));
        QVERIFY(f.toasts().last()->isError());
        // A failed request must not start the wait, so the user can try again at once.
        QCOMPARE(f.page->countdown(), 0);
    }

    void accountFieldHasTheFocusAndTabMovesOn() {
        Fixture f;
        f.top.activateWindow();
        // A widget has the focus only in an active window, and activation can take a while, hence
        // the retry.
        QTRY_VERIFY(f.page->accountField()->hasFocus());
        QTest::keyClick(f.page->accountField(), Qt::Key_Tab);
        QVERIFY(f.page->secretField()->hasFocus());
        // Enter in a half-filled form, or in the account field, says
        // nothing; Enter in the password of a complete form signs in.
        f.fill("alice", "");
        // Unlike a click on the button, which would ask for the missing input, Enter stays silent
        // here.
        QTest::keyClick(f.page->secretField(), Qt::Key_Return);
        f.fill("alice", "pw");
        QTest::keyClick(f.page->accountField(), Qt::Key_Return);
        QCOMPARE(f.api->loginCalls, 0);
        QVERIFY(f.toasts().isEmpty());
        // The keypad's Enter this time, where the earlier presses used Return; it has to submit as
        // well.
        QTest::keyClick(f.page->secretField(), Qt::Key_Enter);
        QCOMPARE(f.api->loginCalls, 1);
    }

    void captionButtonsDriveTheWindow() {
        Fixture f;
        // The buttons are looked up by object name, so renaming them in the page makes findChild
        // return null here.
        auto* minimize = f.page->findChild<QWidget*>("minimizeButton");
        auto* close = f.page->findChild<QWidget*>("closeButton");
        QTest::mouseClick(minimize, Qt::LeftButton);
        QTest::mouseClick(close, Qt::LeftButton);
        // Checks the order of the calls as well as their presence. The extra parentheses keep the
        // preprocessor from splitting the braced list at its comma.
        QCOMPARE(f.window.calls, (QStringList{"minimize", "close"}));
    }
};

QTEST_MAIN(LoginPageTest)
#include "login_page_test.moc"
