/*
 * Exercises the platform file readers against real file system objects: ordinary files, links,
 * devices, a pipe, a socket and a directory. Refusal must show as an empty result with an error
 * text, while an empty file is a success with no bytes. The last test covers the size limits,
 * first for whole-file reads, then for capped reads on an open file.
 */
#include "platform/RegularFile.h"

#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using zarotest::LogCapture;

class RegularFile : public zarotest::ScratchDirTest {};

TEST_F(RegularFile, ReadsARegularFileAndFollowsLinks)
{
    const QString file = writeFixture("a.txt", "hello");
    ASSERT_TRUE(QFile::link(file, path("link")));
    for (const QString& p : {file, path("link")}) {
        // The limit equals the size of "hello", so this also pins the limit as inclusive.
        const auto data = platform::readRegularFile(p, 5);
        ASSERT_TRUE(data.has_value()) << p.toStdString();
        EXPECT_EQ(*data, QByteArray("hello"));
    }
    const auto empty = platform::readRegularFile(writeFixture("empty", ""), 10);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());
}

TEST_F(RegularFile, RefusesWhatIsNoRegularFileWithoutBlocking)
{
    // A plain blocking open of a FIFO for reading waits for a writer, and none exists here, so a
    // regression would hang rather than fail.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(path("sock"));
    // Strictly less keeps room for the terminating zero left by the zeroed struct.
    ASSERT_LT(size_t(socketPath.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), socketPath.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", path("zero-link")));

    for (const QString& p : {QStringLiteral("/dev/zero"), path("zero-link"), path("fifo"),
                             path("sock"), path(), path("missing"), QString()}) {
        LogCapture log;
        QString error;
        EXPECT_FALSE(platform::readRegularFile(p, 1 << 20, &error).has_value()) << p.toStdString();
        EXPECT_FALSE(error.isEmpty());
        // Counted before openRegularFile runs, so it covers readRegularFile alone.
        EXPECT_EQ(log.count(), 1);
        QFile file;
        EXPECT_FALSE(platform::openRegularFile(file, p));
        EXPECT_FALSE(file.isOpen());
    }
    ::close(sock);
}

TEST_F(RegularFile, ALargerFileIsRefusedAndReadAtMostStopsAtTheCap)
{
    const QString p = writeFixture("big", QByteArray(1000, 'x'));
    QString error;
    EXPECT_FALSE(platform::readRegularFile(p, 999, &error).has_value());
    EXPECT_TRUE(error.contains("999"));
    EXPECT_TRUE(platform::readRegularFile(p, 1000).has_value());

    QFile file;
    ASSERT_TRUE(platform::openRegularFile(file, p));
    bool truncated = false;
    EXPECT_EQ(platform::readAtMost(file, 300, &truncated).size(), 300);
    EXPECT_TRUE(truncated);
    // Reading resumes at offset 300, leaving 1000 - 300 = 700 bytes; the flag must go back to
    // false.
    EXPECT_EQ(platform::readAtMost(file, 5000, &truncated).size(), 700);
    EXPECT_FALSE(truncated);
}
