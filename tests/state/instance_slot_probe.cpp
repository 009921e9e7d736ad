#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

#include "core/storage/preference_store.h"
#include "state/instance_slots.h"

// Usage: instance_slot_probe <application-support dir> [key=value]
// Prints "<slot> <preference dir> <value of key or ->" and waits for a line on stdin.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) return 2;
    const talvek::InstanceSlot slot = talvek::claimInstanceSlot(args.at(1));
    auto store = talvek::PreferenceStore::open(slot.preferenceDir);
    QString shown = QStringLiteral("-");
    if (args.size() > 2) {
        const QString key = args.at(2).section(u'=', 0, 0);
        const QString value = args.at(2).section(u'=', 1);
        shown = store->string(key).isNull() ? QStringLiteral("-") : store->string(key);
        if (!value.isEmpty()) store->setValue(key, value);
    }
    QTextStream out(stdout);
    out << slot.number << ' ' << slot.preferenceDir << ' ' << shown << Qt::endl;
    char line[16];
    (void)std::fgets(line, sizeof line, stdin);
    return 0;
}
