/*
 * Builds a graph whose service providers are replaced by fakes that a test scripts and inspects,
 * and makes the model values those fakes hand out. The ViewFixture constructor collects the
 * overrides, wraps its controllers through controllerOverride, creates the graph and, given a
 * user, stores a session through it. A load then waits in a fake's call list until an answer
 * method resolves it and flushes the graph. The id "me" must agree between signedInMia, the
 * controllers' current user and message().
 */
#pragma once

// A graph for view tests: real conversation-list and chat controllers over
// the scripted message API and link, a manual clock, an image cache without
// disk and a taskbar that records what it was told.

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "core/async/manual_clock.h"
#include "core/graph/graph.h"
#include "core/storage/preference_store.h"
#include "core/storage/token_storage.h"
#include "data/api/auth_api.h"
#include "features/chat/chat_controller.h"
#include "features/conversations/conversations_controller.h"
#include "platform/file_picker.h"
#include "platform/taskbar.h"
#include "shared_ui/image_cache.h"
#include "state/chat_providers.h"
#include "state/contacts_providers.h"
#include "state/conversations_providers.h"
#include "state/groups_providers.h"
#include "state/home_providers.h"
#include "state/link_providers.h"
#include "state/platform_providers.h"
#include "state/search_providers.h"
#include "state/session_providers.h"
#include "state/settings_providers.h"
#include "state/update_providers.h"
#include "support/fake_auth_api.h"
#include "support/fake_friend_api.h"
#include "support/fake_group_api.h"
#include "support/fake_settings_api.h"
#include "support/fake_update_service.h"
#include "support/messaging_fakes.h"
#include "support/test_helpers.h"

namespace talvek::test {

// The signed-in user of the tests that need one: "Mia", id "me".
inline User signedInMia() {
    User u;
    // The id the fixture's controllers report as the current user; with another one, Mia's own
    // messages would not count as hers.
    u.id = QStringLiteral("me");
    u.nickname = QStringLiteral("Mia");
    return u;
}

// Keeps one line per call, in order, so a test can check both what was set and when it was reset:
// icon a.ico, count 3 and text hi become "a.ico|3|hi".
class RecordingTaskbar final : public Taskbar {
public:
    QStringList calls;
    void setOverlayIcon(const QString& icon, int count, const QString& text) override {
        calls << QStringLiteral("%1|%2|%3").arg(icon).arg(count).arg(text);
    }
    void resetOverlayIcon() override { calls << QStringLiteral("reset"); }
};

class ScriptedPicker final : public FilePicker {
public:
    QList<PickedFile> next;
    QCoro::Task<QList<PickedFile>> pick(Kind, QWidget*) override {
        // A copy: the same answer for every pick, however the task hands it on.
        QList<PickedFile> answer = next;
        co_return answer;
    }
};

// Puts a controller made by `make` in place of the provider's own. `make` runs when the element is
// set up, not when the override is built, and returns a bare new object whose ownership passes to
// the shared_ptr here.
template <typename C>
Override controllerOverride(const ControllerProvider<C>& p, std::function<C*()> make) {
    return Override{&p, [make](Element& e) {
                        std::shared_ptr<C> c(make());
                        e.controller = c.get();
                        // The owner keeps the controller alive; e.controller and the pointer in
                        // readState are bare and hold only as long as it does. readState asks the
                        // controller each time, so it gives the current state, not the one at
                        // creation.
                        e.owner = c;
                        C* raw = c.get();
                        e.readState = [raw] { return std::any(raw->state()); };
                        e.keepAlive = true;
                    }};
}

// Cannot be copied or moved, which the overrides rely on: they hold its address and those of its
// clock and _graphPtr.
struct ViewFixture {
    std::shared_ptr<FakeMessageApi> api = std::make_shared<FakeMessageApi>();
    std::shared_ptr<FakeMessageLink> link = std::make_shared<FakeMessageLink>();
    // The friend calls: each waits until the test answers it (answerFriends,
    // answerRequests, or the call's own result); what is still waiting fails
    // when the fixture goes.
    std::shared_ptr<FakeFriendApi> friendApi = std::make_shared<FakeFriendApi>();
    // The group calls, likewise (answerGroups, or the per-group replies).
    std::shared_ptr<FakeGroupApi> groupApi = std::make_shared<FakeGroupApi>();
    // The privacy calls and the version check, likewise.
    std::shared_ptr<FakeSettingsApi> settingsApi = std::make_shared<FakeSettingsApi>();
    std::shared_ptr<FakeUpdateService> updates = std::make_shared<FakeUpdateService>();
    std::shared_ptr<RecordingTaskbar> taskbar = std::make_shared<RecordingTaskbar>();
    std::shared_ptr<ScriptedPicker> picker = std::make_shared<ScriptedPicker>();
    std::shared_ptr<ImageCache> images = std::make_shared<ImageCache>(QStringLiteral("-"));
    // Nobody signed in: the session restores nothing.
    std::shared_ptr<PreferenceStore> store = PreferenceStore::inMemory();
    std::shared_ptr<FakeAuthApi> auth = std::make_shared<FakeAuthApi>();
    // Noon on a fixed day, so that times on screen do not depend on the day of the run;
    // conversation() stamps its entries half an hour earlier, at 11:30.
    ManualClock clock{QDateTime(QDate(2025, 12, 10), QTime(12, 0))};
    std::unique_ptr<Graph> graph;

    // `chats`: the chats that get a scripted controller.
    // `user`: who is signed in (a session restored from storage), if anyone.
    // `more`: overrides that replace the ones above (say, a real-time link).
    explicit ViewFixture(const QList<ChatKey>& chats = {}, std::optional<User> user = {},
                         std::vector<Override> more = {}) {
        auth->user = user.value_or(User{});
        std::vector<Override> o{
            clockProvider.overrideWithValue(&clock),
            taskbarProvider.overrideWithValue(taskbar),
            filePickerProvider.overrideWithValue(picker),
            imageCacheProvider.overrideWithValue(images),
            preferenceStoreProvider.overrideWithValue(store),
            authApiProvider.overrideWithValue(auth),
            friendApiProvider.overrideWithValue(std::shared_ptr<FriendApi>(friendApi)),
            groupApiProvider.overrideWithValue(std::shared_ptr<GroupApi>(groupApi)),
            settingsApiProvider.overrideWithValue(std::shared_ptr<SettingsApi>(settingsApi)),
            updateServiceProvider.overrideWithValue(std::shared_ptr<UpdateService>(updates)),
            messageApiProvider.overrideWithValue(std::shared_ptr<MessageApi>(api)),
            messageLinkProvider.overrideWithValue(link),
            // No real-time link in view tests.
            socketServiceProvider.overrideWithValue(nullptr),
        };
        // The graph does not exist yet while the overrides are put together, so the callbacks hold
        // the address of the pointer and follow it only when called. Until _graphPtr is set below
        // it is null, so none of them may run before that.
        Graph** self = &_graphPtr;
        o.push_back(controllerOverride<ConversationsController>(conversationsProvider, [this,
                                                                                        self] {
            ConversationsController::Deps d;
            d.api = api;
            d.link = link;
            d.clock = &clock;
            // Fixed, whatever `user` says: the controllers act for "me" even in a fixture where
            // nobody is signed in.
            d.currentUserId = [] { return std::optional<QString>(QStringLiteral("me")); };
            d.selectedConversation = [self] { return (*self)->read(selectedConversationProvider); };
            d.setRemark = [this](QString id, QString remark) -> QCoro::Task<> {
                // Notes the remark and finishes at once, without changing the list: remark Bo for
                // id private_u1 is kept as "private_u1=Bo".
                remarks << id + u'=' + remark;
                co_return;
            };
            return new ConversationsController(d);
        }));
        // The global message search over the scripted message calls.
        o.push_back(controllerOverride<MessageSearchController>(messageSearchProvider, [this,
                                                                                        self] {
            MessageSearchController::Deps d;
            auto calls = api;
            d.search = [calls](QString target, std::optional<QString> me, bool group, QString k) {
                return calls->searchInConversation(target, me, group, k);
            };
            d.clock = &clock;
            d.currentUserId = [] { return std::optional<QString>(QStringLiteral("me")); };
            d.conversations = [self] {
                QList<Conversation> out;
                const auto state = (*self)->read(conversationsProvider);
                // A list without a value, such as one still loading, gives the search no
                // conversations instead of a null to follow.
                if (const ConversationList* list = state.valueOrNull()) {
                    for (const Conversation& c : *list) out.append(c);
                }
                return out;
            };
            return new MessageSearchController(d);
        }));
        for (const ChatKey& key : chats) {
            // One override per key, with the key copied into the factory, which may run long after
            // this loop has ended.
            o.push_back(
                controllerOverride<ChatController>(chatControllerProvider(key), [this, key] {
                    ChatController::Deps d;
                    d.api = api;
                    d.link = link;
                    d.clock = &clock;
                    d.currentUserId = [] { return std::optional<QString>(QStringLiteral("me")); };
                    return new ChatController(key, d);
                }));
        }
        // A later override of the same provider wins.
        for (Override& each : more) o.push_back(std::move(each));
        graph = std::make_unique<Graph>(o);
        _graphPtr = graph.get();
        if (user) {
            // The session is stored before the constructor returns, so the auth controller can
            // restore it when a test first reads it.
            auto storage = graph->read(tokenStorageProvider);
            test::runVoid(storage->save(QStringLiteral("token"), QStringLiteral("refresh")));
            test::runVoid(storage->saveUser(user->toJson()));
        }
    }
    ~ViewFixture() {
        // The graph must go first and by hand: its callbacks use `remarks` and _graphPtr, which
        // are declared after it and would otherwise be destroyed before it. Its hold on the
        // controllers is also gone when the waiting calls below fail.
        graph.reset();
        friendApi->failAllPending();
        groupApi->failAllPending();
        settingsApi->failAllPending();
        updates->failAllPending();
    }

    // Answers the pending conversation-list load.
    void answerConversations(const QList<Conversation>& list) {
        // Answered calls stay in the list and are skipped, so none is resolved twice. Two loads
        // waiting together both get this list; one started afterwards waits for the next answer.
        for (auto& d : api->conversationCalls) {
            if (!d.isReady()) d.resolve(list);
        }
        graph->flush();
    }
    // Answers the pending friend-list loads.
    void answerFriends(const QList<Friend>& list) {
        for (auto& call : friendApi->friendsCalls) {
            if (!call->result.isReady()) call->result.resolve(list);
        }
        graph->flush();
    }
    // Answers the pending group-list loads.
    void answerGroups(const QList<Group>& list) {
        for (auto& call : groupApi->groupsCalls) {
            if (!call->result.isReady()) call->result.resolve(list);
        }
        graph->flush();
    }
    // Answers the pending request-list loads.
    void answerRequests(const QList<FriendRequest>& list) {
        for (auto& call : friendApi->requestsCalls) {
            if (!call->result.isReady()) call->result.resolve(list);
        }
        graph->flush();
    }
    // Answers every pending message search of a conversation with `found`.
    void answerSearch(const QString& targetId, const QList<Message>& found) {
        for (auto& call : api->searchCalls) {
            // Only the target id is compared, not whether it is a group. With searches of u1 and
            // u2 waiting, an answer for u1 leaves u2 waiting, so a test can choose the order in
            // which results arrive.
            if (call->targetId == targetId && !call->result.isReady()) call->result.resolve(found);
        }
        graph->flush();
    }
    // Answers every pending history request of a chat with `page`.
    void answerHistory(const QString& targetId, const QList<Message>& page) {
        for (auto& call : api->historyCalls) {
            if (call->targetId == targetId && !call->result.isReady()) call->result.resolve(page);
        }
        graph->flush();
    }

    QStringList remarks;

private:
    Graph* _graphPtr = nullptr;
};

// `id` and `target` are set independently, as in "private_u1" and "u1", so the caller keeps them
// consistent with each other and with `isGroup`.
inline Conversation conversation(const QString& id, const QString& target, const QString& title,
                                 qint64 unread = 0, bool isGroup = false, bool muted = false) {
    Conversation c;
    c.id = id;
    c.targetId = target;
    c.title = title;
    c.unreadCount = unread;
    c.isGroup = isGroup;
    c.isMuted = muted;
    c.lastMessage = QStringLiteral("hello");
    // The same time for each conversation made here; a test of ordering by time has to set its
    // own.
    c.updatedAt = QDateTime(QDate(2025, 12, 10), QTime(11, 30));
    return c;
}

inline Friend person(const QString& id, const QString& nickname, bool isVip = false) {
    Friend f;
    f.id = id;
    f.nickname = nickname;
    f.isVip = isVip;
    f.isFriend = true;
    return f;
}

inline Group group(const QString& id, const QString& name, GroupRole role, qint64 members = 3) {
    Group g;
    g.id = id;
    g.name = name;
    g.myRole = role;
    g.memberCount = members;
    return g;
}

inline FriendRequest friendRequest(const QString& id, const Friend& from,
                                   const QString& status = QStringLiteral("pending"),
                                   std::optional<QString> message = std::nullopt) {
    FriendRequest r;
    r.id = id;
    r.fromUser = from;
    r.status = status;
    r.message = std::move(message);
    return r;
}

inline Message message(const QString& id, const QString& sender, const QString& content,
                       const QDateTime& at, MessageType type = MessageType::text) {
    Message m;
    m.id = id;
    m.senderId = sender;
    m.content = content;
    m.type = type;
    m.setCreatedAt(at);
    // Derived from the sender, not asked of the caller: "me" gives true, "u1" gives false.
    m.isMine = sender == QStringLiteral("me");
    return m;
}

}  // namespace talvek::test
