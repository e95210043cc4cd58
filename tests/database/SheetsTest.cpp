// Sheets: the tab-separated text, the header row told from values, made-up
// column names, sheet records from columns and cells or from values, and
// saving an edited sheet (its header mark, and a failed write that keeps the
// old file).

#include "tests/database/CreateTestSupport.h"

#include "Classes/files/ExtendedAttributes.h"
#include "platform/ExtendedAttributeNames.h"

#include <cerrno>

using namespace createtest;

namespace {

using Rows = KBase2::SheetRows;

// Fixture for the tests that need a database. Its two helpers let a test look at the header mark
// on a saved file, and skip that look where the file system has no extended attributes.
class Sheets : public CreateTest {
protected:
    // Whether files in the database's folder can carry extended attributes.
    bool filesTakeAttributes()
    {
        // The probe lies in the files folder itself, since support for attributes depends on the
        // volume and another folder could answer differently.
        const QString probe = zarotest::writeFile(files + QStringLiteral("/probe"), "x");
        const int error =
            varno::writeExtendedAttribute(probe, "user.zaro.probe", QByteArrayLiteral("1"));
        QFile::remove(probe);
        // Only the two "not supported" codes count as no. After another error, such as a missing
        // permission, the answer is still yes, so the header check runs and fails visibly instead
        // of being skipped. The two codes are equal on some systems and differ on others.
        return error != ENOTSUP && error != EOPNOTSUPP;
    }
    // An attribute that can't be read gives a null array, so a missing mark simply compares
    // unequal to "yes".
    static QByteArray headerMark(const QString& path)
    {
        QByteArray value;
        if (varno::readExtendedAttribute(path, platform::xattr::kSheetHeader, true, &value) != 0)
            return QByteArray();
        return value;
    }
};

// ---------------------------------------------------------------- the text

TEST(SheetText, EveryCellIsQuotedAndEveryLineAsWideAsTheColumns)
{
    // The first row is two cells wide and becomes the header, so the third cell of the second row
    // has no column and must not reach the text.
    const Rows values{{QStringLiteral("H1"), QStringLiteral("H2")},
                      {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("dropped")}};
    // When values is set, it replaces both columns and cells: the last case passes all three, and
    // neither "A" nor "ignored" appears in its text.
    struct Case {
        const char* name;
        QStringList columns;
        Rows cells;
        const Rows* values;
        QString text;
    };
    // A tab inside a cell would read as a separator, so it becomes a blank, and a quote is
    // doubled: the cell x, tab, y"z is written as "x y""z". Null and missing cells still produce
    // an empty pair of quotes, which keeps the line as wide as the header.
    const Case cases[] = {
        {"StringNumberString",
         {"A", "B"},
         {{QStringLiteral("s"), 3, QStringLiteral("t")}},
         nullptr,
         "\"A\"\t\"B\"\n\"s\"\t\"3\"\n"},
        {"TabAndQuote", {"C"}, {{QStringLiteral("x\ty\"z")}}, nullptr, "\"C\"\n\"x y\"\"z\"\n"},
        {"NullAndEmpty",
         {"A", "B"},
         {{QVariant(), QString(emptyString)}},
         nullptr,
         "\"A\"\t\"B\"\n\"\"\t\"\"\n"},
        {"ShortRow",
         {"A", "B"},
         {{QStringLiteral("only")}},
         nullptr,
         "\"A\"\t\"B\"\n\"only\"\t\"\"\n"},
        {"Fraction", {"N"}, {{2.5}}, nullptr, "\"N\"\n\"2.5\"\n"},
        {"QuotedColumnName", {"say \"hi\""}, {}, nullptr, "\"say \"\"hi\"\"\"\n"},
        {"ValuesHaveNoSeparateHeader",
         {"A", "B"},
         {{QStringLiteral("ignored")}},
         &values,
         "\"H1\"\t\"H2\"\n\"a\"\t\"b\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KBase2::tabSeparatedColumns(c.columns, c.cells, c.values), c.text);
    }
    // Without columns the result is null, not merely empty, even though a cell is given.
    EXPECT_TRUE(KBase2::tabSeparatedColumns({}, {{QStringLiteral("x")}}, nullptr).isNull());
}

// One of three signs is enough: a marker word filling a whole cell in whatever case, cells without
// lower-case letters, or endings that count up from 1. So a1, b2, c3 is a header, while a1, b3
// skips a number and is not.
TEST(SheetText, AFirstRowIsAHeaderByMarkerCapitalsOrNumbering)
{
    struct Case {
        const char* name;
        QVariantList row;
        bool header;
    };
    const Case cases[] = {
        {"Capitals", {"NAME2", "AGE", "CITY"}, true},
        {"DigitsCountAsCapitals", {"2020", "Q-1"}, true},
        {"Numbered", {"a1", "b2", "c3"}, true},
        {"Marker", {"Name", "x"}, true},
        {"MarkerAnyCase", {"zz", "FIRST name"}, true},
        {"MarkerSpecial", {"_zrName_"}, true},
        {"LowerCaseWords", {"apple", "pear"}, false},
        {"NumberingOutOfOrder", {"a1", "b3"}, false},
        {"CapitalsWithABlank", {"ABC", " "}, false},
        {"MarkerInsideACell", {"my name", "x"}, false},
        {"Empty", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KBase2::isHeaderRow(c.row), c.header);
    }
}

// Up to 26 columns get one letter. With 30 the names start at AA rather than A, so index 25 is AZ
// and index 26 is BA.
TEST(SheetText, MadeUpColumnNamesCountInLetters)
{
    EXPECT_TRUE(KBase2::columnNamesForCount(0).isEmpty());
    EXPECT_EQ(KBase2::columnNamesForCount(3), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(KBase2::columnNamesForCount(26).last(), QStringLiteral("Z"));
    const QStringList thirty = KBase2::columnNamesForCount(30);
    ASSERT_EQ(thirty.size(), 30);
    EXPECT_EQ(thirty.mid(0, 3), (QStringList{"AA", "AB", "AC"}));
    EXPECT_EQ(thirty[25], QStringLiteral("AZ"));
    EXPECT_EQ(thirty.mid(26), (QStringList{"BA", "BB", "BC", "BD"}));
    // Past ZZ the names grow a letter instead of running into "[".
    const QStringList many = KBase2::columnNamesForCount(20000);
    // There are 26 * 26 = 676 names of two letters, at indexes 0 to 675, so ZZ is the last of them
    // and index 676 needs a third letter.
    EXPECT_EQ(many[675], QStringLiteral("ZZ"));
    EXPECT_EQ(many[676], QStringLiteral("AAA"));
    // A set drops duplicates, so equal sizes mean that no name occurs twice.
    EXPECT_EQ(QSet<QString>(many.cbegin(), many.cend()).size(), many.size());
    for (const QString& name : many)
        for (QChar ch : name)
            ASSERT_TRUE(ch >= u'A' && ch <= u'Z') << name.toStdString();
}

// ---------------------------------------------------------------- sheet records

TEST_F(Sheets, ASheetFromColumnsAndCellsKeepsTheColumnsAndIndexesTheText)
{
    // The ages are passed as numbers but stand in the file as quoted text like the other cells.
    KRecord* sheet =
        kbase->createSheetWithColumns({QStringLiteral("Name"), QStringLiteral("Age")},
                                      {{QStringLiteral("Ann"), 31}, {QStringLiteral("Bob"), 27}},
                                      QStringLiteral("People"), QString(), QString(), root);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->contentType(), unsigned(SheetType));
    ASSERT_TRUE(sheet->columns());
    EXPECT_EQ(*sheet->columns(), (QStringList{QStringLiteral("Name"), QStringLiteral("Age")}));
    EXPECT_EQ(contents(sheet->path()), QByteArray("\"Name\"\t\"Age\"\n\"Ann\"\t\"31\"\n"
                                                  "\"Bob\"\t\"27\"\n"));
    EXPECT_EQ(varno::pathExtension(sheet->path()), QStringLiteral("tsv"));
    EXPECT_TRUE(sheet->textField());
}

// The first row becomes the header if it looks like one or if the definition flag says so.
// Otherwise it stays data and the columns are named by letters, as many as count asks for.
TEST_F(Sheets, ValuesGetTheirHeaderOrMadeUpColumns)
{
    struct Case {
        const char* name;
        Rows values;
        bool definition;
        unsigned count;
        QStringList columns;
        QByteArray file; // empty: no file
    };
    // "fruit" and "price" don't pass as a header by themselves, so only the flag makes them one,
    // and a count of 0 does no harm there. In the last case the letters A to C are kept in the
    // record but not written to the file, and the rows of two cells are padded to three.
    const Case cases[] = {
        {"CapitalsHeader",
         {{"NAME", "AGE"}, {"ann", 31}},
         false,
         2,
         {"NAME", "AGE"},
         "\"NAME\"\t\"AGE\"\n\"ann\"\t\"31\"\n"},
        {"NumberedHeader",
         {{"a1", "b2", "c3"}, {"x", "y", "z"}},
         false,
         3,
         {"a1", "b2", "c3"},
         "\"a1\"\t\"b2\"\t\"c3\"\n\"x\"\t\"y\"\t\"z\"\n"},
        {"MarkerHeader",
         {{"Name", "age"}, {"ann", "3"}},
         false,
         2,
         {"Name", "age"},
         "\"Name\"\t\"age\"\n\"ann\"\t\"3\"\n"},
        {"DefinitionFlag",
         {{"fruit", "price"}, {"pear", 2}},
         true,
         0,
         {"fruit", "price"},
         "\"fruit\"\t\"price\"\n\"pear\"\t\"2\"\n"},
        {"LetterColumns",
         {{"apple", "pear"}, {"plum", "fig"}},
         false,
         3,
         {"A", "B", "C"},
         "\"apple\"\t\"pear\"\t\"\"\n\"plum\"\t\"fig\"\t\"\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KRecord* sheet =
            kbase->createSheetWithValues(c.values, c.definition, c.count,
                                         QStringLiteral("Imported"), QString(), QString(), root);
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(sheet->columns());
        EXPECT_EQ(*sheet->columns(), c.columns);
        EXPECT_EQ(contents(sheet->path()), c.file);
    }
    // No columns at all: a sheet without content; no values: nothing.
    KRecord* bare = kbase->createSheetWithValues({{"apple"}}, false, 0, QStringLiteral("Bare"),
                                                 QString(), QString(), root);
    // "apple" is no header and a count of 0 makes up no names, so there is nothing to write. The
    // record is created all the same, with an empty path.
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->path().isEmpty());
    EXPECT_FALSE(kbase->createSheetWithValues({}, true, 3, QStringLiteral("None"), QString(),
                                              QString(), root));
}

TEST_F(Sheets, TabSeparatedFilesGoIntoTheFilesFolder)
{
    const QString path = kbase->copyColumns({QStringLiteral("A")}, {{QStringLiteral("1")}}, nullptr,
                                            QStringLiteral("Numbers"));
    ASSERT_FALSE(path.isEmpty());
    // The slash belongs to the check: without it a neighbouring folder whose name merely begins
    // like the files folder would pass.
    EXPECT_TRUE(path.startsWith(files + QLatin1Char('/')));
    EXPECT_EQ(varno::lastPathComponent(path), QStringLiteral("Numbers.tsv"));
    EXPECT_EQ(contents(path), QByteArray("\"A\"\n\"1\"\n"));
    // An empty name, a null text and an empty column list are each refused with a null path.
    EXPECT_TRUE(kbase->copyTabSeparatedValues(QStringLiteral("\"x\"\n"), QString()).isNull());
    EXPECT_TRUE(kbase->copyTabSeparatedValues(QString(), QStringLiteral("Empty")).isNull());
    EXPECT_TRUE(kbase->copyColumns({}, {}, nullptr, QStringLiteral("NoColumns")).isNull());
    // A file that cannot be written is no path.
    EXPECT_TRUE(KBase2::copyTabSeparatedValuesToFile(QStringLiteral("\"x\"\n"),
                                                     files + QStringLiteral("/no/such/dir/x.tsv"))
                    .isNull());
}

// ---------------------------------------------------------------- saving

TEST_F(Sheets, ASavedSheetHasItsNewRowsAndItsHeaderMark)
{
    KRecord* sheet =
        kbase->createSheetWithColumns({QStringLiteral("A")}, {{QStringLiteral("old")}},
                                      QStringLiteral("Edited"), QString(), QString(), root);
    ASSERT_TRUE(sheet);
    const QStringList columns{QStringLiteral("A"), QStringLiteral("B")};
    const Rows cells{{QStringLiteral("new"), 2}};
    // Counted after the sheet was created, so only the reload caused by saving is measured.
    const qsizetype reloads = create.modifiedReloads.size();
    // Kept for comparison only: a different node after the save shows that the text was indexed
    // anew.
    kernel::Node* oldText = sheet->textField();

    ASSERT_TRUE(kbase->saveColumns(&columns, &cells, sheet));
    EXPECT_EQ(contents(sheet->path()), QByteArray("\"A\"\t\"B\"\n\"new\"\t\"2\"\n"));
    ASSERT_TRUE(sheet->columns());
    EXPECT_EQ(*sheet->columns(), columns);
    EXPECT_NE(sheet->textField(), oldText);
    EXPECT_EQ(sheet->encoding(), quint32(kStringEncodingUTF8));
    EXPECT_EQ(create.modifiedReloads.size(), reloads + 1);
    EXPECT_FALSE(kbase->locked());
    // Only the mark depends on attributes, so the rest of the test runs on file systems without
    // them too.
    if (filesTakeAttributes()) {
        EXPECT_EQ(headerMark(sheet->path()), QByteArray("yes"));
    }

    // Without columns the record's own are used.
    const Rows more{{QStringLiteral("x"), QStringLiteral("y")}, {QStringLiteral("z")}};
    // The columns are now A and B from the save above, so the single cell "z" is padded to two.
    ASSERT_TRUE(kbase->saveColumns(nullptr, &more, sheet));
    EXPECT_EQ(contents(sheet->path()), QByteArray("\"A\"\t\"B\"\n\"x\"\t\"y\"\n\"z\"\t\"\"\n"));
}

TEST_F(Sheets, AFailedSaveAnswersNoAndKeepsTheOldFile)
{
    KRecord* sheet =
        kbase->createSheetWithColumns({QStringLiteral("A")}, {{QStringLiteral("old")}},
                                      QStringLiteral("Kept"), QString(), QString(), root);
    ASSERT_TRUE(sheet);
    const QString path = sheet->path();
    const QByteArray before = contents(path);
    kernel::Node* oldText = sheet->textField();
    const QStringList columns{QStringLiteral("New"), QStringLiteral("Columns")};
    const Rows cells{{QStringLiteral("lost")}};

    platform::FaultPlan plan;
    // The plan is made after the sheet, so the fault hits the save and not the creation.
    plan.failCall(platform::FileOperation::Write, 1, platform::FileFault::NoSpace);
    // The active plan is a pointer to a local object. It has to be cleared before the test
    // returns, so no ASSERT may stand between the two setActive calls: a failing one would leave
    // the function early.
    platform::FaultPlan::setActive(&plan);
    const bool saved = kbase->saveColumns(&columns, &cells, sheet);
    platform::FaultPlan::setActive(nullptr);
    // Without this check a save refused for some other reason would pass as a handled write error.
    EXPECT_TRUE(plan.hasFired());
    EXPECT_FALSE(saved);
    EXPECT_EQ(sheet->path(), path);
    EXPECT_EQ(contents(path), before);
    // The record must still match the old file: same path, columns and text node, and no lock left
    // behind.
    ASSERT_TRUE(sheet->columns());
    EXPECT_EQ(*sheet->columns(), QStringList{QStringLiteral("A")});
    EXPECT_EQ(sheet->textField(), oldText);
    EXPECT_FALSE(kbase->locked());
}

TEST_F(Sheets, OnlySheetsWithCellsAreSaved)
{
    KRecord* sheet = kbase->createSheetWithColumns({QStringLiteral("A")}, {}, QStringLiteral("S"),
                                                   QString(), QString(), root);
    KRecord* note = textRecord(QStringLiteral("a note"));
    ASSERT_TRUE(sheet && note);
    const Rows cells{{QStringLiteral("x")}};
    const QByteArray noteBefore = contents(note->path());
    // Three refusals: no cells, a record that is not a sheet, and no record. The note comes with
    // valid cells, so its type alone is the reason.
    EXPECT_FALSE(kbase->saveColumns(nullptr, nullptr, sheet));
    EXPECT_FALSE(kbase->saveColumns(nullptr, &cells, note));
    EXPECT_FALSE(kbase->saveColumns(nullptr, &cells, nullptr));
    EXPECT_EQ(contents(note->path()), noteBefore);
    // A sheet created without rows has just its header line, and the refused save left it that
    // way.
    EXPECT_EQ(contents(sheet->path()), QByteArray("\"A\"\n"));
    EXPECT_FALSE(kbase->locked());
}

} // namespace
