// Records stored by the kernel: create, flush, close and reopen, and what a
// damaged stored block does to the open.

#include "tests/kernel/ResealRows.h"
#include "tests/record/RecordTestSupport.h"

#include "frameworks/kernel/Net.h"

#include <QtCore/QFile>

#include <sqlite3.h>

using namespace recordtest;

namespace {

// Checks that records written through the kernel come back from disk the same, and that a damaged
// stored block costs at most its own content. The tests follow one path: build records in the
// fixture's brain, flush, close the files, reopen and look the records up again by ID. Reopening
// destroys the brain, so only IDs and copied values are carried across it, not record pointers.
// The damage test also lets the brain go before it rewrites rows through a separate SQLite
// connection, then opens the same package again.
class RecordStore : public RecordBrainTest {
protected:
    // Runs SQL on net file number (1-10) with a connection of its own.
    bool sql(int number, const QString& statement, const QByteArray& blob = QByteArray())
    {
        // The number is one higher than the net's index: the records of neuralNetAtIndex(0) are in
        // file 1.
        const QString file = packagePath() + QStringLiteral("/Zaro-%1.zrMeta").arg(number);
        sqlite3* db = nullptr;
        // Without SQLITE_OPEN_CREATE a wrong number fails here instead of leaving a new empty
        // database in the package.
        bool ok = sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE,
                                  nullptr) == SQLITE_OK;
        sqlite3_stmt* st = nullptr;
        ok = ok &&
             sqlite3_prepare_v2(db, statement.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK;
        // Null means no blob was passed, while an empty but non-null array is still bound.
        // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes.
        if (ok && !blob.isNull())
            sqlite3_bind_blob(st, 1, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
        // SQLITE_DONE suits statements that return no rows; a SELECT that finds a row would report
        // false. An UPDATE that matches no row still reports true.
        ok = ok && sqlite3_step(st) == SQLITE_DONE;
        // Runs on the failure paths too: finalize and close_v2 accept null, and a failed open can
        // still leave a handle that has to be closed.
        sqlite3_finalize(st);
        sqlite3_close_v2(db);
        return ok;
    }
};

// Gives each stored field a value that can be told from its neighbours, then compares twice: the
// whole serialized block byte for byte, and field by field so that a mismatch names its field.
TEST_F(RecordStore, EveryFieldSurvivesFlushAndReopen)
{
    FakeServices services;
    // Has to be installed still when the package is reopened, because the stored smart group is
    // read back into an object from newSmartGroup(). Being declared after the services, the scope
    // ends first and clears the shared pointer while they still exist.
    ServicesScope scope(&services);
    KRecord* r = makeRecord(*m_brain, PDFType);
    ASSERT_TRUE(r);
    const quint32 id = r->ID();
    r->setIndexed(true);
    r->setLabel(6);
    r->setLocked(true);
    r->setChecked(true);
    r->setExcludeFromClassification(true);
    r->setExcludeFromSeeAlso(true);
    r->setExcludeFromSearch(true);
    r->setUnread(true);
    r->setBrowserView(2);
    r->setSorting(1234, true);
    r->setFrame({10.5f, 20.25f, 640, 480});
    r->setVisibleRange({100, 2000});
    r->setSelectedRange({5, 7});
    r->setTime(3600.5);
    r->setZoom(1.25f);
    r->setCreation(100.5);
    r->setModification(200.25);
    r->setFileSize(123456789012ull);
    r->setNumberOfWords(321, 4567);
    r->setNumberOfPages(12);
    r->setEncoding(4);
    r->setSize({595, 842});
    r->setPixelSize({1190, 1684});
    r->setDuration(0.5);
    r->setUUID();
    r->setAliases(QStringLiteral("alias one"));
    r->setScript(QStringLiteral("~/Library/run.scpt"));
    A::opening(*r) = 300.0;
    A::title(*r) = QStringLiteral("Report \u00E9t\u00E9");
    A::comment(*r) = QStringLiteral("A comment\nwith two lines");
    A::url(*r) = QStringLiteral("https://example.org/report.pdf");
    A::path(*r) = QStringLiteral("./files/report.pdf");
    A::mimeType(*r) = QStringLiteral("application/pdf");
    A::metaData(*r) = QStringList{QStringLiteral("kMDItemAuthors:@me,\nyou"),
                                  QStringLiteral("kMDItemTitle:$Report")};
    A::properties(*r) |= 0x5u; // reserved bits are kept as read
    // Values assigned through A go past the setters, so the record is marked for flushing by hand.
    r->needsFlush();

    KRecord* sheet = makeRecord(*m_brain, SheetType);
    const quint32 sheetID = sheet->ID();
    sheet->setColumns({QStringLiteral("Name"), QString(), QStringLiteral("Date")});
    sheet->setUUID();

    KRecord* smart = makeRecord(*m_brain, SmartGroupType);
    const quint32 smartID = smart->ID();
    auto group = std::make_shared<FakeSmartGroup>();
    // The length is given because the form starts with a zero byte, at which a plain C string
    // would end.
    group->form = QByteArray("\x00\x01conditions", 12);
    smart->setSmartGroup(group);

    // Taken after the last change and before the flush, so a flush that altered a stored field
    // would show up as a difference.
    const QByteArray before = serialized(*r);
    const QByteArray sheetBefore = serialized(*sheet);
    const QByteArray smartBefore = serialized(*smart);
    const QString uuid = r->UUID();
    const double changing = r->changing();
    const double addition = r->addition();
    const QStringList metaData = A::metaData(*r);
    ASSERT_TRUE(m_brain->flushContents());
    m_brain->closeFiles();
    reopen();

    KRecord* back = recordWithID(id);
    ASSERT_TRUE(back);
    EXPECT_EQ(serialized(*back), before);
    EXPECT_EQ(back->contentType(), PDFType);
    EXPECT_TRUE(back->indexed());
    EXPECT_EQ(back->label(), 6u);
    EXPECT_TRUE(back->locked());
    EXPECT_TRUE(back->checked());
    EXPECT_TRUE(back->excludeFromClassification());
    EXPECT_TRUE(back->excludeFromSeeAlso());
    EXPECT_TRUE(back->excludeFromSearch());
    EXPECT_TRUE(back->isUnread());
    // The mask keeps the low eleven bits. That they hold just 5 after all the setters above shows
    // that the flags and the type live in higher bits.
    EXPECT_EQ(back->propertiesWord() & 0x7FFu, 0x5u);
    EXPECT_EQ(back->browserView(), 2u);
    EXPECT_EQ(back->sorting(), 1234u);
    EXPECT_TRUE(back->reverseSorting());
    EXPECT_EQ(back->frame(), (KRecordRect{10.5f, 20.25f, 640, 480}));
    EXPECT_EQ(back->visibleRange(), (KRecordRange{100, 2000}));
    EXPECT_EQ(back->selectedRange(), (KRecordRange{5, 7}));
    EXPECT_EQ(back->interval(), 3600.5);
    EXPECT_EQ(back->zoom(), 1.25f);
    EXPECT_EQ(back->creation(), 100.5);
    EXPECT_EQ(back->modification(), 200.25);
    EXPECT_EQ(back->addition(), addition);
    EXPECT_EQ(back->changing(), changing);
    EXPECT_EQ(back->opening(), 300.0);
    EXPECT_EQ(back->fileSize(), 123456789012ull);
    EXPECT_EQ(back->numberOfWords(), 321u);
    EXPECT_EQ(back->numberOfCharacters(), 4567u);
    EXPECT_EQ(back->numberOfPages(), 12u);
    EXPECT_EQ(back->encoding(), 4u);
    EXPECT_EQ(back->size(), (KRecordSize{595, 842}));
    EXPECT_EQ(back->pixelSize(), (KRecordSize{1190, 1684}));
    // The width comes from the pixel size (1190), not from the size (595).
    EXPECT_EQ(back->width(), 1190);
    EXPECT_EQ(back->duration(), 0.5);
    EXPECT_EQ(back->UUID(), uuid);
    EXPECT_EQ(back->uuidCRC(), KRecord::crcOfUUID(uuid)) << "recomputed on reading";
    // Rules out that the comparison above passed with zero on both sides.
    EXPECT_NE(back->uuidCRC(), 0u);
    EXPECT_EQ(back->aliases(), QStringLiteral("alias one"));
    EXPECT_EQ(A::script(*back), QStringLiteral("~/Library/run.scpt"));
    EXPECT_EQ(A::title(*back), QStringLiteral("Report \u00E9t\u00E9"));
    EXPECT_EQ(back->comment(), QStringLiteral("A comment\nwith two lines"));
    EXPECT_EQ(A::url(*back), QStringLiteral("https://example.org/report.pdf"));
    EXPECT_EQ(back->normalizedPath(), QStringLiteral("./files/report.pdf"));
    EXPECT_EQ(back->MIMEType(), QStringLiteral("application/pdf"));
    EXPECT_EQ(back->metaDataEntries(), metaData);
    EXPECT_EQ(A::majorVersion(*back), 2);
    EXPECT_EQ(A::minorVersion(*back), 0);
    EXPECT_FALSE(back->spotlightFlushNeeded()) << "marks are not stored";
    EXPECT_EQ(A::deepWords(*back), -1);

    KRecord* sheetBack = recordWithID(sheetID);
    ASSERT_TRUE(sheetBack && sheetBack->columns());
    // QString compares null and empty as equal, so this holds whichever of the two the unnamed
    // column comes back as.
    EXPECT_EQ(*sheetBack->columns(),
              (QStringList{QStringLiteral("Name"), QStringLiteral(""), QStringLiteral("Date")}));
    EXPECT_EQ(serialized(*sheetBack), sheetBefore);

    KRecord* smartBack = recordWithID(smartID);
    ASSERT_TRUE(smartBack && smartBack->smartGroup());
    // The cast relies on FakeServices making a plain FakeSmartGroup, which it does while
    // greedySmartGroups is false.
    EXPECT_EQ(std::static_pointer_cast<FakeSmartGroup>(smartBack->smartGroup())->form, group->form);
    EXPECT_EQ(serialized(*smartBack), smartBefore);
    EXPECT_EQ(m_brain->failedNeurons2Init(), 0u);
}

// A flush clears the modified mark, a setter given the current value returns false and leaves it
// clear, and a real change sets it again for the second flush. A new record has label 0, which is
// why setLabel(0) counts as no change.
TEST_F(RecordStore, ChangesAfterAFlushAreWrittenByTheNext)
{
    KRecord* r = makeRecord(*m_brain, PlainTextType);
    const quint32 id = r->ID();
    ASSERT_TRUE(m_brain->flushContents());
    EXPECT_FALSE(r->isModified());
    EXPECT_FALSE(r->setLabel(0));
    EXPECT_FALSE(r->isModified()) << "an unchanged value marks nothing";
    EXPECT_TRUE(r->setLabel(2));
    EXPECT_TRUE(r->isModified());
    EXPECT_TRUE(m_brain->hasChanges());
    ASSERT_TRUE(m_brain->flushContents());
    m_brain->closeFiles();
    reopen();
    ASSERT_TRUE(recordWithID(id));
    EXPECT_EQ(recordWithID(id)->label(), 2u);
}

// Builds root > group > a, b and checks the root's totals after reopening, which must reach
// through the inner group.
TEST_F(RecordStore, GroupsAndTheirChildrenComeBack)
{
    KRecord* root = makeGroup(*m_brain, QStringLiteral("Root"));
    KRecord* group = makeGroup(*m_brain);
    KRecord* a = makeRecord(*m_brain, PDFType);
    KRecord* b = makeRecord(*m_brain, PictureType);
    ASSERT_TRUE(addChild(root, group));
    ASSERT_TRUE(addChild(group, a));
    ASSERT_TRUE(addChild(group, b));
    a->setFileSize(10);
    b->setFileSize(32);
    b->setUnread(true);
    const quint32 rootID = root->ID();
    ASSERT_TRUE(m_brain->flushContents());
    m_brain->closeFiles();
    reopen();
    KRecord* back = recordWithID(rootID);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isRoot());
    EXPECT_TRUE(back->containsTrash());
    // 10 + 32, from two levels below the root.
    EXPECT_EQ(back->deepFileSize(), 42);
    // The inner group counts as well as a and b.
    EXPECT_EQ(back->numberOfDeepChildren(), 3);
    EXPECT_EQ(back->numberOfUnreadChildren(), 1);
}

// Replaces three of four blocks with damaged ones and expects the brain to open writable, the
// untouched record to be intact and each damaged one to keep what could be read before the damage.
TEST_F(RecordStore, DamagedBlocksStillOpen)
{
    KRecord* good = makeRecord(*m_brain, PlainTextType);
    KRecord* junk = makeRecord(*m_brain, PlainTextType);
    KRecord* shortOne = makeRecord(*m_brain, PlainTextType);
    KRecord* cut = makeRecord(*m_brain, PlainTextType);
    A::title(*good) = QStringLiteral("good");
    good->needsFlush();
    // Copied now, since the record pointers end with the brain below.
    const quint32 ids[] = {good->ID(), junk->ID(), shortOne->ID(), cut->ID()};
    ASSERT_TRUE(m_brain->flushContents());
    m_brain->closeFiles();
    m_brain.reset();

    // An unknown tag after the title, a block shorter than the head, and a
    // title whose count runs past the end.
    const QByteArray unknown =
        head(PDFType << 26).chunk("NAME", QStringLiteral("kept")).tag("????").raw("garbage").data;
    // A head is 130 bytes: 46 up to and including the zoom, then 84 zeros. Sixty bytes end inside
    // it.
    const QByteArray tooShort = head().data.left(60);
    // The title claims 0x7FFFFFFF characters but only one, two bytes long, follows.
    const QByteArray overrun = head(PictureType << 26).tag("NAME").u32(0x7FFFFFFF).u16(0x41).data;
    // arg() fills in %1 with the ID and leaves ?1 alone, which is the parameter sql() binds the
    // block to.
    const QString update = QStringLiteral("UPDATE node SET block = ?1 WHERE id = %1");
    ASSERT_TRUE(sql(1, update.arg(ids[1]), unknown));
    ASSERT_TRUE(sql(1, update.arg(ids[2]), tooShort));
    ASSERT_TRUE(sql(1, update.arg(ids[3]), overrun));
    // Comes after the last UPDATE, so that it works on the rows with their replaced blocks.
    ASSERT_TRUE(kerneltest::resealRows(packagePath() + QStringLiteral("/Zaro-1.zrMeta")));

    // Starts before the open, so that messages written while the blocks are read are caught.
    zarotest::LogCapture log;
    int error = -1;
    m_brain = openBrain(packagePath(), false, &error);
    ASSERT_TRUE(m_brain) << error;
    EXPECT_FALSE(m_brain->readOnly());
    EXPECT_EQ(A::title(*recordWithID(ids[0])), QStringLiteral("good"));

    KRecord* r = recordWithID(ids[1]);
    ASSERT_TRUE(r);
    // The record was created as plain text, so this type can only come from the replaced block.
    EXPECT_EQ(r->contentType(), PDFType);
    EXPECT_EQ(A::title(*r), QStringLiteral("kept"));
    // Seven is the length of "garbage"; the four bytes of the unknown tag are not counted.
    EXPECT_TRUE(log.contains(QStringLiteral("Skipped invalid record data (7 bytes).")))
        << log.lines().join('\n').toStdString();

    KRecord* s = recordWithID(ids[2]);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->contentType(), 0u) << "initial values";
    EXPECT_EQ(s->zoom(), 1.0f);
    // This count is what tells that the block was refused, as its 60 bytes also carry type 0 and
    // zoom 1.0. It stays at one: the unknown tag and the overrunning title do not count as
    // failures.
    EXPECT_EQ(m_brain->failedNeurons2Init(), 1u) << "the short block used nothing";

    KRecord* c = recordWithID(ids[3]);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->contentType(), PictureType) << "the head is read";
    // The overrunning title is dropped whole, not cut down to the one character present.
    EXPECT_TRUE(A::title(*c).isNull());

    // The damaged records can be written again.
    EXPECT_TRUE(r->setLabel(1));
    EXPECT_TRUE(m_brain->flushContents());
}

} // namespace
