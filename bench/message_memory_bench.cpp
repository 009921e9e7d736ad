// What the held history costs: 200 one-to-one chats of 600 messages each,
// loaded through the chat controllers from page bodies shaped like the
// reference service's load account, as the signed-in client keeps them.
//
// Counters: held messages, heap bytes the whole held state takes (the
// controllers, their states and the messages), bytes per held message, and
// the CPU time of the load (parsing the page bodies, decoding, merging).
// sizeof_message is the record itself, without what it points to.
//
// Run: build/bin/message_memory_bench --benchmark_repetitions=3

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <ctime>
#include <memory>
#include <optional>
#include <vector>

#include "core/async/manual_clock.h"
#include "features/chat/chat_controller.h"
#include "features/chat/chat_event_router.h"
#include "features/chat/message_link.h"
#include "support/heap_usage.h"
#include "support/load_history.h"

using namespace talvek;

namespace {

class QuietLink final : public MessageLink {
public:
    void markReceived(const QString&) override {}
};

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Held {
    ManualClock clock;
    std::shared_ptr<QuietLink> link = std::make_shared<QuietLink>();
    std::unique_ptr<ChatEventRouter> router;
    std::vector<std::unique_ptr<ChatController>> chats;
};

// Creates every chat's controller and lets their first pages and automatic
// prefetches run to the end.
std::unique_ptr<Held> loadAll(const std::shared_ptr<test::LoadHistoryApi>& api,
                              const test::LoadShape& shape) {
    auto held = std::make_unique<Held>();
    const QString me = QString::number(shape.meId);
    UserIdReader currentUser = [me] { return std::optional<QString>(me); };
    held->router = std::make_unique<ChatEventRouter>(held->link, currentUser);
    held->chats.reserve(std::size_t(shape.chats));
    for (int i = 0; i < shape.chats; ++i) {
        ChatController::Deps deps;
        deps.api = api;
        deps.link = held->link;
        deps.router = held->router.get();
        deps.clock = &held->clock;
        deps.currentUserId = currentUser;
        held->chats.push_back(
            std::make_unique<ChatController>(ChatKey{false, test::loadPeerTarget(i)}, deps));
    }
    const int pages = (shape.messagesPerChat + shape.pageSize - 1) / shape.pageSize;
    for (int p = 0; p <= pages; ++p) held->clock.advance(ChatController::kPrefetchSpacingMs);
    return held;
}

void BM_HoldLoadAccount(benchmark::State& state) {
    test::LoadShape shape;
    shape.chats = int(state.range(0));
    shape.messagesPerChat = int(state.range(1));
    const auto api = std::make_shared<test::LoadHistoryApi>(shape);
    double bytesTotal = 0, perMessage = 0, settleMs = 0;
    qsizetype messages = 0;
    for (auto _ : state) {
        const std::size_t before = test::heapBytesInUse();
        const double cpuBefore = cpuSeconds();
        std::unique_ptr<Held> held = loadAll(api, shape);
        settleMs = (cpuSeconds() - cpuBefore) * 1000.0;
        const std::size_t after = test::heapBytesInUse();
        messages = 0;
        for (const auto& chat : held->chats) messages += chat->state().messages.size();
        bytesTotal = double(after) - double(before);
        perMessage = messages > 0 ? bytesTotal / double(messages) : 0.0;
        state.PauseTiming();
        held.reset();
        state.ResumeTiming();
    }
    state.counters["messages"] = double(messages);
    state.counters["bytes_total"] = bytesTotal;
    state.counters["bytes_per_message"] = perMessage;
    state.counters["settle_cpu_ms"] = settleMs;
    state.counters["sizeof_message"] = double(sizeof(Message));
}

// The same messages decoded into one list, without controllers: what the
// records alone take, and the decoding alone costs.
void BM_DecodeOnly(benchmark::State& state) {
    test::LoadShape shape;
    shape.chats = int(state.range(0));
    shape.messagesPerChat = int(state.range(1));
    const auto api = std::make_shared<test::LoadHistoryApi>(shape);
    const std::optional<QString> me = QString::number(shape.meId);
    double perMessage = 0;
    for (auto _ : state) {
        const std::size_t before = test::heapBytesInUse();
        QList<Message> all;
        all.reserve(qsizetype(shape.chats) * shape.messagesPerChat);
        for (int i = 0; i < shape.chats; ++i) {
            std::optional<QString> lastId;
            for (;;) {
                const QList<Message> page = QCoro::waitFor(
                    api->history(test::loadPeerTarget(i), me, false, lastId, shape.pageSize));
                if (page.isEmpty()) break;
                all.append(page);
                lastId = page.last().id;
            }
        }
        perMessage = (double(test::heapBytesInUse()) - double(before)) / double(all.size());
        state.PauseTiming();
        all.clear();
        state.ResumeTiming();
    }
    state.counters["bytes_per_message"] = perMessage;
}

}  // namespace

BENCHMARK(BM_DecodeOnly)
    ->Args({200, 600})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_HoldLoadAccount)
    ->Args({200, 600})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->MeasureProcessCPUTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
