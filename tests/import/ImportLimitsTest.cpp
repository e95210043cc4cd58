// What one file may cost: text beyond the limit is not read (the record
// keeps the whole file and the log says so), and a value the store cannot
// write leaves that value out, never failing a flush.

#include "ImportTestSupport.h"

#include "frameworks/kernel/Brain.h"
#include "frameworks/kernel/Store.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace {

using importtest::ImportTest;

class ImportLimits : public ImportTest {
protected:
    bool loggedCut(const QString& file) const
    {
        for (const importtest::LogLine& line : shell.log)
            if (line.item == file && line.info.startsWith(QStringLiteral("Only the first ")))
                return true;
        return false;
    }
};

TEST_F(ImportLimits, TextBeyondTheLimitIsNotReadButTheFileIsKeptWhole)
{
    import.textLimit = 1001;
    const QByteArray words = QByteArray("word ").repeated(600);
    struct Case {
        const char* name;
        QByteArray bytes;
        qint64 sparseSize; // the file grown to this size with NUL bytes (a hole)
        unsigned type;
        quint32 encoding;
        quint32 maximumCharacters;
    } cases[] = {
        {"notes.txt", words, 0, PlainTextType, kStringEncodingUTF8, 1001},
        // Cut inside a character: the text ends at the last whole one.
        {"accents.txt", QByteArray("\xc3\xa9").repeated(600), 0, PlainTextType, kStringEncodingUTF8,
         500},
        {"page.html", "<html><body>" + words + "</body></html>", 0, HTMLType, 0, 1001},
        // A crashed program's log: its text, then a hole of 16 MB.
        {"crash.txt", "started\n", 16 * 1024 * 1024, PlainTextType, kStringEncodingUTF8, 1001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = writeFixture(QString::fromUtf8(c.name), c.bytes);
        if (c.sparseSize) {
            ASSERT_TRUE(QFile::resize(file, c.sparseSize));
        }
        const qint64 size = QFileInfo(file).size();
        const auto records = importFiles({file});
        ASSERT_TRUE(records);
        KRecord* record = records->first();
        EXPECT_EQ(record->contentType(), c.type);
        EXPECT_EQ(record->encoding(), c.encoding);
        EXPECT_GT(record->numberOfCharacters(), 0u);
        EXPECT_LE(record->numberOfCharacters(), c.maximumCharacters);
        EXPECT_EQ(QFileInfo(record->path()).size(), size);
        EXPECT_TRUE(loggedCut(file));
    }
    // Within the limit nothing is cut or logged.
    const QString small = writeFixture(QStringLiteral("small.txt"), "a few words");
    const auto records = importFiles({small});
    ASSERT_TRUE(records);
    EXPECT_EQ(records->first()->numberOfCharacters(), 11u);
    EXPECT_FALSE(loggedCut(small));
}

TEST_F(ImportLimits, AValueTooLargeForTheStoreIsLeftOutAndEveryFlushWorks)
{
    // A store that takes values of 4 KB at most.
    kernel::Store::setValueLimitForTesting(4096);
    KBase2* limited = openDatabase(QStringLiteral("Limited.zrBase2"));
    kernel::Store::setValueLimitForTesting(0);
    ASSERT_NE(limited, nullptr);
    zarotest::LogCapture log;
    // One run without a word in it is one value: 3000 units, 6 KB stored.
    const QString large =
        writeFixture(QStringLiteral("large.txt"), QByteArray("\xe2\x82\xac").repeated(3000));
    const auto first = KBase2Import(*limited).openFiles({large}, KBase2Import::OpenFilesOptions{});
    ASSERT_TRUE(first);
    EXPECT_TRUE(log.contains(QStringLiteral("cannot store a value of")));
    EXPECT_FALSE(limited->brain()->hasChanges()); // the import's flush wrote everything
    // The record keeps its file and title; later imports and flushes work.
    KRecord* record = first->first();
    EXPECT_EQ(QFileInfo(record->path()).size(), 9000);
    const QString next = writeFixture(QStringLiteral("next.txt"), "the next words");
    ASSERT_TRUE(KBase2Import(*limited).openFiles({next}, KBase2Import::OpenFilesOptions{}));
    EXPECT_FALSE(limited->brain()->hasChanges());
    EXPECT_FALSE(log.contains(QStringLiteral("Kernel: writing")));
}

} // namespace
