/*
 * Checks how avatars are worked out and drawn: URL resolution, initials and colours, collage
 * geometry, the choice between picture, collage and fallback, and the image cache behind them,
 * with small checks of the official badge and count capsule. Tests that build avatars share one
 * Graph whose image cache and group API are overridden, so a test steers them by seeding the
 * cache, by preparing replies, or by settling a pending call by hand. After settling a group call
 * or invalidating a group, a test flushes the graph before it looks at the avatar again. Picture
 * loads finish through the event loop, so those tests wait.
 */
#include <QtTest>

#include <QBuffer>
#include <QPainter>

#include "core/graph/graph.h"
#include "shared_ui/avatar.h"
#include "shared_ui/count_capsule.h"
#include "shared_ui/image_cache.h"
#include "shared_ui/official_badge.h"
#include "shared_ui/theme.h"
#include "state/contacts_providers.h"
#include "state/groups_providers.h"
#include "support/fake_group_api.h"

#include "quiet_offscreen.h"

using namespace talvek;

namespace {

// Encodes a plain one-colour image in memory. The buffer writes straight into `bytes`, which is
// declared first and so outlives it.
QByteArray pngBytes(QSize size, QColor color) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Wraps the PNG as a data URL, so a test can go through the cache's loading path without a
// network.
QString dataUrl(const QByteArray& png) {
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

// Sets just the id and name and leaves the other fields at their defaults, so a test can predict a
// tile's colour from the name.
GroupMemberBrief member(const QString& id, const QString& name) {
    GroupMemberBrief b;
    b.id = id;
    b.name = name;
    return b;
}

}  // namespace

class AvatarTest : public QObject {
    Q_OBJECT

    std::shared_ptr<ImageCache> cache = std::make_shared<ImageCache>(QStringLiteral("-"));
    // The same object is handed to the graph as its GroupApi. The test keeps the concrete type so
    // it can prepare replies and inspect the recorded calls.
    std::shared_ptr<test::FakeGroupApi> groups;
    std::unique_ptr<Graph> graph;

private slots:
    // Runs once, before the first test function and before any widget exists.
    void initTestCase() { talvek::test::quietOffscreen(); }

    // Runs before each test function and each data row, so cached pictures, recorded calls and the
    // download count never carry over. The fakes must exist before the graph that is built on
    // them.
    void init() {
        cache = std::make_shared<ImageCache>(QStringLiteral("-"));
        groups = std::make_shared<test::FakeGroupApi>();
        graph = std::make_unique<Graph>(std::vector<Override>{
            imageCacheProvider.overrideWithValue(cache),
            groupApiProvider.overrideWithValue(std::shared_ptr<GroupApi>(groups)),
        });
    }
    // The graph goes first, so calls still pending, such as the one for "gx", are failed when its
    // providers are already gone. In the other order the failures would arrive in a live graph.
    void cleanup() {
        graph.reset();
        groups->failAllPending();
    }

    void resolvesReferences_data() {
        QTest::addColumn<QString>("reference");
        // A QString column can't carry an absent optional, so this flag tells the null row from
        // the empty one.
        QTest::addColumn<bool>("isNull");
        QTest::addColumn<QString>("expected");  // empty: none
        const QString base = QStringLiteral("https://im.example.com");
        QTest::newRow("null") << "" << true << "";
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("blank") << "   " << false << "";
        QTest::newRow("absolute, trimmed")
            << "  https://cdn.x/a.png " << false << "https://cdn.x/a.png";
        QTest::newRow("http") << "http://cdn.x/a.png" << false << "http://cdn.x/a.png";
        QTest::newRow("data uri") << "data:image/png;base64,AAAA" << false
                                  << "data:image/png;base64,AAAA";
        QTest::newRow("scheme-relative") << "//cdn.x/a.png" << false << "https://cdn.x/a.png";
        QTest::newRow("rooted path") << "/uploads/a.png" << false << base + "/uploads/a.png";
        QTest::newRow("bare path") << "uploads/a.png" << false << base + "/uploads/a.png";
        // The scheme is matched by case: in capitals it isn't recognised, and the whole text is
        // appended to the base like any relative path.
        QTest::newRow("capital scheme is a path")
            << "HTTPS://cdn.x/a.png" << false << base + "/HTTPS://cdn.x/a.png";
    }
    void resolvesReferences() {
        QFETCH(QString, reference);
        QFETCH(bool, isNull);
        QFETCH(QString, expected);
        // The base is passed with a trailing slash, unlike `base` in the rows. Both
        // "/uploads/a.png" and "uploads/a.png" must therefore join with exactly one slash.
        const auto got = resolveAvatarUrl(isNull ? std::nullopt : std::optional<QString>(reference),
                                          QStringLiteral("https://im.example.com/"));
        if (expected.isEmpty()) {
            QVERIFY(!got.has_value());
        } else {
            // If no URL came back, value_or turns that into an empty string, so the row fails with
            // a readable comparison instead of reading an empty optional.
            QCOMPARE(got.value_or(QString()), expected);
        }
    }

    void initialsAndColours_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<bool>("grey");
        QTest::newRow("latin lower case") << "alice"
                                          << "A" << false;
        QTest::newRow("han") << "  王小明"
                             << "王" << false;
        // Blank and empty names differ: the initial skips leading spaces and finds nothing in
        // both, but grey is expected for the empty name and not for one made of spaces.
        QTest::newRow("two spaces: ? on a palette colour") << "  "
                                                           << "?" << false;
        QTest::newRow("empty: ? on grey") << ""
                                          << "?" << true;
        // The thumb and its skin tone are two code points, four QChars in all. Taking the first
        // QChar or the first code point would cut the symbol apart; the flag below, a pair of
        // regional indicators, has the same trap.
        QTest::newRow("emoji with modifier") << "👍🏽 team"
                                             << "👍🏽" << false;
        QTest::newRow("combining mark") << "e\u0301lan"
                                        << "E\u0301" << false;
        QTest::newRow("flag") << "🇨🇳中国"
                              << "🇨🇳" << false;
    }
    void initialsAndColours() {
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QFETCH(bool, grey);
        QCOMPARE(avatar::initialOf(name), initial);
        const QColor c = avatar::colorFor(name);
        // Compares two booleans, so a palette name that turns grey fails just as an empty name
        // that doesn't.
        QCOMPARE(c == theme::kAvatarGrey, grey);
    }

    void colourIsStableAndSpread() {
        // The same name always has the same colour; many names use the
        // whole palette.
        QCOMPARE(avatar::colorFor(QStringLiteral("alice")),
                 avatar::colorFor(QStringLiteral("alice")));
        // Pins the hash to a polynomial in 31 over the character codes: 97*31*31 + 98*31 + 99 =
        // 93217 + 3038 + 99 = 96354. A different hash would give people new colours.
        QCOMPARE(avatar::stableHash(QStringLiteral("abc")), qint64(96354));
        QSet<QRgb> seen;
        for (int i = 0; i < 200; ++i)
            seen.insert(avatar::colorFor(QStringLiteral("user%1").arg(i)).rgb());
        // Exactly seven distinct colours must turn up among the 200 names, so adding or removing a
        // palette entry means changing this number.
        QCOMPARE(seen.size(), 7);
    }

    void collageLayout_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("rows");  // tiles per row, top first
        // In these rows an incomplete row goes on top: 3 is 1+2, 5 is 2+3 and 7 is 1+3+3. Up to
        // four tiles there are at most two in a row, beyond that three.
        QTest::newRow("1") << 1 << QList<int>{1};
        QTest::newRow("2: one row centred") << 2 << QList<int>{2};
        QTest::newRow("3: one above two") << 3 << QList<int>{1, 2};
        QTest::newRow("4: 2x2") << 4 << QList<int>{2, 2};
        QTest::newRow("5: two above three") << 5 << QList<int>{2, 3};
        QTest::newRow("7: one, three, three") << 7 << QList<int>{1, 3, 3};
        QTest::newRow("12: first nine") << 12 << QList<int>{3, 3, 3};
    }
    void collageLayout() {
        QFETCH(int, count);
        QFETCH(QList<int>, rows);
        const qreal side = 100;
        const QList<QRectF> tiles = avatar::collageTiles(count, side);
        QList<int> perRow;
        // Lies outside the square, so the first tile always opens a row. Without that,
        // perRow.last() would be called on an empty list.
        qreal lastTop = -1;
        for (const QRectF& t : tiles) {
            // A changed top edge starts a new row, which relies on the tiles coming row by row.
            // One is added to both sides because qFuzzyCompare is unreliable when a value is zero.
            if (!qFuzzyCompare(t.top() + 1, lastTop + 1)) {
                perRow << 0;
                lastTop = t.top();
            }
            ++perRow.last();
            QVERIFY(t.left() >= 0 && t.right() <= side && t.top() >= 0 && t.bottom() <= side);
        }
        QCOMPARE(perRow, rows);
        // Every row and the block of rows are centred.
        const qreal top = tiles.first().top();
        const qreal bottom = tiles.last().bottom();
        QVERIFY(qAbs(top - (side - bottom)) < 0.01);
        // perRow.first() - 1 is the index of the top row's last tile. For five tiles perRow is {2,
        // 3}, so the left margin of tiles[0] is compared with the right margin of tiles[1].
        QVERIFY(qAbs(tiles.first().left() - (side - tiles[perRow.first() - 1].right())) < 0.01);
    }

    void oneMemberFillsTheSquareLessTheGaps() {
        const QList<QRectF> tiles = avatar::collageTiles(1, 100);
        QCOMPARE(tiles.size(), 1);
        // A gap of 3 on both sides leaves 100 - 3 - 3 = 94.
        QCOMPARE(tiles[0], QRectF(3, 3, 94, 94));
    }

    void avatarChoosesWhatToShow() {
        groups->briefsReplies.insert(QStringLiteral("g4"), {member("1", "a"), member("2", "b"),
                                                            member("3", "c"), member("4", "d")});
        groups->briefsReplies.insert(QStringLiteral("g0"), {});
        const QByteArray png = pngBytes(QSize(8, 8), Qt::red);
        // Stored under the avatars' own decode width, so an avatar with this URL finds the picture
        // at once and needs no load.
        cache->insert(QStringLiteral("https://cdn.x/known.png"), QImage::fromData(png),
                      avatar::kDecodeWidth);

        Avatar person(*graph, QStringLiteral("bob"), std::nullopt, 20);
        QCOMPARE(person.shows(), AvatarPainter::Shows::fallback);
        // The 20 passed in is half the side, hence 40 by 40.
        QCOMPARE(person.size(), QSize(40, 40));
        Avatar noGroupId(*graph, QStringLiteral("team"), std::nullopt, 20, true);
        QCOMPARE(noGroupId.shows(), AvatarPainter::Shows::groupFallback);
        // The picture is already in the cache, yet the collage must win: with a usable group id
        // the members come before the group's own picture.
        Avatar collage(*graph, QStringLiteral("team"), QStringLiteral("https://cdn.x/known.png"),
                       20, true, QStringLiteral("g4"));
        QCOMPARE(collage.shows(), AvatarPainter::Shows::collage);
        Avatar emptyGroup(*graph, QStringLiteral("team"), std::nullopt, 20, true,
                          QStringLiteral("g0"));
        QCOMPARE(emptyGroup.shows(), AvatarPainter::Shows::groupFallback);
        // No reply is prepared for "gx", so its call stays pending and the icon stands in for the
        // collage.
        Avatar loadingGroup(*graph, QStringLiteral("team"), std::nullopt, 20, true,
                            QStringLiteral("gx"));
        QCOMPARE(loadingGroup.shows(), AvatarPainter::Shows::groupFallback);
        // The spaces around the URL must be trimmed before the lookup, or the cached picture would
        // be missed.
        Avatar cached(*graph, QStringLiteral("bob"), QStringLiteral(" https://cdn.x/known.png "),
                      20);
        QCOMPARE(cached.shows(), AvatarPainter::Shows::picture);
        // A blank group id is no group id: its own picture, and no call.
        Avatar blankId(*graph, QStringLiteral("team"), QStringLiteral("https://cdn.x/known.png"),
                       20, true, QStringLiteral("  "));
        QCOMPARE(blankId.shows(), AvatarPainter::Shows::picture);
        // Lists the group ids asked for, in order. The avatars without a group id, and the one
        // with a blank id, must add nothing here.
        QCOMPARE(test::FakeGroupApi::argumentsOf(groups->briefsCalls),
                 (QStringList{"g4", "g0", "gx"}));
    }

    void theCollageFollowsItsMembers() {
        Avatar avatar(*graph, QStringLiteral("team"), std::nullopt, 20, true, QStringLiteral("g"));
        auto* painter = avatar.findChild<AvatarPainter*>();
        // Attached before the reply is resolved, so the repaint it causes is counted.
        QSignalSpy repaint(painter, &AvatarPainter::changed);
        QCOMPARE(avatar.shows(), AvatarPainter::Shows::groupFallback);  // loading
        groups->briefsCalls.last()->result.resolve({member("1", "a"), member("2", "b")});
        graph->flush();
        QVERIFY(repaint.count() > 0);
        QCOMPARE(avatar.shows(), AvatarPainter::Shows::collage);
        QCOMPARE(painter->membersOf("g")->size(), 2);

        // A second avatar of the group draws from the loaded members.
        Avatar again(*graph, QStringLiteral("team"), std::nullopt, 30, true, QStringLiteral("g"));
        QCOMPARE(again.shows(), AvatarPainter::Shows::collage);
        // Still one call: the second avatar, though of another size, shares the members already
        // loaded for the group.
        QCOMPARE(groups->briefsCalls.size(), 1);

        // After a member change the collage is fetched again; a failure
        // shows the group icon.
        invalidateGroupData(*graph, QStringLiteral("g"));
        graph->flush();
        QCOMPARE(groups->briefsCalls.size(), 2);
        // last() is now the second fetch. Its failure must also discard the members loaded
        // earlier, so the old collage doesn't stay on screen.
        groups->briefsCalls.last()->result.fail(
            std::make_exception_ptr(std::runtime_error("offline")));
        graph->flush();
        QCOMPARE(avatar.shows(), AvatarPainter::Shows::groupFallback);
    }

    void theCollageDrawsEachMembersTile() {
        groups->briefsReplies.insert(QStringLiteral("g"), {member("1", "Ann"), member("2", "Bo")});
        Avatar avatar(*graph, QStringLiteral("team"), std::nullopt, 50, true, QStringLiteral("g"));
        avatar.shows();
        QImage image(100, 100, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        avatar.render(&image);
        // A half side of 50 makes the avatar 100 wide, so these tiles are in the same coordinates
        // as the image's pixels.
        const QList<QRectF> tiles = avatar::collageTiles(2, 100);
        // toPoint() rounds and may land just outside the tile; two pixels further in is surely
        // inside, and still near the corner.
        QCOMPARE(image.pixelColor(tiles[0].topLeft().toPoint() + QPoint(2, 2)),
                 avatar::colorFor("Ann"));
        QCOMPARE(image.pixelColor(tiles[1].topLeft().toPoint() + QPoint(2, 2)),
                 avatar::colorFor("Bo"));
        QCOMPARE(image.pixelColor(50, 5), theme::kAvatarCollage);  // above the one row
    }

    void pictureArrivesLaterAndFailuresKeepTheFallback() {
        const QString good = dataUrl(pngBytes(QSize(30, 10), Qt::blue));
        Avatar avatar(*graph, QStringLiteral("bob"), good, 14);
        QSignalSpy repaint(avatar.findChild<AvatarPainter*>(), &AvatarPainter::changed);
        // Until the first frame arrives the initial stands in.
        QCOMPARE(avatar.shows(), AvatarPainter::Shows::fallback);
        // Runs the event loop until the painter reports a change, for at most two seconds.
        QVERIFY(repaint.wait(2000));
        QCOMPARE(avatar.shows(), AvatarPainter::Shows::picture);

        // Four base64 characters hold three bytes, fewer than a PNG signature, so decoding must
        // fail.
        Avatar broken(*graph, QStringLiteral("bob"), QStringLiteral("data:image/png;base64,AAAA"),
                      14);
        QCOMPARE(broken.shows(), AvatarPainter::Shows::fallback);
        // A failed load leaves the avatar as it was, so there is no change to wait for; a fixed
        // pause gives the load time to end.
        QTest::qWait(50);
        QCOMPARE(broken.shows(), AvatarPainter::Shows::fallback);
    }

    void oneDownloadForManyViewers() {
        const QString url = dataUrl(pngBytes(QSize(4, 4), Qt::green));
        int delivered = 0;
        for (int i = 0; i < 3; ++i) {
            // All three requests are made before the event loop runs again, so the later ones must
            // join the download already under way.
            cache->load(url, 64, this, [&delivered](const CachedImage& img) {
                if (!img.isNull()) ++delivered;
            });
        }
        // Also keeps `delivered` alive until the three callbacks, which hold a reference to it,
        // have run.
        QTRY_COMPARE(delivered, 3);
        QCOMPARE(cache->downloadsStarted(), 1);
        // Now in memory: delivered at once.
        QVERIFY(cache->load(url, 64, this, [](const CachedImage&) {}));
        QCOMPARE(cache->cached(url, 64).originalSize, QSize(4, 4));
    }

    void decodeKeepsTheOriginalSize() {
        // The width is capped at 720 and the height follows: 2000 * 720 / 1000 = 1440. The size
        // before scaling is kept beside the image.
        const CachedImage img = ImageCache::decode(pngBytes(QSize(1000, 2000), Qt::gray), 720);
        QCOMPARE(img.originalSize, QSize(1000, 2000));
        QCOMPARE(img.image.width(), 720);
        QCOMPARE(img.image.height(), 1440);
    }

    void officialBadgeLeavesItsGap() {
        OfficialBadge badge;
        // The gap is part of the badge's own width, so a layout that adds spacing as well would
        // count it twice.
        QCOMPARE(badge.width(), OfficialBadge::kGap + OfficialBadge::capsuleSize().width());
        QVERIFY(OfficialBadge::capsuleSize().height() >= 15);
    }

    void countTexts_data() {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        // The casts are needed: Qt Test checks the type of each value against its column, and a
        // plain int doesn't match qint64.
        QTest::newRow("1") << qint64(1) << "1";
        QTest::newRow("99") << qint64(99) << "99";
        // 99 is the last count written out; from 100 on the text stays "99+".
        QTest::newRow("100") << qint64(100) << "99+";
        QTest::newRow("250") << qint64(250) << "99+";
    }
    void countTexts() {
        QFETCH(qint64, count);
        QFETCH(QString, text);
        QCOMPARE(ui::countText(count), text);
    }
};

// Supplies main() and runs the private slots. The class is declared in a .cpp file, so its moc
// output has to be included after it.
QTEST_MAIN(AvatarTest)
#include "avatar_test.moc"
