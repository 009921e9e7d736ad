#include <QtTest>

#include <QProcess>

#include <stdexcept>

#include "core/async/deferred.h"
#include "core/async/task.h"

using namespace talvek;

Q_LOGGING_CATEGORY(lcArea, "talvek.testarea", QtInfoMsg)

namespace {

// Every message logged while it lives, with its category.
class LogCapture {
public:
    LogCapture() {
        _current = this;
        _previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() {
        qInstallMessageHandler(_previous);
        _current = nullptr;
    }
    QStringList lines;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type == QtWarningMsg)
            _current->lines << QString::fromLatin1(context.category) + QStringLiteral(": ") + text;
    }
    static inline LogCapture* _current = nullptr;
    QtMessageHandler _previous = nullptr;
};

QCoro::Task<int> failsAfter(Deferred<int> gate) {
    const int value = co_await gate;
    if (value < 0) throw std::runtime_error("negative answer");
    co_return value;
}

QCoro::Task<> failsAtOnce() {
    throw std::runtime_error("refused at once");
    co_return;
}

}  // namespace

class TaskTest : public QObject {
    Q_OBJECT
private slots:
    // The escapes here are made on purpose: the run's setting that makes any
    // escape fatal is for every other suite (the child below sets it again).
    void initTestCase() { qunsetenv("TALVEK_FATAL_ESCAPES"); }

    // What escapes a task nobody awaits is said in the area's category, when it
    // escapes: at once, or only once the task resumes.
    void escapesAreLoggedInTheCallersArea() {
        LogCapture log;
        detach(failsAtOnce(), lcArea);
        QCOMPARE(log.lines, QStringList{QStringLiteral(
                                "talvek.testarea: a task left running ended with an exception: "
                                "refused at once")});

        log.lines.clear();
        Deferred<int> gate;
        detach(failsAfter(gate), lcArea);
        QVERIFY(log.lines.isEmpty());
        gate.resolve(-1);
        QCOMPARE(log.lines.size(), 1);
        QVERIFY(log.lines[0].endsWith(QStringLiteral("negative answer")));
    }

    void aTaskThatEndsWellSaysNothing() {
        LogCapture log;
        Deferred<int> gate;
        detach(failsAfter(gate), lcArea);
        gate.resolve(7);
        QVERIFY(log.lines.isEmpty());
    }

    // Where the run asks for it, an escape ends the program, so a test that
    // caused one fails instead of passing over it.
    void escapesEndTheProgramWhereTheRunAsks() {
        if (qEnvironmentVariableIsSet("TALVEK_TASK_TEST_CHILD")) {
            qputenv("TALVEK_FATAL_ESCAPES", "1");
            detach(failsAtOnce(), lcArea);
            return;
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TALVEK_TASK_TEST_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("escapesEndTheProgramWhereTheRunAsks")});
        QVERIFY(child.waitForFinished(60'000));
        const QByteArray output = child.readAllStandardError() + child.readAllStandardOutput();
        QVERIFY2(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0,
                 output.constData());
        QVERIFY2(output.contains("refused at once"), output.constData());
    }
};

QTEST_GUILESS_MAIN(TaskTest)
#include "task_test.moc"
