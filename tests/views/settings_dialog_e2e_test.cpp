// The settings dialog against the reference service, as a user would use it
// in a signed-in window: a privacy switch reaches the service (and comes back
// with an error toast when the service cannot be reached), clearing the
// picture cache takes its files off the disk, signing out returns to the
// login window with nothing of the account left, and the send key chosen in
// the dialog is the one the open chat obeys.

#include <QtTest>

#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

#include "app/chat_pane.h"
#include "app/home_shell.h"
#include "app/talvek_app.h"
#include "core/async/manual_clock.h"
#include "core/storage/preference_store.h"
#include "core/storage/token_storage.h"
#include "features/auth/views/login_page.h"
#include "features/chat/views/chat_message_model.h"
#include "features/chat/views/chat_view.h"
#include "features/chat/views/input_bar.h"
#include "features/conversations/views/conversation_list_model.h"
#include "features/conversations/views/conversation_list_pane.h"
#include "features/home/views/side_rail.h"
#include "features/settings/views/account_card.h"
#include "features/settings/views/settings_dialog.h"
#include "features/settings/views/settings_rows.h"
#include "features/settings/views/settings_sections.h"
#include "quiet_offscreen.h"
#include "shared_ui/dialog_overlay.h"
#include "shared_ui/image_cache.h"
#include "shared_ui/theme.h"
#include "shared_ui/toast.h"
#include "shared_ui/toggle_switch.h"
#include "shared_ui/view_clock.h"
#include "shell_lookups.h"
#include "shell_window.h"
#include "state/contacts_providers.h"
#include "state/conversations_providers.h"
#include "state/groups_providers.h"
#include "state/home_providers.h"
#include "state/platform_providers.h"
#include "state/session_providers.h"
#include "state/settings_providers.h"
#include "support/fake_window_host.h"
#include "support/reference_service.h"
#include "support/test_helpers.h"

using namespace talvek;
using talvek::test::ReferenceService;

namespace {

// Real milliseconds and an upper bound; a wait ends as soon as its condition holds.
constexpr int kWait = 15000;

// Bytes of the files under `dir`, and how many there are.
qint64 filesUnder(const QString& dir, int* count) {
    qint64 bytes = 0;
    *count = 0;
    // Hidden files and subdirectories count too, so nothing the cache leaves behind goes
    // unnoticed.
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += it.fileInfo().size();
        ++*count;
    }
    return bytes;
}

// Only the toasts visible now, by their text; an empty list therefore means that no message is on
// screen.
QStringList toasts(QWidget* window) {
    QStringList out;
    for (Toast* t : window->findChildren<Toast*>()) {
        if (t->isVisible()) out << t->message();
    }
    return out;
}

// A signed-in client window: the application root over its own graph, with
// the session stored as a restart finds it and a picture cache on its own
// disk directory. Toasts stay until the view clock is moved on.
struct Window {
    ReferenceService::Account account;
    // Declared before the cache and the graph, so the directory is removed only after both are
    // gone.
    QTemporaryDir cacheDir;
    // The same object the graph is given below, so a test can ask it directly what the window has
    // cached.
    std::shared_ptr<ImageCache> images;
    std::unique_ptr<Graph> graph;
    test::FakeWindowHost host;
    ManualClock viewTime{QDateTime::currentDateTime()};
    std::unique_ptr<TalvekApp> app;

    explicit Window(ReferenceService::Account a) : account(std::move(a)) {
        images = std::make_shared<ImageCache>(cacheDir.path());
        // Each window starts with empty preferences, and nothing is written to the settings of the
        // machine.
        auto store = PreferenceStore::inMemory();
        graph = std::make_unique<Graph>(
            std::vector<Override>{preferenceStoreProvider.overrideWithValue(store),
                                  imageCacheProvider.overrideWithValue(images)});
        // The session goes in through the graph's own token storage and before the application
        // root is built, so the window comes up signed in without passing the login page.
        auto storage = graph->read(tokenStorageProvider);
        test::runVoid(storage->save(account.accessToken, account.refreshToken));
        test::runVoid(storage->saveUser(account.user));
        app = std::make_unique<TalvekApp>(*graph, &host);
        setViewClock(app.get(), &viewTime);
        app->resize(1180, 760);
        app->show();
    }
    ~Window() {
        // Done while the app and the graph are both alive. After that the app goes before the
        // graph, to which it was given a reference.
        test::letListsSettle(*graph);
        app.reset();
        graph.reset();
    }
    QString id() const { return QString::number(account.userId); }
    // Null while another page is current, such as the login page. It is looked up at each call,
    // because signing in or out replaces the page.
    HomeShell* shell() const { return qobject_cast<HomeShell*>(app->currentPage()); }
    ConversationListPane* list() const {
        return shell() ? shell()->findChild<ConversationListPane*>() : nullptr;
    }
    // Null without a home page, and also as long as no chat is open, so tests wait for it to be
    // set before they use it.
    ChatView* chat() const {
        return shell() ? shell()->findChild<ChatPane*>()->chatView() : nullptr;
    }
    // Looks up the row by target id at each call, as rows can move; the tests wait until it is 0
    // or more.
    int rowWith(const QString& targetId) const {
        return test::listRowWhere(list(),
                                  [&](const Conversation& c) { return c.targetId == targetId; });
    }
    // Opens the settings with the rail's menu button.
    SettingsDialog* openSettings() {
        // The home page may still be on its way when a test calls this. A null result means that
        // the page, the overlay or the dialog did not appear, and callers check it before going
        // on.
        if (!QTest::qWaitFor([&] { return shell() != nullptr; }, kWait)) return nullptr;
        QTest::mouseClick(shell()->sideRail()->menuButton(), Qt::LeftButton);
        DialogOverlay* top = openDialog(app.get());
        return top ? top->findChild<SettingsDialog*>() : nullptr;
    }
    bool shown(const QString& content) const {
        return test::shownMessage(chat(), content) != nullptr;
    }
};

}  // namespace

class SettingsDialogE2eTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ReferenceService> service;

    // The name serves as the nickname as well, and replaces a nickname given in `extra`; other
    // fields, such as an avatar, pass through.
    ReferenceService::Account account(const QString& name, QJsonObject extra = {}) {
        extra.insert("nickname", name);
        return service->createSignedIn(name, extra);
    }
    // The privacy settings as the service holds them for `a`.
    QJsonObject privacyOnService(const ReferenceService::Account& a) {
        const auto reply = service->call("GET", "/api/users/privacy-settings", {}, a.accessToken);
        // A failed request gives an empty object, whose missing values equal neither true nor
        // false. A wait for either value therefore goes on instead of passing by mistake.
        return reply.ok() ? reply.data.toObject() : QJsonObject();
    }

private slots:
    void initTestCase() {
        test::quietOffscreen();
        initAssets();
        TALVEK_NEED_REFERENCE_SERVICE();
        service = std::make_unique<ReferenceService>();
        QVERIFY2(service->start(), qPrintable(service->errorString()));
        qputenv("TALVEK_SERVICE_URL", service->baseUrl().toString().toUtf8());
    }
    void cleanupTestCase() { service.reset(); }

    void aPrivacySwitchTurnedOffIsOffOnTheService() {
        const auto a = account(QStringLiteral("pia"));
        QVERIFY(a.valid());
        // The setting starts as true on the service, so the false seen later can only come from
        // the click.
        QCOMPARE(privacyOnService(a).value("searchByPhone"), QJsonValue(true));
        Window w(a);
        SettingsDialog* dialog = w.openSettings();
        QVERIFY(dialog);
        PrivacySection* privacy = dialog->privacySection();
        // The section shows its switches only after a while, and a row may be asked for only from
        // then on.
        QVERIFY(QTest::qWaitFor([&] { return privacy->shows() == PrivacySection::Shows::switches; },
                                kWait));
        SettingsSwitchRow* phone = privacy->switchRow(QStringLiteral("searchByPhone"));
        QCOMPARE(phone->value(), true);
        QTest::mouseClick(phone->toggle(), Qt::LeftButton);
        // The switch turns at once, before the service has answered; the wait below then follows
        // the change to the service.
        QCOMPARE(phone->value(), false);
        QVERIFY(QTest::qWaitFor(
            [&] { return privacyOnService(a).value("searchByPhone") == QJsonValue(false); },
            kWait));
        // The other switches stay as they were, and nothing went wrong.
        QCOMPARE(privacyOnService(a).value("searchByAccount"), QJsonValue(true));
        // Still off after the save, so the answer did not turn it back.
        QCOMPARE(phone->value(), false);
        // The view clock never moves in this test, so an error toast from any earlier moment would
        // still be visible here.
        QCOMPARE(toasts(w.app.get()), QStringList{});
    }

    void aChangeTheServiceNeverGetsGoesBackWithAnErrorToast() {
        const auto a = account(QStringLiteral("quinn"));
        QVERIFY(a.valid());
        Window w(a);
        SettingsDialog* dialog = w.openSettings();
        QVERIFY(dialog);
        PrivacySection* privacy = dialog->privacySection();
        QVERIFY(QTest::qWaitFor([&] { return privacy->shows() == PrivacySection::Shows::switches; },
                                kWait));
        SettingsSwitchRow* status = privacy->switchRow(QStringLiteral("showOnlineStatus"));
        QCOMPARE(status->value(), true);

        service->stop();
        // The service is already stopped at this point, so the request cannot arrive. The settings
        // were loaded before that, which is why the switch can still be clicked.
        QTest::mouseClick(status->toggle(), Qt::LeftButton);
        // Off at first, as with a save that works; only the failure brings it back.
        QCOMPARE(status->value(), false);
        QVERIFY(QTest::qWaitFor([&] { return status->value(); }, kWait));
        // Checked without a wait: by the time the switch is on again, the toast has to be there.
        QCOMPARE(toasts(w.app.get()), QStringList{"设置保存失败，请检查网络"});
        // Started again before the service is asked, and for the tests that follow. The account
        // and its token have to outlive the restart for the next check to hold.
        QVERIFY(service->start());
        // The service never saw the change.
        QCOMPARE(privacyOnService(a).value("showOnlineStatus"), QJsonValue(true));
    }

    void clearingTheCacheTakesThePicturesOffTheDisk() {
        // An avatar the service serves; the window loads it into its cache.
        QImage picture(96, 96, QImage::Format_RGB32);
        picture.fill(QColor(0x33, 0x99, 0x66));
        const QString name = QStringLiteral("0123456789abcdef0123456789abcdef.png");
        // Written straight into the service's upload directory, so no upload call is needed; the
        // save fails if that directory does not exist.
        QVERIFY(picture.save(service->dataDir() + QStringLiteral("/uploads/") + name, "PNG"));
        const auto a =
            account(QStringLiteral("rex"), {{"avatar", QStringLiteral("/uploads/") + name}});
        QVERIFY(a.valid());
        Window w(a);
        // The account holds only the path, but the cache knows the picture by its full address.
        const QString url = service->baseUrl().toString() + QStringLiteral("/uploads/") + name;
        // Waits for the file on disk and not just for a picture in memory, as the sizes below are
        // measured there.
        QVERIFY(QTest::qWaitFor([&] { return w.images->holdsFile(url); }, kWait));
        int files = 0;
        const qint64 onDisk = filesUnder(w.cacheDir.path(), &files);
        // Without something on disk first, the zeros checked after the clearing would prove
        // nothing.
        QVERIFY(onDisk > 0);
        QVERIFY(files > 0);

        // The size shown is what the files take on disk.
        SettingsDialog* dialog = w.openSettings();
        QVERIFY(dialog);
        GeneralSection* general = dialog->generalSection();
        // Both sides go through formatByteSize, so the comparison is of the text shown, rounding
        // included.
        QVERIFY(
            QTest::qWaitFor([&] { return general->shownSize() == formatByteSize(onDisk); }, kWait));
        general->clearRow()->actionButton()->click();
        // The clearing outlasts the click: it is still running when click() returns, and the toast
        // below marks its end.
        QVERIFY(general->isClearing());
        QVERIFY(QTest::qWaitFor([&] { return toasts(w.app.get()) == QStringList{"缓存已清理"}; },
                                kWait));
        // The files are gone as the clear ends, before anything could load
        // the avatar again.
        QCOMPARE(filesUnder(w.cacheDir.path(), &files), 0);
        // The number is checked besides the bytes, because empty files would add nothing to the
        // sum.
        QCOMPARE(files, 0);
        // The cache must also have forgotten the picture and not just lost its file.
        QVERIFY(!w.images->holdsFile(url));
        QVERIFY(
            QTest::qWaitFor([&] { return general->shownSize() == QStringLiteral("0 B"); }, kWait));
    }

    void signingOutReturnsToTheLoginWindowWithNothingOfTheAccount() {
        const auto a = account(QStringLiteral("sam")), b = account(QStringLiteral("tia"));
        QVERIFY(a.valid() && b.valid());
        QVERIFY(service->befriend(a.userId, b.userId));
        // Gives the account a group, so that its group list has something to lose at sign-out.
        const auto group = service->call(
            "POST", "/api/groups",
            QJsonObject{{"name", "Crew"}, {"memberIds", QJsonArray{b.userId}}}, a.accessToken);
        QVERIFY(group.ok());
        Window w(a);
        // Every list of the account has come in, and a chat is open.
        QVERIFY(QTest::qWaitFor([&] { return w.rowWith(QString::number(b.userId)) >= 0; }, kWait));
        // Opens the chat so that a conversation is selected; the check after signing out needs
        // that to have been the case.
        w.list()->openRow(w.rowWith(QString::number(b.userId)));
        QVERIFY(QTest::qWaitFor([&] { return w.chat() != nullptr; }, kWait));
        // The return values are not used: asking for the two notifiers brings the lists into the
        // graph, whether or not a page has needed them yet.
        w.graph->notifier(friendsProvider);
        w.graph->notifier(groupsProvider);
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto friends = w.graph->read(friendsProvider);
                const auto groups = w.graph->read(groupsProvider);
                // Both lists must have loaded and hold something, otherwise finding them empty
                // later would say nothing about the sign-out.
                return friends.isData() && !friends.valueOrNull()->isEmpty() && groups.isData() &&
                       !groups.valueOrNull()->isEmpty();
            },
            kWait));
        QVERIFY(w.graph->read(selectedConversationProvider).has_value());

        SettingsDialog* dialog = w.openSettings();
        QVERIFY(dialog);
        QTest::mouseClick(dialog->accountCard()->logoutButton(), Qt::LeftButton);
        DialogOverlay* confirm = openDialog(w.app.get());
        // The topmost dialog must be the confirmation and not the settings dialog from which it
        // was opened.
        QVERIFY(confirm && !confirm->findChild<SettingsDialog*>());
        QPushButton* yes = nullptr;
        // Here `b` is a button and hides the account of the same name. The button is found by its
        // label, as the dialog has more than one.
        for (QPushButton* b : confirm->findChildren<QPushButton*>()) {
            if (b->text() == QStringLiteral("退出登录")) yes = b;
        }
        QVERIFY(yes);
        QTest::mouseClick(yes, Qt::LeftButton);

        // Signing out takes real time, so the test waits for the page to change before it looks at
        // what is left.
        QVERIFY(
            QTest::qWaitFor([&] { return qobject_cast<LoginPage*>(w.app->currentPage()); }, kWait));
        QVERIFY(!w.graph->read(authControllerProvider).loggedIn);
        QVERIFY(!w.graph->read(selectedConversationProvider).has_value());
        // Nothing of the account is left: each list is gone or starts empty.
        const auto emptyList = [&](const auto& provider) {
            // exists() comes first, because reading a provider that is gone could bring it back.
            // One that was created anew passes as long as it has no value. The parameter is
            // generic, since the lists' providers differ in type.
            return !w.graph->exists(provider) || !w.graph->read(provider).hasValue();
        };
        QVERIFY(emptyList(conversationsProvider));
        QVERIFY(emptyList(friendsProvider));
        QVERIFY(emptyList(groupsProvider));
        // With the stored token gone too, a restart would find no session to resume.
        QVERIFY(!w.graph->read(tokenStorageProvider)->accessToken().has_value());
    }

    void theSendKeyChosenInTheDialogIsTheOneTheChatObeys() {
        const auto a = account(QStringLiteral("uma")), b = account(QStringLiteral("vic"));
        QVERIFY(a.valid() && b.valid());
        QVERIFY(service->befriend(a.userId, b.userId));
        Window w(a);
        // Being friends is enough for a row in the list; no message has been sent between the two.
        QVERIFY(QTest::qWaitFor([&] { return w.rowWith(QString::number(b.userId)) >= 0; }, kWait));
        w.list()->openRow(w.rowWith(QString::number(b.userId)));
        QVERIFY(QTest::qWaitFor([&] { return w.chat() != nullptr; }, kWait));
        // Waits out the chat's first load before the settings are opened over it.
        QVERIFY(QTest::qWaitFor([&] { return !w.chat()->controller()->state().loading; }, kWait));

        SettingsDialog* dialog = w.openSettings();
        QVERIFY(dialog);
        QComboBox* sendKey = dialog->shortcutSection()->sendKeyBox();
        // The key press below is meant for the drop-down, so it gets the focus first.
        sendKey->setFocus();
        // The drop-down from the keyboard: down to "Ctrl+Enter".
        QTest::keyClick(sendKey, Qt::Key_Down);
        QCOMPARE(sendKey->currentText(), QStringLiteral("Ctrl+Enter"));
        // The description follows the choice at once, while the dialog is still open.
        QCOMPARE(dialog->shortcutSection()->sendRow()->description(),
                 QStringLiteral("Ctrl+Enter 发送，Enter 换行"));
        dialog->close();
        // The overlay has to be gone before the typing starts, so that the chat is the one in use.
        QVERIFY(QTest::qWaitFor([&] { return openDialog(w.app.get()) == nullptr; }, kWait));

        QPlainTextEdit* field = w.chat()->inputBar()->field();
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("first line"));
        // With the new setting a plain Return breaks the line. Had the chat kept the old key,
        // "first line" would have been sent here and the field would hold only the second line.
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClicks(field, QStringLiteral("second line"));
        QCOMPARE(field->toPlainText(), QStringLiteral("first line\nsecond line"));
        QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
        // The field empties as the message is sent, without waiting for the service.
        QCOMPARE(field->toPlainText(), QString());
        // The message arrives in the chat as one, with its line break kept.
        QVERIFY(QTest::qWaitFor([&] { return w.shown(QStringLiteral("first line\nsecond line")); },
                                kWait));
    }
};

QTEST_MAIN(SettingsDialogE2eTest)
#include "settings_dialog_e2e_test.moc"
