/*
 * Runs a dbus-daemon on a configuration written into a temporary directory and learns its address
 * from its standard output. start() must have succeeded before becomeSessionBus(), which exports
 * the address it read. The destructor ends the daemon.
 */
#include "support/private_session_bus.h"

#include <QFile>

namespace talvek::test {

PrivateSessionBus::~PrivateSessionBus() {
    // The daemon is stopped here, before the members are destroyed, so it has gone by the time its
    // directory with the configuration is removed.
    if (_daemon.state() == QProcess::NotRunning) return;
    _daemon.terminate();
    if (!_daemon.waitForFinished(3000)) {
        _daemon.kill();
        _daemon.waitForFinished(3000);
    }
}

bool PrivateSessionBus::start() {
    if (!_dir.isValid()) {
        _error = QStringLiteral("no temporary directory");
        return false;
    }
    // A session bus that lets everyone on it own any name and starts
    // nothing by itself (no service directories).
    const QString config = _dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        _error = QStringLiteral("cannot write ") + config;
        return false;
    }
    file.write(QStringLiteral(
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                   "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig>\n"
                   "  <type>session</type>\n"
                   "  <listen>unix:dir=%1</listen>\n"
                   "  <auth>EXTERNAL</auth>\n"
                   "  <policy context=\"default\">\n"
                   "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                   "    <allow eavesdrop=\"true\"/>\n"
                   "    <allow own=\"*\"/>\n"
                   "  </policy>\n"
                   "</busconfig>\n")
                   .arg(_dir.path())
                   .toUtf8());
    file.close();
    // --nofork keeps the daemon as the direct child, so the destructor's terminate() reaches it.
    // --print-address=1 sends the address to descriptor 1, standard output, which is read below.
    _daemon.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
    if (!_daemon.waitForStarted(5000)) {
        _error = QStringLiteral("dbus-daemon did not start: ") + _daemon.errorString();
        return false;
    }
    // Output may arrive in pieces, so this waits for a whole line. The 5 seconds apply to each
    // wait, not to the loop as a whole.
    while (!_daemon.canReadLine()) {
        if (!_daemon.waitForReadyRead(5000)) {
            _error = QStringLiteral("dbus-daemon printed no address: ") +
                     QString::fromUtf8(_daemon.readAllStandardError());
            return false;
        }
    }
    _address = QString::fromUtf8(_daemon.readLine()).trimmed();
    return !_address.isEmpty();
}

void PrivateSessionBus::becomeSessionBus() const {
    // Changes the environment of the whole process; a session bus connection that is already open
    // stays where it is.
    qputenv("DBUS_SESSION_BUS_ADDRESS", _address.toUtf8());
}

}  // namespace talvek::test
