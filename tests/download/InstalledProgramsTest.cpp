// The build installed below a fresh prefix: every program it installs finds
// all its libraries there and starts (a helper without its arguments answers
// with its usage and status 2, the importer's runner with its help).

#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>

namespace {

TEST(InstalledPrograms, EachInstalledProgramStartsWithTheLibrariesInstalledBesideIt)
{
    const QString prefix = QDir(zarotest::scratchRoot()).filePath(QStringLiteral("installed"));
    QDir(prefix).removeRecursively();
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(ZARO_CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(ZARO_BUILD_DIR),
                   QStringLiteral("--prefix"), prefix});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();

    struct Case {
        const char* program;
        QStringList arguments;
        int status;
    };
    const Case cases[] = {
        {"varnogetd", {QStringLiteral("--no-such-option")}, 2},
        {"ZaroHelper", {QStringLiteral("--no-such-option")}, 2},
        {"zaro-mdimport", {QStringLiteral("--help")}, 0},
    };
    // Only what the installed files themselves name: no library path of
    // the build tree.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const QString path =
            QDir(prefix).filePath(QStringLiteral("bin/") + QLatin1String(c.program));
        ASSERT_TRUE(QFileInfo(path).isExecutable()) << path.toStdString();
        QProcess run;
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.setStandardInputFile(QProcess::nullDevice());
        run.start(path, c.arguments);
        ASSERT_TRUE(run.waitForFinished(60000));
        const QByteArray output = run.readAll();
        EXPECT_FALSE(output.contains("error while loading shared libraries"))
            << output.toStdString();
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), c.status) << output.toStdString();
    }
    QDir(prefix).removeRecursively();
}

} // namespace
