#include <QtTest>

#include <QPainter>

#include "core/graph/graph.h"
#include "features/chat/views/bubble_painting.h"
#include "features/chat/views/chat_message_model.h"
#include "features/chat/views/media_types.h"
#include "features/chat/views/message_delegate.h"
#include "features/chat/views/message_text_layout.h"
#include "shared_ui/avatar.h"
#include "shared_ui/image_cache.h"

#include "quiet_offscreen.h"

using namespace talvek;

namespace {

// The fixed default time makes messages built without one share a single moment, and std::nullopt
// leaves a message undated. The isMine flag is not touched, so whose message it is follows from
// the sender id.
Message msg(const QString& id, const QString& sender, const QString& content,
            MessageType type = MessageType::text,
            std::optional<QDateTime> at = QDateTime(QDate(2025, 12, 10), QTime(10, 0))) {
    Message m;
    m.id = id;
    m.senderId = sender;
    m.content = content;
    m.type = type;
    if (at) m.setCreatedAt(*at);
    return m;
}

}  // namespace

// The rows of a chat as the delegate lays them out, without a chat view.
class ChatRowsTest : public QObject {
    Q_OBJECT

    std::shared_ptr<ImageCache> cache;
    // Hands out the image cache through an override. It outlives the objects below, since
    // cleanup() deletes those first and init() replaces the graph later.
    std::unique_ptr<Graph> graph;
    ChatMessageModel* model = nullptr;
    AvatarPainter* avatars = nullptr;
    MessageDelegate* delegate = nullptr;

    // The context goes in before the messages, as ownership, names and notices depend on it: "me"
    // is the user, and "Peer" is the title of the chat. Calling it again replaces both, which lets
    // a test view the same message as private and as group.
    void setMessages(const QList<Message>& messages, bool isGroup = false,
                     const SenderDirectory& senders = {}) {
        ChatContext ctx;
        ctx.isGroup = isGroup;
        ctx.myId = QStringLiteral("me");
        ctx.targetId = QStringLiteral("peer");
        ctx.title = QStringLiteral("Peer");
        ctx.senders = senders;
        model->setContext(ctx);
        ChatState s;
        s.loading = false;
        s.hasMore = false;
        s.messages = messages;
        model->setState(s);
    }
    // The last argument is the window's width, which limits a bubble to a share of it. Here it
    // equals the row's width; tests that need the two to differ call the delegate themselves.
    RowGeometry geometryOf(int row) { return delegate->geometry(row, QRectF(0, 0, 800, 0), 800); }

private slots:
    void initTestCase() { talvek::test::quietOffscreen(); }

    void init() {
        cache = std::make_shared<ImageCache>(QStringLiteral("-"));
        // With this override the graph gives out the same cache the delegate uses, so pictures a
        // test inserts are seen by whoever asks either of them.
        graph = std::make_unique<Graph>(
            std::vector<Override>{imageCacheProvider.overrideWithValue(cache)});
        model = new ChatMessageModel(this);
        avatars = new AvatarPainter(*graph, this);
        delegate = new MessageDelegate(model, avatars, cache, this);
    }
    // Deleted in reverse order of creation, because the delegate holds the model and the avatar
    // painter. Their parent is the test object, which lives for the whole run, so without this
    // they would pile up from test to test.
    void cleanup() {
        delete delegate;
        delete avatars;
        delete model;
    }

    // The limit is 300 seconds and belongs to the new line: 299 shares, 300 separates. The
    // negative gap shows that the distance counts in either direction.
    void timeLines_data() {
        QTest::addColumn<int>("gapSeconds");
        QTest::addColumn<bool>("separate");
        QTest::newRow("4:59 apart share one line") << 299 << false;
        QTest::newRow("5:00 apart get two") << 300 << true;
        QTest::newRow("older after newer, 5 min") << -300 << true;
    }
    void timeLines() {
        QFETCH(int, gapSeconds);
        QFETCH(bool, separate);
        const QDateTime t0(QDate(2025, 12, 10), QTime(10, 0));
        setMessages({msg("1", "peer", "a", MessageType::text, t0),
                     msg("2", "peer", "b", MessageType::text, t0.addSecs(gapSeconds))});
        QVERIFY(model->showsTime(1));
        QCOMPARE(model->showsTime(2), separate);
        // The layout must agree with the model: a row without a time line has a null separator
        // rectangle.
        QCOMPARE(geometryOf(2).separator.isNull(), !separate);
    }

    // An undated message gets no line even as the first one. After it a dated message does get
    // one, since there is no gap to measure.
    void noTimeNoLine() {
        const Message undated = msg("1", "peer", "a", MessageType::text, std::nullopt);
        QVERIFY(!shouldShowTime(nullptr, undated));
        QVERIFY(shouldShowTime(&undated, msg("2", "peer", "b")));
    }

    // The aspect is width divided by height, fitted into 240 by 300. At 2.0 the width is the
    // limit: 240 / 2 = 120 high. At 0.5 that would be 480 high, so the height stops at 300 and the
    // width becomes 150. Stickers are 120 square whatever their aspect.
    void displaySizes_data() {
        QTest::addColumn<bool>("sticker");
        QTest::addColumn<qreal>("aspect");  // 0: unknown
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("1000 x 2000") << false << 0.5 << QSizeF(150, 300);
        QTest::newRow("2000 x 1000") << false << 2.0 << QSizeF(240, 120);
        QTest::newRow("unknown: 4/3") << false << 0.0 << QSizeF(240, 180);
        QTest::newRow("sticker") << true << 0.5 << QSizeF(120, 120);
    }
    void displaySizes() {
        QFETCH(bool, sticker);
        QFETCH(qreal, aspect);
        QFETCH(QSizeF, size);
        // The table holds plain numbers, so its 0 is turned into an empty optional here.
        QCOMPARE(
            mediaDisplaySize(sticker, aspect > 0 ? std::optional<qreal>(aspect) : std::nullopt),
            size);
    }

    void imageBubbleTakesThePicturesShape() {
        Message m = msg("1", "peer", "", MessageType::image);
        m.setMediaUrl(QStringLiteral("https://cdn.x/tall.png"));
        setMessages({m});
        // Before the picture is known: 240 × 180.
        QCOMPARE(geometryOf(1).bubble.size(), QSizeF(240, 180));
        QImage tall(1000, 2000, QImage::Format_RGB32);
        tall.fill(Qt::gray);
        // Stored under the message's own address. The row is then asked again without setting the
        // messages anew, so the delegate has to look into the cache each time it lays out a
        // picture.
        cache->insert(QStringLiteral("https://cdn.x/tall.png"), tall, 720);
        QCOMPARE(geometryOf(1).kind, RowGeometry::Kind::image);
        // 1000 by 2000 is an aspect of 0.5, which gives 150 by 300.
        QCOMPARE(geometryOf(1).bubble.size(), QSizeF(150, 300));
    }

    // A chat narrowed beside the information panel is narrower than the
    // window's share a bubble may take: text wraps and pictures shrink so
    // that every bubble stays inside its row, beside its avatar.
    void bubblesStayInsideANarrowRow_data() {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<int>("type");
        QTest::newRow("own long text") << "me" << int(MessageType::text);
        QTest::newRow("others' long text") << "peer" << int(MessageType::text);
        QTest::newRow("own picture") << "me" << int(MessageType::image);
        QTest::newRow("others' video") << "peer" << int(MessageType::video);
    }
    // The row is 260 wide in a window of 1600, so the window's share alone would let a bubble grow
    // far past the row.
    void bubblesStayInsideANarrowRow() {
        QFETCH(QString, sender);
        QFETCH(int, type);
        Message m = msg("1", sender, QString(80, u'字'), MessageType(type));
        // A failed send gives an own message its longest status line, so that line is tested for
        // space as well.
        m.sendStatus = SendStatus::failed;
        if (MessageType(type) != MessageType::text) {
            // Without text and with an address the message is laid out as media and not as a text
            // bubble.
            m.content.clear();
            m.setMediaUrl(QStringLiteral("https://cdn.x/m.png"));
        }
        setMessages({m});
        const qreal width = 260;
        const RowGeometry g = delegate->geometry(1, QRectF(0, 0, width, 0), 1600);
        QVERIFY2(g.bubble.left() >= row_metrics::kMargin,
                 qPrintable(QString::number(g.bubble.left())));
        QVERIFY2(g.bubble.right() <= width - row_metrics::kMargin,
                 qPrintable(QString::number(g.bubble.right())));
        QVERIFY(!g.bubble.intersects(g.avatar));
        // So does an own message's status line (a refusal's reason included).
        if (!g.status.isNull()) QVERIFY(g.status.left() >= row_metrics::kMargin);
        if (MessageType(type) == MessageType::text) {
            QVERIFY(g.text.right() <= g.bubble.right());
        } else {
            // Still the picture's shape, only smaller.
            const QSizeF full = MessageType(type) == MessageType::video
                                    ? QSizeF(row_metrics::kVideoWidth, row_metrics::kVideoHeight)
                                    : mediaDisplaySize(false, std::nullopt);
            // Width and height must shrink by the same factor; the tolerance absorbs rounding.
            QVERIFY(qAbs(g.bubble.width() / g.bubble.height() - full.width() / full.height()) <
                    0.01);
        }
        // In a wide row nothing changes: the window's share applies.
        const RowGeometry wide = delegate->geometry(1, QRectF(0, 0, 1200, 0), 1600);
        if (MessageType(type) == MessageType::text)
            QCOMPARE(wide.maxBubbleWidth, row_metrics::kBubbleWidthRatio * 1600);
    }

    // The percentage stays at 99 until the upload is over: 0.995 would round to 100, and even a
    // full 1.0 shows 99%. The flag marks whether a progress is known; without one the text is 0%.
    void uploadPercent_data() {
        QTest::addColumn<double>("progress");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("text");
        QTest::newRow("before the first report") << 0.0 << false << "0%";
        QTest::newRow("half") << 0.5 << true << "50%";
        QTest::newRow("0.995 stays below 100") << 0.995 << true << "99%";
        QTest::newRow("done is still 99") << 1.0 << true << "99%";
    }
    void uploadPercent() {
        QFETCH(double, progress);
        QFETCH(bool, known);
        QFETCH(QString, text);
        QCOMPARE(uploadPercentText(known ? std::optional<double>(progress) : std::nullopt), text);
    }

    // The sender id decides who owns a message, even against a false isMine. Own rows have the
    // avatar to the right of the bubble, others' rows to the left.
    void ownByIdEvenWithoutTheFlag() {
        Message mine = msg("1", "me", "hello");
        mine.isMine = false;
        setMessages({mine, msg("2", "peer", "hi")});
        const RowGeometry own = geometryOf(1);
        const RowGeometry other = geometryOf(2);
        QVERIFY(own.own);
        QVERIFY(own.avatar.left() > own.bubble.right());
        QVERIFY(!other.own);
        QVERIFY(other.avatar.right() < other.bubble.left());
        // Only own messages carry a status line.
        QVERIFY(!own.status.isNull());
        QVERIFY(other.status.isNull());
    }

    // A reason of blanks counts as none and gives the general text, while a real reason is shown
    // as it is.
    void failedSends() {
        Message blank = msg("1", "me", "a");
        blank.sendStatus = SendStatus::failed;
        blank.setFailReason(QStringLiteral("   "));
        QCOMPARE(delegate->failText(blank), QStringLiteral("发送失败"));
        Message refused = blank;
        refused.setFailReason(QStringLiteral("对方开启了好友验证"));
        // The code, not the wording of the reason, is what brings up the link to add the friend
        // again.
        refused.setFailCode(QStringLiteral("FRIEND_VERIFICATION_REQUIRED"));
        QCOMPARE(delegate->failText(refused), QStringLiteral("对方开启了好友验证"));
        setMessages({refused});
        QVERIFY(delegate->showsReAdd(refused));
        QVERIFY(!geometryOf(1).link.isNull());
        // The same message in a group context loses the link, so the answer depends on the context
        // set last and not on the message alone.
        setMessages({refused}, true);
        QVERIFY(!delegate->showsReAdd(refused));
        QVERIFY(geometryOf(1).link.isNull());
    }

    void textStandInsForContentless() {
        Message voice = msg("1", "peer", "", MessageType::voice);
        Message image = msg("2", "peer", "", MessageType::image);  // no address, no bytes
        setMessages({voice, image});
        QCOMPARE(geometryOf(1).kind, RowGeometry::Kind::text);
        QCOMPARE(delegate->textBlock(voice, 420)->text.text(), QStringLiteral("[voice]"));
        QCOMPARE(geometryOf(2).kind, RowGeometry::Kind::text);
        QCOMPARE(delegate->textBlock(image, 420)->text.text(), QStringLiteral("[image]"));
    }

    void quoteWithoutTargetIsShownAndInert() {
        Message reply = msg("1", "peer", "sure");
        reply.setReplyContent(QStringLiteral("lunch?"));
        reply.setReplySenderName(QStringLiteral("Ann"));
        setMessages({reply});
        const RowGeometry g = geometryOf(1);
        QVERIFY(!g.quote.isNull());
        // The block is requested with the bubble width from the geometry, so it is the same layout
        // the row was measured with.
        QCOMPARE(delegate->textBlock(reply, g.maxBubbleWidth)->quote.text(),
                 QStringLiteral("Ann：lunch?"));
        // The row's rectangle starts at 0, 0 as in geometryOf(), so the quote's centre can be used
        // as the point unchanged. The hit names the quote although the reply has no target, so a
        // hit does not promise that there is something to jump to.
        QCOMPARE(delegate->hitTest(1, QRectF(0, 0, 800, g.height), 800, g.quote.center()),
                 MessageDelegate::Hit::quote);
    }

    // A revoked message shrinks to a notice: no avatar, and a click in the middle of the row hits
    // nothing.
    void revokedRows() {
        Message mine = msg("1", "me", "x");
        mine.isRevoked = true;
        Message theirs = msg("2", "peer", "y");
        theirs.isRevoked = true;
        setMessages({mine, theirs});
        QCOMPARE(geometryOf(1).kind, RowGeometry::Kind::revoked);
        QVERIFY(geometryOf(1).avatar.isNull());
        QCOMPARE(delegate->hitTest(2, QRectF(0, 0, 800, 60), 800, QPointF(400, 20)),
                 MessageDelegate::Hit::none);
    }

    // Others' messages in a group are drawn with their sender's name and
    // avatar: the remark this user gave a friend, else the member's name,
    // else the name the message carries, else the friend's own name.
    void groupRowsNameTheirSenders_data() {
        // Alice's member name beats the older name in the message. Sender 3 is both friend and
        // member, and the remark wins. For sender 6 the blank senderName is skipped and
        // senderNickname is used. Eve is a friend but no member, so her own name comes last in
        // line, and sender 7 is unknown everywhere and stays nameless.
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("avatar");
        QTest::newRow("a member") << "2"
                                  << R"({"senderName": "old name"})"
                                  << "Alice"
                                  << "/a.png";
        QTest::newRow("a friend's remark wins") << "3"
                                                << "{}"
                                                << "小卡"
                                                << "/c.png";
        QTest::newRow("what the message carries")
            << "6"
            << R"({"senderName": " ", "senderNickname": "Fay", "senderAvatar": "/f.png"})"
            << "Fay"
            << "/f.png";
        QTest::newRow("the friend's own name") << "5"
                                               << "{}"
                                               << "Eve"
                                               << "";
        QTest::newRow("nobody known") << "7"
                                      << "{}"
                                      << ""
                                      << "";
    }
    void groupRowsNameTheirSenders() {
        QFETCH(QString, sender);
        QFETCH(QString, raw);
        Friend carol;
        carol.id = QStringLiteral("3");
        carol.nickname = QStringLiteral("carol");
        carol.remark = QStringLiteral("小卡");
        carol.avatar = QStringLiteral("/c.png");
        Friend eve;
        eve.id = QStringLiteral("5");
        eve.nickname = QStringLiteral("Eve");
        GroupMember alice;
        alice.id = QStringLiteral("2");
        alice.nickname = QStringLiteral("Alice");
        alice.avatar = QStringLiteral("/a.png");
        GroupMember carolInGroup;
        carolInGroup.id = QStringLiteral("3");
        carolInGroup.nickname = QStringLiteral("carol");
        // Friends first, then members. Carol is in both lists with the same id, which is what pits
        // her remark against her member name.
        const SenderDirectory senders({carol, eve}, {alice, carolInGroup});

        Message theirs = msg("1", sender, "第三条");
        theirs.raw = QJsonDocument::fromJson(raw.toUtf8()).object();
        // The own message comes first, so the one under test is in row 2.
        setMessages({msg("0", "me", "mine"), theirs}, true, senders);
        // Fixes the present to two hours later on the same day; otherwise the spoken time would
        // depend on the day the test runs.
        model->setNow(QDateTime(QDate(2025, 12, 10), QTime(12, 0)));
        const SenderLook look = model->senderOf(theirs);
        QTEST(look.name, "name");
        // A sender without an avatar gives an empty optional, which the table writes as an empty
        // string.
        QTEST(look.avatar.value_or(QString()), "avatar");

        // The name sits above the bubble, beside the avatar's top; own
        // messages carry none.
        const RowGeometry g = geometryOf(2);
        // Holds for the unknown sender too: the space for the name is kept even when the name is
        // empty.
        QVERIFY(!g.name.isNull());
        QCOMPARE(g.name.top(), g.avatar.top());
        QCOMPARE(g.bubble.top(), g.name.bottom());
        QCOMPARE(g.name.left(), g.bubble.left());
        QVERIFY(geometryOf(1).name.isNull());
        // A click on the name counts as a click on the avatar.
        QCOMPARE(delegate->hitTest(2, QRectF(0, 0, 800, g.height), 800, g.name.center()),
                 MessageDelegate::Hit::avatar);

        // A screen reader hears who wrote it and when.
        const QModelIndex row = model->index(2);
        QCOMPARE(model->data(row, Qt::AccessibleTextRole).toString(), QStringLiteral("第三条"));
        const QString said = model->data(row, Qt::AccessibleDescriptionRole).toString();
        // With a name it reads "Alice，10:00"; for the nameless sender the comma is left out as
        // well.
        QCOMPARE(said, look.name.isEmpty() ? QStringLiteral("10:00")
                                           : look.name + QStringLiteral("，10:00"));
        QCOMPARE(model->data(model->index(1), Qt::AccessibleDescriptionRole).toString(),
                 QStringLiteral("我，10:00"));
    }

    // One-to-one, the peer needs no name above each message.
    void oneToOneRowsCarryNoName() {
        setMessages({msg("1", "peer", "hi")});
        QVERIFY(geometryOf(1).name.isNull());
        // The model still knows the name, taken from the chat's title; it is only the layout that
        // leaves it out.
        QCOMPARE(model->senderOf(model->state().messages.first()).name, QStringLiteral("Peer"));
    }

    // The user's own notice is the same in both kinds of chat. In a group a known member is named,
    // and an unknown one gets the wording used for the peer.
    void revokedNotices_data() {
        QTest::addColumn<bool>("group");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("notice");
        QTest::newRow("mine") << false << "me"
                              << "你撤回了一条消息";
        QTest::newRow("the peer's") << false << "peer"
                                    << "对方撤回了一条消息";
        QTest::newRow("mine in a group") << true << "me"
                                         << "你撤回了一条消息";
        QTest::newRow("a member's") << true << "2"
                                    << "Alice撤回了一条消息";
        QTest::newRow("someone unknown") << true << "9"
                                         << "对方撤回了一条消息";
    }
    void revokedNotices() {
        QFETCH(bool, group);
        QFETCH(QString, sender);
        GroupMember alice;
        alice.id = QStringLiteral("2");
        alice.nickname = QStringLiteral("Alice");
        Message gone = msg("1", sender, "x");
        gone.isRevoked = true;
        setMessages({gone}, group, SenderDirectory({}, {alice}));
        QTEST(model->revokedNotice(gone), "notice");
        // A screen reader must get the notice too, not the withdrawn content "x".
        QTEST(model->data(model->index(1), Qt::AccessibleTextRole).toString(), "notice");
        // The notice already says who it was, so even a group row has no name line.
        QVERIFY(geometryOf(1).name.isNull());
    }

    // The ending decides, whatever its case. If it is missing or unknown, the kind of upload does:
    // video/mp4 for a video, image/jpeg for a picture.
    void mimeTypes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isVideo");
        QTest::addColumn<QString>("mime");
        QTest::newRow("upper-case HEIC") << "IMG_1.HEIC" << false << "image/heic";
        QTest::newRow("png") << "a.png" << false << "image/png";
        QTest::newRow("mov") << "clip.mov" << true << "video/quicktime";
        QTest::newRow("no dot, video") << "clip" << true << "video/mp4";
        QTest::newRow("no dot, image") << "paste" << false << "image/jpeg";
        QTest::newRow("unknown, video") << "a.xyz" << true << "video/mp4";
        QTest::newRow("unknown, image") << "a.xyz" << false << "image/jpeg";
    }
    void mimeTypes() {
        QFETCH(QString, name);
        QFETCH(bool, isVideo);
        QFETCH(QString, mime);
        QCOMPARE(uploadMimeType(name, isVideo), mime);
    }

    // Media previews ignore the content, so "clip.mp4" does not show up for the video. A location
    // has no wire type of its own and is sent as text.
    void previewsAndWireTypes() {
        QCOMPARE(previewOf(msg("1", "a", "", MessageType::image)), QStringLiteral("[图片]"));
        QCOMPARE(previewOf(msg("1", "a", "clip.mp4", MessageType::video)),
                 QStringLiteral("[视频]"));
        QCOMPARE(previewOf(msg("1", "a", "x", MessageType::sticker)), QStringLiteral("[表情]"));
        QCOMPARE(previewOf(msg("1", "a", "hello")), QStringLiteral("hello"));
        QCOMPARE(wireTypeOf(MessageType::location), QStringLiteral("text"));
        QCOMPARE(wireTypeOf(MessageType::video), QStringLiteral("video"));
    }

    // Measuring 50 rows builds 50 layouts. The three painting passes, 150 paints with a
    // measurement before each, must then build none, because the text and the width stay the same.
    void layoutsAreBuiltOncePerMessageAndWidth() {
        QList<Message> many;
        for (int i = 0; i < 50; ++i) many << msg(QString::number(i), i % 2 ? "me" : "peer", "line");
        setMessages(many);
        for (int row = 1; row <= 50; ++row) geometryOf(row);
        const int built = delegate->textLayoutsBuilt();
        QCOMPARE(built, 50);
        QImage canvas(800, 600, QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        for (int pass = 0; pass < 3; ++pass) {
            for (int row = 1; row <= 50; ++row) {
                // Filled by hand, as a view would do it: the rectangle gets the row's measured
                // height.
                QStyleOptionViewItem option;
                option.rect = QRect(0, 0, 800, int(geometryOf(row).height));
                delegate->paint(&p, option, model->index(row));
            }
        }
        QCOMPARE(delegate->textLayoutsBuilt(), built);
        // A new width lays out again.
        delegate->geometry(1, QRectF(0, 0, 600, 0), 700);
        QCOMPARE(delegate->textLayoutsBuilt(), built + 1);
    }

    // Typed line breaks are kept: each starts a line of the bubble.
    void lineBreaksStartNewLines() {
        // Hides the image cache member of the same name; no model or delegate takes part here.
        TextLayoutCache cache;
        const TextBlock* two = cache.block(msg("a", "peer", "line one\nline two"), 600);
        QCOMPARE(two->text.lineCount(), 2);
        // "line one" takes positions 0 to 7 and the break position 8, so the second line starts at
        // 9.
        QCOMPARE(two->text.lineAt(1).textStart(), 9);
        const TextBlock* one = cache.block(msg("b", "peer", "line one"), 600);
        QCOMPARE(one->text.lineCount(), 1);
        // The first block is read again after the second was added, so the cache has to keep
        // earlier blocks where they are.
        QVERIFY(two->textSize.height() > 1.5 * one->textSize.height());
    }

    // A message that changes under the same id must update its own row only; a reset would make a
    // view drop what it knows of the rows.
    void changedMessagesDoNotResetRows() {
        Message sending = msg("temp_c1", "me", "hi");
        sending.sendStatus = SendStatus::sending;
        setMessages({msg("1", "peer", "a"), sending});
        // Attached after the first fill, so the reset that fill may cause is not counted.
        QSignalSpy reset(model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        Message sent = sending;
        sent.sendStatus = SendStatus::failed;
        ChatState s = model->state();
        // Index 1 of the list is row 2, the single row reported as changed below.
        s.messages[1] = sent;
        const QList<int> rows = model->setState(s);
        QCOMPARE(rows, QList<int>{2});
        QCOMPARE(reset.size(), 0);
        QCOMPARE(changed.size(), 1);
        // A new message resets.
        s.messages << msg("3", "peer", "b");
        // A result of -1 stands for a reset in place of a list of rows.
        QCOMPARE(model->setState(s), QList<int>{-1});
        QCOMPARE(reset.size(), 1);
        // Found by its id; as the third message it is in row 3.
        QCOMPARE(model->rowOf(QStringLiteral("3")), 3);
    }
};

// The .moc file below belongs to the class defined above and has to be included after it.
QTEST_MAIN(ChatRowsTest)
#include "chat_rows_test.moc"
