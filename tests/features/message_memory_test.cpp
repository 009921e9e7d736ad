// What a held message costs on the heap. Every listed conversation keeps up
// to 600 messages, so the cost of one message, times a hundred thousand,
// is most of what a signed-in client holds. The figure counts everything the
// chats hold once their histories are in: the controllers, their states, the
// messages and what they point to.

#include <QTest>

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

// The most a held message may cost, all included.
constexpr double kBytesPerMessageLimit = 400.0;

class QuietLink final : public MessageLink {
public:
    void markReceived(const QString&) override {}
};

struct Chats {
    ManualClock clock;
    std::shared_ptr<QuietLink> link = std::make_shared<QuietLink>();
    std::unique_ptr<ChatEventRouter> router;
    std::vector<std::unique_ptr<ChatController>> list;

    Chats(const std::shared_ptr<MessageApi>& api, const test::LoadShape& shape) {
        const QString me = QString::number(shape.meId);
        UserIdReader currentUser = [me] { return std::optional<QString>(me); };
        router = std::make_unique<ChatEventRouter>(link, currentUser);
        for (int i = 0; i < shape.chats; ++i) {
            ChatController::Deps deps;
            deps.api = api;
            deps.link = link;
            deps.router = router.get();
            deps.clock = &clock;
            deps.currentUserId = currentUser;
            list.push_back(
                std::make_unique<ChatController>(ChatKey{false, test::loadPeerTarget(i)}, deps));
        }
    }

    qsizetype held() const {
        qsizetype n = 0;
        for (const auto& chat : list) n += chat->state().messages.size();
        return n;
    }
};

// No history on the service: the chats fill from the link only.
class EmptyHistoryApi final : public MessageApi {
public:
    EmptyHistoryApi() : MessageApi(nullptr) {}
    QCoro::Task<QList<Message>> history(QString, std::optional<QString>, bool,
                                        std::optional<QString>, int) override {
        co_return QList<Message>{};
    }
};

}  // namespace

class MessageMemoryTest : public QObject {
    Q_OBJECT
private slots:
    void bytesPerHeldMessage_data();
    void bytesPerHeldMessage();
};

void MessageMemoryTest::bytesPerHeldMessage_data() {
    QTest::addColumn<bool>("paged");
    QTest::addColumn<int>("chats");
    QTest::addColumn<int>("perChat");
    // History pages merged by the first load and the prefetch.
    QTest::newRow("paged history") << true << 20 << 600;
    // Messages arriving one at a time over the link.
    QTest::newRow("live messages") << false << 4 << 300;
}

void MessageMemoryTest::bytesPerHeldMessage() {
    if (!test::heapUsageAvailable()) QSKIP("this allocator reports no heap usage");
    QFETCH(bool, paged);
    QFETCH(int, chats);
    QFETCH(int, perChat);
    test::LoadShape shape;
    shape.chats = chats;
    shape.messagesPerChat = perChat;
    // Made before counting: the service's side of the exchange.
    std::shared_ptr<MessageApi> api;
    QList<QJsonObject> live;
    if (paged) {
        api = std::make_shared<test::LoadHistoryApi>(shape);
    } else {
        api = std::make_shared<EmptyHistoryApi>();
        for (int k = 0; k < perChat; ++k) {
            for (int chat = 0; chat < chats; ++chat)
                live.append(test::loadMessageJson(shape, chat, k));
        }
    }

    const std::size_t before = test::heapBytesInUse();
    auto held = std::make_unique<Chats>(api, shape);
    for (int p = 0; p < 5; ++p) held->clock.advance(ChatController::kPrefetchSpacingMs);
    for (const QJsonObject& payload : live) held->router->routeIncoming(payload);
    const std::size_t after = test::heapBytesInUse();

    QCOMPARE(held->held(), qsizetype(chats) * perChat);
    const double perMessage = (double(after) - double(before)) / double(held->held());
    if (perMessage > kBytesPerMessageLimit) {
        QFAIL(qPrintable(QStringLiteral("a held message costs %1 bytes (at most %2)")
                             .arg(perMessage, 0, 'f', 0)
                             .arg(kBytesPerMessageLimit)));
    }
}

QTEST_GUILESS_MAIN(MessageMemoryTest)
#include "message_memory_test.moc"
