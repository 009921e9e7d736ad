/*
 * Drives a ChatView in a window of its own against a ViewFixture, whose recorded API calls, link
 * signals and hand-moved clock take the place of a live service. A test builds the view, answers
 * the history it has asked for, then acts by mouse, keyboard or by emitting the signals of the
 * list, the menu and the input bar. It checks both ends: what the widgets show (rows, bars,
 * toasts) and which calls were recorded. Requests stay open until a test answers them, so the
 * state in between can be looked at too. Order matters: the clock goes on the window before the
 * view is made, and the graph is flushed or events are processed before the widgets are read.
 */
#include <QtTest>

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>

#include <memory>

#include "core/async/task.h"
#include "core/network/api_exception.h"
#include "features/chat/views/chat_list_view.h"
#include "features/chat/views/chat_message_model.h"
#include "features/chat/views/chat_view.h"
#include "features/chat/views/elided_label.h"
#include "features/chat/views/forward_picker_dialog.h"
#include "features/chat/views/input_bar.h"
#include "features/chat/views/media_types.h"
#include "features/chat/views/message_delegate.h"
#include "features/chat/views/message_menu.h"
#include "features/chat/views/re_add_friend_dialog.h"
#include "features/chat/views/selection_bar.h"
#include "platform/image_clipboard.h"
#include "shared_ui/avatar.h"
#include "shared_ui/dialog_overlay.h"
#include "shared_ui/image_cache.h"
#include "shared_ui/toast.h"
#include "shared_ui/view_clock.h"
#include "state/settings_providers.h"
#include "support/scripted_http_server.h"
#include "support/test_helpers.h"
#include "view_fixture.h"

#include "quiet_offscreen.h"

using namespace talvek;
using namespace talvek::test;

namespace {

// Encodes a real picture in memory, 4 by 3 pixels unless told otherwise, so code that decodes the
// bytes, such as the paste test's QImage::fromData, gets a valid image. The buffer writes straight
// into the byte array that is returned.
QByteArray png(QSize size = QSize(4, 3)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Collects the messages of the toasts visible at this moment, searched through all levels below
// the window. A toast that is hidden but not yet deleted is left out, so an empty list means that
// nothing is being told. Toasts that follow asynchronous work have to be awaited, hence the
// QTRY_COMPARE around many of the calls.
QStringList toasts(QWidget* window) {
    QStringList out;
    for (Toast* t : window->findChildren<Toast*>()) {
        if (t->isVisible()) out << t->message();
    }
    return out;
}

// The clipboard of pictures: records what it was given.
class MenuClipboard final : public ImageClipboard {
public:
    // The encoded bytes in the order they came; a test compares them with what its server sent, so
    // a picture that was re-encoded on the way would be noticed.
    QList<QByteArray> copied;
    // The result that copyImage reports. A refusal is recorded in `copied` all the same, so a test
    // can wait for the attempt in both cases.
    bool accept = true;
    bool copyImage(const QByteArray& encoded) override {
        copied << encoded;
        return accept;
    }
};

// The save dialog: counts the questions and answers with `answer`.
class MenuSavePicker final : public FilePicker {
public:
    // No value plays the part of a dialog the user cancelled; a path plays the part of the file
    // that was chosen.
    std::optional<QString> answer;
    int asked = 0;
    // Required by the interface but of no use to the save test, so it finishes with an empty
    // choice.
    QCoro::Task<QList<PickedFile>> pick(Kind, QWidget*) override { co_return QList<PickedFile>{}; }
    // The question is counted before the answer is given, so a cancelled dialog is seen as asked
    // too. The body runs as a coroutine and hands back a copy, leaving `answer` in place for a
    // further question.
    QCoro::Task<std::optional<QString>> saveFileName(QString, QString, QWidget*) override {
        ++asked;
        std::optional<QString> chosen = answer;
        co_return chosen;
    }
};

}  // namespace

// Qt Test runs each private slot as a test of its own. Where a slot has a partner ending in _data,
// that one fills a table first and the test is called once for each row, building its fixture
// anew, so rows share no chat state.
class ChatViewTest : public QObject {
    Q_OBJECT

    // A chat with "peer" in a window of its own, in virtual time.
    struct Chat {
        // Declared first and so destroyed last: the window and the view in it use the fixture's
        // graph and clock up to their end.
        ViewFixture f{{ChatKey{false, "peer"}}};
        QWidget window;
        // Owned by `window` as its child, so it must not be deleted here. The tester is declared
        // after the window and therefore goes before the view and its model do.
        ChatView* view;
        // With `answer` false the given history is ignored and the first load stays open until the
        // test answers it, which is how the loading state is reached.
        explicit Chat(const QList<Message>& history = {}, bool answer = true) {
            // Set before the view is created, so that whatever the view times from its first
            // moment on can already use the test's clock.
            setViewClock(&window, &f.clock);
            // The width of 900 is repeated as a plain number in the tests that ask the delegate
            // for a row's geometry; a change here has to be made there as well.
            window.resize(900, 700);
            view = new ChatView(*f.graph, QStringLiteral("peer"), QStringLiteral("Peer"), false,
                                std::nullopt, &window);
            // The window has no layout, so the view does not follow its size. A test that resizes
            // the window must set this geometry again.
            view->setGeometry(window.rect());
            // Needed for the checks of isVisible(), which is false for a child as long as its
            // window is not shown.
            window.show();
            tester = std::make_unique<QAbstractItemModelTester>(
                view->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
            // Answered after the tester is attached, so the first filling of the rows is checked
            // against the model contract as well.
            if (answer) f.answerHistory(QStringLiteral("peer"), history);
            // Lets posted events, such as layout and resize work, be handled before the test looks
            // at the widgets.
            QCoreApplication::processEvents();
        }
        QPlainTextEdit* field() const { return view->inputBar()->field(); }
        // Every change of the rows keeps the model's contract.
        std::unique_ptr<QAbstractItemModelTester> tester;
    };

    // Makes n short messages m0, m1 and so on, 30 seconds apart from 9:00, each third one (m0, m3,
    // m6) from the user. With n = 200 the last is at 9:00 plus 199 * 30 = 5970 seconds, which is
    // 10:39:30; tests that add a later message rely on this.
    static QList<Message> longHistory(int n) {
        QList<Message> out;
        const QDateTime t0(QDate(2025, 12, 10), QTime(9, 0));
        for (int i = 0; i < n; ++i) {
            out << message(QStringLiteral("m%1").arg(i), i % 3 ? "peer" : "me",
                           QStringLiteral("message number %1").arg(i), t0.addSecs(i * 30));
        }
        return out;
    }

    // Texts whose lines a character count cannot foretell exactly: Latin
    // and CJK mixed, several paragraphs, quotes, so estimated heights differ
    // from measured ones.
    static QList<Message> variedHistory(int n) {
        // The texts are computed from the index alone, without chance, so a failure comes back the
        // same on each run.
        QList<Message> out;
        // At 97 seconds apart even 800 messages end after 799 * 97 = 77503 seconds, at 23:31:43 of
        // the same day, so the whole history carries one date.
        const QDateTime t0(QDate(2025, 12, 10), QTime(2, 0));
        const QString words = QStringLiteral(
            "see you at the station 我们下午三点在会议室见面 bring the slides, 记得带电脑 ");
        for (int i = 0; i < n; ++i) {
            // The sample has 60 characters. Message 1 takes 5 + 37 = 42 of them twice, 84 in all;
            // message 2 takes 5 + 74 % 60 = 19 three times, 57 in all. A length above 60 simply
            // gives the whole sample, since left() stops at the end.
            QString text = words.left(5 + (i * 37) % words.size()).repeated(1 + i % 4);
            // Each fifth message gets a second paragraph. A break in the text starts a new line
            // however short the one before it is, which a plain count of characters misses.
            if (i % 5 == 0) text += QStringLiteral("\n") + words.left(9 + i % 20);
            Message m = message(QStringLiteral("m%1").arg(i), i % 3 ? "peer" : "me", text,
                                t0.addSecs(i * 97));
            if (i % 7 == 0) {
                // The quote names the message before it. For message 0 the qMax keeps the index
                // from becoming -1, so that one names itself.
                m.setReplyToId(QStringLiteral("m%1").arg(qMax(0, i - 1)));
                // The quoted text has one or two copies of the sample, so the quote block adds a
                // varying height of its own.
                m.setReplyContent(words.repeated(1 + i % 2));
            }
            out << m;
        }
        return out;
    }

    // Despite its name this gives the row number, not a message id. The point is in viewport
    // coordinates, in the middle of the width; where no row lies there the index is invalid and
    // the result is -1.
    static int rowIdAt(ChatListView* list, int y) {
        return list->indexAt(QPoint(list->viewport()->width() / 2, y)).row();
    }

    // Asks whether the delegate holds a real height for the row at the present widths of viewport
    // and window. Both widths are part of the question, so an answer holds only until the list or
    // the window is resized.
    static bool measured(ChatView* view, int row) {
        ChatListView* list = view->listView();
        return list->messageDelegate()->isMeasured(row, list->viewport()->width(),
                                                   list->window()->width());
    }

private slots:
    // Qt Test calls this slot once, before the first test, so the setup covers the windows of them
    // all.
    void initTestCase() { talvek::test::quietOffscreen(); }

    void emptyStates() {
        // The history is left unanswered here, so the first checks see the view while it is
        // loading.
        Chat chat({}, false);
        // Loading: blank.
        QVERIFY(!chat.view->emptyLabel()->isVisible());
        chat.f.answerHistory(QStringLiteral("peer"), {});
        // An empty answer and an open request both leave the chat without messages; the hint has
        // to wait for the answer, or it would flash up at each opening.
        QTRY_VERIFY(chat.view->emptyLabel()->isVisible());
        QCOMPARE(chat.view->emptyLabel()->text(), QStringLiteral("暂无消息，发送第一条消息吧"));
        // Nothing is known of the peer yet: nothing is claimed.
        QVERIFY(chat.view->subtitle().isEmpty());
        QVERIFY(!chat.view->showsOfficialBadge());
    }

    // The header says what the service reports of a friend who shares it,
    // and nothing where it is not known.
    void presenceInTheHeader_data() {
        // `who` picks how the test shapes the friend; `subtitle` is the exact text expected, empty
        // where the header must stay silent.
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("a friend online") << "online"
                                         << "在线";
        QTest::newRow("a friend offline") << "offline"
                                          << "离线";
        QTest::newRow("a friend who hides it") << "hidden"
                                               << "";
        QTest::newRow("the official account") << "official"
                                              << "";
        QTest::newRow("a stranger") << "stranger"
                                    << "";
    }
    void presenceInTheHeader() {
        QFETCH(QString, who);
        Chat chat;
        Friend peer = person(QStringLiteral("peer"), QStringLiteral("Peer"));
        // The official account is set online on purpose: its empty subtitle then comes from the
        // account and not from a lack of presence.
        if (who == u"online" || who == u"official") peer.isOnline = true;
        // For "hidden" neither line applies, so the friend's presence is left as the helper made
        // it.
        if (who == u"offline") peer.isOnline = false;
        // This id is the one thing that sets the official row apart from the online row.
        if (who == u"official") peer.talvekId = QStringLiteral("0000001");
        QList<Friend> friends{person(QStringLiteral("other"), QStringLiteral("Other"))};
        // A stranger is missing from a list that has still arrived with another friend in it, so
        // the case is "known not to be a friend" rather than "friends not loaded".
        if (who != u"stranger") friends << peer;
        chat.f.answerFriends(friends);
        QTEST(chat.view->subtitle(), "subtitle");
        // The label must be hidden when there is nothing to say, not just shown with an empty
        // text.
        QCOMPARE(chat.view->findChild<QLabel*>("chatSubtitle")->isVisible(),
                 !chat.view->subtitle().isEmpty());
    }

    // The link's presence events move the header along, both ways.
    void presenceFollowsTheLink() {
        Chat chat;
        Friend peer = person(QStringLiteral("peer"), QStringLiteral("Peer"));
        // Starts offline so that the first event, to online, is a visible change.
        peer.isOnline = false;
        chat.f.answerFriends({peer});
        QCOMPARE(chat.view->subtitle(), QStringLiteral("离线"));
        // Each step differs from the one before, so an event that was ignored would leave the old
        // text and fail. Null takes the presence back to unknown, which clears the subtitle
        // instead of keeping the last state.
        const QList<std::pair<QJsonValue, QString>> steps{
            {true, "在线"}, {QJsonValue::Null, ""}, {false, "离线"}};
        for (const auto& [online, shown] : steps) {
            emit chat.f.link->presenceChanges(
                QJsonObject{{"userId", "peer"}, {"isOnline", online}});
            // The graph is flushed in each round before the subtitle is read, so that the event's
            // change has reached the header.
            chat.f.graph->flush();
            QCOMPARE(chat.view->subtitle(), shown);
        }
    }

    // Text of nothing but spaces and line breaks is neither sent nor cleared away: the field keeps
    // it, no call goes out and no local message is added to the chat.
    void blanksDoNothing() {
        Chat chat;
        chat.field()->setPlainText(QStringLiteral("   \n "));
        chat.view->sendInput();
        QCOMPARE(chat.field()->toPlainText(), QStringLiteral("   \n "));
        QVERIFY(chat.f.api->sendCalls.isEmpty());
        QVERIFY(chat.view->controller()->state().messages.isEmpty());
    }

    // The send key is the local setting's: stored off, Ctrl+Enter sends and
    // Enter breaks the line; switched while the chat is open, it applies to
    // the next key press.
    void theSendKeyFollowsTheSetting() {
        ViewFixture f({ChatKey{false, "peer"}});
        // Written to the store before the view is made, so this part checks the stored value being
        // read. That is why the test builds its view by hand: Chat would create one in its
        // constructor, ahead of this line.
        f.store->setValue(QStringLiteral("set_send_with_enter"), false);
        QWidget window;
        setViewClock(&window, &f.clock);
        auto* view = new ChatView(*f.graph, QStringLiteral("peer"), QStringLiteral("Peer"), false,
                                  std::nullopt, &window);
        window.resize(900, 700);
        view->setGeometry(window.rect());
        window.show();
        f.answerHistory(QStringLiteral("peer"), {});
        QPlainTextEdit* field = view->inputBar()->field();

        field->setPlainText(QStringLiteral("hi"));
        // setPlainText leaves the cursor at the start. Without this move the line break would go
        // in front and the field would read "\nhi".
        field->moveCursor(QTextCursor::End);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(field->toPlainText(), QStringLiteral("hi\n"));
        QVERIFY(f.api->sendCalls.isEmpty());
        // The field now holds "hi" and a line break; a sent message empties it, so the empty field
        // below shows that the key did not add another line.
        QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(f.api->sendCalls.size(), 1);
        QCOMPARE(field->toPlainText(), QString());

        // From here on the setting changes through the notifier while the same view stays open, so
        // a view that read it just once at the start would fail.
        f.graph->notifier(appSettingsProvider)->setSendWithEnter(true);
        f.graph->flush();
        field->setPlainText(QStringLiteral("again"));
        field->moveCursor(QTextCursor::End);
        QTest::keyClick(field, Qt::Key_Return);
        // The recorded calls add up over the test: 2 means that this key press sent one more.
        QCOMPARE(f.api->sendCalls.size(), 2);
        QCOMPARE(field->toPlainText(), QString());

        f.graph->notifier(appSettingsProvider)->setSendWithEnter(false);
        f.graph->flush();
        field->setPlainText(QStringLiteral("more"));
        field->moveCursor(QTextCursor::End);
        QTest::keyClick(field, Qt::Key_Return);
        // Still 2, so after switching back Enter breaks the line again and sends nothing.
        QCOMPARE(f.api->sendCalls.size(), 2);
        QCOMPARE(field->toPlainText(), QStringLiteral("more\n"));
    }

    // Quotes a picture, adds two more and a text, and sends everything at once. The pictures go
    // out as uploads of their own, the text as one send call that alone carries the quote.
    void mediaGoFirstAndTheQuoteStaysWithTheText() {
        Message image = message("i1", "peer", "", QDateTime(QDate(2025, 12, 10), QTime(11, 0)),
                                MessageType::image);
        image.setMediaUrl(QStringLiteral("/uploads/a.png"));
        Chat chat({image});
        chat.view->setReplyTarget(image);
        QVERIFY(chat.view->replyBar()->isVisibleTo(&chat.window));
        // The preview shows the content (empty for a picture).
        QCOMPARE(chat.view->replyBar()->content(), QString());
        chat.view->addPending({png(), QStringLiteral("one.png"), false});
        // The upper-case extension is deliberate: the upload below must still be typed as
        // image/png.
        chat.view->addPending({png(), QStringLiteral("two.PNG"), false});
        // 228 with the strip of pending media and 160 once it is gone, so the strip takes up 68 of
        // the height.
        QCOMPARE(chat.view->inputBar()->height(), 228);
        // The trailing space is cut before sending; the call and the message on screen both hold
        // "look".
        chat.field()->setPlainText(QStringLiteral("look "));
        chat.view->sendInput();
        // The preview and the strip are gone at once.
        QVERIFY(!chat.view->replyBar()->isVisibleTo(&chat.window));
        QVERIFY(chat.view->pending().isEmpty());
        QCOMPARE(chat.view->inputBar()->height(), 160);
        QCOMPARE(chat.field()->toPlainText(), QString());

        // The test answers neither upload, yet the text's send call is already recorded below: the
        // text does not wait for the pictures to arrive.
        QCOMPARE(chat.f.api->uploadCalls.size(), 2);
        QCOMPARE(chat.f.api->uploadCalls[0]->fileName, QStringLiteral("one.png"));
        QCOMPARE(chat.f.api->uploadCalls[1]->mimeType, QStringLiteral("image/png"));
        QCOMPARE(chat.f.api->sendCalls.size(), 1);
        const auto& text = chat.f.api->sendCalls[0];
        QCOMPARE(text->content, QStringLiteral("look"));
        QCOMPARE(text->options.replyToId.value_or(QString()), QStringLiteral("i1"));
        // The picture has no text of its own, so the snapshot carries a label for its type, while
        // the preview above showed the empty content as it is.
        QCOMPARE(text->options.replySnapshot->value("content").toString(),
                 QStringLiteral("[图片]"));
        QCOMPARE(text->options.replySnapshot->value("senderName").toString(),
                 QStringLiteral("Peer"));
        // Order on screen: the two pictures, then the text.
        const auto& messages = chat.view->controller()->state().messages;
        // The quoted picture from the history, the two new pictures and the text make 4; the new
        // ones follow at index 1 to 3.
        QCOMPARE(messages.size(), 4);
        QCOMPARE(messages[1].type, MessageType::image);
        QCOMPARE(messages[2].type, MessageType::image);
        QCOMPARE(messages[3].content, QStringLiteral("look"));
        QVERIFY(messages[1].replyToId().isEmpty());
    }

    // A quote belongs to a text. When there is none, the media are uploaded, no send call is made,
    // and the reply target is cleared rather than kept for the next message.
    void onlyMediaDropTheQuote() {
        Chat chat({message("t1", "peer", "hi", QDateTime(QDate(2025, 12, 10), QTime(11, 0)))});
        chat.view->setReplyTarget(chat.view->controller()->state().messages.first());
        // The name has no extension, so the type cannot come from it; the video flag has to lead
        // to video/mp4.
        chat.view->addPending({QByteArray("video"), QStringLiteral("clip"), true});
        chat.view->sendInput();
        QCOMPARE(chat.f.api->uploadCalls.size(), 1);
        QCOMPARE(chat.f.api->uploadCalls[0]->mimeType, QStringLiteral("video/mp4"));
        QVERIFY(chat.f.api->sendCalls.isEmpty());
        QVERIFY(!chat.view->replyTarget().has_value());
    }

    // Every picked medium can be seen and taken out, and what goes out is
    // what the strip shows.
    void whatIsSentIsWhatTheStripShows() {
        Chat chat;
        QStringList names;
        for (int i = 0; i < 16; ++i) {
            names << QStringLiteral("p%1.png").arg(i);
            chat.view->addPending({png(), names.last(), false});
        }
        PendingStrip* strip = chat.view->inputBar()->pendingStrip();
        QCOMPARE(strip->count(), 16);
        // Scrolled to the very end, the last tile must lie wholly inside the viewport, or its
        // remove button could not be reached.
        strip->horizontalScrollBar()->setValue(strip->horizontalScrollBar()->maximum());
        const QWidget* last = strip->tile(15);
        QVERIFY(strip->viewport()->rect().contains(
            QRect(last->mapTo(strip->viewport(), QPoint(0, 0)), last->size())));
        // The higher index goes first. Had 3 been removed before, the tile at 15 would have moved
        // to 14. The names are removed in the same order for the same reason.
        QTest::mouseClick(strip->removeButton(15), Qt::LeftButton);
        QTest::mouseClick(strip->removeButton(3), Qt::LeftButton);
        names.removeAt(15);
        names.removeAt(3);

        QStringList shown;
        // The tiles carry the file names as accessible names, so this reads the strip itself and
        // not the list behind it. Of 16 tiles 14 are left.
        for (int i = 0; i < strip->count(); ++i) shown << strip->tile(i)->accessibleName();
        QCOMPARE(shown, names);
        chat.view->sendInput();
        QStringList sent;
        for (const auto& call : chat.f.api->uploadCalls) sent << call->fileName;
        QCOMPARE(sent, shown);
    }

    // The title and the quoted text are cut to the width they are given,
    // again whenever the window is resized.
    void titleAndQuoteFollowTheWidth() {
        Chat chat;
        // Splits the label's text at the breaks it holds and measures each line in the label's own
        // font. This works on the text as shown, so it proves that the cut text fits, not just
        // that something was cut.
        auto fits = [](const ElidedLabel* label, int maxLines) {
            const QStringList lines = label->text().split(u'\n');
            if (lines.size() > maxLines) return false;
            const QFontMetrics fm(label->font());
            for (const QString& line : lines) {
                if (fm.horizontalAdvance(line) > label->contentsRect().width()) return false;
            }
            return true;
        };
        // Does by hand what Chat's constructor did, since the view does not follow the window, and
        // then lets the resize events run so the labels cut their texts anew.
        auto resize = [&chat](int width) {
            chat.window.resize(width, 700);
            chat.view->setGeometry(chat.window.rect());
            QCoreApplication::processEvents();
        };
        // 11 characters six times, 66 in all: short enough for the wide window, too long for the
        // narrow one.
        const QString longTitle = QStringLiteral("周末一起去爬山的朋友们").repeated(6);
        chat.view->setTitle(longTitle, std::nullopt);
        ElidedLabel* title = chat.view->titleLabel();
        // 7 characters forty times, 280 in all, too long for two lines even at a window width of
        // 2200.
        Message quoted = message("q1", "peer", QStringLiteral("很长的一段话，").repeated(40),
                                 QDateTime(QDate(2025, 12, 10), QTime(11, 0)));
        chat.view->setReplyTarget(quoted);
        ElidedLabel* quote = chat.view->replyBar()->textLabel();

        resize(2200);
        QVERIFY(!title->isElided());
        QCOMPARE(title->text(), longTitle);
        QVERIFY(quote->isElided());
        QVERIFY(fits(quote, 2));
        // One break means exactly two lines: the quote uses the room it may take before it is cut.
        QCOMPARE(quote->text().count(u'\n'), 1);
        // Kept to compare with later: fewer characters when narrow, the same number when wide
        // again.
        const qsizetype wideQuote = quote->text().size();

        resize(420);
        QVERIFY(title->isElided());
        QVERIFY(title->text().endsWith(QStringLiteral("…")));
        QVERIFY(fits(title, 1));
        QVERIFY(fits(quote, 2));
        QVERIFY(quote->text().size() < wideQuote);
        // Cutting concerns the label alone; the bar still holds the whole quoted text.
        QCOMPARE(chat.view->replyBar()->content(), quoted.content);

        // Going back to the wide size must bring back the longer texts, which works only if each
        // cut starts from the full text and not from the one already cut.
        resize(2200);
        QCOMPARE(title->text(), longTitle);
        QCOMPARE(quote->text().size(), wideQuote);
    }

    // The menu's entries in order ("!" marks the red one). The age is
    // reached by moving the clock on after the message arrived.
    void messageMenuEntries_data() {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<int>("ageMs");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("media");
        QTest::addColumn<QStringList>("entries");
        // The two text menus differ in the fourth entry alone: withdraw while it is possible,
        // otherwise delete, which is shown in red.
        const QStringList revocable{"转发", "复制", "引用", "撤回", "多选"};
        const QStringList deletable{"转发", "复制", "引用", "删除!", "多选"};
        const int text = int(MessageType::text);
        // The limit counts whole seconds: 120900 ms is 120 full seconds and still allowed, 121000
        // ms is 121 and too late. Comparing milliseconds with 120000 would wrongly refuse the
        // second row.
        QTest::newRow("mine, 120 s") << "me" << 120000 << text << "" << revocable;
        QTest::newRow("mine, 120.9 s") << "me" << 120900 << text << "" << revocable;
        QTest::newRow("mine, 121 s") << "me" << 121000 << text << "" << deletable;
        // A negative age is a message dated 5 seconds after the view's clock, as when two clocks
        // differ; it counts as fresh.
        QTest::newRow("mine, dated ahead") << "me" << -5000 << text << "" << revocable;
        QTest::newRow("theirs, just sent") << "peer" << 0 << text << "" << deletable;
        // For a picture, save takes the place of quote.
        QTest::newRow("a picture") << "peer" << 0 << int(MessageType::image) << "/uploads/a.png"
                                   << QStringList{"转发", "复制", "保存", "删除!", "多选"};
        QTest::newRow("my sticker") << "me" << 0 << int(MessageType::sticker) << "/uploads/s.gif"
                                    << QStringList{"转发", "复制", "保存", "撤回", "多选"};
        // Without an address there is nothing to save, so the sticker gets the same entries as a
        // text.
        QTest::newRow("a sticker without address")
            << "peer" << 0 << int(MessageType::sticker) << "" << deletable;
        // What never reached the service cannot be withdrawn from it.
        QTest::newRow("mine, still sending") << "me" << 0 << text << "sending" << deletable;
        QTest::newRow("mine, failed") << "me" << 0 << text << "failed" << deletable;
    }
    void messageMenuEntries() {
        QFETCH(QString, sender);
        QFETCH(int, ageMs);
        QFETCH(int, type);
        QFETCH(QString, media);
        QFETCH(QStringList, entries);
        ViewFixture f({ChatKey{false, "peer"}});
        QWidget window;
        setViewClock(&window, &f.clock);
        auto* view = new ChatView(*f.graph, QStringLiteral("peer"), QStringLiteral("Peer"), false,
                                  std::nullopt, &window);
        Message m =
            message("m1", sender, "hi", f.clock.now().addMSecs(qMax(0, -ageMs)), MessageType(type));
        // "sending" and "failed" stand for a local copy in that state.
        if (media == u"sending" || media == u"failed") {
            // The id is built from the same client id that the message carries, as a local copy
            // not yet known to the service.
            m.id = temporaryMessageId(QStringLiteral("c1"));
            m.setClientMessageId(QStringLiteral("c1"));
            m.sendStatus = media == u"sending" ? SendStatus::sending : SendStatus::failed;
        } else if (!media.isEmpty()) {
            m.setMediaUrl(media);
        }
        f.answerHistory(QStringLiteral("peer"), {m});
        // The clock moves on after loading, so the age must be worked out when the menu is built
        // and not when the message arrives.
        if (ageMs > 0) f.clock.advance(ageMs);
        MessageMenu* menu = view->buildMessageMenu(view->controller()->state().messages.first());
        QStringList shown;
        for (QAction* a : menu->actions()) {
            // Each entry needs an icon, checked here for all types of message in the table.
            QVERIFY(!a->icon().isNull());
            shown << a->text() + (PopupMenu::isDanger(a) ? QStringLiteral("!") : QString());
        }
        // The menu was built but never opened, so no closing will clean it up. It is deleted
        // before the comparison because a failed QCOMPARE leaves the function at once.
        delete menu;
        QCOMPARE(shown, entries);
    }

    // A withdrawn message opens no menu; any other does, at the pointer.
    void noMenuOnAWithdrawnMessage() {
        const QDateTime at(QDate(2025, 12, 10), QTime(11, 0));
        Message gone = message("gone", "peer", "x", at);
        gone.isRevoked = true;
        Chat chat({gone, message("kept", "peer", "y", at.addSecs(1))});
        ChatListView* list = chat.view->listView();
        // Counts the menus below the view; findChild alone could not tell one menu from two.
        auto menus = [&chat] { return chat.view->findChildren<MessageMenu*>().size(); };
        // The signal is emitted as the list would on a right click. The row is looked up by id,
        // since the model has rows besides the messages.
        emit list->messageMenuRequested(chat.view->model()->rowOf("gone"), QPoint(50, 50));
        QCOMPARE(menus(), 0);
        emit list->messageMenuRequested(chat.view->model()->rowOf("kept"), QPoint(50, 50));
        QCOMPARE(menus(), 1);
        // Closes the popup so that it does not stay open over what follows.
        chat.view->findChild<MessageMenu*>()->close();
    }

    void copyAndQuote() {
        const QDateTime at(QDate(2025, 12, 10), QTime(11, 0));
        Chat chat({message("t1", "peer", "a line\nand another", at)});
        const Message m = chat.view->controller()->state().messages.first();
        // The menu's signal is emitted directly, without opening it, so this checks what the view
        // does with a choice and not how the menu looks.
        emit chat.view->buildMessageMenu(m)->copyRequested(m);
        // The line break within the message must survive the copy.
        QCOMPARE(QGuiApplication::clipboard()->text(), m.content);
        QCOMPARE(toasts(&chat.window), QStringList{"已复制"});
        emit chat.view->buildMessageMenu(m)->quoteRequested(m);
        QCOMPARE(chat.view->replyTarget()->id, QStringLiteral("t1"));
        QVERIFY(chat.view->replyBar()->isVisibleTo(&chat.window));
    }

    // A refused withdrawal says why; a service that named the time limit
    // (or answered 400) gets the limit, anything else the network.
    void revokeFailures_data() {
        QTest::addColumn<bool>("apiError");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("toast");
        const QString limit = QStringLiteral("撤回失败：超过 2 分钟撤回时限");
        const QString network = QStringLiteral("撤回失败：网络异常");
        // The first two rows reach the same toast by different marks in the error text, one by its
        // wording and one by the 400. The last row is no ApiException at all.
        QTest::newRow("time limit") << true << "已超过撤回时限" << limit;
        QTest::newRow("bad request") << true << "请求错误 (400)" << limit;
        QTest::newRow("other service error") << true << "服务器繁忙" << network;
        QTest::newRow("not a service error") << false << "connection reset" << network;
    }
    void revokeFailures() {
        QFETCH(bool, apiError);
        QFETCH(QString, error);
        QFETCH(QString, toast);
        Chat chat({message("s1", "me", "oops", QDateTime(QDate(2025, 12, 10), QTime(12, 0)))});
        const Message m = chat.view->controller()->state().messages.first();
        // Emitting the signal skips the menu's own check of the age, so the service's refusal is
        // what gets tested.
        emit chat.view->buildMessageMenu(m)->revokeRequested(m);
        // The request is out before the outcome is known; it stays open until the next statement
        // makes it fail.
        QCOMPARE(chat.f.api->plainNames(), QStringList{"revoke s1"});
        // The kind of exception is part of the case: an ApiException has its text looked at, a
        // plain runtime_error leads to the network message.
        chat.f.api->lastPlain()->result.fail(
            apiError ? std::make_exception_ptr(ApiException(error))
                     : std::make_exception_ptr(std::runtime_error(error.toStdString())));
        chat.f.graph->flush();
        QTRY_COMPARE(toasts(&chat.window), QStringList{toast});
        // After a refusal the message must still stand as it was.
        QVERIFY(!chat.view->controller()->state().messages.first().isRevoked);
    }

    // "多选" swaps the input bar for the selection bar with that message
    // chosen; a tap on a row (anywhere, even on a picture) toggles it, and
    // the rows make room for their marks without changing height.
    void multiSelect() {
        const QDateTime at(QDate(2025, 12, 10), QTime(11, 0));
        Message picture = message("pic", "peer", "", at.addSecs(1), MessageType::image);
        picture.setMediaUrl(QStringLiteral("/uploads/p.png"));
        Chat chat({message("a", "peer", "first", at), picture, message("c", "me", "third", at)});
        ChatView* view = chat.view;
        ChatListView* list = view->listView();
        SelectionBar* bar = view->selectionBar();
        QVERIFY(!bar->isVisibleTo(&chat.window));
        const int picRow = view->model()->rowOf("pic");
        // Kept and used again for the later geometry calls, so a difference between them comes
        // from the mode and not from the place.
        const QRectF rowRect = list->visualRect(view->model()->index(picRow));
        // Taken before selecting starts, as the measure for the shift of the bubble; an empty
        // check rectangle means that no mark is drawn.
        const RowGeometry before = list->messageDelegate()->geometry(picRow, rowRect, 900);
        QVERIFY(before.check.isNull());

        const Message first = view->controller()->state().messages.first();
        emit view->buildMessageMenu(first)->multiSelectRequested(first);
        QVERIFY(view->selecting());
        QVERIFY(bar->isVisibleTo(&chat.window));
        QVERIFY(!view->inputBar()->isVisibleTo(&chat.window));
        QCOMPARE(bar->countText(), QStringLiteral("已选择 1 条"));
        QVERIFY(bar->forwardButton()->isEnabled() && bar->deleteButton()->isEnabled());

        // Lets the list take in the changed bars before the geometry is read again.
        QCoreApplication::processEvents();
        const RowGeometry marked = list->messageDelegate()->geometry(picRow, rowRect, 900);
        QVERIFY(!marked.check.isNull());
        // The other side's bubble moves right by exactly the width of the mark column while its
        // height stays, so entering the mode does not move the rows below.
        QCOMPARE(marked.bubble.left(), before.bubble.left() + row_metrics::kCheckColumn);
        QCOMPARE(marked.height, before.height);

        // A click on the picture chooses the row and opens nothing; a right
        // click opens no menu.
        int opened = 0;
        connect(view, &ChatView::openImageRequested, view, [&opened] { ++opened; });
        const auto menusBefore = view->findChildren<MessageMenu*>().size();
        // The click point is worked out from rowRect. If the row had moved meanwhile, the click
        // would miss the picture and the checks below would prove nothing.
        QCOMPARE(QRectF(list->visualRect(view->model()->index(picRow))), rowRect);
        const QPoint onPicture = marked.bubble.center().toPoint();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onPicture);
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, onPicture);
        QCOMPARE(opened, 0);
        QCOMPARE(view->findChildren<MessageMenu*>().size(), menusBefore);
        // The left click added "pic"; had the right click toggled the row too, it would be gone
        // again and the count would be 1.
        QCOMPARE(view->selected(), (QSet<QString>{"a", "pic"}));
        QCOMPARE(bar->countText(), QStringLiteral("已选择 2 条"));
        // In list order, whatever order they were chosen in.
        QStringList ids;
        for (const Message& m : view->selectedMessages()) ids << m.id;
        QCOMPARE(ids, (QStringList{"a", "pic"}));

        // Nothing chosen: forward and delete wait.
        view->toggleSelected("a");
        view->toggleSelected("pic");
        QCOMPARE(bar->countText(), QStringLiteral("已选择 0 条"));
        QVERIFY(!bar->forwardButton()->isEnabled() && !bar->deleteButton()->isEnabled());

        // Delete drops the chosen messages here only and leaves.
        view->toggleSelected("a");
        view->toggleSelected("c");
        QTest::mouseClick(bar->deleteButton(), Qt::LeftButton);
        QStringList left;
        for (const Message& m : view->controller()->state().messages) left << m.id;
        // "a" and "c" were chosen, so "pic" remains. No call was recorded, which shows that the
        // service is not told.
        QCOMPARE(left, QStringList{"pic"});
        QVERIFY(chat.f.api->plainCalls.isEmpty());
        QVERIFY(!view->selecting());
        QVERIFY(view->selected().isEmpty());
        QVERIFY(view->inputBar()->isVisibleTo(&chat.window));
        QVERIFY(!bar->isVisibleTo(&chat.window));

        // Cancel leaves with nothing chosen; entering again starts afresh.
        view->enterMultiSelect("pic");
        QTest::mouseClick(bar->cancelButton(), Qt::LeftButton);
        QVERIFY(!view->selecting());
        QVERIFY(view->selected().isEmpty());
        // The mark column is gone again, so the rows are back in their usual places.
        QVERIFY(list->messageDelegate()
                    ->geometry(view->model()->rowOf("pic"), rowRect, 900)
                    .check.isNull());
    }

    // Three chosen messages, one withdrawn, forwarded to a group: the two
    // others go in list order with their types and media, a failure does
    // not stop the rest, and the group moves to the top with the preview of
    // the last chosen message (the withdrawn one).
    void forwardingASelection() {
        Chat chat({}, false);
        ChatView* view = chat.view;
        const QDateTime at(QDate(2025, 12, 10), QTime(11, 0));
        Message text = message("a", "peer", "see you", at);
        Message picture = message("p", "me", "", at.addSecs(1), MessageType::image);
        picture.setMediaUrl(QStringLiteral("/uploads/p.png"));
        picture.setThumbnailUrl(QStringLiteral("/uploads/p_t.png"));
        Message gone = message("g", "peer", "oops", at.addSecs(2));
        gone.isRevoked = true;
        chat.f.answerHistory(QStringLiteral("peer"),
                             {text, picture, gone, message("z", "peer", "later", at.addSecs(3))});
        // Reads the list before the picker exists, so that it is filled by the time the forward
        // button opens the dialog.
        chat.f.graph->read(conversationsProvider);
        Conversation peer = conversation("c1", "peer", "Peer");
        Conversation team = conversation("c2", "g1", "Team", 0, true);
        // The team is a day older and the untitled chat two days older than the messages, so the
        // team must be moved up by the forwarding, not by its date.
        team.updatedAt = at.addDays(-1);
        Conversation untitled = conversation("c3", "u9", "");
        // Without a title the picker must fall back to the target's id, "u9".
        untitled.title.reset();
        untitled.updatedAt = at.addDays(-2);
        chat.f.answerConversations({peer, team, untitled});

        // Chosen in the order g, p, a, against the list order of a, p, g, so sending in the order
        // of choice would be noticed below.
        view->enterMultiSelect("g");
        view->toggleSelected("p");
        view->toggleSelected("a");
        QTest::mouseClick(view->selectionBar()->forwardButton(), Qt::LeftButton);
        auto* picker = chat.window.findChild<ForwardPickerDialog*>();
        QVERIFY(picker);
        QStringList titles;
        QList<bool> groups;
        for (ForwardTargetRow* row : picker->rows()) {
            titles << row->accessibleName();
            // The avatar's look is checked along with the name, since a group is drawn as one.
            groups << row->findChild<Avatar*>()->look().isGroup;
        }
        QCOMPARE(titles, (QStringList{"Peer", "Team", "u9"}));
        QCOMPARE(groups, (QList<bool>{false, true, false}));
        // Row 1 is "Team", the group, according to the titles just compared.
        picker->rows()[1]->click();

        // One message goes out at a time: the second call is awaited only after the first has been
        // answered, which keeps the order at the receiving end.
        QTRY_COMPARE(chat.f.api->sendCalls.size(), 1);
        const auto first = chat.f.api->sendCalls[0];
        QCOMPARE(first->content, QStringLiteral("see you"));
        QVERIFY(first->isGroup);
        QCOMPARE(first->targetId, QStringLiteral("g1"));
        QCOMPARE(first->options.type, QStringLiteral("text"));
        // No client id is sent with a forwarded message, and a plain text carries no media
        // address.
        QVERIFY(!first->options.clientMessageId && !first->options.mediaUrl);
        // The first send is refused, yet the second must still follow.
        first->result.fail(std::make_exception_ptr(ApiException(QStringLiteral("不是群成员"))));
        chat.f.graph->flush();
        QTRY_COMPARE(chat.f.api->sendCalls.size(), 2);
        const auto second = chat.f.api->sendCalls[1];
        // The media go by the addresses they already have, picture and thumbnail, so nothing is
        // uploaded again.
        QCOMPARE(second->options.type, QStringLiteral("image"));
        QCOMPARE(second->options.mediaUrl.value_or(QString()), QStringLiteral("/uploads/p.png"));
        QCOMPARE(second->options.thumbnailUrl.value_or(QString()),
                 QStringLiteral("/uploads/p_t.png"));
        second->result.resolve(std::nullopt);
        chat.f.graph->flush();

        // One of the two sends failed, and the toast still reports the forwarding.
        QTRY_COMPARE(toasts(&chat.window), QStringList{"已转发给 Team"});
        // Two calls for three chosen messages: the withdrawn one was passed over.
        QCOMPARE(chat.f.api->sendCalls.size(), 2);
        const Conversation top = *chat.f.graph->read(conversationsProvider).value()->begin();
        QCOMPARE(top.targetId, QStringLiteral("g1"));
        // The preview comes from the last message chosen in list order, although that one was not
        // sent.
        QCOMPARE(top.lastMessage.value_or(QString()), QStringLiteral("oops"));
        QCOMPARE(top.updatedAt, chat.f.clock.now());
        QVERIFY(!view->selecting());
        // Nothing is added to this chat.
        QCOMPARE(view->controller()->state().messages.size(), 4);
    }

    // The picker follows the list: empty ("暂无会话") until it arrives;
    // closing it forwards nothing and keeps multi-select.
    void forwardPickerFollowsTheListAndCanBeClosed() {
        Chat chat({message("a", "peer", "hi", QDateTime(QDate(2025, 12, 10), QTime(11, 0)))});
        ChatView* view = chat.view;
        view->enterMultiSelect("a");
        QTest::mouseClick(view->selectionBar()->forwardButton(), Qt::LeftButton);
        auto* picker = chat.window.findChild<ForwardPickerDialog*>();
        // The conversation list has not been answered at this point, so the dialog opens without
        // rows.
        QVERIFY(picker && picker->showsEmpty());
        QCOMPARE(picker->emptyLabel()->text(), QStringLiteral("暂无会话"));
        // Arrives while the dialog is open, which must fill itself without being opened again.
        chat.f.answerConversations({conversation("c1", "peer", "Peer")});
        QVERIFY(!picker->showsEmpty());
        QCOMPARE(picker->rows().size(), 1);
        // Closes the dialog without a row having been clicked.
        openDialog(&chat.window)->done(0);
        QCoreApplication::processEvents();
        QVERIFY(chat.f.api->sendCalls.isEmpty());
        QVERIFY(view->selecting());
        QVERIFY(toasts(&chat.window).isEmpty());
    }

    // The failed bubble's link: a dialog pre-filled with the user's name,
    // at most 60 characters; "发送申请" sends the request with the text,
    // "取消" sends nothing; the outcome is told in a toast.
    void reAddingAFormerFriend_data() {
        QTest::addColumn<QString>("answer");  // "cancel", "ok" or an error
        // The exact text of the recorded call: its name, the friend's id and the greeting from the
        // field. Empty where no call may be made.
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("toast");
        QTest::newRow("sent") << "ok"
                              << "sendRequest t Mia"
                              << "好友申请已发送";
        // `answer` serves as the text of the service's error here, and the toast must repeat it
        // word for word.
        QTest::newRow("refused") << "对方已设置拒绝添加"
                                 << "sendRequest t Mia"
                                 << "对方已设置拒绝添加";
        QTest::newRow("cancelled") << "cancel"
                                   << ""
                                   << "";
    }
    void reAddingAFormerFriend() {
        QFETCH(QString, answer);
        QFETCH(QString, request);
        QFETCH(QString, toast);
        User mia;
        // The user's own nickname is what the dialog is expected to offer as its text.
        mia.id = QStringLiteral("me");
        mia.nickname = QStringLiteral("Mia");
        ViewFixture f({ChatKey{false, "t"}}, mia);
        // Decides how the friend service answers: a null exception pointer is success, anything
        // else is thrown at the caller. `answer` is captured by value, so the function keeps a
        // copy of its own.
        f.friendApi->plainAnswer = [answer](const QString&) -> std::exception_ptr {
            if (answer == QLatin1String("ok")) return nullptr;
            return std::make_exception_ptr(ApiException(answer));
        };
        QWidget window;
        setViewClock(&window, &f.clock);
        window.resize(900, 700);
        auto* view = new ChatView(*f.graph, QStringLiteral("t"), QStringLiteral("Tess"), false,
                                  std::nullopt, &window);
        view->setGeometry(window.rect());
        window.show();
        Message failed = message("temp_c1", "me", "hello", f.clock.now());
        // The failed state and the fail code belong together: this is the message whose bubble
        // offers to add the friend again.
        failed.sendStatus = SendStatus::failed;
        failed.setFailCode(QStringLiteral("FRIEND_VERIFICATION_REQUIRED"));
        f.answerHistory(QStringLiteral("t"), {failed});
        // Emitted as the list would for a click on the link, with the row found by the local
        // copy's id.
        emit view->listView()->reAddClicked(view->model()->rowOf("temp_c1"));
        auto* dialog = window.findChild<ReAddFriendDialog*>();
        QVERIFY(dialog);
        QCOMPARE(dialog->field()->text(), QStringLiteral("Mia"));
        QCOMPARE(dialog->field()->placeholderText(), QStringLiteral("填写验证信息"));
        // 70 characters go in and 60 stay, so the limit also holds for text set at once and not
        // typed.
        dialog->field()->setText(QStringLiteral("字").repeated(70));
        QCOMPARE(dialog->field()->text().size(), 60);
        // Put back because the expected request ends in "Mia" and would otherwise carry the 60
        // characters.
        dialog->field()->setText(QStringLiteral("Mia"));
        QTest::mouseClick(
            answer == QLatin1String("cancel") ? dialog->cancelButton() : dialog->sendButton(),
            Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(f.friendApi->plainNames(),
                 request.isEmpty() ? QStringList() : QStringList{request});
        QTRY_COMPARE(toasts(&window), toast.isEmpty() ? QStringList() : QStringList{toast});
        if (!toast.isEmpty()) {
            // "ok" gives a plain toast; the refusal must be marked as an error. The cancelled case
            // has no toast and skips this.
            const bool error = answer != QLatin1String("ok");
            QCOMPARE(window.findChild<Toast*>()->isError(), error);
        }
    }

    // "复制" and "保存" of a picture go through the shared picture actions
    // and say how it went; a cancelled save says nothing.
    void pictureCopyAndSave_data() {
        QTest::addColumn<QString>("action");
        // For copying this is whether the clipboard accepts the picture; for saving it is whether
        // the dialog returns a path.
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("isError");
        QTest::newRow("copied") << "copy" << true << "图片已复制" << false;
        QTest::newRow("clipboard refuses") << "copy" << false << "复制失败" << true;
        QTest::newRow("saved") << "save" << true << "已保存到本地" << false;
        QTest::newRow("save cancelled") << "save" << false << "" << false;
    }
    void pictureCopyAndSave() {
        QFETCH(QString, action);
        QFETCH(bool, succeeds);
        QFETCH(QString, toast);
        QFETCH(bool, isError);
        // Holds the image cache and the saved file and is removed at the end. It is declared
        // before the fixture, so it outlives the cache that works in it.
        QTemporaryDir disk;
        ScriptedHttpServer server;
        QImage image(QSize(6, 4), QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        ScriptedReply reply = ScriptedReply::text(200, bytes, "image/png");
        // The fallback answers whatever path is asked for, so the test need not list its requests.
        server.setFallback(reply);
        auto clipboard = std::make_shared<MenuClipboard>();
        clipboard->accept = succeeds;
        auto picker = std::make_shared<MenuSavePicker>();
        // Without success the picker keeps no value, which is a cancelled dialog.
        if (succeeds) picker->answer = disk.filePath(QStringLiteral("kept.png"));
        // The cache sits in the new directory and starts empty in each row, so the picture has to
        // come from this test's server. Clipboard and file picker are replaced so that nothing
        // outside the test is touched or asked.
        ViewFixture f({ChatKey{false, "peer"}}, {},
                      {imageCacheProvider.overrideWithValue(
                           std::make_shared<ImageCache>(disk.filePath(QStringLiteral("cache")))),
                       filePickerProvider.overrideWithValue(picker),
                       imageClipboardProvider.overrideWithValue(clipboard)});
        QWidget window;
        setViewClock(&window, &f.clock);
        window.resize(900, 700);
        auto* view = new ChatView(*f.graph, QStringLiteral("peer"), QStringLiteral("Peer"), false,
                                  std::nullopt, &window);
        view->setGeometry(window.rect());
        window.show();
        Message pic = message("pic", "peer", "", f.clock.now(), MessageType::image);
        // A full address with the server's base, so that the download goes to the scripted server.
        pic.setMediaUrl(server.baseUrl() + QStringLiteral("/uploads/a.png"));
        f.answerHistory(QStringLiteral("peer"), {pic});
        MessageMenu* menu = view->buildMessageMenu(view->controller()->state().messages.first());
        if (action == QLatin1String("copy")) {
            emit menu->copyRequested(pic);
            // The bytes have to be fetched first, so the copy is awaited rather than expected at
            // once.
            QTRY_COMPARE(clipboard->copied.size(), 1);
            // The clipboard gets the file just as it was served and not a picture encoded anew.
            QCOMPARE(clipboard->copied.first(), bytes);
        } else {
            emit menu->saveRequested(pic);
            QTRY_COMPARE(picker->asked, 1);
        }
        QTRY_COMPARE(toasts(&window), toast.isEmpty() ? QStringList() : QStringList{toast});
        if (!toast.isEmpty()) QCOMPARE(window.findChild<Toast*>()->isError(), isError);
        if (action == QLatin1String("save") && succeeds) {
            // Reads the file back at the path the dialog gave: it must hold exactly the served
            // bytes.
            QFile saved(disk.filePath(QStringLiteral("kept.png")));
            QVERIFY(saved.open(QIODevice::ReadOnly));
            QCOMPARE(saved.readAll(), bytes);
        }
    }

    // The profile, image and search requests go to other screens as
    // signals; who the profile belongs to and when a request is made is this
    // view's decision.
    void requestsForOtherScreens_data() {
        QTest::addColumn<bool>("isGroup");
        QTest::newRow("private") << false;
        QTest::newRow("group") << true;
    }
    void requestsForOtherScreens() {
        QFETCH(bool, isGroup);
        User mia;
        mia.id = QStringLiteral("me");
        mia.nickname = QStringLiteral("Mia");
        ViewFixture f({ChatKey{isGroup, "t"}}, mia);
        QWidget window;
        setViewClock(&window, &f.clock);
        window.resize(900, 700);
        auto* view = new ChatView(*f.graph, QStringLiteral("t"), QStringLiteral("Tess"), isGroup,
                                  QStringLiteral("/uploads/tess.png"), &window);
        view->setGeometry(window.rect());
        window.show();
        const QDateTime at(QDate(2025, 12, 10), QTime(11, 0));
        Message picture = message("pic", "ann", "", at, MessageType::image);
        picture.setMediaUrl(QStringLiteral("/uploads/p.png"));
        // The sender's own name and picture travel in the raw data. Both rows have them, but only
        // the group may use them.
        picture.raw = QJsonObject{{"senderName", "Ann"}, {"senderAvatar", "/uploads/ann.png"}};
        f.answerHistory(QStringLiteral("t"), {picture, message("mine", "me", "hi", at.addSecs(5))});
        QCoreApplication::processEvents();

        QStringList asked;
        connect(view, &ChatView::openProfileRequested, view,
                [&](const QString& id, const QString& name, const std::optional<QString>& avatar) {
                    // A missing avatar is written as "-", so it can be told from an empty address.
                    asked << QStringLiteral("profile %1 %2 %3").arg(id, name, avatar.value_or("-"));
                });
        connect(view, &ChatView::openImageRequested, view, [&](const QString& url) {
            // Keeps the last two parts of the path, so whatever base address is put in front does
            // not matter: "/uploads/p.png" becomes "uploads/p.png".
            asked << QStringLiteral("image ") + url.section(u'/', -2);
        });
        connect(view, &ChatView::openSearchRequested, view,
                [&] { asked << QStringLiteral("search"); });

        ChatListView* list = view->listView();
        const int pictureRow = view->model()->rowOf(QStringLiteral("pic"));
        const int mineRow = view->model()->rowOf(QStringLiteral("mine"));
        // A missing row would be -1, and the signals below would then test nothing.
        QVERIFY(pictureRow >= 0 && mineRow >= 0);
        // A click on one's own avatar asks for the own profile, here "me Mia" without a picture,
        // in both kinds of chat.
        emit list->avatarClicked(mineRow);
        emit list->avatarClicked(pictureRow);
        emit list->imageClicked(pictureRow);
        emit list->imageClicked(mineRow);  // a text message: nothing to show
        emit view->inputBar()->openSearch();

        // In a group, the sender by the name and picture the message carries.
        const QString other = isGroup ? QStringLiteral("profile ann Ann /uploads/ann.png")
                                      : QStringLiteral("profile t Tess /uploads/tess.png");
        // One list in the order of the clicks, so a request that is missing, doubled or out of
        // turn shows up. The image click on the text message must leave no entry.
        QStringList expected{QStringLiteral("profile me Mia -"), other,
                             QStringLiteral("image uploads/p.png")};
        expected << QStringLiteral("search");
        QCOMPARE(asked, expected);
    }

    void pickingFiles() {
        Chat chat;
        // The upper-case extension must be known as a picture, and the upload type follows from
        // the name.
        chat.view->addPicked(FilePicker::Kind::any, {{QStringLiteral("IMG_2.HEIC"), png()}});
        QCOMPARE(chat.view->pending().size(), 1);
        QVERIFY(!chat.view->pending()[0].isVideo);
        QCOMPARE(uploadMimeType(chat.view->pending()[0].name, false), QStringLiteral("image/heic"));
        // Neither picture nor video: nothing is added, so the count stays at 1, and the toast says
        // why.
        chat.view->addPicked(FilePicker::Kind::any, {{QStringLiteral("notes.txt"), "text"}});
        QCOMPARE(chat.view->pending().size(), 1);
        QCOMPARE(toasts(&chat.window), QStringList{"暂只支持发送图片与视频"});
        // The content is a single letter, so the kind is judged by the name and not by the bytes.
        chat.view->addPicked(FilePicker::Kind::any, {{QStringLiteral("a.MKV"), "v"}});
        QVERIFY(chat.view->pending()[1].isVideo);
        // Empty files are skipped; several pictures at once.
        chat.view->addPicked(FilePicker::Kind::images, {{QStringLiteral("e.png"), {}},
                                                        {QStringLiteral("f.png"), png()},
                                                        {QStringLiteral("g.jpg"), png()}});
        QCOMPARE(chat.view->pending().size(), 4);
        // Through the picker of the platform.
        chat.f.picker->next = {{QStringLiteral("movie.mov"), "v"}};
        // Runs the coroutine to its end, so the picked file is already in the list on the next
        // line.
        test::runVoid(chat.view->pick(FilePicker::Kind::video));
        QCOMPARE(chat.view->pending().size(), 5);
        QVERIFY(chat.view->pending().last().isVideo);
        // Drops the HEIC picture at the front; the later ones move up and "a.MKV" becomes the
        // first.
        chat.view->removePending(0);
        QCOMPARE(chat.view->pending().first().name, QStringLiteral("a.MKV"));
    }

    void pastingAPicture() {
        Chat chat;
        // Puts a decoded picture on the clipboard, not a file, so there is no file name to take
        // over.
        QGuiApplication::clipboard()->setImage(QImage::fromData(png()));
        QVERIFY(chat.view->pasteImageFromClipboard());
        QCOMPARE(chat.view->pending().size(), 1);
        // The view therefore makes up a name: the prefix, thirteen digits and the .png extension.
        QVERIFY(QRegularExpression(QStringLiteral("^paste_\\d{13}\\.png$"))
                    .match(chat.view->pending()[0].name)
                    .hasMatch());
        QGuiApplication::clipboard()->setText(QStringLiteral("just text"));
        // With text on the clipboard the call reports false and adds nothing, which leaves the
        // pasting to the text field.
        QVERIFY(!chat.view->pasteImageFromClipboard());
        QCOMPARE(chat.view->pending().size(), 1);
    }

    void jumps() {
        Chat chat(longHistory(120));
        ChatListView* list = chat.view->listView();
        // Waits until the list can scroll; before the rows are laid out a jump would have nowhere
        // to go.
        QTRY_VERIFY(list->verticalScrollBar()->maximum() > 0);
        // Not loaded: nothing highlighted, a toast.
        test::runVoid(chat.view->jumpToMessage(QStringLiteral("nope")));
        QCOMPARE(toasts(&chat.window), QStringList{"原消息不在当前加载范围"});
        QCOMPARE(chat.view->model()->rowOf(QStringLiteral("nope")), -1);

        test::runVoid(chat.view->jumpToMessage(QStringLiteral("m3")));
        // The mark is set by the time the jump returns, while the scrolling may still be going on.
        QCOMPARE(chat.view->model()->highlighted().value_or(QString()), QStringLiteral("m3"));
        QTRY_VERIFY(!list->isAnimating());
        const QRect row =
            list->visualRect(chat.view->model()->index(chat.view->model()->rowOf("m3")));
        QVERIFY(list->viewport()->rect().intersects(row));
        // The mark lasts 1400 ms of the test's clock: still there after 1399, gone with one more.
        // The real time spent waiting for the animation does not count.
        chat.f.clock.advance(1399);
        QVERIFY(chat.view->model()->highlighted().has_value());
        chat.f.clock.advance(1);
        QVERIFY(!chat.view->model()->highlighted().has_value());
    }

    void followsNewMessagesButNotOlderPages() {
        Chat chat(longHistory(200));
        ChatListView* list = chat.view->listView();
        QTRY_VERIFY(list->verticalScrollBar()->maximum() > 0);
        QTRY_COMPARE(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
        // Scrolled up, a new message brings the list to the bottom.
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
        // Later than the last message of the history, at 10:39:30, so the new one belongs at the
        // end.
        const QString later = QDateTime(QDate(2025, 12, 10), QTime(12, 0)).toString(Qt::ISODate);
        QJsonObject payload{{"id", "new1"},      {"senderId", "peer"}, {"receiverId", "me"},
                            {"content", "ping"}, {"type", "text"},     {"createdAt", later}};
        chat.view->controller()->onIncoming(Message::fromJson(payload, QStringLiteral("me")));
        chat.f.graph->flush();
        QTRY_COMPARE(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());

        // Scrolled up again, an older page keeps what is on screen.
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
        QCoreApplication::processEvents();
        // The distance from the bottom is compared, not the value: rows added above raise value
        // and maximum by the same amount, so the distance stays while the value must not.
        const int fromBottom =
            list->verticalScrollBar()->maximum() - list->verticalScrollBar()->value();
        const QString firstShown =
            chat.view->model()->data(list->indexAt(QPoint(100, 100)), Qt::UserRole).toString();
        QList<Message> older;
        const QDateTime t0(QDate(2025, 12, 9), QTime(9, 0));
        // 50 messages of the day before, which all belong in front of what is loaded.
        for (int i = 0; i < 50; ++i)
            older << message(QStringLiteral("o%1").arg(i), "peer", "old", t0.addSecs(i));
        // The older page is put into a copy of the state and given to the model directly, so this
        // tests how the list takes new rows and not how the page is fetched.
        ChatState s = chat.view->controller()->state();
        s.messages = older + s.messages;
        chat.view->model()->setState(s);
        QCoreApplication::processEvents();
        QCOMPARE(list->verticalScrollBar()->maximum() - list->verticalScrollBar()->value(),
                 fromBottom);
        // The same point of the viewport must still show the same message.
        QCOMPARE(chat.view->model()->data(list->indexAt(QPoint(100, 100)), Qt::UserRole).toString(),
                 firstShown);
    }

    // A long chat opens at its newest message having laid out only the rows
    // on screen and near it; the rows shown have their real heights; off
    // screen it keeps no layouts.
    void aLongChatLaysOutWhatIsOnScreen() {
        Chat chat(variedHistory(800));
        ChatListView* list = chat.view->listView();
        ChatMessageModel* model = chat.view->model();
        QTRY_VERIFY(list->verticalScrollBar()->maximum() > 0);
        QTRY_COMPARE(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        MessageDelegate* delegate = list->messageDelegate();
        // Fewer than 60 text layouts for 800 messages; the actual number is printed when the check
        // fails.
        QVERIFY2(delegate->textLayoutsBuilt() < 60,
                 qPrintable(QString::number(delegate->textLayoutsBuilt())));
        // The first row after the header rows is the oldest message, far above the screen, and
        // must not have been measured.
        QVERIFY(!measured(chat.view, ChatMessageModel::kHeaderRows));
        // The newest row ends at the bottom edge; every row on screen is
        // placed at its measured height.
        const int last = model->rowCount() - 1;
        // QRect::bottom() is top plus height minus 1, so a row that ends flush with the viewport
        // gives height minus 1.
        QCOMPARE(list->visualRect(model->index(last)).bottom(), list->viewport()->height() - 1);
        // From the row at the upper edge down to the newest. If no row lay there the index would
        // be -1 and the check in the loop would fail.
        for (int row = rowIdAt(list, 0); row <= last; ++row) {
            QVERIFY(measured(chat.view, row));
            // The height of the given rectangle is 0 since it is what the call works out; the
            // width is what the text wraps to.
            const RowGeometry exact =
                delegate->geometry(row, QRectF(0, 0, list->viewport()->width(), 0), 900);
            // Rows are placed in whole pixels, so the exact height is rounded up: 40.2 would take
            // 41.
            QCOMPARE(list->visualRect(model->index(row)).height(), int(std::ceil(exact.height)));
        }

        // Held is not the same as built: it counts what is kept now and falls to 0 when the view
        // is hidden, to be filled again when it is shown.
        QVERIFY(delegate->textLayoutsHeld() > 0);
        chat.view->hide();
        QCOMPARE(delegate->textLayoutsHeld(), 0);
        chat.view->show();
        QTRY_VERIFY(delegate->textLayoutsHeld() > 0);
        // Hiding and showing must not lose the place at the bottom.
        QCOMPARE(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
    }

    // When rows with estimated heights are measured, the row at the top of
    // the viewport stays where it is, or the list stays at its bottom end.
    void measuringRowsKeepsTheAnchor_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("rows above the viewport") << "above";
        QTest::newRow("rows below the viewport") << "below";
        QTest::newRow("rows above, list at the bottom") << "pinned";
    }
    void measuringRowsKeepsTheAnchor() {
        QFETCH(QString, where);
        Chat chat(variedHistory(400));
        ChatListView* list = chat.view->listView();
        ChatMessageModel* model = chat.view->model();
        QScrollBar* bar = list->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        QTRY_COMPARE(bar->value(), bar->maximum());
        // Away from the bottom for the first two cases; in the third the list stays at its end,
        // where another rule applies.
        if (where != QLatin1String("pinned")) bar->setValue(bar->maximum() / 2);
        QCoreApplication::processEvents();

        const int top = rowIdAt(list, 0);
        const int bottom = rowIdAt(list, list->viewport()->height() - 1);
        const QString topId = model->messageAt(top)->id;
        // The position of the top row on screen, to the pixel; it may be cut off, so this can be
        // negative.
        const int topY = list->visualRect(model->index(top)).top();
        const int valueBefore = bar->value();
        const int maxBefore = bar->maximum();
        // Rows near the screen are measured already; beyond them, estimates.
        int first = where == QLatin1String("below") ? bottom + 1 : 1;
        while (where == QLatin1String("below") && measured(chat.view, first)) ++first;
        // Below: from the first row not yet measured down to the last one. Otherwise: the rows
        // above the screen, ending just before the top row.
        const int last = where == QLatin1String("below") ? model->rowCount() - 1 : top - 1;
        // Makes sure there is something left to measure; without it the test could pass with
        // nothing done.
        QVERIFY(!measured(chat.view, first));
        list->measureRows(first, last);
        QCoreApplication::processEvents();
        QVERIFY(measured(chat.view, first));
        QVERIFY(measured(chat.view, last));
        // The estimates were corrected, so rows did move in the content...
        QVERIFY(bar->maximum() != maxBefore);
        // ...but not on screen.
        if (where == QLatin1String("pinned")) {
            // At the end the list follows the end: the maximum has changed and the value must have
            // changed with it.
            QCOMPARE(bar->value(), bar->maximum());
        } else {
            // When rows above change their height, the scroll value has to change by as much, or
            // the rows on screen would move. Rows below need no such correction.
            if (where == QLatin1String("above")) QVERIFY(bar->value() != valueBefore);
            // No rows came or went, so the same number still means the same message, and its
            // position can be compared directly.
            QCOMPARE(model->rowOf(topId), top);
            QCOMPARE(list->visualRect(model->index(top)).top(), topY);
        }
    }

    // A jump lands exactly on its row, with its highlight, although the row
    // and those passed on the way had only estimated heights.
    void jumpsLandOnRowsNotYetMeasured_data() {
        QTest::addColumn<bool>("fromTheTop");
        QTest::addColumn<QString>("target");
        // The list opens at the bottom, so m40 of 400 is far above; for m300 the test goes to the
        // top first and jumps down.
        QTest::newRow("up to an old message") << false << "m40";
        QTest::newRow("down past estimated rows") << true << "m300";
    }
    void jumpsLandOnRowsNotYetMeasured() {
        QFETCH(bool, fromTheTop);
        QFETCH(QString, target);
        Chat chat(variedHistory(400));
        ChatListView* list = chat.view->listView();
        ChatMessageModel* model = chat.view->model();
        QScrollBar* bar = list->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        QTRY_COMPARE(bar->value(), bar->maximum());
        if (fromTheTop) bar->setValue(0);
        QCoreApplication::processEvents();
        const int row = model->rowOf(target);
        QVERIFY(!measured(chat.view, row));
        // Looks 20 rows before the target on the way there: m60 when coming up from the bottom,
        // m280 when coming down from the top. These have estimated heights too, so errors could
        // add up along the path.
        QVERIFY(!measured(chat.view, fromTheTop ? row - 20 : row + 20));

        test::runVoid(chat.view->jumpToMessage(target));
        // The landing place is compared after the animation has ended and its last events are
        // done.
        QTRY_VERIFY(!list->isAnimating());
        QCoreApplication::processEvents();
        // The target was measured on the way, so its position rests on its real height and not on
        // the estimate.
        QVERIFY(measured(chat.view, row));
        QCOMPARE(model->highlighted().value_or(QString()), target);
        // Its lower edge 0.4 of the viewport above the bottom edge.
        QCOMPARE(list->visualRect(model->index(row)).bottom(),
                 int(list->viewport()->height() * 0.6));
    }

    // A jump asked for while the history is still loading has to wait, then run once the target
    // row exists, and be taken out of the provider so that it does not run again.
    void pendingJumpRunsAfterTheFirstLoad() {
        Chat chat(longHistory(60), false);
        PendingJump jump;
        jump.targetId = QStringLiteral("peer");
        jump.messageId = QStringLiteral("m5");
        // The last of six generated messages is m5. The generator gives the same message for the
        // same index, so it matches the one in the longer history.
        jump.message = longHistory(6).last();
        chat.f.graph->notifier(pendingJumpProvider)->set(jump);
        chat.f.graph->flush();
        QCoreApplication::processEvents();
        // Still loading: the jump waits.
        QVERIFY(chat.f.graph->read(pendingJumpProvider).has_value());
        chat.f.answerHistory(QStringLiteral("peer"), longHistory(60));
        QTRY_VERIFY(!chat.f.graph->read(pendingJumpProvider).has_value());
        QCoreApplication::processEvents();
        // The provider is already empty here, but the jump itself is awaited after 150 ms of the
        // test's clock, which does not move by itself.
        chat.f.clock.advance(150);
        QTRY_COMPARE(chat.view->model()->highlighted().value_or(QString()), QStringLiteral("m5"));
    }

    void replyNames() {
        ViewFixture f({ChatKey{true, "g1"}});
        QWidget window;
        auto* view = new ChatView(*f.graph, QStringLiteral("g1"), QStringLiteral("Team"), true,
                                  std::nullopt, &window);
        // A group's subtitle needs no answer from the service; nothing has been loaded at this
        // point.
        QCOMPARE(view->subtitle(), QStringLiteral("群聊"));
        Message m = message("1", "u7", "x", QDateTime::currentDateTime());
        // A name of nothing but spaces does not count, so the nickname is next, and it is used
        // without the spaces around it.
        m.raw = QJsonObject{{"senderName", "  "}, {"nickname", " Kim "}};
        QCOMPARE(view->replyDisplayName(m), QStringLiteral("Kim"));
        m.raw = QJsonObject{};
        // With no name in the message the chat's title is taken.
        QCOMPARE(view->replyDisplayName(m), QStringLiteral("Team"));
        m.isMine = true;
        // For one's own message the word for "me" wins, although the title would still be there to
        // use.
        QCOMPARE(view->replyDisplayName(m), QStringLiteral("我"));
    }
};

// Supplies main() with an application object and runs the slots. The test class is declared in a
// .cpp file, so its generated meta-object code has to be included after it; without that include
// the build fails at linking.
QTEST_MAIN(ChatViewTest)
#include "chat_view_test.moc"
