// Typing in the contacts search over 2,000 friends: the cost of one
// keystroke, which filters the list and builds its letter sections anew.

#include <benchmark/benchmark.h>

#include <QStringList>

#include "features/contacts/views/friend_sections.h"

using namespace talvek;

namespace {

struct Person {
    QString name;
    bool isVip = false;
    QString displayName() const { return name.trimmed(); }
};

// Latin, Han, digit-led and emoji names, a few VIPs, in the service's
// (unsorted) order.
QList<Person> friends(int n) {
    const QStringList latin{"alice", "Bob",  "carol",   "Dave",  "eve",   "Frank", "grace", "Heidi",
                            "ivan",  "Judy", "mallory", "Oscar", "peggy", "Trent", "victor"};
    const QStringList han{"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴", "徐", "孙"};
    const QStringList given{"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋"};
    QList<Person> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        QString name;
        switch (i % 5) {
            case 0:
            case 1:
                name = latin[i % latin.size()] + QString::number(i);
                break;
            case 2:
            case 3:
                name =
                    han[i % han.size()] + given[(i / 7) % given.size()] + given[i % given.size()];
                break;
            default:
                name = (i % 2 ? QStringLiteral("\U0001F431 ") : QStringLiteral("7")) +
                       QString::number(i);
        }
        out.append(Person{name, i % 97 == 0});
    }
    return out;
}

// One keystroke each: a growing search, a Han one and a digit, in turn.
void BM_FilterAndSections(benchmark::State& state) {
    const QList<Person> all = friends(int(state.range(0)));
    const QStringList typed{"", "a", "al", "ali", "张", "7"};
    int k = 0;
    for (auto _ : state) {
        const auto sections = buildFriendSections(filterFriends(all, typed[k++ % typed.size()]));
        benchmark::DoNotOptimize(sections.size());
    }
}
BENCHMARK(BM_FilterAndSections)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
