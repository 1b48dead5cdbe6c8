#include "support/temp_data_dir.h"
#include "support/test_main.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

using namespace norvellix::test;

class TestProgram : public QObject {
    Q_OBJECT

private:
    struct Outcome {
        int exit_code = -1;
        QByteArray out;
    };
    Outcome run_program()
    {
        QProcess program;
        program.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        program.start(QStringLiteral(NORVELLIX_PROGRAM_PATH), {});
        if (!program.waitForFinished(30000))
            return {};
        return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
                program.readAllStandardOutput() + program.readAllStandardError()};
    }

private Q_SLOTS:
    void prints_name_and_version_and_creates_data_dir()
    {
        TempDataDir data;
        const Outcome outcome = run_program();
        QCOMPARE(outcome.exit_code, 0);
        QCOMPARE(outcome.out, QByteArray("Norvellix 2.1.2\n"));
        QVERIFY(QFileInfo(data.data_dir()).isDir());
    }

    void uncreatable_data_dir_fails_with_one_line()
    {
        TempDataDir data;
        QFile blocker(data.path() + QStringLiteral("/file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ScopedEnv appdata("APPDATA", data.path() + QStringLiteral("/file"));
        const Outcome outcome = run_program();
        QVERIFY(outcome.exit_code > 0);
        QCOMPARE(outcome.out.count('\n'), 1);
        QVERIFY(outcome.out.startsWith("Norvellix could not start: "));
    }
};

NORVELLIX_TEST_CLASS(TestProgram)

#include "test_program.moc"
