#pragma once

#include <QWidget>

#include <optional>

#include "core/async/alive.h"
#include "core/async/clock.h"
#include "core/graph/subscription.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace talvek {

class Graph;
class WindowHost;
class ProgressRing;

// What the window shows while nobody is signed in: account and password, or
// phone and SMS code, with its own title bar.
class LoginPage : public QWidget {
    Q_OBJECT
public:
    LoginPage(Graph& graph, WindowHost* window, QWidget* parent = nullptr);

    // For tests and the screenshot tour.
    QLineEdit* accountField() const { return _account; }
    QLineEdit* secretField() const { return _secret; }
    QPushButton* submitButton() const { return _submitButton; }
    QToolButton* codeButton() const { return _codeButton; }
    QPushButton* modeButton() const { return _modeButton; }
    QToolButton* eyeButton() const { return _eyeButton; }
    bool codeMode() const { return _codeMode; }
    // Whether 登录 is drawn as ready to act: both fields filled and not
    // signing in.
    bool submitReady() const;
    int countdown() const { return _countdown; }

    // Shows `text` as a toast, as an error when it reads like one.
    static bool looksLikeError(const QString& text);

protected:
    void showEvent(QShowEvent*) override;

private:
    void rebuild();
    void updateSubmitLook();
    void toggleMode();
    void _submit();
    void _sendCode();
    void _toast(const QString& text);
    void startCountdown();

    Graph& _graph;
    WindowHost* _window;
    QLineEdit* _account;
    QLineEdit* _secret;
    QToolButton* _eyeButton;
    QToolButton* _codeButton;
    QPushButton* _submitButton;
    ProgressRing* _ring;
    QPushButton* _modeButton;
    QLabel* _secretIcon;
    bool _codeMode = false;
    bool _obscure = true;
    std::optional<bool> _submitLook;  // the look last applied
    int _countdown = 0;
    Timer _countdownTimer;
    Alive _alive;
    Subscription _sessionWatch;
};

}  // namespace talvek
