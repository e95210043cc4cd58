#include "tests/support/TestSupport.h"

#include "platform/Log.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QThread>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUuid>

void PrintTo(const QString& s, std::ostream* os)
{
    *os << (s.isNull() ? std::string("(null)") : '"' + s.toStdString() + '"');
}

namespace zarotest {
namespace {
QString g_root;
}

std::string testName(std::string_view text)
{
    std::string name;
    bool gap = false;
    for (const char c : text) {
        const bool keep =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!keep) {
            gap = !name.empty();
            continue;
        }
        if (gap) name += '_';
        gap = false;
        name += c;
        if (name.size() >= 60) break;
    }
    return name.empty() ? std::string("_") : name;
}

QString scratchRoot()
{
    return g_root;
}
void setScratchRoot(const QString& root)
{
    g_root = root;
}

QString testDataPath(const QString& relative)
{
    return QStringLiteral(ZARO_TEST_DATA_DIR "/") + relative;
}

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ADD_FAILURE() << "cannot write fixture " << path.toStdString();
    f.write(bytes);
    return path;
}

void ScratchDirTest::SetUp()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Parameterised test names contain '/'. Kept short: socket paths below
    // the folder must stay within sun_path's 108 bytes.
    QString name = QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') +
                   QString::fromUtf8(info->name());
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.truncate(40);
    m_dir = g_root + QStringLiteral("/cases/") + name + QLatin1Char('-') +
            QUuid::createUuid().toString(QUuid::Id128).left(8);
    ASSERT_TRUE(QDir().mkpath(m_dir));
}

void ScratchDirTest::TearDown()
{
    QDir(m_dir).removeRecursively();
}

QString ScratchDirTest::path(const QString& name) const
{
    return name.isEmpty() ? m_dir : m_dir + QLatin1Char('/') + name;
}

QString ScratchDirTest::writeFixture(const QString& name, const QByteArray& bytes) const
{
    return writeFile(path(name), bytes);
}

LogCapture::LogCapture() : m_start(platform::logMessageCount()) {}

QStringList LogCapture::lines() const
{
    return platform::logMessagesSince(m_start);
}

bool LogCapture::contains(const QString& fragment) const
{
    for (const QString& l : lines())
        if (l.contains(fragment)) return true;
    return false;
}

void LogCapture::clear()
{
    m_start = platform::logMessageCount();
}

} // namespace zarotest

bool zarotest::spinUntil(const std::function<bool()>& condition, int msecs)
{
    QDeadlineTimer deadline(msecs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}
