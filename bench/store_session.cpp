// Signs one account in the way the client does and leaves its session in
// the client's preferences (the first free instance slot, tokens protected by
// the same key), so that the next start of the client finds it signed in.
// For scripts/bench only: the password comes from TALVEK_BENCH_PASSWORD, never
// from the command line, and is not printed.
//
// Run: TALVEK_SERVICE_URL=... TALVEK_BENCH_PASSWORD=... build/bin/store_session USERNAME

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <exception>

#include "core/async/task.h"
#include "core/storage/preference_store.h"
#include "core/storage/token_protection.h"
#include "core/utils/log_categories.h"
#include "features/auth/auth_controller.h"
#include "state/instance_slots.h"
#include "state/platform_providers.h"
#include "state/session_providers.h"

using namespace talvek;

namespace {

QCoro::Task<> signIn(AuthController* auth, QString user, QString password, int* result,
                     QEventLoop* loop) {
    try {
        *result = co_await auth->loginWithPassword(user, password) ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "store_session: sign-in failed: %s\n", e.what());
        *result = 1;
    }
    loop->quit();
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("talvek"));
    const QString password = qEnvironmentVariable("TALVEK_BENCH_PASSWORD");
    if (argc != 2 || password.isEmpty()) {
        std::fprintf(stderr, "usage: TALVEK_BENCH_PASSWORD=... store_session USERNAME\n");
        return 2;
    }
    const QString support = applicationSupportDir();
    const InstanceSlot slot = claimInstanceSlot(support);
    auto store = PreferenceStore::open(slot.preferenceDir);
    store->setSecretProtector(TokenProtection::openBlocking(support));
    int result = 1;
    {
        Graph graph({preferenceStoreProvider.overrideWithValue(store)});
        QEventLoop loop;
        QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
        detach(signIn(graph.notifier(authControllerProvider), QString::fromLocal8Bit(argv[1]),
                      password, &result, &loop),
               lcAuth);
        loop.exec();
        // Let the writes of the tokens and the user reach the file.
        QTimer::singleShot(500, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (result != 0) std::fprintf(stderr, "store_session: not signed in\n");
    return result;
}
