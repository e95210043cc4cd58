// The marks of record cells: attribute icons and flags with their clicks,
// badge geometry and colours, and metadata rows; drawn into images.

#include "Zaro/browser/RecordBadges.h"
#include "tests/browser/BrowserTestSupport.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

namespace {

using itemtest::ItemTest;
namespace rb = RecordBadges;

// Asks for the widths, colours and layouts of record marks and, for several of them, paints into a
// small white image and searches it for pixels of the expected colour. Most expected sizes are
// worked out from the loaded images and the font's metrics, so they follow the font in use. One
// widget serves the drawing calls as their view, and null in its place is tried as a case of its
// own.
class Badges : public ItemTest {
protected:
    static QImage canvas(int w = 200, int h = 40)
    {
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        return image;
    }
    // Whether a column range of the image holds a pixel close to colour.
    static bool holds(const QImage& image, int x0, int x1, const QColor& colour)
    {
        for (int x = std::max(0, x0); x < std::min(image.width(), x1); ++x)
            for (int y = 0; y < image.height(); ++y) {
                const QColor c = image.pixelColor(x, y);
                // Each channel may be off by up to 23, which lets pixels blended at an edge count.
                // The lock and comment colours still cannot be mixed up: their greens are 138 and
                // 211, 73 apart, so no pixel matches both.
                if (std::abs(c.red() - colour.red()) < 24 && std::abs(c.green() - colour.green()) < 24 &&
                    std::abs(c.blue() - colour.blue()) < 24)
                    return true;
            }
        return false;
    }
    QWidget view;
};

TEST_F(Badges, AttributeIconsStandFromTheRightInTheirOrder)
{
    KRecord* record = doc(QStringLiteral("locked"));
    record->setLocked(true);
    record->setComment(QStringLiteral("a note"));
    EXPECT_EQ(rb::attributeIconNames(record), QStringList({rb::kLockImage, rb::kCommentImage}));
    const qreal lock = rb::imageNamed(rb::kLockImage)->size().width();
    const qreal comment = rb::imageNamed(rb::kCommentImage)->size().width();
    EXPECT_EQ(rb::attributesWidthForRecord(record), lock + comment);

    QImage image = canvas();
    QPainter painter(&image);
    const QRectF rect(0, 0, 200, 40);
    // The drawing call returns the width it used, which has to agree with the width asked for
    // beforehand, or a title laid out beside the icons would run into them.
    EXPECT_EQ(rb::drawAttributesInRect(painter, rect, &view, record), lock + comment);
    painter.end();
    // The comment (yellow) at the far right, the lock (amber) to its left.
    EXPECT_TRUE(holds(image, int(200 - comment), 200, QColor(0xf6, 0xd3, 0x2d)));
    EXPECT_FALSE(holds(image, int(200 - comment), 200, QColor(0xc8, 0x8a, 0x12)));
    EXPECT_TRUE(holds(image, int(200 - comment - lock), int(200 - comment), QColor(0xc8, 0x8a, 0x12)));
    EXPECT_FALSE(holds(image, 0, int(200 - comment - lock), QColor(0xc8, 0x8a, 0x12)));

    QPainter again(&image);
    EXPECT_EQ(rb::drawAttributesInRect(again, rect, nullptr, record), 0.0) << "no view";
    EXPECT_EQ(rb::drawAttributesInRect(again, rect, &view, nullptr), 0.0);
    EXPECT_EQ(rb::attributesWidthForRecord(nullptr), 0.0);
}

TEST_F(Badges, InstanceIconsGiveWayToColouredTitles)
{
    KRecord* folder = group(QStringLiteral("Folder"));
    KRecord* replicated = doc(QStringLiteral("twice"));
    // A second parent turns the record into a replicant; the assertion below guards that premise,
    // as the rest means nothing without it.
    ASSERT_TRUE(addChild(folder, replicated));
    ASSERT_TRUE(replicated->isReplicated());
    EXPECT_EQ(rb::attributeIconNames(replicated), QStringList{rb::kReplicantImage});
    setPreference(BrowserPreferences::kColorizeInstancesKey, true);
    EXPECT_TRUE(rb::attributeIconNames(replicated).isEmpty());
}

TEST_F(Badges, OneFlagIsShownAndAClickTogglesOrMarksRead)
{
    struct Case {
        bool checked;
        bool unread;
        QString flag;
        bool checkedAfter;
        bool unreadAfter;
    };
    // The flag shown decides what the click does. With both marks set the checked flag is shown,
    // so the click clears it and leaves the record unread. With unread alone the click marks it
    // read. With neither there is no flag, yet the click still sets the checked mark.
    const Case cases[] = {
        {true, true, rb::kFlaggedImage, false, true}, // toggled, not marked read
        {false, true, rb::kUnreadImage, false, false},
        {true, false, rb::kFlaggedImage, false, false},
        {false, false, QString(), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "checked " << c.checked << " unread " << c.unread);
        KRecord* record = doc(QStringLiteral("flagged"));
        record->setDeepChecked(c.checked, nullptr);
        record->setUnread(c.unread);
        EXPECT_EQ(rb::flagIconName(record), c.flag);
        EXPECT_EQ(rb::availableFlagsWidthForRecord(record),
                  c.flag.isEmpty() ? 0.0 : rb::imageNamed(c.flag)->size().width() + 1.0);
        // An empty point and rectangle are passed, so the outcome follows from the record's state
        // and not from where the click fell.
        EXPECT_TRUE(rb::clickedFlagsAtPoint(QPointF(), QRectF(), record));
        EXPECT_EQ(record->state() == 1, c.checkedAfter);
        EXPECT_EQ(record->isUnread(), c.unreadAfter);
    }
    EXPECT_FALSE(rb::clickedFlagsAtPoint(QPointF(), QRectF(), nullptr));

    // Drawn 4 points in from the left, at the left edge when available.
    KRecord* unread = doc(QStringLiteral("new"));
    unread->setUnread(true);
    QImage image = canvas(40, 20);
    QPainter painter(&image);
    rb::drawFlagsInRect(painter, QRectF(0, 0, 40, 20), &view, unread);
    painter.end();
    EXPECT_FALSE(holds(image, 0, 4, QColor(0x35, 0x84, 0xe4)));
    EXPECT_TRUE(holds(image, 4, 20, QColor(0x35, 0x84, 0xe4)));
}

TEST_F(Badges, BadgeGeometryAndTextColour)
{
    QFont font;
    font.setPointSizeF(12);
    const QFontMetricsF metrics(font);
    // Expected badge heights build on the font height rounded up: h + 2 with a fill alone, just h
    // with a stroke. If h were 15, a filled badge in the 30 high cell would be 17 high and start
    // at (30 - 17) / 2 = 6.5.
    const qreal h = std::ceil(metrics.height());
    struct Case {
        QString title;
        bool center;
        bool stroke;
        QRectF cell;
        QRectF text;
        QRectF badge; // width -1: title width + 10
    };
    const qreal iw = metrics.horizontalAdvance(QStringLiteral("i"));
    const qreal longW = metrics.horizontalAdvance(QStringLiteral("A long title"));
    // A left-aligned badge starts 2 before the text frame, at 18 for a frame at 20, while the
    // frame at 1, too close to the cell's edge for that, keeps its 1. The wanted width is the
    // title's plus 10, raised to the height for a short title and cut to the frame's width, 40 in
    // the fourth row.
    const Case cases[] = {
        // A narrow title: a pill exactly as wide as high.
        {QStringLiteral("i"), false, false, {0, 0, 300, 30}, {20, 0, 280, 30}, {18, (30 - h - 2) / 2, h + 2, h + 2}},
        {QStringLiteral("i"), false, true, {0, 0, 300, 30}, {20, 0, 280, 30}, {18, (30 - h) / 2, h, h}},
        // Left-aligned, the text frame at the cell's edge: no shift.
        {QStringLiteral("A long title"), false, false, {0, 0, 300, 30}, {1, 0, 299, 30}, {1, (30 - h - 2) / 2, longW + 10, h + 2}},
        // Never wider than the text frame.
        {QStringLiteral("A long title"), false, false, {0, 0, 300, 30}, {20, 0, 40, 30}, {18, (30 - h - 2) / 2, 40, h + 2}},
        // Centred in the cell.
        {QStringLiteral("A long title"), true, false, {0, 0, 300, 30}, {0, 0, 300, 30}, {(300 - longW - 10) / 2, (30 - h - 2) / 2, longW + 10, h + 2}},
    };
    Q_UNUSED(iw);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString() + (c.center ? " centred" : " left") + (c.stroke ? " stroked" : ""));
        rb::BadgedTitle title{c.title, c.cell, c.text, font, Qt::blue, c.center, false};
        const rb::BadgeLayout layout =
            rb::layoutBadge(title, QColor(Qt::darkRed), c.stroke ? QColor(Qt::black) : QColor());
        ASSERT_TRUE(layout.hasBadge);
        EXPECT_NEAR(layout.badge.x(), c.badge.x(), 0.01);
        EXPECT_NEAR(layout.badge.y(), c.badge.y(), 0.01);
        EXPECT_NEAR(layout.badge.width(), c.badge.width(), 0.01);
        EXPECT_NEAR(layout.badge.height(), c.badge.height(), 0.01);
        EXPECT_GE(layout.badge.width(), layout.badge.height());
        EXPECT_EQ(layout.textColor, c.stroke ? QColor(Qt::blue) : QColor(Qt::white))
            << "a dark fill takes white text, a stroke keeps the colour";
        if (!c.center) {
            // The text loses 5 on either side, which together is the 10 added to the title's width
            // for the badge.
            EXPECT_EQ(layout.textFrame, c.text.adjusted(5, 0, -5, 0));
        }
    }
    // Without fill or title: only the text, as given.
    rb::BadgedTitle plain{QStringLiteral("x"), {0, 0, 100, 20}, {10, 0, 90, 20}, font, Qt::blue};
    EXPECT_FALSE(rb::layoutBadge(plain, QColor(), QColor()).hasBadge);
    EXPECT_EQ(rb::layoutBadge(plain, QColor(), QColor()).textFrame, plain.textFrame);
    plain.title.clear();
    EXPECT_FALSE(rb::layoutBadge(plain, QColor(Qt::red), QColor()).hasBadge);

    struct Colour {
        QColor fill;
        QColor text;
    };
    for (const Colour& c : {Colour{QColor(20, 30, 120), Qt::white}, Colour{QColor(250, 230, 120), Qt::black},
                            Colour{QColor(Qt::white), Qt::black}, Colour{QColor(Qt::black), Qt::white}})
        EXPECT_EQ(rb::textColorOnFill(c.fill), c.text) << c.fill.name().toStdString();
}

TEST_F(Badges, ABadgeIsPaintedInTheLabelColourUnlessIconsAreTinted)
{
    KRecord* record = doc(QStringLiteral("labelled"));
    record->setLabel(1);
    const QColor fill = record->backgroundLabelColor();
    // Guards the next comparison, which would also pass with two invalid colours.
    ASSERT_TRUE(fill.isValid());
    EXPECT_EQ(rb::badgeColorForRecord(record), fill);
    EXPECT_FALSE(rb::badgeColorForRecord(doc(QStringLiteral("plain"))).isValid());

    QImage image = canvas(200, 24);
    QPainter painter(&image);
    QFont font;
    rb::BadgedTitle title{QStringLiteral("labelled"), {0, 0, 200, 24}, {10, 0, 190, 24}, font, Qt::black};
    rb::drawBadgedTitle(painter, title, record, nullptr);
    painter.end();
    EXPECT_TRUE(holds(image, 10, 30, fill)) << "plain fill without a view";

    // Once icons carry the label colour, the badge colour comes back invalid, which the layout
    // takes as no fill.
    setPreference(rb::kColorizeIconsWithLabelKey, true);
    EXPECT_FALSE(rb::badgeColorForRecord(record).isValid());
    // Cleared by hand so that the setting does not stay on in the standard defaults after this
    // test.
    platform::UserDefaults::standardUserDefaults().removeObjectForKey(rb::kColorizeIconsWithLabelKey);

    // Tag tokens: the colours swap with the highlight.
    EXPECT_EQ(rb::tagDarkColor(false), QColor::fromRgbF(0.563f, 0.685f, 0.904f));
    EXPECT_EQ(rb::tagLightColor(false), QColor::fromRgbF(0.636f, 0.796f, 0.997f));
}

TEST_F(Badges, MetadataRowsPrepareCutAndPlaceTheirValues)
{
    EXPECT_EQ(rb::preparedValue(QString()), QStringLiteral("-"));
    EXPECT_EQ(rb::preparedValue(QStringLiteral("")), QStringLiteral("-"));
    EXPECT_EQ(rb::preparedValue(QStringLiteral("  a\n\n\nb  ")), QStringLiteral("a\nb"));
    // The limit is 500 characters: 600 are cut to 500 plus one ellipsis, which makes 501, while
    // exactly 500 pass uncut.
    const QString cut = rb::preparedValue(QString(600, QLatin1Char('x')));
    EXPECT_EQ(cut.size(), 501);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
    EXPECT_EQ(rb::preparedValue(QString(500, QLatin1Char('x'))).size(), 500);

    QFont font;
    const rb::TextStyle label{font, Qt::darkGray}, value{font, Qt::black};
    const qreal line = QFontMetricsF(font).height();
    QImage image = canvas(300, 200);
    QPainter painter(&image);
    const QRectF frame(0, 0, 300, 200);
    QRectF text;
    // A row inside the frame: the label right-aligned to its column.
    QPointF next = rb::drawString(painter, QStringLiteral("Kind"), QStringLiteral("Text"), 76,
                                  QPointF(8, 10), frame, 280, label, value, &text);
    EXPECT_NEAR(next.y(), 10 + line, 0.5);
    // The value starts 8 behind the label column, 76 + 8 = 84 from the point, and the returned
    // frame begins 2 earlier: 8 + 84 - 2 = 90. The width is 280 - 84 - 2 = 194. The height is
    // taken from the result itself, so this line does not test it.
    EXPECT_EQ(text, QRectF(8 + 84 - 2, 10, 280 - 84 - 2, text.height()));
    // A label wider than its column: on a line of its own, the value below.
    next = rb::drawString(painter, QStringLiteral("A label much wider than the column"),
                          QStringLiteral("v"), 76, QPointF(8, 50), frame, 280, label, value, &text);
    EXPECT_NEAR(next.y(), 50 + 2 * line, 0.5);
    EXPECT_NEAR(text.y(), 50 + line, 0.5);
    // Measuring must agree with drawing, two lines when the label stands above the value and one
    // otherwise, or rows placed by height would overlap.
    EXPECT_NEAR(rb::heightOfString(QStringLiteral("A label much wider than the column"),
                                   QStringLiteral("v"), 76, 280, label, value),
                2 * line, 0.5);
    EXPECT_NEAR(rb::heightOfString(QStringLiteral("Kind"), QStringLiteral("v"), 76, 280, label, value),
                line, 0.5);
    // Without label the value starts at 8.
    rb::drawString(painter, QString(), QStringLiteral("v"), 76, QPointF(0, 100), frame, 280, label,
                   value, &text);
    // The point is at 0, so the value begins at 8 and its frame again 2 earlier, at 6.
    EXPECT_EQ(text.x(), 6.0);
    painter.end();

    // A value ending outside the frame is not drawn, the point moves on.
    QImage blank = canvas(300, 40);
    QPainter p2(&blank);
    const QPointF after = rb::drawString(p2, QStringLiteral("Kind"), QStringLiteral("Text"), 76,
                                         QPointF(8, 35), QRectF(0, 0, 300, 40), 280, label, value);
    p2.end();
    // The row does not fit into the 5 points left above the edge at 40; still the point advances
    // by a full line, as if it had been drawn.
    EXPECT_NEAR(after.y(), 35 + line, 0.5);
    EXPECT_EQ(blank, canvas(300, 40)) << "nothing drawn";
    // A point outside the frame comes back unchanged.
    QPainter p3(&blank);
    // Here y is 90 in a frame 40 high. Unlike the row before, whose start was still inside, this
    // one does not advance the point.
    EXPECT_EQ(rb::drawString(p3, QStringLiteral("K"), QStringLiteral("v"), 76, QPointF(8, 90),
                             QRectF(0, 0, 300, 40), 280, label, value),
              QPointF(8, 90));
}

TEST_F(Badges, APathRowShowsTheParentGroupsOutermostFirst)
{
    KRecord* outer = group(QStringLiteral("Outer"));
    KRecord* inner = group(QStringLiteral("Inner"), outer);
    KRecord* d = doc(QStringLiteral("doc"), inner);
    RecordPathControl row;
    row.setRecord(d);
    const QStringList titles = row.titles();
    // Further groups may stand in front, so just the last three titles are compared; the assertion
    // keeps the start given to mid from being negative.
    ASSERT_GE(titles.size(), 3);
    EXPECT_EQ(titles.mid(titles.size() - 3), QStringList({"Outer", "Inner", "doc"}));
    // With no parents the record's own title disappears too.
    row.setParents({});
    EXPECT_TRUE(row.titles().isEmpty());
}

} // namespace
