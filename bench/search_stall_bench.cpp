// The global search over 200 conversations: the longest time the event loop
// is held up (between two ticks of a 1 ms timer) while the calls run and
// their hits arrive and are laid out as result rows. Each call answers after
// a few milliseconds with 20 messages, as a nearby service would.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

#include "core/async/clock.h"
#include "core/async/deferred.h"
#include "features/conversations/views/search_results_view.h"
#include "features/search/message_search_controller.h"
#include "features/search/search_text.h"

using namespace talvek;

namespace {

// Builds the list that is searched, with predictable names: index 8 gives id "c8", target "t8"
// and, as 8 % 4 is 0, a group chat. The titles hold no "search", so that word appears only in the
// message texts.
QList<Conversation> conversations(int n) {
    QList<Conversation> out;
    for (int i = 0; i < n; ++i) {
        Conversation c;
        c.id = QStringLiteral("c%1").arg(i);
        c.targetId = QStringLiteral("t%1").arg(i);
        c.title = QStringLiteral("会话 %1").arg(i);
        c.isGroup = i % 4 == 0;
        out.append(c);
    }
    return out;
}

// Stands in for one network call. The coroutine suspends on the deferred while the timer holds a
// copy of it, so the event loop stays free until the 3 ms are over. The target id comes by value
// because it is used after the caller has returned.
QCoro::Task<QList<Message>> answerLater(QString targetId) {
    Deferred<QList<Message>> answer;
    QTimer::singleShot(3, [answer, targetId]() mutable {
        QList<Message> found;
        for (int i = 0; i < 20; ++i) {
            Message m;
            m.id = targetId + QStringLiteral("-%1").arg(i);
            m.content = QStringLiteral("我们周末一起去看 search 的结果 %1").arg(i);
            m.type = MessageType::text;
            m.createdAtMs = 1'765'000'000'000LL + i * 60'000;
            found.append(m);
        }
        answer.resolve(found);
    });
    co_return co_await answer;
}

void BM_SearchOver200Conversations(benchmark::State& state) {
    const QList<Conversation> list = conversations(200);
    double worst = 0;
    for (auto _ : state) {
        MessageSearchController::Deps deps;
        deps.search = [](QString t, std::optional<QString>, bool, QString) {
            return answerLater(t);
        };
        deps.clock = &Clock::system();
        deps.currentUserId = [] { return std::optional<QString>(QStringLiteral("me")); };
        // The list is captured by reference, which holds because it is declared outside the loop
        // and outlives the controller.
        deps.conversations = [&list] { return list; };
        MessageSearchController search(deps);
        SearchResultsModel rows;
        // Connected before the handler that ends the loop, so on the last change the rows are
        // filled first and their cost still falls inside the measured run.
        QObject::connect(&search, &ControllerBase::changed, &rows, [&] {
            rows.setResults(search.state().query, titleMatches(list, search.state().query),
                            search.state());
        });

        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 stall = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            // A zero means no tick has come yet, so the first one only sets the starting point.
            // Ticks at 1.0, 2.1 and 9.4 ms give gaps of 1.1 and 7.3 ms, and the stall is 7.3 ms.
            if (last > 0) stall = std::max(stall, now - last);
            last = now;
        });
        tick.start();
        search.setQuery(QStringLiteral("search"));
        QEventLoop loop;
        QObject::connect(&search, &ControllerBase::changed, &loop, [&] {
            if (!search.state().searching) loop.quit();
        });
        // Upper bound on the wait, so a search that does not settle cannot hang the run. The loop
        // is the receiver, so the timer lapses with it when the iteration ends.
        QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
        loop.exec();
        tick.stop();
        worst = std::max(worst, double(stall) / 1e6);
        benchmark::DoNotOptimize(rows.rowCount());
    }
    state.counters["longest_stall_ms"] = worst;
}
BENCHMARK(BM_SearchOver200Conversations)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // Must come before the application object, which picks its platform plugin while it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
