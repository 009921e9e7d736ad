#pragma once

#include "core/socket/connectivity_monitor.h"

#include <QNetworkInformation>

namespace talvek {

// Connectivity from QNetworkInformation. Where no backend loads (no network
// manager, a sandbox) it reports nothing.
class NetworkInformationMonitor final : public ConnectivityMonitor {
public:
    std::unique_ptr<ConnectivitySubscription> subscribe(Listener listener) override;

    // The kinds for a reachability and a transport medium.
    static QList<ConnectionKind> kindsOf(QNetworkInformation::Reachability reachability,
                                         QNetworkInformation::TransportMedium medium);
};

}  // namespace talvek
