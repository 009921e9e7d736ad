/*
 * Checks a map from contact ids to remark texts, kept for each account as one JSON object text
 * under a preference key made from the account's id. Each case builds a store on in-memory
 * preferences, then looks at the result through the store or at the stored text itself. The
 * preferences hold the lasting state, so a second store built on the same ones reads what the
 * first wrote.
 */
#include <QJsonDocument>
#include <QTest>

#include "core/storage/preference_store.h"
#include "features/contacts/pending_remark_store.h"

using namespace talvek;

namespace {

const QString kMe = QStringLiteral("me");
const QString kKey = PendingRemarkStore::keyFor(kMe);

QJsonObject objectOf(const QString& json) {
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

}  // namespace

class PendingRemarkStoreTest : public QObject {
    Q_OBJECT
private slots:
    void reads_data() {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<QStringList>("entries");  // "id=remark"
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QStringList{};
        QTest::newRow("empty text") << QJsonValue("") << QStringList{};
        QTest::newRow("damaged") << QJsonValue("{\"1\":") << QStringList{};
        QTest::newRow("a list") << QJsonValue("[1]") << QStringList{};
        QTest::newRow("not text") << QJsonValue(5) << QStringList{};
        // The number 7 comes back as the text "7", and id "1" is listed before "2" although the
        // JSON has them the other way round.
        QTest::newRow("entries, numbers as text")
            << QJsonValue(R"({"2":"Bo","1":7})") << QStringList{"1=7", "2=Bo"};
    }
    void reads() {
        QFETCH(QJsonValue, stored);
        auto prefs = PreferenceStore::inMemory();
        // Undefined stands for a key that was never written, so the store meets a real absence
        // here and not a stored empty value.
        if (!stored.isUndefined()) prefs->setValue(kKey, stored);
        PendingRemarkStore store(prefs);
        QStringList entries;
        const auto all = store.all(kMe);
        for (auto it = all.begin(); it != all.end(); ++it) entries.append(it.key() + "=" + *it);
        QTEST(entries, "entries");
    }

    void putReplacesAndOverwritesADamagedText() {
        auto prefs = PreferenceStore::inMemory();
        prefs->setValue(kKey, "{broken");
        PendingRemarkStore store(prefs);
        store.put(kMe, "1", "A");
        store.put(kMe, "2", "B");
        store.put(kMe, "1", "C");
        // Both sides are parsed first, so spacing and key order in the stored text do not matter.
        QCOMPARE(objectOf(prefs->string(kKey)), objectOf(R"({"1":"C","2":"B"})"));
        // A second store on the same preferences (the next run) sees them.
        QCOMPARE(PendingRemarkStore(prefs).all(kMe).value("1"), "C");
        store.remove(kMe, "1");
        store.remove(kMe, "nobody");
        QCOMPARE(objectOf(prefs->string(kKey)), objectOf(R"({"2":"B"})"));
    }

    // Each account keeps its own; without an account nothing is kept. What
    // was kept before remarks had an account is dropped, unread.
    void eachAccountKeepsItsOwn() {
        auto prefs = PreferenceStore::inMemory(
            {{QString::fromLatin1(PendingRemarkStore::kUnownedKey), R"({"x":"R"})"}});
        PendingRemarkStore store(prefs);
        // Building the store is enough to drop the old key; no account has been read yet.
        QVERIFY(!prefs->contains(QString::fromLatin1(PendingRemarkStore::kUnownedKey)));
        QVERIFY(store.all("alice").isEmpty());
        store.put("alice", "x", "A's");
        store.put("bob", "x", "B's");
        store.put("", "x", "nobody's");
        QCOMPARE(store.all("alice").value("x"), "A's");
        QCOMPARE(store.all("bob").value("x"), "B's");
        QVERIFY(store.all("").isEmpty());
        store.remove("bob", "x");
        QCOMPARE(store.all("alice").value("x"), "A's");
        // Removing bob's last remark took his key away too, and the put without an account left
        // none behind.
        QCOMPARE(prefs->keys(), QStringList{PendingRemarkStore::keyFor("alice")});
    }
};

QTEST_GUILESS_MAIN(PendingRemarkStoreTest)
#include "pending_remark_store_test.moc"
