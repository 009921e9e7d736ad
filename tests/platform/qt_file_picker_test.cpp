// Where the file dialogs open: the user's Pictures folder (or home), never
// the working directory, and the save dialog where the last save went.

#include <QtTest>

#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>

#include "core/async/task.h"
#include "core/utils/log_categories.h"
#include "platform/qt/qt_file_picker.h"
#include "views/quiet_offscreen.h"

using namespace talvek;

namespace {

// The file dialog on show over `window`, if any.
QFileDialog* shownDialog(QWidget* window) {
    // The search goes through children at any depth. A finished dialog may still be a child of the
    // window, so just a visible one counts.
    for (QFileDialog* d : window->findChildren<QFileDialog*>()) {
        if (d->isVisible()) return d;
    }
    return nullptr;
}

// Compares folders by their real place, since the temporary folder may be reached through a
// symbolic link. The result is empty for a folder that doesn't exist, so the folders must be made
// first.
QString canonical(const QString& path) {
    return QDir(path).canonicalPath();
}

}  // namespace

// Checks the choice of folder twice: as a plain function fed with made-up paths, then through real
// dialogs on a home folder made for the test.
class QtFilePickerTest : public QObject {
    Q_OBJECT
    QTemporaryDir _home;

private slots:
    void initTestCase() {
        test::quietOffscreen();
        QVERIFY(_home.isValid());
        // A home of its own, without a user-dirs file: Pictures is
        // $HOME/Pictures.
        qputenv("HOME", _home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (_home.path() + QStringLiteral("/.config")).toUtf8());
    }

    // The candidates are tried in order: the last save's folder (for saving only), Pictures, home.
    // One that is empty or not on disk is passed over. "existing" plays the part of the disk, so
    // none of these paths has to be real.
    void startFolder_data() {
        QTest::addColumn<QString>("lastSaved");
        QTest::addColumn<QString>("pictures");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<bool>("saving");
        QTest::addColumn<QString>("expected");
        const QStringList all{"/last", "/pics", "/home"};
        QTest::newRow("save: where the last save went") << "/last"
                                                        << "/pics" << all << true << "/last";
        QTest::newRow("open: Pictures, whatever was saved") << "/last"
                                                            << "/pics" << all << false << "/pics";
        // The remembered folder is missing from the list, so saving falls back to Pictures as if
        // nothing had been saved.
        QTest::newRow("save: that folder is gone")
            << "/last"
            << "/pics" << QStringList{"/pics", "/home"} << true << "/pics";
        QTest::newRow("save: nothing saved yet") << ""
                                                 << "/pics" << all << true << "/pics";
        QTest::newRow("no Pictures folder on disk")
            << ""
            << "/pics" << QStringList{"/home"} << false << "/home";
        QTest::newRow("no Pictures location at all")
            << ""
            << "" << QStringList{"/home"} << false << "/home";
    }
    void startFolder() {
        QFETCH(QString, lastSaved);
        QFETCH(QString, pictures);
        QFETCH(QStringList, existing);
        QFETCH(bool, saving);
        QFETCH(QString, expected);
        const FileDialogFolders folders{lastSaved, pictures, QStringLiteral("/home")};
        QCOMPARE(fileDialogStartFolder(
                     folders, saving, [&](const QString& path) { return existing.contains(path); }),
                 expected);
    }

    // The real dialogs: the first save and every open dialog start in
    // Pictures; after a save elsewhere the next save dialog starts there
    // (and a cancelled one changes nothing).
    void dialogsStartInPicturesAndSavingRemembersTheFolder() {
        const QString pictures = _home.path() + QStringLiteral("/Pictures");
        const QString elsewhere = _home.path() + QStringLiteral("/elsewhere");
        QVERIFY(QDir().mkpath(pictures));
        QVERIFY(QDir().mkpath(elsewhere));
        QWidget window;
        window.resize(800, 600);
        window.show();
        QtFilePicker picker;

        // The outer optional is filled once the dialog has been answered; the inner one holds the
        // path, or nothing after a cancel. One level couldn't tell a cancelled dialog from one
        // still open.
        std::optional<std::optional<QString>> saved;
        const auto save = [&] {
            // Cleared first, or the answer of the previous round would end the wait at once.
            saved.reset();
            // Started without waiting, so that the test can go on and work the dialog itself. The
            // lambda takes parameters instead of captures: a coroutine keeps its parameters, while
            // the captures would go with the temporary lambda object when this statement ends.
            detach(
                [](QtFilePicker& p, std::optional<std::optional<QString>>& out,
                   QWidget* parent) -> QCoro::Task<> {
                    out = co_await p.saveFileName(QStringLiteral("保存图片"),
                                                  QStringLiteral("photo.png"), parent);
                }(picker, saved, &window),
                lcUi);
        };
        QFileDialog* dialog = nullptr;

        save();
        QTRY_VERIFY((dialog = shownDialog(&window)) != nullptr);
        QCOMPARE(canonical(dialog->directory().path()), canonical(pictures));
        const QString target = elsewhere + QStringLiteral("/photo.png");
        // A full path also moves the dialog to that folder, which is how the save ends up outside
        // Pictures.
        dialog->selectFile(target);
        // Through QDialog: the file dialog keeps its own accept protected.
        static_cast<QDialog*>(dialog)->accept();
        QTRY_VERIFY(saved.has_value());
        QCOMPARE(canonical(QFileInfo(saved->value_or(QString())).path()), canonical(elsewhere));

        // The first round shows that the folder of the save is remembered, the second that
        // cancelling the first round didn't change it.
        for (int round = 0; round < 2; ++round) {
            save();
            QTRY_VERIFY((dialog = shownDialog(&window)) != nullptr);
            QCOMPARE(canonical(dialog->directory().path()), canonical(elsewhere));
            dialog->reject();
            QTRY_VERIFY(saved.has_value());
            QVERIFY(!saved->has_value());
        }

        // Here one optional is enough: a cancelled pick answers with an empty list, and no value
        // means the dialog is still open.
        std::optional<QList<PickedFile>> picked;
        detach(
            [](QtFilePicker& p, std::optional<QList<PickedFile>>& out,
               QWidget* parent) -> QCoro::Task<> {
                out = co_await p.pick(FilePicker::Kind::images, parent);
            }(picker, picked, &window),
            lcUi);
        QTRY_VERIFY((dialog = shownDialog(&window)) != nullptr);
        // Pictures again, although the last save went elsewhere: the remembered folder is for
        // saving.
        QCOMPARE(canonical(dialog->directory().path()), canonical(pictures));
        dialog->reject();
        QTRY_VERIFY(picked.has_value());
        QVERIFY(picked->isEmpty());
    }
};

QTEST_MAIN(QtFilePickerTest)
#include "qt_file_picker_test.moc"
