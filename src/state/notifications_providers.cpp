#include "state/notifications_providers.h"

#include <QDir>
#include <QPointer>

#include "features/notifications/notification_sound.h"
#include "platform/window_host.h"
#include "state/conversations_providers.h"
#include "state/home_providers.h"
#include "state/link_providers.h"
#include "state/platform_providers.h"
#include "state/session_providers.h"
#include "state/settings_providers.h"

namespace talvek {

// Code that reads this has to cope with null, which is the value in a graph without an override.
const ValueProvider<WindowHost*> windowHostProvider("windowHostProvider",
                                                    [](Ref&) -> WindowHost* { return nullptr; });

const ValueProvider<std::shared_ptr<DesktopNotifier>> desktopNotifierProvider(
    "desktopNotifierProvider", [](Ref&) -> std::shared_ptr<DesktopNotifier> {
        return std::make_shared<NullDesktopNotifier>();
    });

const ValueProvider<std::shared_ptr<ChimePlayer>> chimePlayerProvider(
    "chimePlayerProvider",
    [](Ref&) -> std::shared_ptr<ChimePlayer> { return std::make_shared<SilentChimePlayer>(); });

const ValueProvider<std::shared_ptr<NotificationSound>> notificationSoundProvider(
    "notificationSoundProvider", [](Ref& ref) {
        return std::make_shared<NotificationSound>(ref.read(chimePlayerProvider), QDir::tempPath());
    });

const ControllerProvider<NotificationCenter> notificationCenterProvider(
    "notificationCenterProvider", [](Ref& ref) {
        NotificationCenter::Deps deps;
        deps.link = ref.read(messageLinkProvider);
        deps.conversations = ref.notifier(conversationsProvider);
        deps.notifier = ref.read(desktopNotifierProvider);
        deps.sound = ref.read(notificationSoundProvider);
        deps.window = ref.read(windowHostProvider);
        deps.clock = ref.read(clockProvider);
        // This is a function and not an id: each call looks at the session as it is then.
        deps.currentUserId = ref.read(currentUserIdProvider);
        // Read when a message arrives; a centre that outlives its graph (the
        // end of the program) reads defaults.
        QPointer<Graph> graph = &ref.graph();
        // QPointer turns null when the graph is destroyed, so each of these functions tests it
        // before use. A copied plain pointer would dangle instead.
        deps.settings = [graph] {
            return graph ? graph->read(appSettingsProvider) : AppSettings{};
        };
        // Without a graph the window counts as focused, the rail as on tab 0 and no conversation
        // as selected.
        deps.windowFocused = [graph] { return graph ? graph->read(windowFocusedProvider) : true; };
        deps.railTab = [graph] { return graph ? graph->read(railTabProvider) : 0; };
        deps.selectedConversation = [graph]() -> std::optional<Conversation> {
            return graph ? graph->read(selectedConversationProvider) : std::nullopt;
        };
        // Sets the rail tab first and the selection second, so whoever reacts to the new selection
        // already finds tab 0. Without a graph there is nothing to switch and the call does
        // nothing.
        deps.showConversation = [graph](const Conversation& c) {
            if (!graph) return;
            graph->notifier(railTabProvider)->set(0);
            graph->notifier(selectedConversationProvider)->set(c);
        };
        return new NotificationCenter(std::move(deps));
    });

}  // namespace talvek
