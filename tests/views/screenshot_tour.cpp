// The screenshot tour: renders each screen of the home shell with fixture
// data into PNG files for people to look at (scripts/tour). It asserts
// nothing about pixels; it fails only when a screen cannot be rendered or
// written.
//
//   screenshot_tour [DIR]      (default: docs/screenshots under the
//                               working directory)

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cstdio>

#include "app/chat_info_panel.h"
#include "app/chat_pane.h"
#include "app/home_shell.h"
#include "core/async/task.h"
#include "core/utils/log_categories.h"
#include "features/auth/views/login_page.h"
#include "features/chat/views/chat_list_view.h"
#include "features/chat/views/chat_message_model.h"
#include "features/chat/views/chat_view.h"
#include "features/chat/views/message_menu.h"
#include "features/contacts/views/add_friend_dialog.h"
#include "features/contacts/views/contacts_list_pane.h"
#include "features/contacts/views/friend_list_view.h"
#include "features/contacts/views/profile_dialog.h"
#include "features/conversations/views/conversation_list_pane.h"
#include "features/groups/views/create_group_dialog.h"
#include "features/groups/views/group_members_dialog.h"
#include "features/groups/views/invite_members_dialog.h"
#include "features/home/views/side_rail.h"
#include "features/settings/views/account_card.h"
#include "features/settings/views/settings_dialog.h"
#include "features/settings/views/settings_sections.h"
#include "shared_ui/avatar.h"
#include "shared_ui/dialog_overlay.h"
#include "shared_ui/image_viewer.h"
#include "shared_ui/picture_actions.h"
#include "shared_ui/theme.h"
#include "shared_ui/toast.h"
#include "shared_ui/view_clock.h"
#include "support/fake_window_host.h"
#include "view_fixture.h"

using namespace talvek;
using namespace talvek::test;

namespace {

// Builds the application's windows on fixture data, brings them into one state after another and
// grabs each as a PNG. main() is a row of blocks, each with a fixture of its own, so nothing
// carries over between them; inside a block the order counts, as a screen builds on what the last
// one left open. The usual step is to start an action, answer the pending call of a fake API,
// flush the graph and save. Dates hang on this fixed moment and images are painted in code. `Tour`
// counts the files and remembers a failure, which becomes the exit code.
const QDateTime kNow(QDate(2025, 12, 10), QTime(14, 30));

QImage picture(QSize size, QColor a, QColor b) {
    // Created without a fill: the gradient covers the whole rectangle, so no uninitialised pixel
    // remains.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillRect(image.rect(), g);
    // The ring's width grows with the picture: 18 pixels at 720 wide, 2.4 at 96.
    p.setPen(QPen(QColor(255, 255, 255, 120), size.width() / 40.0));
    p.drawEllipse(
        QRectF(size.width() * 0.2, size.height() * 0.25, size.width() * 0.6, size.height() * 0.5));
    return image;
}

GroupMember member(const char* id, const char* name, GroupRole role = GroupRole::member,
                   std::optional<QString> avatar = std::nullopt) {
    GroupMember m;
    m.id = QString::fromUtf8(id);
    m.nickname = QString::fromUtf8(name);
    m.role = role;
    m.avatar = std::move(avatar);
    return m;
}

// Takes QString where member() takes char pointers, because some callers generate ids and names in
// a loop.
GroupMemberBrief brief(const QString& id, const QString& name,
                       std::optional<QString> avatar = std::nullopt) {
    GroupMemberBrief b;
    b.id = id;
    b.name = name;
    b.avatar = std::move(avatar);
    return b;
}

// The members the group avatars draw: four in one group, seven in the other.
void seedCollages(ViewFixture& f) {
    // Replies are stored by group id and must be in place before a group avatar asks. "g1" and
    // "g2" are the targets of the two groups in conversations().
    f.groupApi->briefsReplies.insert(
        QStringLiteral("g1"),
        {brief("1", "Ann"), brief("2", "Bo"),
         brief("3", "Cy", QStringLiteral("https://img.test/avatar1.png")), brief("4", "Dee")});
    QList<GroupMemberBrief> family;
    for (const char* n : {"王", "李", "张", "刘", "陈", "杨", "赵"}) {
        // The name doubles as the id, which is why the family chat's last sender can be given as
        // "李".
        family << brief(QString::fromUtf8(n), QString::fromUtf8(n));
    }
    f.groupApi->briefsReplies.insert(QStringLiteral("g2"), family);
}

// main() picks entries by position: [1] is the private chat with u2, [2] the product group, [4]
// the chat with u3. Reordering the list changes which chat those screens show.
QList<Conversation> conversations() {
    QList<Conversation> list;
    auto add = [&](const char* id, const char* target, const char* title, const char* last,
                   qint64 unread, QDateTime at, bool group = false) -> Conversation& {
        Conversation c = conversation(QString::fromUtf8(id), QString::fromUtf8(target),
                                      QString::fromUtf8(title), unread, group);
        c.lastMessage = QString::fromUtf8(last);
        c.updatedAt = at;
        list << c;
        // The reference points into the list and holds only until the next append, which may move
        // the elements. Each caller finishes with it before calling add() again.
        return list.last();
    };
    add("c0", "u1", "岚舟团队", "欢迎使用岚舟！有问题随时找我们。", 0, kNow.addSecs(-600))
        .talvekId = QStringLiteral("0000001");
    list.last().isPinned = true;
    add("c1", "u2", "林晓", "周末去爬山吗？🏔️", 3, kNow.addSecs(-120)).avatar =
        QStringLiteral("https://img.test/avatar1.png");
    // The unread counts vary on purpose of display: 128 here, 3 and 7 elsewhere, and 0 for the
    // rest.
    Conversation& product =
        add("c2", "g1", "产品讨论组", "新版设计稿已经上传", 128, kNow.addSecs(-3600), true);
    product.lastSenderId = QStringLiteral("1");
    product.lastSenderName = QStringLiteral("Ann");
    Conversation& family = add("c3", "g2", "家人群", "[图片]", 7, kNow.addDays(-1), true);
    // Muted while seven messages are unread, so both states meet in one row.
    family.isMuted = true;
    family.lastSenderId = QString::fromUtf8("李");
    family.lastSenderName = QString::fromUtf8("李");
    add("c4", "u3", "Marcus Chen", "See you tomorrow at the station.", 0, kNow.addDays(-3));
    add("c5", "u4", "陈一鸣", "好的，收到", 0, kNow.addDays(-12));
    // The ages run from two minutes to 400 days before the fixed moment, that is from 14:28 the
    // same day to 5 November 2024, so the list shows times at several distances.
    add("c6", "u5", "Sophie", "[视频]", 0, kNow.addDays(-400));
    return list;
}

QByteArray pngOf(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// A morning in the product group: members by their names in the group (Bo
// by the remark Mia gave him), Cy with a picture, Mia's own replies.
QList<Message> groupBubbles() {
    QList<Message> out;
    // Two hours before the fixed moment, so the chat runs from 12:30 to 12:36.
    const QDateTime t0 = kNow.addSecs(-2 * 3600);
    auto add = [&](const char* id, const char* sender, const char* text, int minutes) -> Message& {
        out << message(QString::fromUtf8(id), QString::fromUtf8(sender), QString::fromUtf8(text),
                       t0.addSecs(minutes * 60));
        return out.last();
    };
    add("g1", "1", "早，新版设计稿已经上传到共享盘了", 0);
    add("g2", "2", "收到，我上午看完给意见", 1);
    add("g3", "3", "首页的配色比上一版舒服多了 👍", 2);
    // "me" is the id of the signed-in user in the block that opens this chat.
    add("g4", "me", "我也觉得，下午三点一起过一遍？", 3).isRead = true;
    Message& quote = add("g5", "1", "可以，会议室我来订", 4);
    // A quote carries its own copy of the sender and text besides the id of the message it
    // answers.
    quote.setReplyToId(QStringLiteral("g4"));
    quote.setReplySenderName(QStringLiteral("Mia"));
    quote.setReplyContent(QStringLiteral("我也觉得，下午三点一起过一遍？"));
    // The text stays in the record, so "oops" in the picture would mean that a revoked message is
    // drawn like any other.
    add("g6", "4", "oops", 5).isRevoked = true;
    add("g7", "4", "我三点有个电话，晚十分钟到", 6);
    return out;
}

// The ids and positions are used again in main(): "7", "12" and "14" for menus and selection, and
// [3], the message with id "4", as the reply target.
QList<Message> bubbles() {
    QList<Message> out;
    // With this start at 11:30 the messages fall into three runs, 11:30 to 11:34, 11:50 to 11:52
    // and 12:10 to 12:15, with longer gaps between them.
    const QDateTime t0 = kNow.addSecs(-3 * 3600);
    auto add = [&](const char* id, const char* sender, const QString& content, int minutes,
                   MessageType type = MessageType::text) -> Message& {
        out << message(QString::fromUtf8(id), QString::fromUtf8(sender), content,
                       t0.addSecs(minutes * 60), type);
        return out.last();
    };
    add("1", "u2", QStringLiteral("早上好！昨天说的照片我整理好了，发你看看 😊"), 0);
    // Media URLs have to match the keys in seedImages() letter for letter, or the bubble finds no
    // picture.
    add("2", "u2", QString(), 1, MessageType::image)
        .setMediaUrl(QStringLiteral("https://img.test/wide.png"));
    add("3", "me", QStringLiteral("拍得真好！这张是在哪里？"), 2).isRead = true;
    Message& quote =
        add("4", "u2", QStringLiteral("在湖边，早上六点多，光线特别柔和。下次一起去？"), 3);
    quote.setReplyToId(QStringLiteral("3"));
    quote.setReplySenderName(QStringLiteral("我"));
    quote.setReplyContent(QStringLiteral("拍得真好！这张是在哪里？"));
    add("5", "u2", QString(), 4, MessageType::sticker)
        .setMediaUrl(QStringLiteral("https://img.test/sticker.png"));
    add("6", "me",
        QStringLiteral("好呀 👍❤️ A long line in English too, to show how a "
                       "text bubble wraps "
                       "when it reaches its width."),
        20)
        .isRead = true;
    add("7", "u2", QStringLiteral("trip.mp4"), 21, MessageType::video)
        .setMediaUrl(QStringLiteral("/uploads/trip.mp4"));
    add("8", "u2", QStringLiteral("oops"), 22).isRevoked = true;
    add("9", "me", QStringLiteral("tall"), 40, MessageType::image)
        .setMediaUrl(QStringLiteral("https://img.test/tall.png"));
    // An upload under way has no media URL yet, so its picture comes from the local bytes and its
    // progress stands at 62 %.
    Message& uploading = add("10", "me", QString(), 41, MessageType::image);
    uploading.sendStatus = SendStatus::sending;
    uploading.setUploadProgress(0.62);
    uploading.setClientMessageId(QStringLiteral("c1"));
    uploading.setLocalBytes(
        pngOf(picture(QSize(400, 300), QColor(0x26, 0xA6, 0x9A), QColor(0xB2, 0xEB, 0xF2))));
    // Replaces the "10" given to add(): a message not yet confirmed has an id built from its
    // client id, here "c1".
    uploading.id = QStringLiteral("temp_c1");
    Message& failed = add("11", "me", QStringLiteral("在吗？"), 42);
    failed.sendStatus = SendStatus::failed;
    // Code and reason are set together: the code is for the program, the reason is the text for
    // the reader.
    failed.setFailCode(QStringLiteral("FRIEND_VERIFICATION_REQUIRED"));
    failed.setFailReason(QStringLiteral("对方开启了好友验证，你还不是他（她）好友"));
    Message& sending = add("12", "me", QStringLiteral("正在发送的一条消息"), 43);
    sending.sendStatus = SendStatus::sending;
    add("13", "me", QStringLiteral("x"), 44).isRevoked = true;
    // isRead is left alone here, unlike in the user's earlier messages, so the last bubble shows
    // the unread state.
    add("14", "me", QStringLiteral("最后一条：还没读"), 45);
    return out;
}

struct Tour {
    QString dir;
    int written = 0;
    // Once false it stays false: later screens are still written, but the exit code reports the
    // failure.
    bool ok = true;

    void save(QWidget* w, const QString& name) {
        // Let short animations (rail highlight, tile tint) settle.
        QElapsedTimer settle;
        settle.start();
        // Waits in real time, because Qt's property animations follow the real clock and not the
        // fixture's. Toasts follow the fixture's clock and so stay up during the wait.
        while (settle.elapsed() < 250) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        }
        // Dropping the alpha channel makes the file opaque.
        const QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QString path = dir + u'/' + name;
        // Quality 0 asks for the strongest PNG compression. PNG is lossless, so only the file size
        // changes.
        if (image.isNull() || !image.save(path, "PNG", 0)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            ok = false;
            return;
        }
        ++written;
    }

    // `w` with a popup (a separate window) drawn where it shows.
    void saveWithPopup(QWidget* w, QWidget* popup, const QString& name) {
        // The same settling time as in save(), here also for the popup.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 250) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        }
        QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
        {
            QPainter p(&image);
            // grab() covers only the widget's own window, so the popup is grabbed apart and
            // painted in. A top-level window's pos() is in screen coordinates: with the main
            // window at (100, 50) and the popup at (340, 210), it is drawn at (240, 160). The
            // painter's scope ends before the image is saved.
            p.drawPixmap(w->mapFromGlobal(popup->pos()), popup->grab());
        }
        const QString path = dir + u'/' + name;
        if (image.isNull() || !image.save(path, "PNG", 0)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            ok = false;
            return;
        }
        ++written;
    }
};

void seedImages(ImageCache& images) {
    // Names under .test are reserved and do not resolve, so these pictures can only come from the
    // cache. They have to be inserted before a widget asks for them.
    images.insert(QStringLiteral("https://img.test/avatar1.png"),
                  picture(QSize(96, 96), QColor(0xF6, 0xA6, 0x7B), QColor(0x7B, 0x5E, 0xD6)), 192);
    images.insert(QStringLiteral("https://img.test/wide.png"),
                  picture(QSize(720, 405), QColor(0x3A, 0x8D, 0xDE), QColor(0x9C, 0xE0, 0xC8)),
                  720);
    images.insert(QStringLiteral("https://img.test/tall.png"),
                  picture(QSize(500, 1000), QColor(0xFF, 0xC8, 0x57), QColor(0xE9, 0x6A, 0x5A)),
                  720);
    images.insert(QStringLiteral("https://img.test/sticker.png"),
                  picture(QSize(240, 240), QColor(0xFF, 0xE0, 0x82), QColor(0xFF, 0x8A, 0x65)),
                  280);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("TZ", "Asia/Shanghai");
    QApplication app(argc, argv);
    // Applied before the first widget exists, so every screen is built with the theme in place.
    applyTheme(app);
    Tour tour;
    tour.dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    // mkpath() also succeeds when the folder is already there, so a repeated run writes over the
    // old pictures.
    if (!QDir().mkpath(tour.dir)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(tour.dir));
        return 1;
    }

    // 0. Signing in: the small window, its two modes and an error toast.
    {
        ViewFixture f;
        // Declared before the page that holds a pointer to it, so it outlives the page; the later
        // blocks keep the same order for the shell.
        FakeWindowHost host;
        LoginPage page(*f.graph, &host);
        setViewClock(&page, &f.clock);
        page.resize(360, 500);
        page.show();
        tour.save(&page, QStringLiteral("login.png"));
        page.accountField()->setText(QStringLiteral("alice"));
        page.secretField()->setText(QStringLiteral("secret"));
        showAppToast(&page, QStringLiteral("账号或密码错误"), 2200, true);
        tour.save(&page, QStringLiteral("login_error_toast.png"));
        // The toast was given 2200 ms on this clock. Moving it by the same amount takes the toast
        // away before the next picture.
        f.clock.advance(2200);
        page.modeButton()->click();
        tour.save(&page, QStringLiteral("login_code_mode.png"));
    }

    // 1. A fresh account: nothing to show yet.
    {
        ViewFixture f;
        f.clock.setWallTime(kNow);
        FakeWindowHost host;
        HomeShell shell(*f.graph, &host);
        setViewClock(&shell, &f.clock);
        shell.resize(1180, 760);
        shell.show();
        // An empty answer, not a missing one: with the call still pending, the list would not yet
        // know that it is empty.
        f.answerConversations({});
        tour.save(&shell, QStringLiteral("home_empty.png"));
    }

    // 2. A full list and an open chat with every kind of bubble.
    {
        QList<ChatKey> keys;
        // The fixture gets the key of every chat in the list, made of the group flag and the
        // target id.
        for (const Conversation& c : conversations()) keys << ChatKey{c.isGroup, c.targetId};
        User mia;
        mia.id = QStringLiteral("me");
        mia.nickname = QStringLiteral("Mia");
        ViewFixture f(keys, mia);
        f.clock.setWallTime(kNow);
        // Images and group members are seeded before the shell is built, as its widgets may ask
        // for them when first laid out.
        seedImages(*f.images);
        seedCollages(f);
        FakeWindowHost host;
        HomeShell shell(*f.graph, &host);
        setViewClock(&shell, &f.clock);
        shell.resize(1180, 760);
        shell.show();
        f.answerConversations(conversations());
        // 林晓 is online; Bo is known by the remark Mia gave him.
        Friend lin = person(QStringLiteral("u2"), QStringLiteral("林晓"));
        lin.isOnline = true;
        Friend bo = person(QStringLiteral("2"), QStringLiteral("Bo"));
        // "2" is the id of a sender in the product group, so this remark turns up in the group
        // chat at the end of the block.
        bo.remark = QStringLiteral("设计-小博");
        f.answerFriends({lin, bo});
        tour.save(&shell, QStringLiteral("home_list.png"));

        f.graph->notifier(selectedConversationProvider)->set(conversations()[1]);
        f.graph->flush();
        // Selecting the chat and flushing starts the history load; only then is there a call to
        // answer. The events processed next let the view lay out its rows before it is scrolled.
        f.answerHistory(QStringLiteral("u2"), bubbles());
        QCoreApplication::processEvents();
        auto* pane = shell.findChild<ChatPane*>();
        ChatView* view = pane->chatView();
        view->listView()->scrollToNewest();
        tour.save(&shell, QStringLiteral("chat_bubbles_bottom.png"));
        // Two fifths of the way down. Multiplying before dividing keeps the integer arithmetic
        // exact: a maximum of 1001 gives 400, while dividing first would also lose the remainder
        // before doubling.
        view->listView()->verticalScrollBar()->setValue(
            view->listView()->verticalScrollBar()->maximum() * 2 / 5);
        tour.save(&shell, QStringLiteral("chat_bubbles_middle.png"));
        view->listView()->verticalScrollBar()->setValue(0);
        tour.save(&shell, QStringLiteral("chat_bubbles_top.png"));
        view->listView()->scrollToNewest();

        // The messages walked by the keyboard: the one it is on ringed.
        shell.activateWindow();
        // Without an active window the keys would not reach the list, so this picture is then left
        // out, which does not count as a failure.
        if (QTest::qWaitForWindowActive(&shell)) {
            // Focus is given for the Tab reason, as if it had come from the keyboard.
            view->listView()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(view->listView(), Qt::Key_Up);
            QTest::keyClick(view->listView(), Qt::Key_Up);
            tour.save(&shell, QStringLiteral("chat_keyboard_focus.png"));
            // Focus returns to the input field, so the ring does not show up in the pictures that
            // follow.
            view->inputBar()->field()->setFocus();
            view->listView()->scrollToNewest();
        }

        // The emoji panel over the window.
        view->inputBar()->field()->setPlainText(QStringLiteral("周末见 😀"));
        view->inputBar()->toggleEmojiPanel();
        tour.save(&shell, QStringLiteral("chat_emoji_panel.png"));
        // The second toggle closes the panel again.
        view->inputBar()->toggleEmojiPanel();

        // A quote and media waiting to be sent.
        view->setReplyTarget(bubbles()[3]);
        QByteArray png;
        {
            // The buffer closes at the end of this scope, before its bytes are handed on below.
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            picture(QSize(300, 200), QColor(0x26, 0xA6, 0x9A), QColor(0xB2, 0xEB, 0xF2))
                .save(&buffer, "PNG");
        }
        view->addPending({png, QStringLiteral("lake.png"), false});
        view->addPending({png, QStringLiteral("sunrise.png"), false});
        // The last value marks this entry as a video, so its bytes need not be a picture.
        view->addPending({QByteArray("video"), QStringLiteral("trip.mp4"), true});
        tour.save(&shell, QStringLiteral("chat_pending_media.png"));

        // The remark dialog of the conversation menu.
        auto* list = shell.findChild<ConversationListPane*>();
        // The coroutine runs until it waits for its dialog, then control comes back here with the
        // dialog open. Awaiting it instead would block, since the answer is given two steps
        // further down.
        detach(list->editRemark(conversations()[1]), lcUi);
        tour.save(&shell, QStringLiteral("remark_dialog.png"));
        // 0 cancels, so the waiting coroutine ends without changing anything and the next dialog
        // opens over a clear window.
        if (auto* d = openDialog(list)) d->done(0);
        detach(list->deleteAfterConfirmation(conversations()[4]), lcUi);
        tour.save(&shell, QStringLiteral("delete_dialog.png"));
        if (auto* d = openDialog(list)) d->done(0);

        // A picture full-window, then one that cannot be loaded (nothing
        // listens on that port).
        f.images->insert(
            QStringLiteral("https://img.test/wide.png"),
            picture(QSize(1440, 810), QColor(0x3A, 0x8D, 0xDE), QColor(0x9C, 0xE0, 0xC8)));
        // The picture was just put into the cache anew under the same URL, at 1440 x 810 instead
        // of 720 x 405, so a full window does not have to enlarge the small one.
        ImageViewer* viewer =
            openImageViewer(*f.graph, view, QStringLiteral("https://img.test/wide.png"));
        tour.save(&shell, QStringLiteral("image_viewer.png"));
        viewer->dismiss();
        ImageViewer* broken =
            openImageViewer(*f.graph, view, QStringLiteral("http://127.0.0.1:9/gone.png"));
        QElapsedTimer wait;
        wait.start();
        // The refused connection is reported through the event loop. The wait is limited to five
        // seconds; after that the picture is taken in whatever phase the viewer is.
        while (broken->phase() == ImageViewer::Phase::loading && wait.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        tour.save(&shell, QStringLiteral("image_viewer_broken.png"));
        broken->dismiss();

        // The message menu of an own recent message and of the peer's, at
        // the pointer over the row.
        view->listView()->scrollToNewest();
        // The rows have to be in their final places, because the menus are positioned from them.
        QCoreApplication::processEvents();
        auto messageById = [&](const QString& id) {
            for (const Message& m : view->controller()->state().messages) {
                // Returns a copy, so the menu does not depend on the controller's list; an unknown
                // id gives an empty message.
                if (m.id == id) return m;
            }
            return Message{};
        };
        auto menuAt = [&](MessageMenu* menu, const QString& id, const QString& name) {
            const QRect row =
                view->listView()->visualRect(view->model()->index(view->model()->rowOf(id)));
            // Row rectangles are in viewport coordinates, popups need screen ones. The offset
            // follows the side of the bubble: with the row's centre at x = 400, the user's message
            // gets its menu at 520 and the peer's at 180, both 20 pixels below the row's top.
            menu->popup(view->listView()->viewport()->mapToGlobal(QPoint(
                row.center().x() + (id == QLatin1String("14") ? 120 : -220), row.top() + 20)));
            tour.saveWithPopup(&shell, menu, name);
            // Closed before the next menu opens, so that one popup at a time is drawn into the
            // picture.
            menu->close();
        };
        // This menu is made directly with its flag set to true; the peer's menu below comes from
        // the view's own builder.
        menuAt(new MessageMenu(messageById("14"), true, view), "14",
               QStringLiteral("message_menu_own.png"));
        menuAt(view->buildMessageMenu(messageById("7")), "7",
               QStringLiteral("message_menu_other.png"));

        // Multi-select with the selection bar, then the forward picker.
        view->enterMultiSelect(QStringLiteral("12"));
        view->toggleSelected(QStringLiteral("14"));
        tour.save(&shell, QStringLiteral("chat_multi_select.png"));
        // The selection is read while multi-select is still on; it is left only after the picker
        // has been answered.
        detach(view->forwardMessages(view->selectedMessages()), lcUi);
        tour.save(&shell, QStringLiteral("forward_picker.png"));
        if (auto* d = openDialog(view)) d->done(0);
        view->leaveMultiSelect();

        // The failed bubble's re-add link.
        detach(view->reAddFriend(), lcUi);
        tour.save(&shell, QStringLiteral("re_add_dialog.png"));
        if (auto* d = openDialog(view)) d->done(0);
        // The chat's history search with a query.
        detach(view->openHistorySearch(), lcUi);
        // The dialog was opened from the chat view and is found here through the conversation
        // list, which lies in the same window.
        if (auto* d = openDialog(list)) {
            d->findChild<QLineEdit*>(QStringLiteral("historySearchField"))
                ->setText(QStringLiteral("照片"));
            tour.save(&shell, QStringLiteral("history_search_dialog.png"));
            d->done(-1);
        }

        // The global search: a matching group and messages from two chats.
        auto hitOf = [](const char* id, const char* sender, const char* name, const char* text,
                        int minutesAgo, bool mine = false) {
            // Ages are given in minutes: 60 * 26 puts the second hit 26 hours back, at 12:30 the
            // day before.
            Message m = message(QString::fromUtf8(id), QString::fromUtf8(sender),
                                QString::fromUtf8(text), kNow.addSecs(-60 * minutesAgo));
            m.isMine = mine;
            // The sender's name goes into the raw JSON under sender.nickname, as a hit has no
            // friend entry to take it from.
            m.raw = QJsonObject{{"sender", QJsonObject{{"nickname", QString::fromUtf8(name)}}}};
            return m;
        };
        // Every search still waiting finds nothing (batch after batch).
        auto answerOtherSearches = [&f] {
            // Answering one batch can start the next, so passes go on until one finds nothing to
            // answer. With five calls pending that lead to two more, the passes answer five, two
            // and none.
            for (bool more = true; more;) {
                more = false;
                // Walks over a copy, because resolving a call may append to the list being read.
                for (const auto& call : QList(f.api->searchCalls)) {
                    // A call that already has a result must not be resolved a second time.
                    if (call->result.isReady()) continue;
                    call->result.resolve({});
                    more = true;
                }
            }
        };
        list->searchField()->setText(QStringLiteral("产品"));
        f.graph->flush();
        // The search starts a while after the last change of the text, by the fixture's clock.
        // Without this step there would be no calls to answer.
        f.clock.advance(350);
        // These two chats get their hits first; the sweep further down gives every search still
        // open an empty result and would take them too.
        f.answerSearch(QStringLiteral("g1"),
                       {hitOf("s1", "u7", "Ann", "产品评审改到周四下午三点", 30),
                        hitOf("s2", "u8", "小王", "新产品的发布会定在下个月", 60 * 26)});
        f.answerSearch(QStringLiteral("u2"),
                       {hitOf("s3", "me", "Mia", "我把新产品的照片发你了", 90, true)});
        answerOtherSearches();
        f.graph->flush();
        tour.save(&shell, QStringLiteral("search_results.png"));
        list->searchField()->setText(QStringLiteral("火星"));
        f.graph->flush();
        f.clock.advance(350);
        // No chat gets a hit this time, so the sweep alone produces the empty state.
        answerOtherSearches();
        f.graph->flush();
        tour.save(&shell, QStringLiteral("search_empty.png"));
        // Clearing the query brings the conversation list back for the last picture of the block.
        list->searchField()->clear();

        // The product group: who wrote each message.
        f.groupApi->membersReplies.insert(
            QStringLiteral("g1"),
            {member("me", "Mia", GroupRole::owner), member("1", "Ann", GroupRole::admin),
             member("2", "Bo"),
             member("3", "Cy", GroupRole::member, "https://img.test/avatar1.png"),
             member("4", "Dee")});
        // The members were put in place just before, as the chat needs them to name its senders
        // once it opens.
        f.graph->notifier(selectedConversationProvider)->set(conversations()[2]);
        f.graph->flush();
        f.answerHistory(QStringLiteral("g1"), groupBubbles());
        QCoreApplication::processEvents();
        // Looked up again, because `view` was taken while the private chat was open.
        shell.findChild<ChatPane*>()->chatView()->listView()->scrollToNewest();
        tour.save(&shell, QStringLiteral("chat_group.png"));
    }

    // 3. The contacts tab, the add-friend dialogs and the profile card.
    {
        User mia;
        mia.id = QStringLiteral("me");
        mia.nickname = QStringLiteral("Mia");
        ViewFixture f({}, mia);
        f.clock.setWallTime(kNow);
        seedImages(*f.images);
        seedCollages(f);
        FakeWindowHost host;
        HomeShell shell(*f.graph, &host);
        setViewClock(&shell, &f.clock);
        shell.resize(1180, 760);
        // The tab is chosen before the window is shown, so the contacts are there from the first
        // frame.
        f.graph->notifier(railTabProvider)->set(1);
        shell.show();
        f.answerConversations(conversations());
        auto friendNamed = [](const char* id, const char* name, const char* signature = "",
                              bool vip = false) {
            Friend p = person(QString::fromUtf8(id), QString::fromUtf8(name), vip);
            // Tests the first character: an empty text leaves the signature unset instead of
            // setting it to "".
            if (*signature) p.signature = QString::fromUtf8(signature);
            return p;
        };
        // This friend has picture, signature, remark, account number and place all filled in, and
        // serves for both the friend card and the profile dialog.
        Friend lin = friendNamed("u2", "林晓", "山那边还是山 🏔️", true);
        lin.avatar = QStringLiteral("https://img.test/avatar1.png");
        lin.remark = QStringLiteral("晓晓");
        lin.nickname = QStringLiteral("林晓");
        lin.talvekId = QStringLiteral("20250101");
        lin.ipCity = QStringLiteral("浙江");
        Friend team = friendNamed("u1", "岚舟团队", "官方账号");
        team.talvekId = QStringLiteral("0000001");
        // Deliberately unsorted, with names that begin with Chinese characters, Latin letters of
        // either case and a digit.
        const QList<Friend> friends{team,
                                    lin,
                                    friendNamed("u3", "Marcus Chen", "See you at the station"),
                                    friendNamed("u4", "陈一鸣"),
                                    friendNamed("u5", "Sophie", "", true),
                                    friendNamed("u6", "alice"),
                                    friendNamed("u7", "Bob", "Coffee first"),
                                    friendNamed("u8", "王芳", "今天也要加油"),
                                    friendNamed("u9", "7-Eleven 店长"),
                                    friendNamed("u10", "张伟")};
        f.answerFriends(friends);
        // Two requests are pending, one with a message and one without, and one each is accepted
        // and rejected, so every state has a row.
        QList<FriendRequest> requests{
            friendRequest("r1", friendNamed("u11", "周杰"), "pending",
                          QStringLiteral("我是周杰，同事推荐的")),
            friendRequest("r2", friendNamed("u12", "Emma")),
            friendRequest("r3", friendNamed("u13", "李娜"), "accepted", QStringLiteral("老同学")),
            friendRequest("r4", friendNamed("u14", "Tom"), "rejected")};
        f.answerRequests(requests);
        auto* list = shell.findChild<ContactsListPane*>();
        f.graph->notifier(selectedFriendProvider)->set(lin);
        f.graph->flush();
        tour.save(&shell, QStringLiteral("contacts_friend_card.png"));
        // The friend list walked by the keyboard: a ring on the current row.
        shell.activateWindow();
        if (QTest::qWaitForWindowActive(&shell)) {
            list->listView()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(list->listView(), Qt::Key_Down);
            QTest::keyClick(list->listView(), Qt::Key_Down);
            tour.save(&shell, QStringLiteral("contacts_focus_ring.png"));
            list->searchField()->setFocus();
        }
        list->openNewFriends();
        // Opening the page loads the requests again, so the same answer is given a second time.
        f.answerRequests(requests);
        tour.save(&shell, QStringLiteral("contacts_new_friends.png"));

        // The add-friend dialog with a result in each state.
        AddFriendDialog* add = AddFriendDialog::open(*f.graph, &shell);
        add->searchField()->setText(QStringLiteral("138"));
        detach(add->search(), lcUi);
        // Search results: two strangers (one about to be asked) and a friend.
        Friend stranger = friendNamed("u20", "赵磊");
        stranger.talvekId = QStringLiteral("13800000001");
        stranger.isFriend = false;
        Friend asked = friendNamed("u21", "Grace");
        asked.talvekId = QStringLiteral("13800000002");
        asked.isFriend = false;
        // A copy, so marking it as a friend for the search result leaves `lin` as it is for the
        // profile card.
        Friend known = lin;
        known.isFriend = true;
        f.friendApi->searchCalls.last()->result.resolve({stranger, asked, known});
        f.graph->flush();
        detach(add->add(asked), lcUi);
        QCoreApplication::processEvents();
        tour.save(&shell, QStringLiteral("add_friend_request_dialog.png"));
        if (auto* d = openDialog(&shell)) d->done(1);
        // Confirming resumes the coroutine through the event loop. Only after that has its call
        // reached the fake API, where the next step expects one pending.
        QCoreApplication::processEvents();
        f.friendApi->pendingPlain()->result.resolve(true);
        f.graph->flush();
        f.clock.advance(500);
        tour.save(&shell, QStringLiteral("add_friend_results.png"));
        add->close();

        // The profile card of a friend, of a stranger, and the delete
        // confirmation.
        auto* friendCard = ProfileDialog::open(*f.graph, &shell, QStringLiteral("u2"),
                                               QStringLiteral("林晓"), std::nullopt);
        // Opening the card starts a lookup; the last recorded call is the one made for it.
        f.friendApi->detailCalls.last()->result.resolve(lin);
        f.graph->flush();
        tour.save(&shell, QStringLiteral("profile_friend.png"));
        detach(friendCard->removeFriend(false), lcUi);
        tour.save(&shell, QStringLiteral("profile_delete_confirm.png"));
        // The confirmation is on top, so 0 answers it and not the card beneath.
        if (auto* d = openDialog(&shell)) d->done(0);
        // Lets the cancelled removal finish before its card is closed.
        QCoreApplication::processEvents();
        friendCard->close();
        ProfileDialog::open(*f.graph, &shell, QStringLiteral("u30"), QStringLiteral("路人甲"),
                            std::nullopt);
        // The failure is a plain std::runtime_error here; the card falls back to the name passed
        // to open().
        f.friendApi->detailCalls.last()->result.fail(
            std::make_exception_ptr(std::runtime_error("not found")));
        f.graph->flush();
        tour.save(&shell, QStringLiteral("profile_stranger.png"));
    }

    // 4. The chat information panel of a private chat and of a group, the
    // member grid as a member and in manage mode, and the invitation.
    {
        QList<ChatKey> keys;
        for (const Conversation& c : conversations()) keys << ChatKey{c.isGroup, c.targetId};
        User mia;
        mia.id = QStringLiteral("me");
        mia.nickname = QStringLiteral("Mia");
        ViewFixture f(keys, mia);
        f.clock.setWallTime(kNow);
        seedImages(*f.images);
        seedCollages(f);
        // Mia owns the product group and is a plain member of the family's.
        f.groupApi->membersReplies.insert(
            QStringLiteral("g1"),
            {member("me", "Mia", GroupRole::owner), member("1", "Ann", GroupRole::admin),
             member("2", "Bo"),
             member("3", "Cy", GroupRole::member, "https://img.test/avatar1.png"),
             member("4", "Dee"), member("5", "Marcus Chen"), member("6", "陈一鸣")});
        QList<GroupMember> family{member("王", "王", GroupRole::owner),
                                  member("李", "李", GroupRole::admin), member("me", "Mia")};
        // Five plain members join the three above, so the grid of this group shows eight people.
        for (const char* n : {"张", "刘", "陈", "杨", "赵"}) family << member(n, n);
        f.groupApi->membersReplies.insert(QStringLiteral("g2"), family);
        FakeWindowHost host;
        HomeShell shell(*f.graph, &host);
        setViewClock(&shell, &f.clock);
        shell.resize(1180, 760);
        shell.show();
        f.answerConversations(conversations());
        Friend lin = person(QStringLiteral("u2"), QStringLiteral("林晓"));
        lin.talvekId = QStringLiteral("20250101");
        lin.avatar = QStringLiteral("https://img.test/avatar1.png");
        // The friend with id "5" is also a member of "g1", so the invitation has to deal with
        // someone who is already in the group.
        QList<Friend> friends{lin,
                              person(QStringLiteral("5"), QStringLiteral("Marcus Chen")),
                              person(QStringLiteral("u4"), QStringLiteral("陈一鸣")),
                              person(QStringLiteral("u5"), QStringLiteral("Sophie")),
                              person(QStringLiteral("u7"), QStringLiteral("Bob")),
                              person(QStringLiteral("u8"), QStringLiteral("王芳"))};
        f.answerFriends(friends);
        // Written before the panel opens, so it finds both values when it reads the store.
        f.store->setValue(ChatInfoPanel::cleanKey(QStringLiteral("u2")), 7);
        f.store->setValue(ChatInfoPanel::screenshotKey(QStringLiteral("u2")), true);
        auto* pane = shell.findChild<ChatPane*>();
        auto openPanel = [&](const Conversation& c) {
            f.graph->notifier(selectedConversationProvider)->set(c);
            f.graph->flush();
            // Selecting the chat has started its history load. The same messages serve the private
            // chat and the group, since the panel beside them is what matters here.
            f.answerHistory(c.targetId, bubbles());
            QCoreApplication::processEvents();
            // The chat view is asked for on every call, because the lambda is used for two
            // different chats.
            pane->chatView()->findChild<QAbstractButton*>(QStringLiteral("moreButton"))->click();
            f.graph->flush();
        };
        openPanel(conversations()[1]);
        tour.save(&shell, QStringLiteral("chat_info_private.png"));
        // The same in the smallest window and in a large one: the chat
        // narrows beside the panel.
        for (const QSize size : {QSize(900, 600), QSize(1600, 1000)}) {
            // The size goes into the file name as well, giving chat_info_private_900x600.png and
            // chat_info_private_1600x1000.png.
            shell.resize(size);
            tour.save(
                &shell,
                QStringLiteral("chat_info_private_%1x%2.png").arg(size.width()).arg(size.height()));
        }
        // Back to the usual size, so the group's panel can be compared with the other screens.
        shell.resize(1180, 760);
        openPanel(conversations()[2]);
        tour.save(&shell, QStringLiteral("chat_info_group.png"));

        GroupMembersDialog* grid = GroupMembersDialog::open(*f.graph, &shell, QStringLiteral("g2"));
        f.graph->flush();
        tour.save(&shell, QStringLiteral("group_members_member.png"));
        grid->close();
        // Lets the closed grid go before another one opens in the same window.
        QCoreApplication::processEvents();
        grid = GroupMembersDialog::open(*f.graph, &shell, QStringLiteral("g1"));
        f.graph->flush();
        grid->setManageMode(true);
        tour.save(&shell, QStringLiteral("group_members_manage.png"));
        // Manage mode is switched off again, so the invitation opens over the ordinary grid.
        grid->setManageMode(false);
        detach(grid->openInvite(), lcUi);
        if (InviteMembersDialog* invite = InviteMembersDialog::current(&shell)) {
            // Marks the first and third rows, which needs at least three friends to choose from;
            // the list above leaves enough even without the one who is already a member.
            invite->rows().first()->click();
            invite->rows().at(2)->click();
        }
        tour.save(&shell, QStringLiteral("group_invite.png"));
        // The invitation is answered first because it lies on top; the grid below is closed only
        // after its coroutine has ended.
        if (auto* d = openDialog(&shell)) d->done(0);
        QCoreApplication::processEvents();
        grid->close();
        QCoreApplication::processEvents();
    }

    // 5. The groups tab in each segment, and a group being made.
    {
        User mia;
        mia.id = QStringLiteral("me");
        mia.nickname = QStringLiteral("Mia");
        ViewFixture f({}, mia);
        f.clock.setWallTime(kNow);
        seedImages(*f.images);
        seedCollages(f);
        QList<GroupMemberBrief> trio{brief("5", "Marcus"), brief("6", "Sophie"),
                                     brief("7", "陈一鸣")};
        f.groupApi->briefsReplies.insert(QStringLiteral("g3"), trio);
        QList<GroupMemberBrief> many;
        for (int i = 0; i < 12; ++i) {
            // Twelve one-letter members from A to L with ids 100 to 111. With the groups seeded
            // before, there are collages of one, three, four, seven and twelve members.
            many << brief(QString::number(100 + i), QString(QChar(u'A' + i)));
        }
        f.groupApi->briefsReplies.insert(QStringLiteral("g4"), many);
        f.groupApi->briefsReplies.insert(QStringLiteral("g5"), {brief("8", "Lily")});
        FakeWindowHost host;
        HomeShell shell(*f.graph, &host);
        setViewClock(&shell, &f.clock);
        shell.resize(1180, 760);
        f.graph->notifier(railTabProvider)->set(2);
        shell.show();
        f.answerConversations(conversations());
        // The role decides the segment: g1 and g4 are owned, g3 is managed and g2 and g5 are
        // joined, so none of the three pictures is empty. g4 has a long name, and g5 a count of 0.
        f.answerGroups({group("g1", "产品讨论组", GroupRole::owner, 4),
                        group("g4", "周末徒步俱乐部（杭州西湖群山线路）", GroupRole::owner, 128),
                        group("g3", "Design review", GroupRole::admin, 3),
                        group("g2", "家人群", GroupRole::member, 7),
                        group("g5", "Book club", GroupRole::member, 0)});
        tour.save(&shell, QStringLiteral("groups_created.png"));
        // Segment 0 was shown at the start; 1 and 2 follow by setting the provider rather than by
        // clicking.
        f.graph->notifier(groupsTabProvider)->set(1);
        f.graph->flush();
        tour.save(&shell, QStringLiteral("groups_managed.png"));
        f.graph->notifier(groupsTabProvider)->set(2);
        f.graph->flush();
        tour.save(&shell, QStringLiteral("groups_joined.png"));

        Friend lin = person(QStringLiteral("u2"), QStringLiteral("林晓"));
        lin.avatar = QStringLiteral("https://img.test/avatar1.png");
        // The official account is a friend too, and is not offered.
        Friend team = person(QStringLiteral("u1"), QStringLiteral("岚舟团队"));
        team.talvekId = QStringLiteral("0000001");
        f.answerFriends({team, lin, person(QStringLiteral("u3"), QStringLiteral("Marcus Chen")),
                         person(QStringLiteral("u4"), QStringLiteral("陈一鸣")),
                         person(QStringLiteral("u5"), QStringLiteral("Sophie")),
                         person(QStringLiteral("u6"), QStringLiteral("alice")),
                         person(QStringLiteral("u7"), QStringLiteral("Bob")),
                         person(QStringLiteral("u8"), QStringLiteral("王芳"))});
        CreateGroupDialog* create = CreateGroupDialog::open(*f.graph, &shell);
        // Four of the seven friends on offer are chosen. The group itself is not made, as the
        // dialog is closed after the picture.
        for (const char* id : {"u2", "u4", "u5", "u7"}) create->toggle(QString::fromLatin1(id));
        tour.save(&shell, QStringLiteral("create_group_dialog.png"));
        create->close();
    }

    // The settings: each section scrolled to the top, with the privacy
    // switches loaded and a newer version found (its notes and the tag).
    {
        User mia;
        mia.id = QStringLiteral("me");
        mia.nickname = QStringLiteral("Mia");
        mia.talvekId = QStringLiteral("8801024");
        mia.avatar = QStringLiteral("https://img.test/avatar1.png");
        ViewFixture f({}, mia);
        f.clock.setWallTime(kNow);
        seedImages(*f.images);
        FakeWindowHost host;
        HomeShell shell(*f.graph, &host);
        setViewClock(&shell, &f.clock);
        shell.resize(1180, 760);
        shell.show();
        f.answerConversations(conversations());
        // Switched off, so the notifications section shows a switch in that position too.
        f.graph->notifier(appSettingsProvider)->setNotifySound(false);
        shell.sideRail()->menuButton()->click();
        // Searched for after the click, since the click is what opens the dialog.
        auto* settings = shell.findChild<SettingsDialog*>();
        // The dialog's request for the privacy values is still open. One switch comes back on and
        // the other off.
        f.settingsApi->getCalls.last()->result.resolve(
            QJsonObject{{"searchByPhone", true}, {"searchByGroup", false}});
        f.graph->flush();
        UpdateInfo found;
        found.hasUpdate = true;
        found.latestVersion = QStringLiteral("1.5.0");
        found.downloadUrl = QStringLiteral("https://download.test/TalvekSetup-1.5.0.exe");
        // Two lines, so the notes show how they break.
        found.releaseNotes = QStringLiteral("新增消息置顶与引用回复\n修复若干已知问题，提升稳定性");
        settings->updateSection()->checkButton()->click();
        // The click has started a check that waits for this result; the events processed next
        // bring it to the section.
        f.updates->checks.last().resolve(found);
        QCoreApplication::processEvents();
        f.clock.advance(1000);  // the check's toast has gone
        // One name per section, in the order of the navigation. A further section needs another
        // entry here, or the loop reads past the end.
        const char* names[] = {"settings_account.png",   "settings_notifications.png",
                               "settings_shortcuts.png", "settings_privacy.png",
                               "settings_general.png",   "settings_update.png",
                               "settings_about.png"};
        for (int i = 0; i < kSettingsSectionCount; ++i) {
            settings->navItem(i)->click();
            QPropertyAnimation* scroll = settings->scrollAnimation();
            if (scroll->state() == QAbstractAnimation::Running) {
                // Jumps to the end of the scroll the click started. Otherwise the settling time in
                // save() might catch the page halfway.
                scroll->setCurrentTime(scroll->duration());
            }
            tour.save(&shell, QString::fromLatin1(names[i]));
            // Index 2 is the shortcuts section, by the order of the names above.
            if (i == 2) {
                // The send-key list open below its box.
                QComboBox* keys = settings->shortcutSection()->sendKeyBox();
                keys->showPopup();
                // Where a screen wider than the offscreen one puts it.
                keys->view()->window()->move(keys->mapToGlobal(QPoint(0, keys->height())));
                tour.saveWithPopup(&shell, keys->view()->window(),
                                   QStringLiteral("settings_send_key_list.png"));
                // Closed before the loop goes on to the next section.
                keys->hidePopup();
            }
        }
        // Only the question is shown; nothing answers it, and the shell takes it along when the
        // block ends.
        settings->accountCard()->logoutButton()->click();
        tour.save(&shell, QStringLiteral("settings_logout_confirm.png"));
    }

    // Quiet under the test runner; a person asking for a folder is told.
    if (argc > 1) std::printf("%d screens written to %s\n", tour.written, qPrintable(tour.dir));
    return tour.ok ? 0 : 1;
}
