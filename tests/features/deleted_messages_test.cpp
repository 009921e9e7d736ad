#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include "core/storage/preference_store.h"
#include "features/chat/deleted_messages.h"

using namespace talvek;

namespace {

const ChatKey kBob{false, QStringLiteral("bob")};
const ChatKey kTeam{true, QStringLiteral("7")};

UserIdReader signedIn(const std::optional<QString>* who) {
    return [who] { return *who; };
}

Message withId(const QString& id, const QString& clientId = {}) {
    Message m;
    m.id = id;
    if (!clientId.isEmpty()) m.setClientMessageId(clientId);
    return m;
}

QJsonObject storedFor(const PreferenceStore& prefs, const QString& account) {
    return prefs.value(QLatin1String(DeletedMessages::kKeyPrefix) + account).toObject();
}

}  // namespace

class DeletedMessagesTest : public QObject {
    Q_OBJECT
private slots:
    // One list per account and chat, under the account's key.
    void keptPerAccountAndChat() {
        auto prefs = PreferenceStore::inMemory();
        std::optional<QString> who = QStringLiteral("me");
        DeletedMessages bob(prefs, signedIn(&who), kBob);
        DeletedMessages team(prefs, signedIn(&who), kTeam);
        bob.add({"1", "2"});
        team.add({"3"});
        QCOMPARE(storedFor(*prefs, "me"), (QJsonObject{{"private_bob", QJsonArray{"1", "2"}},
                                                       {"group_7", QJsonArray{"3"}}}));
        QVERIFY(bob.covers(withId("2")));
        QVERIFY(!bob.covers(withId("3")));
        // A copy deleted while sending covers its stored form.
        bob.add({temporaryMessageId("c42")});
        QVERIFY(bob.covers(withId("99", "c42")));

        // The next start reads them; another account has its own.
        QVERIFY(DeletedMessages(prefs, signedIn(&who), kBob).contains("1"));
        std::optional<QString> other = QStringLiteral("other");
        QVERIFY(!DeletedMessages(prefs, signedIn(&other), kBob).contains("1"));

        // Clearing the chat drops its list; the last list takes the key along.
        bob.forgetAll();
        QVERIFY(!bob.covers(withId("1")));
        QCOMPARE(storedFor(*prefs, "me"), (QJsonObject{{"group_7", QJsonArray{"3"}}}));
        team.forgetAll();
        QVERIFY(prefs->keys().isEmpty());
    }

    // A chat keeps its latest deletions; the oldest go first.
    void aChatKeepsItsLatestDeletions() {
        auto prefs = PreferenceStore::inMemory();
        std::optional<QString> who = QStringLiteral("me");
        DeletedMessages bob(prefs, signedIn(&who), kBob);
        QStringList ids;
        for (int i = 0; i < DeletedMessages::kPerChatCap + 2; ++i) ids << QString::number(i);
        bob.add(ids.mid(0, 10));
        bob.add(ids.mid(10));
        QVERIFY(!bob.contains("0") && !bob.contains("1"));
        QVERIFY(bob.contains("2") && bob.contains(ids.last()));
        const QJsonArray stored = storedFor(*prefs, "me").value("private_bob").toArray();
        QCOMPARE(stored.size(), DeletedMessages::kPerChatCap);
        QCOMPARE(stored.first().toString(), QStringLiteral("2"));
    }

    // Deleted before the account is known (a sign-in whose profile is still
    // on its way): kept in memory, and stored with the account's list once
    // it is known.
    void deletionsBeforeTheAccountIsKnownJoinItsList() {
        auto prefs = PreferenceStore::inMemory();
        std::optional<QString> who = QStringLiteral("me");
        DeletedMessages(prefs, signedIn(&who), kBob).add({"1"});
        who.reset();
        DeletedMessages bob(prefs, signedIn(&who), kBob);
        bob.add({"2"});
        QVERIFY(bob.contains("2"));
        QCOMPARE(storedFor(*prefs, "me").value("private_bob").toArray(), QJsonArray{"1"});
        who = QStringLiteral("me");
        QVERIFY(bob.contains("1"));
        QCOMPARE(storedFor(*prefs, "me").value("private_bob").toArray(), (QJsonArray{"1", "2"}));
    }
};

QTEST_GUILESS_MAIN(DeletedMessagesTest)
#include "deleted_messages_test.moc"
