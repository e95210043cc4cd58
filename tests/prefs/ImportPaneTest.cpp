// The import pane: the mask of file kinds both ways, the encoding, naming
// and destination settings, and a pane without its optional destination.

#include "tests/prefs/PrefsFixture.h"

#include "Classes/text/StringEncodings.h"

#include <QtWidgets/QComboBox>

using namespace prefstest;

namespace {

const QString kImport = id(".import.prefPane");

// Outlet names of the pane's check boxes. They are looked up by name, so their order here does not
// matter.
const char* const kKinds[] = {"plainText",       "scripts", "richText",     "chatLogs",
                              "markupLanguages", "images",  "PDFDocuments", "links",
                              "quicktimeFiles",  "tables",  "unknownFiles"};

// One stored mask, the boxes it should switch on, and the mask expected once the pane is left.
struct MaskCase {
    const char* name;
    std::optional<qint64> stored; // nothing: the default
    QStringList shownOn;          // every other box shows off
    qint64 written;               // by leaving without a change
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MaskCase.
void PrintTo(const MaskCase& c, std::ostream* os)
{
    *os << c.name;
}

QStringList allKinds()
{
    QStringList all;
    for (const char* kind : kKinds)
        all << QString::fromLatin1(kind);
    return all;
}

// Some boxes stand for several bits. One stored bit switches the box on, and leaving writes the
// box's full set: 0x8 becomes 0xC for richText, 0x40 becomes 0x1E0 for markupLanguages. Bits above
// 0x7FFF belong to no box and are dropped. The single-bit boxes add up to 0x7E13; with 0xC and
// 0x1E0 that makes 0x7FFF.
const MaskCase kMaskCases[] = {
    {"clippings_only_become_rich_text", 0x8, {"richText"}, 0xC},
    {"default_shows_every_box", std::nullopt, allKinds(), 0x7FFF},
    {"nothing", 0, {}, 0},
    {"one_markup_bit", 0x40, {"markupLanguages"}, 0x1E0},
    {"high_bits_are_cleared", 0x1 | 0x10000 | 0x400000, {"plainText"}, 0x1},
    {"each_single_bit",
     0x1 | 0x2 | 0x10 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000,
     {"plainText", "scripts", "chatLogs", "images", "PDFDocuments", "links", "quicktimeFiles",
      "tables", "unknownFiles"},
     0x7E13},
};

class ImportMaskTest : public PaneTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(ImportMaskTest, BoxesShowTheMaskAndLeavingStoresTheirBits)
{
    const MaskCase& c = GetParam();
    // The default case must not call the setter, or a stored value would replace the default.
    if (c.stored) prefs->setWhatFiles(*c.stored);
    show(kImport);
    for (const QString& kind : allKinds()) {
        auto* box = outlet<QCheckBox>(kImport, kind);
        ASSERT_NE(box, nullptr) << kind.toStdString();
        EXPECT_EQ(box->isChecked(), c.shownOn.contains(kind)) << kind.toStdString();
    }
    leave();
    EXPECT_EQ(prefs->whatFiles(), c.written);
    // Reading after reopening shows that the mask was saved and not merely held in memory.
    reopen();
    EXPECT_EQ(prefs->whatFiles(), c.written) << "after a restart";
}

INSTANTIATE_TEST_SUITE_P(Import, ImportMaskTest, ::testing::ValuesIn(kMaskCases),
                         zarotest::ParamName());

// An empty mask has to be stored as a real 0. If it counted as unset, the default 0x7FFF would
// come back.
TEST_F(PaneTest, AllImportBoxesOffStoreNothing)
{
    show(kImport);
    for (const QString& kind : allKinds())
        outlet<QCheckBox>(kImport, kind)->setChecked(false);
    leave();
    EXPECT_EQ(prefs->whatFiles(), 0);
}

TEST_F(PaneTest, ImportEncodingNamingAndNotesRoundTrip)
{
    // The starting values differ from those chosen later, so a pane that stored nothing would fail
    // the checks.
    prefs->setFilenameMode(1);
    prefs->setShouldSelectNewNotes(true);
    prefs->setDestinationMode(0);
    show(kImport);
    auto* encoding = outlet<QComboBox>(kImport, QStringLiteral("textEncoding"));
    auto* naming = outlet<prefwindow::RadioMatrix>(kImport, QStringLiteral("filenameMode"));
    auto* select = outlet<QCheckBox>(kImport, QStringLiteral("selectNewNotes"));
    auto* destination = outlet<prefwindow::RadioMatrix>(kImport, QStringLiteral("destinationMode"));
    ASSERT_TRUE(encoding && naming && select && destination);
    EXPECT_EQ(encoding->currentData().toInt(), -1) << "the default entry";
    EXPECT_EQ(naming->selectedTag(), 1);
    EXPECT_TRUE(select->isChecked());
    EXPECT_EQ(destination->selectedTag(), 0);

    // findData() gives -1 for a missing entry, which the assertion catches before the index is
    // used. The cast makes the search value an int.
    const int latin1 = encoding->findData(int(kStringEncodingISOLatin1));
    ASSERT_GE(latin1, 0);
    encoding->setCurrentIndex(latin1);
    naming->selectCellWithTag(2);
    select->setChecked(false);
    destination->selectCellWithTag(2);
    leave();
    reopen();
    EXPECT_EQ(prefs->encoding(), int(kStringEncodingISOLatin1));
    EXPECT_EQ(prefs->filenameMode(), 2);
    EXPECT_FALSE(prefs->shouldSelectNewNotes());
    EXPECT_EQ(prefs->destinationMode(), 2);

    // Shown again from the stored values.
    show(kImport);
    EXPECT_EQ(outlet<QComboBox>(kImport, QStringLiteral("textEncoding"))->currentData().toInt(),
              int(kStringEncodingISOLatin1));
}

// Showing and leaving the pane must not replace an unlisted encoding with a listed one.
TEST_F(PaneTest, StoredEncodingOutsideTheListIsKept)
{
    prefs->setEncoding(0x0A01); // a number no entry carries
    show(kImport);
    auto* encoding = outlet<QComboBox>(kImport, QStringLiteral("textEncoding"));
    ASSERT_NE(encoding, nullptr);
    EXPECT_EQ(encoding->currentData().toInt(), 0x0A01);
    leave();
    EXPECT_EQ(prefs->encoding(), 0x0A01);
}

TEST_F(PaneTest, PaneWithoutTheDestinationMatrixLeavesTheDestinationAlone)
{
    prefs->setDestinationMode(0);
    show(kImport);
    // Deleted while the pane is shown, so that leaving has to cope with the missing control.
    delete outlet<prefwindow::RadioMatrix>(kImport, QStringLiteral("destinationMode"));
    leave();
    // The fallback of -5 separates a stored 0 from a missing key.
    EXPECT_EQ(store->integerForKey(QStringLiteral("DefaultDestination"), -5), 0);
    show(kImport); // and showing it again does not fail either
    EXPECT_EQ(prefs->destinationMode(), 0);
}

} // namespace
