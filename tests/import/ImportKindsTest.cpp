// The kind decision, titles from file names, labels and the known types.

#include "Zaro/exchange/import/ImportKinds.h"
#include "Zaro/exchange/import/ImportServices.h"

#include "Classes/files/FileAttributes.h"
#include "Zaro/record/RecordFileKinds.h"
#include "tests/support/TestSupport.h"

namespace {

// Checks how a file's name, type code, content and the caller's mask and context become one import
// kind, and how titles, labels and the list of known types come out. Most tests walk a table of
// cases: a row is written as a scratch file, passed to importKindForFile, and the result compared
// with the row's last column, where 0 stands for a file the import does not take. The plugin here
// is a stub that claims one extension and yields no record, so it exercises the choice of a plugin
// and not an import by one. Tests that need extended attributes skip themselves where these cannot
// be written.
class ClaimingPlugin : public ImportFilePlugin {
public:
    explicit ClaimingPlugin(QString extension) : m_extension(std::move(extension)) {}
    bool supportsPathExtension(const QString& extension) override
    {
        // The extension is compared whole and without its dot, so "TXT" matches a plugin made for
        // "txt" but ".txt" would not.
        return extension.compare(m_extension, Qt::CaseInsensitive) == 0;
    }
    // Refusing type codes leaves the extension as the only way this plugin can claim a file.
    bool supportsHFSType(const QString&) override { return false; }
    KRecord* importFile(const QString&, const QString&, KRecord*) override { return nullptr; }

private:
    QString m_extension;
};

// The scratch directory supplies writeFixture; the title and known-types tests below touch no
// files and so use plain TEST.
class ImportKinds : public zarotest::ScratchDirTest {};

TEST_F(ImportKinds, TheFirstMatchingTestDecidesAndTheMaskCanOnlySkip)
{
    struct Case {
        const char* name;
        QByteArray content;
        // One bit per kind the caller accepts. 0x7FFFFF sets bits 0 to 22 and 0x7FFFFFFF bits 0 to
        // 30, so a 0 expected under either wide mask comes from the file itself and not from a
        // missing bit.
        quint32 mask;
        bool rebuilding;
        // A row with a kind's bit cleared expects 0: page.html without the HTML bit must not fall
        // through to text or to the kind for other files.
        quint32 kind;
    } cases[] = {
        {"notes.TXT", "hello", 0x7FFFFF, false, KImportKindText},
        {"x.ZRBASE2", "", 0x7FFFFFFF, false, 0},
        {"Zaro-1.zrMeta", "", 0x7FFFFFFF, false, 0},
        {"record.zr2", "", 0x7FFFFFFF, false, 0},
        {"old.qv1", "", 0x7FFFFFFF, false, 0},
        {"x.zrDummy", "", 0x7FFFFFFF, false, 0},
        {"x.zrDummy", "", 0x7FFFFFFF, true, KImportKindDummy},
        // Not the exact extension: not a dummy, and nothing else claims it.
        {"x.ZRDUMMY", "", 0x7FFFFF, true, KImportKindOther},
        {"mail.eml", "From: a\n\nbody", 0x7FFFFF, false, KImportKindOther},
        {"mail.eml", "From: a\n\nbody", 0x7FFFFF & ~quint32(KImportKindOther), false, 0},
        {"page.html", "<html></html>", 0x7FFFFF, false, KImportKindHTML},
        // An excluded kind is skipped, never taken as something else.
        {"page.html", "<html></html>", 0x7FFFFF & ~quint32(KImportKindHTML), false, 0},
        {"letter.rtf", "{\\rtf1 x}", 0x7FFFFF, false, KImportKindRichText},
        {"letter.rtf", "{\\rtf1 x}", 0x7FFFFF & ~quint32(KImportKindRichText), false, 0},
        {"report.docx", "PK", 0x7FFFFF, false, KImportKindRichText},
        {"data.plist", "<plist/>", 0x7FFFFF, false, KImportKindPropertyList},
        {"feed.xml", "<a/>", 0x7FFFFF, false, KImportKindXML},
        {"photo.png", "", 0x7FFFFF, false, KImportKindImage},
        {"paper.pdf", "%PDF-1.4", 0x7FFFFF, false, KImportKindPDF},
        {"paper.pdf", "%PDF-1.4", KImportKindImage, false, 0},
        {"clip.mov", "", 0x7FFFFF, false, KImportKindQuickTime},
        {"song.mp3", "", 0x7FFFFF, false, KImportKindQuickTime},
        {"saved.webarchive", "", 0x7FFFFF, false, KImportKindWebArchive},
        {"site.webloc", "", 0x7FFFFF, false, KImportKindLink},
        {"site.zrLink", "", 0x7FFFFF, false, KImportKindLink},
        {"doc.wpd", "\xFFWPC", 0x7FFFFF, false, KImportKindText},
        {"macro.applescript", "say 1", 0x7FFFFF, false, KImportKindScript},
        {"talk.ichat", "", 0x7FFFFF, false, KImportKindChat},
        {"snippet.textClipping", "", 0x7FFFFF, false, KImportKindClipping},
        // No extension: the content decides.
        {"README", "plain words only\n", 0x7FFFFF, false, KImportKindText},
        {"index", "<!DOCTYPE html><html><head><title>t</title></head></html>", 0x7FFFFF, false,
         KImportKindHTML},
        {"blob.bin7", QByteArray("\x00\x01\x02\x03\xff\xfe", 6), 0x7FFFFF, false,
         KImportKindOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The name alone does not identify a failing row, since x.zrDummy is listed twice and only
        // the rebuilding flag changes its result from 0 to the dummy kind.
        SCOPED_TRACE(c.rebuilding ? "rebuilding" : "importing");
        const QString file = writeFixture(QString::fromUtf8(c.name), c.content);
        ImportKindContext context;
        context.rebuilding = c.rebuilding;
        EXPECT_EQ(importKindForFile(file, c.mask, false, context), c.kind);
    }
}

// The import and the record model read one table: what it says of a name
// and type code is what every record predicate answers and what the import
// makes of the file.
TEST_F(ImportKinds, TheRecordsTableOfKindsDecidesTheImport)
{
    using zaro::FileKind;
    using zaro::FileKinds;
    struct Case {
        const char* name;
        const char* code; // the file's type code, "" for none
        FileKinds kinds;
        // What the import makes of the kinds: where several are set the more specific one wins, so
        // feed.rss is both XML and Text but is imported as XML.
        quint32 kind;
    } cases[] = {
        {"notes.TXT", "", FileKind::Text, KImportKindText},
        {"table.csv", "", FileKind::Sheet | FileKind::Text, KImportKindText},
        {"letter.rtf", "", FileKind::RTF | FileKind::Text, KImportKindRichText},
        {"untitled", "RTF ", FileKind::RTF, KImportKindRichText},
        {"report.Pages", "", FileKind::AttributedText, KImportKindRichText},
        {"saved.webarchive", "", FileKind::WebArchive, KImportKindWebArchive},
        {"snippet.clipping", "", FileKind::TextClipping, KImportKindClipping},
        {"talk", "IMcl", FileKind::ChatTranscript, KImportKindChat},
        {"doc.wp5", "", FileKind::WordPerfect, KImportKindText},
        {"old", "WPD1", FileKind::WordPerfect, KImportKindText},
        {"macro.scpt", "", FileKind::Script | FileKind::CompiledScript, KImportKindScript},
        {"macro.applescript", "", FileKind::Script, KImportKindScript},
        {"data.plist", "", FileKind::PropertyList, KImportKindPropertyList},
        {"feed.rss", "", FileKind::XML | FileKind::Text, KImportKindXML},
        {"mail.emlx", "", FileKind::Mail, KImportKindOther},
        {"base.zrTAGS", "", FileKind::DatabaseFile, 0},
        {"index.qv2", "", FileKind::DatabaseFile, 0},
        {"form.xfdf", "", FileKind::Form, KImportKindOther},
        {"blob.bin7", "", FileKinds(), KImportKindOther},
    };
    // The open panel offers what the table lets the import take.
    const QStringList& known = knownFileTypes();
    // These are the kinds the import reads in a way of its own; an extension added to the table
    // under one of them must turn up in knownFileTypes too, or this loop fails.
    for (const QString& type : zaro::fileTypesOfKinds(
             {FileKind::Text, FileKind::RTF, FileKind::AttributedText, FileKind::WebArchive,
              FileKind::TextClipping, FileKind::ChatTranscript, FileKind::WordPerfect,
              FileKind::Script, FileKind::PropertyList, FileKind::XML}))
        EXPECT_TRUE(known.contains(type)) << type.toStdString();
    // Database files map to kind 0 in the table below, so offering them in the panel would let the
    // user choose files the import then refuses.
    for (const QString& type : zaro::fileTypesOfKinds({FileKind::DatabaseFile}))
        EXPECT_FALSE(known.contains(type)) << type.toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        // The last dot counts, and a name without one gives an empty extension: "notes.TXT" yields
        // "TXT", "untitled" yields nothing and must be decided by its type code.
        const qsizetype dot = name.lastIndexOf(u'.');
        const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
        quint32 code = 0;
        // Packs the characters with the first in the highest byte: "RTF " becomes 0x52544620. The
        // trailing space belongs to the code, and an empty string leaves 0, which stands for no
        // code.
        for (const char* k = c.code; *k; ++k)
            code = code << 8 | quint8(*k);
        const QString type = varno::hfsTypeString(code);
        // The whole set is compared, so an extra kind fails just as a missing one does: table.csv
        // must be Sheet and Text and nothing else.
        EXPECT_EQ(zaro::fileKindsOf(extension, type), c.kinds);
        // Asked one kind at a time, the table answers the same.
        for (quint32 bit = 1; bit <= quint32(FileKind::DatabaseFile); bit <<= 1)
            EXPECT_EQ(zaro::isFileOfKind(FileKind(bit), extension, type),
                      c.kinds.testFlag(FileKind(bit)))
                << bit;

        // These three bytes are neither text nor markup, so a right answer has to come from the
        // name or the type code and not from a look at the content.
        const QString file = writeFixture(name, QByteArray("\x00\x01\xff", 3));
        // Rows without a code need no attribute and go on. Where attributes are unsupported the
        // test stops at the first row with a code, "untitled", after the rows before it were
        // checked.
        if (code && !varno::setFileHFSTypeCode(code, file))
            GTEST_SKIP() << "no extended attributes here";
        EXPECT_EQ(importKindForFile(file, 0x7FFFFF, false, {}), c.kind);
    }
}

TEST_F(ImportKinds, PrintJobsArePDFWhateverTheMask)
{
    // The test creates none of these files: the path alone must be enough, and the mask of 0
    // passed below would rule out a kind that was subject to it.
    for (const char* path : {"/tmp/printing.123.abc", "/private/tmp/printing.9",
                             "/private/var/folders/xy/-Tmp-/printing.42"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(isPrintJobPath(QString::fromUtf8(path)));
        EXPECT_EQ(importKindForFile(QString::fromUtf8(path), 0, false, {}),
                  quint32(KImportKindPDF));
    }
    // The right file name in another folder is not enough, and neither is lying directly under
    // /private.
    EXPECT_FALSE(isPrintJobPath(QStringLiteral("/home/u/printing.1")));
    EXPECT_FALSE(isPrintJobPath(QStringLiteral("/private/printing.1")));
}

TEST_F(ImportKinds, PluginsClaimTheirExtensionsUnlessLockedIndexingOrRebuilding)
{
    // The list order matters, because the position in it becomes part of the kind. The first
    // plugin does not claim "txt", so the second, at index 1, is the expected one.
    ClaimingPlugin first(QStringLiteral("abc"));
    ClaimingPlugin second(QStringLiteral("txt"));
    const QString file = writeFixture(QStringLiteral("notes.txt"), "hello");
    ImportKindContext context;
    // The context holds plain pointers to the two local plugins, which therefore have to live as
    // long as it is used.
    context.plugins = {&first, &second};
    // Index 1: the value carries it in the top byte; the mask is not asked.
    EXPECT_EQ(importKindForFile(file, 0, false, context), 0x800000u + (1u << 24));
    // The value is 0x800000 + 0x1000000 = 0x1800000, and its top byte gives back 1. The 0x800000
    // bit lies just above the 0x7FFFFF mask, apart from the ordinary kinds.
    EXPECT_EQ(pluginIndexOfImportKind(importKindForFile(file, 0, false, context)), 1);
    // The third argument is the indexing flag. With it set the claiming plugin is passed over and
    // the file is plain text again.
    EXPECT_EQ(importKindForFile(file, 0x7FFFFF, true, context), quint32(KImportKindText));
    context.pluginsLocked = true;
    EXPECT_EQ(importKindForFile(file, 0x7FFFFF, false, context), quint32(KImportKindText));
    // The lock is lifted before rebuilding is set, so that the last check shows rebuilding alone
    // to be enough to keep plugins out.
    context.pluginsLocked = false;
    context.rebuilding = true;
    EXPECT_EQ(importKindForFile(file, 0x7FFFFF, false, context), quint32(KImportKindText));
}

TEST(ImportTitles, TheFilenameModeShapesTheTitle)
{
    struct Case {
        const char* path;
        bool folder;
        // Mode 0 keeps the whole name, mode 1 drops the last extension of a file, and both turn a
        // colon into a slash; mode 2 leaves the name as it is on disk. In mode 1 a folder keeps
        // its dot, and so does ".profile", whose only dot is the first character.
        int mode;
        const char* title;
    } cases[] = {
        {"/d/Report.final.txt", false, 0, "Report.final.txt"},
        {"/d/Report.final.txt", false, 1, "Report.final"},
        {"/d/Photos.2009", true, 1, "Photos.2009"},
        {"/d/a:b.txt", false, 0, "a/b.txt"},
        {"/d/a:b.txt", false, 1, "a/b"},
        {"/d/a:b.txt", false, 2, "a:b.txt"},
        {"/d/.profile", false, 1, ".profile"},
        {"/d/folder/", true, 0, "folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(importTitleForFile(QString::fromUtf8(c.path), c.folder, c.mode),
                  QString::fromUtf8(c.title));
    }
}

TEST_F(ImportKinds, LabelsOutOfRangeCountAsNone)
{
    const QString file = writeFixture(QStringLiteral("a.txt"), "x");
    // A file that was given no label reads as 0, the same answer an invalid label gets further
    // down.
    EXPECT_EQ(labelForFile(file), 0u);
    if (!varno::setFinderLabel(5, file)) GTEST_SKIP() << "no extended attributes here";
    EXPECT_EQ(labelForFile(file), 5u);
    // The attribute could be written just before, so a failure here is a real one and not a reason
    // to skip.
    ASSERT_TRUE(varno::setFinderLabel(9, file));
    EXPECT_EQ(labelForFile(file), 0u);
}

TEST(ImportKnownTypes, EveryFamilyIsListedOnce)
{
    const QStringList& types = knownFileTypes();
    for (const char* type : {"txt", "rtf", "rtfd", "docx", "html", "plist", "xml", "webarchive",
                             "png", "pdf", "mov", "webloc", "zrLink", "wpd", "applescript"})
        EXPECT_TRUE(types.contains(QLatin1String(type))) << type;
    // A set drops duplicates, so equal sizes mean that no type is listed twice. The comparison is
    // case-sensitive.
    EXPECT_EQ(types.size(), QSet<QString>(types.begin(), types.end()).size());
    // Pins the order as well: a type appended after zrLink breaks this check.
    EXPECT_EQ(types.last(), QStringLiteral("zrLink"));
}

} // namespace
