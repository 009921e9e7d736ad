/*
 * Checks how a list of friends becomes the lettered sections of the contact list, from the key of
 * a single name up to the whole layout. The lower tests pin the letter of a name and the edges of
 * the pinyin table; the upper ones build sections, with VIPs in front and "#" at the end, and
 * render them as one line of text to compare. The search is a separate step that runs before the
 * sections are built, so its result decides what each section can hold. Most cases are rows of a
 * _data function that Qt Test feeds to the test of the same name.
 */
#include <QtTest>

#include "features/contacts/views/friend_sections.h"
#include "features/contacts/views/han_initials.h"

using namespace talvek;

namespace {

// The two things the sections read of a friend.
struct Person {
    QString name;
    bool isVip = false;
    QString displayName() const { return name; }
};

// Nobody made here is a VIP; the tests that need one write their Person lists out.
QList<Person> people(const QStringList& names) {
    QList<Person> out;
    for (const QString& n : names) out.append(Person{n});
    return out;
}

// "A: alice | B: Ben, Bob" — one text per list, so a table states it whole.
QString layout(const QList<FriendSection<Person>>& sections) {
    // Keeps the order of sections and friends as given, so a wrong order fails the comparison too.
    // No sections at all give an empty text.
    QStringList parts;
    for (const auto& s : sections) {
        QStringList names;
        for (const Person& p : s.friends) names << p.name;
        parts << s.title + QStringLiteral(": ") + names.join(QStringLiteral(", "));
    }
    return parts.join(QStringLiteral(" | "));
}

QStringList namesOf(const QList<Person>& list) {
    QStringList out;
    for (const Person& p : list) out << p.name;
    return out;
}

}  // namespace

// Lets Qt Test store the list in a table column and fetch it again. The macro has to stand at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<Person>)

class FriendSectionsTest : public QObject {
    Q_OBJECT

private slots:
    void sectionKey_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("small letter") << "alice"
                                      << "A";
        QTest::newRow("capital") << "Bob"
                                 << "B";
        QTest::newRow("blanks before") << "  zed"
                                       << "Z";
        QTest::newRow("empty") << ""
                               << "#";
        QTest::newRow("blank") << " \t "
                               << "#";
        QTest::newRow("digit") << "1001"
                               << "#";
        // The accent is not stripped: only plain A to Z counts as a Latin letter, so É does not
        // file under E.
        QTest::newRow("accented, one code point") << "\u00C9mile"
                                                  << "#";
        // Looks the same as the row above but begins with a plain E. The mark after it has to be
        // noticed, or the two spellings would land in different sections.
        QTest::newRow("accented, letter and combining mark") << "E\u0301mile"
                                                             << "#";
        // Upper-casing gives "SS", so taking its first letter would wrongly file the name under S.
        QTest::newRow("sharp s upper-cases to two letters") << "\u00DF"
                                                            << "#";
        QTest::newRow("full-width letter") << "\uFF21bc"
                                           << "#";
        QTest::newRow("emoji") << "\U0001F600x"
                               << "#";
        QTest::newRow("Han, pinyin Z") << "张三"
                                       << "Z";
        QTest::newRow("Han, pinyin L") << "李四"
                                       << "L";
        QTest::newRow("Han, first of the table") << "啊"
                                                 << "A";
        QTest::newRow("Han, last of the table") << "座"
                                                << "Z";
        // The selector only picks a glyph shape, so unlike the accent after E it must not push the
        // name to "#".
        QTest::newRow("Han with a variation selector") << "王\uFE00"
                                                       << "W";
        QTest::newRow("rare Han outside the table") << "亍"
                                                    << "#";
        // Takes two UTF-16 units, so the first unit alone is a surrogate and not a Han character.
        QTest::newRow("Han beyond the basic plane") << "\U00020000"
                                                    << "#";
        QTest::newRow("Han punctuation") << "【群】"
                                         << "#";
    }
    void sectionKey() {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QCOMPARE(sectionKeyOf(name), key);
    }

    // Every run of the table starts and ends where the pinyin order says:
    // a shifted boundary would file a whole block of names wrongly.
    void hanInitialBoundaries_data() {
        QTest::addColumn<QString>("ch");
        QTest::addColumn<QChar>("letter");
        // Each letter has the first and last character of its run, such as 芭 and 怖 for B. A and Z
        // have one here because 啊 and 座 are covered by sectionKey. No run exists for I, U or V.
        const QList<std::pair<QString, char>> rows = {
            {"澳", 'A'}, {"芭", 'B'}, {"怖", 'B'}, {"擦", 'C'}, {"错", 'C'}, {"搭", 'D'},
            {"堕", 'D'}, {"蛾", 'E'}, {"贰", 'E'}, {"发", 'F'}, {"咐", 'F'}, {"噶", 'G'},
            {"过", 'G'}, {"哈", 'H'}, {"祸", 'H'}, {"击", 'J'}, {"骏", 'J'}, {"喀", 'K'},
            {"阔", 'K'}, {"垃", 'L'}, {"络", 'L'}, {"妈", 'M'}, {"穆", 'M'}, {"拿", 'N'},
            {"诺", 'N'}, {"哦", 'O'}, {"沤", 'O'}, {"啪", 'P'}, {"瀑", 'P'}, {"期", 'Q'},
            {"群", 'Q'}, {"然", 'R'}, {"弱", 'R'}, {"撒", 'S'}, {"所", 'S'}, {"塌", 'T'},
            {"唾", 'T'}, {"挖", 'W'}, {"误", 'W'}, {"昔", 'X'}, {"迅", 'X'}, {"压", 'Y'},
            {"孕", 'Y'}, {"匝", 'Z'}};
        for (const auto& [ch, letter] : rows)
            QTest::newRow(qPrintable(ch)) << ch << QChar(QLatin1Char(letter));
    }
    void hanInitialBoundaries() {
        QFETCH(QString, ch);
        QFETCH(QChar, letter);
        // hanInitial takes a single UTF-16 unit, which is enough because every character in the
        // table above lies in the basic plane.
        QCOMPARE(QChar(QLatin1Char(hanInitial(ch.at(0).unicode()))), letter);
    }

    void sections_data() {
        QTest::addColumn<QList<Person>>("friends");
        QTest::addColumn<QString>("expected");
        // A name shown by its id (blank names fall back to it) files under "#".
        QTest::newRow("letters, Han by pinyin, # last")
            << people({"张三", "\u00C9mile", "1001", "Bob", "alice"})
            << "A: alice | B: Bob | Z: 张三 | #: 1001, \u00C9mile";
        // "#" comes before the letters in character order, so a plain sort of the keys would put
        // this section first.
        QTest::newRow("# last even alone with Z") << people({"#tag", "Zoe"}) << "Z: Zoe | #: #tag";
        // Capitals have the lower codes, so Bob precedes bob even though bob comes first in the
        // input.
        QTest::newRow("capitals sort before small letters")
            << people({"bob", "Bob", "Ben"}) << "B: Ben, Bob, bob";
        QTest::newRow("Latin before Han under one letter")
            << people({"赵六", "Zack"}) << "Z: Zack, 赵六";
        // No friends means no sections, not an empty "#" or VIP one.
        QTest::newRow("empty") << QList<Person>{} << "";
        // Amy and Carl are each listed twice, and the VIP section is sorted as well: Carl comes
        // first in the input but second in the text.
        QTest::newRow("VIP first and again under its letter")
            << QList<Person>{{"dora"}, {"Carl", true}, {"Amy", true}}
            << "VIP好友: Amy, Carl | A: Amy | C: Carl | D: dora";
    }
    void sections() {
        QFETCH(QList<Person>, friends);
        QFETCH(QString, expected);
        QCOMPARE(layout(buildFriendSections(friends)), expected);
    }

    void filter_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("empty keeps all") << "" << QStringList{"alice", "Hal", "Bob", "张三"};
        // "AL" is found at the start of alice and inside Hal.
        QTest::newRow("ignores case, anywhere in the name") << "AL" << QStringList{"alice", "Hal"};
        QTest::newRow("Han") << "三" << QStringList{"张三"};
        QTest::newRow("nobody") << "xyz" << QStringList{};
    }
    void filter() {
        QFETCH(QString, search);
        QFETCH(QStringList, kept);
        // The comparison includes the order, so the filter must keep the friends in the order they
        // came.
        QCOMPARE(namesOf(filterFriends(people({"alice", "Hal", "Bob", "张三"}), search)), kept);
    }

    // The search narrows the VIP section too.
    void filterAppliesToVip() {
        // Only Carl contains "ca". Cleo has to leave the VIP section as well as C, and the section
        // of Al goes with its last friend.
        const QList<Person> all{{"Carl", true}, {"Cleo", true}, {"Al"}};
        QCOMPARE(layout(buildFriendSections(filterFriends(all, QStringLiteral("ca")))),
                 QStringLiteral("VIP好友: Carl | C: Carl"));
    }
};

// No widgets are involved, so a QCoreApplication is enough and no display platform is needed.
QTEST_GUILESS_MAIN(FriendSectionsTest)
#include "friend_sections_test.moc"
