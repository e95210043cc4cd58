/*
 * Checks the varno file-type functions through tables and list comparisons: extension predicates,
 * the lists they relate to, extraction of an extension from a URL, and MIME type predicates. Table
 * rows hold C strings, which one helper turns into a QString for the call and another turns into
 * text for the failure message. Both keep a null pointer distinct from an empty string, so the two
 * inputs are tested separately. The tests share no variables and can run in any order; one of them
 * calls the list functions from several threads.
 */
#include "Classes/files/FileTypes.h"

#include <gtest/gtest.h>

#include <QtCore/QSet>

#include <thread>
#include <vector>

namespace {

// A null pointer becomes a null QString, while "" becomes an empty but non-null one. Other input
// is decoded as UTF-8, which the row with a non-ASCII letter depends on.
QString str(const char* s)
{
    return s ? QString::fromUtf8(s) : QString();
}

// Null prints as nil without quotes and "" prints as a pair of quotes, so a failing row can be
// told apart. Streaming a null const char* directly would not be valid, hence the check.
std::string show(const char* s)
{
    return s ? std::string("\"") + s + "\"" : std::string("nil");
}

TEST(FileTypes, ArchiveAndMultimediaTablesByLength)
{
    struct Case {
        const char* extension;
        bool archive;
        bool multimedia;
    };
    // The argument is a bare extension compared as a whole and without regard to case: "gz" is an
    // archive, but "tar.gz" is not reduced to its last part. Near misses such as "zipx" and
    // "movies" must fail, so a prefix match is not enough. "smi" is the row that belongs to both
    // kinds. The escaped bytes decode to "ävi", three characters like "avi", and must not match
    // it.
    const Case cases[] = {
        {"ZIP", true, false},         {"zip", true, false},   {"tar.gz", false, false},
        {"SparseImage", true, false}, {"gz", true, false},    {"7Z", true, false},
        {"sitx", true, false},        {"bzip5", true, false}, {"Torrent", true, false},
        {"smi", true, true},          {"tgz", true, false},   {"zipx", false, false},
        {"ra", false, true},          {"DV", false, true},    {"m3u", false, true},
        {"FLV", false, true},         {"rmvb", false, true},  {"Movie", false, true},
        {"movies", false, false},     {"mp", false, false},   {"", false, false},
        {nullptr, false, false},      {"a", false, false},    {"sparseimages", false, false},
        {"\xC3\xA4vi", false, false}, {"qtz", false, true},   {"3gpp", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(varno::isArchiveType(str(c.extension)), c.archive) << show(c.extension);
        EXPECT_EQ(varno::isMultimediaType(str(c.extension)), c.multimedia) << show(c.extension);
    }
}

// Exercises the overload that takes three flags after the extension: audio, video, embedded. An
// extension passes only if a kind that is switched on accepts it, so "mp3" with no flag set is
// false although the one-argument form may accept it.
TEST(FileTypes, MultimediaByPlayerKind)
{
    struct Case {
        const char* extension;
        bool audio, video, embedded;
        bool expected;
    };
    // Rows pair an extension with the right and the wrong flags. "swf" passes with embedded alone
    // and fails with audio and video both on, and "rm" passes for video but not for audio. Rows
    // with all three flags on and a false result, such as "mpeg4", show that no kind accepts that
    // extension.
    const Case cases[] = {
        {"mp3", false, true, false, false},
        {"mp3", true, false, false, true},
        {"MP3", true, false, false, true},
        {"swf", false, false, true, true},
        {"swf", true, true, false, false},
        {"ra", false, false, true, false},
        {"ra", true, false, false, true},
        {"RM", false, true, false, true},
        {"rm", true, false, false, false},
        {"MOVIE", false, true, false, true},
        {"movie", true, false, true, false},
        {"aiff", true, false, false, true},
        {"aiff", false, true, false, false},
        {"DivX", false, true, false, true},
        {"viv", false, false, true, true},
        {"mov", false, true, false, true},
        {"mov", true, false, true, false},
        {"m", true, true, true, false},
        {"", true, true, true, false},
        {nullptr, true, true, true, false},
        {"mpeg4", true, true, true, false},
        {"torrent", true, true, true, false},
        {"qt", true, true, true, true},
        {"flv", false, true, false, true},
        // Not a player extension although it is in the multimedia table.
        {"dv", true, true, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(varno::isMultimediaType(str(c.extension), c.audio, c.video, c.embedded),
                  c.expected)
            << show(c.extension) << " audio " << c.audio << " video " << c.video << " embedded "
            << c.embedded;
}

TEST(FileTypes, ListsKeepTheirOrderAndSize)
{
    const QStringList archives = varno::archiveTypes();
    // The total is 25, written as a sum of consecutive groups: "tgz" at index 3 is the first entry
    // after the opening group of three. ASSERT rather than EXPECT ends the test on a wrong size,
    // before the at() calls below could index out of range.
    ASSERT_EQ(archives.size(), 3 + 16 + 3 + 1 + 1 + 1);
    EXPECT_EQ(archives.first(), QStringLiteral("gz"));
    EXPECT_EQ(archives.at(3), QStringLiteral("tgz"));
    EXPECT_EQ(archives.at(archives.size() - 2), QStringLiteral("torrent"));
    EXPECT_EQ(archives.last(), QStringLiteral("sparseimage"));

    const QStringList media = varno::multimediaTypes();
    // The groups add up to 87, so "avi" sits at 5, "flv" at 67, "moov" at 68 and "movie" at 86.
    // The size counts entries, not distinct values: "m3u" appears twice, and removing the
    // duplicate would shift positions and break these checks.
    ASSERT_EQ(media.size(), 5 + 63 + 18 + 1);
    EXPECT_EQ(media.count(QStringLiteral("m3u")), 2);
    EXPECT_EQ(media.at(5), QStringLiteral("avi"));
    EXPECT_EQ(media.at(5 + 62), QStringLiteral("flv"));
    EXPECT_EQ(media.at(5 + 63), QStringLiteral("moov"));
    EXPECT_EQ(media.last(), QStringLiteral("movie"));
    // Ties the lists to the predicates: each listed entry must be recognised, even in upper case.
    // An entry added to a list but not accepted by its predicate fails here.
    for (const QString& e : archives)
        EXPECT_TRUE(varno::isArchiveType(e.toUpper())) << e.toStdString();
    for (const QString& e : media)
        EXPECT_TRUE(varno::isMultimediaType(e.toUpper())) << e.toStdString();

    EXPECT_EQ(varno::executableTypes(), (QStringList{"class", "exe"}));
    EXPECT_EQ(varno::richTextTypes(), (QStringList{"rtf", "rtfd"}));
    EXPECT_EQ(varno::markupTypes().size(), 15);
    EXPECT_EQ(varno::markupTypes().last(), QStringLiteral("xmloutline"));
    EXPECT_EQ(varno::imageTypes().size(), 22);
    EXPECT_EQ(varno::imageTypes().first(), QStringLiteral("jpeg"));
    EXPECT_EQ(varno::imageTypes().last(), QStringLiteral("mjpg"));
}

TEST(FileTypes, OfficeAndBinaryListsFollowTheirFlags)
{
    // These 11 entries are present whatever the flags say. Each expected list below starts with
    // them, and QStringList equality also compares order, so optional groups must follow them in
    // sequence.
    const QStringList base = {"xls", "xlsx", "xla", "xlc", "xlm", "xlt",
                              "xlw", "pps",  "pot", "ppt", "pptx"};
    EXPECT_EQ(varno::officeTypesIncludingMSWord(false, false, false, false, false), base);
    // Turning on the second and fourth flags adds exactly "odt", "ott" and "pdf", giving 14
    // entries. The groups that stay off leave no gap and do not change the order.
    const QStringList openAndPdf = base + QStringList{"odt", "ott", "pdf"};
    EXPECT_EQ(varno::officeTypesIncludingMSWord(false, true, false, true, false), openAndPdf);
    // All five flags on add 16 entries to the base, 27 in total. The call without arguments must
    // return the same list.
    const QStringList all =
        base + QStringList{"word", "doc", "docm", "docx", "dot",        "dotm", "dotx", "odt",
                           "ott",  "stw", "sxw",  "pdf",  "postscript", "ps",   "eps",  "ai"};
    EXPECT_EQ(varno::officeTypesIncludingMSWord(true, true, true, true, true), all);
    EXPECT_EQ(varno::officeTypes(), all);

    const QStringList none =
        varno::binaryFileTypesIncludingRichText(false, false, false, false, false, false);
    EXPECT_EQ(none.last(), QStringLiteral("dat"));
    for (const QString& e : base)
        EXPECT_TRUE(none.contains(e)) << e.toStdString();
    for (const char* e : {"doc", "odt", "sxw", "pdf", "ps", "rtf", "rtfd"})
        EXPECT_FALSE(none.contains(QString::fromLatin1(e))) << e;
    // With every flag off the list is a plain concatenation: 22 image, 87 multimedia, 25 archive,
    // 2 executable and 11 office entries plus the closing "dat", 148 in all. Duplicates are kept,
    // so the sum holds only while nothing is merged.
    EXPECT_EQ(none.size(), varno::imageTypes().size() + varno::multimediaTypes().size() +
                               varno::archiveTypes().size() + 2 + base.size() + 1);
    // The lists come in their fixed order.
    EXPECT_EQ(none.first(), QStringLiteral("jpeg"));
    // Multimedia follows directly after the images, so its first entry is at index 22, the size of
    // the image list.
    EXPECT_EQ(none.at(varno::imageTypes().size()), QStringLiteral("ra"));

    const QStringList withRich =
        varno::binaryFileTypesIncludingRichText(true, false, false, false, false, false);
    // The first flag controls rich text, whose two entries go just before "dat". Taking the last
    // three elements checks both their position and that "dat" remains last.
    EXPECT_EQ(withRich.mid(withRich.size() - 3), (QStringList{"rtf", "rtfd", "dat"}));
    EXPECT_EQ(varno::binaryFileTypes(),
              varno::binaryFileTypesIncludingRichText(true, true, true, true, true, true));
}

TEST(FileTypes, ListTests)
{
    struct Case {
        const char* extension;
        bool executable, office, richText, markup, image, binary;
    };
    // The binary column is true for the executable, office, rich text and image rows, and also for
    // "dat", "ZIP" and "mp3", which have no other column here. Markup is not binary. "html" is
    // false throughout, including markup, and "jpg " shows that trailing space is not trimmed.
    const Case cases[] = {
        {"EXE", true, false, false, false, false, true},
        {"Class", true, false, false, false, false, true},
        {"DOCX", false, true, false, false, false, true},
        {"ai", false, true, false, false, false, true},
        {"RTFD", false, false, true, false, false, true},
        {"PList", false, false, false, true, false, false},
        {"xmloutline", false, false, false, true, false, false},
        {"JPG", false, false, false, false, true, true},
        {"mjpg", false, false, false, false, true, true},
        {"dat", false, false, false, false, false, true},
        {"ZIP", false, false, false, false, false, true},
        {"mp3", false, false, false, false, false, true},
        {"html", false, false, false, false, false, false},
        {"txt", false, false, false, false, false, false},
        {"", false, false, false, false, false, false},
        {nullptr, false, false, false, false, false, false},
        {"jpg ", false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        const QString e = str(c.extension);
        EXPECT_EQ(varno::isExecutableType(e), c.executable) << show(c.extension);
        EXPECT_EQ(varno::isOfficeType(e), c.office) << show(c.extension);
        EXPECT_EQ(varno::isRichTextType(e), c.richText) << show(c.extension);
        EXPECT_EQ(varno::isMarkupType(e), c.markup) << show(c.extension);
        EXPECT_EQ(varno::isImageType(e), c.image) << show(c.extension);
        EXPECT_EQ(varno::isBinaryFileType(e), c.binary) << show(c.extension);
    }
}

TEST(FileTypes, CachedListsAreBuiltOnceAcrossThreads)
{
    std::vector<std::thread> threads;
    // Sized before any thread starts, so each thread writes its own existing element. No
    // reallocation and no shared element means the writes need no lock.
    std::vector<int> sizes(8, 0);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&sizes, i] {
            // The index is captured by value because the loop variable keeps changing while
            // threads run; the vector is captured by reference so the result survives the thread.
            // Adding three list sizes makes each thread use three list functions.
            sizes[size_t(i)] = int(varno::binaryFileTypes().size() + varno::officeTypes().size() +
                                   varno::imageTypes().size());
        });
    // Joining must come before the sizes are read, as it makes the writes visible here. Destroying
    // a std::thread that is still joinable would also terminate the program.
    for (std::thread& t : threads)
        t.join();
    for (int s : sizes)
        EXPECT_EQ(s, sizes.front());
    EXPECT_GT(sizes.front(), 0);
}

TEST(FileTypes, URLPathExtension)
{
    struct Case {
        const char* url;
        const char* extension; // null: nil
    };
    const Case cases[] = {
        {"http://h/a/b.pdf?x=1", "pdf"},
        {"http://h", nullptr},
        {"http://h/", nullptr},
        {"file.tar.gz", "gz"},
        {"http://h/a.b/c", nullptr},
        {"http://h?q=a.pdf", "pdf"},
        {"http://h/page.php?id=1&x=2", "php"},
        {"http://h/page.html#top", "html"},
        {"http://h/a;b.jpg", "jpg"},
        {"http://h/x.?y", nullptr},
        {"http://h/x.=y", nullptr},
        {"http://h/x.", nullptr},
        {"http://h/.profile", nullptr},
        {"/a/b.TXT", "TXT"},
        {"./a.b://c.d/e.f", "f"},
        {"a", nullptr},
        {"", nullptr},
        {nullptr, nullptr},
        {"mailto:x@y.org", "org"},
        {"HTTP://H/A.Mp3", "Mp3"},
        {"ftp://h/dir/", nullptr},
        {"http://h/dir.d/", "d"},
    };
    for (const Case& c : cases) {
        const QString got = varno::stringURLPathExtension(str(c.url));
        // Qt treats a null and an empty QString as equal, so EXPECT_EQ could not tell them apart.
        // isNull() makes an empty result fail where no extension is expected.
        if (!c.extension)
            EXPECT_TRUE(got.isNull()) << show(c.url) << " gave " << got.toStdString();
        else
            EXPECT_EQ(got, str(c.extension)) << show(c.url);
    }
}

TEST(FileTypes, URLMatchingExtensions)
{
    // Extensions are given in lower case and still match "a.PNG?x", so the comparison ignores case
    // and the query. A URL without an extension, a null URL and an empty list each give false.
    const QStringList pictures = {"png", "jpg"};
    EXPECT_TRUE(varno::stringURLMatchingExtensions(QStringLiteral("http://h/a.PNG?x"), pictures));
    EXPECT_FALSE(varno::stringURLMatchingExtensions(QStringLiteral("http://h/a.gif"), pictures));
    EXPECT_FALSE(varno::stringURLMatchingExtensions(QStringLiteral("http://h"), pictures));
    EXPECT_FALSE(varno::stringURLMatchingExtensions(QStringLiteral("http://h/a.png"), {}));
    EXPECT_FALSE(varno::stringURLMatchingExtensions(QString(), pictures));
}

TEST(FileTypes, MIMETypeTests)
{
    // One bit per predicate, 17 in total, lets a row state the complete result for a MIME type,
    // including the predicates that must stay false. "text/html" expects 1 + 4 + 8 = 13; if the
    // plain text test also accepted it, the value would be 29 and the row would fail.
    constexpr unsigned Text = 1u << 0, Image = 1u << 1, Html = 1u << 2, Markup = 1u << 3,
                       Plain = 1u << 4, WebArchive = 1u << 5, Multimedia = 1u << 6, Pdf = 1u << 7,
                       PostScript = 1u << 8, Rtf = 1u << 9, Word = 1u << 10, Excel = 1u << 11,
                       PowerPoint = 1u << 12, Office = 1u << 13, StarOffice = 1u << 14,
                       OpenOffice = 1u << 15, StyleOrScript = 1u << 16;
    struct Case {
        const char* mime;
        unsigned expected;
    };
    // Matching differs between predicates, and rows pin this down. A charset parameter removes
    // Plain but leaves Text, Html and Markup. Case is ignored for "TEXT/PLAIN" but matters for
    // "application/RDF" and "text/RichText". Word, Excel and PowerPoint types also carry Office,
    // while the StarOffice and OpenOffice rows do not.
    const Case cases[] = {
        {"text/plain", Text | Html | Markup | Plain},
        {"TEXT/PLAIN", Text | Html | Markup | Plain},
        {"text/plain; charset=utf-8", Text | Html | Markup},
        {"text/html", Text | Html | Markup},
        {"application/xhtml+xml", Html | Markup},
        {"application/RSS+xml", Markup},
        {"application/RDF", 0},
        {"application/rdf", Markup},
        {"application/RSD", Markup},
        {"application/rss", Markup},
        {"image/svg+xml", Image},
        {"IMAGE/png", Image},
        {"application/x-webarchive", WebArchive},
        {"Application/X-WebArchive", WebArchive},
        {"application/x-webarchive2", 0},
        {"audio/mpeg", Multimedia},
        {"Video/mp4", Multimedia},
        {"application/x-msmetafile", Multimedia},
        {"application/X-ASF", Multimedia},
        {"application/pdf", Pdf},
        {"application/X-PDF", Pdf},
        {"application/pdf2", 0},
        {"application/postscript", PostScript},
        {"application/rtf", Rtf},
        {"text/rtf", Text | Html | Markup | Rtf},
        {"text/richtext", Text | Html | Markup | Rtf},
        {"text/RichText", Text | Html | Markup},
        {"application/msword", Word | Office},
        {"application/vnd.ms-excel", Excel | Office},
        {"application/vnd.ms-powerpoint", PowerPoint | Office},
        {"application/x-xls", Excel | Office},
        {"application/x-dot", Word | Office},
        {"application/docx-x", 0},
        {"application/vnd.sun.xml.writer", Markup | StarOffice},
        {"application/vnd.oasis.opendocument.text", OpenOffice},
        {"text/css", Text | Html | Markup | StyleOrScript},
        {"application/x-javascript", StyleOrScript},
        {"application/x-pointplus", StyleOrScript},
        {"htm", Html},
        {"/pdf", Pdf},
        {"", 0},
        {nullptr, 0},
        {"application/octet-stream", 0},
    };
    for (const Case& c : cases) {
        const QString m = str(c.mime);
        // Each term adds its own bit or zero, and the parentheses are needed because | binds
        // tighter than ?:. A new predicate needs a constant above and a term here, otherwise its
        // bit is never set and rows expecting it fail.
        const unsigned got =
            (varno::isTextMIMEType(m) ? Text : 0) | (varno::isImageMIMEType(m) ? Image : 0) |
            (varno::isHTMLMIMEType(m) ? Html : 0) | (varno::isMarkupMIMEType(m) ? Markup : 0) |
            (varno::isPlainTextMIMEType(m) ? Plain : 0) |
            (varno::isWebArchiveMIMEType(m) ? WebArchive : 0) |
            (varno::isMultimediaMIMEType(m) ? Multimedia : 0) |
            (varno::isPDFMIMEType(m) ? Pdf : 0) |
            (varno::isPostScriptMIMEType(m) ? PostScript : 0) |
            (varno::isRTFMIMEType(m) ? Rtf : 0) | (varno::isMSWordMIMEType(m) ? Word : 0) |
            (varno::isMSExcelMIMEType(m) ? Excel : 0) |
            (varno::isMSPowerPointMIMEType(m) ? PowerPoint : 0) |
            (varno::isMSOfficeMIMEType(m) ? Office : 0) |
            (varno::isStarOfficeMIMEType(m) ? StarOffice : 0) |
            (varno::isOpenOfficeMIMEType(m) ? OpenOffice : 0) |
            (varno::isStylesheetOrScriptMIMEType(m) ? StyleOrScript : 0);
        EXPECT_EQ(got, c.expected) << show(c.mime);
    }
}

} // namespace
