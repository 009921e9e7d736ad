#include <QJsonDocument>
#include <QTest>

#include "core/storage/preference_store.h"
#include "features/contacts/pending_remark_store.h"

using namespace talvek;

namespace {

const QString kKey = QString::fromLatin1(PendingRemarkStore::kKey);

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
        QTest::newRow("entries, numbers as text")
            << QJsonValue(R"({"2":"Bo","1":7})") << QStringList{"1=7", "2=Bo"};
    }
    void reads() {
        QFETCH(QJsonValue, stored);
        auto prefs = PreferenceStore::inMemory();
        if (!stored.isUndefined()) prefs->setValue(kKey, stored);
        PendingRemarkStore store(prefs);
        QStringList entries;
        const auto all = store.all();
        for (auto it = all.begin(); it != all.end(); ++it) entries.append(it.key() + "=" + *it);
        QTEST(entries, "entries");
    }

    void putReplacesAndOverwritesADamagedText() {
        auto prefs = PreferenceStore::inMemory();
        prefs->setValue(kKey, "{broken");
        PendingRemarkStore store(prefs);
        store.put("1", "A");
        store.put("2", "B");
        store.put("1", "C");
        QCOMPARE(objectOf(prefs->string(kKey)), objectOf(R"({"1":"C","2":"B"})"));
        // A second store on the same preferences (the next sign-in) sees them.
        QCOMPARE(PendingRemarkStore(prefs).all().value("1"), "C");
        store.remove("1");
        store.remove("nobody");
        QCOMPARE(objectOf(prefs->string(kKey)), objectOf(R"({"2":"B"})"));
    }
};

QTEST_GUILESS_MAIN(PendingRemarkStoreTest)
#include "pending_remark_store_test.moc"
