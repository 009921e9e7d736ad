#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace talvek::test {

// A session bus of the test's own: a dbus-daemon that starts no services on
// demand, so nothing installed on the machine (a notification daemon, a
// keyring) answers for a name the test has not claimed, and tests that run
// side by side never meet on it.
//
//   PrivateSessionBus bus;
//   if (!bus.start()) QFAIL(qPrintable(bus.errorString()));
//   bus.becomeSessionBus();  // before anything in the process uses the session bus
class PrivateSessionBus {
public:
    PrivateSessionBus() = default;
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool start();
    QString address() const { return _address; }
    QString errorString() const { return _error; }
    // Points this process's session bus at it (DBUS_SESSION_BUS_ADDRESS).
    void becomeSessionBus() const;

private:
    QTemporaryDir _dir;
    QProcess _daemon;
    QString _address;
    QString _error;
};

}  // namespace talvek::test
