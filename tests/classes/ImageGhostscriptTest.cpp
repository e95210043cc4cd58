// EPS pictures through the real Ghostscript: what a hostile picture can reach,
// what it can print, and what is left when the converting program is killed.

#include "Classes/images/ImageRepresentations.h"

#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using varno::EpsImageRep;

// An EPS picture of 100 × 50 points that first runs body.
QByteArray epsRunning(const QByteArray& body)
{
    return "%!PS-Adobe-3.0 EPSF-3.0\n"
           "%%BoundingBox: 0 0 100 50\n"
           "%%EndComments\n" +
           body +
           "\nnewpath 0 0 moveto 100 0 rlineto 0 50 rlineto closepath fill\n"
           "showpage\n%%EOF\n";
}

bool hasGhostscript()
{
    return !QStandardPaths::findExecutable(QStringLiteral("gs")).isEmpty();
}

// Whether the process has ended (a zombie counts as ended).
bool hasEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) == "Z";
}

// Waits for what to hold, for at most seconds; a condition, not a timing.
bool eventually(const std::function<bool()>& what, int seconds = 30)
{
    for (int i = 0; i < seconds * 20; ++i) {
        if (what()) return true;
        QThread::msleep(50);
    }
    return what();
}

// Converting in a program of its own: this test program run again for the
// one test below, which converts the EPS file it is given and reports its
// peak memory.
const char* const kChildEps = "ZARO_EPS_CHILD_FILE";
const char* const kChildReport = "ZARO_EPS_CHILD_REPORT";

TEST(ImageEpsChild, ConvertsTheFileItIsGiven)
{
    const QString file = qEnvironmentVariable(kChildEps);
    if (file.isEmpty()) GTEST_SKIP() << "runs only inside the Ghostscript tests";
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const auto eps = EpsImageRep::imageRepWithData(in.readAll());
    ASSERT_TRUE(eps);
    const bool converted = varno::initPDFImageRep(*eps) != nullptr;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    QFile report(qEnvironmentVariable(kChildReport));
    ASSERT_TRUE(report.open(QIODevice::WriteOnly));
    report.write(QByteArray::number(converted ? 1 : 0) + ' ' +
                 QByteArray::number(qint64(usage.ru_maxrss)));
}

class ImageGhostscript : public zarotest::ScratchDirTest {
protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        m_savedPath = qgetenv("PATH");
    }
    void TearDown() override
    {
        qputenv("PATH", m_savedPath);
        ScratchDirTest::TearDown();
    }

    // Starts the child converting eps; its scratch folders go below ours.
    void startChild(QProcess& child, const QByteArray& eps)
    {
        const QString file = writeFixture(QStringLiteral("child.eps"), eps);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChildEps), file);
        environment.insert(QString::fromLatin1(kChildReport), path(QStringLiteral("report")));
        environment.insert(QStringLiteral("ZARO_TEST_SCRATCH_BASE"), path(QStringLiteral("child")));
        QDir().mkpath(path(QStringLiteral("child")));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.setStandardOutputFile(QProcess::nullDevice());
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=ImageEpsChild.ConvertsTheFileItIsGiven")});
        ASSERT_TRUE(child.waitForStarted(10000));
    }

    // The child's report: converted, and its peak memory in kilobytes.
    std::pair<bool, qint64> childReport()
    {
        QFile report(path(QStringLiteral("report")));
        if (!report.open(QIODevice::ReadOnly)) return {false, -1};
        const QList<QByteArray> fields = report.readAll().split(' ');
        if (fields.size() != 2) return {false, -1};
        return {fields[0] == "1", fields[1].toLongLong()};
    }

    // A stand-in for Ghostscript that writes its process id to pidFile and
    // then waits, as a picture that never ends would.
    void installHangingGhostscript(const QString& pidFile)
    {
        const QString gs =
            writeFixture(QStringLiteral("bin/gs"),
                         "#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + "'\nexec sleep 600\n");
        QFile::setPermissions(gs, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", path(QStringLiteral("bin")).toLocal8Bit() + ':' + m_savedPath);
    }

    QByteArray m_savedPath;
};

TEST_F(ImageGhostscript, PicturesCannotReachTheTemporaryFolder)
{
    if (!hasGhostscript()) GTEST_SKIP() << "Ghostscript (gs) is not installed";
    // Each picture does one thing to files in the temporary folder; when that
    // works, it fails on purpose, so a converted picture was refused.
    const QString temp = QDir::tempPath();
    struct Case {
        const char* what;
        QByteArray body;
    };
    const QByteArray folder = QFile::encodeName(temp);
    const QByteArray secret = folder + "/secret.txt", victim = folder + "/victim.txt";
    const QByteArray created = folder + "/created.txt", renamed = folder + "/renamed.txt";
    const Case cases[] = {
        {"read", "(" + secret + ") (r) file 64 string readstring pop pop"},
        {"write", "(" + created + ") (w) file dup (x) writestring closefile"},
        {"delete", "(" + victim + ") deletefile"},
        {"rename", "(" + victim + ") (" + renamed + ") renamefile"},
        {"list", "/n 0 def (" + folder +
                     "/*) { (secret.txt) search { pop pop pop /n n 1 add def } { pop } ifelse } "
                     "1024 string filenameforall n 0 eq { stop } if"},
    };
    for (const Case& c : cases) {
        zarotest::writeFile(QString::fromLocal8Bit(secret), "TOPSECRET\n");
        zarotest::writeFile(QString::fromLocal8Bit(victim), "keep me\n");
        const QByteArray body =
            "{ " + c.body + " } stopped not { (reached the file) = flush 1 0 div } if";
        const auto eps = EpsImageRep::imageRepWithData(epsRunning(body));
        ASSERT_TRUE(eps) << c.what;
        zarotest::LogCapture log;
        EXPECT_TRUE(varno::initPDFImageRep(*eps))
            << c.what << ": " << log.lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(QFileInfo::exists(QString::fromLocal8Bit(victim))) << c.what;
        EXPECT_FALSE(QFileInfo::exists(QString::fromLocal8Bit(created))) << c.what;
        EXPECT_FALSE(QFileInfo::exists(QString::fromLocal8Bit(renamed))) << c.what;
    }
    // Ghostscript's own folder is gone afterwards.
    EXPECT_TRUE(QDir(temp).entryList({QStringLiteral("zaro-eps-*")}, QDir::Dirs).isEmpty());
}

TEST_F(ImageGhostscript, WhatAPicturePrintsIsNotCollected)
{
    if (!hasGhostscript()) GTEST_SKIP() << "Ghostscript (gs) is not installed";
    // Converting in a program of its own, so that its peak memory shows what
    // was kept: a picture that prints 256 MB against one that prints nothing.
    auto peakOf = [&](const QByteArray& body) -> qint64 {
        QProcess child;
        startChild(child, epsRunning(body));
        if (!child.waitForFinished(120000)) return -1;
        const auto [converted, peakKilobytes] = childReport();
        EXPECT_TRUE(converted) << body.toStdString();
        return peakKilobytes;
    };
    const qint64 quiet = peakOf("% prints nothing");
    const qint64 loud = peakOf("/s 4096 string def 1 1 65536 { pop s print } for flush");
    ASSERT_GT(quiet, 0);
    ASSERT_GT(loud, 0);
    EXPECT_LT(loud - quiet, 64 * 1024) << quiet << " KB against " << loud << " KB";
}

TEST_F(ImageGhostscript, GhostscriptDiesWithTheProgramAndItsFolderIsRemovedLater)
{
    const QString pidFile = path(QStringLiteral("gs.pid"));
    installHangingGhostscript(pidFile);
    QProcess child;
    startChild(child, epsRunning("% converts for ever"));
    ASSERT_TRUE(eventually([&] { return QFileInfo(pidFile).size() > 0; }));
    QFile pidText(pidFile);
    ASSERT_TRUE(pidText.open(QIODevice::ReadOnly));
    const qint64 gsPid = pidText.readAll().trimmed().toLongLong();
    ASSERT_GT(gsPid, 0);
    const qint64 childPid = child.processId();
    ::kill(pid_t(childPid), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_TRUE(eventually([&] { return hasEnded(gsPid); }))
        << "Ghostscript " << gsPid << " outlived its program";
    if (!hasEnded(gsPid)) ::kill(pid_t(gsPid), SIGKILL);

    // The killed program left its folder; the next one removes such folders
    // and keeps those of programs still running.
    const QStringList left =
        QDir(path(QStringLiteral("child")))
            .entryList({QStringLiteral("*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(left.size(), 1);
    const QString childTemp =
        path(QStringLiteral("child/") + left.first() + QStringLiteral("/tmp"));
    const QStringList stale = QDir(childTemp).entryList({QStringLiteral("zaro-eps-*")}, QDir::Dirs);
    ASSERT_EQ(stale.size(), 1);
    EXPECT_TRUE(stale.first().startsWith(QStringLiteral("zaro-eps-%1-").arg(childPid)));

    const QString temp = QDir::tempPath();
    const QString dead = temp + QStringLiteral("/zaro-eps-%1-abc123").arg(childPid);
    const QString mine = temp + QStringLiteral("/zaro-eps-%1-def456").arg(::getpid());
    const QString other = temp + QStringLiteral("/zaro-eps-notapid-ghi789");
    for (const QString& folder : {dead, mine, other})
        zarotest::writeFile(folder + QStringLiteral("/tmp/left.txt"), "x");
    varno::removeStaleConversionFolders();
    EXPECT_FALSE(QFileInfo::exists(dead));
    EXPECT_TRUE(QFileInfo::exists(mine + QStringLiteral("/tmp/left.txt")));
    EXPECT_TRUE(QFileInfo::exists(other + QStringLiteral("/tmp/left.txt")));
    QDir(mine).removeRecursively();
    QDir(other).removeRecursively();
}

} // namespace
