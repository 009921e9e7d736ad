/*
 * Drives a real InputBar with synthetic keys, clicks and wheel turns, then checks the field's
 * text, the geometry, the painted colours and the signals that come out. QtTest runs initTestCase
 * once, then the other private slots; a slot ending in _data fills the table whose rows its
 * namesake reads through QFETCH, running once per row. The tests build their own bars, so only the
 * process-wide clipboard outlives a test. A QSignalSpy counts from the moment it is made, so it
 * has to be created before the action it watches.
 */
#include <QtTest>

#include <QAbstractButton>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QWheelEvent>

#include "features/chat/views/input_bar.h"
#include "shared_ui/theme.h"

#include "quiet_offscreen.h"

using namespace talvek;

class InputBarTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { talvek::test::quietOffscreen(); }

    void sendKeys_data() {
        QTest::addColumn<bool>("sendWithEnter");
        // Keys and modifiers travel as plain int and are cast back in sendKeys. QtTest checks the
        // type of each streamed value against its column, so the int(...) casts in the rows are
        // needed.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("sends");
        const int none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
        QTest::newRow("Enter sends: Enter") << true << int(Qt::Key_Return) << none << true;
        // The keypad key is a different key code and brings KeypadModifier with it, so a handler
        // that demanded exactly NoModifier would fail this row.
        QTest::newRow("Enter sends: keypad Enter")
            << true << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
        QTest::newRow("Enter sends: Shift+Enter breaks")
            << true << int(Qt::Key_Return) << shift << false;
        QTest::newRow("Enter sends: Ctrl+Enter sends")
            << true << int(Qt::Key_Return) << ctrl << true;
        QTest::newRow("Ctrl+Enter sends: Enter breaks")
            << false << int(Qt::Key_Return) << none << false;
        QTest::newRow("Ctrl+Enter sends: keypad Enter breaks")
            << false << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false;
        QTest::newRow("Ctrl+Enter sends: Shift+Enter breaks")
            << false << int(Qt::Key_Return) << shift << false;
        QTest::newRow("Ctrl+Enter sends: Ctrl+Enter")
            << false << int(Qt::Key_Return) << ctrl << true;
        // Two modifier bits at once: Control has to be tested as a bit, not by equality with the
        // whole modifier value.
        QTest::newRow("Ctrl+Enter sends: Ctrl+keypad Enter")
            << false << int(Qt::Key_Enter) << (ctrl | int(Qt::KeypadModifier)) << true;
    }
    void sendKeys() {
        QFETCH(bool, sendWithEnter);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, sends);
        InputBar bar;
        bar.setSendWithEnter(sendWithEnter);
        bar.show();
        QSignalSpy send(&bar, &InputBar::sendRequested);
        bar.field()->setPlainText(QStringLiteral("hi"));
        // setPlainText leaves the caret at the start; without this move a line break would give
        // "\nhi" instead of "hi\n".
        bar.field()->moveCursor(QTextCursor::End);
        QTest::keyClick(bar.field(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(send.size(), sends ? 1 : 0);
        // A key that does not send leaves a line break only when Qt's field
        // takes it (Ctrl+Enter is ignored by the field itself).
        if (sends) QCOMPARE(bar.field()->toPlainText(), QStringLiteral("hi"));
        if (!sends && !(modifiers & Qt::ControlModifier)) {
            // In Qt's field Enter starts a new block while Shift+Enter inserts a line separator
            // character; toPlainText turns both into \n, so one expected text serves all the
            // breaking rows.
            QCOMPARE(bar.field()->toPlainText(), QStringLiteral("hi\n"));
        }
    }

    void ctrlVAsksForAPictureAndStillPastesText() {
        InputBar bar;
        bar.show();
        QSignalSpy paste(&bar, &InputBar::pasteImage);
        // Only text is on the clipboard, yet pasteImage is still expected: the signal is a request
        // made on the key press, and the press must go on to the field for the ordinary paste.
        QGuiApplication::clipboard()->setText(QStringLiteral("clip"));
        QTest::keyClick(bar.field(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(paste.size(), 1);
        QCOMPARE(bar.field()->toPlainText(), QStringLiteral("clip"));
    }

    void emojiSetHasItsSixtyThree() {
        const QStringList& set = emojiSet();
        // The size comes first because a failed QCOMPARE leaves the test, which keeps the indexing
        // below within range.
        QCOMPARE(set.size(), 63);
        QCOMPARE(set[0], QStringLiteral("😀"));
        QCOMPARE(set[34], QStringLiteral("✌️"));
        QCOMPARE(set[34].size(), 2);  // V sign + variation selector
        QCOMPARE(set[36], QStringLiteral("❤️"));
        // size() counts UTF-16 units and toUcs4() counts code points. The heart is U+2764 plus
        // U+FE0F, two by either count, whereas 😀 is two units but one code point. The check fails
        // if the invisible selector gets lost.
        QCOMPARE(set[36].toUcs4().size(), 2);
        QCOMPARE(set.last(), QStringLiteral("🎁"));
    }

    void emojiInsertion_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selEnd");
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<QString>("result");
        // The caret is counted in UTF-16 units, as QTextCursor does. In the first row the emoji
        // starts at 4 and takes 2 units, giving 6; in the second 1 + 2 gives 3; in the third 2 + 2
        // gives 4.
        QTest::addColumn<int>("caret");
        QTest::newRow("replaces a selected word") << "say hello now" << 4 << 9 << "😀"
                                                  << "say 😀 now" << 6;
        QTest::newRow("at the caret") << "ab" << 1 << 1 << "🔥"
                                      << "a🔥b" << 3;
        QTest::newRow("red heart is two units") << "ab" << 2 << 2 << "❤️"
                                                << "ab❤️" << 4;
    }
    void emojiInsertion() {
        QFETCH(QString, text);
        QFETCH(int, selStart);
        QFETCH(int, selEnd);
        QFETCH(QString, emoji);
        QFETCH(QString, result);
        QFETCH(int, caret);
        InputBar bar;
        bar.show();
        bar.field()->setPlainText(text);
        QTextCursor c = bar.field()->textCursor();
        c.setPosition(selStart);
        // The first setPosition moves anchor and caret together; this one moves the caret alone,
        // selecting the text between. With equal positions nothing is selected and the emoji is
        // simply inserted.
        c.setPosition(selEnd, QTextCursor::KeepAnchor);
        // textCursor() returns a copy, so the selection takes effect in the field only once it is
        // set back.
        bar.field()->setTextCursor(c);
        bar.insertEmoji(emoji);
        QCOMPARE(bar.field()->toPlainText(), result);
        QCOMPARE(bar.field()->textCursor().position(), caret);
        QVERIFY(!bar.field()->textCursor().hasSelection());
    }

    void panelStaysOpenForSeveralAndClosesOnTheButton() {
        QWidget window;
        window.resize(900, 700);
        // The window is the parent and owns the bar, so the test does not delete it.
        auto* bar = new InputBar(&window);
        bar->setGeometry(0, 540, 900, InputBar::kHeight);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        bar->toggleEmojiPanel();
        EmojiPanel* panel = bar->emojiPanel();
        QVERIFY(panel);
        // Placed just above the tool row, its left edge at the button's.
        const QPoint button = bar->toolButton(0)->mapTo(&window, QPoint(0, 0));
        // The card is 232 high and its top is 238 above the button, which leaves a gap of 6.
        // geometry() is relative to the card's parent while the button is mapped to the window, so
        // both must share the same origin.
        QCOMPARE(panel->card()->geometry(), QRect(button.x(), button.y() - 238, 356, 232));
        // The cells follow the order of emojiSet(): 0 is the first, 36 the red heart and 62 the
        // last of 63. Each click inserts at the caret left by the one before.
        for (int i : {0, 36, 62}) QTest::mouseClick(panel->cell(i), Qt::LeftButton);
        QCOMPARE(bar->field()->toPlainText(), QStringLiteral("😀❤️🎁"));
        QVERIFY(bar->emojiPanel());
        bar->toggleEmojiPanel();
        QVERIFY(!bar->emojiPanel());
        // A tap outside the card closes it too.
        bar->toggleEmojiPanel();
        // The click goes to the panel itself, not the card. The button sits in the bar, which
        // starts at y = 540, so the card begins no higher than 302 and a point at y = 10 is well
        // clear of it.
        QTest::mouseClick(bar->emojiPanel(), Qt::LeftButton, {}, QPoint(890, 10));
        QVERIFY(!bar->emojiPanel());
    }

    void heightFollowsThePendingStrip() {
        InputBar bar;
        QCOMPARE(bar.height(), 160);
        bar.setPending({PendingMedia{QByteArray("x"), QStringLiteral("a.mp4"), true}});
        // 68 more than the empty bar's 160.
        QCOMPARE(bar.height(), 228);
        // The bar has not been shown yet, so isVisible() would be false whatever the strip's
        // state; isVisibleTo asks whether it would appear along with the bar.
        QVERIFY(bar.pendingStrip()->isVisibleTo(&bar));
        QSignalSpy remove(&bar, &InputBar::removePending);
        bar.show();
        QTest::mouseClick(bar.pendingStrip()->removeButton(0), Qt::LeftButton);
        QCOMPARE(remove.size(), 1);
        // The signal's argument is the index of the tile. The test then supplies the new, empty
        // list itself through setPending.
        QCOMPARE(remove.first().first().toInt(), 0);
        bar.setPending({});
        QCOMPARE(bar.height(), 160);
    }

    // More media than fit: the strip scrolls, so the last tile can be seen
    // and taken out like the first.
    void everyPendingTileCanBeReachedAndRemoved() {
        QWidget window;
        window.resize(480, 300);
        auto* bar = new InputBar(&window);
        bar->setGeometry(0, 0, 480, InputBar::kHeightWithPending);
        QList<PendingMedia> media;
        for (int i = 0; i < 10; ++i) {
            media << PendingMedia{QByteArray("x"), QStringLiteral("p%1.png").arg(i), false};
        }
        bar->setPending(media);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PendingStrip* strip = bar->pendingStrip();
        QCOMPARE(strip->count(), 10);
        QCOMPARE(strip->tile(9)->accessibleName(), QStringLiteral("p9.png"));
        // Tells whether a tile is wholly inside the visible part of the strip: its rectangle is
        // mapped to viewport coordinates, and a tile cut off at an edge counts as not shown.
        auto shown = [strip](int index) {
            const QWidget* tile = strip->tile(index);
            const QRect onScreen(tile->mapTo(strip->viewport(), QPoint(0, 0)), tile->size());
            return strip->viewport()->rect().contains(onScreen);
        };
        QVERIFY(shown(0));
        QVERIFY(!shown(9));
        QVERIFY(strip->horizontalScrollBar()->isVisible());
        // The text field keeps its room; the strip grows by its scroll bar.
        QCOMPARE(bar->height(), InputBar::kHeightWithPending);
        QVERIFY(bar->field()->height() > 40);

        // The wheel moves along the strip.
        QWheelEvent wheel(QPointF(30, 30), strip->mapToGlobal(QPointF(30, 30)), QPoint(),
                          QPoint(0, -1200), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // The vertical delta of -1200 is ten ordinary wheel notches of 120, enough to bring the
        // strip to its end. The event goes to the viewport, where a scroll area receives its wheel
        // input, and sendEvent handles it before returning.
        QApplication::sendEvent(strip->viewport(), &wheel);
        QVERIFY(shown(9));
        QVERIFY(!shown(0));

        QSignalSpy remove(bar, &InputBar::removePending);
        QTest::mouseClick(strip->removeButton(9), Qt::LeftButton);
        QCOMPARE(remove.size(), 1);
        QCOMPARE(remove.first().first().toInt(), 9);
        // Tab reaches the marks, and the strip follows the focus.
        strip->horizontalScrollBar()->setValue(strip->horizontalScrollBar()->maximum());
        // The strip was just scrolled to its far end, so tile 0 can only come back into view
        // because its button took the focus.
        strip->removeButton(0)->setFocus(Qt::TabFocusReason);
        // setFocus works whatever the focus policy is, so reaching the button by Tab needs a check
        // of its own.
        QVERIFY(strip->removeButton(0)->focusPolicy() & Qt::TabFocus);
        QVERIFY(shown(0));
        QCOMPARE(strip->removeButton(0)->accessibleName(), QStringLiteral("移除"));

        // Fewer media than fit: no scroll bar, the usual height.
        bar->setPending(media.mid(0, 2));
        QCOMPARE(strip->count(), 2);
        // The height is that of the tiles alone again: the room taken by the scroll bar has been
        // given back.
        QCOMPARE(strip->height(), PendingStrip::kTileHeight);
    }

    // 发送 is drawn in the accent colour while there is something to send
    // (text that is not blank, or a medium waiting), pale otherwise.
    void sendLooksReadyOnlyWithSomethingToSend_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("ready");
        QTest::newRow("nothing") << "" << false << false;
        QTest::newRow("blank text") << " \n\t" << false << false;
        QTest::newRow("text") << "hi" << false << true;
        // Waiting media are enough by themselves; the text may be empty.
        QTest::newRow("a picture alone") << "" << true << true;
    }
    void sendLooksReadyOnlyWithSomethingToSend() {
        QFETCH(QString, text);
        QFETCH(bool, pending);
        QFETCH(bool, ready);
        InputBar bar;
        bar.show();
        bar.field()->setPlainText(text);
        if (pending)
            bar.setPending({PendingMedia{QByteArray("x"), QStringLiteral("a.png"), false}});
        // Renders the button afresh on each call and reads one pixel near its left edge at half
        // height, where the fill shows beside the label.
        const auto fill = [&] {
            return bar.sendButton()->grab().toImage().pixelColor(8, bar.sendButton()->height() / 2);
        };
        // The flag and the painted colour are checked separately, since either could be wrong
        // while the other is right.
        QCOMPARE(bar.sendButton()->ready(), ready);
        QCOMPARE(fill(), ready ? theme::kActionReady : theme::kActionPale);
        // Once sent (the field emptied, nothing waiting) it is pale again.
        bar.field()->clear();
        bar.setPending({});
        QVERIFY(!bar.sendButton()->ready());
        QCOMPARE(fill(), theme::kActionPale);
    }

    void onlyTheSendLabelSends() {
        InputBar bar;
        bar.show();
        QSignalSpy send(&bar, &InputBar::sendRequested);
        // Both clicks land on the same widget and differ only in x, so the button must decide by
        // position. The click that must not send comes first, while the count is still zero.
        QTest::mouseClick(bar.sendButton(), Qt::LeftButton, {}, QPoint(80, 17));
        QCOMPARE(send.size(), 0);
        QTest::mouseClick(bar.sendButton(), Qt::LeftButton, {}, QPoint(30, 17));
        QCOMPARE(send.size(), 1);
    }
};

QTEST_MAIN(InputBarTest)
#include "input_bar_test.moc"
