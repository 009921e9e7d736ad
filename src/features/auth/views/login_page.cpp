/*
 * Builds the sign-in form and drives it in two modes, account with password or phone with SMS
 * code, which share one secret field. What is drawn follows from the page's mode, obscure flag and
 * countdown plus the session's loading flag: handlers change one of these and call rebuild(),
 * while typing goes through updateSubmitLook() alone. Signing in and requesting a code run as
 * detached coroutines that may outlast the page, so they hold it by QPointer and report back
 * through callbacks. The loading flag arrives through the session watch, which locks the button
 * during a sign-in and frees it afterwards.
 */
#include "features/auth/views/login_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <functional>

#include "core/async/task.h"
#include "core/network/api_exception.h"
#include "core/utils/log_categories.h"
#include "features/auth/auth_controller.h"
#include "platform/window_host.h"
#include "shared_ui/bundled_image.h"
#include "shared_ui/icons.h"
#include "shared_ui/progress_ring.h"
#include "shared_ui/theme.h"
#include "shared_ui/title_bar.h"
#include "shared_ui/toast.h"
#include "shared_ui/view_clock.h"
#include "state/session_providers.h"

namespace talvek {

namespace {

// The 38 px left padding leaves room for the icon that leadingIcon() lays over the field: it
// starts at x = 12 and is 18 wide, so it ends at 30 and the text begins 8 px further on. Change
// the two together.
QString fieldStyle() {
    return QStringLiteral(
               "QLineEdit { background: %1; border: 1px solid %2; border-radius: 10px;"
               " padding: 0 12px 0 38px; min-height: 42px; color: %3; }"
               "QLineEdit:focus { border: 1.2px solid %4; }")
        .arg(theme::css(theme::kSurface), theme::css(theme::kLoginFieldBorder),
             theme::css(theme::kText), theme::css(theme::kSeed));
}

QLabel* leadingIcon(QLineEdit* field, IconKind kind) {
    auto* icon = new QLabel(field);
    icon->setPixmap(iconPixmap(kind, 18, theme::kIconGrey, field->devicePixelRatioF()));
    icon->setFixedSize(18, 18);
    icon->move(12, 12);
    // Without this a click on the icon would land on the label and not put the cursor in the
    // field.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    return icon;
}

// Hidden passwords show "•" (the platform style would pick its own mark).
class BulletStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return 0x2022;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// A field whose Enter is its own: by default it does nothing (a half-typed
// account is not a sign-in); the password field signs in with a complete form.
class LoginField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    std::function<void()> onEnter;

protected:
    // Handles both the main and the keypad Enter before QLineEdit sees them, so returnPressed is
    // not emitted and the accepted event does not travel on to the parent widget.
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            e->accept();
            // Holding the key down sends repeats, which are ignored so that one long press signs
            // in once.
            if (onEnter && !e->isAutoRepeat()) onEnter();
            return;
        }
        QLineEdit::keyPressEvent(e);
    }
};

}  // namespace

// Builds the widgets from top to bottom and leaves the texts, icons and visibility that depend on
// the mode to the first rebuild() at the end. That call uses the child widgets, so it has to stay
// after the last of them is created.
LoginPage::LoginPage(Graph& graph, WindowHost* window, QWidget* parent)
    : QWidget(parent), _graph(graph), _window(window) {
    setObjectName(QStringLiteral("loginPage"));
    // A QWidget subclass does not paint a style sheet background by itself; this attribute makes
    // it do so.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#loginPage { background: %1; }").arg(theme::css(theme::kLoginBackground)));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Title bar: drag area, minimise, close.
    outer->addWidget(new TitleBar(window, TitleBar::Kind::compact, this));

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("loginBody"));
    body->setStyleSheet(
        QStringLiteral("#loginBody { background: %1; }").arg(theme::css(theme::kLoginBackground)));
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(28, 12, 28, 20);
    column->setSpacing(0);

    // The application icon, clipped to a circle.
    auto* logo = new QLabel(body);
    logo->setFixedSize(80, 80);
    {
        const qreal dpr = devicePixelRatioF();
        // The pixmap is sized in device pixels and painted in logical ones: at a ratio of 1.5 it
        // is 120 by 120 pixels, yet the circle and the image still use 80 by 80.
        QPixmap round(QSize(80, 80) * dpr);
        round.setDevicePixelRatio(dpr);
        round.fill(Qt::transparent);
        QPainter p(&round);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addEllipse(QRectF(0, 0, 80, 80));
        p.setClipPath(clip);
        p.drawImage(QRect(0, 0, 80, 80),
                    bundledPng(QStringLiteral(":/assets/images/app_icon.png")));
        p.end();
        logo->setPixmap(round);
    }
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto* name = new QLabel(QStringLiteral("岚舟"), body);
    QFont nameFont = theme::font(18, QFont::DemiBold);
    nameFont.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    name->setFont(nameFont);
    name->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kText)));
    column->addWidget(name, 0, Qt::AlignHCenter);
    column->addSpacing(28);

    _account = new LoginField(body);
    _account->setObjectName(QStringLiteral("accountField"));
    _account->setPlaceholderText(QStringLiteral("手机号 / 账号"));
    _account->setAccessibleName(QStringLiteral("手机号 / 账号"));
    _account->setStyleSheet(fieldStyle());
    leadingIcon(_account, IconKind::Person);
    column->addWidget(_account);
    column->addSpacing(14);

    auto* secret = new LoginField(body);
    // Runs on a key press, after construction, so it may use _secret and _submitButton although
    // both are assigned further down.
    secret->onEnter = [this] {
        // Only a complete form, and not while a sign-in runs: Enter in a
        // half-filled form says nothing.
        if (_submitButton->isEnabled() && !_account->text().trimmed().isEmpty() &&
            !_secret->text().trimmed().isEmpty()) {
            _submit();
        }
    };
    _secret = secret;
    _secret->setObjectName(QStringLiteral("secretField"));
    {
        // CJK fonts draw the password bullet full-width; a Latin face first
        // keeps the dots small (the hint still falls back to CJK glyphs).
        QFont font = _secret->font();
        QStringList families{QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans")};
        families << theme::fontFamilies();
        font.setFamilies(families);
        _secret->setFont(font);
    }
    // The style is the page's: the field's buttons use it too, and a button
    // that loses the focus while the field is torn down still draws with it.
    auto* bullets = new BulletStyle;
    // setStyle() does not take ownership, so the page as parent is what deletes the style.
    bullets->setParent(this);
    _secret->setStyle(bullets);
    _secret->setStyleSheet(fieldStyle());
    _secretIcon = leadingIcon(_secret, IconKind::Lock);
    // A layout inside the line edit places the two buttons over its right end. The stretch pushes
    // them there, and rebuild() shows one of them per mode, so they take the same spot.
    auto* secretRow = new QHBoxLayout(_secret);
    secretRow->setContentsMargins(0, 0, 8, 0);
    secretRow->addStretch(1);
    _eyeButton = new QToolButton(_secret);
    _eyeButton->setObjectName(QStringLiteral("eyeButton"));
    _eyeButton->setCursor(Qt::PointingHandCursor);
    _eyeButton->setAutoRaise(true);
    _eyeButton->setStyleSheet(
        QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // Reached by Tab from the password, never taken by a click.
    _eyeButton->setFocusPolicy(Qt::TabFocus);
    connect(_eyeButton, &QToolButton::clicked, this, [this] {
        _obscure = !_obscure;
        rebuild();
    });
    _codeButton = new QToolButton(_secret);
    _codeButton->setObjectName(QStringLiteral("codeButton"));
    _codeButton->setCursor(Qt::PointingHandCursor);
    _codeButton->setFocusPolicy(Qt::TabFocus);
    _codeButton->setStyleSheet(
        QStringLiteral(
            "QToolButton { border: none; background: transparent; color: %1; font-size: 13px; }"
            "QToolButton:disabled { color: %2; }")
            .arg(theme::css(theme::kSeed), theme::css(theme::kTextHint)));
    connect(_codeButton, &QToolButton::clicked, this, [this] { _sendCode(); });
    secretRow->addWidget(_eyeButton);
    secretRow->addWidget(_codeButton);
    column->addWidget(_secret);
    column->addSpacing(24);

    _submitButton = new QPushButton(body);
    _submitButton->setObjectName(QStringLiteral("submitButton"));
    _submitButton->setFixedHeight(42);
    _submitButton->setCursor(Qt::PointingHandCursor);
    _submitButton->setFocusPolicy(Qt::TabFocus);
    // Its label gives way to the ring while signing in; the name stays.
    _submitButton->setAccessibleName(QStringLiteral("登录"));
    auto* ringRow = new QHBoxLayout(_submitButton);
    ringRow->setContentsMargins(0, 0, 0, 0);
    // It turns while the button is pale.
    _ring = new ProgressRing(18, theme::kSeed, _submitButton);
    ringRow->addWidget(_ring, 0, Qt::AlignCenter);
    connect(_submitButton, &QPushButton::clicked, this, [this] { _submit(); });
    column->addWidget(_submitButton);
    column->addSpacing(10);

    _modeButton = new QPushButton(body);
    _modeButton->setObjectName(QStringLiteral("modeButton"));
    _modeButton->setFlat(true);
    _modeButton->setFocusPolicy(Qt::TabFocus);
    _modeButton->setCursor(Qt::PointingHandCursor);
    _modeButton->setStyleSheet(
        QStringLiteral(
            "QPushButton { border: none; background: transparent; color: %1; font-size: 13px; }"
            "QPushButton:hover { color: %2; }")
            .arg(theme::css(theme::kIconGrey), theme::css(theme::kTextSecondary)));
    connect(_modeButton, &QPushButton::clicked, this, [this] { toggleMode(); });
    column->addWidget(_modeButton, 0, Qt::AlignHCenter);
    column->addStretch(1);

    connect(_account, &QLineEdit::textChanged, this, [this] { updateSubmitLook(); });
    connect(_secret, &QLineEdit::textChanged, this, [this] { updateSubmitLook(); });

    setTabOrder(_account, _secret);
    setTabOrder(_secret, _eyeButton);
    setTabOrder(_eyeButton, _codeButton);
    setTabOrder(_codeButton, _submitButton);
    setTabOrder(_submitButton, _modeButton);
    _sessionWatch = _graph.watch(this, authControllerProvider, [this] { rebuild(); });
    rebuild();
}

void LoginPage::showEvent(QShowEvent*) {
    // The account field is where a user starts typing.
    if (!_account->hasFocus()) _account->setFocus(Qt::OtherFocusReason);
}

// Derives the form from the current state, so it can be called after a change of mode, masking,
// countdown or session, and as often as needed. The typed text is left alone.
void LoginPage::rebuild() {
    const bool loading = _graph.read(authControllerProvider).loading;
    _secret->setPlaceholderText(_codeMode ? QStringLiteral("验证码") : QStringLiteral("密码"));
    _secret->setAccessibleName(_secret->placeholderText());
    // A password is masked unless the eye button has revealed it; an SMS code is shown in plain
    // text whatever _obscure says.
    _secret->setEchoMode(!_codeMode && _obscure ? QLineEdit::Password : QLineEdit::Normal);
    _secretIcon->setPixmap(iconPixmap(_codeMode ? IconKind::Message : IconKind::Lock, 18,
                                      theme::kIconGrey, devicePixelRatioF()));
    _eyeButton->setVisible(!_codeMode);
    _eyeButton->setIcon(
        makeIcon(_obscure ? IconKind::EyeOff : IconKind::Eye, 18, theme::kIconGrey));
    const QString eyeLabel = _obscure ? QStringLiteral("显示密码") : QStringLiteral("隐藏密码");
    _eyeButton->setToolTip(eyeLabel);
    _eyeButton->setAccessibleName(eyeLabel);
    _codeButton->setVisible(_codeMode);
    _codeButton->setText(_countdown > 0 ? QString::number(_countdown) + u's'
                                        : QStringLiteral("获取验证码"));
    _codeButton->setEnabled(_countdown <= 0);
    // Disabled while a sign-in runs, which keeps a click from starting a second one;
    // secret->onEnter tests the same state.
    _submitButton->setEnabled(!loading);
    _submitButton->setText(loading ? QString() : QStringLiteral("登录"));
    _ring->setSpinning(loading);
    // Comes after setEnabled(), since submitReady() reads the button's enabled state.
    updateSubmitLook();
    _modeButton->setText(_codeMode ? QStringLiteral("使用密码登录")
                                   : QStringLiteral("使用验证码登录"));
}

bool LoginPage::submitReady() const {
    return _submitButton->isEnabled() && !_account->text().trimmed().isEmpty() &&
           !_secret->text().trimmed().isEmpty();
}

void LoginPage::updateSubmitLook() {
    // Pale until both fields are filled; a click then still says what is
    // missing.
    const bool ready = submitReady();
    // _submitLook is empty until the first call, and an empty optional equals neither true nor
    // false, so the first call applies a style. Later keystrokes set the style sheet again just
    // when readiness flips.
    if (_submitLook == ready) return;
    _submitLook = ready;
    _submitButton->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                       " font-size: 15px; font-weight: 600; }")
            .arg(theme::css(ready ? theme::kActionReady : theme::kActionPale),
                 theme::css(ready ? theme::kOnActionReady : theme::kOnActionPale)));
}

// Switches between password and code. The field is cleared before rebuild() lifts the masking,
// otherwise a typed password would become readable in code mode. The account text and a running
// countdown stay as they are.
void LoginPage::toggleMode() {
    _codeMode = !_codeMode;
    _secret->clear();
    rebuild();
}

// Goes by wording: 登录失败 contains 失败 and counts as an error, while 验证码已发送 contains none of the
// words and does not. A new error text needs one of them to be shown as an error.
bool LoginPage::looksLikeError(const QString& text) {
    for (const char* word : {"失败", "错误", "无法", "超时", "异常"}) {
        if (text.contains(QString::fromUtf8(word))) return true;
    }
    return false;
}

void LoginPage::_toast(const QString& text) {
    if (looksLikeError(text)) {
        showAppToast(this, text, 2200, true);
    } else {
        showAppToast(this, text, 400, false);
    }
}

namespace {

// Takes its arguments by value because the coroutine can outlive the call in _submit(). The mode
// is fixed at that moment too, so switching it meanwhile does not change which login runs.
QCoro::Task<> submitFlow(QPointer<LoginPage> page, AuthController* auth, bool codeMode,
                         QString account, QString secret,
                         std::function<void(const QString&)> toast) {
    // auth is used before the first suspension; afterwards the controller may be gone, so its
    // state is read through this guarded pointer.
    QPointer<AuthController> controller(auth);
    const bool ok = codeMode ? co_await auth->loginWithCode(account, secret)
                             : co_await auth->loginWithPassword(account, secret);
    // Says nothing after a success, and nothing once the page is gone or hidden, as nobody would
    // see the toast.
    if (ok || !page || !page->isVisible() || !controller) co_return;
    toast(controller->state().error.value_or(QStringLiteral("登录失败")));
}

QCoro::Task<> sendCodeFlow(QPointer<LoginPage> page, AuthController* auth, QString account,
                           std::function<void(const QString&)> toast,
                           std::function<void()> onSent) {
    // The exception is kept rather than handled in the catch, so one page check covers both
    // outcomes.
    std::exception_ptr failure;
    try {
        co_await auth->sendCode(account);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!page) co_return;
    if (failure) {
        toast(friendlyError(failure, QStringLiteral("验证码发送失败")));
        co_return;
    }
    toast(QStringLiteral("验证码已发送"));
    // The countdown starts after a success, so a failed request leaves the button ready for
    // another try.
    onSent();
}

}  // namespace

void LoginPage::_submit() {
    const QString account = _account->text().trimmed();
    const QString secret = _secret->text().trimmed();
    if (account.isEmpty() || secret.isEmpty()) {
        _toast(QStringLiteral("请输入完整信息"));
        return;
    }
    QPointer<LoginPage> self(this);
    // The flow is a free function and _toast() is private, so it gets a lambda made here, which
    // drops the text when the page no longer exists.
    detach(submitFlow(self, _graph.notifier(authControllerProvider), _codeMode, account, secret,
                      [self](const QString& t) {
                          if (self) self->_toast(t);
                      }),
           lcAuth);
}

void LoginPage::_sendCode() {
    const QString account = _account->text().trimmed();
    if (account.isEmpty()) {
        _toast(QStringLiteral("请先输入手机号/账号"));
        return;
    }
    QPointer<LoginPage> self(this);
    detach(sendCodeFlow(
               self, _graph.notifier(authControllerProvider), account,
               [self](const QString& t) {
                   if (self) self->_toast(t);
               },
               [self] {
                   if (self) self->startCountdown();
               }),
           lcAuth);
}

// Shows 60 at once and counts down each second: the first tick gives 59 and the sixtieth gives 0,
// where the timer is reset and the last rebuild() enables the button again.
void LoginPage::startCountdown() {
    _countdown = 60;
    rebuild();
    _countdownTimer = viewClock(this).periodic(1000, this, [this] {
        --_countdown;
        if (_countdown <= 0) {
            _countdown = 0;
            _countdownTimer.reset();
        }
        rebuild();
    });
}

}  // namespace talvek
