// The settings dialog: the navigation and its jumps, the account card
// (copying the number, signing out after a confirmation), the notification
// switches and the send key, the privacy switches on the service, clearing
// the picture cache, the version check; opened from the rail's menu button.

#include <QtTest>

#include <QClipboard>
#include <QComboBox>
#include <QDirIterator>
#include <QGuiApplication>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkDiskCache>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/home_shell.h"
#include "core/network/api_exception.h"
#include "core/storage/preference_store.h"
#include "core/utils/log_categories.h"
#include "features/home/views/side_rail.h"
#include "features/settings/views/account_card.h"
#include "features/settings/views/settings_dialog.h"
#include "features/settings/views/settings_rows.h"
#include "features/settings/views/settings_sections.h"
#include "shared_ui/dialog_overlay.h"
#include "shared_ui/icon_button.h"
#include "shared_ui/image_cache.h"
#include "shared_ui/spinner.h"
#include "shared_ui/theme.h"
#include "shared_ui/toast.h"
#include "shared_ui/toggle_switch.h"
#include "shared_ui/view_clock.h"
#include "state/settings_providers.h"
#include "support/fake_window_host.h"
#include "view_fixture.h"

#include "quiet_offscreen.h"

using namespace talvek;
using namespace talvek::test;

namespace {

// Lists the messages of the toasts visible under `window`; hidden ones are skipped. The tests
// compare the whole list, so an extra toast fails them just as a missing one does.
QStringList toasts(QWidget* window) {
    QStringList out;
    for (Toast* t : window->findChildren<Toast*>()) {
        if (t->isVisible()) out << t->message();
    }
    return out;
}

// Wraps the text in an ApiException and an exception_ptr, the form the fake calls take in fail().
// The text is read as UTF-8 because the tests pass Chinese literals.
std::exception_ptr failure(const char* text) {
    return std::make_exception_ptr(ApiException(QString::fromUtf8(text)));
}

// The five privacy switches, in their order.
QList<bool> switchValues(PrivacySection* privacy) {
    QList<bool> out;
    // The count is fixed here and again in the label test below; a sixth switch would not be read
    // until both loops are widened.
    for (int i = 0; i < 5; ++i) out << privacy->switchRow(i)->value();
    return out;
}

// The answer of a check that found a newer version. An empty `url` makes a release without a
// download, for which the update button is expected to stay hidden.
UpdateInfo found(const QString& version, const QString& notes, const QString& url) {
    UpdateInfo info;
    info.hasUpdate = true;
    info.latestVersion = version;
    info.releaseNotes = notes;
    info.downloadUrl = url;
    return info;
}

// What the files under `dir` take, and how many there are.
qint64 bytesIn(const QString& dir, int* count = nullptr) {
    qint64 bytes = 0;
    int files = 0;
    // Walks the subdirectories too, since the disk cache spreads its files over nested folders.
    // Directories themselves add neither bytes nor count.
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        bytes += it.nextFileInfo().size();
        ++files;
    }
    if (count) *count = files;
    return bytes;
}

// Puts a picture file for each URL into the disk cache at `dir`, as a
// download would; returns what the files take on disk.
qint64 putOnDisk(const QString& dir, const QStringList& urls) {
    // This cache object lives only for the call; the files it writes stay behind in `dir` for an
    // ImageCache on the same directory to find.
    QNetworkDiskCache disk;
    disk.setCacheDirectory(dir);
    for (const QString& url : urls) {
        QNetworkCacheMetaData meta;
        meta.setUrl(QUrl(url));
        // prepare() returns null for metadata that is not to be saved, and the write below would
        // then have no device.
        meta.setSaveToDisk(true);
        meta.setRawHeaders({{"Content-Type", "image/png"}});
        meta.setExpirationDate(QDateTime::currentDateTime().addDays(1));
        QIODevice* file = disk.prepare(meta);
        // The payload is 20000 bytes a picture, but the cache stores its metadata in the same
        // file. Two URLs therefore take more than 40000 bytes, which is why the result is measured
        // on disk and not calculated.
        file->write(QByteArray(20000, 'p'));
        // The device from prepare() belongs to the cache, which finishes the file here; it must
        // not be deleted by the caller.
        disk.insert(file);
    }
    return bytesIn(dir);
}

// A user with just these three fields set. Without a `talvekId` there is no account number, and a
// test that wants the fallback sets `username` itself.
User someone(const QString& id, const QString& nickname, std::optional<QString> talvekId) {
    User u;
    u.id = id;
    u.nickname = nickname;
    u.talvekId = std::move(talvekId);
    return u;
}

// A signed-in window with the settings open over it.
struct Settings {
    // Declared before `window` and so destroyed after it: what was opened inside the window is
    // gone before the graph it was opened on.
    ViewFixture f;
    QWidget window;
    // Not owned. Tests that close the dialog and open it again must store the new pointer here
    // before using the helpers below.
    SettingsDialog* dialog = nullptr;

    // Pass std::nullopt for a window with nobody signed in. `more` goes to the fixture before the
    // dialog is opened, so the dialog is built on the overridden providers from the start.
    explicit Settings(std::optional<User> user = someone("u1", "Alice", QStringLiteral("8800123")),
                      std::vector<Override> more = {})
        : f({}, user, std::move(more)) {
        // Set before the dialog opens, so that views in this window run on the fixture's clock and
        // a test can move time on with f.clock.advance().
        setViewClock(&window, &f.clock);
        window.resize(1180, 760);
        window.show();
        // Asking for the controller and flushing settles the sign-in state first, so the dialog is
        // built for the given user and not updated to it later.
        f.graph->notifier(authControllerProvider);
        f.graph->flush();
        dialog = SettingsDialog::open(*f.graph, &window);
        // Lets the pending show and layout events through; sizes and scroll ranges measured by the
        // tests depend on them.
        QCoreApplication::processEvents();
    }
    // True for whichever overlay is open, a confirmation included, so it speaks for the settings
    // only once other dialogs are answered. The const_cast is there because openDialog() takes a
    // non-const widget.
    bool isOpen() const { return openDialog(const_cast<QWidget*>(&window)) != nullptr; }
    // Returns every highlighted item, not just the first, so comparing with a list of one also
    // proves that the previous highlight was taken away.
    QList<int> activeItems() const {
        QList<int> out;
        for (int i = 0; i < kSettingsSectionCount; ++i) {
            if (dialog->navItem(i)->isActive()) out << i;
        }
        return out;
    }
    int scrolled() const { return dialog->content()->verticalScrollBar()->value(); }
    // Where section `i`'s top is in the visible part of the list.
    int topInView(int i) const {
        // 0 is the upper edge of the viewport; a section scrolled past it gives a negative value.
        return dialog->section(i)->mapTo(dialog->content()->viewport(), QPoint(0, 0)).y();
    }
    // Moves a running scroll to its last moment instead of waiting for it: with a duration of 260,
    // setting the time to 260 applies the end value and stops the animation. Does nothing when no
    // scroll is running.
    void finishScroll() {
        QPropertyAnimation* anim = dialog->scrollAnimation();
        if (anim->state() == QAbstractAnimation::Running) anim->setCurrentTime(anim->duration());
    }
    // Answers the newest load, so one must have been sent; opening the dialog sends the first. The
    // flush carries the answer through the graph to the switches.
    void answerPrivacy(const QJsonObject& settings) {
        f.settingsApi->getCalls.last()->result.resolve(settings);
        f.graph->flush();
    }
    // Closes the dialog on top with `result`; in the sign-out test 0 cancels and 1 confirms. The
    // name check keeps it from closing the settings themselves when no confirmation came up. A
    // failing QVERIFY returns from this helper only, so the calling test is marked as failed but
    // runs on.
    void answerTopDialog(int result) {
        DialogOverlay* top = openDialog(&window);
        QVERIFY(top && top->objectName() != QStringLiteral("settingsOverlay"));
        top->done(result);
        QCoreApplication::processEvents();
    }
};

}  // namespace

// Tests that need the dialog build their own Settings, so windows, graphs and fake services are
// not shared between them and the order of the tests does not matter. A function ending in _data
// supplies the rows for the test of the same name.
class SettingsDialogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        talvek::test::quietOffscreen();
        initAssets();
    }

    void opensOnTheAccountWithEveryNavigationItem() {
        Settings s;
        QCOMPARE(s.dialog->size(), QSize(900, 620));
        QCOMPARE(s.activeItems(), QList<int>{0});
        QStringList labels;
        for (int i = 0; i < kSettingsSectionCount; ++i) labels << s.dialog->navItem(i)->text();
        // The last label carries the client's version. The same number is expected in the version
        // check and rail dot tests, so they have to change together.
        QCOMPARE(labels, (QStringList{"账号信息", "新消息通知", "快捷键", "隐私", "通用",
                                      "版本更新", "关于岚舟 1.4.13"}));
        QCOMPARE(s.scrolled(), 0);
    }

    void aSmallWindowGetsASmallerDialog() {
        Settings s;
        const auto fits = [&] {
            // The dialog's rectangle in window coordinates, so that its position counts as well as
            // its size.
            const QRect box(s.dialog->mapTo(&s.window, QPoint(0, 0)), s.dialog->size());
            return s.window.rect().contains(box);
        };
        s.window.resize(900, 600);
        QCoreApplication::processEvents();
        // The full height of 620 cannot fit into a window 600 high, so the dialog has to shrink
        // here.
        QVERIFY(s.dialog->height() < 600);
        QVERIFY(fits());
        s.window.resize(1180, 760);
        QCoreApplication::processEvents();
        // The smaller size must not stick: with room again, the dialog returns to its full size.
        QCOMPARE(s.dialog->size(), QSize(900, 620));
        QVERIFY(fits());
    }

    void aNavigationClickHighlightsAndScrollsTheSectionToTheTop_data() {
        QTest::addColumn<int>("index");
        // One row for each section, named after its index, so a new section is covered without a
        // change here.
        for (int i = 0; i < kSettingsSectionCount; ++i) QTest::addRow("%d", i) << i;
    }
    void aNavigationClickHighlightsAndScrollsTheSectionToTheTop() {
        QFETCH(int, index);
        Settings s;
        // Start from the far end, so every jump has a way to go.
        s.dialog->content()->verticalScrollBar()->setValue(
            index == 0 ? s.dialog->content()->verticalScrollBar()->maximum() : 0);
        QTest::mouseClick(s.dialog->navItem(index), Qt::LeftButton);
        QCOMPARE(s.activeItems(), QList<int>{index});
        QCOMPARE(s.dialog->activeSection(), index);
        // The scroll takes 260 ms; at its end the section's top is at the
        // top of the list (with the list's margin), as far as it can scroll.
        QCOMPARE(s.dialog->scrollAnimation()->duration(), 260);
        QCOMPARE(s.dialog->scrollAnimation()->state(), QAbstractAnimation::Running);
        s.finishScroll();
        const QScrollBar* bar = s.dialog->content()->verticalScrollBar();
        // This holds for every section, also for those near the end that the list cannot bring to
        // the top.
        QCOMPARE(s.scrolled(), s.dialog->scrollTargetFor(index));
        // A scroll that stopped at the maximum may leave the section lower in the view, so the
        // position is checked only when the list stopped short of its end. The 10 is the list's
        // margin.
        if (s.scrolled() < bar->maximum()) QCOMPARE(s.topInView(index), 10);
    }

    void scrollingByHandKeepsTheHighlight() {
        Settings s;
        // The load is answered before the jump, so the scroll target is worked out with the
        // switches in place and not with the loading state.
        s.answerPrivacy({});
        QTest::mouseClick(s.dialog->navItem(3), Qt::LeftButton);
        s.finishScroll();
        // The privacy section reaches the top of the view.
        QCOMPARE(s.topInView(3), 10);
        // The list is moved to both ends. A highlight that followed the scroll position would
        // leave item 3 at one of them.
        s.dialog->content()->verticalScrollBar()->setValue(0);
        QCOMPARE(s.activeItems(), QList<int>{3});
        s.dialog->content()->verticalScrollBar()->setValue(
            s.dialog->content()->verticalScrollBar()->maximum());
        QCOMPARE(s.activeItems(), QList<int>{3});
        // A later click moves it.
        QTest::mouseClick(s.dialog->navItem(1), Qt::LeftButton);
        QCOMPARE(s.activeItems(), QList<int>{1});
    }

    void theAccountCardShowsWhoIsSignedInAndCopiesTheNumber_data() {
        QTest::addColumn<std::optional<User>>("user");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        QTest::addRow("account number")
            << std::optional<User>(someone("u1", "Alice", "8800123")) << "Alice"
            << "8800123";
        // With neither nickname nor number, both the name and the number shown fall back to the
        // username.
        User byName = someone("u2", "", std::nullopt);
        byName.username = QStringLiteral("bob");
        QTest::addRow("username") << std::optional<User>(byName) << "bob"
                                  << "bob";
        // The id is empty as well, so nothing is left to show as the number, while the nickname
        // still gives the name.
        QTest::addRow("nothing to show")
            << std::optional<User>(someone("", "Carol", std::nullopt)) << "Carol"
            << "";
        QTest::addRow("nobody signed in") << std::optional<User>() << "未登录"
                                          << "";
    }
    void theAccountCardShowsWhoIsSignedInAndCopiesTheNumber() {
        QFETCH(std::optional<User>, user);
        QFETCH(QString, name);
        QFETCH(QString, number);
        Settings s(user);
        AccountCard* card = s.dialog->accountCard();
        QCOMPARE(card->shownName(), name);
        QCOMPARE(card->shownAccount(), number);
        // A known text goes in first, so the rows with an empty number prove something: the
        // clipboard must end up empty, not still holding "before".
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::mouseClick(card->copyButton(), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), number);
        // The toast is expected in every row, also when the copied text is empty.
        QCOMPARE(toasts(&s.window), QStringList{"已复制"});
    }

    void signingOutAsksFirstThenClearsTheChatAndSignsOut() {
        Settings s;
        QVERIFY(s.f.graph->read(authControllerProvider).loggedIn);
        // A conversation is selected so that signing out has something to clear; without it the
        // last check would pass on its own.
        s.f.graph->notifier(selectedConversationProvider)
            ->set(conversation(QStringLiteral("c1"), QStringLiteral("u9"), QStringLiteral("Zed")));

        // "取消" leaves everything as it was.
        QTest::mouseClick(s.dialog->accountCard()->logoutButton(), Qt::LeftButton);
        s.answerTopDialog(0);
        // The confirmation is closed by now, so the overlay still found is that of the settings.
        QVERIFY(s.isOpen());
        QVERIFY(s.f.graph->read(authControllerProvider).loggedIn);
        QVERIFY(s.f.graph->read(selectedConversationProvider).has_value());

        QTest::mouseClick(s.dialog->accountCard()->logoutButton(), Qt::LeftButton);
        s.answerTopDialog(1);
        // Signing out may need several turns of the event loop, so this waits for it; the two
        // checks below rely on it being done.
        QTRY_VERIFY(!s.f.graph->read(authControllerProvider).loggedIn);
        QVERIFY(!s.isOpen());
        QVERIFY(!s.f.graph->read(selectedConversationProvider).has_value());
    }

    void theSendKeyFollowsTheDropDown() {
        Settings s;
        ShortcutSection* keys = s.dialog->shortcutSection();
        QCOMPARE(keys->sendKeyBox()->currentText(), QStringLiteral("Enter"));
        QCOMPARE(keys->sendRow()->description(), QStringLiteral("Enter 发送，Shift+Enter 换行"));
        // Setting the index does not emit activated(), which Qt keeps for a choice made by the
        // user. The test therefore sets the index and emits the signal itself. Index 0 is Enter,
        // index 1 Ctrl+Enter.
        keys->sendKeyBox()->setCurrentIndex(1);
        emit keys->sendKeyBox()->activated(1);
        s.f.graph->flush();
        QCOMPARE(keys->sendRow()->description(), QStringLiteral("Ctrl+Enter 发送，Enter 换行"));
        QCOMPARE(s.f.graph->read(appSettingsProvider).sendWithEnter, false);
        // This time the index is not set first. The box still stands at 1, so its text can return
        // to "Enter" only by following the stored setting.
        emit keys->sendKeyBox()->activated(0);
        s.f.graph->flush();
        QCOMPARE(keys->sendKeyBox()->currentText(), QStringLiteral("Enter"));
        QCOMPARE(s.f.graph->read(appSettingsProvider).sendWithEnter, true);
    }

    // The row shows what the picture files take on disk (decoded pictures
    // are not on disk). Clearing them runs off the interface thread: the
    // click comes back with the spinner turning, and the toast follows once
    // the files are gone.
    void clearingTheCacheForgetsThePicturesAndSaysSo() {
        QTemporaryDir disk;
        // Shared between the test and the dialog, so the test can look into the very cache that
        // the button clears.
        auto images = std::make_shared<ImageCache>(disk.path());
        const qint64 onDisk = putOnDisk(disk.path(), {"http://x/a.png", "http://x/b.png"});
        QImage picture(800, 600, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        // One picture is both in memory and on disk, the other on disk only, so the checks after
        // clearing cover both places.
        images->insert(QStringLiteral("http://x/a.png"), picture, 400);
        // A condition for the size check below: if memory held no more than the files, a row
        // showing the wrong one of the two could go unnoticed. The picture has 800 × 600 × 4 =
        // 1920000 bytes before insertion, the files about 20000 each.
        QVERIFY(images->memoryBytes() > onDisk);
        Settings s(someone("u1", "Alice", QStringLiteral("8800123")),
                   {imageCacheProvider.overrideWithValue(images)});
        GeneralSection* general = s.dialog->generalSection();
        // Waits, because the size need not be known yet when the dialog opens.
        QTRY_COMPARE(general->shownSize(), formatByteSize(onDisk));

        general->clearRow()->actionButton()->click();
        // No events are processed between the click and these two checks, so they see the row
        // while the clearing has not yet been reported as done.
        QVERIFY(general->isClearing());
        QVERIFY(general->findChild<ui::Spinner*>()->isVisibleTo(general));
        QTRY_COMPARE(toasts(&s.window), QStringList{"缓存已清理"});
        QVERIFY(!general->isClearing());
        QVERIFY(images->cached(QStringLiteral("http://x/a.png"), 400).isNull());
        QVERIFY(!images->holdsFile(QStringLiteral("http://x/b.png")));
        // Starts at -1 so that the 0 below must come from bytesIn(). The count is checked besides
        // the bytes because empty files would also add up to 0 bytes.
        int left = -1;
        QCOMPARE(bytesIn(disk.path(), &left), 0);
        QCOMPARE(left, 0);
        QTRY_COMPARE(general->shownSize(), QStringLiteral("0 B"));
    }

    void sizesReadAsPeopleReadThem_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addRow("nothing") << qint64(0) << "0 B";
        QTest::addRow("bytes") << qint64(512) << "512 B";
        // From 1024 on the number has one decimal; below that, bytes are shown whole.
        QTest::addRow("one kilobyte") << qint64(1024) << "1.0 KB";
        QTest::addRow("kilobytes") << qint64(1536) << "1.5 KB";
        // 13002342 / 1048576 is just under 12.4, and rounds to it.
        QTest::addRow("megabytes") << qint64(13002342) << "12.4 MB";
        // 1048575 / 1024 is 1023.999, which one decimal would turn into "1024.0 KB". The rounded
        // value has to decide the unit, so this reads as 1.0 MB.
        QTest::addRow("just under a megabyte") << qint64(1048575) << "1.0 MB";
        // The first factor is a qint64, so the product 3221225472 is calculated in 64 bits; it
        // does not fit into a 32-bit int.
        QTest::addRow("gigabytes") << qint64(3) * 1024 * 1024 * 1024 << "3.0 GB";
    }
    void sizesReadAsPeopleReadThem() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(formatByteSize(bytes), text);
    }

    void detailAndSoundWorkOnlyWhileNotificationsAreOn() {
        Settings s;
        NotificationSection* n = s.dialog->notificationSection();
        QCOMPARE(n->notifyRow()->value(), true);
        // The sound off first; then notifications off.
        QTest::mouseClick(n->soundRow()->toggle(), Qt::LeftButton);
        QCOMPARE(s.f.graph->read(appSettingsProvider).notifySound, false);
        QTest::mouseClick(n->notifyRow()->toggle(), Qt::LeftButton);
        // Kept whole, so the comparison after the ignored clicks covers the settings together and
        // not just the two switches.
        const AppSettings off = s.f.graph->read(appSettingsProvider);
        QCOMPARE(off.notify, false);
        // Disabled, the two keep their values and ignore clicks.
        QVERIFY(!n->detailRow()->toggle()->isEnabled());
        QVERIFY(!n->soundRow()->toggle()->isEnabled());
        QCOMPARE(n->detailRow()->value(), true);
        QCOMPARE(n->soundRow()->value(), false);
        QTest::mouseClick(n->detailRow()->toggle(), Qt::LeftButton);
        // A row also flips when it is clicked outside its switch, so a disabled row has to ignore
        // both ways.
        QTest::mouseClick(n->detailRow(), Qt::LeftButton);
        QCOMPARE(s.f.graph->read(appSettingsProvider), off);
        // On again, they work again; a click anywhere on a row flips it.
        QTest::mouseClick(n->notifyRow(), Qt::LeftButton, {}, QPoint(40, 20));
        QVERIFY(n->detailRow()->toggle()->isEnabled());
        QTest::mouseClick(n->detailRow(), Qt::LeftButton, {}, QPoint(40, 20));
        // The sound was switched off before notifications were, and it is still off now: turning
        // notifications off and on resets neither of the dependent values.
        const AppSettings now = s.f.graph->read(appSettingsProvider);
        QCOMPARE(now.notify, true);
        QCOMPARE(now.notifyDetail, false);
        QCOMPARE(now.notifySound, false);
        QCOMPARE(n->detailRow()->value(), false);
    }

    void privacyLoadsWithDefaultsForWhatIsMissing() {
        Settings s;
        PrivacySection* privacy = s.dialog->privacySection();
        QCOMPARE(privacy->shows(), PrivacySection::Shows::loading);
        // Opening the dialog is enough to send the load; no click or scroll is needed.
        QCOMPARE(s.f.settingsApi->getCalls.size(), 1);
        // No searchByGroup (off by default); a text "true" is no boolean,
        // so the default (on) holds; searchByPhone off as stored.
        s.answerPrivacy({{"searchByPhone", false},
                         {"showOnlineStatus", "true"},
                         {"friendRequestNeedVerify", false},
                         {"somethingElse", 3}});
        QCOMPARE(privacy->shows(), PrivacySection::Shows::switches);
        // In order: phone is false as stored, the second key is missing and defaults to true,
        // group is missing and defaults to false, verification is false as stored, and the online
        // status falls back to true because its value is text. The unknown key has no effect.
        QCOMPARE(switchValues(privacy), (QList<bool>{false, true, false, false, true}));
        QStringList labels;
        for (int i = 0; i < 5; ++i) labels << privacy->switchRow(i)->label();
        QCOMPARE(labels,
                 (QStringList{"允许通过手机号找到我", "允许通过岚舟号找到我", "允许通过群聊找到我",
                              "加我为好友时需要验证", "向好友展示在线状态"}));
    }

    void aFailedLoadOffersARetry() {
        Settings s;
        PrivacySection* privacy = s.dialog->privacySection();
        s.f.settingsApi->getCalls.last()->result.fail(failure("网络连接失败"));
        s.f.graph->flush();
        QCOMPARE(privacy->shows(), PrivacySection::Shows::error);
        QVERIFY(privacy->retryButton()->isVisibleTo(s.dialog));
        QTest::mouseClick(privacy->retryButton(), Qt::LeftButton);
        s.f.graph->flush();
        // The retry sends a second request, and the section goes back to loading instead of
        // keeping the error until the answer arrives.
        QCOMPARE(s.f.settingsApi->getCalls.size(), 2);
        QCOMPARE(privacy->shows(), PrivacySection::Shows::loading);
        s.answerPrivacy({{"searchByGroup", true}});
        QCOMPARE(privacy->shows(), PrivacySection::Shows::switches);
        // Only the group switch was in the answer; the other four are on by default, so all five
        // are on.
        QCOMPARE(switchValues(privacy), (QList<bool>{true, true, true, true, true}));
    }

    void aPrivacySwitchMovesAtOnceAndBackWhenRefused_data() {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QJsonObject>("answer");
        // What the phone switch shows once the service has answered. It starts on and the click
        // turns it off, so true means that it went back.
        QTest::addColumn<bool>("finally");
        // The group switch is off by default, so finding it on afterwards shows that the returned
        // settings were taken over, not just the key that was sent.
        QTest::addRow("accepted with the settings")
            << false << QJsonObject{{"searchByPhone", false}, {"searchByGroup", true}} << false;
        // An empty answer must not be read as settings with everything missing: the default would
        // turn the phone switch on again, but the clicked value has to stay.
        QTest::addRow("accepted without an answer") << false << QJsonObject{} << false;
        QTest::addRow("refused") << true << QJsonObject{} << true;
    }
    void aPrivacySwitchMovesAtOnceAndBackWhenRefused() {
        QFETCH(bool, refused);
        QFETCH(QJsonObject, answer);
        QFETCH(bool, finally);
        Settings s;
        PrivacySection* privacy = s.dialog->privacySection();
        // An empty object gives every switch its default, so the phone switch starts on.
        s.answerPrivacy({});
        SettingsSwitchRow* phone = privacy->switchRow(QStringLiteral("searchByPhone"));
        QCOMPARE(phone->value(), true);
        QTest::mouseClick(phone->toggle(), Qt::LeftButton);
        s.f.graph->flush();
        // At once, before the service answers; only the one key is sent.
        QCOMPARE(phone->value(), false);
        QCOMPARE(s.f.settingsApi->updateCalls.size(), 1);
        QCOMPARE(s.f.settingsApi->updateCalls.last()->changes,
                 (QJsonObject{{"searchByPhone", false}}));
        if (refused) {
            s.f.settingsApi->updateCalls.last()->result.fail(failure("网络连接失败"));
        } else {
            s.f.settingsApi->updateCalls.last()->result.resolve(answer);
        }
        s.f.graph->flush();
        // Gives a toast the chance to appear before the list is compared; the accepted rows expect
        // none.
        QCoreApplication::processEvents();
        QCOMPARE(phone->value(), finally);
        QCOMPARE(toasts(&s.window),
                 refused ? QStringList{"设置保存失败，请检查网络"} : QStringList{});
        if (refused) {
            // toasts() returns only the texts, so the error style has to be read from the widget
            // itself.
            const auto shown = s.window.findChildren<Toast*>();
            QVERIFY(!shown.isEmpty() && shown.last()->isError());
        }
        if (answer.contains("searchByGroup")) {
            QCOMPARE(privacy->switchRow(QStringLiteral("searchByGroup"))->value(), true);
        }
    }

    void aRefusalAfterTheDialogClosedShowsNothing() {
        Settings s;
        s.answerPrivacy({});
        QTest::mouseClick(s.dialog->privacySection()->switchRow(0)->toggle(), Qt::LeftButton);
        // The dialog closes while the update is still unanswered, so the refusal arrives with no
        // view left to report it.
        s.dialog->close();
        QCoreApplication::processEvents();
        s.f.settingsApi->updateCalls.last()->result.fail(failure("网络连接失败"));
        s.f.graph->flush();
        // A late toast would come up here, so the empty list below is not just the result of
        // looking too early.
        QCoreApplication::processEvents();
        QCOMPARE(toasts(&s.window), QStringList{});
        // The state went back all the same.
        const auto state = s.f.graph->read(privacyProvider);
        // Switch 0 is searchByPhone, which was on before the click. The value is read from the
        // provider, as there is no dialog to ask.
        QCOMPARE(state.valueOrNull()->value("searchByPhone"), QJsonValue(true));
    }

    void theVersionCheck_data() {
        QTest::addColumn<UpdateInfo>("answer");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("notes");  // empty: no notes row
        QTest::addColumn<bool>("updateButton");
        // Only the version is set; hasUpdate keeps its default, which the test expects to count as
        // up to date.
        UpdateInfo latest;
        latest.latestVersion = QStringLiteral("1.4.13");
        QTest::addRow("up to date") << latest << "v1.4.13（已是最新）"
                                    << "当前已是最新版本"
                                    << "" << false;
        // The notes are trimmed at both ends only; the line break between the two sentences stays.
        QTest::addRow("newer with notes")
            << found("2.0.0", "  修复若干问题\n提升稳定性 \n", "https://x/TalvekSetup.exe")
            << "发现新版本 v2.0.0"
            << "发现新版本 v2.0.0"
            << "修复若干问题\n提升稳定性" << true;
        // Notes of nothing but white space are replaced by a fixed text, so the notes row still
        // appears. The empty URL leaves out the update button.
        QTest::addRow("newer, blank notes, no download")
            << found("2.0.1", "  \n ", "") << "发现新版本 v2.0.1"
            << "发现新版本 v2.0.1"
            << "暂无更新说明" << false;
    }
    void theVersionCheck() {
        QFETCH(UpdateInfo, answer);
        QFETCH(QString, status);
        QFETCH(QString, toast);
        QFETCH(QString, notes);
        QFETCH(bool, updateButton);
        Settings s;
        UpdateSection* update = s.dialog->updateSection();
        QCOMPARE(update->statusText(), QStringLiteral("v1.4.13"));
        QVERIFY(!update->notesRow()->isVisibleTo(s.dialog));
        // The version row ends the section as long as the notes row below it is hidden; both
        // change together when a version is found.
        QVERIFY(update->versionRow()->isLast());
        QTest::mouseClick(update->checkButton(), Qt::LeftButton);
        // While it runs the button gives way to a spinner: no second check.
        QVERIFY(update->isChecking());
        QVERIFY(!update->checkButton()->isVisibleTo(s.dialog));
        // The button is hidden, so the check is called directly. The one already running must make
        // this call end without a request, which leaves a single entry in `checks`.
        detach(update->checkVersion(), lcUi);
        QCOMPARE(s.f.updates->checks.size(), 1);

        s.f.updates->checks.last().resolve(answer);
        QCoreApplication::processEvents();
        QVERIFY(!update->isChecking());
        QVERIFY(update->checkButton()->isVisibleTo(s.dialog));
        QCOMPARE(update->statusText(), status);
        QCOMPARE(toasts(&s.window), QStringList{toast});
        QCOMPARE(update->notesRow()->isVisibleTo(s.dialog), !notes.isEmpty());
        QCOMPARE(update->versionRow()->isLast(), notes.isEmpty());

        // Both rows with a newer version expect a text in the notes row, if only the fixed one, so
        // `notes` being empty also means that nothing newer was found. The tag in the navigation
        // follows that.
        QCOMPARE(s.dialog->navItem(int(SettingsNav::update))->hasTag(), !notes.isEmpty());
        if (!notes.isEmpty()) QCOMPARE(update->notesRow()->description(), notes);
        QCOMPARE(update->updateButton()->isVisibleTo(s.dialog), updateButton);
        if (updateButton) {
            // The update dialog's hook: the click hands on what was found.
            QSignalSpy asked(s.dialog, &SettingsDialog::updateRequested);
            QTest::mouseClick(update->updateButton(), Qt::LeftButton);
            QCOMPARE(asked.size(), 1);
            QCOMPARE(asked.first().first().value<UpdateInfo>(), answer);
        }

        // A failed check says so and leaves what the last one found.
        s.f.clock.advance(1000);
        QTest::mouseClick(update->checkButton(), Qt::LeftButton);
        // A plain std::runtime_error, not an ApiException: the section has to cope with other
        // kinds of failure too.
        s.f.updates->checks.last().fail(std::make_exception_ptr(std::runtime_error("offline")));
        QCoreApplication::processEvents();
        QCOMPARE(update->statusText(), status);
        // The list holds the failure alone, so the toast of the first check must be gone by now.
        QCOMPARE(toasts(&s.window), QStringList{"检查更新失败，请稍后再试"});
        QVERIFY(s.window.findChildren<Toast*>().last()->isError());
        QCOMPARE(s.dialog->navItem(int(SettingsNav::update))->hasTag(), !notes.isEmpty());

        // What the check found goes with the dialog.
        s.dialog->close();
        QCoreApplication::processEvents();
        // Opened on the same graph, so a result kept there for the section would show again. The
        // plain version proves that the section starts afresh, unlike the rail's dot, which
        // outlasts the dialog.
        s.dialog = SettingsDialog::open(*s.f.graph, &s.window);
        QCOMPARE(s.dialog->updateSection()->statusText(), QStringLiteral("v1.4.13"));
        QVERIFY(!s.dialog->navItem(int(SettingsNav::update))->hasTag());
    }

    void aFailedFirstCheckKeepsTheVersion() {
        Settings s;
        UpdateSection* update = s.dialog->updateSection();
        QTest::mouseClick(update->checkButton(), Qt::LeftButton);
        // No earlier check has succeeded here, so the status has only the plain version to keep.
        s.f.updates->checks.last().fail(std::make_exception_ptr(std::runtime_error("offline")));
        QCoreApplication::processEvents();
        QCOMPARE(update->statusText(), QStringLiteral("v1.4.13"));
        QCOMPARE(toasts(&s.window), QStringList{"检查更新失败，请稍后再试"});
    }

    // Each instance slot has its own preference file: what the dialog sets
    // there is what the next start on that slot shows, and another slot keeps
    // its own.
    void settingsOutliveARestartAndBelongToTheirSlot() {
        // Declared outside the scopes below, so the files outlive the first window and are removed
        // when the test ends.
        QTemporaryDir slot0, slot1;
        const auto onSlot = [](const QTemporaryDir& dir) {
            // Opens a new store on each call, so a later window on the same slot gets its values
            // from the directory and not from an object still in memory.
            return std::vector<Override>{
                preferenceStoreProvider.overrideWithValue(PreferenceStore::open(dir.path()))};
        };
        {
            // The end of this scope stands for quitting. Nothing is saved explicitly, so both
            // changes must have reached the store's file by then.
            Settings s(someone("u1", "Alice", "1"), onSlot(slot0));
            QTest::mouseClick(s.dialog->notificationSection()->notifyRow()->toggle(),
                              Qt::LeftButton);
            emit s.dialog->shortcutSection()->sendKeyBox()->activated(1);
        }
        {
            // Runs after slot 0 was changed, so finding the defaults here shows that the two slots
            // do not mix.
            Settings other(someone("u2", "Bob", "2"), onSlot(slot1));
            QCOMPARE(other.dialog->notificationSection()->notifyRow()->value(), true);
            QCOMPARE(other.dialog->shortcutSection()->sendKeyBox()->currentText(),
                     QStringLiteral("Enter"));
        }
        Settings again(someone("u1", "Alice", "1"), onSlot(slot0));
        NotificationSection* n = again.dialog->notificationSection();
        QCOMPARE(n->notifyRow()->value(), false);
        QCOMPARE(n->detailRow()->value(), true);
        // There was no click in this window: the row has to be disabled from the stored setting
        // while the dialog is being built.
        QVERIFY(!n->detailRow()->toggle()->isEnabled());
        QCOMPARE(again.dialog->shortcutSection()->sendKeyBox()->currentText(),
                 QStringLiteral("Ctrl+Enter"));
        QCOMPARE(again.dialog->shortcutSection()->sendRow()->description(),
                 QStringLiteral("Ctrl+Enter 发送，Enter 换行"));
    }

    void theCloseButtonAndEscapeCloseIt() {
        Settings s;
        QTest::mouseClick(s.dialog->closeButton(), Qt::LeftButton);
        QVERIFY(!s.isOpen());
        // The keyboard starts in the dialog, so Escape reaches it.
        s.dialog = SettingsDialog::open(*s.f.graph, &s.window);
        // Fails as well when no widget has the focus, so the key press below has a widget to go
        // to.
        QVERIFY(s.dialog->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!s.isOpen());
    }

    void theRailMenuButtonOpensIt() {
        ViewFixture f({}, someone("u1", "Alice", QStringLiteral("8800123")));
        // Declared before the shell, which keeps a pointer to it, so that it is destroyed after
        // the shell.
        FakeWindowHost host;
        HomeShell shell(*f.graph, &host);
        shell.resize(1180, 760);
        shell.show();
        QTest::mouseClick(shell.sideRail()->menuButton(), Qt::LeftButton);
        DialogOverlay* top = openDialog(&shell);
        QVERIFY(top);
        // The same name that answerTopDialog() uses to tell the settings from a confirmation.
        QCOMPARE(top->objectName(), QStringLiteral("settingsOverlay"));
        QVERIFY(top->findChild<SettingsDialog*>());
    }

    // The menu button's dot says that a newer version is known: none before
    // any check, shown once a check found one (also after the dialog closed),
    // gone as soon as a check says the client is up to date; a failed check
    // changes nothing.
    void theRailDotShowsOnlyWhileANewerVersionIsKnown() {
        ViewFixture f({}, someone("u1", "Alice", QStringLiteral("8800123")));
        FakeWindowHost host;
        HomeShell shell(*f.graph, &host);
        shell.resize(1180, 760);
        shell.show();
        RailMenuButton* menu = shell.sideRail()->menuButton();
        QVERIFY(!menu->dot());
        UpdateInfo upToDate;
        upToDate.latestVersion = QStringLiteral("1.4.13");
        // The steps run in this order on one shell and build on each other. A failed check expects
        // no dot in the first step but a dot in the third, because the second has found 2.0.0 in
        // between; the fourth takes it away.
        const struct {
            std::optional<UpdateInfo> answer;  // none: the check fails
            bool dot;
        } checks[] = {
            {std::nullopt, false},
            {found("2.0.0", "", "https://x/TalvekSetup.exe"), true},
            {std::nullopt, true},
            {upToDate, false},
        };
        for (const auto& check : checks) {
            // Each step opens a new dialog through the rail, so what carries over between steps is
            // held outside the dialog.
            QTest::mouseClick(menu, Qt::LeftButton);
            auto* dialog = openDialog(&shell)->findChild<SettingsDialog*>();
            QVERIFY(dialog);
            QTest::mouseClick(dialog->updateSection()->checkButton(), Qt::LeftButton);
            if (check.answer) {
                f.updates->checks.last().resolve(*check.answer);
            } else {
                f.updates->checks.last().fail(std::make_exception_ptr(std::runtime_error("x")));
            }
            // Closed before the dot is checked, so the dot cannot depend on a dialog that is still
            // open.
            dialog->close();
            QCoreApplication::processEvents();
            f.graph->flush();
            QCOMPARE(menu->dot(), check.dot);
            // The dot is only drawn, so a screen reader learns of it through this text, which must
            // be empty again when the dot goes.
            QCOMPARE(menu->accessibleDescription(),
                     check.dot ? QStringLiteral("有新版本") : QString());
        }
    }
};

// Supplies main() with the application object the widgets need. The .moc include below it is
// required because the Q_OBJECT class is defined in a .cpp file and not in a header.
QTEST_MAIN(SettingsDialogTest)
#include "settings_dialog_test.moc"
