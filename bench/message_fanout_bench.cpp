// Cost of one incoming message as the number of conversations grows.
//
// Every listed conversation has a chat controller. The router decodes a
// payload once and hands it to the chats it names, so the cost of a message
// should not depend on how many chats exist. "NaiveFanOut" is the shape it
// replaces (every chat subscribed, each decoding every payload), for scale.
// "ListOnly" is the conversation list's part alone (find the row, update it,
// move it), which should stay flat too.
//
// Run: build/bin/message_fanout_bench --benchmark_repetitions=5
//      --benchmark_report_aggregates_only=true

#include <QCoreApplication>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/async/manual_clock.h"
#include "data/api/message_api.h"
#include "features/chat/chat_controller.h"
#include "features/chat/chat_event_router.h"
#include "features/chat/message_link.h"
#include "features/conversations/conversations_controller.h"

using namespace talvek;

namespace {

const QString kMe = QStringLiteral("me");
constexpr qint64 kBase = 1'765'000'000'000LL;
constexpr int kHistory = 50;  // messages each chat holds before the run

class QuietLink final : public MessageLink {
public:
    void markReceived(const QString&) override {}
};

QJsonObject payload(const QString& id, const QString& sender, qint64 ms) {
    return QJsonObject{{"id", id},
                       {"senderId", sender},
                       {"receiverId", kMe},
                       {"chatType", "private"},
                       {"groupId", QJsonValue()},
                       {"content", "hello " + id},
                       {"messageType", "text"},
                       {"createdAt", ms},
                       {"status", "sent"},
                       {"senderName", "Peer"},
                       {"senderAvatar", "/uploads/a.png"}};
}

// Answers every history request at once with a short page, and every list
// request with `conversations`.
class InstantApi final : public MessageApi {
public:
    QList<Conversation> list;
    InstantApi() : MessageApi(nullptr) {}
    QCoro::Task<QList<Message>> history(QString targetId, std::optional<QString> user, bool,
                                        std::optional<QString>, int) override {
        QList<Message> page;
        for (int k = kHistory; k >= 1; --k) {
            page.append(Message::fromJson(
                payload(targetId + "-h" + QString::number(k), targetId, kBase - k * 60'000), user));
        }
        co_return page;
    }
    QCoro::Task<QList<Conversation>> conversations() override { co_return list; }
};

QString peer(int i) {
    return QStringLiteral("u%1").arg(i);
}

struct World {
    ManualClock clock;
    std::shared_ptr<InstantApi> api = std::make_shared<InstantApi>();
    std::shared_ptr<QuietLink> link = std::make_shared<QuietLink>();
    std::unique_ptr<ChatEventRouter> router;
    std::vector<std::unique_ptr<ChatController>> chats;
    std::unique_ptr<ConversationsController> list;

    World(int conversations, bool withList, bool withChats = true) {
        UserIdReader me = [] { return std::optional<QString>(kMe); };
        router = std::make_unique<ChatEventRouter>(link, me);
        for (int i = 0; i < conversations; ++i) {
            Conversation c;
            c.id = QString::number(i);
            c.targetId = peer(i);
            c.updatedAt = localDateTime(kBase - i * 1000);
            api->list.append(c);
            if (!withChats) continue;
            ChatController::Deps deps;
            deps.api = api;
            deps.link = link;
            deps.router = router.get();
            deps.clock = &clock;
            deps.currentUserId = me;
            chats.push_back(std::make_unique<ChatController>(ChatKey{false, peer(i)}, deps));
        }
        if (withList) {
            ConversationsController::Deps deps;
            deps.api = api;
            deps.link = link;
            deps.clock = &clock;
            deps.currentUserId = me;
            deps.selectedConversation = [] { return std::optional<Conversation>(); };
            list = std::make_unique<ConversationsController>(deps);
            list->attached();
        }
    }
};

// One message into one of the chats; ids repeat in a small cycle so that
// each chat's size stays put while the benchmark runs.
void deliverOne(World& w, int conversations, int& n) {
    const int i = n % conversations;
    const int k = (n / conversations) % 8;
    ++n;
    emit w.link->newMessages(
        payload(QStringLiteral("live-%1-%2").arg(i).arg(k), peer(i), kBase + k));
}

void BM_RoutedChats(benchmark::State& state) {
    const int conversations = int(state.range(0));
    World w(conversations, false);
    int n = 0;
    for (auto _ : state) deliverOne(w, conversations, n);
    state.SetLabel(QStringLiteral("%1 chats").arg(conversations).toStdString());
}

// Every message into the same chat: what the routing itself costs, without
// the cache misses of touching a different chat each time.
void BM_RoutedOneBusyChat(benchmark::State& state) {
    const int conversations = int(state.range(0));
    World w(conversations, false);
    int n = 0;
    for (auto _ : state) {
        const int k = n++ % 8;
        emit w.link->newMessages(payload(QStringLiteral("live-0-%1").arg(k), peer(0), kBase + k));
    }
}

void BM_RoutedChatsAndList(benchmark::State& state) {
    const int conversations = int(state.range(0));
    World w(conversations, true);
    int n = 0;
    for (auto _ : state) deliverOne(w, conversations, n);
}

// The list's part alone: find the conversation, update and move its row.
void BM_ListOnly(benchmark::State& state) {
    const int conversations = int(state.range(0));
    World w(conversations, true, false);
    int n = 0;
    for (auto _ : state) deliverOne(w, conversations, n);
}

// The replaced shape: each chat decodes every payload and tests it.
void BM_NaiveFanOut(benchmark::State& state) {
    const int conversations = int(state.range(0));
    QuietLink link;
    std::vector<std::unique_ptr<QObject>> receivers;
    int accepted = 0;
    for (int i = 0; i < conversations; ++i) {
        receivers.push_back(std::make_unique<QObject>());
        const QString target = peer(i);
        QObject::connect(&link, &MessageLink::newMessages, receivers.back().get(),
                         [target, &accepted](const QJsonObject& p) {
                             const Message m = Message::fromJson(p, kMe);
                             if (m.senderId == target || m.receiverId == target) ++accepted;
                         });
    }
    int n = 0;
    for (auto _ : state) {
        const int i = n++ % conversations;
        emit link.newMessages(payload(QStringLiteral("x%1").arg(n), peer(i), kBase + n));
    }
    benchmark::DoNotOptimize(accepted);
}

}  // namespace

BENCHMARK(BM_RoutedChats)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_RoutedOneBusyChat)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_RoutedChatsAndList)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_ListOnly)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_NaiveFanOut)->Arg(10)->Arg(100)->Arg(1000);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
