#pragma once

#include <QList>

#include <functional>
#include <memory>

namespace talvek {

// A kind of network connection the machine has.
enum class ConnectionKind { None, Ethernet, Wifi, Mobile, Bluetooth, Other };

// Ends a subscription when destroyed.
class ConnectivitySubscription {
public:
    virtual ~ConnectivitySubscription() = default;
};

// Tells listeners which kinds of network connection the machine has. A
// listener is told the current kinds soon after it subscribes (when the
// platform knows them) and again whenever they change; [None] means no
// connection at all. Platforms without a source report nothing.
class ConnectivityMonitor {
public:
    using Listener = std::function<void(const QList<ConnectionKind>& kinds)>;

    virtual ~ConnectivityMonitor() = default;
    // Reports arrive from the event loop, never from inside subscribe().
    virtual std::unique_ptr<ConnectivitySubscription> subscribe(Listener listener) = 0;
};

}  // namespace talvek
