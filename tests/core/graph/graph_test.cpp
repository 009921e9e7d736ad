/*
 * Exercises the provider graph: lazy creation, invalidation, overrides, subscriptions, async
 * controllers, keyed families and automatic disposal. The providers are file-level constants that
 * hold no values, while each test makes its own Graph, and instances live and die with that graph.
 * Builders and dispose hooks bump file-level counters, which the tests read to learn when work
 * really happened. Two kinds of timing matter throughout: disposal and settable changes act at
 * once, whereas watcher notices and the cleanup of unwatched providers wait for flush().
 */
#include <QtTest>

#include "core/async/deferred.h"
#include "core/graph/graph.h"
#include "support/test_helpers.h"

using namespace talvek;

namespace {

// Builders and dispose hooks capture nothing, so their counts have to live at file level; init()
// zeroes them before each test.
int counterBuilds = 0;
int counterDisposals = 0;

const ValueProvider<int> counterProvider("counter", [](Ref& ref) {
    ++counterBuilds;
    ref.onDispose([] { ++counterDisposals; });
    return 7;
});

const SettableProvider<int> numberProvider("number", 1);

// Uses ref.watch, which ties this value to numberProvider: 1 gives 2, and after set(21) the next
// read gives 42.
const ValueProvider<int> doubledProvider("doubled",
                                         [](Ref& ref) { return ref.watch(numberProvider) * 2; });

// The return type is spelled out because a body that only throws would otherwise be deduced as
// void.
const ValueProvider<int> mustOverrideProvider("mustOverride", [](Ref&) -> int {
    throw NotImplementedError("must be overridden");
});

// A controller whose build waits for a result the test hands over.
Deferred<QString> pendingLoad;
int listBuilds = 0;

class ListController final : public AsyncController<QStringList> {
public:
    void add(const QString& s) {
        // data() is null until there is a first value, so adding before the load finishes starts
        // from an empty list. The list is copied, extended and handed back through setData rather
        // than edited in place.
        QStringList next = data() ? *data() : QStringList{};
        next << s;
        setData(next);
    }

protected:
    QCoro::Task<QStringList> build() override {
        // Counted before the await, so a build that is still suspended already shows in
        // listBuilds.
        ++listBuilds;
        const QString first = co_await pendingLoad;
        co_return QStringList{first};
    }
};

const ControllerProvider<ListController> listProvider("list",
                                                      [](Ref&) { return new ListController; });

struct Key {
    bool isGroup;
    QString id;
};
int memberBuilds = 0;
// The first function creates a provider for a key, the second turns the key into text: {true, "1"}
// becomes "11" and {false, "1"} becomes "01". The flag is always one leading digit, so two
// different keys cannot give the same text.
const Family<Key, ValueProvider<QString>> memberProvider(
    [](const Key& k) {
        return std::make_unique<ValueProvider<QString>>(
            "member",
            [k](Ref& ref) {
                ++memberBuilds;
                // Offsets the trailing true, which on its own lets an unwatched instance go at the
                // next flush, as transientProvider does.
                ref.keepAlive();
                return (k.isGroup ? QStringLiteral("g") : QStringLiteral("p")) + k.id;
            },
            true);
    },
    [](const Key& k) { return QString::number(k.isGroup) + k.id; });

int transientDisposals = 0;
const ValueProvider<int> transientProvider(
    "transient",
    [](Ref& ref) {
        ref.onDispose([] { ++transientDisposals; });
        return 3;
    },
    true);

}  // namespace

class GraphTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        // These globals outlast a single test, so stale counts or an already resolved pendingLoad
        // would leak into the next one.
        counterBuilds = counterDisposals = listBuilds = memberBuilds = transientDisposals = 0;
        pendingLoad = Deferred<QString>();
    }

    void createsLazilyOnceAndDisposesWithTheGraph() {
        {
            // The inner block makes the graph's destructor run before the disposal count is
            // checked.
            Graph graph;
            QCOMPARE(counterBuilds, 0);
            QCOMPARE(graph.read(counterProvider), 7);
            QCOMPARE(graph.read(counterProvider), 7);
            QCOMPARE(counterBuilds, 1);
        }
        QCOMPARE(counterDisposals, 1);
    }

    void invalidateRebuildsOnNextUseAndTellsWatchersLater() {
        Graph graph;
        QObject view;
        int notices = 0;
        // Watching builds the provider straight away; that is the first of the two builds counted
        // at the end.
        auto watch = graph.watch(&view, counterProvider, [&] { ++notices; });
        graph.invalidate(counterProvider);
        // The old value is disposed inside invalidate() itself; only the notice is postponed.
        QCOMPARE(counterDisposals, 1);
        QCOMPARE(notices, 0);  // deferred: the current work finishes first
        graph.flush();
        QCOMPARE(notices, 1);
        QCOMPARE(counterBuilds, 2);
    }

    void releasedWatchersDoNotRecreateInvalidatedProviders() {
        Graph graph;
        QObject root;
        auto* child = new QObject(&root);
        auto watch = graph.watch(child, counterProvider, [] {});
        QObject outside;
        auto other = graph.watch(&outside, numberProvider, [] {});
        // Held in an optional so the scope can be ended at a chosen moment, between the
        // invalidation and the flush.
        std::optional<SubscriptionScope> scope(std::in_place, graph, &root);
        graph.invalidate(counterProvider);
        scope.reset();  // the tree under `root` is retired while it still exists
        graph.flush();
        // Still the single build made by watch(): by the time of the flush nobody was left to
        // rebuild for.
        QCOMPARE(counterBuilds, 1);
        QVERIFY(!graph.exists(counterProvider));
        QVERIFY(!watch.active());
        QVERIFY(other.active());  // outside the scope
    }

    void aWatchEndsWhenItsHandleGoes() {
        Graph graph;
        QObject view;
        QList<int> seen;
        // Records the new value as it is; the replacement listener below records it negated, so
        // the sign in `seen` tells which callback ran.
        auto record = [&](const int&, const int& n) { seen << n; };
        auto set = [&](int v) { graph.notifier(numberProvider)->set(v); };

        std::optional<Subscription> first(graph.listen(&view, numberProvider, record));
        set(2);
        Subscription moved = std::move(*first);
        first.reset();  // the moved-from handle owns nothing: the watch goes on
        set(3);
        QVERIFY(moved.active());
        // Assigning over a live handle ends its watch first, so the next change adds -4 and no 4.
        moved = graph.listen(&view, numberProvider, [&](const int&, const int& n) { seen << -n; });
        set(4);  // the replaced watch ended; only the new one hears this
        {
            Subscription gone = std::move(moved);
        }
        QVERIFY(!moved.active());
        set(5);  // the receiver lives on, yet nothing is called
        // Gives any postponed delivery its chance to run, so the comparison would catch a late
        // call.
        graph.flush();
        QCOMPARE(seen, (QList<int>{2, 3, -4}));

        auto again = graph.listen(&view, numberProvider, record);
        again.reset();
        again.reset();  // twice is harmless
        set(6);
        QCOMPARE(seen, (QList<int>{2, 3, -4}));
    }

    void aHandleMayOutliveItsGraph() {
        // Declared outside the block so that it is destroyed after the graph; the later reset()
        // then has to cope with a graph that is gone.
        Subscription watch;
        QObject view;
        {
            Graph graph;
            watch = graph.watch(&view, counterProvider, [] {});
            QVERIFY(watch.active());
        }
        QVERIFY(!watch.active());
        watch.reset();
    }

    void settableNotifiesWatchersAndListenersWithOldAndNew() {
        Graph graph;
        QObject view;
        QList<QPair<int, int>> changes;
        auto watch = graph.listen(&view, numberProvider,
                                  [&](const int& o, const int& n) { changes.append({o, n}); });
        graph.notifier(numberProvider)->set(5);
        graph.notifier(numberProvider)->set(5);  // same value: no change
        graph.notifier(numberProvider)->update([](int v) { return v + 1; });
        // Three calls make two changes: 1 to 5, nothing for the repeated 5, then 5 to 6 through
        // update().
        QCOMPARE(changes, (QList<QPair<int, int>>{{1, 5}, {5, 6}}));
    }

    void watchedDependencyRecomputesDerivedValue() {
        Graph graph;
        // This read caches 2 and sets up the dependency; without it the later read would be a
        // first build and prove nothing about recomputing.
        QCOMPARE(graph.read(doubledProvider), 2);
        graph.notifier(numberProvider)->set(21);
        QCOMPARE(graph.read(doubledProvider), 42);
    }

    void overrideReplacesCreationAndMissingOverrideFails() {
        Graph plain;
        QVERIFY_THROWS_EXCEPTION(NotImplementedError, plain.read(mustOverrideProvider));
        // A builder that throws must leave no half-made instance behind.
        QVERIFY(!plain.exists(mustOverrideProvider));
        Graph overridden({mustOverrideProvider.overrideWithValue(11)});
        QCOMPARE(overridden.read(mustOverrideProvider), 11);
    }

    void asyncControllerGoesFromLoadingToData() {
        Graph graph;
        auto state = graph.read(listProvider);
        QVERIFY(state.isLoading());
        pendingLoad.resolve("first");
        // No event loop runs between resolve() and this read, so the waiting build must resume and
        // finish inside resolve().
        state = graph.read(listProvider);
        QVERIFY(state.isData());
        QCOMPARE(*state.valueOrNull(), QStringList{"first"});
        graph.notifier(listProvider)->add("second");
        QCOMPARE(*graph.read(listProvider).valueOrNull(), (QStringList{"first", "second"}));
    }

    void invalidatingWhileBuildIsInFlightIsSafe() {
        Graph graph;
        QObject view;
        auto watch = graph.watch(&view, listProvider, [] {});
        QCOMPARE(listBuilds, 1);
        graph.invalidate(listProvider);  // the first controller dies mid-build
        graph.flush();
        QCOMPARE(listBuilds, 2);
        pendingLoad.resolve("after");  // resumes both builds; the dead one must not touch anything
        QCOMPARE(*graph.read(listProvider).valueOrNull(), QStringList{"after"});
    }

    void familyHasOneInstancePerKeyAndInvalidatesAsAWhole() {
        Graph graph;
        QCOMPARE(graph.read(memberProvider({true, "1"})), QStringLiteral("g1"));
        QCOMPARE(graph.read(memberProvider({false, "1"})), QStringLiteral("p1"));
        QCOMPARE(graph.read(memberProvider({true, "1"})), QStringLiteral("g1"));
        // Three reads but two keys: the repeated {true, "1"} is served by the existing instance.
        QCOMPARE(memberBuilds, 2);
        graph.flush();  // kept alive: nothing watches, yet both survive
        QVERIFY(graph.exists(memberProvider({true, "1"})));
        // Passing the family instead of one member drops the instances of both keys.
        graph.invalidate(memberProvider);
        QVERIFY(!graph.exists(memberProvider({true, "1"})));
        QVERIFY(!graph.exists(memberProvider({false, "1"})));
    }

    void autoDisposingGoesWhenTheLastWatcherGoes() {
        Graph graph;
        // The watch ends with its receiver even while its handle lives.
        auto* view = new QObject;
        auto byReceiver = graph.watch(view, transientProvider, [] {});
        graph.flush();
        QVERIFY(graph.exists(transientProvider));
        delete view;
        QVERIFY(!byReceiver.active());
        graph.flush();
        // Losing the last watcher is not enough by itself; the instance is removed by the flush.
        QVERIFY(!graph.exists(transientProvider));
        QCOMPARE(transientDisposals, 1);

        // ... and with its handle while its receiver lives.
        QObject other;
        // The earlier instance is gone, so this watch builds a fresh one, which explains the total
        // of 2 disposals below.
        auto byHandle = graph.watch(&other, transientProvider, [] {});
        graph.flush();
        QVERIFY(graph.exists(transientProvider));
        byHandle.reset();
        graph.flush();
        QVERIFY(!graph.exists(transientProvider));
        QCOMPARE(transientDisposals, 2);

        QCOMPARE(graph.read(transientProvider), 3);  // a bare read lives until the flush
        graph.flush();
        QVERIFY(!graph.exists(transientProvider));
    }
};

QTEST_GUILESS_MAIN(GraphTest)
#include "graph_test.moc"
