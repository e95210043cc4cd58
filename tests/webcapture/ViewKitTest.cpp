// The capture library's view kit: fitting snapshots, frames, print margins,
// printed PDF through its temporary file, number texts; and where the
// engine lets background jobs write.
#include "downloader/capture/CaptureEngine.h"
#include "downloader/capture/ViewSnapshots.h"
#include "Classes/files/BundleExtensions.h"
#include "platform/gui/SegmentedControl.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTextEdit>
#include <gtest/gtest.h>

namespace {

// A rectangle in the view's coordinates, the box it has to fit into, and the picture size that
// should come out.
struct FitCase {
    const char* name;
    QRectF rect;
    QSizeF box;
    QSize expected; // empty: no picture
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class SnapshotFitting : public ::testing::TestWithParam<FitCase> {};

TEST_P(SnapshotFitting, TheRectangleIsFittedIntoTheBoxNeverEnlarged)
{
    const FitCase c = GetParam();
    QWidget view;
    view.resize(400, 300);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::red);
    view.setPalette(palette);
    view.setAutoFillBackground(true);
    // Both values of the draw flag have to give the same size and colour, and both have to refuse
    // the empty cases. The continue keeps the size and pixel checks away from a null image.
    for (bool draw : {false, true}) {
        const QImage image = webcapture::snapshotFromRect(&view, c.rect, c.box, draw);
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(image.isNull()) << "draw " << draw;
            continue;
        }
        ASSERT_FALSE(image.isNull()) << "draw " << draw;
        EXPECT_EQ(image.size(), c.expected) << "draw " << draw;
        // The view's own colour, not an empty picture.
        EXPECT_EQ(QColor(image.pixel(image.width() / 2, image.height() / 2)), QColor(Qt::red))
            << "draw " << draw;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SnapshotFitting,
    ::testing::Values(FitCase{"ZeroWidth", QRectF(0, 0, 0, 100), QSizeF(100, 100), QSize()},
                      FitCase{"ZeroHeight", QRectF(0, 0, 100, 0), QSizeF(100, 100), QSize()},
                      FitCase{"EmptyBox", QRectF(0, 0, 100, 100), QSizeF(0, 0), QSize()},
                      FitCase{"WideIntoSquare", QRectF(0, 0, 400, 200), QSizeF(100, 100),
                              QSize(100, 50)},
                      FitCase{"SmallStaysItsSize", QRectF(0, 0, 50, 20), QSizeF(100, 100),
                              QSize(50, 20)},
                      FitCase{"TallIntoWide", QRectF(10, 10, 100, 250), QSizeF(200, 50),
                              QSize(20, 50)}),
    zarotest::ParamName());

// With no box there is no scaling, and fractions are rounded up so that the last partly covered
// row and column are kept: 120.2 by 40.5 gives 121 by 41. A rectangle without width and a null
// view both give a null image.
TEST(ViewKit, AFullSizeSnapshotHasTheRectanglesSizeRoundedUp)
{
    QWidget view;
    view.resize(300, 200);
    EXPECT_EQ(webcapture::snapshotFromRect(&view, QRectF(0, 0, 120.2, 40.5)).size(), QSize(121, 41));
    EXPECT_TRUE(webcapture::snapshotFromRect(&view, QRectF(0, 0, 0, 40)).isNull());
    EXPECT_TRUE(webcapture::snapshotFromRect(nullptr, QRectF(0, 0, 10, 10)).isNull());
}

TEST(ViewKit, AFullSnapshotIsMadeFromTheViewsPDF)
{
    QWidget view;
    view.resize(120, 80);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::red);
    view.setPalette(palette);
    view.setAutoFillBackground(true);
    const QImage full = webcapture::fullSnapshot(&view);
    ASSERT_FALSE(full.isNull());
    EXPECT_EQ(full.size(), QSize(120, 80));
    EXPECT_EQ(QColor(full.pixel(60, 40)), QColor(Qt::red));
    // The box allows 60/120 = 0.5 across and 60/80 = 0.75 down. The smaller factor applies to both
    // sides, so the result is 60 by 40.
    const QImage thumb = webcapture::fullSnapshotForThumbSize(&view, QSizeF(60, 60));
    EXPECT_EQ(thumb.size(), QSize(60, 40));
    QWidget empty;
    empty.resize(0, 0);
    EXPECT_TRUE(webcapture::fullSnapshot(&empty).isNull());
}

// The origin moves out by the amount and each side grows by twice as much: with 3, x goes from 10
// to 7 and the width from 100 to 106. A negative amount shrinks the frame in the same way: with
// -5, x is 15 and the width 90.
TEST(ViewKit, EnlargingAFrameGrowsEverySide)
{
    EXPECT_EQ(webcapture::enlargedFrame(QRect(10, 10, 100, 50), 3), QRect(7, 7, 106, 56));
    EXPECT_EQ(webcapture::enlargedFrame(QRect(10, 10, 100, 50), -5), QRect(15, 15, 90, 40));
    QWidget parent;
    auto* child = new QWidget(&parent);
    child->setGeometry(10, 10, 100, 50);
    webcapture::enlargeFrame(child, 3);
    EXPECT_EQ(child->geometry(), QRect(7, 7, 106, 56));
}

// The imageable rectangle is measured from the lower left corner of the paper, while the expected
// margins are named by side; both are in points.
struct MarginCase {
    const char* name;
    QSizeF paper;
    QRectF imageable;
    QMarginsF expected; // left, top, right, bottom
};

void PrintTo(const MarginCase& c, std::ostream* os) { *os << c.name; }

class ImageableMargins : public ::testing::TestWithParam<MarginCase> {};

TEST_P(ImageableMargins, MarginsComeFromTheImageableBounds)
{
    const MarginCase c = GetParam();
    platform::PrintInfo info;
    webcapture::setMarginsToImageablePageBounds(info, c.paper, c.imageable);
    const QMarginsF margins = info.pageLayout.margins(QPageLayout::Point);
    EXPECT_DOUBLE_EQ(margins.left(), c.expected.left());
    EXPECT_DOUBLE_EQ(margins.top(), c.expected.top());
    EXPECT_DOUBLE_EQ(margins.right(), c.expected.right());
    EXPECT_DOUBLE_EQ(margins.bottom(), c.expected.bottom());
    EXPECT_EQ(info.pageLayout.pageSize().size(QPageSize::Point), c.paper);
}

// Left is x and bottom is y; the other two are what remains of the paper. In Uneven the right
// margin is 595 - 10 - 500 = 85 and the top is 842 - 20 - 700 = 122. This case would catch top and
// bottom being swapped, which Letter cannot, as its margins are equal.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageableMargins,
    ::testing::Values(MarginCase{"Letter", QSizeF(612, 792), QRectF(18, 36, 576, 720),
                                 QMarginsF(18, 36, 18, 36)},
                      // Bounds measured from the lower left: a larger y is a smaller bottom margin
                      // only when the height leaves room at the top.
                      MarginCase{"Uneven", QSizeF(595, 842), QRectF(10, 20, 500, 700),
                                 QMarginsF(10, 122, 85, 20)},
                      MarginCase{"Borderless", QSizeF(612, 792), QRectF(0, 0, 612, 792),
                                 QMarginsF(0, 0, 0, 0)}),
    zarotest::ParamName());

TEST(ViewKit, APrintedPDFGoesThroughItsNumberedTemporaryFileAndLeavesNothing)
{
    QTextEdit text;
    text.setPlainText(QStringLiteral("Printed words.\n").repeated(200));
    text.resize(400, 300);
    // Reading the counter does not advance it; it tells the number that the next print will use.
    // It has to be read before printing so that the file's name can be worked out afterwards.
    const int first = webcapture::nextPrintCounter();
    const QString folder = varno::temporaryDirectory();
    const QByteArray pdf = webcapture::dataWithPrintedPDF(&text, false);
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_FALSE(QFile::exists(
        QDir(folder).filePath(webcapture::printingTemporaryFileName(first))));
    EXPECT_EQ(webcapture::nextPrintCounter(), first + 1);
    EXPECT_EQ(webcapture::printingTemporaryFileName(1),
              QStringLiteral("__varno_printing_temporary_paginated__1__.pdf"));
    // Any view prints too; a missing one gives nothing and uses no number.
    QLabel label(QStringLiteral("A label"));
    label.resize(200, 50);
    EXPECT_TRUE(webcapture::dataWithPrintedPDF(&label, false).startsWith("%PDF"));
    // Taken again because the label's print has used a number of its own. The missing view must
    // leave the counter where it is.
    const int before = webcapture::nextPrintCounter();
    EXPECT_TRUE(webcapture::dataWithPrintedPDF(nullptr, false).isNull());
    EXPECT_EQ(webcapture::nextPrintCounter(), before);
    // The pattern covers every number, so this also checks that the label's print cleaned up its
    // file.
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("__varno_printing_*")}).isEmpty());
}

// The fraction is cut toward zero, not rounded: 2.75 gives 2, where formatting it directly with no
// decimals would give 3, and -2.75 gives -2. The expected texts come from QLocale, so the test
// holds whatever digits and group separators the locale uses.
TEST(ViewKit, FormattedNumbersCutTheFractionFirst)
{
    EXPECT_EQ(webcapture::formattedFloat(2.75), QLocale().toString(2));
    EXPECT_EQ(webcapture::formattedFloat(-2.75), QLocale().toString(-2));
    EXPECT_EQ(webcapture::formattedFloat(12345.9), QLocale().toString(12345.0, 'f', 0));
    QLabel label;
    webcapture::setFormattedFloatValue(&label, 2.75);
    EXPECT_EQ(label.text(), QLocale().toString(2));
    webcapture::setFormattedIntValue(&label, 7);
    EXPECT_EQ(label.text(), QLocale().toString(7));
}

// The tag and the action are dynamic properties of the widget. The one searched for sits two
// levels below the root, so a search through the direct children alone would miss it.
TEST(ViewKit, ViewsAreFoundByTagAndShownByParent)
{
    QWidget root;
    auto* box = new QWidget(&root);
    auto* deep = new QWidget(box);
    deep->setProperty("tag", 42);
    deep->setProperty("action", QStringLiteral("print:"));
    EXPECT_EQ(webcapture::subviewWithTag(&root, 42), deep);
    EXPECT_EQ(webcapture::subviewWithTag(&root, 7), nullptr);
    EXPECT_EQ(webcapture::subcontrolWithAction(&root, QStringLiteral("print:")), deep);
    EXPECT_EQ(webcapture::contentViewOfWindow(deep), &root);
    // Declared after root on purpose of lifetime: it is destroyed first and then leaves its parent
    // by itself. The other way round, root would try to delete a child that lives on the stack.
    QWidget loose;
    // Being visible here means having a parent, not being on the screen: root is never shown, yet
    // loose counts as visible once it is placed in it. makeVisible returns true only when it
    // changed something, so the repeated calls give false.
    EXPECT_FALSE(webcapture::isVisible(&loose));
    EXPECT_TRUE(webcapture::makeVisible(&loose, true, &root));
    EXPECT_FALSE(webcapture::makeVisible(&loose, true, &root));
    EXPECT_TRUE(webcapture::isVisible(&loose));
    EXPECT_TRUE(webcapture::makeVisible(&loose, false, nullptr));
    EXPECT_FALSE(webcapture::makeVisible(&loose, false, nullptr));
    // The point is the middle of the result: x is 5 - 10/2 = 0 and y is 5 - 4/2 = 3.
    EXPECT_EQ(webcapture::centerRect(QSizeF(10, 4), QPointF(5, 5)), QRectF(0, 3, 10, 4));
}

// The segments 0, 1 and 2 get the tags 10, 11 and 12, so a tag cannot be mistaken for an index. -1
// stands both for no selection and for a tag that no segment has.
TEST(ViewKit, ASegmentedControlWithoutSelectionAnswersTagMinusOne)
{
    SegmentedControl control;
    control.setSegmentCount(3);
    for (int i = 0; i < 3; ++i)
        control.setTag(10 + i, i);
    EXPECT_EQ(control.selectedTag(), -1);
    control.setSelectedSegment(2);
    EXPECT_EQ(control.selectedTag(), 12);
    EXPECT_EQ(control.segmentForTag(11), 1);
    EXPECT_EQ(control.segmentForTag(99), -1);
    webcapture::setLabelForTag(&control, QStringLiteral("Middle"), 11);
    EXPECT_EQ(control.labelForSegment(1), QStringLiteral("Middle"));
    webcapture::setToolTipForTag(&control, QStringLiteral("Shows the middle"), 11);
    EXPECT_EQ(webcapture::toolTipForTag(&control, 11), QStringLiteral("Shows the middle"));
    // Tag 99 belongs to no segment, so the call must do nothing. The loop at the end looks at all
    // three labels, in case the -1 from the failed search was used as an index.
    webcapture::setLabelForTag(&control, QStringLiteral("Nowhere"), 99);
    EXPECT_EQ(webcapture::toolTipForTag(&control, 99), QString());
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(control.labelForSegment(i), QStringLiteral("Nowhere"));
}

struct PathCase {
    const char* name;
    QString relative; // to the snapshot folder; begins "/" for an absolute path
    bool allowed;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface is used in place of TestWithParam, because ScratchDirTest already brings the
// test base class and a second one would make the fixture ambiguous.
class SnapshotPaths : public zarotest::ScratchDirTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(SnapshotPaths, BackgroundJobsWriteOnlyInsideTheSnapshotFolder)
{
    const PathCase c = GetParam();
    const QString folder = path(QStringLiteral("Snapshots"));
    QDir().mkpath(folder);
    QDir().mkpath(path(QStringLiteral("elsewhere")));
    // The link lies inside the snapshot folder but leads to its neighbour. A path through it looks
    // right as text, and only resolving the link shows that it ends outside.
    QFile::link(path(QStringLiteral("elsewhere")), folder + QStringLiteral("/link"));
    webcapture::CaptureEngine engine;
    engine.setSnapshotFolder(folder);
    // An empty entry has to reach the engine as an empty path; joined to the folder like the
    // others it would become the folder itself with a slash.
    const QString target = c.relative.startsWith(QLatin1Char('/')) ? c.relative
                           : c.relative.isEmpty()                  ? QString()
                                                                   : folder + QLatin1Char('/') + c.relative;
    EXPECT_EQ(engine.isAllowedSnapshotPath(target), c.allowed) << target.toStdString();
}

// InMissingFolders shows that the folders on the way need not exist yet. UpInTheMiddle goes down
// one level and up two, which ends beside the snapshot folder although the path begins inside it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SnapshotPaths,
    ::testing::Values(PathCase{"Inside", QStringLiteral("a.tiff"), true},
                      PathCase{"InMissingFolders", QStringLiteral("host/x/y/a.tiff"), true},
                      PathCase{"UpAndOut", QStringLiteral("../escape.tiff"), false},
                      PathCase{"UpInTheMiddle", QStringLiteral("host/../../escape.tiff"), false},
                      PathCase{"ThroughALinkOut", QStringLiteral("link/a.tiff"), false},
                      PathCase{"Elsewhere", QStringLiteral("/etc/passwd.tiff"), false},
                      PathCase{"Empty", QString(), false}),
    zarotest::ParamName());

// With an empty snapshot folder there is nothing to be inside of, so absolute paths are accepted
// anywhere. A relative path is still refused, and so is one with ".." in it, even though
// "/any/../where/b.tiff" is absolute.
TEST(SnapshotPathRules, ARelativePathIsRefused)
{
    webcapture::CaptureEngine engine;
    engine.setSnapshotFolder(QString());
    EXPECT_FALSE(engine.isAllowedSnapshotPath(QStringLiteral("a/b.tiff")));
    EXPECT_TRUE(engine.isAllowedSnapshotPath(QStringLiteral("/any/where/b.tiff")));
    EXPECT_FALSE(engine.isAllowedSnapshotPath(QStringLiteral("/any/../where/b.tiff")));
}

} // namespace
