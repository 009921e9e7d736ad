/*
 * Drives the controller of the privacy switches against a fake service whose calls stay open until
 * the test resolves or fails them, so the state can be looked at before, between and after the
 * answers. A change goes into the state at once and out to the service as that one key; the answer
 * is then laid over the state, or a refusal puts the key back and reaches the caller. The order in
 * which a test settles its calls is therefore part of what it checks. The last cases look at
 * reading a single value and at the list of switches, without a controller.
 */
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include "core/network/api_exception.h"
#include "features/settings/privacy_controller.h"
#include "features/settings/privacy_settings.h"
#include "support/fake_settings_api.h"
#include "support/test_helpers.h"

using namespace talvek;
using talvek::test::FakeSettingsApi;

namespace {

QJsonObject object(const QString& json) {
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// The text is the one the tests later expect to find, unchanged, in the error handed to the caller
// of set().
std::exception_ptr refused() {
    return std::make_exception_ptr(ApiException(QStringLiteral("设置失败")));
}

// Has one get call open from the start, because attached() begins the first load. A test either
// answers it with load() or leaves it open on purpose.
struct Fixture {
    std::shared_ptr<FakeSettingsApi> api = std::make_shared<FakeSettingsApi>();
    std::unique_ptr<PrivacyController> privacy;

    Fixture() {
        privacy = std::make_unique<PrivacyController>(api);
        privacy->attached();  // what the graph does: the first build starts
    }
    Fixture(const Fixture&) = delete;
    ~Fixture() {
        // The controller goes before the open calls are failed, so those late failures find no
        // live controller to change.
        privacy.reset();
        api->failAllPending();
    }
    // Answers the newest get call, so the same helper serves the first load and a retry.
    void load(const QString& json) { api->getCalls.last()->result.resolve(object(json)); }
    // Gives an empty object while there is no value, which lets a test compare the state even
    // before a load has succeeded.
    QJsonObject current() const { return privacy->state().valueOr({}); }
};

}  // namespace

class PrivacyControllerTest : public QObject {
    Q_OBJECT
private slots:
    void loadsOnFirstUseAndShowsAFailure() {
        Fixture f;
        QCOMPARE(f.api->getCalls.size(), 1);
        QVERIFY(f.privacy->state().isLoading());
        // The failure is taken in during this call: the next line already sees the error, with no
        // event loop run in between.
        f.api->getCalls[0]->result.fail(refused());
        QVERIFY(f.privacy->state().hasError());
        // Loading again (the retry) asks the service once more.
        auto retry = f.privacy->runBuild();
        QCOMPARE(f.api->getCalls.size(), 2);
        f.load(R"({"searchByPhone": false, "vip": 3})");
        // runVoid gives back the failure of the finished task, so an empty result means that the
        // retry succeeded.
        QVERIFY(!test::runVoid(std::move(retry)));
        QVERIFY(f.privacy->state().isData());
        QCOMPARE(f.current(), object(R"({"searchByPhone": false, "vip": 3})"));
    }

    void aChangeShowsAtOnceThenFollowsTheAnswer_data() {
        QTest::addColumn<QString>("answer");  // JSON object, or "!" for a refusal
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("raises");
        const QString loaded = R"({"searchByPhone": true, "showOnlineStatus": true, "vip": 3})";
        // The answer also turns showOnlineStatus off, which the test never asked for. That it ends
        // up false shows that the service's values win over the ones held here.
        QTest::newRow("full answer replaces")
            << R"({"searchByPhone": false, "showOnlineStatus": false, "vip": 3})"
            << R"({"searchByPhone": false, "showOnlineStatus": false, "vip": 3})" << false;
        // With nothing in the answer to lay over the state, searchByPhone stays at the false that
        // was set and the other two keys stay as loaded.
        QTest::newRow("empty answer keeps the new value")
            << "{}"
            << R"({"searchByPhone": false, "showOnlineStatus": true, "vip": 3})" << false;
        QTest::newRow("refused flips back and raises")
            << "!"
            << R"({"searchByPhone": true, "showOnlineStatus": true, "vip": 3})" << true;
    }
    void aChangeShowsAtOnceThenFollowsTheAnswer() {
        QFETCH(QString, answer);
        QFETCH(QString, after);
        QFETCH(bool, raises);
        Fixture f;
        f.load(R"({"searchByPhone": true, "showOnlineStatus": true, "vip": 3})");
        auto change = f.privacy->set("searchByPhone", false);
        QCOMPARE(f.current().value("searchByPhone"), QJsonValue(false));  // before the service
        QCOMPARE(f.api->updateCalls.size(), 1);
        // Only the changed key goes out; the unknown one is never sent back.
        QCOMPARE(f.api->updateCalls[0]->changes, object(R"({"searchByPhone": false})"));
        // The mark is not JSON, so it has to be told apart before the answer is parsed.
        if (answer == "!") {
            f.api->updateCalls[0]->result.fail(refused());
        } else {
            f.api->updateCalls[0]->result.resolve(object(answer));
        }
        const auto failure = test::runVoid(std::move(change));
        QCOMPARE(f.current(), object(after));
        QVERIFY(f.privacy->state().isData());
        if (raises) {
            const auto error = test::failureAs<ApiException>(failure);
            QVERIFY(error);
            QCOMPARE(error->displayMessage(), QStringLiteral("设置失败"));
        } else {
            QVERIFY(!failure);
        }
    }

    // Two switches flipped quickly: each answer or revert touches only what
    // it is about, whichever order the answers come in.
    void twoQuickChangesEachApplyTheirOwnAnswer() {
        Fixture f;
        f.load(R"({"searchByPhone": true, "searchByGroup": false})");
        auto phone = f.privacy->set("searchByPhone", false);
        auto group = f.privacy->set("searchByGroup", true);
        QCOMPARE(f.current(), object(R"({"searchByPhone": false, "searchByGroup": true})"));
        // The later call is answered first. Its empty answer confirms searchByGroup as true; the
        // refusal that follows puts searchByPhone back to true and must not restore a copy of the
        // whole state from before both changes.
        f.api->updateCalls[1]->result.resolve({});
        f.api->updateCalls[0]->result.fail(refused());
        QVERIFY(test::runVoid(std::move(phone)));
        QVERIFY(!test::runVoid(std::move(group)));
        // The accepted group switch stays on; only the refused one went back.
        QCOMPARE(f.current(), object(R"({"searchByPhone": true, "searchByGroup": true})"));

        // Neither key is in the state yet. These become calls 2 and 3, since the two changes above
        // used 0 and 1.
        auto first = f.privacy->set("showOnlineStatus", false);
        auto second = f.privacy->set("searchByAccount", false);
        f.api->updateCalls[3]->result.fail(refused());
        // The state never held searchByAccount, yet after the refusal it reads true, which is its
        // default. The change to showOnlineStatus is still open and keeps its false.
        QCOMPARE(f.current().value("searchByAccount"), QJsonValue(true));
        QCOMPARE(f.current().value("showOnlineStatus"), QJsonValue(false));
        f.api->updateCalls[2]->result.resolve(
            object(R"({"searchByPhone": true, "searchByGroup": true, "showOnlineStatus": false,
                       "searchByAccount": true})"));
        QVERIFY(!test::runVoid(std::move(first)));
        QVERIFY(test::runVoid(std::move(second)));
        QCOMPARE(f.current().value("showOnlineStatus"), QJsonValue(false));
        QCOMPARE(f.current().value("searchByAccount"), QJsonValue(true));
    }

    void aChangeBeforeTheLoadStartsFromNothing() {
        Fixture f;
        // The get call is left open, so the change begins with an empty object. After the refusal
        // the key is still there, holding false, its default, and has not been taken out again.
        auto change = f.privacy->set("searchByGroup", true);
        QCOMPARE(f.current(), object(R"({"searchByGroup": true})"));
        f.api->updateCalls[0]->result.fail(refused());
        QVERIFY(test::runVoid(std::move(change)));
        QCOMPARE(f.current(), object(R"({"searchByGroup": false})"));
    }

    // Signed out while the call runs: the caller still hears of the failure
    // and nothing touches the dropped controller.
    void aFailureAfterTheControllerIsGoneIsStillRaised() {
        Fixture f;
        f.load("{}");
        auto change = f.privacy->set("searchByPhone", false);
        auto call = f.api->updateCalls[0];
        // The fixture resets this pointer once more at its end, which does nothing when it is
        // already empty.
        f.privacy.reset();
        call->result.fail(refused());
        QVERIFY(test::failureAs<ApiException>(test::runVoid(std::move(change))));
    }

    // A JSON boolean is taken as it is; a missing key, text, a number or null gives the default of
    // that switch. So friendRequestNeedVerify stored as 0 reads true, not false, and the text
    // "true" leaves searchByGroup off. A key that is not among the switches reads false.
    void valuesAreBooleansOrTheDefault_data() {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("value");
        QTest::newRow("stored false") << R"({"searchByPhone": false})"
                                      << "searchByPhone" << false;
        QTest::newRow("missing, default on") << "{}"
                                             << "searchByAccount" << true;
        QTest::newRow("missing, default off") << "{}"
                                              << "searchByGroup" << false;
        QTest::newRow("text true is not a boolean") << R"({"showOnlineStatus": "true"})"
                                                    << "showOnlineStatus" << true;
        QTest::newRow("text true, default off") << R"({"searchByGroup": "true"})"
                                                << "searchByGroup" << false;
        QTest::newRow("number") << R"({"friendRequestNeedVerify": 0})"
                                << "friendRequestNeedVerify" << true;
        QTest::newRow("null") << R"({"searchByPhone": null})"
                              << "searchByPhone" << true;
        QTest::newRow("unknown key") << "{}"
                                     << "vip" << false;
    }
    void valuesAreBooleansOrTheDefault() {
        QFETCH(QString, settings);
        QFETCH(QString, key);
        QFETCH(bool, value);
        QCOMPARE(privacyValue(object(settings), key), value);
    }

    // The lists are compared in order, so adding, dropping or moving a switch means changing this
    // list as well.
    void theSwitchesInTheirOrder() {
        QStringList keys;
        for (const PrivacySetting& s : privacySettings()) keys << s.key;
        QCOMPARE(keys, (QStringList{"searchByPhone", "searchByAccount", "searchByGroup",
                                    "friendRequestNeedVerify", "showOnlineStatus"}));
    }
};

QTEST_GUILESS_MAIN(PrivacyControllerTest)
#include "privacy_controller_test.moc"
