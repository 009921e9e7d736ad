#include "platform/network_information_monitor.h"

#include <QObject>
#include <QPointer>

namespace talvek {

namespace {

QNetworkInformation* information() {
    // Loading is attempted once per process; a failure stays a failure.
    static const bool loaded = QNetworkInformation::loadDefaultBackend();
    return loaded ? QNetworkInformation::instance() : nullptr;
}

class InformationSubscription final : public QObject, public ConnectivitySubscription {
public:
    InformationSubscription(QNetworkInformation* info, ConnectivityMonitor::Listener listener)
        : _info(info), _listener(std::move(listener)) {
        if (!_info) return;
        QObject::connect(_info, &QNetworkInformation::reachabilityChanged, this,
                         [this] { report(false); });
        QObject::connect(_info, &QNetworkInformation::transportMediumChanged, this,
                         [this] { report(false); });
        // How things stand now, from the event loop.
        QMetaObject::invokeMethod(this, [this] { report(true); }, Qt::QueuedConnection);
    }

private:
    void report(bool initial) {
        if (!_info) return;
        const auto kinds =
            NetworkInformationMonitor::kindsOf(_info->reachability(), _info->transportMedium());
        // Both signals may fire for one change: tell each state once.
        if (!initial && kinds == _last) return;
        _last = kinds;
        const auto listener = _listener;  // the listener may end this subscription
        listener(kinds);
    }

    QPointer<QNetworkInformation> _info;
    ConnectivityMonitor::Listener _listener;
    QList<ConnectionKind> _last;
};

}  // namespace

std::unique_ptr<ConnectivitySubscription> NetworkInformationMonitor::subscribe(Listener listener) {
    return std::make_unique<InformationSubscription>(information(), std::move(listener));
}

QList<ConnectionKind> NetworkInformationMonitor::kindsOf(
    QNetworkInformation::Reachability reachability, QNetworkInformation::TransportMedium medium) {
    if (reachability == QNetworkInformation::Reachability::Disconnected) {
        return {ConnectionKind::None};
    }
    switch (medium) {
        case QNetworkInformation::TransportMedium::Ethernet:
            return {ConnectionKind::Ethernet};
        case QNetworkInformation::TransportMedium::WiFi:
            return {ConnectionKind::Wifi};
        case QNetworkInformation::TransportMedium::Cellular:
            return {ConnectionKind::Mobile};
        case QNetworkInformation::TransportMedium::Bluetooth:
            return {ConnectionKind::Bluetooth};
        case QNetworkInformation::TransportMedium::Unknown:
            break;
    }
    return {ConnectionKind::Other};
}

}  // namespace talvek
