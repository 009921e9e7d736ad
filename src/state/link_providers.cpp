/*
 * Builds the socket service and, on top of it, the message link that the messaging code takes. The
 * link is made from the service that socketServiceProvider holds, so both work over one connection
 * object.
 */
#include "state/link_providers.h"

#include "core/async/clock.h"
#include "core/config/app_config.h"
#include "core/socket/socket_io_connection.h"
#include "core/socket/socket_service.h"
#include "features/chat/socket_message_link.h"
#include "platform/network_information_monitor.h"
#include "state/platform_providers.h"

namespace talvek {

const ValueProvider<std::shared_ptr<SocketService>> socketServiceProvider(
    "socketServiceProvider", [](Ref& ref) {
        Clock& clock = *ref.read(clockProvider);
        auto service = std::make_shared<SocketService>(
            clock, QUrl(AppConfig::baseUrl()), SocketIoConnection::factory(clock),
            std::make_shared<NetworkInformationMonitor>());
        // Held weakly so that the dispose callback does not itself keep the service alive.
        std::weak_ptr<SocketService> weak = service;
        ref.onDispose([weak] {
            if (auto s = weak.lock()) s->dispose();
        });
        return service;
    });

const ValueProvider<std::shared_ptr<MessageLink>> messageLinkProvider(
    "messageLinkProvider", [](Ref& ref) -> std::shared_ptr<MessageLink> {
        // The link gets a bare pointer and no share in the ownership, so the service has to
        // outlive it.
        return std::make_shared<SocketMessageLink>(ref.read(socketServiceProvider).get());
    });

}  // namespace talvek
