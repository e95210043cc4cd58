// Record metadata: the key tables, what setMetaData stores and indexes, the
// entries read back, comparisons, tool tips, drawing, and the conversions of
// metadata dictionaries to and from the attributes of files.

#include "tests/record/RecordTreeSupport.h"

#include "Classes/images/ImageRepresentations.h"
#include "Zaro/record/ImageProperties.h"
#include "Zaro/record/MetaDataDictionary.h"
#include "frameworks/kernel/Net.h"
#include "platform/AttributedString.h"

#include <QtCore/QBuffer>

#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <cmath>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

using namespace recordtest;

namespace {

// Builds a full metadata key from its short name, so md("Title") is "kMDItemTitle". The name is
// read as Latin-1, so keep it to plain characters.
QString md(const char* name)
{
    return QStringLiteral("kMDItem") + QLatin1String(name);
}

// The net-6 contexts of a record: for each, its key and its value atom.
struct KeyField {
    // Borrowed from the record's tree. setMetaData may replace the contexts when a value changes,
    // so fetch the fields again after such a call.
    kernel::Node* context;
    // Stays null when the context links no net-6 node.
    QString key;
    // Stays null when the context links no net-9 node, which is why callers check it before use.
    kernel::Node* value;
};

// Walks the record's links, keeps the net-6 nodes, then looks one level down in each for the key
// (net 6) and the value (net 9). The result follows the order of the links, not of the keys, so
// sort before comparing with a fixed list.
QList<KeyField> keyFields(KRecord* record)
{
    QList<KeyField> fields;
    for (qsizetype i = 0; i < record->numberOfLinks(); ++i) {
        kernel::Node* node = record->linkAt(i).neuron();
        if (!node || node->netID() != 6) continue;
        KeyField field{node, QString(), nullptr};
        if (auto* context = dynamic_cast<kernel::TreeNode*>(node))
            for (const kernel::Synapse& link : context->linkedNodes()) {
                if (link.neuron()->netID() == 6) field.key = link.neuron()->string();
                if (link.neuron()->netID() == 9) field.value = link.neuron();
            }
        // Appended even when the node is no TreeNode or lacks a key or value. The size of the list
        // is therefore the number of net-6 links on the record, which the tests use to find
        // contexts left behind or doubled.
        fields << field;
    }
    return fields;
}

// Encodes a picture of one colour in memory. Nothing but the pixels is given to the encoder, so
// any Exif or IPTC data in a test comes from what that test adds. The default size of 40 by 20 is
// expected again as PixelWidth and PixelHeight.
QByteArray jpegBytes(int width = 40, int height = 20)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

} // namespace

class RecordMetaData : public RecordTreeTest {};

// Pins the sizes, ends and a few inner places of the key tables. A key added, removed or moved in
// them has to be followed here, because the sorting codes depend on the places.
TEST_F(RecordMetaData, KeyTablesAndSortingCodes)
{
    // Asserted rather than expected, since first(), last() and at(7) below need a filled table.
    ASSERT_EQ(KRecord::numberOfKeys(), 21u);
    EXPECT_EQ(KRecord::sortedKeys().first(), md("Title"));
    EXPECT_EQ(KRecord::sortedKeys().at(7), md("Keywords"));
    EXPECT_EQ(KRecord::sortedKeys().last(), md("Organizations"));
    EXPECT_EQ(KRecord::allowedKeys().size(), 21);
    ASSERT_EQ(KRecord::userInterfaceKeys().size(), 14);
    EXPECT_EQ(KRecord::userInterfaceKeys().first(), md("Authors"));
    EXPECT_EQ(KRecord::userInterfaceKeys().last(), md("Composer"));

    // The listed codes are 64 plus the key's place in the sorted table: Title at 0 gives 64,
    // Headline at 1 gives 65, Organizations at 20 gives 84. A key outside the table, one without
    // its prefix, and a null or empty key give 0, which no place in the table can produce.
    const struct {
        QString key;
        unsigned sorting;
    } cases[] = {
        {md("Title"), 64},
        {md("Headline"), 65},
        {md("Authors"), 74},
        {md("Organizations"), 84},
        {md("Album"), 79},
        {md("FSName"), 0},
        {QStringLiteral("Title"), 0},
        {QString(), 0},
        {QStringLiteral(""), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KRecord::sortingForKey(c.key), c.sorting) << c.key.toStdString();
    EXPECT_EQ(KRecord::keyAtIndex(20), md("Organizations"));
    // With 21 keys the last valid index is 20; one past it gives a null string instead of failing.
    EXPECT_TRUE(KRecord::keyAtIndex(21).isNull());
}

// Follows three values from setMetaData into the raw entries and back out through the dictionary,
// the single lookup and getKeys.
TEST_F(RecordMetaData, ListsAreStoredJoinedAndReadAtTheirSortedPlace)
{
    KRecord* r = titled(doc(root), QStringLiteral("Minutes"));
    QVariantMap metaData;
    // One list is a QStringList and the keywords are a QVariantList; both kinds must be stored
    // joined.
    metaData.insert(md("Authors"), QStringList{QStringLiteral("Ann Lee"), QStringLiteral("Bo Li")});
    metaData.insert(md("Title"), QStringLiteral("Board minutes"));
    metaData.insert(md("Keywords"), QVariantList{QStringLiteral("budget"), QStringLiteral("plan")});
    ASSERT_TRUE(r->setMetaData(metaData));

    // An entry is the key, a colon, one type character and the value. A list has "@" and its items
    // joined by a comma and a line feed; a plain string, as in the title's entry, has "$".
    EXPECT_TRUE(A::metaData(*r).contains(QStringLiteral("kMDItemAuthors:@Ann Lee,\nBo Li")))
        << A::metaData(*r).join(u'|').toStdString();
    EXPECT_TRUE(A::metaData(*r).contains(QStringLiteral("kMDItemTitle:$Board minutes")));
    EXPECT_TRUE(r->spotlightFlushNeeded());
    EXPECT_TRUE(r->hasMetaData());
    const std::optional<QVariantMap> back = r->metaData();
    ASSERT_TRUE(back);
    // Reading back does not split the list again: the value is the joined string, not a
    // QStringList.
    EXPECT_EQ(back->value(md("Authors")).toString(), QStringLiteral("Ann Lee,\nBo Li"));
    EXPECT_EQ(r->metaDataForKey(md("Keywords")), QStringLiteral("budget,\nplan"));

    QStringList keys, values;
    ASSERT_EQ(r->getKeys(&keys, &values), 3u);
    // The order is that of the sorted key table, Title before Keywords before Authors. The map
    // passed in iterates alphabetically, with Authors first, so the order cannot come from there.
    EXPECT_EQ(keys, (QStringList{md("Title"), md("Keywords"), md("Authors")}));
    // The keywords' line feed is shown as a blank; other values keep theirs.
    EXPECT_EQ(values, (QStringList{QStringLiteral("Board minutes"), QStringLiteral("budget, plan"),
                                   QStringLiteral("Ann Lee,\nBo Li")}));
}

// Runs values through setMetaData on one record that already has a name, a comment and a URL.
// Values that repeat these, placeholders in angle brackets, "0", blank text, a number and unknown
// keys must leave no trace; the comparison with the title respects case.
TEST_F(RecordMetaData, RepeatsPlaceholdersAndUnknownKeysAreNotStored)
{
    KRecord* r = titled(doc(root), QStringLiteral("Annual Report"));
    A::comment(*r) = QStringLiteral("For the board");
    A::url(*r) = QStringLiteral("https://example.org/report");
    const struct {
        const char* name;
        QString key;
        QVariant value;
        // One flag serves three checks: the return value, hasMetaData, and whether there is one
        // context or none.
        bool stored;
    } cases[] = {
        {"title equal to the record's", md("Title"), QStringLiteral("Annual Report"), false},
        {"title of another case", md("Title"), QStringLiteral("annual report"), true},
        {"title placeholder", md("Title"), QStringLiteral("<title>"), false},
        {"headline equal to the title", md("Headline"), QStringLiteral("Annual Report"), false},
        {"comment placeholder", md("Comment"), QStringLiteral("<comments>"), false},
        {"comment equal to the record's", md("Comment"), QStringLiteral("For the board"), false},
        {"another comment", md("Comment"), QStringLiteral("Draft"), true},
        {"URL equal to the record's", md("URL"), QStringLiteral("https://example.org/report"),
         false},
        {"author placeholder", md("Authors"), QStringLiteral("<author>"), false},
        {"keywords placeholder list", md("Keywords"), QStringList{QStringLiteral("<keywords>")},
         false},
        {"zero", md("Subject"), QStringLiteral("0"), false},
        {"blank", md("Subject"), QStringLiteral(" \n\t"), false},
        {"empty", md("Subject"), QStringLiteral(""), false},
        {"number", md("Subject"), 42, false},
        {"unknown key", QStringLiteral("kMDItemFSName"), QStringLiteral("x.txt"), false},
        {"key without prefix", QStringLiteral("Title"), QStringLiteral("Other"), false},
        {"subject", md("Subject"), QStringLiteral("Numbers"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a record without metadata. Otherwise an entry left by the case
        // before, such as "annual report", would be removed by the next call, and that removal
        // would itself count as a change.
        r->setMetaData({});
        const bool changed = r->setMetaData({{c.key, c.value}});
        EXPECT_EQ(changed, c.stored);
        EXPECT_EQ(r->hasMetaData(), c.stored);
        EXPECT_EQ(keyFields(r).size(), c.stored ? 1 : 0);
    }
}

// Checks the nodes behind the entries: one context per key, holding a key node and a value atom.
// Setting, repeating, replacing and clearing are run in that order on one record, each step
// relying on the state left by the last.
TEST_F(RecordMetaData, EntriesAreIndexedAsKeyContextsOfValueAtoms)
{
    KRecord* r = doc(root);
    ASSERT_TRUE(r->setMetaData({{md("Subject"), QStringLiteral("Quarterly numbers")},
                                {md("Copyright"), QStringLiteral("Example Ltd")}}));
    QList<KeyField> fields = keyFields(r);
    ASSERT_EQ(fields.size(), 2);
    QStringList keys;
    for (const KeyField& f : fields) {
        keys << f.key;
        ASSERT_TRUE(f.value);
        // Both the value atom and the context around it have to carry the string mark.
        EXPECT_TRUE(f.value->userFlags() & kernel::kStringMark);
        EXPECT_TRUE(f.context->userFlags() & kernel::kStringMark);
    }
    // The contexts come in link order, so the keys are sorted before they are compared.
    keys.sort();
    EXPECT_EQ(keys, (QStringList{md("Copyright"), md("Subject")}));

    // The same dictionary again changes nothing, and keeps the same nodes.
    r->clearNeedsSpotlightFlush();
    EXPECT_FALSE(r->setMetaData({{md("Subject"), QStringLiteral("Quarterly numbers")},
                                 {md("Copyright"), QStringLiteral("Example Ltd")}}));
    // The flag was cleared just before the call, so finding it still clear shows that an unchanged
    // dictionary asks for no new flush.
    EXPECT_FALSE(r->spotlightFlushNeeded());
    const QList<KeyField> again = keyFields(r);
    ASSERT_EQ(again.size(), 2);
    // Compares addresses, not texts. Contexts rebuilt with equal content would pass a check of the
    // keys but fail here.
    EXPECT_EQ(again.at(0).context, fields.at(0).context);
    EXPECT_EQ(again.at(1).context, fields.at(1).context);

    // A new value replaces the old contexts.
    ASSERT_TRUE(r->setMetaData({{md("Subject"), QStringLiteral("Yearly numbers")}}));
    fields = keyFields(r);
    ASSERT_EQ(fields.size(), 1);
    EXPECT_EQ(fields.first().key, md("Subject"));

    // Clearing removes the entries and every context, once.
    EXPECT_TRUE(r->setMetaData({}));
    EXPECT_FALSE(r->hasMetaData());
    // Without entries the result is an empty optional, not an empty dictionary.
    EXPECT_FALSE(r->metaData());
    EXPECT_TRUE(keyFields(r).isEmpty());
    // The first clearing returned true because something was removed; with nothing left, the
    // second reports no change.
    EXPECT_FALSE(r->setMetaData({}));
}

// Writes a record out, opens the store again and reads the record back by its ID.
TEST_F(RecordMetaData, EntriesSurviveTheBinaryForm)
{
    KRecord* r = doc(root);
    ASSERT_TRUE(
        r->setMetaData({{md("Authors"), QStringList{QStringLiteral("A"), QStringLiteral("B")}}}));
    // The ID is what identifies the record across the reopening; the old pointer is not used after
    // it.
    const quint32 id = r->ID();
    // Has to come before reopen(), so that the entries read afterwards are those that were written
    // out.
    ASSERT_TRUE(m_brain->flushContents());
    reopen();
    KRecord* back = recordWithID(id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->metaDataForKey(md("Authors")), QStringLiteral("A,\nB"));
    // One context after loading shows that the index is neither lost nor built a second time.
    EXPECT_EQ(keyFields(back).size(), 1);
}

// Places raw entries in the record without setMetaData, because setMetaData would not produce such
// a list: an entry without a value, a repeated key and an entry without a colon.
TEST_F(RecordMetaData, ReadingOneValue)
{
    KRecord* r = doc(root);
    A::metaData(*r) = {QStringLiteral("kMDItemTitleX:$wrong"), QStringLiteral("kMDItemTitle:$"),
                       QStringLiteral("kMDItemSubject:$Plans"),
                       QStringLiteral("kMDItemSubject:$Later"), QStringLiteral("kMDItemURL")};
    // The whole key has to match. A search by prefix alone would hit the TitleX entry first and
    // return "wrong". The entry that does match has nothing after its type character, so the
    // result is null.
    EXPECT_TRUE(r->metaDataForKey(md("Title")).isNull());
    EXPECT_EQ(r->metaDataForKey(md("TitleX")), QStringLiteral("wrong"));
    // The single lookup takes the first of two entries with the same key, unlike the dictionary
    // further down, so the two ways of reading can differ for a repeated key.
    EXPECT_EQ(r->metaDataForKey(md("Subject")), QStringLiteral("Plans"));
    // An entry that is only a key, with no colon, counts as having no value.
    EXPECT_TRUE(r->metaDataForKey(md("URL")).isNull());
    EXPECT_TRUE(r->metaDataForKey(QString()).isNull());
    EXPECT_TRUE(r->metaDataForKey(md("Album")).isNull());
    // The dictionary has no value for the entry that ends after its type
    // character, and the later entry of a key wins.
    const std::optional<QVariantMap> dictionary = r->metaData();
    ASSERT_TRUE(dictionary);
    EXPECT_FALSE(dictionary->contains(md("Title")));
    EXPECT_EQ(dictionary->value(md("Subject")).toString(), QStringLiteral("Later"));
}

// The entry is split at the first colon, the one character after it is dropped as the type, and
// the rest is the value. For "k:xy" the type is "x" and the value "y"; for "a:b:$c" the "b" is
// taken as the type, which leaves ":$c". At least one character must follow the type, so "k:$"
// does not split.
TEST(MetaDataEntries, SplittingAnEntry)
{
    const struct {
        QString entry;
        bool splits;
        QString key, value;
    } cases[] = {
        {QStringLiteral("kMDItemTitle:$Hello"), true, md("Title"), QStringLiteral("Hello")},
        {QStringLiteral("k:@a,\nb"), true, QStringLiteral("k"), QStringLiteral("a,\nb")},
        {QStringLiteral("k:xy"), true, QStringLiteral("k"), QStringLiteral("y")},
        {QStringLiteral(":$v"), true, QStringLiteral(""), QStringLiteral("v")},
        {QStringLiteral("a:b:$c"), true, QStringLiteral("a"), QStringLiteral(":$c")},
        {QStringLiteral("k:$"), false, QString(), QString()},
        {QStringLiteral("k:"), false, QString(), QString()},
        {QStringLiteral("no colon"), false, QString(), QString()},
        {QString(), false, QString(), QString()},
    };
    for (const auto& c : cases) {
        // Both start as "x", so a failed split passes only if it resets them to null rather than
        // leaving them untouched.
        QString key = QStringLiteral("x"), value = QStringLiteral("x");
        EXPECT_EQ(zaro::getKeyValue(c.entry, &key, &value), c.splits) << c.entry.toStdString();
        EXPECT_EQ(key, c.key) << c.entry.toStdString();
        EXPECT_EQ(value, c.value) << c.entry.toStdString();
        // QString treats null and empty as equal, so the checks above cannot tell them apart.
        // ":$v" splits and gives an empty key that is not null; a failed split gives a null one.
        EXPECT_EQ(key.isNull(), !c.splits);
    }
}

// Compares two records by their Subject under different option values, each pair in both
// directions.
TEST_F(RecordMetaData, ComparingValuesOfAKey)
{
    // Makes a new record for each value. A null subject leaves the record without an entry, which
    // is how the cases with a missing value are made.
    auto withSubject = [this](const QString& subject) {
        KRecord* r = doc(root);
        if (!subject.isNull()) r->setMetaData({{md("Subject"), subject}});
        return r;
    };
    const struct {
        QString a, b;
        // In these cases 1 ignores case, 64 compares runs of digits as numbers and 128 ignores
        // accents. With 0, "item 9" sorts after "item 10" because "9" is greater than "1"; with 64
        // it sorts before, as 9 is less than 10, and "010" equals "10".
        unsigned options;
        int order;
    } cases[] = {
        {QStringLiteral("apple"), QStringLiteral("banana"), 0, -1},
        {QStringLiteral("Banana"), QStringLiteral("apple"), 0, -1}, // code units: "B" < "a"
        {QStringLiteral("Banana"), QStringLiteral("apple"), 1, 1},
        {QStringLiteral("APPLE"), QStringLiteral("apple"), 1, 0},
        {QStringLiteral("item 9"), QStringLiteral("item 10"), 0, 1},
        {QStringLiteral("item 9"), QStringLiteral("item 10"), 64, -1},
        {QStringLiteral("item 010"), QStringLiteral("item 10"), 64, 0},
        {QStringLiteral("Café"), QStringLiteral("Cafe"), 0, 1},
        {QStringLiteral("Café"), QStringLiteral("Cafe"), 128, 0},
        {QStringLiteral("Zebra"), QString(), 0, 1}, // a missing value is the empty string
        {QString(), QString(), 0, 0},
    };
    for (const auto& c : cases) {
        KRecord* a = withSubject(c.a);
        KRecord* b = withSubject(c.b);
        EXPECT_EQ(KRecord::compareMetaOfRecord(a, b, md("Subject"), c.options), c.order)
            << c.a.toStdString() << " / " << c.b.toStdString() << " options " << c.options;
        // Swapping the records must turn the sign around, and equal values must stay 0. Sorting
        // code depends on this symmetry.
        EXPECT_EQ(KRecord::compareMetaOfRecord(b, a, md("Subject"), c.options), -c.order);
    }
}

TEST_F(RecordMetaData, ToolTips)
{
    // The variable hides the fixture's method of the same name already inside its own initializer,
    // so the call needs this->.
    KRecord* group = titled(this->group(QStringLiteral("Group"), root), QStringLiteral("Work"));
    KRecord* r = titled(doc(group), QStringLiteral("Notes"));
    // A record without metadata and comment gets the name line alone, with no trailing line feed.
    EXPECT_EQ(r->toolTipWithTitle(), QStringLiteral("Name: Notes"));
    r->setMetaData({{md("Subject"), QStringLiteral("Plans")},
                    {md("Authors"), QStringList{QStringLiteral("Ann")}},
                    {md("AuthorEmailAddresses"), QStringList{QStringLiteral("ann@example.org")}}});
    // The comment is set on the record itself and not through setMetaData, yet it appears in the
    // tool tip, after the metadata lines.
    A::comment(*r) = QStringLiteral("Read first");
    // The keys by the names the columns give them.
    EXPECT_EQ(r->toolTipWithTitle(), QStringLiteral("Name: Notes\nSubject: Plans\nAuthors: Ann\n"
                                                    "Author Email Addresses: ann@example.org\n"
                                                    "Comment: Read first"));
    // Only the start and the end are checked here; what lies between them is left open.
    EXPECT_TRUE(r->toolTipWithLocation().startsWith(QStringLiteral("Location: ") + r->location()));
    EXPECT_TRUE(r->toolTipWithLocation().endsWith(QStringLiteral("\nComment: Read first")));
}

// Measures the block in several layouts and then draws it once. The expected heights are built
// from the font's own line height, so they hold whatever font is actually found.
TEST_F(RecordMetaData, DrawingTheMetadataBlock)
{
    KRecordTextAttributes label, value;
    label.font = QFont(QStringLiteral("DejaVu Sans"), 10);
    // Label and value share one font, so a row is as high as one line, whichever side is measured.
    value.font = label.font;
    const double line = QFontMetricsF(value.font).height();
    // A label column wide enough for every label.
    const int inset = 150;
    KRecord* empty = doc(root);
    EXPECT_EQ(empty->heightOfMetaDataWithWidth(400, inset, label, value, false), 0.0f);
    // With the last argument true, a record without metadata still takes the space of one row: 16
    // plus one line, rounded up. With false it takes none.
    EXPECT_EQ(empty->heightOfMetaDataWithWidth(400, inset, label, value, true),
              float(std::ceil(16.0 + line)));
    // With nothing to draw, the null painter must not be used and the starting point comes back
    // unchanged.
    EXPECT_EQ(empty->drawMetaDataAtPoint(nullptr, QPointF(4, 10), inset, QRectF(), 400, label,
                                         value, false),
              QPointF(4, 10));

    KRecord* r = doc(root);
    r->setMetaData({{md("Subject"), QStringLiteral("Plans")},
                    {md("Copyright"), QStringLiteral("Example Ltd")}});
    const float height = r->heightOfMetaDataWithWidth(400, inset, label, value, false);
    // Two short entries take one line each, and the 16 is added once for the block, not for each
    // entry. The sum is rounded up as a whole: a line of 11.6 would give 39.2 and so 40.
    EXPECT_EQ(height, float(std::ceil(16.0 + 2 * line)));
    // A long value wraps into more lines in a narrow column, and a label
    // wider than its column pushes the value one line down.
    r->setMetaData({{md("Subject"), QString(40, u'w').replace(u'w', QStringLiteral("word "))}});
    // The text is "word " forty times, 200 characters. With 260 in all and 150 for the labels it
    // cannot fit on two lines, so the height must exceed that of a block with two.
    EXPECT_GT(r->heightOfMetaDataWithWidth(260, inset, label, value, false),
              float(16.0 + 2 * line));
    r->setMetaData({{md("Subject"), QStringLiteral("Plans")}});
    // A label column of 10 is too narrow for "Subject:", so this one entry needs two lines, one
    // for the label and one for the value.
    EXPECT_EQ(r->heightOfMetaDataWithWidth(400, 10, label, value, false),
              float(std::ceil(16.0 + 2 * line)));

    QImage canvas(420, 80, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // Draws the record's single remaining entry from the origin.
    const QPointF end = r->drawMetaDataAtPoint(&painter, QPointF(0, 0), inset,
                                               QRectF(0, 0, 420, 80), 400, label, value, false);
    // Ends the painting before the pixels of the canvas are read.
    painter.end();
    // The point returned lies 8 plus one line below the start. The measured height has 16 plus the
    // line, so only half of that margin is part of the returned position.
    EXPECT_DOUBLE_EQ(end.y(), 8.0 + line);
    int dark = 0;
    // Counts dark pixels on the white canvas instead of comparing pictures, so the check shows
    // that text was drawn without depending on how the font is rendered.
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (qGray(canvas.pixel(x, y)) < 128) ++dark;
    EXPECT_GT(dark, 20);
}

// Runs dictionaries through the conversions for PDF, RTF, pictures and HTML. Names without a
// counterpart are dropped, and a value may change between a string and a list on the way.
TEST(MetaDataConversions, FileAttributesToMetaDataAndBack)
{
    const QVariantMap pdf{{QStringLiteral("Title"), QStringLiteral("T")},
                          {QStringLiteral("Author"), QStringLiteral("Ann,\nBo")},
                          {QStringLiteral("Producer"), QStringLiteral("P")},
                          {QStringLiteral("Unknown"), QStringLiteral("U")}};
    const QVariantMap fromPdf = zaro::PDFAttributesConvertedToMetaData(pdf);
    // Author becomes the list Authors, split at the comma and line feed, while Title and Producer
    // stay strings. "Unknown" has no metadata key and disappears.
    EXPECT_EQ(fromPdf, (QVariantMap{{md("Title"), QStringLiteral("T")},
                                    {md("Producer"), QStringLiteral("P")},
                                    {md("Authors"),
                                     QStringList{QStringLiteral("Ann"), QStringLiteral("Bo")}}}));
    const QVariantMap toPdf = zaro::MetaDataConvertedToPDFAttributes(fromPdf);
    // The way back joins the list into the text it came from, so apart from the unknown name the
    // round trip restores the PDF attributes.
    EXPECT_EQ(toPdf, (QVariantMap{{QStringLiteral("Title"), QStringLiteral("T")},
                                  {QStringLiteral("Producer"), QStringLiteral("P")},
                                  {QStringLiteral("Author"), QStringLiteral("Ann,\nBo")}}));

    // RTF: authors, editors and the company.
    const QVariantMap rtf = zaro::MetaDataConvertedToRTFAttributes(
        {{md("Subject"), QStringLiteral("S")},
         {md("Editors"), QStringList{QStringLiteral("Ed")}},
         {md("Organizations"), QStringLiteral("Example Ltd")}});
    // Both a list, as for the editors, and a plain string, as for the organization, are accepted
    // and come out as strings.
    EXPECT_EQ(rtf,
              (QVariantMap{{platform::kSubjectDocumentAttribute, QStringLiteral("S")},
                           {platform::kEditorDocumentAttribute, QStringLiteral("Ed")},
                           {platform::kCompanyDocumentAttribute, QStringLiteral("Example Ltd")}}));
    // The organization went in as a plain string but comes back as a list of one, so this round
    // trip keeps the content and not the type.
    EXPECT_EQ(zaro::RTFAttributesConvertedToMetaData(rtf).value(md("Organizations")),
              QVariant(QStringList{QStringLiteral("Example Ltd")}));

    // Pictures: the flattened properties' names.
    const QVariantMap picture = zaro::ImageAttributesConvertedToMetaData(
        {{QStringLiteral("Caption/Abstract"), QStringLiteral("Harbour")},
         {QStringLiteral("SpecialInstructions"), QStringLiteral("No crop")},
         {QStringLiteral("Writer/Editor"), QStringLiteral("Ed")},
         {QStringLiteral("Artist"), QStringLiteral("Ann")},
         {QStringLiteral("Keywords"), QStringList{QStringLiteral("sea"), QStringLiteral("boat")}}});
    // The names do not always match their keys: the caption goes to Subject and the artist to
    // Authors. Single names are wrapped in a list, and keywords that are already a list stay one.
    EXPECT_EQ(picture, (QVariantMap{{md("Subject"), QStringLiteral("Harbour")},
                                    {md("Instructions"), QStringLiteral("No crop")},
                                    {md("Editors"), QStringList{QStringLiteral("Ed")}},
                                    {md("Authors"), QStringList{QStringLiteral("Ann")}},
                                    {md("Keywords"),
                                     QStringList{QStringLiteral("sea"), QStringLiteral("boat")}}}));
    EXPECT_TRUE(zaro::ImageAttributesConvertedToMetaData({}).isEmpty());
    // Album has no HTML name, so the result is empty rather than holding the key unchanged.
    EXPECT_TRUE(
        zaro::MetaDataConvertedToHTMLAttributes({{md("Album"), QStringLiteral("A")}}).isEmpty());
}

// Covers the names that compete for one metadata key in HTML, first as dictionaries and then read
// from a small page.
TEST(MetaDataConversions, HtmlKeywordsAndPublishersFallBack)
{
    const struct {
        const char* name;
        QVariantMap attributes;
        // An invalid QVariant means the key must be absent, since that is what value() returns for
        // a missing key. The same holds for the publishers.
        QVariant keywords;
        QVariant publishers;
    } cases[] = {
        {"keywords without dc.keywords",
         {{QStringLiteral("keywords"), QStringLiteral("alpha,\nbeta")}},
         QStringList{QStringLiteral("alpha"), QStringLiteral("beta")},
         QVariant()},
        {"dc.keywords win",
         {{QStringLiteral("keywords"), QStringLiteral("plain")},
          {QStringLiteral("dc.keywords"), QStringLiteral("dublin")}},
         QStringList{QStringLiteral("dublin")},
         QVariant()},
        {"an empty dc.keywords falls back",
         {{QStringLiteral("keywords"), QStringLiteral("plain")},
          {QStringLiteral("dc.keywords"), QStringLiteral("")}},
         QStringList{QStringLiteral("plain")},
         QVariant()},
        {"publisher without dc.publisher",
         {{QStringLiteral("publisher"), QStringLiteral("Press")}},
         QVariant(),
         QStringList{QStringLiteral("Press")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap metaData = zaro::HTMLAttributesConvertedToMetaData(c.attributes);
        EXPECT_EQ(metaData.value(md("Keywords")), c.keywords);
        EXPECT_EQ(metaData.value(md("Publishers")), c.publishers);
    }

    // Both description names map to one key; the later one in the table wins.
    const QVariantMap both = zaro::HTMLAttributesConvertedToMetaData(
        {{QStringLiteral("description"), QStringLiteral("plain")},
         {QStringLiteral("dc.description"), QStringLiteral("dublin")},
         {QStringLiteral("dc.creator"), QStringLiteral("Ann")}});
    EXPECT_EQ(both.value(md("Description")).toString(), QStringLiteral("dublin"));
    // dc.creator goes to a key of its own, Creator, and not to Authors, where the page's "author"
    // below ends up.
    EXPECT_EQ(both.value(md("Creator")).toString(), QStringLiteral("Ann"));

    const std::optional<QVariantMap> page = zaro::htmlMetaData(QStringLiteral(
        "<html><head><meta name=\"Keywords\" content=\"a &amp; b\"><meta name=\"author\" "
        "content=\"Ann\"><title>x</title></head><body></body></html>"));
    ASSERT_TRUE(page);
    // The page writes "Keywords" with a capital, so the name is matched regardless of case. The
    // entity is decoded to "&", and with no separator in the text the list has one item.
    EXPECT_EQ(page->value(md("Keywords")), QVariant(QStringList{QStringLiteral("a & b")}));
    EXPECT_EQ(page->value(md("Authors")), QVariant(QStringList{QStringLiteral("Ann")}));
    // A null page gives an empty optional.
    EXPECT_FALSE(zaro::htmlMetaData(QString()));
}

// Shows which attributes each removal function takes out and which it leaves, then how convertKeys
// pairs its two lists.
TEST(MetaDataConversions, RemovalListsAndTheTableWalk)
{
    // The value 1 is only a filler here and in the dictionaries below; the keys alone matter.
    QVariantMap pdf{{QStringLiteral("Title"), 1},
                    {QStringLiteral("Author"), 1},
                    {QStringLiteral("Creator"), 1},
                    {QStringLiteral("Keywords"), 1},
                    {QStringLiteral("Subject"), 1}};
    zaro::removePDFAttributes(pdf);
    EXPECT_EQ(pdf.keys(), QStringList{QStringLiteral("Creator")});

    QVariantMap html{{QStringLiteral("title"), 1},
                     {QStringLiteral("description"), 1},
                     {QStringLiteral("dc.rights"), 1},
                     {QStringLiteral("dc.creator"), 1}};
    zaro::removeHTMLAttributes(html);
    // Title and dc.rights are removed, but description and dc.creator stay, although the
    // conversion above reads both. The removal list is thus narrower than the conversion table.
    // keys() returns sorted names, so the expected list is in that order.
    EXPECT_EQ(html.keys(),
              (QStringList{QStringLiteral("dc.creator"), QStringLiteral("description")}));

    QVariantMap rtf{{platform::kAuthorDocumentAttribute, 1},
                    {platform::kCompanyDocumentAttribute, 1},
                    {platform::kEditorDocumentAttribute, 1},
                    {platform::kCreationTimeDocumentAttribute, 1}};
    zaro::removeRTFAttributes(rtf);
    // The editor stays although it can be converted, while author and company are removed.
    EXPECT_EQ(rtf.keys(), (QStringList{platform::kCreationTimeDocumentAttribute,
                                       platform::kEditorDocumentAttribute}));

    QVariantMap picture{{QStringLiteral("Copyright"), 1}};
    zaro::removeImageAttributes(picture);
    // For pictures the call leaves the dictionary as it was, even for a name that the conversion
    // knows.
    EXPECT_EQ(picture.size(), 1);

    // The walk stops where the shorter list ends.
    EXPECT_EQ(zaro::convertKeys({{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}},
                                {QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("A")}),
              (QVariantMap{{QStringLiteral("A"), 1}}));
}

// Merges the nested groups of a picture's properties into one flat dictionary; where the groups
// share a name, one value has to win.
TEST(MetaDataConversions, PicturePropertiesFlattenInOrder)
{
    const QVariantMap properties{
        {QStringLiteral("PixelWidth"), 10},
        {QStringLiteral("{IPTC}"),
         QVariantMap{{QStringLiteral("Keywords"), QStringList{"k"}},
                     {QStringLiteral("Copyright"), QStringLiteral("iptc")}}},
        {QStringLiteral("{Exif}"),
         QVariantMap{{QStringLiteral("UserComment"), QStringLiteral("c")},
                     {QStringLiteral("Copyright"), QStringLiteral("exif")}}},
        {QStringLiteral("{TIFF}"),
         QVariantMap{{QStringLiteral("Copyright"), QStringLiteral("tiff")}}},
    };
    const QVariantMap flat = zaro::imageProperties(properties);
    EXPECT_EQ(flat.value(QStringLiteral("Copyright")).toString(), QStringLiteral("tiff"));
    EXPECT_EQ(flat.value(QStringLiteral("UserComment")).toString(), QStringLiteral("c"));
    EXPECT_FALSE(flat.contains(QStringLiteral("PixelWidth")));
    EXPECT_EQ(flat.size(), 3);
}

// A separate fixture, since these tests need a scratch directory for picture files and no record
// tree.
class PictureMetaData : public zarotest::ScratchDirTest {};

TEST_F(PictureMetaData, ExifAndIptcOfAJpeg)
{
    const QString file = writeFixture(QStringLiteral("harbour.jpg"), jpegBytes());
    {
        // The inner block destroys the Exiv2 image before the code under test opens the same file.
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(file.toStdString());
        ASSERT_TRUE(image.get());
        // Loads what the file already holds; the changes below are made to that and written back
        // together.
        image->readMetadata();
        Exiv2::ExifData& exif = image->exifData();
        exif["Exif.Image.Copyright"] = "Example Ltd";
        exif["Exif.Image.Artist"] = "Ann Lee";
        // The type of the number picks the Exif type that is stored. Orientation and
        // ResolutionUnit are unsigned shorts in the standard, hence the explicit uint16_t.
        exif["Exif.Image.Orientation"] = uint16_t(6);
        exif["Exif.Image.XResolution"] = Exiv2::URational(144, 1);
        exif["Exif.Image.YResolution"] = Exiv2::URational(144, 1);
        // Unit 2 means inches, so the resolution of 144/1 is expected as a DPIWidth of 144 without
        // conversion.
        exif["Exif.Image.ResolutionUnit"] = uint16_t(2);
        Exiv2::IptcData& iptc = image->iptcData();
        iptc["Iptc.Application2.Headline"] = "Boats";
        Exiv2::Value::AutoPtr first = Exiv2::Value::create(Exiv2::string);
        first->read("sea");
        // Keywords may occur several times in IPTC. add() appends another one, whereas assigning
        // by name, as for the headline, would set a single entry. Exiv2 copies the value, so the
        // pointer keeps its own.
        iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), first.get());
        Exiv2::Value::AutoPtr second = Exiv2::Value::create(Exiv2::string);
        second->read("boat");
        iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), second.get());
        // Until this call the changes exist only in memory.
        image->writeMetadata();
    }

    const QVariantMap properties = zaro::imagePropertiesOfFile(file);
    EXPECT_EQ(properties.value(QStringLiteral("PixelWidth")).toInt(), 40);
    EXPECT_EQ(properties.value(QStringLiteral("PixelHeight")).toInt(), 20);
    EXPECT_EQ(properties.value(QStringLiteral("Orientation")).toInt(), 6);
    EXPECT_DOUBLE_EQ(properties.value(QStringLiteral("DPIWidth")).toDouble(), 144.0);

    const QVariantMap metaData = zaro::imageMetaDataForFile(file);
    EXPECT_EQ(metaData.value(md("Copyright")).toString(), QStringLiteral("Example Ltd"));
    EXPECT_EQ(metaData.value(md("Headline")).toString(), QStringLiteral("Boats"));
    EXPECT_EQ(metaData.value(md("Authors")), QVariant(QStringList{QStringLiteral("Ann Lee")}));
    // The two separate IPTC entries come back as one list, in the order they were added.
    EXPECT_EQ(metaData.value(md("Keywords")),
              QVariant(QStringList{QStringLiteral("sea"), QStringLiteral("boat")}));
}

// Pictures without descriptive properties, and files that are no readable picture, must give an
// empty dictionary.
TEST_F(PictureMetaData, FilesWithoutPropertiesGiveNone)
{
    zarotest::LogCapture log;
    // A plain JPEG has its size and nothing else.
    const QString plain = writeFixture(QStringLiteral("plain.jpg"), jpegBytes(8, 4));
    const QVariantMap properties = zaro::imagePropertiesOfFile(plain);
    EXPECT_EQ(properties.value(QStringLiteral("PixelWidth")).toInt(), 8);
    EXPECT_FALSE(properties.contains(QStringLiteral("{TIFF}")));
    // The size is a property of the file but has no metadata key, so nothing is left after the
    // conversion.
    EXPECT_TRUE(zaro::imageMetaDataForFile(plain).isEmpty());

    // A JPEG cut after its header, text, nothing and no path.
    QByteArray cut = jpegBytes();
    // Thirty bytes keep the opening marker of a JPEG but none of its picture data, so the file
    // looks like a JPEG only at its start.
    cut.truncate(30);
    // "missing.jpg" is only a path and is never written, and the last item is a null path.
    for (const QString& file : {writeFixture(QStringLiteral("cut.jpg"), cut),
                                writeFixture(QStringLiteral("text.jpg"), "not a picture at all"),
                                path("missing.jpg"), QString()}) {
        EXPECT_TRUE(zaro::imageMetaDataForFile(file).isEmpty()) << file.toStdString();
    }
}

// Reads metadata from an image in memory, with no file involved: the texts set on the QImage have
// to survive the making of the image object and arrive under the metadata keys.
TEST_F(PictureMetaData, TheBitmapsOwnText)
{
    QImage pixels(4, 4, QImage::Format_RGB32);
    pixels.fill(Qt::red);
    pixels.setText(QStringLiteral("Copyright"), QStringLiteral("Example Ltd"));
    pixels.setText(QStringLiteral("Description"), QStringLiteral("Red"));
    varno::ImagePtr image = varno::imageWithCGImageRef(pixels);
    // Asserted because the pointer is dereferenced next.
    ASSERT_TRUE(image);
    const QVariantMap metaData = zaro::imageMetaData(*image);
    EXPECT_EQ(metaData.value(md("Copyright")).toString(), QStringLiteral("Example Ltd"));
    EXPECT_EQ(metaData.value(md("Description")).toString(), QStringLiteral("Red"));
}
