// Files that never end, block or are too large cost the helper an error,
// never a hang or its memory.

#include "Classes/text/StandardDirectories.h"
#include "ZaroHelper/channel/HelperTask.h"
#include "ZaroHelper/imexport/VarnoImExportProxy.h"
#include "ZaroHelper/imexport/WebArchiveText.h"
#include "ZaroHelper/imexport/ZaroHelper.h"
#include "platform/AttributedString.h"
#include "tests/helper/HelperTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QThread>
#include <QtGui/QTextDocument>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using helper::HelperTask;
using zarotest::LogCapture;

namespace {

class SpecialFilesTest : public zarotest::ScratchDirTest {
protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        // Socket paths must be short: a folder of its own below /tmp.
        QByteArray folder("/tmp/zs-XXXXXX");
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        m_socketFolder = QFile::decodeName(folder);
    }
    void TearDown() override
    {
        if (m_socket >= 0) ::close(m_socket);
        QDir(m_socketFolder).removeRecursively();
        ScratchDirTest::TearDown();
    }

    // The special file of a kind: a device, a FIFO no one writes, a socket, a folder.
    QString specialFile(const QString& kind)
    {
        if (kind == QLatin1String("device")) return QStringLiteral("/dev/zero");
        if (kind == QLatin1String("fifo")) {
            const QString fifo = path(QStringLiteral("the.fifo"));
            if (!QFileInfo::exists(fifo)) {
                EXPECT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
            }
            return fifo;
        }
        if (kind == QLatin1String("socket")) {
            const QString socket = m_socketFolder + QStringLiteral("/s");
            if (m_socket < 0) {
                m_socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::strncpy(address.sun_path, QFile::encodeName(socket).constData(),
                             sizeof address.sun_path - 1);
                EXPECT_EQ(::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address),
                          0);
                EXPECT_EQ(::listen(m_socket, 1), 0);
            }
            return socket;
        }
        const QString folder = path(QStringLiteral("the.folder"));
        QDir().mkpath(folder);
        return folder;
    }

    // A link named name leading to the special file of the kind.
    QString linkTo(const QString& kind, const QString& name)
    {
        const QString link = path(kind + QLatin1Char('-') + name);
        if (!QFileInfo(link).isSymLink()) {
            EXPECT_TRUE(QFile::link(specialFile(kind), link));
        }
        return link;
    }

    QString m_socketFolder;
    int m_socket = -1;
};

using Check = std::function<bool(VarnoImExport&, const QString& file)>;

struct Operation {
    const char* name;
    const char* file; // the name the special file is reached by
    Check answersNothing;
};

const Operation kOperations[] = {
    {"web-archive text", "page.webarchive",
     [](VarnoImExport& t, const QString& f) {
         const auto r = t.searchableTextOfWebArchive(f);
         return r && r->isEmpty();
     }},
    {"rich text", "text.rtf",
     [](VarnoImExport& t, const QString& f) { return !t.attributedStringWithContentsOfFile(f); }},
    {"rich text of HTML", "page.html",
     [](VarnoImExport& t, const QString& f) { return !t.attributedStringWithContentsOfFile(f); }},
    {"word processor document", "letter.docx",
     [](VarnoImExport& t, const QString& f) { return !t.attributedStringWithContentsOfFile(f); }},
    {"picture", "photo.png",
     [](VarnoImExport& t, const QString& f) {
         return !t.imageWithContentsOfFile(f, false, false);
     }},
    {"picture with PDF text", "paper.pdf",
     [](VarnoImExport& t, const QString& f) { return !t.imageWithContentsOfFile(f, true, true); }},
    {"PDF form", "paper.pdf",
     [](VarnoImExport& t, const QString& f) { return t.PDFImageRepOfFile(f).isNull(); }},
    {"metadata", "note.txt",
     [](VarnoImExport& t, const QString& f) { return !t.metaDataForFile(f); }},
    {"movie poster", "clip.mov",
     [](VarnoImExport& t, const QString& f) {
         const auto r = t.posterImageForMovieWithFile(f);
         return r && r->value(QStringLiteral("Size")) == QStringLiteral("{0, 0}") &&
                !r->contains(QStringLiteral("Thumbnail"));
     }},
};

} // namespace

TEST_F(SpecialFilesTest, DevicesFifosSocketsAndFoldersAnswerNothingAtOnce)
{
    // Through the helper program: a read that never ends would show as a time-out.
    // An importer of the user's that reads whatever it is given.
    helpertest::makeImporterBundle(
        pathInLibraryDirectory(QStringLiteral("Spotlight")), QStringLiteral("Text"),
        helpertest::fakeImporterInfo({QStringLiteral("public.plain-text")}));
    HelperTask task(helpertest::helperProgram(), QLatin1String(kZaroHelperRegisteredName),
                    kZaroHelperTimeout);
    VarnoImExportProxy proxy(&task, kZaroHelperTimeout);
    for (const char* kind : {"device", "fifo", "socket", "folder"}) {
        for (const Operation& op : kOperations) {
            SCOPED_TRACE(std::string(kind) + ": " + op.name);
            const QString file = linkTo(QLatin1String(kind), QLatin1String(op.file));
            EXPECT_TRUE(op.answersNothing(proxy, file));
            EXPECT_TRUE(proxy.lastReply().isOk())
                << proxy.lastReply().exceptionReason.toStdString();
        }
    }
    // A package whose text is a device or a FIFO.
    for (const char* kind : {"device", "fifo"}) {
        SCOPED_TRACE(kind);
        const QString package = path(QLatin1String(kind) + QStringLiteral(".rtfd"));
        QDir().mkpath(package);
        ASSERT_TRUE(QFile::link(specialFile(QLatin1String(kind)), package + "/TXT.rtf"));
        EXPECT_FALSE(proxy.attributedStringWithContentsOfFile(package).has_value());
        EXPECT_TRUE(proxy.lastReply().isOk());
    }
}

TEST_F(SpecialFilesTest, FilesLargerThanAnOperationUsesAreNotRead)
{
    ZaroHelper root{MetaDataImporter::Folders{}};
    struct Case {
        const char* name;
        qint64 limit;
        Check answersNothing;
    } cases[] = {
        {"page.webarchive", varno::kMaxWebArchiveFileSize, kOperations[0].answersNothing},
        {"text.rtf", ZaroHelper::kMaxRichTextFileSize, kOperations[1].answersNothing},
        {"letter.docx", ZaroHelper::kMaxRichTextFileSize, kOperations[3].answersNothing},
        {"paper.pdf", ZaroHelper::kMaxPictureFileSize, kOperations[5].answersNothing},
        {"paper.pdf", ZaroHelper::kMaxPictureFileSize, kOperations[6].answersNothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A file with a hole: as large as it says, without the disk space.
        const QString file = path(QLatin1String(c.name));
        QFile big(file);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(c.limit + 1));
        big.close();
        LogCapture log;
        EXPECT_TRUE(c.answersNothing(root, file));
        EXPECT_TRUE(log.contains(QStringLiteral("larger than %1 bytes").arg(c.limit)));
        QFile::remove(file);
    }
}

TEST_F(SpecialFilesTest, TheRichTextReaderTakesOnlyRegularFiles)
{
    // A FIFO that a writer fills once someone reads it: a reader that opens
    // what it is given would get the words.
    const QString fifo = path(QStringLiteral("words.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        int fd = -1;
        while (!done && (fd = ::open(QFile::encodeName(fifo).constData(),
                                     O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0)
            QThread::msleep(2);
        if (fd < 0) return;
        ::signal(SIGPIPE, SIG_IGN);
        [[maybe_unused]] const ssize_t n = ::write(fd, "plain words", 11);
        ::close(fd);
    });
    LogCapture log;
    EXPECT_EQ(platform::readRichTextFile(fifo), nullptr);
    done = true;
    writer.join();
    EXPECT_TRUE(log.contains(QStringLiteral("not a regular file")));
}
