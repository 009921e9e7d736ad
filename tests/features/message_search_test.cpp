/*
 * Drives the message search with a fake service and a hand-moved clock, so the wait after typing,
 * the batches and late answers are checked without real time or a network. A test sets the text,
 * advances the clock past the wait, then resolves or fails the recorded calls in the order it
 * needs and reads the controller's state. Answers take effect inside resolve(), with no event loop
 * in between, so the order of lines in a test is the order of events. The later tests feed plain
 * data to the free functions for a hit's line, sender, preview and highlight, and for title and
 * history matching.
 */
#include <QJsonObject>
#include <QTest>

#include <algorithm>

#include "core/async/manual_clock.h"
#include "features/search/message_search_controller.h"
#include "features/search/search_text.h"
#include "support/messaging_fakes.h"

using namespace talvek;
using talvek::test::FakeMessageApi;

namespace {

const QString kMe = QStringLiteral("me");
// The instant, in milliseconds since the epoch, at which the fixture's clock starts. Message times
// are offsets from it, so kBase + 5 is newer than kBase + 1.
const qint64 kBase = 1'765'000'000'000LL;

// Target "t1" gives id "c-t1" and title "title t1". The three differ, so code that mixes them up
// fails a comparison.
Conversation conv(const QString& target, bool isGroup = false) {
    Conversation c;
    c.id = "c-" + target;
    c.targetId = target;
    c.title = "title " + target;
    c.isGroup = isGroup;
    return c;
}

// With no time given, createdAtMs keeps its default; the sorting tests use such a message as the
// undated one.
Message msg(const QString& id, std::optional<qint64> atMs, const QString& content = "hello",
            MessageType type = MessageType::text) {
    Message m;
    m.id = id;
    m.content = content;
    m.type = type;
    if (atMs) m.createdAtMs = *atMs;
    return m;
}

// Keeps the order of the hits, so one comparison checks both which messages were found and how
// they are sorted.
QStringList ids(const QList<MsgSearchHit>& hits) {
    QStringList out;
    for (const auto& h : hits) out.append(h.message.id);
    return out;
}

// A controller wired to the fake service, the manual clock and data a test can edit. The
// controller reaches back into the other members through its dependencies, so it is declared last
// and they exist before it.
struct Fixture {
    ManualClock clock{QDateTime::fromMSecsSinceEpoch(kBase)};
    std::shared_ptr<FakeMessageApi> api = std::make_shared<FakeMessageApi>();
    QList<Conversation> list;
    // What the user deleted, by conversation target.
    QHash<QString, QStringList> deleted;
    std::unique_ptr<MessageSearchController> search;

    // The default of three conversations is why one search shows up as three calls with the same
    // keyword in the debounce rows.
    explicit Fixture(int conversations = 3) {
        for (int i = 0; i < conversations; ++i) list.append(conv(QStringLiteral("t%1").arg(i)));
        MessageSearchController::Deps deps;
        // The lambda holds its own shared_ptr to the fake instead of going through this, so the
        // fake lives at least as long as the search function does.
        auto api = this->api;
        deps.search = [api](QString t, std::optional<QString> me, bool g, QString k) {
            return api->searchInConversation(t, me, g, k);
        };
        deps.clock = &clock;
        deps.currentUserId = [] { return std::optional<QString>(kMe); };
        // This and deletedIn read the fixture's members when called, not when built, so a test may
        // still change list or deleted after the constructor has run.
        deps.conversations = [this] { return list; };
        deps.deletedIn = [this](const Conversation& c) {
            DeletedMessages d;
            d.add(deleted.value(c.targetId));
            return d;
        };
        search = std::make_unique<MessageSearchController>(deps);
    }
    // The dependencies hold this and the address of clock; a copied fixture's controller would
    // keep using the original's members.
    Fixture(const Fixture&) = delete;
    // The controller is destroyed before the open calls are failed, so their failures find it
    // gone. Failing is repeated until failPending() returns 0, which also covers calls that a
    // round of failures may set off.
    ~Fixture() {
        search.reset();
        while (api->failPending() > 0) {
        }
    }
    // Answered calls stay in searchCalls, so its size counts all calls made so far; the ones still
    // waiting are those whose result is not ready.
    int inFlight() const {
        return int(std::count_if(api->searchCalls.begin(), api->searchCalls.end(),
                                 [](const auto& c) { return !c->result.isReady(); }));
    }
    // Answers the calls waiting now with nothing (the next batch may start).
    void answerAllEmpty() {
        // Walks a copy because resolving the last call of a batch starts the next one at once,
        // which appends to searchCalls. The copy keeps the loop valid and leaves the new calls
        // unanswered.
        for (const auto& c : QList(api->searchCalls)) {
            if (!c->result.isReady()) c->result.resolve({});
        }
    }
};

}  // namespace

// Each test builds its own Fixture or plain values, so no state passes from one slot to the next.
class MessageSearchTest : public QObject {
    Q_OBJECT
private slots:
    // Typing only starts calls once the text has been still for 350 ms;
    // every keystroke restarts the wait.
    void debounce_data() {
        QTest::addColumn<QStringList>("steps");  // "text@ms": set text, then advance
        QTest::addColumn<QStringList>("keywords");
        QTest::newRow("still for 349 ms: nothing yet") << QStringList{"ab@349"} << QStringList{};
        QTest::newRow("still for 350 ms: one search")
            << QStringList{"ab@350"} << QStringList{"ab", "ab", "ab"};
        // The first text is replaced after 200 ms, short of the 350 it needs, so no call carries
        // "ab".
        QTest::newRow("ab then abc quickly: only abc")
            << QStringList{"ab@200", "abc@350"} << QStringList{"abc", "abc", "abc"};
        // 900 ms pass in all, but no more than 300 after any one change, so nothing is sent.
        QTest::newRow("each keystroke restarts the wait")
            << QStringList{"a@300", "ab@300", "abc@300"} << QStringList{};
        QTest::newRow("trimmed before searching")
            << QStringList{"  ab  @350"} << QStringList{"ab", "ab", "ab"};
        QTest::newRow("white space only never searches")
            << QStringList{"   @1000"} << QStringList{};
        // The second step has no text before the '@' and so empties the field; the 1000 ms that
        // follow would otherwise be ample for "ab" to start.
        QTest::newRow("cleared before the wait ends")
            << QStringList{"ab@200", "@1000"} << QStringList{};
    }
    void debounce() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, keywords);
        Fixture f;
        for (const QString& step : steps) {
            // Splits at the last '@': "ab@349" gives the text "ab" and 349 ms, while "@1000" gives
            // an empty text.
            const qsizetype at = step.lastIndexOf('@');
            f.search->setQuery(step.left(at));
            f.clock.advance(step.mid(at + 1).toLongLong());
        }
        QStringList made;
        for (const auto& c : f.api->searchCalls) made.append(c->keyword);
        QCOMPARE(made, keywords);
    }

    // The trimmed query and the searching flag must be there right after setQuery, before the
    // clock has moved at all.
    void searchingShowsAtOnceAndEndsWithTheHits() {
        Fixture f(2);
        f.search->setQuery(" Hi ");
        QCOMPARE(f.search->state().query, QStringLiteral("Hi"));
        QVERIFY(f.search->state().searching);
        f.clock.advance(350);
        QCOMPARE(f.api->searchCalls.size(), 2);
        QCOMPARE(f.api->searchCalls[0]->user, std::optional<QString>(kMe));
        // One of two answers is in, so the flag must stay up. Once both are in, "b" leads because
        // it is 1 ms newer, although its conversation comes second in the list.
        f.api->searchCalls[0]->result.resolve({msg("a", kBase)});
        QVERIFY(f.search->state().searching);  // the batch is not over yet
        f.api->searchCalls[1]->result.resolve({msg("b", kBase + 1)});
        QVERIFY(!f.search->state().searching);
        QCOMPARE(ids(f.search->state().hits), (QStringList{"b", "a"}));
    }

    // 14 conversations make batches of 6, 6 and 2. Each round records how many calls wait, then
    // answers them all, which starts the next batch; the loop ends when an answer starts nothing
    // more.
    void runsAtMostSixAtATimeInListOrder() {
        Fixture f(14);
        f.search->setQuery("x");
        f.clock.advance(350);
        QList<int> batches;
        QStringList targets;
        while (f.inFlight() > 0) {
            batches.append(f.inFlight());
            f.answerAllEmpty();
        }
        // The calls were recorded in the order they were made, so comparing their targets with the
        // list shows that no conversation is skipped, repeated or asked out of turn.
        for (const auto& c : f.api->searchCalls) targets.append(c->targetId);
        QCOMPARE(batches, (QList<int>{6, 6, 2}));
        QStringList expected;
        for (const auto& c : f.list) expected.append(c.targetId);
        QCOMPARE(targets, expected);
        QVERIFY(!f.search->state().searching);
    }

    // With no conversation to ask there is no answer to wait for, yet the searching flag must
    // still drop once the wait is over. The query stays in the state.
    void emptyListEndsTheSearchWithNoHits() {
        Fixture f(0);
        f.search->setQuery("x");
        f.clock.advance(350);
        QCOMPARE(f.api->searchCalls.size(), 0);
        QCOMPARE(f.search->state(), (MsgSearchState{"x", false, {}}));
    }

    // Clearing the field while a search runs shows the list at once; the late
    // answer is never applied, and no further batch starts.
    void clearingDropsTheRunningSearch() {
        // Eight conversations leave two for a second batch, so a search that ran on after being
        // cleared would show up as more than six calls.
        Fixture f(8);
        f.search->setQuery("x");
        f.clock.advance(350);
        QCOMPARE(f.inFlight(), 6);
        f.search->setQuery("");
        QCOMPARE(f.search->state(), MsgSearchState{});
        for (const auto& c : f.api->searchCalls) c->result.resolve({msg("late", kBase)});
        QCOMPARE(f.search->state(), MsgSearchState{});
        QCOMPARE(f.api->searchCalls.size(), 6);
    }

    // A newer text overtakes a running search: only the newer one writes,
    // even when the older one's answers come last.
    void onlyTheNewestSearchWrites() {
        Fixture f(2);
        f.search->setQuery("old");
        f.clock.advance(350);
        // Keeps hold of the first two calls. The newer search adds its own behind them, at indexes
        // 2 and 3.
        auto oldCalls = f.api->searchCalls;
        f.search->setQuery("new");
        QVERIFY(f.search->state().searching);
        f.clock.advance(350);
        QCOMPARE(f.api->searchCalls.size(), 4);
        f.api->searchCalls[2]->result.resolve({msg("new-hit", kBase)});
        f.api->searchCalls[3]->result.resolve({});
        QCOMPARE(ids(f.search->state().hits), QStringList{"new-hit"});
        // The old hits are 5 ms newer than the new one, so they would come out on top if they were
        // merged by mistake.
        for (const auto& c : oldCalls) c->result.resolve({msg("old-hit", kBase + 5)});
        QCOMPARE(f.search->state().query, QStringLiteral("new"));
        QCOMPARE(ids(f.search->state().hits), QStringList{"new-hit"});
    }

    // Typing on while a search runs: the newer text supersedes it at once,
    // before its own wait is over. The older answers, arriving inside that
    // wait, are never shown as final, and the spinner stays until the newer
    // search ends.
    void aNewerTextSupersedesTheRunningSearchAtOnce() {
        Fixture f(2);
        f.search->setQuery("ab");
        // The call starts at 350 ms; the extra 50 make sure the search is already running when the
        // text changes.
        f.clock.advance(400);
        const auto abCalls = f.api->searchCalls;
        QCOMPARE(abCalls.size(), 2);
        f.search->setQuery("abc");
        for (const auto& c : abCalls) c->result.resolve({msg("ab-hit", kBase)});
        QCOMPARE(f.search->state().query, QStringLiteral("abc"));
        QVERIFY(f.search->state().searching);
        // The wait for "abc" counts from its own setQuery. After 349 ms there are still just the
        // two old calls, and the next millisecond brings the two new ones.
        f.clock.advance(349);
        QVERIFY(f.search->state().searching);
        QCOMPARE(f.api->searchCalls.size(), 2);

        f.clock.advance(1);
        QCOMPARE(f.api->searchCalls.size(), 4);
        QVERIFY(f.search->state().searching);
        f.api->searchCalls[2]->result.resolve({msg("abc-hit", kBase)});
        f.api->searchCalls[3]->result.resolve({});
        QCOMPARE(f.search->state().query, QStringLiteral("abc"));
        QVERIFY(!f.search->state().searching);
        QCOMPARE(ids(f.search->state().hits), QStringList{"abc-hit"});
    }

    // What one conversation's answer contributes.
    void hitsOfOneSearch() {
        // Three conversations answer in three ways: with usable and unusable messages, as a group,
        // and with an error. The sort runs across all of them, not within one conversation.
        Fixture f(3);
        f.list[1].isGroup = true;
        f.search->setQuery("x");
        f.clock.advance(350);
        // Its time is the newest of all, so it would be the first hit if revoked messages were let
        // through.
        Message revoked = msg("revoked", kBase + 9);
        revoked.isRevoked = true;
        Message fromWang = msg("wang", kBase + 3, "x wang");
        fromWang.raw = QJsonObject{{"sender", QJsonObject{{"nickname", "小王"}}}};
        f.api->searchCalls[0]->result.resolve(
            {msg("undated", std::nullopt), revoked, msg("old", kBase + 1)});
        f.api->searchCalls[1]->result.resolve(
            {fromWang, msg("pic", kBase + 2, "/uploads/a.png", MessageType::image)});
        // One failed conversation must not cost the hits of the other two or leave the search
        // hanging.
        f.api->searchCalls[2]->result.fail(std::make_exception_ptr(std::runtime_error("down")));
        const auto& hits = f.search->state().hits;
        // Newest first; no time counts as the oldest; revoked ones and the
        // failed conversation give nothing.
        QCOMPARE(ids(hits), (QStringList{"wang", "pic", "old", "undated"}));
        QCOMPARE(hits[0].senderName, std::optional<QString>("小王"));
        QCOMPARE(hits[0].conversation.targetId, QStringLiteral("t1"));
        // An image's content is its path; the hit shows the label for its type instead.
        QCOMPARE(hits[1].preview, QStringLiteral("[图片]"));
    }

    // What the user deleted from a chat is no hit, in that chat only.
    void aDeletedMessageIsNoHit() {
        // Both conversations hold a message with the id "gone", but it was deleted in t0 alone.
        // The one from t1 stays and, at kBase + 2, comes ahead of "kept" at kBase + 1.
        Fixture f(2);
        f.deleted.insert("t0", {"gone"});
        f.search->setQuery("x");
        f.clock.advance(350);
        f.api->searchCalls[0]->result.resolve({msg("gone", kBase), msg("kept", kBase + 1)});
        f.api->searchCalls[1]->result.resolve({msg("gone", kBase + 2)});
        QCOMPARE(ids(f.search->state().hits), (QStringList{"gone", "kept"}));
        QCOMPARE(f.search->state().hits[0].conversation.targetId, QStringLiteral("t1"));
    }

    void hitLine_data() {
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("line");
        QTest::newRow("group member") << true << false << "小王"
                                      << "小王：hi";
        // Being one's own message wins over the sender's name: the name is set here, yet the line
        // starts with "我".
        QTest::newRow("own message in a group") << true << true << "小王"
                                                << "我：hi";
        QTest::newRow("own message in a private chat") << false << true << ""
                                                       << "我：hi";
        QTest::newRow("private peer") << false << false << "小王"
                                      << "hi";
        // Without a name the prefix goes altogether, so no lone colon is left in front of the
        // text.
        QTest::newRow("group member without a name") << true << false << ""
                                                     << "hi";
    }
    void hitLine() {
        QFETCH(bool, group);
        QFETCH(bool, mine);
        QFETCH(QString, sender);
        QFETCH(QString, line);
        MsgSearchHit hit;
        hit.conversation.isGroup = group;
        hit.message.isMine = mine;
        hit.preview = "hi";
        // An empty cell stands for no sender, so the optional stays unset rather than holding an
        // empty string.
        if (!sender.isEmpty()) hit.senderName = sender;
        // The namespace is needed: inside this class the plain name finds the test slot itself,
        // not the function under test.
        QCOMPARE(talvek::hitLine(hit), line);
    }

    void senderName_data() {
        QTest::addColumn<QJsonObject>("raw");
        QTest::addColumn<QString>("name");  // "" for none
        QTest::newRow("nickname first")
            << QJsonObject{{"sender", QJsonObject{{"nickname", "Nick"}, {"name", "Name"}}}}
            << "Nick";
        QTest::newRow("name without nickname")
            << QJsonObject{{"sender", QJsonObject{{"name", "Name"}}}} << "Name";
        QTest::newRow("empty nickname")
            << QJsonObject{{"sender", QJsonObject{{"nickname", ""}}}} << "";
        QTest::newRow("sender is no object") << QJsonObject{{"sender", "Nick"}} << "";
        QTest::newRow("no sender") << QJsonObject{{"nickname", "Nick"}} << "";
    }
    void senderName() {
        QFETCH(QJsonObject, raw);
        QFETCH(QString, name);
        const auto got = senderNameFromJson(raw);
        QCOMPARE(got.value_or(QString()), name);
        // value_or alone can't tell a missing name from an empty one. This line demands that an
        // empty nickname gives no value at all.
        QCOMPARE(got.has_value(), !name.isEmpty());
    }

    // The global search shows a sticker's content; the history search shows
    // "[表情]" and can find it by that word.
    void previews_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("global");
        QTest::addColumn<QString>("history");
        // The type travels through the table as an int, and previews() casts it back to
        // MessageType.
        const auto row = [](const char* name, MessageType t, const char* global,
                            const char* history) {
            QTest::newRow(name) << int(t) << QString(global) << QString(history);
        };
        row("text", MessageType::text, "body", "body");
        row("image", MessageType::image, "[图片]", "[图片]");
        row("voice", MessageType::voice, "[语音]", "[语音]");
        row("video", MessageType::video, "[视频]", "[视频]");
        row("file", MessageType::file, "[文件]", "[文件]");
        row("sticker", MessageType::sticker, "body", "[表情]");
    }
    void previews() {
        QFETCH(int, type);
        QFETCH(QString, global);
        QFETCH(QString, history);
        const Message m = msg("m", kBase, "body", MessageType(type));
        QCOMPARE(searchPreviewOf(m), global);
        QCOMPARE(messagePreview(m), history);
        // The preview itself serves as the query, so for a sticker the word "[表情]" has to find a
        // message whose content is "body".
        QCOMPARE(historyMatches({m}, history, messagePreview).size(), 1);
    }

    // Start and length count UTF-16 units of the text as given, not of its lower-cased form.
    void highlight_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("start");  // -1 for none
        QTest::addColumn<int>("length");
        QTest::newRow("plain") << "hello world"
                               << "world" << 6 << 5;
        QTest::newRow("case ignored both ways") << "Hello WORLD"
                                                << "wOrLd" << 6 << 5;
        QTest::newRow("query trimmed") << "hello"
                                       << "  ell " << 1 << 3;
        QTest::newRow("first occurrence") << "abab"
                                          << "b" << 1 << 1;
        QTest::newRow("chinese") << "今天吃饭了吗"
                                 << "吃饭" << 2 << 2;
        QTest::newRow("empty query") << "hello"
                                     << "  " << -1 << 0;
        QTest::newRow("no occurrence") << "hello"
                                       << "xyz" << -1 << 0;
        // "İ" lower-cases to two code units: the run still covers the
        // characters that matched.
        QTest::newRow("longer when lower-cased, after it") << QString("İİx") << "x" << 2 << 1;
        QTest::newRow("longer when lower-cased, the letter itself")
            << QString("aİb") << "İb" << 1 << 2;
        // The emoji takes two units, a surrogate pair, so "Ab" starts at 2 and not at 1.
        QTest::newRow("outside the basic plane") << QString("😀Ab") << "ab" << 2 << 2;
    }
    void highlight() {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(int, start);
        QFETCH(int, length);
        const auto range = highlightRange(text, query);
        if (start < 0) {
            QVERIFY(!range);
            return;
        }
        QVERIFY(range);
        // Checked before the exact values because a caller may cut the text with this range, which
        // must therefore end within it.
        QVERIFY(range->start + range->length <= text.size());
        QCOMPARE(range->start, qsizetype(start));
        QCOMPARE(range->length, qsizetype(length));
    }

    void titleMatches_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("targets");
        QTest::newRow("title, case ignored") << "ALICE" << QStringList{"alice-id"};
        QTest::newRow("no title: the target id") << "bare" << QStringList{"bare-id"};
        // "i" is in the title "Alice", in the target id "bare-id" and in the title "Devs in
        // group", so all three match and must keep their order.
        QTest::newRow("in list order") << "i" << QStringList{"alice-id", "bare-id", "dev"};
        QTest::newRow("nothing") << "zzz" << QStringList{};
    }
    void titleMatches() {
        QFETCH(QString, query);
        QFETCH(QStringList, targets);
        Conversation alice = conv("alice-id");
        alice.title = "Alice";
        Conversation bare = conv("bare-id");
        // Without a title, matching falls back to the target id.
        bare.title.reset();
        Conversation group = conv("dev", true);
        group.title = "Devs in group";
        QStringList got;
        for (const auto& c : talvek::titleMatches({alice, bare, group}, query))
            got.append(c.targetId);
        QCOMPARE(got, targets);
    }

    void historyMatchesFiltersAndSorts() {
        Message revoked = msg("revoked", kBase + 9, "Hello there");
        revoked.isRevoked = true;
        // Of the four that contain "hello" in some case, the revoked one drops out though it is
        // the newest. The others come newest first: "c" at +5, "a" at +1, then "b" without a time.
        const QList<Message> loaded{msg("a", kBase + 1, "hello"), msg("b", std::nullopt, "HELLO"),
                                    revoked, msg("c", kBase + 5, "say Hello"),
                                    msg("d", kBase + 7, "bye")};
        QStringList got;
        for (const auto& m : historyMatches(loaded, "  heLLo ", messagePreview)) got.append(m.id);
        QCOMPARE(got, (QStringList{"c", "a", "b"}));
        // A query of white space gives nothing, not the whole history as an empty substring would.
        QVERIFY(historyMatches(loaded, "   ", messagePreview).isEmpty());
    }
};

QTEST_GUILESS_MAIN(MessageSearchTest)
#include "message_search_test.moc"
