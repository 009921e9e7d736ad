#pragma once

#include <QList>
#include <QString>

#include <algorithm>

namespace talvek {

// The friend list's grouping: a "VIP好友" section first, then one section
// per initial letter, "#" last. Written for any record with `displayName()`
// and `isVip`, so that the rules are tested without the service's records.

inline const QString kVipSectionTitle = QStringLiteral("VIP好友");
inline const QString kOtherSectionKey = QStringLiteral("#");

// The letter a name is filed under: the first user-perceived character of
// the trimmed name, upper-cased, when that is A to Z; the pinyin initial for
// a common Han character; "#" for everything else (blank names, digits,
// accented letters, emoji, rare characters).
QString sectionKeyOf(const QString& displayName);

template <typename F>
struct FriendSection {
    QString title;
    QList<F> friends;
};

// Keeps the friends whose name contains the search text, ignoring case, in
// their order. An empty search keeps everyone; the caller trims the text.
template <typename F>
QList<F> filterFriends(const QList<F>& friends, const QString& search) {
    if (search.isEmpty()) return friends;
    QList<F> kept;
    const QString needle = search.toLower();
    for (const F& f : friends) {
        if (f.displayName().toLower().contains(needle)) kept.append(f);
    }
    return kept;
}

// The sections of an already filtered list. Names are compared by their
// UTF-16 code units (capitals before small letters); a VIP friend appears
// both in the VIP section and under its letter.
template <typename F>
QList<FriendSection<F>> buildFriendSections(const QList<F>& friends) {
    struct Keyed {
        QString name;
        QString key;
        const F* item;
    };
    QList<Keyed> sorted;
    sorted.reserve(friends.size());
    for (const F& f : friends) {
        QString name = f.displayName();
        QString key = sectionKeyOf(name);
        sorted.append(Keyed{std::move(name), std::move(key), &f});
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Keyed& a, const Keyed& b) { return a.name < b.name; });

    QList<FriendSection<F>> sections;
    FriendSection<F> vip{kVipSectionTitle, {}};
    for (const Keyed& k : sorted) {
        if (k.item->isVip) vip.friends.append(*k.item);
    }
    if (!vip.friends.isEmpty()) sections.append(std::move(vip));
    const qsizetype firstLetter = sections.size();

    // Letters ascending, "#" after all of them; within a section the sorted
    // order of the names.
    auto keyLess = [](const QString& a, const QString& b) {
        if (a == kOtherSectionKey || b == kOtherSectionKey) return b == kOtherSectionKey && a != b;
        return a < b;
    };
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&keyLess](const Keyed& a, const Keyed& b) { return keyLess(a.key, b.key); });
    for (const Keyed& k : sorted) {
        if (sections.size() == firstLetter || sections.last().title != k.key) {
            sections.append(FriendSection<F>{k.key, {}});
        }
        sections.last().friends.append(*k.item);
    }
    return sections;
}

}  // namespace talvek
