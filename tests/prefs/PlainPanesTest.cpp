// The general, editing, labels and media panes: each setting both ways over
// a scratch store, and what survives a restart.

#include "tests/prefs/PrefsFixture.h"

#include "platform/gui/SegmentedControl.h"

#include <QtTest/QSignalSpy>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

using namespace prefstest;
using P = ZaroPreferences;

namespace {

// Drives four panes of the preferences window through the PaneTest fixture: a test puts a value
// into the settings, shows the pane, looks at the control, changes it and leaves. Leaving is what
// makes a pane write its controls back, so the checks on prefs follow leave(); the wiki link box
// and the font buttons are the exceptions and store on the click. reopen() then replaces store,
// prefs and window over the same file, which leaves control pointers fetched earlier dangling.
// Settings that behave alike are rows of a table run by one parameterised test, and the rest have
// tests of their own.
const QString kGeneral = id(".general.prefPane");
const QString kEditing = id(".editing.prefPane");
const QString kLabels = id(".labels.prefPane");
const QString kMedia = id(".media.prefPane");

// Pairs a BoolCase with the pane its check box lives on. The pane is kept as a suffix, and id()
// turns it into the full identifier when the test runs.
struct PaneBool {
    const char* pane; // suffix of the identifier
    BoolCase c;
};
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// PaneBool. Without it a failure would show the parameter as raw bytes.
void PrintTo(const PaneBool& b, std::ostream* os)
{
    *os << b.pane << '_' << b.c.outlet;
}

// Builds one row from the bare names of a getter and a setter, pasted into two lambdas without
// captures, so a misspelt accessor fails to compile. The last argument is true where a ticked box
// means the setting is off.
#define BOOL_CASE(pane, outlet, getter, setter, inverted)                                          \
    PaneBool                                                                                       \
    {                                                                                              \
        pane, BoolCase                                                                             \
        {                                                                                          \
            outlet, [](P& p) { return p.getter(); }, [](P& p, bool v) { p.setter(v); }, inverted   \
        }                                                                                          \
    }

// browseInPlace is the one inverted row. With false stored, the box must show false != true, that
// is ticked; unticking it and leaving must then store true. A new check box needs just a row here,
// provided it is written when its pane is left.
const PaneBool kBoolCases[] = {
    BOOL_CASE(".general.prefPane", "alternatingRows", usesStripes, setUsesStripes, false),
    BOOL_CASE(".general.prefPane", "hideGroupsPanel", hidesGroupsPanel, setHidesGroupsPanel, false),
    BOOL_CASE(".general.prefPane", "displayChilds", displayNumberOfChilds, setDisplayNumberOfChilds,
              false),
    BOOL_CASE(".general.prefPane", "browseInPlace", browseInPlace, setBrowseInPlace, true),
    BOOL_CASE(".general.prefPane", "retainView", retainView, setRetainView, false),
    BOOL_CASE(".general.prefPane", "useTabs", useTabs, setUsesTabs, false),
    BOOL_CASE(".general.prefPane", "openPastedContents", shouldOpenPastedContent,
              setShouldOpenPastedContent, false),
    BOOL_CASE(".general.prefPane", "highlightLinks", highlightLinks, setHighlightLinks, false),
    BOOL_CASE(".general.prefPane", "colorizeInstances", colorizeInstances, setColorizeInstances,
              false),
    BOOL_CASE(".general.prefPane", "colorizeIcons", colorizeIconsWithLabel,
              setColorizeIconsWithLabel, false),
    BOOL_CASE(".editing.prefPane", "openCreatedLinks", openCreatedLinks, setOpenCreatedLinks,
              false),
    BOOL_CASE(".editing.prefPane", "checkSpelling", checkSpelling, setCheckSpelling, false),
    BOOL_CASE(".editing.prefPane", "displayPDFAttachments", displayPDFDocuments,
              setDisplayPDFDocuments, false),
    BOOL_CASE(".editing.prefPane", "smartQuotes", usesSmartQuotes, setUsesSmartQuotes, false),
    BOOL_CASE(".editing.prefPane", "autoWikiLinks", automaticWikiLinks, setAutomaticWikiLinks,
              false),
    BOOL_CASE(".editing.prefPane", "dontLinkToGroups", dontLinkToGroups, setDontLinkToGroups,
              false),
    BOOL_CASE(".media.prefPane", "thumbnails", QuickTimeThumbs, setQuickTimeThumbs, false),
    BOOL_CASE(".media.prefPane", "play", QuickTimePlay, setQuickTimePlay, false),
    BOOL_CASE(".media.prefPane", "loop", QuickTimeLoop, setQuickTimeLoop, false),
    BOOL_CASE(".media.prefPane", "imageThumbnails", imageThumbs, setImageThumbs, false),
    BOOL_CASE(".media.prefPane", "pdfThumbnails", PDFThumbs, setPDFThumbs, false),
    BOOL_CASE(".media.prefPane", "webArchiveThumbnails", webArchiveThumbs, setWebArchiveThumbs,
              false),
    BOOL_CASE(".media.prefPane", "otherThumbnails", otherThumbs, setOtherThumbs, false),
};

// PaneTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class PaneCheckBoxTest : public PaneTest, public ::testing::WithParamInterface<PaneBool> {};

TEST_P(PaneCheckBoxTest, ShowsTheSettingAndStoresTheBoxWhenLeft)
{
    // The helper runs the whole cycle twice, from off and from on, so a box stuck in one state
    // fails in one of the two passes.
    checkBoolBothWays(id(GetParam().pane), GetParam().c);
}

INSTANTIATE_TEST_SUITE_P(Panes, PaneCheckBoxTest, ::testing::ValuesIn(kBoolCases),
                         zarotest::ParamName());

// --- Radio matrices -------------------------------------------------------------------------

struct RadioCase {
    const char* name;
    const char* pane;
    const char* outlet;
    // Brings the setting to its starting value through the public setters before the pane is
    // shown, since the pane picks up its values on being shown.
    std::function<void(P&)> store;
    // Tag expected to be selected for the value store() wrote.
    int shownTag;
    // Tag the test then selects. It differs from shownTag in each row, so a pane that writes
    // nothing back cannot pass.
    int chosenTag;
    std::function<bool(P&)> stored; // the choice arrived
};
void PrintTo(const RadioCase& c, std::ostream* os)
{
    *os << c.name;
}

// Start-up tags are the stored mode itself, and tag 1 of the summaries means paragraphs. The
// mashed words matrix runs the other way: tag 0 stands for true and tag 1 for false, so the row
// that stores true expects tag 0 and picks 1 to turn the setting off.
const RadioCase kRadioCases[] = {
    {"startup_restore_to_root", ".general.prefPane", "startupWindows",
     [](P& p) { p.setStartupMode(1); }, 1, 0, [](P& p) { return p.startupMode() == 0; }},
    {"startup_root_to_nothing", ".general.prefPane", "startupWindows",
     [](P& p) { p.setStartupMode(0); }, 0, 2, [](P& p) { return p.startupMode() == 2; }},
    {"summaries_paragraphs_to_sentences", ".editing.prefPane", "summarization",
     [](P& p) { p.setSummarizeParagraphs(true); }, 1, 0,
     [](P& p) { return !p.summarizeParagraphs(); }},
    {"summaries_sentences_to_paragraphs", ".editing.prefPane", "summarization",
     [](P& p) { p.setSummarizeParagraphs(false); }, 0, 1,
     [](P& p) { return p.summarizeParagraphs(); }},
    {"mashed_words_on_to_off", ".editing.prefPane", "onlyMashedWords",
     [](P& p) {
         // The matrix is disabled while automatic wiki links are off, as
         // WikiLinkBoxEnablesItsControlsAndStoresAtOnce shows, so both rows turn them on first.
         p.setAutomaticWikiLinks(true);
         p.setOnlyMashedWords(true);
     },
     0, 1, [](P& p) { return !p.onlyMashedWords(); }},
    {"mashed_words_off_to_on", ".editing.prefPane", "onlyMashedWords",
     [](P& p) {
         p.setAutomaticWikiLinks(true);
         p.setOnlyMashedWords(false);
     },
     1, 0, [](P& p) { return p.onlyMashedWords(); }},
};

class PaneRadioTest : public PaneTest, public ::testing::WithParamInterface<RadioCase> {};

// Checks the choice twice: on the live settings right after leave(), then on settings read afresh
// from the file. The second check catches a value that was kept in memory but not saved.
TEST_P(PaneRadioTest, SelectsTheStoredTagAndStoresTheChosenOne)
{
    const RadioCase& c = GetParam();
    c.store(*prefs);
    show(id(c.pane));
    auto* matrix = outlet<prefwindow::RadioMatrix>(id(c.pane), QString::fromLatin1(c.outlet));
    ASSERT_NE(matrix, nullptr);
    EXPECT_EQ(matrix->selectedTag(), c.shownTag);
    // The selection is made from code, and nothing is expected of the settings until leave() has
    // run.
    matrix->selectCellWithTag(c.chosenTag);
    leave();
    EXPECT_TRUE(c.stored(*prefs));
    reopen();
    EXPECT_TRUE(c.stored(*prefs)) << "after a restart";
}

INSTANTIATE_TEST_SUITE_P(Panes, PaneRadioTest, ::testing::ValuesIn(kRadioCases),
                         zarotest::ParamName());

// A start-up mode no cell has selects none, and leaving keeps it.
TEST_F(PaneTest, UnknownStartupModeSelectsNoCellAndIsKept)
{
    // 7 stands for a mode without a cell, such as a file might hold. The setter has to take it as
    // it is, or the last check could not find it again.
    prefs->setStartupMode(7);
    show(kGeneral);
    auto* matrix = outlet<prefwindow::RadioMatrix>(kGeneral, QStringLiteral("startupWindows"));
    ASSERT_NE(matrix, nullptr);
    // -1 is the matrix's answer for no selected cell. The pane must not write it back on leaving,
    // or the stored 7 would be lost.
    EXPECT_EQ(matrix->selectedTag(), -1);
    leave();
    EXPECT_EQ(prefs->startupMode(), 7);
}

// --- The full-screen width ------------------------------------------------------------------

struct WidthCase {
    // Width as stored, a fraction where 1.0 belongs to the last of the six segments.
    double width;
    int segment; // of six
};
void PrintTo(const WidthCase& c, std::ostream* os)
{
    *os << "width_" << c.width;
}

// Segment n stands for 0.5 + n * 0.1. Widths halfway between two segments go to the upper one:
// 0.55 gives 1 and 0.85 gives 4. Widths below the range, such as 0.3, end at segment 0.
const WidthCase kWidthCases[] = {{0.3, 0}, {0.5, 0}, {0.55, 1}, {0.7, 2}, {0.85, 4}, {1.0, 5}};

class FullScreenWidthTest : public PaneTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(FullScreenWidthTest, StoredWidthSelectsItsSegment)
{
    // Writes the key itself instead of using a setter. The assertion after it makes sure that
    // prefs reads this key and hands the number on unchanged, even 0.3, so a wrong segment must
    // come from the pane's mapping.
    store->setDouble(GetParam().width, QStringLiteral("FullScreenTextWidth"));
    ASSERT_DOUBLE_EQ(prefs->fullScreenTextWidth(), GetParam().width);
    show(kEditing);
    auto* control = outlet<SegmentedControl>(kEditing, QStringLiteral("screenWidth"));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->selectedSegment(), GetParam().segment);
}

INSTANTIATE_TEST_SUITE_P(Editing, FullScreenWidthTest, ::testing::ValuesIn(kWidthCases),
                         zarotest::NumberedParamName());

TEST(FullScreenWidthSegments, ClampToTheSegmentsThereAre)
{
    struct {
        double width;
        int count;
        int segment;
    } const cases[] = {{1.0, 3, 2}, {1.0, 6, 5}, {0.1, 3, 0}, {0.9, 1, 0}, {-2.0, 6, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(prefwindow::segmentForWidth(c.width, c.count), c.segment)
            << c.width << " of " << c.count;
}

// The way back from control to setting: segment 2 is 0.5 + 2 * 0.1 = 0.7. The comparison allows
// for rounding in the last digits, as 0.7 has no exact binary form.
TEST_F(PaneTest, ChoosingSegmentTwoStoresSevenTenths)
{
    show(kEditing);
    auto* control = outlet<SegmentedControl>(kEditing, QStringLiteral("screenWidth"));
    ASSERT_NE(control, nullptr);
    control->setSelectedSegment(2);
    leave();
    EXPECT_DOUBLE_EQ(prefs->fullScreenTextWidth(), 0.7);
    reopen();
    EXPECT_DOUBLE_EQ(prefs->fullScreenTextWidth(), 0.7);
}

// --- The editing pane's other controls ------------------------------------------------------

TEST_F(PaneTest, WikiLinkBoxEnablesItsControlsAndStoresAtOnce)
{
    // Starts from off, so the dependent controls must already be disabled when the pane appears,
    // before the box has been touched.
    prefs->setAutomaticWikiLinks(false);
    show(kEditing);
    auto* box = outlet<QCheckBox>(kEditing, QStringLiteral("autoWikiLinks"));
    auto* groups = outlet<QCheckBox>(kEditing, QStringLiteral("dontLinkToGroups"));
    auto* mashed = outlet<prefwindow::RadioMatrix>(kEditing, QStringLiteral("onlyMashedWords"));
    auto* ruler = outlet<QComboBox>(kEditing, QStringLiteral("rulerUnits"));
    ASSERT_TRUE(box && groups && mashed && ruler);
    EXPECT_FALSE(groups->isEnabled());
    EXPECT_FALSE(mashed->isEnabled());

    // Changed but not yet stored. It serves as a witness: the click on the wiki link box below has
    // to carry this index into the settings too.
    ruler->setCurrentIndex(3);
    // click() emits clicked() as a user's click does, whereas setChecked() would emit just
    // toggled(). No leave() follows, so the values checked next must have been written by the
    // click.
    box->click(); // on, without leaving the pane
    EXPECT_TRUE(groups->isEnabled());
    EXPECT_TRUE(mashed->isEnabled());
    EXPECT_TRUE(prefs->automaticWikiLinks());
    EXPECT_EQ(prefs->rulerUnits(), 3) << "every setting is written with it";

    // The second click must disable the group box again and store the off state, also while the
    // pane stays open.
    box->click();
    EXPECT_FALSE(groups->isEnabled());
    EXPECT_FALSE(prefs->automaticWikiLinks());
}

// Mixes controls that are changed with one that is not. The background colour is shown and left
// alone, so after the restart it must still be the value set at the start, although leaving writes
// the pane's other settings.
TEST_F(PaneTest, EditingTextsColoursAndRulerRoundTrip)
{
    prefs->setWikiTemplate(QStringLiteral("# %name%"));
    prefs->setRulerUnits(2);
    prefs->setPlainScreenBackgroundColor(QColor(10, 20, 30));
    show(kEditing);
    auto* wiki = outlet<QPlainTextEdit>(kEditing, QStringLiteral("wikiTemplate"));
    auto* ruler = outlet<QComboBox>(kEditing, QStringLiteral("rulerUnits"));
    auto* back = outlet<prefwindow::ColorWell>(kEditing, QStringLiteral("screenBack"));
    auto* fore = outlet<prefwindow::ColorWell>(kEditing, QStringLiteral("screenFore"));
    ASSERT_TRUE(wiki && ruler && back && fore);
    EXPECT_EQ(wiki->toPlainText(), QStringLiteral("# %name%"));
    EXPECT_EQ(ruler->currentIndex(), 2);
    EXPECT_EQ(back->color(), QColor(10, 20, 30));

    // The line break at the end is deliberate test data: the template must come back with it, so
    // neither the pane nor the store may trim the text.
    wiki->setPlainText(QStringLiteral("Page of %name%\n"));
    ruler->setCurrentIndex(0);
    fore->setColor(QColor(200, 100, 50));
    leave();
    reopen();
    EXPECT_EQ(prefs->wikiTemplate(), QStringLiteral("Page of %name%\n"));
    EXPECT_EQ(prefs->rulerUnits(), 0);
    EXPECT_EQ(prefs->plainScreenForegroundColor(), QColor(200, 100, 50));
    EXPECT_EQ(prefs->plainScreenBackgroundColor(), QColor(10, 20, 30));
}

// --- Fonts ----------------------------------------------------------------------------------

struct FontCase {
    const char* name;
    const char* pane;
    const char* button;
    qreal chosenSize;
    std::function<QFont(P&)> stored;
    // Point size expected after the restart. It differs from chosenSize where the setting limits
    // its range.
    qreal storedSize;
};
void PrintTo(const FontCase& c, std::ostream* os)
{
    *os << c.name;
}

// The column font is the row with a limit: 40 points are chosen and 24 must come back. The other
// sizes lie within what their settings accept and return unchanged.
const FontCase kFontCases[] = {
    {"list_font_whole_points", ".general.prefPane", "listFontButton", 13.0,
     [](P& p) { return p.listFont(); }, 13.0},
    {"column_font_clamped", ".general.prefPane", "columnFontButton", 40.0,
     [](P& p) { return p.columnFont(); }, 24.0},
    {"plain_font", ".editing.prefPane", "plainFontButton", 15.0, [](P& p) { return p.plainFont(); },
     15.0},
    {"rich_font", ".editing.prefPane", "richFontButton", 17.0, [](P& p) { return p.richFont(); },
     17.0},
    {"screen_font", ".editing.prefPane", "screenFontButton", 30.0,
     [](P& p) { return p.plainScreenFont(); }, 30.0},
};

class PaneFontTest : public PaneTest, public ::testing::WithParamInterface<FontCase> {};

// Clicks the font button with a chooser that answers at once, so no dialog blocks the test. There
// is no leave() here: the font has to reach the settings without the pane being changed for
// another.
TEST_P(PaneFontTest, ChosenFontIsStoredThroughItsField)
{
    const FontCase& c = GetParam();
    const QString pane = id(c.pane);
    show(pane);
    QFont chosen(QStringLiteral("DejaVu Serif"));
    chosen.setPointSizeF(c.chosenSize);
    int asked = 0;
    // Captures asked and chosen by reference, which is sound because the click happens while both
    // are still in scope. The counter shows that the button asks exactly once.
    window->setFontChooser([&](const QFont&, QWidget*) -> std::optional<QFont> {
        ++asked;
        return chosen;
    });
    auto* button = outlet<QPushButton>(pane, QString::fromLatin1(c.button));
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(asked, 1);
    reopen();
    const QFont stored = c.stored(*prefs);
    EXPECT_EQ(stored.family(), chosen.family());
    EXPECT_DOUBLE_EQ(stored.pointSizeF(), c.storedSize);
}

INSTANTIATE_TEST_SUITE_P(Panes, PaneFontTest, ::testing::ValuesIn(kFontCases),
                         zarotest::ParamName());

// An empty optional is how the chooser reports a cancel. The font must then stay as it was.
TEST_F(PaneTest, CancelledFontChooserStoresNothing)
{
    const QFont before = prefs->listFont();
    show(kGeneral);
    window->setFontChooser([](const QFont&, QWidget*) { return std::optional<QFont>(); });
    auto* button = outlet<QPushButton>(kGeneral, QStringLiteral("listFontButton"));
    ASSERT_NE(button, nullptr);
    button->click();
    // Comparing fonts is not enough, since listFont() also answers when nothing is stored. The
    // absent key shows that the cancel did not write the current font back either.
    EXPECT_FALSE(store->allKeys().contains(QStringLiteral("ListFontName")));
    EXPECT_EQ(prefs->listFont(), before);
}

// --- Labels ---------------------------------------------------------------------------------

TEST_F(PaneTest, LabelsPaneShowsEveryLabelAndIsNotLocalised)
{
    // Gives label 4 a name and colour of its own, so the pane is compared with more than the
    // defaults.
    prefs->setLabel(4, QStringLiteral("Waiting"), QColor(1, 2, 3));
    show(kLabels);
    EXPECT_FALSE(window->pane(kLabels)->shouldLocalize());
    // The outlets are numbered like the labels, from 1 to 7. Both ends are checked below:
    // findChild() finds nothing for label0 and label8.
    for (int n = 1; n <= 7; ++n) {
        auto* field = outlet<QLineEdit>(kLabels, QStringLiteral("label%1").arg(n));
        auto* well = outlet<prefwindow::ColorWell>(kLabels, QStringLiteral("color%1").arg(n));
        ASSERT_TRUE(field && well) << n;
        EXPECT_EQ(field->text(), prefs->labelDescription(n)) << n;
        EXPECT_EQ(well->color(), prefs->labelColor(n)) << n;
    }
    EXPECT_EQ(outlet<QLineEdit>(kLabels, QStringLiteral("label4"))->text(),
              QStringLiteral("Waiting"));
    EXPECT_EQ(outlet<QLineEdit>(kLabels, QStringLiteral("label0")), nullptr)
        << "no label 0 to edit";
    EXPECT_EQ(outlet<QLineEdit>(kLabels, QStringLiteral("label8")), nullptr);
}

// Watches the order of the writes, not just their result. On each labelsDidChange the handler
// looks into the store and works out how many labels, counted from 1 without a gap, already hold
// their new name.
TEST_F(PaneTest, LeavingTheLabelsPaneWritesLabelsOneToSevenInOrder)
{
    show(kLabels);
    for (int n = 1; n <= 7; ++n)
        outlet<QLineEdit>(kLabels, QStringLiteral("label%1").arg(n))
            ->setText(QStringLiteral("Name %1").arg(n));
    // Label 6 gets a new colour as well as a new name, yet the list expected below allows it one
    // change signal, so both must arrive together.
    outlet<prefwindow::ColorWell>(kLabels, QStringLiteral("color6"))->setColor(QColor(9, 8, 7));
    // At each change, the labels stored so far are exactly 1 … k.
    QList<int> storedAtEachChange;
    // prefs is sender and context at once, so reopen() ends the connection when it destroys prefs,
    // and the handler cannot run on for the new settings.
    QObject::connect(prefs.get(), &ZaroPreferences::labelsDidChange, prefs.get(), [&] {
        // k is the length of the unbroken run from label 1; gaps collects labels stored beyond it.
        // With 1, 2 and 3 written, k is 3 and gaps is empty; with just 1 and 3 written, k is 1 and
        // gaps is "3".
        int k = 0;
        QString gaps;
        for (int n = 1; n <= 7; ++n) {
            const bool stored = store->stringForKey(QStringLiteral("LabelDescription-%1").arg(n)) ==
                                QStringLiteral("Name %1").arg(n);
            // k == n - 1 holds as long as the labels before n have all been found stored.
            if (stored && k == n - 1)
                ++k;
            else if (stored)
                gaps += QString::number(n);
        }
        EXPECT_TRUE(gaps.isEmpty()) << "stored before their turn: " << gaps.toStdString();
        storedAtEachChange << k;
    });
    leave();
    // Seven entries rising by one mean one signal per label, sent after its name is in the store.
    EXPECT_EQ(storedAtEachChange, (QList<int>{1, 2, 3, 4, 5, 6, 7}));
    reopen();
    for (int n = 1; n <= 7; ++n)
        EXPECT_EQ(prefs->labelDescription(n), QStringLiteral("Name %1").arg(n));
    EXPECT_EQ(prefs->labelColor(6), QColor(9, 8, 7));
}

// The spy is attached after show(), so it counts what leaving does. Listeners must not be told of
// a change when the labels still hold their old values.
TEST_F(PaneTest, LeavingTheLabelsPaneUnchangedChangesNothing)
{
    show(kLabels);
    QSignalSpy changes(prefs.get(), &ZaroPreferences::labelsDidChange);
    leave();
    EXPECT_EQ(changes.count(), 0);
}

// --- Media colours --------------------------------------------------------------------------

struct ColorCase {
    const char* outlet;
    std::function<QColor(P&)> get;
    std::function<void(P&, const QColor&)> set;
};
void PrintTo(const ColorCase& c, std::ostream* os)
{
    *os << c.outlet;
}

// The rows differ in outlet and accessors alone; the test body is shared by the three wells.
const ColorCase kColorCases[] = {
    {"bgColor", [](P& p) { return p.QuickTimeBackgroundColor(); },
     [](P& p, const QColor& c) { p.setQuickTimeBackgroundColor(c); }},
    {"imageBgColor", [](P& p) { return p.imageBackgroundColor(); },
     [](P& p, const QColor& c) { p.setImageBackgroundColor(c); }},
    {"pdfBgColor", [](P& p) { return p.PDFBackgroundColor(); },
     [](P& p, const QColor& c) { p.setPDFBackgroundColor(c); }},
};

class MediaColorTest : public PaneTest, public ::testing::WithParamInterface<ColorCase> {};

// Starts from an opaque colour and picks a translucent one, so the alpha of 128 has to survive
// both the pane and the stored form.
TEST_P(MediaColorTest, WellShowsAndStoresItsColour)
{
    GetParam().set(*prefs, QColor(12, 34, 56));
    show(kMedia);
    auto* well = outlet<prefwindow::ColorWell>(kMedia, QString::fromLatin1(GetParam().outlet));
    ASSERT_NE(well, nullptr);
    EXPECT_EQ(well->color(), QColor(12, 34, 56));
    well->setColor(QColor(200, 10, 20, 128));
    // Moving to the labels pane is what makes the media pane store its colours; leave() would go
    // to the same pane from here.
    ASSERT_TRUE(window->selectPane(kLabels));
    reopen();
    EXPECT_EQ(GetParam().get(*prefs), QColor(200, 10, 20, 128));
}

INSTANTIATE_TEST_SUITE_P(Media, MediaColorTest, ::testing::ValuesIn(kColorCases),
                         zarotest::ParamName());

} // namespace
