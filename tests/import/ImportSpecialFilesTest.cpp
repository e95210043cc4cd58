// What lies in a folder besides plain files: links, named pipes, sockets and
// devices, names that are no UTF-8, folders that cannot be read, and copies
// that fail. Each is imported as what it stands for or left out with a log
// entry that says why; nothing ever blocks.

#include "ImportTestSupport.h"

#include "Classes/text/Paths.h"
#include "platform/Coding.h"
#include "platform/FaultPlan.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using importtest::ImportTest;

// The helpers work below the level of QString where they can: files are made from raw name bytes,
// and the log is searched by a fragment, because the tests fix the reason an item was left out and
// not the whole wording of its line.
class ImportSpecialFiles : public ImportTest {
protected:
    // A file made through the file system's own bytes of its name.
    static bool writeRaw(const QByteArray& path, const QByteArray& bytes)
    {
        // The name goes to the kernel byte for byte, so a name that is no UTF-8 stays as given.
        // O_EXCL makes a file that already exists an error instead of writing into it.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        // A short write counts as failure. The result is kept until after the close, so the
        // descriptor is released either way.
        const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
        return ::close(fd) == 0 && written;
    }
    static QByteArray contentOf(const QString& file)
    {
        // A file that cannot be opened reads as empty, so compare only with content that is not
        // empty.
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The item has to match exactly, usually as a full path; the text only has to contain the
    // fragment.
    bool loggedAbout(const QString& item, const QString& fragment) const
    {
        for (const importtest::LogLine& line : shell.log)
            if (line.item == item && line.info.contains(fragment)) return true;
        return false;
    }
};

TEST_F(ImportSpecialFiles, LinksInAFolderComeInAsTheFilesTheyLeadToAndBrokenOnesAreLeftOut)
{
    const QString target = makeTree(QStringLiteral("Target"), {{"t.txt", "relative target"}});
    const QString outside = writeFixture(QStringLiteral("outside.txt"), "absolute target");
    const QString folder = makeTree(QStringLiteral("Links"), {{"own.txt", "own"}});
    // A relative link is resolved from the folder it lies in: from Links, "../Target/t.txt" leads
    // to Target/t.txt beside it.
    ASSERT_EQ(::symlink("../Target/t.txt", QFile::encodeName(folder + "/relative.txt").constData()),
              0);
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/absolute.txt")));
    // symlink() does not look at its target, so making a link to a missing file succeeds.
    ASSERT_EQ(::symlink("nowhere.txt", QFile::encodeName(folder + "/broken.txt").constData()), 0);

    const auto records = importFiles({folder});
    ASSERT_TRUE(records);
    KRecord* group = records->first();
    QStringList inner = childTitles(group);
    // The order inside the folder is not what is tested here.
    inner.sort();
    EXPECT_EQ(inner, QStringList({"absolute.txt", "own.txt", "relative.txt"}));
    EXPECT_TRUE(
        loggedAbout(folder + QStringLiteral("/broken.txt"), QStringLiteral("Link to nothing")));
    // The records keep copies of the targets, which outlive them.
    QDir(target).removeRecursively();
    QFile::remove(outside);
    const struct {
        const char* title;
        QByteArray content;
    } kept[] = {{"relative.txt", "relative target"}, {"absolute.txt", "absolute target"}};
    for (const auto& k : kept) {
        SCOPED_TRACE(k.title);
        KRecord* record = child(group, QString::fromUtf8(k.title));
        ASSERT_NE(record, nullptr);
        // Had the link itself been copied, this would be a link, and its content would be gone
        // with the target removed above.
        EXPECT_FALSE(QFileInfo(record->path()).isSymLink());
        EXPECT_EQ(contentOf(record->path()), k.content);
        EXPECT_EQ(record->plainText(), QString::fromUtf8(k.content));
    }
    // One copy each for own.txt, relative.txt and absolute.txt; the broken link adds none.
    EXPECT_EQ(filesInLibrary().size(), 3);
}

TEST_F(ImportSpecialFiles, PipesSocketsAndDevicesAreLeftOutWithoutWaiting)
{
    const QString folder = makeTree(QStringLiteral("Special"), {{"plain.txt", "plain"}});
    const QString pipe = folder + QStringLiteral("/pipe.txt");
    // All the special files are named .txt, so only their file type tells them from a text.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    const QString loose = path(QStringLiteral("loose.txt"));
    // This pipe is handed over directly, while the other is met inside a folder, so both ways into
    // the import are covered.
    ASSERT_EQ(::mkfifo(QFile::encodeName(loose).constData(), 0644), 0);
    // Making a device node takes privileges; a link to an existing device does not.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), folder + QStringLiteral("/null.txt")));
    // A socket, where its path fits an address.
    const QByteArray socketPath = QFile::encodeName(folder + QStringLiteral("/socket.txt"));
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Zeroed, so that the path copied in below is followed by a zero byte. The strict comparison
    // of sizes keeps room for it.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The order matters: the size is checked before the copy, and the comma operator makes the
    // copy happen before bind(), which creates the socket file.
    const bool socketMade =
        server >= 0 && socketPath.size() < qsizetype(sizeof address.sun_path) &&
        (std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size())),
         ::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    // A writer for each pipe, so that an import that opened one would read
    // from it rather than wait for ever.
    auto feed = [](const QString& fifo) {
        // Opening a pipe for writing blocks until it has a reader, so each writer needs a thread
        // of its own. The path is captured by value because the thread outlives the call to feed.
        return std::thread([fifo] {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) return;
            [[maybe_unused]] const ssize_t n = ::write(fd, "fed", 3);
            ::close(fd);
        });
    };
    std::thread feeders[] = {feed(pipe), feed(loose)};

    const auto records = importFiles({folder, loose});
    // The writers end once the pipes have a reader, ours if nobody else's.
    const int readers[] = {::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK),
                           ::open(QFile::encodeName(loose).constData(), O_RDONLY | O_NONBLOCK)};
    // Joined before the readers are closed. A non-blocking open for reading succeeds at once and
    // releases a waiting writer; closing it early could leave that writer without a reader, and
    // its write would raise SIGPIPE.
    for (std::thread& feeder : feeders)
        feeder.join();
    for (int fd : readers)
        if (fd >= 0) ::close(fd);
    if (server >= 0) ::close(server);

    // Checked only after the joins: a failing ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the whole process.
    ASSERT_TRUE(records);
    EXPECT_EQ(titles(*records), QStringList({"Special"}));
    EXPECT_EQ(childTitles(records->first()), QStringList({"plain.txt"}));
    EXPECT_TRUE(loggedAbout(pipe, QStringLiteral("named pipe")));
    EXPECT_TRUE(loggedAbout(loose, QStringLiteral("named pipe")));
    EXPECT_TRUE(loggedAbout(folder + QStringLiteral("/null.txt"), QStringLiteral("device")));
    // Without a socket there is nothing to be logged, so the check depends on bind() having
    // worked.
    if (socketMade) {
        EXPECT_TRUE(loggedAbout(QString::fromUtf8(socketPath), QStringLiteral("socket")));
    }
    // Nothing of them reached the files folder.
    EXPECT_EQ(filesInLibrary().size(), 1);
}

TEST_F(ImportSpecialFiles, NamesThatAreNoUTF8BecomeRecordsWithReadableTitles)
{
    // Kept as bytes, so that the raw names below can be appended without being converted.
    const QByteArray folder = QFile::encodeName(path(QStringLiteral("Names")));
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    // In UTF-8 the byte E9 opens a sequence of three bytes, but a full stop cannot continue one,
    // so the name is invalid.
    ASSERT_TRUE(writeRaw(folder + "/caf\xe9.txt", "coffee"));
    ASSERT_TRUE(writeRaw(folder + "/bad\xff\xfe.txt", "bytes"));
    // A folder with such a name makes the walk carry the raw bytes on to the path of the file
    // inside.
    ASSERT_EQ(::mkdir((folder + "/Ordner\xe4").constData(), 0755), 0);
    ASSERT_TRUE(writeRaw(folder + "/Ordner\xe4/inner.txt", "inside"));

    const auto records = importFiles({QFile::decodeName(folder)});
    ASSERT_TRUE(records);
    KRecord* group = records->first();
    QStringList inner = childTitles(group);
    inner.sort();
    // Each stray byte is shown as the character of the same number, so E9 becomes U+00E9. Sorting
    // puts the capital O before the small letters.
    EXPECT_EQ(inner, QStringList({"Ordner\u00e4", "bad\u00ff\u00fe.txt", "caf\u00e9.txt"}));
    KRecord* cafe = child(group, QStringLiteral("caf\u00e9.txt"));
    ASSERT_NE(cafe, nullptr);
    EXPECT_EQ(cafe->plainText(), QStringLiteral("coffee"));
    // The copy is named readably.
    EXPECT_TRUE(cafe->path().endsWith(QStringLiteral("/caf\u00e9.txt")));
    EXPECT_EQ(childTitles(child(group, QStringLiteral("Ordner\u00e4"))),
              QStringList({"inner.txt"}));
    // An odd name is no failure, so nothing is logged about it.
    EXPECT_TRUE(shell.log.isEmpty());
    // The path of a name that is no UTF-8 names the same file again.
    const QString escaped = platform::pathFromFileSystemName(folder + "/caf\xe9.txt");
    EXPECT_TRUE(platform::hasEscapedBytes(escaped));
    EXPECT_EQ(platform::fileSystemName(escaped), folder + "/caf\xe9.txt");
    // This form is for reading only: encoded as UTF-8 again, U+00E9 becomes the two bytes C3 A9
    // and names another file.
    EXPECT_EQ(platform::displayNameOfPath(escaped),
              QFile::decodeName(folder) + QStringLiteral("/caf\u00e9.txt"));
}

TEST_F(ImportSpecialFiles, NamesThatAreNoUTF8AreCopiedWhereOthersWouldBeIndexed)
{
    // Indexing needs a folder outside the temporary ones.
    QString outside = QStringLiteral(ZARO_IMPORT_OUTSIDE_TMP) + QStringLiteral("/names-") +
                      QString::number(::getpid());
    if (varno::isTemporaryPath(outside))
        outside = QStringLiteral("/dev/shm/zaro-import-names-") + QString::number(::getpid());
    // Clears what an earlier run with the same process number left; writeRaw would fail on an
    // existing file.
    QDir(outside).removeRecursively();
    if (varno::isTemporaryPath(outside) || !QDir().mkpath(outside))
        GTEST_SKIP() << "no folder outside the temporary ones to index from";
    const QByteArray raw = QFile::encodeName(outside) + "/caf\xe9.txt";
    ASSERT_TRUE(writeRaw(raw, "coffee"));
    const QString plain = zarotest::writeFile(outside + QStringLiteral("/plain.txt"), "plain");
    KBase2Import::OpenFilesOptions options;
    options.indexOnly = true;
    const auto records = importFiles({platform::pathFromFileSystemName(raw), plain}, options);
    // Removed before the asserts, so that a failure leaves nothing behind. The text checked below
    // can then no longer come from the source.
    QDir(outside).removeRecursively();
    ASSERT_TRUE(records);
    // The list given is taken from its end, so plain.txt comes first although it was passed
    // second.
    ASSERT_EQ(titles(*records), QStringList({"plain.txt", "caf\u00e9.txt"}));
    EXPECT_TRUE(records->at(0)->indexed());
    // Indexing was asked for, yet the file with the odd name came in as a copy.
    EXPECT_FALSE(records->at(1)->indexed());
    EXPECT_EQ(records->at(1)->plainText(), QStringLiteral("coffee"));
}

TEST_F(ImportSpecialFiles, AFolderThatCannotBeReadIsLoggedWithTheReason)
{
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    const QString tree =
        makeTree(QStringLiteral("Tree"), {{"Closed/secret.txt", "s"}, {"open.txt", "o"}});
    const QString closed = tree + QStringLiteral("/Closed");
    // With mode 0 the folder can still be seen from its parent, but not listed.
    ASSERT_EQ(::chmod(QFile::encodeName(closed).constData(), 0), 0);
    const auto records = importFiles({tree});
    ::chmod(QFile::encodeName(closed).constData(), 0755);
    // Only after the mode is back: a failing assert returns at once and would leave a folder that
    // cannot be emptied.
    ASSERT_TRUE(records);
    // The closed folder still becomes a group, an empty one.
    EXPECT_TRUE(childTitles(child(records->first(), QStringLiteral("Closed"))).isEmpty());
    // The expected reason is taken from strerror, so it follows the system's own wording.
    EXPECT_TRUE(loggedAbout(closed, QString::fromLocal8Bit(std::strerror(EACCES))));
}

TEST_F(ImportSpecialFiles, ACopyThatFailsSaysWhy)
{
    // Written before the fault plan exists, so the failing write is one the import makes.
    const QString file = writeFixture(QStringLiteral("full.txt"), "no room");
    {
        platform::ScopedFaultPlan faults;
        faults->failCall(platform::FileOperation::Write, 1, platform::FileFault::NoSpace);
        // When the only file fails, the result is no list at all and not an empty one.
        EXPECT_FALSE(importFiles({file}));
    }
    EXPECT_TRUE(loggedAbout(file, QString::fromLocal8Bit(std::strerror(ENOSPC))));
    // The failed copy leaves no partial file behind.
    EXPECT_TRUE(filesInLibrary().isEmpty());
}

TEST_F(ImportSpecialFiles, AnUnreadableFileSaysWhy)
{
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    const QString file = writeFixture(QStringLiteral("locked.txt"), "mine");
    // Mode 0 shuts out the owner too, but not the superuser, hence the skip above.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0), 0);
    EXPECT_FALSE(importFiles({file}));
    ::chmod(QFile::encodeName(file).constData(), 0644);
    EXPECT_TRUE(loggedAbout(file, QString::fromLocal8Bit(std::strerror(EACCES))));
}

} // namespace
