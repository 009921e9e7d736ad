// Cost of one incoming "new_message" frame on the real-time link: Engine.IO
// and Socket.IO decoding, JSON parsing, SocketService dispatch and the queued
// delivery to a subscriber, without a network (frames are handed to the
// connection by a stand-in transport). Reports frames per second and heap
// allocations per frame (operator new, and every malloc including Qt's own
// containers).
//
//   build/bin/socket_dispatch_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/async/manual_clock.h"
#include "core/socket/engine_transport.h"
#include "core/socket/socket_io_connection.h"
#include "core/socket/socket_packet.h"
#include "core/socket/socket_service.h"

#include <atomic>
#include <cstdlib>
#include <new>

// ---- allocation counting ------------------------------------------------------

namespace {
// Shared by the allocation functions below, which add to the totals only while g_counting is set.
// The atomics are constant-initialised, so they are ready even for allocations made before main.
std::atomic<long long> g_news{0};
std::atomic<long long> g_mallocs{0};
std::atomic<bool> g_counting{false};
}  // namespace

extern "C" {
// The C library's own entry points. The replacements forward to these, since a call to malloc from
// inside malloc would recurse without end.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);

// Defined in the executable, this takes the place of the library's malloc for the whole process,
// shared libraries such as Qt included. Relaxed ordering is enough because the counters guard no
// other data.
void* malloc(size_t size) noexcept {
    if (g_counting.load(std::memory_order_relaxed))
        g_mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) noexcept {
    if (g_counting.load(std::memory_order_relaxed))
        g_mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
// A resize counts as one allocation whether or not the block moves.
void* realloc(void* p, size_t size) noexcept {
    if (g_counting.load(std::memory_order_relaxed))
        g_mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
// Not counted, but still replaced, so that blocks from the __libc_ functions go back to the
// matching allocator.
void free(void* p) noexcept {
    __libc_free(p);
}
}

// One call adds to both totals, because the memory comes from the malloc above. With 3 news and 10
// mallocs in a frame, 7 of the mallocs did not come through operator new. A size of zero is raised
// to 1, since malloc(0) may return null and operator new may not.
void* operator new(std::size_t size) {
    if (g_counting.load(std::memory_order_relaxed)) g_news.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
// Goes through the throwing form, so the allocation is counted once, and turns its exception into
// null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept {
    return operator new(size, t);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
// The sized forms are replaced too, so whichever one a delete expression selects, the block
// returns through the same free.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// Counts allocations for the length of a scope, from zero each time. The totals are global, so
// scopes must not nest, and they take in every thread of the process. Read them before the scope
// ends if they are to belong to it alone.
struct Counted {
    Counted() {
        g_news = 0;
        g_mallocs = 0;
        g_counting = true;
    }
    ~Counted() { g_counting = false; }
};

// ---- the link without a network ------------------------------------------------

using namespace talvek;

// Hands the connection whatever frames the benchmark injects.
class InjectedTransport final : public EngineTransport {
public:
    Kind kind() const override { return Kind::WebSocket; }
    void open() override {}
    // Outgoing frames are dropped: nothing answers them, so the benchmark has to inject the
    // replies the connection waits for.
    void send(const QStringList&) override {}
    void close() override { emit finished(); }
    void inject(const QString& frame) { emit packetReceived(frame); }
};

// A message as the service sends it (the shape of the reference service's
// message record), with `contentChars` characters of mixed Chinese and Latin
// text.
QString newMessageFrame(int id, int contentChars) {
    // The length is in UTF-16 units, of which the emoji takes two and the whole sample 21. For 20,
    // one copy is appended and cut by its last space; for 200, ten copies make 210 and are cut to
    // 200.
    QString content;
    const QString sample = QString::fromUtf8("你好，今天的会议改到下午三点 OK 👍 ");
    while (content.size() < contentChars) content += sample;
    content.truncate(contentChars);
    const QJsonObject message{
        {"id", QString::number(id)},
        {"clientMessageId", "c1765790000000" + QString::number(id)},
        {"chatType", "private"},
        {"senderId", 3},
        {"receiverId", 2},
        {"groupId", QJsonValue::Null},
        {"content", content},
        {"messageType", "text"},
        {"mediaUrl", QJsonValue::Null},
        {"thumbnailUrl", QJsonValue::Null},
        {"replyToId", QJsonValue::Null},
        {"replySnapshot", QJsonValue::Null},
        {"createdAt", "2026-12-15T09:30:00.000Z"},
        {"status", "sent"},
        {"isRead", false},
        {"isRevoked", false},
        {"revokedAt", QJsonValue::Null},
        {"senderName", "Bob"},
        {"senderNickname", "Bob"},
        {"senderAvatar", QJsonValue::Null},
        {"sender",
         QJsonObject{
             {"id", 3}, {"nickname", "Bob"}, {"avatar", QJsonValue::Null}, {"talvekId", "10002"}}},
    };
    // The leading "4" is the Engine.IO message type, and the encoded Socket.IO event follows it.
    // The decode benchmark strips this one character again.
    SocketPacket event{SocketPacket::Type::Event};
    event.data = QJsonArray{"new_message", message};
    return QStringLiteral("4") + encodeSocketPacket(event);
}

// A connected SocketService with one subscriber. The constructor plays the server's side of the
// handshake, so when it returns, message frames can be injected at once.
struct Link {
    Link() {
        TransportFactory transports = [this](EngineTransport::Kind, const TransportRequest&,
                                             Clock&) {
            auto t = std::make_unique<InjectedTransport>();
            // The connection takes ownership of the transport. This plain pointer is kept only to
            // inject frames and is usable as long as the connection keeps that transport.
            transport = t.get();
            return t;
        };
        service = std::make_unique<SocketService>(clock, QUrl("http://127.0.0.1:1"),
                                                  SocketIoConnection::factory(clock, transports));
        // Adds 1 for each payload that has fields and 0 for an empty one, so an empty delivery
        // does not pass for a message.
        QObject::connect(service.get(), &SocketService::newMessages,
                         [this](const QJsonObject& m) { received += m.size() > 0; });
        service->start("bench-token");
        // Runs whatever start() queued. The transport must exist after this, as the next statement
        // uses it.
        QCoreApplication::sendPostedEvents();
        // The handshake has a fixed order: the Engine.IO open packet ("0") with the session
        // settings, then the Socket.IO connect reply ("40"). The last flush delivers what these
        // queued, so none of it is counted in the first measured frame.
        transport->inject(QStringLiteral(
            R"(0{"sid":"e","upgrades":[],"pingInterval":25000,"pingTimeout":20000,"maxPayload":1000000})"));
        transport->inject(QStringLiteral(R"(40{"sid":"s"})"));
        QCoreApplication::sendPostedEvents();
    }
    ~Link() { service->dispose(); }

    // Declared before the service, which uses it, and so destroyed after it. Nothing here advances
    // it, so timers that run on it do not fire however long the benchmark lasts.
    ManualClock clock;
    InjectedTransport* transport = nullptr;
    std::unique_ptr<SocketService> service;
    long long received = 0;
};

// Built ahead of the loop so that making the frames is not counted. The ids run from 1000 to 1063,
// all four digits, which keeps the frames the same size; after the 64th the benchmarks start again
// at the first.
std::vector<QString> frames(int contentChars) {
    std::vector<QString> out;
    for (int i = 0; i < 64; ++i) out.push_back(newMessageFrame(1000 + i, contentChars));
    return out;
}

// Frame in, payload out to a subscriber.
void BM_NewMessageDispatch(benchmark::State& state) {
    // Made anew for each call of the benchmark function, so its received count can be compared
    // with this run's iterations.
    Link link;
    const auto input = frames(int(state.range(0)));
    size_t i = 0;
    long long news = 0;
    long long mallocs = 0;
    for (auto _ : state) {
        Counted counted;
        link.transport->inject(input[i++ % input.size()]);
        // Delivery to the subscriber is queued, so without this flush the frame would not arrive
        // inside the counted scope.
        QCoreApplication::sendPostedEvents();
        news += g_news;
        mallocs += g_mallocs;
    }
    // Guards the figures: a frame dropped on the way would look cheap, so the run is reported as
    // an error unless one payload arrived per iteration.
    if (link.received != state.iterations()) state.SkipWithError("a frame was not delivered");
    state.SetItemsProcessed(state.iterations());
    // Measured in UTF-8, as sent on the wire, where a Chinese character takes three bytes. The
    // first frame can speak for them all.
    state.SetBytesProcessed(state.iterations() * input.front().toUtf8().size());
    state.counters["frame_bytes"] = double(input.front().toUtf8().size());
    state.counters["new/frame"] = double(news) / double(state.iterations());
    state.counters["malloc/frame"] = double(mallocs) / double(state.iterations());
}

// The Socket.IO decoding alone (JSON parse included), for comparison.
void BM_NewMessageDecode(benchmark::State& state) {
    const auto input = frames(int(state.range(0)));
    size_t i = 0;
    long long news = 0;
    long long mallocs = 0;
    for (auto _ : state) {
        Counted counted;
        // Skips the Engine.IO "4", because the decoder starts at the Socket.IO packet type.
        auto packet = decodeSocketPacket(QStringView(input[i++ % input.size()]).mid(1));
        benchmark::DoNotOptimize(packet);
        news += g_news;
        mallocs += g_mallocs;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["new/frame"] = double(news) / double(state.iterations());
    state.counters["malloc/frame"] = double(mallocs) / double(state.iterations());
}

}  // namespace

// Content of 20, 200 and 4000 characters: a short reply, a paragraph, a long paste.
BENCHMARK(BM_NewMessageDecode)
    ->Arg(20)
    ->Arg(200)
    ->Arg(4000)
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK(BM_NewMessageDispatch)
    ->Arg(20)
    ->Arg(200)
    ->Arg(4000)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

int main(int argc, char** argv) {
    // Needed before the benchmarks run, since they rely on it to deliver posted events.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
