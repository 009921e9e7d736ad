// Two signed-in home shells in one process against the reference service:
// what one types in the chat view reaches the other's list, rail and chat.

#include <QtTest>

#include <QBuffer>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>

#include <memory>

#include "app/chat_pane.h"
#include "app/home_shell.h"
#include "core/async/task.h"
#include "core/socket/socket_service.h"
#include "core/storage/preference_store.h"
#include "core/storage/token_storage.h"
#include "core/utils/log_categories.h"
#include "features/chat/views/chat_list_view.h"
#include "features/chat/views/chat_message_model.h"
#include "features/chat/views/chat_view.h"
#include "features/chat/views/forward_picker_dialog.h"
#include "features/chat/views/message_menu.h"
#include "features/chat/views/selection_bar.h"
#include "features/contacts/friends_controller.h"
#include "features/contacts/views/add_friend_dialog.h"
#include "features/contacts/views/contacts_list_pane.h"
#include "features/contacts/views/new_friend_entry.h"
#include "features/contacts/views/new_friends_page.h"
#include "features/contacts/views/profile_dialog.h"
#include "features/conversations/views/conversation_list_pane.h"
#include "features/home/views/side_rail.h"
#include "quiet_offscreen.h"
#include "shared_ui/dialog_overlay.h"
#include "shell_lookups.h"
#include "shell_window.h"
#include "state/contacts_providers.h"
#include "state/conversations_providers.h"
#include "state/link_providers.h"
#include "support/fake_window_host.h"
#include "support/reference_service.h"
#include "support/stored_session.h"
#include "support/test_helpers.h"

using namespace talvek;
using talvek::test::ReferenceService;

namespace {

constexpr int kWait = 15000;

// One signed-in window: a session restored from storage, as after a restart.
struct Window : test::ShellWindow {
    // `slot`: the preferences of an instance slot, kept from run to run.
    explicit Window(ReferenceService::Account a, std::shared_ptr<PreferenceStore> slot = {})
        : ShellWindow(std::move(a), Time::real, std::move(slot)) {}
    int rowWith(const QString& targetId) const {
        return test::listRowWhere(list(),
                                  [&](const Conversation& c) { return c.targetId == targetId; });
    }
    // Opens the chat with `targetId` from the list and waits for its first
    // load.
    bool open(const QString& targetId) const {
        if (!QTest::qWaitFor([&] { return rowWith(targetId) >= 0; }, kWait)) return false;
        list()->openRow(rowWith(targetId));
        return QTest::qWaitFor(
            [&] {
                return chat() && chat()->key().targetId == targetId &&
                       !chat()->controller()->state().loading;
            },
            kWait);
    }
};

}  // namespace

class HomeShellE2eTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ReferenceService> service;

    ReferenceService::Account account(const QString& name, QJsonObject extra = {}) {
        extra.insert("nickname", name);
        return service->createSignedIn(name, extra);
    }

    // Where the service's request journal ends now.
    qint64 journalEnd() {
        return qint64(service->control("GET", "requests?path=/none").data["lastSeq"].toDouble());
    }
    // Whether a client asked for a history page of `targetId` since `seq`.
    bool historyAskedSince(qint64 seq, const QString& targetId) {
        const auto reply = service->control(
            "GET", QStringLiteral("requests?path=/api/messages&since=%1").arg(seq));
        for (const QJsonValue& r : reply.data["requests"].toArray()) {
            const QJsonObject o = r.toObject();
            if (o["method"] == "GET" && o["path"] == "/api/messages" &&
                o["query"].toObject()["targetId"] == targetId) {
                return true;
            }
        }
        return false;
    }

private slots:
    void initTestCase() {
        test::quietOffscreen();
        TALVEK_NEED_REFERENCE_SERVICE();
        service = std::make_unique<ReferenceService>();
        QVERIFY2(service->start(), qPrintable(service->errorString()));
        qputenv("TALVEK_SERVICE_URL", service->baseUrl().toString().toUtf8());
    }
    void cleanupTestCase() { service.reset(); }

    void typedMessagesAndPicturesReachTheOtherWindow() {
        const auto a = account(QStringLiteral("alice")), b = account(QStringLiteral("bob"));
        QVERIFY(a.valid() && b.valid());
        QVERIFY(service->befriend(a.userId, b.userId));
        Window alice(a), bob(b);

        // Both lists come in; alice opens the chat with bob from her list.
        QVERIFY(QTest::qWaitFor([&] { return alice.rowWith(bob.id()) >= 0; }, kWait));
        QVERIFY(QTest::qWaitFor([&] { return bob.rowWith(alice.id()) >= 0; }, kWait));
        alice.list()->openRow(alice.rowWith(bob.id()));
        QVERIFY(QTest::qWaitFor([&] { return alice.chat() != nullptr; }, kWait));
        QVERIFY(
            QTest::qWaitFor([&] { return !alice.chat()->controller()->state().loading; }, kWait));
        const qint64 railBefore = bob.shell->sideRail()->tabIcon(0)->count();

        // Alice types and presses Enter.
        QPlainTextEdit* field = alice.chat()->inputBar()->field();
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("hello bob"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(field->toPlainText(), QString());
        QVERIFY(alice.shown(QStringLiteral("hello bob")));

        // Bob's list and rail count it; opening the chat shows it.
        QVERIFY(QTest::qWaitFor(
            [&] { return bob.shell->sideRail()->tabIcon(0)->count() == railBefore + 1; }, kWait));
        QCOMPARE(bob.list()->model()->at(0).targetId, alice.id());
        QCOMPARE(bob.list()->model()->at(0).lastMessage.value_or(QString()),
                 QStringLiteral("hello bob"));
        bob.list()->openRow(0);
        QVERIFY(QTest::qWaitFor([&] { return bob.shown(QStringLiteral("hello bob")) != nullptr; },
                                kWait));
        QCOMPARE(bob.shell->sideRail()->tabIcon(0)->count(), railBefore);
        // Bob's chat on screen acknowledges it: alice sees it read.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const Message* m = alice.shown(QStringLiteral("hello bob"));
                return m && m->isRead && m->sendStatus == SendStatus::sent;
            },
            kWait));

        // A picture from alice: uploaded, sent, and shown to bob from the
        // service through the image cache.
        QImage picture(80, 160, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        alice.chat()->addPending({png, QStringLiteral("tall.png"), false});
        alice.chat()->sendInput();
        const auto pictureAtBob = [&]() -> const Message* {
            const ChatMessageModel* model = bob.chat()->model();
            for (int row = 0; row < model->rowCount(); ++row) {
                const Message* m = model->messageAt(row);
                if (m && m->type == MessageType::image && !m->mediaUrl().isEmpty()) return m;
            }
            return nullptr;
        };
        QVERIFY(QTest::qWaitFor([&] { return pictureAtBob() != nullptr; }, kWait));
        // Once its picture has arrived, the bubble takes its shape: 150 × 300.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const Message* m = pictureAtBob();
                auto* delegate = bob.chat()->listView()->messageDelegate();
                delegate->imageOf(*m);
                return delegate->aspectOf(*m).has_value();
            },
            kWait));
        const Message* m = pictureAtBob();
        const int row = bob.chat()->model()->rowOf(m->id);
        const RowGeometry g =
            bob.chat()->listView()->messageDelegate()->geometry(row, QRectF(0, 0, 700, 0), 1180);
        QCOMPARE(g.bubble.size(), QSizeF(150, 300));
    }

    // The whole way to a new friend, clicked through both windows: carol finds
    // bob by his phone number and asks with a message and a remark, bob
    // accepts on his new-friends page, both get the conversation and chat;
    // then bob deletes carol from her card and her next message is refused.
    void friendRequestAcceptChatAndDelete() {
        const QString phone = QStringLiteral("13900002222");
        const auto c = account(QStringLiteral("carol")),
                   b = account(QStringLiteral("bob2"), {{"phone", phone}});
        QVERIFY(c.valid() && b.valid());
        Window carol(c), bob(b);
        const auto friendsLoaded = [](Window& w) {
            return w.graph->notifier(friendsProvider)->state().isData();
        };
        QVERIFY(QTest::qWaitFor([&] { return friendsLoaded(carol) && friendsLoaded(bob); }, kWait));

        // Carol: the add menu's "加好友/群", the phone number, "添加".
        emit carol.list()->addButton()->addFriendRequested();
        auto* find = carol.shell->findChild<AddFriendDialog*>();
        QVERIFY(find);
        find->searchField()->setText(phone);
        find->searchButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return find->rows().size() == 1; }, kWait));
        QCOMPARE(find->rows().at(0)->user().id, bob.id());
        find->rows().at(0)->actionButton()->click();
        auto* ask = carol.shell->findChild<AddRequestDialog*>();
        QVERIFY(ask);
        ask->messageField()->setText(QStringLiteral("hi, it's carol"));
        ask->remarkField()->setText(QStringLiteral("Bobby"));
        ask->sendButton()->click();
        QVERIFY(
            QTest::qWaitFor([&] { return find->rows().at(0)->actionText() == u"已申请"; }, kWait));
        find->close();

        // Bob: the rail counts the request; the new-friends page accepts it.
        RailIcon* contactsTab = bob.shell->sideRail()->tabIcon(1);
        QVERIFY(QTest::qWaitFor([&] { return contactsTab->count() == 1; }, kWait));
        contactsTab->click();
        bob.shell->findChild<ContactsListPane*>()->newFriendEntry()->click();
        auto* page = bob.shell->findChild<NewFriendsPage*>();
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return page->tiles().size() == 1; }, kWait));
        QCOMPARE(page->tiles().at(0)->request().message, std::optional<QString>("hi, it's carol"));
        page->tiles().at(0)->acceptButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return contactsTab->count() == 0; }, kWait));

        // Carol lists bob under her remark; both get the conversation.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto* friends = carol.graph->notifier(friendsProvider)->state().valueOrNull();
                if (!friends) return false;
                return std::any_of(friends->begin(), friends->end(), [&](const Friend& f) {
                    return f.id == bob.id() && f.displayName() == u"Bobby";
                });
            },
            kWait));
        QVERIFY(QTest::qWaitFor(
            [&] { return carol.rowWith(bob.id()) >= 0 && bob.rowWith(carol.id()) >= 0; }, kWait));

        // They chat.
        carol.list()->openRow(carol.rowWith(bob.id()));
        QVERIFY(QTest::qWaitFor([&] { return carol.chat() != nullptr; }, kWait));
        QVERIFY(
            QTest::qWaitFor([&] { return !carol.chat()->controller()->state().loading; }, kWait));
        QPlainTextEdit* field = carol.chat()->inputBar()->field();
        QTest::keyClicks(field, QStringLiteral("hello bob"));
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor(
            [&] {
                const int row = bob.rowWith(carol.id());
                return row >= 0 &&
                       bob.list()->model()->at(row).lastMessage.value_or(QString()) == u"hello bob";
            },
            kWait));

        // Bob opens carol's card from their chat and deletes her.
        bob.list()->openRow(bob.rowWith(carol.id()));
        QVERIFY(QTest::qWaitFor([&] { return bob.shown(QStringLiteral("hello bob")) != nullptr; },
                                kWait));
        emit bob.chat()->openProfileRequested(carol.id(), QStringLiteral("carol"), std::nullopt);
        auto* card = bob.shell->findChild<ProfileDialog*>();
        QVERIFY(card);
        detach(card->removeFriend(false), lcUi);
        QVERIFY(QTest::qWaitFor([&] { return openDialog(bob.shell.get()) != nullptr; }, kWait));
        openDialog(bob.shell.get())->done(1);  // the confirmation
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto* friends = bob.graph->notifier(friendsProvider)->state().valueOrNull();
                return friends && friends->isEmpty();
            },
            kWait));

        // Carol's next message is refused: the bubble says they are no
        // longer friends.
        QTest::keyClicks(field, QStringLiteral("still there?"));
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor(
            [&] {
                const Message* m = carol.shown(QStringLiteral("still there?"));
                return m && m->sendStatus == SendStatus::failed;
            },
            kWait));
        QCOMPARE(carol.shown(QStringLiteral("still there?"))->failCode(),
                 QStringLiteral("DELETED_BY_OTHER"));
    }

    // Ann withdraws a message within the two minutes (both sides show the
    // notice), then forwards three chosen messages, the withdrawn one among
    // them, to Cara: two arrive, and Cara's conversation goes to the top of
    // Ann's list with the last one's preview.
    // 删除 is local, and lasting: the message stays gone after switching
    // chats, after a reload from the service, and after a restart of the
    // window on the same instance slot.
    void aDeletedMessageStaysDeleted() {
        const auto d = account(QStringLiteral("dee")), e = account(QStringLiteral("eve")),
                   f = account(QStringLiteral("fay"));
        QVERIFY(d.valid() && e.valid() && f.valid());
        QVERIFY(service->befriend(d.userId, e.userId));
        QVERIFY(service->befriend(d.userId, f.userId));
        auto post = [&](const ReferenceService::Account& from, const QString& text) {
            return service
                ->call("POST", "/api/messages",
                       QJsonObject{{"chatType", "private"},
                                   {"receiverId", QString::number(d.userId)},
                                   {"content", text},
                                   {"messageType", "text"}},
                       from.accessToken)
                .ok();
        };
        for (const char* text : {"keep one", "drop me", "keep two"}) {
            QVERIFY(post(e, QString::fromLatin1(text)));
        }
        QVERIFY(post(f, QStringLiteral("hi dee")));
        const QString eveId = QString::number(e.userId), fayId = QString::number(f.userId);
        QTemporaryDir slot;
        auto dee = std::make_unique<Window>(d, PreferenceStore::open(slot.path()));
        auto shows = [&dee](const char* text) {
            return dee->shown(QString::fromLatin1(text)) != nullptr;
        };

        QVERIFY(dee->open(eveId));
        QVERIFY(QTest::qWaitFor([&] { return shows("drop me") && shows("keep two"); }, kWait));
        const Message drop = *dee->shown(QStringLiteral("drop me"));
        emit dee->chat()->buildMessageMenu(drop)->deleteRequested(drop);
        QVERIFY(!shows("drop me"));

        // Another chat and back: showing it again reloads it quietly. Once
        // the service has answered that reload, the message must not come
        // back (the client merges a page within a few milliseconds).
        QVERIFY(dee->open(fayId));
        const qint64 before = journalEnd();
        QVERIFY(dee->open(eveId));
        QVERIFY(QTest::qWaitFor([&] { return historyAskedSince(before, eveId); }, kWait));
        QVERIFY(!QTest::qWaitFor([&] { return shows("drop me"); }, 1500));
        QVERIFY(shows("keep one") && shows("keep two"));

        // The link drops; what eve writes meanwhile comes with the reload
        // from the service once it is back, and the deleted one does not.
        QVERIFY(service
                    ->control("POST", "close-transport",
                              QJsonObject{{"userId", d.userId}, {"mode", "destroy"}})
                    .ok());
        SocketService* link = dee->graph->read(socketServiceProvider).get();
        QVERIFY(QTest::qWaitFor([&] { return !link->connected(); }, kWait));
        QVERIFY(post(e, QStringLiteral("while away")));
        QVERIFY2(!link->connected(), "the link came back before the message was sent");
        QVERIFY(QTest::qWaitFor([&] { return shows("while away"); }, kWait));
        QVERIFY(!shows("drop me"));

        // Fay's only message deleted: the list stops previewing it.
        auto fayPreview = [&dee, &fayId]() -> std::optional<QString> {
            const auto state = dee->graph->read(conversationsProvider);
            const auto* list = state.valueOrNull();
            if (!list) return std::nullopt;
            for (const Conversation& c : *list) {
                if (!c.isGroup && c.targetId == fayId) return c.lastMessage.value_or(QString());
            }
            return std::nullopt;
        };
        QVERIFY(dee->open(fayId));
        QVERIFY(QTest::qWaitFor([&] { return shows("hi dee"); }, kWait));
        QCOMPARE(fayPreview(), std::optional<QString>("hi dee"));
        const Message hi = *dee->shown(QStringLiteral("hi dee"));
        emit dee->chat()->buildMessageMenu(hi)->deleteRequested(hi);
        QCOMPARE(fayPreview(), std::optional<QString>(QString()));

        // A restart on the same slot.
        dee.reset();
        dee = std::make_unique<Window>(d, PreferenceStore::open(slot.path()));
        QVERIFY(dee->open(eveId));
        QVERIFY(QTest::qWaitFor([&] { return shows("keep one") && shows("keep two"); }, kWait));
        QVERIFY(!shows("drop me"));
        QVERIFY(QTest::qWaitFor([&] { return fayPreview().has_value(); }, kWait));
        QCOMPARE(fayPreview(), std::optional<QString>(QString()));
    }

    void forwardingAndWithdrawing() {
        const auto a = account(QStringLiteral("ann")), b = account(QStringLiteral("ben")),
                   c = account(QStringLiteral("cara"));
        QVERIFY(a.valid() && b.valid() && c.valid());
        QVERIFY(service->befriend(a.userId, b.userId));
        QVERIFY(service->befriend(a.userId, c.userId));
        auto post = [&](const ReferenceService::Account& from, qint64 to, const QString& text) {
            return service
                ->call("POST", "/api/messages",
                       QJsonObject{{"chatType", "private"},
                                   {"receiverId", QString::number(to)},
                                   {"content", text},
                                   {"messageType", "text"}},
                       from.accessToken)
                .ok();
        };
        QVERIFY(post(c, a.userId, QStringLiteral("hey ann")));
        for (const char* text : {"one", "two", "three"}) {
            QVERIFY(post(a, b.userId, QString::fromLatin1(text)));
        }
        Window ann(a), ben(b), cara(c);
        const QString benId = QString::number(b.userId), caraId = QString::number(c.userId);
        QVERIFY(QTest::qWaitFor([&] { return ann.rowWith(benId) >= 0 && ann.rowWith(caraId) >= 0; },
                                kWait));
        ann.list()->openRow(ann.rowWith(benId));
        QVERIFY(
            QTest::qWaitFor([&] { return ann.shown(QStringLiteral("three")) != nullptr; }, kWait));
        QVERIFY(QTest::qWaitFor([&] { return ben.rowWith(ann.id()) >= 0; }, kWait));
        ben.list()->openRow(ben.rowWith(ann.id()));
        QVERIFY(
            QTest::qWaitFor([&] { return ben.shown(QStringLiteral("two")) != nullptr; }, kWait));

        // Withdrawn within two minutes: both chats show the notice.
        const Message two = *ann.shown(QStringLiteral("two"));
        emit ann.chat()->buildMessageMenu(two)->revokeRequested(two);
        auto revokedAt = [&two](const Window& w) {
            const ChatMessageModel* model = w.chat()->model();
            const Message* m = model->messageAt(model->rowOf(two.id));
            return m && m->isRevoked;
        };
        QVERIFY(QTest::qWaitFor([&] { return revokedAt(ann); }, kWait));
        QVERIFY(QTest::qWaitFor([&] { return revokedAt(ben); }, kWait));

        // Forward the three to Cara.
        ChatView* chat = ann.chat();
        chat->enterMultiSelect(ann.shown(QStringLiteral("one"))->id);
        chat->toggleSelected(two.id);
        chat->toggleSelected(ann.shown(QStringLiteral("three"))->id);
        QTest::mouseClick(chat->selectionBar()->forwardButton(), Qt::LeftButton);
        auto* picker = ann.shell->findChild<ForwardPickerDialog*>();
        QVERIFY(picker);
        ForwardTargetRow* toCara = nullptr;
        for (ForwardTargetRow* row : picker->rows()) {
            if (row->conversation().targetId == caraId) toCara = row;
        }
        QVERIFY(toCara);
        toCara->click();
        QVERIFY(QTest::qWaitFor([&] { return !chat->selecting(); }, kWait));
        QCOMPARE(ann.list()->model()->at(0).targetId, caraId);
        QCOMPARE(ann.list()->model()->at(0).lastMessage.value_or(QString()),
                 QStringLiteral("three"));

        QVERIFY(QTest::qWaitFor([&] { return cara.rowWith(ann.id()) >= 0; }, kWait));
        cara.list()->openRow(cara.rowWith(ann.id()));
        // Each forwarded message comes on its own: wait for all of them.
        auto atCara = [&cara] {
            QStringList texts;
            for (const Message& m : cara.chat()->controller()->state().messages) texts << m.content;
            return texts;
        };
        const QStringList expected{"hey ann", "one", "three"};
        QTRY_COMPARE_WITH_TIMEOUT(atCara(), expected, kWait);
    }
};

QTEST_MAIN(HomeShellE2eTest)
#include "home_shell_e2e_test.moc"
