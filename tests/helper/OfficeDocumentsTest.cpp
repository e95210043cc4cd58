/*
 * Reads word processor files of several formats into a QTextDocument and compares its paragraphs,
 * formats, tables and pictures with what went into the files. The files are built in memory: small
 * helpers pack XML parts into zip archives, and a hand-made writer lays out a binary Word document
 * inside a compound file. A test writes the bytes to the scratch directory and passes the path to
 * readOfficeDocument, which gives a null pointer and a log line for a file it refuses. The binary
 * writers compute offsets from what was appended before, so the order of their steps matters.
 */
#include "ZaroHelper/imexport/OfficeDocuments.h"
#include "ZaroHelper/imexport/ZaroHelper.h"
#include "platform/AttributedString.h"
#include "tests/platform/RtfTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtGui/QTextTable>

#include <archive.h>
#include <archive_entry.h>

using zarotest::LogCapture;

namespace {

using Members = QList<std::pair<QString, QByteArray>>;

// A zip archive of the members, in order.
QByteArray zipOf(const Members& members)
{
    // Owned by this function until the archive_write_free at the end. The retry below frees the
    // failed writer before it makes another, so one is alive at a time.
    struct archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    // Starts at 1 MiB. libarchive writes into this fixed memory and cannot enlarge it, so a failed
    // attempt is thrown away and repeated with 4 MiB, then 16 MiB, and so on.
    std::vector<char> buffer(1 << 20);
    size_t used = 0;
    for (;;) {
        // If the writer cannot even be opened the loop ends with used at 0, and the result is an
        // empty array.
        if (archive_write_open_memory(a, buffer.data(), buffer.size(), &used) != ARCHIVE_OK) break;
        bool ok = true;
        for (const auto& [name, data] : members) {
            struct archive_entry* entry = archive_entry_new();
            archive_entry_set_pathname(entry, name.toUtf8().constData());
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            // The size has to be known before the header is written. archive_write_data returns
            // the number of bytes it took, so anything but the full size counts as a failure.
            archive_entry_set_size(entry, data.size());
            ok = archive_write_header(a, entry) == ARCHIVE_OK &&
                 archive_write_data(a, data.constData(), size_t(data.size())) == data.size();
            archive_entry_free(entry);
            if (!ok) break;
        }
        // Closing writes the zip's central directory, so it can run out of room even when all
        // members fitted. Success therefore needs both.
        if (ok && archive_write_close(a) == ARCHIVE_OK) break;
        // Too small a buffer: start again with a larger one.
        archive_write_free(a);
        // A writer that failed cannot go on, so the format is set again on a new one and the
        // members are written again from the first.
        a = archive_write_new();
        archive_write_set_format_zip(a);
        buffer.resize(buffer.size() * 4);
        used = 0;
    }
    archive_write_free(a);
    // used holds the bytes really written; the rest of the buffer is cut off.
    return QByteArray(buffer.data(), qsizetype(used));
}

// Wraps body elements into the least a DOCX needs: the content types, the relationship that leads
// to word/document.xml, and that part itself. The body is inserted as it stands, so a caller
// passes well-formed XML that uses the prefix w.
QByteArray docxOf(const QByteArray& body, const Members& extra = {})
{
    Members members{
        {QStringLiteral("[Content_Types].xml"),
         "<?xml version=\"1.0\"?><Types "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {QStringLiteral("_rels/.rels"),
         "<?xml version=\"1.0\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
         "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
        {QStringLiteral("word/document.xml"),
         "<?xml version=\"1.0\"?><w:document "
         "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
             body + "</w:body></w:document>"},
    };
    // Extra parts get no relationship entry. The tests that add word/numbering.xml or
    // word/styles.xml therefore need a reader that finds these parts by name.
    members += extra;
    return zipOf(members);
}

// Puts text into the body and styles into the automatic styles of one content.xml. The mimetype
// member comes first, as OpenDocument packages have it, and zipOf keeps that order.
QByteArray odtOf(const QByteArray& text, const QByteArray& styles = QByteArray())
{
    return zipOf({{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text"},
                  {QStringLiteral("content.xml"),
                   "<?xml version=\"1.0\"?><office:document-content "
                   "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                   "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
                   "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                   "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                   "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\">"
                   "<office:automatic-styles>" +
                       styles + "</office:automatic-styles><office:body><office:text>" + text +
                       "</office:text></office:body></office:document-content>"}});
}

// Data in gzip form.
QByteArray gzipOf(const QByteArray& data)
{
    struct archive* a = archive_write_new();
    // The raw format adds no archive structure of its own and takes a single entry, so together
    // with the gzip filter the output is a plain gzip stream.
    archive_write_set_format_raw(a);
    archive_write_add_filter_gzip(a);
    // Data that does not compress grows a little in gzip form, so the buffer has 4096 bytes beyond
    // the input size. Unlike zipOf, this function makes one attempt.
    std::vector<char> buffer(size_t(data.size()) + 4096);
    size_t used = 0;
    archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_size(entry, data.size());
    archive_write_header(a, entry);
    archive_write_data(a, data.constData(), size_t(data.size()));
    archive_entry_free(entry);
    archive_write_close(a);
    archive_write_free(a);
    return QByteArray(buffer.data(), qsizetype(used));
}

// Lists the text of each block in document order. Blocks inside table cells are included, and an
// empty paragraph gives an empty string.
QStringList paragraphsOf(const QTextDocument& document)
{
    QStringList result;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        result << block.text();
    return result;
}

// --- A binary Word file made by hand ----------------------------------------------
// A compound file holding a Word 97 document: the FIB, the text as one
// Unicode piece, one page of paragraph runs and one of character runs.

void putLE(QByteArray& b, qsizetype at, quint64 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// A compound file (512-byte sectors, no mini stream: every stream is padded
// to at least 4096 bytes) with the named streams.
QByteArray compoundFileOf(QList<std::pair<QString, QByteArray>> streams)
{
    // Values of FAT entries that are not sector numbers: the end of a chain, an unused sector, and
    // a sector that holds the FAT itself.
    constexpr quint32 kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSector = 0xFFFFFFFD;
    // A stream below the cutoff of 4096 bytes would have to live in the mini stream, which this
    // file lacks. The padding changes the function's own copy, so the size recorded in the
    // directory is the padded one.
    for (auto& stream : streams)
        if (stream.second.size() < 4096)
            stream.second.append(QByteArray(4096 - stream.second.size(), '\0'));
    QList<quint32> fat{kFatSector, kEnd}; // sector 0: the FAT, 1: the directory
    QList<quint32> starts;
    QByteArray body;
    // Streams are laid one after another from sector 2 on. The FAT's current length is the number
    // of the next sector, so it gives the start of each stream.
    for (auto& [name, data] : streams) {
        const int sectors = int((data.size() + 511) / 512);
        starts << quint32(fat.size());
        // The entry being added has the index fat.size(), so its successor is fat.size() + 1. A
        // first stream of 4096 bytes takes 8 sectors: entries 2 to 8 hold 3 to 9, and entry 9 ends
        // the chain.
        for (int i = 0; i < sectors; ++i)
            fat << (i + 1 < sectors ? quint32(fat.size() + 1) : kEnd);
        QByteArray padded = data;
        // Fills the last sector, since the next stream has to begin on a sector boundary. This
        // padding is not part of the recorded size.
        padded.append(QByteArray(sectors * 512 - data.size(), '\0'));
        body += padded;
    }
    // One FAT sector has room for 512 / 4 = 128 entries. Two are taken by the FAT and the
    // directory, which leaves 126 sectors, or 64512 bytes, for all streams together. Beyond that
    // the result is empty.
    if (fat.size() > 128) return QByteArray();
    QByteArray header(512, '\0');
    // The length is given so that all 8 bytes of the compound file signature are taken.
    header.replace(0, 8, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    putLE(header, 0x18, 0x003E, 2);
    putLE(header, 0x1A, 0x0003, 2);
    putLE(header, 0x1C, 0xFFFE, 2);
    // Sector sizes are stored as powers of two: 1 << 9 is the 512 bytes used throughout, and 1 <<
    // 6 on the next line gives mini sectors of 64 bytes.
    putLE(header, 0x1E, 9, 2);
    putLE(header, 0x20, 6, 2);
    putLE(header, 0x2C, 1, 4);    // FAT sectors
    putLE(header, 0x30, 1, 4);    // first directory sector
    putLE(header, 0x38, 4096, 4); // mini stream cutoff
    // The two end markers stand for empty chains: there is no mini FAT, and no list of FAT sectors
    // beyond the one in the header.
    putLE(header, 0x3C, kEnd, 4);
    putLE(header, 0x44, kEnd, 4);
    // The header's list of FAT sectors fills it to the end: 0x4C + 4 * 109 = 512. The first entry
    // names sector 0, the others are free.
    for (int i = 0; i < 109; ++i)
        putLE(header, 0x4C + 4 * i, i == 0 ? 0 : kFree, 4);
    // Filling with FF bytes makes each entry kFree from the start, so sectors past the last stream
    // need no loop of their own.
    QByteArray fatSector(512, '\xFF');
    for (int i = 0; i < fat.size(); ++i)
        putLE(fatSector, 4 * i, fat[i], 4);
    // One sector of four entries with 128 bytes each. The root takes the first, so the function
    // has room for at most three streams.
    QByteArray directory(512, '\0');
    // Fills one directory entry. Links to other entries are given by index, with kFree for none,
    // and the left sibling is set to kFree in each case.
    auto entry = [&](int index, const QString& name, int type, quint32 child, quint32 right,
                     quint32 start, quint32 size) {
        const qsizetype at = 128 * index;
        for (int i = 0; i < name.size(); ++i)
            putLE(directory, at + 2 * i, name[i].unicode(), 2);
        // The length counts bytes and includes the closing zero character: "1Table" with 6
        // characters gives 14. The zero itself is there already, as the sector starts out filled
        // with zeros.
        putLE(directory, at + 0x40, 2 * (name.size() + 1), 2);
        directory[at + 0x42] = char(type);
        directory[at + 0x43] = 1; // black
        putLE(directory, at + 0x44, kFree, 4);
        putLE(directory, at + 0x48, right, 4);
        putLE(directory, at + 0x4C, child, 4);
        putLE(directory, at + 0x74, start, 4);
        putLE(directory, at + 0x78, size, 4);
    };
    // The root names entry 1 as its child, so at least one stream is expected. It has no data of
    // its own, since there is no mini stream.
    entry(0, QStringLiteral("Root Entry"), 5, 1, kFree, kEnd, 0);
    // The streams form a chain through their right siblings. With two streams, entry 1 points to
    // entry 2 and entry 2 to none.
    for (int i = 0; i < streams.size(); ++i)
        entry(i + 1, streams[i].first, 2, kFree, i + 1 < streams.size() ? quint32(i + 2) : kFree,
              starts[i], quint32(streams[i].second.size()));
    // In unused entries a link left at 0 would name the root, so all three links are set to kFree.
    for (int i = int(streams.size()) + 1; i < 4; ++i) {
        putLE(directory, 128 * i + 0x44, kFree, 4);
        putLE(directory, 128 * i + 0x48, kFree, 4);
        putLE(directory, 128 * i + 0x4C, kFree, 4);
    }
    // The order has to agree with the sector numbers: sector n begins at 512 * (n + 1), so the FAT
    // is at 512, the directory at 1024 and the first stream at 1536.
    return header + fatSector + directory + body;
}

// One run of text: its characters, whether they are bold, and whether they
// are special characters (a footnote reference is U+0002 in such a run).
struct WordRun {
    QString text;
    bool bold = false;
    bool special = false;
};

// A Word 97 document of the runs; a paragraph ends at each "\r".
QByteArray wordFileOf(const QList<WordRun>& runs)
{
    QString text;
    for (const WordRun& r : runs)
        text += r.text;
    constexpr qsizetype kTextAt = 0x400;
    QByteArray doc(kTextAt, '\0');
    // Each character is stored as 2 bytes, low byte first. All file positions below follow from
    // that: character i is at kTextAt + 2 * i.
    for (const QChar c : text) {
        doc.append(char(c.unicode() & 0xFF));
        doc.append(char(c.unicode() >> 8));
    }
    const quint32 fcEnd = quint32(doc.size());
    // The property pages are found by page number, so they must begin at a multiple of 512. The
    // outer remainder gives 0 rather than 512 when the text already ends there. With 54 characters
    // the text ends at 1132, is filled up to 1536, and the pages are 3 and 4.
    doc.append(QByteArray((512 - doc.size() % 512) % 512, '\0'));
    const quint32 chpPage = quint32(doc.size() / 512), papPage = chpPage + 1;

    // Character runs: bold ones carry sprmCFBold, special ones sprmCFSpec.
    QByteArray chp(512, '\0');
    // The last byte of the page holds the number of runs. Positions and index bytes grow from the
    // front, 5 * n + 4 bytes for n runs, and must stay below the properties at 0x1E0, so at most
    // 95 runs fit.
    chp[511] = char(runs.size());
    quint32 fc = kTextAt;
    const qsizetype chpxAt = 0x1F0;
    // The first byte counts what follows: 2 bytes of property code and 1 byte of value, where 1
    // switches the property on.
    chp[chpxAt] = 3;
    putLE(chp, chpxAt + 1, 0x0835, 2);
    chp[chpxAt + 3] = 1;
    const qsizetype specialAt = 0x1E0;
    chp[specialAt] = 3;
    putLE(chp, specialAt + 1, 0x0855, 2);
    chp[specialAt + 3] = 1;
    for (int i = 0; i < runs.size(); ++i) {
        // Stores where each run begins; the entry after the last closes it. A first run of 11
        // characters begins at 1024, and the next at 1024 + 22 = 1046.
        putLE(chp, 4 * i, fc, 4);
        fc += quint32(2 * runs[i].text.size());
        // The index bytes follow the n + 1 positions. Each gives the place of the properties in
        // units of 2 bytes, as a single byte could not reach the end of the page: 0x1F0 / 2 =
        // 0xF8. Zero means that the run has no properties.
        chp[4 * (runs.size() + 1) + i] = runs[i].bold      ? char(chpxAt / 2)
                                         : runs[i].special ? char(specialAt / 2)
                                                           : '\0';
    }
    putLE(chp, 4 * runs.size(), fc, 4);

    // Paragraph runs, all of the normal style.
    QList<quint32> ends;
    // The mark belongs to its paragraph, so the end lies just behind it. With "Hello Word\r" the
    // mark is character 10 and the end is 1024 + 2 * 11 = 1046.
    for (int i = 0; i < text.size(); ++i)
        if (text[i] == QLatin1Char('\r')) ends << quint32(kTextAt + 2 * (i + 1));
    QByteArray pap(512, '\0');
    pap[511] = char(ends.size());
    // The first paragraph begins with the text. Each end is also the start of the next paragraph,
    // so n paragraphs need n + 1 positions.
    putLE(pap, 0, kTextAt, 4);
    const qsizetype papxAt = 0x1F0;
    pap[papxAt] = 0;     // cb: the next byte holds the size
    pap[papxAt + 1] = 1; // in words: the style index alone
    // Here each index entry is 13 bytes long and only its first byte is set, to the place of the
    // shared properties in units of 2 bytes. Together 17 * n + 4 bytes must stay below 0x1F0, so
    // at most 28 paragraphs fit.
    for (int i = 0; i < ends.size(); ++i) {
        putLE(pap, 4 * (i + 1), ends[i], 4);
        pap[4 * (ends.size() + 1) + 13 * i] = char(papxAt / 2);
    }
    // The order must match the page numbers taken above, where papPage is chpPage + 1.
    doc += chp + pap;

    QByteArray table;
    const quint32 fcClx = quint32(table.size());
    table.append('\x02');
    // The piece table for one piece: its first and last character positions with 4 bytes each,
    // then 8 bytes that describe the piece and hold its file position.
    QByteArray plcPcd(4 * 2 + 8, '\0');
    putLE(plcPcd, 0, 0, 4);
    putLE(plcPcd, 4, quint32(text.size()), 4);
    putLE(plcPcd, 8 + 2, kTextAt, 4); // a Unicode piece
    QByteArray lcb(4, '\0');
    putLE(lcb, 0, quint32(plcPcd.size()), 4);
    table += lcb + plcPcd;
    // Marker, length and piece table come to 1 + 4 + 16 = 21 bytes, so the page index that is
    // appended next begins at 21.
    const quint32 lcbClx = quint32(table.size()) - fcClx;
    // An index with one entry: the range of text positions it covers and the page responsible for
    // that range. It is 12 bytes long, the length that the FIB records for both indexes below.
    auto binTable = [&](quint32 page) {
        QByteArray b(12, '\0');
        putLE(b, 0, kTextAt, 4);
        putLE(b, 4, fcEnd, 4);
        putLE(b, 8, page, 4);
        return b;
    };
    const quint32 fcChpx = quint32(table.size());
    table += binTable(chpPage);
    const quint32 fcPapx = quint32(table.size());
    table += binTable(papPage);

    // The FIB.
    putLE(doc, 0x00, 0xA5EC, 2);
    putLE(doc, 0x02, 0x00C1, 2);
    putLE(doc, 0x06, 0x0409, 2);
    putLE(doc, 0x0A, 0x1200, 2); // the table is 1Table; extended characters
    putLE(doc, 0x0C, 0x00BF, 2);
    putLE(doc, 0x18, kTextAt, 4); // fcMin
    putLE(doc, 0x1C, fcEnd, 4);   // fcMac
    // The two counts describe the blocks that follow them, which fixes the next offsets: 0x22 + 14
    // * 2 = 0x3E, and 0x40 + 22 * 4 = 0x98.
    putLE(doc, 0x20, 14, 2);      // csw
    putLE(doc, 0x3E, 22, 2);      // cslw
    const qsizetype lw = 0x40;
    // Taken after the pages were appended, so it covers them. The padding to 4096 bytes comes
    // later, in compoundFileOf, and is not counted.
    putLE(doc, lw + 0, quint32(doc.size()), 4);   // cbMac
    putLE(doc, lw + 12, quint32(text.size()), 4); // ccpText
    putLE(doc, lw + 4 * 12, chpPage, 4);
    putLE(doc, lw + 4 * 13, 1, 4);
    putLE(doc, lw + 4 * 15, papPage, 4);
    putLE(doc, lw + 4 * 16, 1, 4);
    // 93 pairs of 8 bytes from 0x9A end at 898, which is below the text at 1024. The zeros
    // reserved at the start are therefore enough for the whole FIB.
    putLE(doc, 0x98, 93, 2); // cbRgFcLcb
    const qsizetype fcLcb = 0x9A;
    // Each pair gives an offset in the table stream and a length. Index 12 lands at 0x9A + 96 =
    // 0xFA, and pairs that are not set stay at zero length, which means absent.
    auto pair = [&](int index, quint32 offset, quint32 length) {
        putLE(doc, fcLcb + 8 * index, offset, 4);
        putLE(doc, fcLcb + 8 * index + 4, length, 4);
    };
    pair(12, fcChpx, 12);
    pair(13, fcPapx, 12);
    pair(33, fcClx, lcbClx);
    // The second name has to agree with the flag set at 0x0A, which tells a reader to look in
    // 1Table.
    return compoundFileOf(
        {{QStringLiteral("WordDocument"), doc}, {QStringLiteral("1Table"), table}});
}

class OfficeDocumentsTest : public zarotest::ScratchDirTest {};

} // namespace

// Each file goes past one limit by a small amount, in different ways for DOCX and ODT. The reader
// must refuse the file as a whole and not hand back a shortened document.
TEST_F(OfficeDocumentsTest, ADocumentPastItsBoundsIsRefused)
{
    // The repeat count rounds down and adds one, so the total is above the limit even if that is
    // no multiple of 1000: for a limit of 2500 it would be 3 * 1000.
    const QByteArray word(1000, 'w');
    const struct {
        const char* name;
        QByteArray file;
        const char* reason;
    } cases[] = {
        {"DOCX of empty paragraphs",
         docxOf(QByteArray("<w:p/>").repeated(imexport::kMaxOfficeParagraphs + 1)), "paragraphs"},
        {"ODT of empty paragraphs",
         odtOf(QByteArray("<text:p/>").repeated(imexport::kMaxOfficeParagraphs + 1)), "paragraphs"},
        {"DOCX of long text",
         docxOf("<w:p><w:r>" +
                ("<w:t>" + word + "</w:t>")
                    .repeated(imexport::kMaxOfficeCharacters / word.size() + 1) +
                "</w:r></w:p>"),
         "characters"},
        // Repeated spaces cost almost nothing in the file.
        {"ODT of repeated spaces",
         odtOf("<text:p>" +
               QByteArray("<text:s text:c=\"1000\"/>")
                   .repeated(imexport::kMaxOfficeCharacters / 1000 + 1) +
               "</text:p>"),
         "characters"},
    };
    // The name "big" has no extension, so the format must be recognised from the content before a
    // limit can be met.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = writeFixture(QStringLiteral("big"), c.file);
        LogCapture log;
        EXPECT_EQ(imexport::readOfficeDocument(file), nullptr);
        // Exactly one line is expected, and it has to name the limit that was passed. A file
        // refused because it was malformed would not pass the check of the reason.
        ASSERT_EQ(log.count(), 1) << log.lines().join('\n').toStdString();
        EXPECT_TRUE(log.lines().first().contains(QLatin1String(c.reason)))
            << log.lines().first().toStdString();
    }
    // Just within the bounds, the whole document.
    const auto document = imexport::readOfficeDocument(
        writeFixture(QStringLiteral("fits.docx"),
                     docxOf(QByteArray("<w:p/>").repeated(imexport::kMaxOfficeParagraphs - 1) +
                            "<w:p><w:r><w:t>last</w:t></w:r></w:p>")));
    // The limit itself is still allowed: one paragraph fewer than the maximum, plus the one with
    // "last". The exact block count also shows that no empty block is left over at the start or
    // end.
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->blockCount(), imexport::kMaxOfficeParagraphs);
    EXPECT_EQ(document->lastBlock().text(), QStringLiteral("last"));
}

TEST_F(OfficeDocumentsTest, ALongParagraphOfManyRunsIsReadWhole)
{
    // Many small runs of changing formats in one paragraph, each a fragment of
    // its own: building that paragraph run by run must not lay it out anew
    // at each run (that took minutes here).
    const int runs = 80000;
    // Odd runs are bold and even ones plain, so neighbouring runs differ in format and Qt cannot
    // join them into one fragment. The text is the last digit of the run's number.
    QByteArray docx, odt;
    QString expected;
    for (int i = 0; i < runs; ++i) {
        const QByteArray text = QByteArray::number(i % 10);
        docx += i % 2 ? "<w:r><w:rPr><w:b/></w:rPr><w:t>" + text + "</w:t></w:r>"
                      : "<w:r><w:t>" + text + "</w:t></w:r>";
        odt += i % 2 ? "<text:span text:style-name=\"B\">" + text + "</text:span>" : text;
        expected += QString::fromLatin1(text);
    }
    // ODT has no direct bold markup in the text, so the spans refer to this style by name. The
    // plain runs stand in the paragraph itself, outside any span.
    const QByteArray boldStyle = "<style:style style:name=\"B\" style:family=\"text\">"
                                 "<style:text-properties fo:font-weight=\"bold\"/></style:style>";
    for (const auto& [name, data] :
         {std::pair{"long.docx",
                    docxOf("<w:p>" + docx + "</w:p><w:p><w:r><w:t>end</w:t></w:r></w:p>")},
          std::pair{"long.odt",
                    odtOf("<text:p>" + odt + "</text:p><text:p>end</text:p>", boldStyle)}}) {
        SCOPED_TRACE(name);
        const auto document =
            imexport::readOfficeDocument(writeFixture(QString::fromLatin1(name), data));
        ASSERT_NE(document, nullptr);
        // The short second paragraph shows that text after the long one is still read and stays a
        // paragraph of its own.
        EXPECT_EQ(paragraphsOf(*document), (QStringList{expected, QStringLiteral("end")}));
        // Adds up characters instead of counting fragments, so the result does not depend on how
        // the text is split. Each run has one character and every second one is bold: 40000.
        int bold = 0;
        for (auto it = document->begin().begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().fontWeight() == QFont::Bold)
                bold += it.fragment().length();
        EXPECT_EQ(bold, runs / 2);
    }
}

TEST_F(OfficeDocumentsTest, ListMarkersAndNoteNumbersStayInTheText)
{
    // Three list definitions: two numbered levels whose second marker includes the first, a
    // bullet, and Roman numerals that start at 4. The bullet is a private use character meant for
    // a symbol font, and the expected text has the ordinary bullet U+2022 in its place.
    const QByteArray numbering =
        "<?xml version=\"1.0\"?><w:numbering "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:abstractNum w:abstractNumId=\"0\">"
        "<w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/>"
        "<w:lvlText w:val=\"%1.\"/></w:lvl>"
        "<w:lvl w:ilvl=\"1\"><w:start w:val=\"1\"/><w:numFmt w:val=\"lowerLetter\"/>"
        "<w:lvlText w:val=\"%1.%2)\"/></w:lvl></w:abstractNum>"
        "<w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/>"
        "<w:lvlText w:val=\"\xEF\x82\xB7\"/></w:lvl></w:abstractNum>"
        "<w:abstractNum w:abstractNumId=\"2\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"4\"/>"
        "<w:numFmt w:val=\"upperRoman\"/><w:lvlText w:val=\"(%1)\"/></w:lvl></w:abstractNum>"
        "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
        "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num>"
        "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"2\"/></w:num></w:numbering>";
    // Makes a list paragraph. The level counts from 0, and the list number "0" takes the paragraph
    // out of any list.
    auto item = [](const char* numId, int level, const char* text) {
        return QByteArray("<w:p><w:pPr><w:numPr><w:ilvl w:val=\"") + QByteArray::number(level) +
               "\"/><w:numId w:val=\"" + numId + "\"/></w:numPr></w:pPr><w:r><w:t>" + text +
               "</w:t></w:r></w:p>";
    };
    // After "two" the second level starts again at a, so the marker is "2.a)" and not "2.c)". The
    // note ids 7 and 3 are out of order because the numbers shown must come from the order in the
    // text: 1, 2, and a separate Roman count for the endnote.
    const QByteArray docx =
        docxOf(item("1", 0, "one") + item("1", 1, "one a") + item("1", 1, "one b") +
                   item("1", 0, "two") + item("1", 1, "two a") + item("2", 0, "dot") +
                   item("3", 0, "roman") + item("0", 0, "no list") +
                   "<w:p><w:r><w:t>Said</w:t></w:r><w:r><w:footnoteReference w:id=\"7\"/></w:r>"
                   "<w:r><w:t> twice</w:t></w:r><w:r><w:footnoteReference w:id=\"3\"/></w:r>"
                   "<w:r><w:endnoteReference w:id=\"2\"/></w:r></w:p>",
               {{QStringLiteral("word/numbering.xml"), numbering}});

    // Level 1 counts from 3 between brackets, and level 2 has a dash. Levels start at 1 here,
    // unlike in DOCX.
    const QByteArray listStyles =
        "<text:list-style style:name=\"N\"><text:list-level-style-number text:level=\"1\" "
        "style:num-format=\"1\" style:num-prefix=\"[\" style:num-suffix=\"]\" "
        "text:start-value=\"3\"/><text:list-level-style-bullet text:level=\"2\" "
        "text:bullet-char=\"-\"/></text:list-style>";
    // A paragraph in the list header gets no marker, and the second paragraph of an item gets none
    // either. The nested list does not interrupt the count, so "four" is marked [4].
    const QByteArray odt = odtOf(
        "<text:list text:style-name=\"N\"><text:list-header><text:p>header</text:p>"
        "</text:list-header><text:list-item><text:p>three</text:p><text:p>more</text:p>"
        "<text:list><text:list-item><text:p>dash</text:p></text:list-item></text:list>"
        "</text:list-item><text:list-item><text:p>four</text:p></text:list-item></text:list>"
        "<text:p>Noted<text:note text:note-class=\"footnote\"><text:note-citation>1"
        "</text:note-citation><text:note-body><text:p>body</text:p></text:note-body></text:note>"
        " here<text:note text:note-class=\"endnote\"><text:note-citation>i</text:note-citation>"
        "<text:note-body><text:p>end</text:p></text:note-body></text:note></text:p>",
        listStyles);

    // Notes follow the text, each after its number as the text shows it.
    const struct {
        const char* name;
        QByteArray file;
        QStringList paragraphs;
        QString superscripts;
        // The block that holds the note references, counted from 0: after eight list paragraphs in
        // the DOCX, after five in the ODT. The DOCX has no part with note texts, so nothing
        // follows that block.
        int noteParagraph;
    } cases[] = {
        {"list.docx",
         docx,
         {"1.\tone", "1.a)\tone a", "1.b)\tone b", "2.\ttwo", "2.a)\ttwo a", "\u2022\tdot",
          "(IV)\troman", "no list", "Said1 twice2i"},
         QStringLiteral("12i"),
         8},
        {"list.odt",
         odt,
         {"header", "[3]\tthree", "more", "-\tdash", "[4]\tfour", "Noted1 herei", "1 body",
          "i end"},
         QStringLiteral("1i"),
         5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto document =
            imexport::readOfficeDocument(writeFixture(QString::fromLatin1(c.name), c.file));
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(paragraphsOf(*document), c.paragraphs);
        QString superscripts;
        // Joins the raised pieces into one string, since neighbours of equal format, such as 2 and
        // i, may share a fragment. Ordinary letters in the paragraph must not appear in it.
        for (auto it = document->findBlockByNumber(c.noteParagraph).begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().verticalAlignment() == QTextCharFormat::AlignSuperScript)
                superscripts += it.fragment().text();
        EXPECT_EQ(superscripts, c.superscripts);
    }
}

TEST_F(OfficeDocumentsTest, OlderAndOtherWordProcessorFormats)
{
    // The older format has its own namespaces and element names, such as tab-stop, footnote and
    // ordered-list. The sequence declarations before the heading must not yield a paragraph.
    const QByteArray sxwContent =
        "<?xml version=\"1.0\"?><office:document-content "
        "xmlns:office=\"http://openoffice.org/2000/office\" "
        "xmlns:style=\"http://openoffice.org/2000/style\" "
        "xmlns:text=\"http://openoffice.org/2000/text\" "
        "xmlns:fo=\"http://www.w3.org/1999/XSL/Format\" office:class=\"text\">"
        "<office:automatic-styles><style:style style:name=\"T1\" style:family=\"text\">"
        "<style:properties fo:font-weight=\"bold\"/></style:style>"
        "<style:style style:name=\"P1\" style:family=\"paragraph\">"
        "<style:properties fo:text-align=\"center\"/></style:style></office:automatic-styles>"
        "<office:body><text:sequence-decls><text:sequence-decl text:name=\"Table\"/>"
        "</text:sequence-decls><text:h text:level=\"1\">Old heading</text:h>"
        "<text:p text:style-name=\"P1\">A <text:span text:style-name=\"T1\">bold</text:span>"
        "<text:tab-stop/>word<text:footnote><text:footnote-citation>1</text:footnote-citation>"
        "<text:footnote-body><text:p>note</text:p></text:footnote-body></text:footnote></text:p>"
        "<text:ordered-list><text:list-item><text:p>first</text:p></text:list-item>"
        "<text:list-item><text:p>second</text:p></text:list-item></text:ordered-list>"
        "<text:unordered-list><text:list-item><text:p>dot</text:p></text:list-item>"
        "</text:unordered-list></office:body></office:document-content>";
    const QByteArray sxw =
        zipOf({{QStringLiteral("mimetype"), "application/vnd.sun.xml.writer"},
               {QStringLiteral("content.xml"), sxwContent},
               {QStringLiteral("meta.xml"),
                "<?xml version=\"1.0\"?><office:document-meta "
                "xmlns:office=\"http://openoffice.org/2000/office\" "
                "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><office:meta>"
                "<dc:title>Old notes</dc:title></office:meta></office:document-meta>"}});

    // Word's single-file XML form. The list marker comes ready-made in wx:t. The footnote sits
    // inside the run that refers to it: its number joins the text, while its paragraph must not
    // appear in the result.
    const QByteArray wordML =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<?mso-application progid=\"Word.Document\"?>\n"
        "<w:wordDocument xmlns:w=\"http://schemas.microsoft.com/office/word/2003/wordml\" "
        "xmlns:wx=\"http://schemas.microsoft.com/office/word/2003/auxHint\" "
        "xmlns:o=\"urn:schemas-microsoft-com:office:office\">"
        "<o:DocumentProperties><o:Title>Memo</o:Title><o:Author>Ada Writer</o:Author>"
        "<o:Company>Example Works</o:Company></o:DocumentProperties>"
        "<w:body><wx:sect><w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:t>Plain </w:t>"
        "</w:r><w:r><w:rPr><w:b/></w:rPr><w:t>bold</w:t></w:r><w:r><w:tab/><w:t>tab</w:t>"
        "</w:r></w:p><w:p><w:pPr><w:listPr><w:ilvl w:val=\"0\"/><w:ilfo w:val=\"1\"/>"
        "<wx:t wx:val=\"1.\"/></w:listPr></w:pPr><w:r><w:t>item</w:t></w:r></w:p>"
        "<w:p><w:hlink w:dest=\"https://example.org/ml\"><w:r><w:t>link</w:t></w:r></w:hlink>"
        "<w:r><w:footnote><w:p><w:r><w:t>hidden note</w:t></w:r></w:p></w:footnote></w:r>"
        "<w:r><w:br/><w:t>next</w:t></w:r></w:p></wx:sect></w:body></w:wordDocument>";

    // Two text storages, of which only the body counts; the text box must not show up. The
    // namespace addresses are made up, so the reader cannot depend on particular ones.
    const QByteArray index =
        "<?xml version=\"1.0\"?><sl:document xmlns:sl=\"urn:test:sl\" xmlns:sf=\"urn:test:sf\">"
        "<sf:text-storage sf:kind=\"textbox\"><sf:text-body><sf:p>box</sf:p></sf:text-body>"
        "</sf:text-storage><sf:text-storage sf:kind=\"body\"><sf:text-body><sf:section>"
        "<sf:layout><sf:p sf:style=\"p1\">Page <sf:span>one</sf:span><sf:tab/>x</sf:p>"
        "<sf:p>two<sf:br/>lines</sf:p></sf:layout></sf:section></sf:text-body>"
        "</sf:text-storage></sl:document>";
    // Carries the start and end markers of a JPEG around bytes that are no picture. The length of
    // 28 is 4 + 22 + 2. Since the data cannot be decoded, it has to be passed on unchanged.
    const QByteArray jpeg("\xFF\xD8\xFF\xE0 not really a picture \xFF\xD9", 28);

    // A null type or title means that the attribute must be missing: both sides of the comparison
    // then become an empty string.
    const struct {
        const char* name;
        QByteArray file;
        const char* type;
        QStringList paragraphs;
        const char* title;
    } cases[] = {
        {"old.sxw",
         sxw,
         "NSOpenDocument",
         {"Old heading", "A bold\tword1", "1\tfirst", "2\tsecond", "\u2022\tdot", "1 note"},
         "Old notes"},
        {"memo.xml",
         wordML,
         "NSWordML",
         {"Plain bold\ttab", "1.\titem", "link1\u2028next"},
         "Memo"},
        {"zipped index.pages",
         zipOf({{QStringLiteral("index.xml"), index},
                {QStringLiteral("QuickLook/Thumbnail.jpg"), jpeg}}),
         nullptr,
         {"Page one\tx", "two\u2028lines"},
         nullptr},
        {"gzipped index.pages",
         zipOf({{QStringLiteral("index.xml.gz"), gzipOf(index)}}),
         nullptr,
         {"Page one\tx", "two\u2028lines"},
         nullptr},
        {"preview only.pages",
         zipOf({{QStringLiteral("Index/Document.iwa"), QByteArray("\x00\x01\x02", 3)},
                {QStringLiteral("preview.jpg"), jpeg}}),
         nullptr,
         {"\uFFFC"},
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = writeFixture(QString::fromLatin1(c.name), c.file);
        QVariantMap attributes;
        const auto document = imexport::readOfficeDocument(file, &attributes);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(paragraphsOf(*document), c.paragraphs);
        EXPECT_EQ(attributes.value(platform::kDocumentTypeDocumentAttribute).toString(),
                  QString::fromLatin1(c.type));
        EXPECT_EQ(attributes.value(platform::kTitleDocumentAttribute).toString(),
                  QString::fromUtf8(c.title));
        // Repeats the reading through the helper, which returns the document as RTFD data in a
        // map. Here it is enough that the data is not empty.
        ZaroHelper helper;
        const auto rich = helper.attributedStringWithContentsOfFile(file);
        ASSERT_TRUE(rich.has_value());
        EXPECT_FALSE(rich->value(QStringLiteral("Rtfd")).toByteArray().isEmpty());
        const auto pictures = platform::textAttachments(*document);
        // U+FFFC is the character that stands for an embedded object. A document that consists of
        // it alone is the preview case, and there the attachment must have the very bytes of the
        // JPEG.
        if (c.paragraphs == QStringList{QStringLiteral("\uFFFC")}) {
            ASSERT_EQ(pictures.size(), 1);
            EXPECT_EQ(pictures.first().data, jpeg);
        } else {
            EXPECT_TRUE(pictures.isEmpty());
        }
    }
    // A package kept as a folder reads the same; one with neither text nor
    // picture, and a zip that merely carries the name, do not read.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("folder.pages"))));
    // The folder has to exist before this file is written into it. It holds the bare index.xml,
    // without any zip around it.
    writeFixture(QStringLiteral("folder.pages/index.xml"), index);
    const auto folder = imexport::readOfficeDocument(path(QStringLiteral("folder.pages")));
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(paragraphsOf(*folder), (QStringList{"Page one\tx", "two\u2028lines"}));
    LogCapture log;
    for (const auto& [name, data] :
         {std::pair{"empty.pages", zipOf({{QStringLiteral("Index/Document.iwa"), "x"}})},
          std::pair{"other.pages", zipOf({{QStringLiteral("readme.txt"), "x"}})}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(imexport::readOfficeDocument(writeFixture(QString::fromLatin1(name), data)),
                  nullptr);
    }
    // One line for each of the two refused files. The package in the folder was read before the
    // capture began.
    EXPECT_EQ(log.count(), 2);
}

TEST_F(OfficeDocumentsTest, BinaryWordFiles)
{
    // Characters 13, 14 and 15 in hexadecimal mark a field's start, separator and end. The
    // instruction PAGE is dropped and the result 7 stays, even though the field spreads over two
    // runs. The special U+0002 becomes the number of the footnote, so the last paragraph reads
    // "Page 7 of it1".
    const QByteArray file = wordFileOf({{QStringLiteral("Hello Word\r")},
                                        {QStringLiteral("Bold"), true},
                                        {QStringLiteral(" and caf\u00E9\tplain\r")},
                                        {QStringLiteral("Page \x13 PAGE \x14")},
                                        {QStringLiteral("7\x15 of it")},
                                        {QStringLiteral("\x02"), false, true},
                                        {QStringLiteral("\r")}});
    for (const char* name : {"letter.doc", "letter.dot"}) {
        SCOPED_TRACE(name);
        const QString path = writeFixture(QString::fromLatin1(name), file);
        EXPECT_EQ(imexport::officeFormatOfFile(path), imexport::OfficeFormat::Word);
        QVariantMap attributes;
        const auto document = imexport::readOfficeDocument(path, &attributes);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(paragraphsOf(*document),
                  (QStringList{"Hello Word", "Bold and caf\u00E9\tplain", "Page 7 of it1"}));
        const QTextBlock last = document->lastBlock();
        // end() stands behind the last fragment, so one step back gives it. The raised number
        // differs in format from the text before it and is therefore a fragment of its own.
        const auto note = --last.end();
        EXPECT_EQ(note.fragment().text(), QStringLiteral("1"));
        EXPECT_EQ(note.fragment().charFormat().verticalAlignment(),
                  QTextCharFormat::AlignSuperScript);
        EXPECT_EQ(attributes.value(platform::kDocumentTypeDocumentAttribute).toString(),
                  QStringLiteral("NSDocFormat"));
        // Through the helper's operation, as RTFD.
        ZaroHelper helper;
        const auto rich = helper.attributedStringWithContentsOfFile(path);
        ASSERT_TRUE(rich.has_value());
        EXPECT_FALSE(rich->value(QStringLiteral("Rtfd")).toByteArray().isEmpty());
        QString bold;
        // Looks at the second paragraph, where the bold run and a plain run meet. Bold that spread
        // past its run would add letters to the string.
        for (auto it = document->findBlockByNumber(1).begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().fontWeight() == QFont::Bold)
                bold += it.fragment().text();
        EXPECT_EQ(bold, QStringLiteral("Bold"));
    }
    // A compound file without a Word stream, and a damaged one, are not read.
    LogCapture log;
    // The first is a well-formed compound file with a different stream. The second ends after 3 *
    // 512 bytes, so header, FAT and directory are intact while both streams they describe are
    // gone.
    for (const auto& [name, data] :
         {std::pair{"sheet.doc", compoundFileOf({{QStringLiteral("Workbook"), "x"}})},
          std::pair{"cut.doc", file.left(1536)}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(imexport::readOfficeDocument(writeFixture(QString::fromLatin1(name), data)),
                  nullptr);
    }
    EXPECT_EQ(log.count(), 2);
}

TEST_F(OfficeDocumentsTest, TablesOfTheOpenFormatsWithTheirSpans)
{
    // A cell with the given properties and one paragraph of text. Empty properties are allowed and
    // give a plain cell.
    auto cell = [](const char* properties, const char* text) {
        return QByteArray("<w:tc><w:tcPr>") + properties + "</w:tcPr><w:p><w:r><w:t>" + text +
               "</w:t></w:r></w:p></w:tc>";
    };
    // A grid of three columns and two rows. "wide" covers two columns, "tall" both rows, and the
    // last cell only continues "tall", so its empty paragraph must not appear as a cell of its
    // own.
    const QByteArray docx = docxOf(
        "<w:p><w:r><w:t>before</w:t></w:r></w:p><w:tbl><w:tblPr><w:tblBorders><w:top w:val=\"single\" "
        "w:sz=\"8\" w:color=\"FF0000\"/><w:insideH w:val=\"single\" w:sz=\"4\"/></w:tblBorders>"
        "</w:tblPr><w:tblGrid><w:gridCol w:w=\"1440\"/><w:gridCol w:w=\"1440\"/>"
        "<w:gridCol w:w=\"2880\"/></w:tblGrid><w:tr>" +
        cell("<w:gridSpan w:val=\"2\"/>", "wide") + cell("<w:vMerge w:val=\"restart\"/>", "tall") +
        "</w:tr><w:tr>" + cell("", "a") + cell("<w:shd w:fill=\"00FF00\"/>", "b") +
        "<w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc></w:tr></w:tbl><w:p/>");
    // The same table in ODT, where covered places have elements of their own. Nothing follows the
    // table here, but QTextDocument keeps a block after a table, so the structure ends as in the
    // DOCX.
    const QByteArray odt = odtOf(
        "<text:p>before</text:p><table:table><table:table-column table:number-columns-repeated=\"3\"/>"
        "<table:table-row><table:table-cell table:number-columns-spanned=\"2\"><text:p>wide</text:p>"
        "</table:table-cell><table:covered-table-cell/><table:table-cell "
        "table:number-rows-spanned=\"2\"><text:p>tall</text:p></table:table-cell></table:table-row>"
        "<table:table-row><table:table-cell><text:p>a</text:p></table:table-cell><table:table-cell "
        "table:style-name=\"G\"><text:p>b</text:p></table:table-cell><table:covered-table-cell/>"
        "</table:table-row></table:table>",
        "<style:style style:name=\"G\" style:family=\"table-cell\"><style:table-cell-properties "
        "fo:background-color=\"#00ff00\" fo:border=\"0.5pt solid #0000ff\"/></style:style>");
    for (const auto& [name, data] : {std::pair{"spans.docx", docx}, std::pair{"spans.odt", odt}}) {
        SCOPED_TRACE(name);
        const auto document =
            imexport::readOfficeDocument(writeFixture(QString::fromLatin1(name), data));
        ASSERT_NE(document, nullptr);
        // One string serves for both formats. The braces give rows by columns; "<" is a place
        // covered from the left and "^" one covered from above.
        EXPECT_EQ(richtest::structureOf(*document),
                  QStringLiteral("before/[wide{1x2}|<|tall{2x1};a|b|^]/"));
        const QTextTable* table = richtest::tablesOf(*document).first();
        // Row 1, column 1 is the cell "b". It has its own shading in the DOCX and the style G in
        // the ODT, with the same green.
        const QTextTableCellFormat b = table->cellAt(1, 1).format().toTableCellFormat();
        EXPECT_EQ(b.background().color(), QColor(Qt::green));
        if (QLatin1String(name).endsWith(QLatin1String(".docx"))) {
            // The table's borders: its top edge above the first row, its inside ones within.
            const QTextTableCellFormat wide = table->cellAt(0, 0).format().toTableCellFormat();
            EXPECT_EQ(wide.topBorderBrush().color(), QColor(Qt::red));
            // Border widths are stored in eighths of a point and expected in pixels at 96 to the
            // inch: 8 is 1 point, or 1.333 pixels. The inner line below, with 4, is half of that.
            EXPECT_NEAR(wide.topBorder(), 8 / 8.0 * 96 / 72, 1e-9);
            EXPECT_NEAR(b.topBorder(), 4 / 8.0 * 96 / 72, 1e-9);
            QList<double> widths;
            for (const QTextLength& w : table->format().columnWidthConstraints())
                widths << w.rawValue();
            // Column widths are in twentieths of a point, so 1440 is one inch or 96 pixels, and
            // 2880 gives 192.
            EXPECT_EQ(widths, (QList<double>{96, 96, 192}));
        } else {
            // The ODT names one border for all sides of the cell, so the left edge is enough to
            // see its colour.
            EXPECT_EQ(b.leftBorderBrush().color(), QColor(Qt::blue));
        }
    }
}

TEST_F(OfficeDocumentsTest, StylesFieldsAndAlternativesOfOoxml)
{
    // Quote stands before Base, on which it is based, so a base style must be found wherever it
    // stands in the file. The default size of 22 is in half points.
    const QByteArray styles =
        "<?xml version=\"1.0\"?><w:styles "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"22\"/></w:rPr></w:rPrDefault>"
        "</w:docDefaults><w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
        "<w:name w:val=\"Normal\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Quote\"><w:basedOn w:val=\"Base\"/>"
        "<w:rPr><w:i/></w:rPr></w:style><w:style w:type=\"paragraph\" w:styleId=\"Base\">"
        "<w:pPr><w:jc w:val=\"right\"/><w:ind w:left=\"720\"/></w:pPr><w:rPr><w:b/>"
        "<w:color w:val=\"0000FF\"/></w:rPr></w:style>"
        "<w:style w:type=\"character\" w:styleId=\"Link\"><w:rPr><w:u w:val=\"single\"/></w:rPr>"
        "</w:style><w:style w:type=\"table\" w:styleId=\"Grid\"><w:tblStylePr w:type=\"firstRow\">"
        "<w:rPr><w:b/></w:rPr></w:tblStylePr></w:style></w:styles>";
    // One paragraph or table for each rule: default size, inherited style, a link made from field
    // characters, alternative content, and a table style for the first row. The words are
    // distinct, so each format can be looked up by its text.
    const QByteArray docx = docxOf(
        "<w:p><w:r><w:t>default</w:t></w:r></w:p>"
        "<w:p><w:pPr><w:pStyle w:val=\"Quote\"/></w:pPr><w:r><w:t>quoted </w:t></w:r>"
        "<w:r><w:rPr><w:b w:val=\"0\"/></w:rPr><w:t>plain</w:t></w:r></w:p>"
        "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\">"
        " HYPERLINK \"https://example.org/f\" \\l \"part\" </w:instrText></w:r><w:r><w:fldChar "
        "w:fldCharType=\"separate\"/></w:r><w:r><w:rPr><w:rStyle w:val=\"Link\"/></w:rPr>"
        "<w:t>field</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r><w:r><w:t> after</w:t>"
        "</w:r></w:p><w:p><w:r><mc:AlternateContent "
        "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"><mc:Choice "
        "Requires=\"x\"><w:t>chosen</w:t></mc:Choice><mc:Fallback><w:t>fallback</w:t>"
        "</mc:Fallback></mc:AlternateContent></w:r></w:p>"
        "<w:tbl><w:tblPr><w:tblStyle w:val=\"Grid\"/></w:tblPr><w:tr><w:tc><w:p><w:r><w:t>head"
        "</w:t></w:r></w:p></w:tc></w:tr><w:tr><w:tc><w:p><w:r><w:t>body</w:t></w:r></w:p>"
        "</w:tc></w:tr></w:tbl><w:p/>",
        {{QStringLiteral("word/styles.xml"), styles}});
    const auto document =
        imexport::readOfficeDocument(writeFixture(QStringLiteral("styles.docx"), docx));
    ASSERT_NE(document, nullptr);
    using richtest::formatOf;
    EXPECT_DOUBLE_EQ(formatOf(*document, QStringLiteral("default")).fontPointSize(), 11.0);
    // A style takes what its base has, and the text's own properties win.
    const QTextCharFormat quoted = formatOf(*document, QStringLiteral("quoted"));
    // Italic is Quote's own property; bold and blue come from Base. "plain" sits in the same
    // paragraph and turns bold off with the value 0.
    EXPECT_TRUE(quoted.fontItalic());
    EXPECT_EQ(quoted.fontWeight(), QFont::Bold);
    EXPECT_EQ(quoted.foreground().color(), QColor(Qt::blue));
    EXPECT_NE(formatOf(*document, QStringLiteral("plain")).fontWeight(), QFont::Bold);
    const QTextBlockFormat quote = richtest::blockFormatOf(*document, QStringLiteral("quoted"));
    // The mask leaves out the vertical flags, which share the same value.
    EXPECT_EQ(quote.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    // An indent of 720 twentieths of a point is half an inch, or 48 pixels.
    EXPECT_DOUBLE_EQ(quote.leftMargin(), 48.0);
    const QTextCharFormat field = formatOf(*document, QStringLiteral("field"));
    // The part given after \l is joined to the address with a "#".
    EXPECT_EQ(field.anchorHref(), QStringLiteral("https://example.org/f#part"));
    EXPECT_TRUE(field.fontUnderline());
    // The link must stop at the end of the field, so the text that follows in the same paragraph
    // has no anchor.
    EXPECT_FALSE(formatOf(*document, QStringLiteral("after")).isAnchor());
    EXPECT_FALSE(platform::plainString(*document).contains(QLatin1String("HYPERLINK")));
    // Just one of the alternatives may enter the text. With both, the same content would appear
    // twice.
    EXPECT_TRUE(platform::plainString(*document).contains(QLatin1String("chosen")));
    EXPECT_FALSE(platform::plainString(*document).contains(QLatin1String("fallback")));
    // The table style's first row is bold, its other rows not.
    EXPECT_EQ(formatOf(*document, QStringLiteral("head")).fontWeight(), QFont::Bold);
    EXPECT_NE(formatOf(*document, QStringLiteral("body")).fontWeight(), QFont::Bold);
}

TEST_F(OfficeDocumentsTest, DeepAndWideTablesAreBoundedAndLoseNoText)
{
    // Wraps the text from the inside out, so "core" ends up 100 tables deep. Each table is
    // followed by an empty paragraph, since a cell has to end with one.
    QByteArray deep = "<w:p><w:r><w:t>core</w:t></w:r></w:p>";
    for (int i = 0; i < 100; ++i)
        deep = "<w:tbl><w:tr><w:tc>" + deep + "</w:tc></w:tr></w:tbl><w:p/>";
    QByteArray wide = "<w:tbl><w:tr>";
    // One row with 500 cells. Each text has a single w and its number, so the letters can be
    // counted below.
    for (int i = 0; i < 500; ++i)
        wide += "<w:tc><w:p><w:r><w:t>w" + QByteArray::number(i) + "</w:t></w:r></w:p></w:tc>";
    wide += "</w:tr></w:tbl><w:p/>";
    for (const QByteArray& body : {deep, wide}) {
        const auto document =
            imexport::readOfficeDocument(writeFixture(QStringLiteral("big.docx"), docxOf(body)));
        ASSERT_NE(document, nullptr);
        int deepest = 0;
        for (QTextTable* table : richtest::tablesOf(*document)) {
            EXPECT_LE(table->columns(), 64);
            int depth = 0;
            // Climbs from the table to the root frame and counts the tables on the way, itself
            // included. A table that is not nested gives 1.
            for (QTextFrame* f = table; f; f = f->parentFrame())
                depth += qobject_cast<QTextTable*>(f) ? 1 : 0;
            deepest = qMax(deepest, depth);
        }
        // The deep file has 100 levels and at most 16 may remain as tables. The text of the levels
        // below has to survive without one.
        EXPECT_LE(deepest, 16);
        const QString text = platform::plainString(*document);
        EXPECT_TRUE(text.contains(QLatin1String(body == deep ? "core" : "w499")));
        // Finding w499 alone would not show a loss in the middle. Counting all 500 letters also
        // rules out that a cell beyond the 64 columns is dropped or read twice.
        if (body == wide) EXPECT_EQ(text.count(QLatin1Char('w')), 500);
    }
}
