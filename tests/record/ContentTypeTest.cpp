// The content-type tables and tests, for every stored code, the menu codes
// and codes beyond them.

#include "tests/record/RecordTestSupport.h"

using namespace recordtest;

namespace {

struct TypeRow {
    unsigned type;
    const char* description;
    const char* icon;
    const char* uti;
    const char* extension;    // for an existing record
    const char* newExtension; // for a new one
};

const TypeRow kRows[] = {
    {0, "Unknown", "'\?\?\?\?'", nullptr, nullptr, nullptr},
    {1, "Group", "'fldr'", "public.folder", nullptr, nullptr},
    {2, "Smart Group", "savedSearch", "public.folder", nullptr, nullptr},
    {3, "Text", "txt", "public.text", "txt", "txt"},
    {4, "RTF", "rtf", "public.rtf", "rtf", "rtf"},
    {5, "RTFD", "rtfd", "com.apple.rtfd", "rtfd", "rtfd"},
    {6, "Script", "scpt", "public.text", "scpt", "applescript"},
    {7, "HTML", "html", "public.html", "html", "html"},
    {8, "Web Archive", "webarchive", "com.apple.webarchive", "webarchive", "webarchive"},
    {9, "XML", "xml", "public.xml", "xml", "xml"},
    {10, "Property List", "plist", "public.xml", "plist", "plist"},
    {11, "Picture", "Image", "public.image", "jpeg", "jpeg"},
    {12, "PDF", "pdf", "com.adobe.pdf", "pdf", "pdf"},
    {13, "QuickTime", "mov", "public.movie", "mov", "mov"},
    {14, "Bookmark", "Internet", "public.url", "webloc", "webloc"},
    {15, "Feed", "RSS", "public.url", nullptr, nullptr},
    {16, "Sheet", "Document Sheet", nullptr, "tsv", "tsv"},
    {17, nullptr, nullptr, nullptr, nullptr, nullptr},
    {63, nullptr, nullptr, nullptr, nullptr, nullptr},
    {120, "Video", nullptr, nullptr, nullptr, nullptr},
    {121, "Audio", nullptr, nullptr, nullptr, nullptr},
    {122, "Email", nullptr, nullptr, nullptr, nullptr},
    {127, "Any Content", nullptr, nullptr, nullptr, nullptr},
    {128, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0xFFFFFFFF, nullptr, nullptr, nullptr, nullptr, nullptr},
};

QString text(const char* s)
{
    return s ? QString::fromLatin1(s) : QString();
}

void expectSame(const QString& actual, const char* expected)
{
    EXPECT_EQ(actual.isNull(), expected == nullptr) << actual.toStdString();
    EXPECT_EQ(actual, text(expected));
}

TEST(RecordContentTypes, Tables)
{
    for (const TypeRow& row : kRows) {
        SCOPED_TRACE(row.type);
        expectSame(KRecord::descriptionForContentType(row.type), row.description);
        expectSame(KRecord::iconFileTypeForContentType(row.type), row.icon);
        expectSame(KRecord::convertType2UTI(row.type), row.uti);
        expectSame(KRecord::proposedPathExtensionForContentType(row.type, false), row.extension);
        expectSame(KRecord::proposedPathExtensionForContentType(row.type, true), row.newExtension);
    }
}

TEST(RecordContentTypes, ClassTests)
{
    // One string per test: the codes 0-16 for which it answers YES.
    struct Case {
        const char* name;
        bool (*test)(unsigned);
        QList<unsigned> yes;
    };
    const Case cases[] = {
        {"isSimpleData", KRecord::isSimpleData, {3, 6, 7, 9, 10, 16}},
        {"isLink", KRecord::isLink, {14, 15}},
        {"isImage", KRecord::isImage, {11, 12}},
        {"isPlain", KRecord::isPlain, {3}},
        {"isPlainScript", KRecord::isPlainScript, {3, 6}},
        {"isRich", KRecord::isRich, {4, 5}},
        {"isMarkup", KRecord::isMarkup, {7, 8, 9, 10}},
        {"isHTML", KRecord::isHTML, {7, 8}},
        {"isText", KRecord::isText, {3, 4, 5, 6}},
        {"isTextMarkup", KRecord::isTextMarkup, {3, 4, 5, 6, 7, 8, 9, 10}},
        {"isMultimedia", KRecord::isMultimedia, {7, 8, 9, 10, 11, 12, 13}},
        {"isSupported",
         KRecord::isSupported,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 120, 121, 122, 127}},
    };
    for (const Case& c : cases)
        for (unsigned type = 0; type < 300; ++type)
            EXPECT_EQ(c.test(type), c.yes.contains(type)) << c.name << " " << type;
    EXPECT_FALSE(KRecord::isSupported(0xFFFFFFFF));
}

TEST(RecordContentTypes, IconsGoThroughTheServices)
{
    struct Icons : FakeServices {
        mutable QStringList asked;
        varno::ImagePtr iconForFileType(const QString& name, const QSizeF&) const override
        {
            asked << name;
            return nullptr;
        }
    } services;
    ServicesScope scope(&services);
    for (unsigned type : {0u, 1u, 16u, 17u, 120u, 127u})
        KRecord::iconForContentType(type, QSizeF(16, 16));
    EXPECT_EQ(services.asked, (QStringList{QStringLiteral("'\?\?\?\?'"), QStringLiteral("'fldr'"),
                                           QStringLiteral("Document Sheet")}));
}

class RecordTypeTests : public RecordBrainTest {};

TEST_F(RecordTypeTests, InstanceTestsReadTheTypeField)
{
    struct Case {
        unsigned type;
        bool node, group, smart, anyGroup, children;
    };
    const Case cases[] = {
        {0, false, false, false, false, false},  {1, true, true, false, true, true},
        {2, true, false, true, true, false},     {3, false, false, false, false, false},
        {14, false, false, false, false, false}, {15, true, false, false, false, true},
        {16, false, false, false, false, false}, {17, false, false, false, false, false},
        {63, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        KRecord* r = makeRecord(*m_brain);
        A::properties(*r) = (c.type << 26) | 0x03FFFFFFu; // every other bit set
        EXPECT_EQ(r->contentType(), c.type);
        EXPECT_EQ(r->isNode(), c.node);
        EXPECT_EQ(r->isContent(), !c.node);
        EXPECT_EQ(r->isGroup(), c.group);
        EXPECT_EQ(r->isContainer(), c.group);
        EXPECT_EQ(r->isSmartGroup(), c.smart);
        EXPECT_EQ(r->isAnyGroup(), c.anyGroup);
        EXPECT_EQ(r->canContainChildren(), c.children);
        EXPECT_EQ(r->isUnknown(), c.type == 0);
        EXPECT_EQ(r->UTI(), KRecord::convertType2UTI(c.type));
        EXPECT_EQ(r->isHTML(), KRecord::isHTML(c.type));
        EXPECT_EQ(r->isTextMarkup(), KRecord::isTextMarkup(c.type));
        EXPECT_EQ(r->isLink(), KRecord::isLink(c.type));
        EXPECT_EQ(r->isImage(), KRecord::isImage(c.type));
    }
    const std::pair<unsigned, bool (KRecord::*)() const> single[] = {
        {14, &KRecord::isBookmark},  {15, &KRecord::isFeed},    {8, &KRecord::isWebArchive},
        {6, &KRecord::isScript},     {11, &KRecord::isPicture}, {12, &KRecord::isPDF},
        {13, &KRecord::isQuickTime}, {16, &KRecord::isSheet},
    };
    for (const auto& [type, test] : single) {
        for (unsigned t = 0; t < 64; ++t) {
            KRecord* r = makeRecord(*m_brain);
            A::properties(*r) = t << 26;
            EXPECT_EQ((r->*test)(), t == type) << type << " " << t;
        }
    }
}

} // namespace
