// Opening and scrolling a long chat of 800 mixed messages: the whole open
// (window included), the layout work and first paint the user waits for when
// the chat opens at its newest message, and one frame of scrolling, both
// through rows met for the first time and through rows seen before.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QScrollBar>

#include <memory>

#include "core/graph/graph.h"
#include "features/chat/views/chat_list_view.h"
#include "features/chat/views/chat_message_model.h"
#include "features/chat/views/message_delegate.h"
#include "shared_ui/avatar.h"
#include "shared_ui/image_cache.h"
#include "shared_ui/theme.h"

using namespace talvek;

namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "chat_scroll_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* a = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* instance = new QApplication(argc, argv);
        applyTheme(*instance);
        return instance;
    }();
    return *a;
}

QImage picture(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x3A, 0x8D, 0xDE));
    return image;
}

// 800 messages: mostly text of varied length (some with quotes and emoji),
// pictures, stickers, videos and withdrawn ones, two people, minutes apart.
ChatState mixedChat(int n) {
    ChatState s;
    s.loading = false;
    s.hasMore = false;
    const QDateTime t0(QDate(2025, 12, 1), QTime(8, 0));
    const QString words = QStringLiteral(
        "今天的会议改到下午三点 please bring the slides 😊 我们在三楼的会议室见面，记得带电脑 ");
    for (int i = 0; i < n; ++i) {
        Message m;
        m.id = QString::number(100000 + i);
        m.senderId = i % 3 ? QStringLiteral("peer") : QStringLiteral("me");
        m.isMine = m.senderId == QStringLiteral("me");
        m.isRead = true;
        m.setCreatedAt(t0.addSecs(i * 97));
        switch (i % 10) {
            case 3:
                m.type = MessageType::image;
                m.setMediaUrl(QStringLiteral("https://img.test/p%1.png").arg(i % 4));
                break;
            case 6:
                m.type = MessageType::sticker;
                m.setMediaUrl(QStringLiteral("https://img.test/s.png"));
                break;
            case 8:
                m.type = i % 20 == 8 ? MessageType::video : MessageType::text;
                m.content = QStringLiteral("clip.mp4");
                m.isRevoked = i % 40 == 18;
                break;
            default:
                m.type = MessageType::text;
                m.content = words.left(8 + (i * 37) % words.size()).repeated(1 + i % 3);
                if (i % 7 == 0) {
                    m.setReplyToId(QString::number(100000 + i - 1));
                    m.setReplySenderName(QStringLiteral("林晓"));
                    m.setReplyContent(QStringLiteral("上一条消息的内容，被引用在这里"));
                }
        }
        s.messages << m;
    }
    return s;
}

struct Chat {
    std::shared_ptr<ImageCache> images = std::make_shared<ImageCache>(QStringLiteral("-"));
    std::unique_ptr<Graph> graph;
    std::unique_ptr<ChatMessageModel> model;
    std::unique_ptr<AvatarPainter> avatars;
    std::unique_ptr<MessageDelegate> delegate;
    std::unique_ptr<QWidget> window;
    ChatListView* view = nullptr;

    Chat() {
        app();
        graph = std::make_unique<Graph>(
            std::vector<Override>{imageCacheProvider.overrideWithValue(images)});
        for (int i = 0; i < 4; ++i) {
            images->insert(QStringLiteral("https://img.test/p%1.png").arg(i),
                           picture(i % 2 ? QSize(720, 480) : QSize(480, 720)), 720);
        }
        images->insert(QStringLiteral("https://img.test/s.png"), picture(QSize(240, 240)), 280);
        model = std::make_unique<ChatMessageModel>();
        ChatContext ctx;
        ctx.myId = QStringLiteral("me");
        ctx.targetId = QStringLiteral("peer");
        ctx.title = QStringLiteral("林晓");
        model->setContext(ctx);
        avatars = std::make_unique<AvatarPainter>(*graph);
        delegate = std::make_unique<MessageDelegate>(model.get(), avatars.get(), images);
        window = std::make_unique<QWidget>();
        window->resize(1180, 760);
        view = new ChatListView(model.get(), delegate.get(), window.get());
        view->setGeometry(0, 0, 812, 560);
        window->show();
    }
};

void BM_ChatFirstLayout800(benchmark::State& state) {
    const ChatState chat = mixedChat(800);
    for (auto _ : state) {
        Chat c;
        c.model->setState(chat);
        c.view->scrollToNewest();
        benchmark::DoNotOptimize(c.view->verticalScrollBar()->maximum());
    }
}
BENCHMARK(BM_ChatFirstLayout800)->Unit(benchmark::kMillisecond);

// From the chat's state arriving to the first painted frame at the bottom:
// the row layout, the scroll to the newest message and one paint.
void BM_ChatOpenFirstPaint800(benchmark::State& state) {
    const ChatState chat = mixedChat(800);
    for (auto _ : state) {
        state.PauseTiming();
        auto c = std::make_unique<Chat>();
        QImage frame(c->view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        state.ResumeTiming();
        c->model->setState(chat);
        c->view->scrollToNewest();
        c->view->viewport()->render(&frame);
        state.PauseTiming();
        state.counters["layouts"] = c->delegate->textLayoutsBuilt();
        c.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ChatOpenFirstPaint800)->Unit(benchmark::kMillisecond);

// Scrolling up from the newest message through rows never painted before,
// 120 pixels a frame; a fresh chat once the oldest is reached.
void BM_ChatScrollFrameFirstVisit800(benchmark::State& state) {
    const ChatState chat = mixedChat(800);
    std::unique_ptr<Chat> c;
    QImage frame;
    auto open = [&] {
        c = std::make_unique<Chat>();
        c->model->setState(chat);
        c->view->scrollToNewest();
        frame = QImage(c->view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        c->view->viewport()->render(&frame);
    };
    open();
    int frames = 0;
    for (auto _ : state) {
        QScrollBar* bar = c->view->verticalScrollBar();
        if (bar->value() == 0) {
            state.PauseTiming();
            open();
            state.ResumeTiming();
            bar = c->view->verticalScrollBar();
        }
        bar->setValue(qMax(0, bar->value() - 120));
        c->view->viewport()->render(&frame);
        ++frames;
    }
    state.counters["frames"] = frames;
}
BENCHMARK(BM_ChatScrollFrameFirstVisit800)->Unit(benchmark::kMicrosecond);

void BM_ChatScrollFrame800(benchmark::State& state) {
    Chat c;
    c.model->setState(mixedChat(800));
    c.view->scrollToNewest();
    QScrollBar* bar = c.view->verticalScrollBar();
    QImage frame(c.view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    // Warm the caches with one pass over the whole history.
    for (int v = 0; v <= bar->maximum(); v += 400) {
        bar->setValue(v);
        c.view->viewport()->render(&frame);
    }
    int step = 0;
    for (auto _ : state) {
        // 120 pixels a frame, top to bottom and round again.
        bar->setValue((step++ * 120) % (bar->maximum() + 1));
        c.view->viewport()->render(&frame);
    }
    state.counters["rows"] = 800;
    state.counters["layouts"] = c.delegate->textLayoutsBuilt();
}
BENCHMARK(BM_ChatScrollFrame800)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
