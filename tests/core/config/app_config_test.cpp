/*
 * Checks the strings the client is configured with: the user agent, the base address of the
 * service and the paths of its endpoints. The expected values are written out in full, so a
 * changed format or path shows up here. The base address case changes the process environment and
 * puts it back at its end.
 */
#include <QtTest>

#include "core/config/api_endpoints.h"
#include "core/config/app_config.h"
#include "core/config/build_config.h"

using namespace talvek;

class AppConfigTest : public QObject {
    Q_OBJECT
private slots:
    // The version is spelled out here and again in the version check row below, so raising the
    // client's version means changing both.
    void userAgentNamesVersionPlatformAndToolkit() {
        QCOMPARE(AppConfig::userAgent(AppConfig::platform),
                 QStringLiteral("TalvekClient/1.4.13 (windows; Qt)"));
    }

    void baseUrlIsTheBuildSettingUnlessTheEnvironmentReplacesIt() {
        const QByteArray saved = qgetenv("TALVEK_SERVICE_URL");
        // Kept apart from the value, since qgetenv gives an empty result both for an unset
        // variable and for an empty one. The restore needs to know which it was.
        const bool had = qEnvironmentVariableIsSet("TALVEK_SERVICE_URL");
        qunsetenv("TALVEK_SERVICE_URL");
        QCOMPARE(AppConfig::baseUrl(), QStringLiteral(TALVEK_BUILD_BASE_URL));
        // An empty variable counts as no replacement, so the build setting still applies.
        qputenv("TALVEK_SERVICE_URL", "");
        QCOMPARE(AppConfig::baseUrl(), QStringLiteral(TALVEK_BUILD_BASE_URL));
        qputenv("TALVEK_SERVICE_URL", "http://127.0.0.1:9999");
        QCOMPARE(AppConfig::baseUrl(), QStringLiteral("http://127.0.0.1:9999"));
        if (had) {
            qputenv("TALVEK_SERVICE_URL", saved);
        } else {
            qunsetenv("TALVEK_SERVICE_URL");
        }
    }

    // Qt Test finds this function by its _data suffix and runs endpoints() once for each row,
    // reporting failures under the row's name.
    void endpoints_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("revoke") << ApiEndpoints::messageRevoke("m1") << "/api/messages/m1/revoke";
        QTest::newRow("conversation")
            << ApiEndpoints::conversationById("c9") << "/api/messages/conversations/c9";
        QTest::newRow("mute") << ApiEndpoints::conversationMute("c9")
                              << "/api/messages/conversations/c9/mute";
        QTest::newRow("unread") << ApiEndpoints::conversationUnread("c9")
                                << "/api/messages/conversations/c9/unread";
        QTest::newRow("friend detail") << ApiEndpoints::friendDetail("7") << "/api/friends/7";
        QTest::newRow("remark") << ApiEndpoints::friendRemark("7") << "/api/friends/7/remark";
        QTest::newRow("member") << ApiEndpoints::groupMember("g1", "u2")
                                << "/api/groups/g1/members/u2";
        QTest::newRow("quit") << ApiEndpoints::groupQuit("g1") << "/api/groups/g1/quit";
        QTest::newRow("version check")
            << ApiEndpoints::appVersion() << "/api/app/version?platform=windows&version=1.4.13";
        QTest::newRow("plain keyword")
            << ApiEndpoints::userSearch("alice") << "/api/users/search?keyword=alice";
        // The keyword must stay one query value: the blank becomes %20, & becomes %26, = becomes
        // %3D, and the Han character becomes its three UTF-8 bytes, %E4%B8%AD. Left as it is, the
        // & would end the keyword after "a b" and start a second parameter named c.
        QTest::newRow("keyword with blank, ampersand and Han")
            << ApiEndpoints::userSearch("a b&c=中")
            << "/api/users/search?keyword=a%20b%26c%3D%E4%B8%AD";
        QTest::newRow("refresh") << ApiEndpoints::authRefresh << "/api/auth/refresh";
    }
    void endpoints() {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(path, expected);
    }
};

QTEST_GUILESS_MAIN(AppConfigTest)
#include "app_config_test.moc"
