// Binary Word files (.doc, .dot) through libwv: the text by paragraph with
// its character formats, tables, lists, links, inline pictures and notes.

#include "ZaroHelper/imexport/OfficeDocumentsPrivate.h"

#include "platform/AttributedString.h"

#include <QtCore/QFile>
#include <QtCore/QtEndian>
#include <QtGui/QTextBlockFormat>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>
#include <wv.h>

#include <cstring>
#include <iterator>
#include <mutex>

namespace imexport::office {
namespace {

constexpr double kTwipsPerUnit = 15.0;

void initWordLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        gsf_init();
        wvInit();
    });
}

// Word's sixteen colours of borders and shading.
QColor wordColor(int ico)
{
    static const QRgb colors[] = {0x000000, 0x000000, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFF00FF,
                                  0xFF0000, 0xFFFF00, 0xFFFFFF, 0x000080, 0x008080, 0x008000,
                                  0x800080, 0x800000, 0x808000, 0x808080, 0xC0C0C0};
    return ico > 0 && ico < int(std::size(colors)) ? QColor::fromRgb(colors[ico]) : QColor();
}

NumberFormat numberFormatOf(int nfc)
{
    switch (nfc) {
    case 1:
        return NumberFormat::UpperRoman;
    case 2:
        return NumberFormat::LowerRoman;
    case 3:
        return NumberFormat::UpperLetter;
    case 4:
        return NumberFormat::LowerLetter;
    case 23:
        return NumberFormat::Bullet;
    case 255:
        return NumberFormat::None;
    default:
        return NumberFormat::Decimal;
    }
}

// --- Pictures of the data stream ------------------------------------------------------

quint16 u16(const QByteArray& b, qsizetype at)
{
    return at + 2 <= b.size() ? qFromLittleEndian<quint16>(b.constData() + at) : 0;
}
quint32 u32(const QByteArray& b, qsizetype at)
{
    return at + 4 <= b.size() ? qFromLittleEndian<quint32>(b.constData() + at) : 0;
}

// A device-independent bitmap as a BMP file.
QByteArray bmpOfDib(const QByteArray& dib)
{
    if (dib.size() < 40) return QByteArray();
    const quint32 header = u32(dib, 0);
    const quint16 bits = u16(dib, 14);
    const quint32 compression = u32(dib, 16);
    quint32 colors = u32(dib, 32);
    if (colors == 0 && bits <= 8) colors = 1u << bits;
    const quint32 offset = 14 + header + colors * 4 + (compression == 3 ? 12 : 0);
    QByteArray bmp("BM");
    bmp.resize(14);
    qToLittleEndian<quint32>(quint32(14 + dib.size()), bmp.data() + 2);
    qToLittleEndian<quint32>(0, bmp.data() + 6);
    qToLittleEndian<quint32>(offset, bmp.data() + 10);
    return bmp + dib;
}

struct Picture {
    QByteArray data;
    QString fileName;
};

// The first picture of a drawing's records (OfficeArt): its bytes and a name
// by its kind.
Picture pictureOfRecords(const QByteArray& b, qsizetype at, qsizetype end, int depth = 0)
{
    while (at + 8 <= end && depth < 16) {
        const quint16 verInstance = u16(b, at);
        const quint16 type = u16(b, at + 2);
        const qsizetype length = u32(b, at + 4);
        const qsizetype body = at + 8;
        const qsizetype next = qMin(end, body + length);
        const int instance = verInstance >> 4;
        if ((verInstance & 0xF) == 0xF) {
            Picture p = pictureOfRecords(b, body, next, depth + 1);
            if (!p.data.isEmpty()) return p;
        } else if (type == 0xF007) {
            // A store entry: its own header and name, then the picture's record.
            const int nameLength = body + 33 < b.size() ? quint8(b.at(body + 33)) : 0;
            Picture p = pictureOfRecords(b, body + 36 + nameLength, next, depth + 1);
            if (!p.data.isEmpty()) return p;
        } else if (type >= 0xF018 && type <= 0xF117) {
            const int uids = instance & 1 ? 32 : 16;
            if (type == 0xF01A || type == 0xF01B || type == 0xF01C) {
                // A metafile: its header gives the size unpacked and the compression.
                const qsizetype header = body + uids;
                const quint32 size = u32(b, header);
                const bool deflated = header + 33 < b.size() && b.at(header + 32) == 0;
                QByteArray data = b.mid(header + 34, next - header - 34);
                if (deflated) {
                    QByteArray prefixed(4, '\0');
                    qToBigEndian<quint32>(size, prefixed.data());
                    data = qUncompress(prefixed + data);
                }
                const char* suffix = type == 0xF01A ? "emf" : type == 0xF01B ? "wmf" : "pict";
                return {data, QStringLiteral("Picture.") + QLatin1String(suffix)};
            }
            QByteArray data = b.mid(body + uids + 1, next - body - uids - 1);
            if (type == 0xF01F) return {bmpOfDib(data), QStringLiteral("Picture.bmp")};
            const char* suffix = type == 0xF01E ? "png" : type == 0xF029 ? "tiff" : "jpg";
            return {data, QStringLiteral("Picture.") + QLatin1String(suffix)};
        }
        at = next;
    }
    return {};
}

// The pictures of the drawings placed on the page: the store of pictures
// and which of them each shape shows.
struct DrawingStore {
    std::vector<QByteArray> pictures; // by index - 1: the picture's record
    QHash<quint32, quint32> pictureOfShape;
    std::vector<std::pair<quint32, FSPA>> anchors; // by character position

    void scan(const QByteArray& b, qsizetype at, qsizetype end, wvStream* document, int depth = 0)
    {
        while (at + 8 <= end && depth < 16) {
            const quint16 verInstance = u16(b, at);
            const quint16 type = u16(b, at + 2);
            const qsizetype body = at + 8;
            const qsizetype next = qMin(end, body + qsizetype(u32(b, at + 4)));
            if (type == 0xF004) {
                shape(b, body, next);
            } else if ((verInstance & 0xF) == 0xF) {
                scan(b, body, next, document, depth + 1);
            } else if (type == 0xF007) {
                const int nameLength = body + 33 < b.size() ? quint8(b.at(body + 33)) : 0;
                const qsizetype embedded = body + 36 + nameLength;
                QByteArray record;
                if (embedded + 8 <= next) {
                    record = b.mid(embedded, next - embedded);
                } else if (document) {
                    // Kept in the document's own stream.
                    const quint32 size = u32(b, body + 20), offset = u32(b, body + 28);
                    if (size >= 8 && size < quint32(kMaxOfficeMemberSize)) {
                        record.resize(size);
                        wvStream_goto(document, long(offset));
                        if (wvStream_read(record.data(), 1, size, document) != size) record.clear();
                    }
                }
                pictures.push_back(record);
            }
            at = next;
        }
    }

    void shape(const QByteArray& b, qsizetype at, qsizetype end)
    {
        quint32 spid = 0, picture = 0;
        while (at + 8 <= end) {
            const quint16 verInstance = u16(b, at);
            const quint16 type = u16(b, at + 2);
            const qsizetype body = at + 8;
            const qsizetype next = qMin(end, body + qsizetype(u32(b, at + 4)));
            if (type == 0xF00A) {
                spid = u32(b, body);
            } else if (type == 0xF00B || type == 0xF122) {
                const int count = verInstance >> 4;
                for (int i = 0; i < count && body + 6 * i + 6 <= next; ++i)
                    if ((u16(b, body + 6 * i) & 0x3FFF) == 0x0104)
                        picture = u32(b, body + 6 * i + 2);
            }
            at = next;
        }
        if (spid != 0 && picture != 0) pictureOfShape.insert(spid, picture);
    }

    // The picture the drawing anchored at the character position shows, and its size.
    Picture pictureAt(quint32 cp, QSizeF* size) const
    {
        for (const auto& [position, anchor] : anchors) {
            if (position != cp) continue;
            const quint32 index = pictureOfShape.value(anchor.spid);
            if (index == 0 || index > pictures.size()) return {};
            const QByteArray& record = pictures[index - 1];
            *size = QSizeF((anchor.xaRight - anchor.xaLeft) / kTwipsPerUnit,
                           (anchor.yaBottom - anchor.yaTop) / kTwipsPerUnit);
            return pictureOfRecords(record, 0, record.size());
        }
        return {};
    }
};

// Keeps a stream's place: the library reads on from where it was.
class StreamPlace {
public:
    explicit StreamPlace(wvStream* stream)
        : m_stream(stream), m_at(stream ? wvStream_tell(stream) : 0)
    {
    }
    ~StreamPlace()
    {
        if (m_stream) wvStream_goto(m_stream, long(m_at));
    }
    StreamPlace(const StreamPlace&) = delete;
    StreamPlace& operator=(const StreamPlace&) = delete;

private:
    wvStream* m_stream;
    U32 m_at;
};

DrawingStore drawingStoreOf(wvParseStruct* ps)
{
    const StreamPlace table(ps->tablefd), document(ps->mainfd);
    DrawingStore store;
    const FIB& fib = ps->fib;
    if (ps->tablefd && fib.lcbDggInfo > 0 && fib.lcbDggInfo < quint32(kMaxOfficeMemberSize)) {
        QByteArray info(qsizetype(fib.lcbDggInfo), '\0');
        wvStream_goto(ps->tablefd, fib.fcDggInfo);
        if (wvStream_read(info.data(), 1, fib.lcbDggInfo, ps->tablefd) == fib.lcbDggInfo) {
            // The store of pictures, then the drawings of the text and of the
            // headers, each after a byte that says which.
            qsizetype at = 0;
            for (bool first = true; at + 8 <= info.size(); first = false) {
                if (!first) ++at;
                const qsizetype end = qMin(info.size(), at + 8 + qsizetype(u32(info, at + 4)));
                store.scan(info, at, end, ps->mainfd);
                at = end;
            }
        }
    }
    FSPA* anchors = nullptr;
    U32* positions = nullptr;
    U32 count = 0;
    if (ps->tablefd && fib.lcbPlcspaMom > 0 &&
        wvGetFSPA_PLCF(&anchors, &positions, &count, fib.fcPlcspaMom, fib.lcbPlcspaMom,
                       ps->tablefd) == 0) {
        for (U32 i = 0; i < count; ++i)
            store.anchors.emplace_back(positions[i], anchors[i]);
    }
    wvFree(anchors);
    wvFree(positions);
    return store;
}

// What one paragraph-run callback and the next share: text by paragraph,
// with the character formats the library reports.
struct WordReading {
    wvParseStruct* ps = nullptr;
    DocumentBuilder* builder = nullptr;
    QTextCharFormat format;
    struct Field {
        QString instruction;
        bool result = false;
        QString href;
        int pictures = 0;
        Picture drawn; // a drawing in its result, kept unless a picture follows
        QSizeF drawnSize;
        bool missing = false; // a picture of it could not be read
    };
    QList<Field> fields;
    int footnotes = 0;
    int notes = 0;         // marks of the notes themselves, after the text
    bool spaceDue = false; // after a note's own mark
    QString pending;       // text of the current format, inserted in one piece

    // Tables.
    bool inTable = false;
    bool rowEnded = false;  // the next paragraph of the table begins a row
    bool cellEnded = false; // the next paragraph begins a cell
    bool rowEndParagraph = false;
    int cell = 0;
    TAP tap{};

    // Lists: counters by list and level, and the number of each list.
    QHash<quint32, QList<int>> counters;
    QHash<quint32, int> listNumbers;

    std::optional<DrawingStore> drawings;

    // Headers, annotations and text boxes follow the text and its notes:
    // they are no part of it.
    bool isLeftOut(quint32 cp) const
    {
        const FIB& f = ps->fib;
        const qint64 notes = qint64(f.ccpText) + qMax(0, f.ccpFtn);
        const qint64 endnotes = notes + qMax(0, f.ccpHdr) + qMax(0, f.ccpMcr) + qMax(0, f.ccpAtn);
        return (cp >= notes && cp < endnotes) || cp >= endnotes + qMax(0, f.ccpEdn);
    }

    QTextCharFormat runFormat() const
    {
        QTextCharFormat f = format;
        for (auto it = fields.crbegin(); it != fields.crend(); ++it)
            if (it->result && !it->href.isEmpty()) {
                f.setAnchor(true);
                f.setAnchorHref(it->href);
                break;
            }
        return f;
    }

    void flush()
    {
        if (!pending.isEmpty()) builder->insert(pending, runFormat());
        pending.clear();
    }

    void insertPicture(const Picture& picture, const QSizeF& size)
    {
        if (picture.data.isEmpty()) return;
        flush();
        builder->insertAttachment(picture.fileName, picture.data, size, runFormat());
    }

    void character(char16_t c)
    {
        if (builder->full() || isLeftOut(ps->currentcp)) return;
        switch (c) {
        case 0x13: // field begin: the instruction follows
            flush();
            fields.append(Field());
            return;
        case 0x14: // field separator: the result follows
            flush();
            if (!fields.isEmpty()) {
                fields.last().result = true;
                fields.last().href = hyperlinkOfInstruction(fields.last().instruction);
            }
            return;
        case 0x15:
            flush();
            if (!fields.isEmpty()) {
                const Field field = fields.takeLast();
                if (field.pictures == 0 && !field.drawn.data.isEmpty())
                    insertPicture(field.drawn, field.drawnSize);
                else if (field.pictures == 0 && field.missing)
                    builder->omit(kOmittedDrawings);
            }
            return;
        default:
            break;
        }
        if (!fields.isEmpty() && !fields.last().result) {
            if (c >= 0x20) fields.last().instruction += QChar(c);
            return;
        }
        if (spaceDue) {
            spaceDue = false;
            if (c != ' ' && c != '\t') pending += QLatin1Char(' ');
        }
        switch (c) {
        case 0x0D: // paragraph ends come as elements
            return;
        case 0x07: // cell and row ends
            endCell();
            return;
        case 0x0B:
        case 0x0C:
        case 0x0E:
            pending += QChar(QChar::LineSeparator);
            return;
        case 0x1E:
            pending += QChar(0x2011);
            return;
        case 0x1F:
            pending += QChar(0x00AD);
            return;
        case 0xA0:
            pending += QChar(0x00A0);
            return;
        default:
            break;
        }
        if (c == 0x09 || c >= 0x20) pending += QChar(c);
    }

    QTextTableCellFormat cellFormat(int index) const
    {
        QTextTableCellFormat f;
        if (index < 0 || index >= tap.itcMac || index >= itcMax) return f;
        const TC& tc = tap.rgtc[index];
        const BRC* brcs[] = {&tc.brcTop, &tc.brcLeft, &tc.brcBottom, &tc.brcRight};
        for (int e = 0; e < 4; ++e) {
            const BRC& brc = *brcs[e];
            if (brc.brcType == 0 || brc.brcType == 0xFF || brc.dptLineWidth == 0) continue;
            CellBorder border;
            border.width = brc.dptLineWidth / 8.0 * 96 / 72;
            border.color = wordColor(brc.ico);
            border.style = brc.brcType == 3   ? QTextFrameFormat::BorderStyle_Double
                           : brc.brcType == 6 ? QTextFrameFormat::BorderStyle_Dotted
                           : brc.brcType == 7 ? QTextFrameFormat::BorderStyle_Dashed
                                              : QTextFrameFormat::BorderStyle_Solid;
            setCellBorder(f, CellEdge(e), border);
        }
        const double gap = qBound(0, int(tap.dxaGapHalf), 31680) / kTwipsPerUnit;
        setCellPadding(f, CellEdge::Left, gap);
        setCellPadding(f, CellEdge::Right, gap);
        const SHD& shd = tap.rgshd[index];
        if (shd.ipat == 0 && wordColor(shd.icoBack).isValid())
            f.setBackground(wordColor(shd.icoBack));
        if (tc.vertAlign == 1)
            f.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        else if (tc.vertAlign == 2)
            f.setVerticalAlignment(QTextCharFormat::AlignBottom);
        return f;
    }

    void endCell()
    {
        flush();
        if (!inTable) {
            pending += QLatin1Char('\t');
            return;
        }
        if (rowEndParagraph) {
            rowEnded = true;
            return;
        }
        const bool continues = cell < tap.itcMac && cell < itcMax && tap.rgtc[cell].fVertMerge &&
                               !tap.rgtc[cell].fVertRestart;
        builder->endCell(continues);
        ++cell;
        cellEnded = true;
    }

    void paragraph(const PAP& pap)
    {
        flush();
        if (isLeftOut(ps->currentcp)) return;
        if (pap.fInTable <= 0 && inTable) {
            builder->endTable();
            inTable = false;
        }
        rowEndParagraph = false;
        if (pap.fInTable > 0) {
            tap = pap.ptap;
            if (!inTable) {
                QList<double> widths;
                for (int i = 0; i < tap.itcMac && i < itcMax; ++i)
                    widths.append((tap.rgdxaCenter[i + 1] - tap.rgdxaCenter[i]) / kTwipsPerUnit);
                builder->beginTable(widths, tap.jc == 1   ? Qt::AlignHCenter
                                            : tap.jc == 2 ? Qt::AlignRight
                                                          : Qt::AlignLeft);
                inTable = true;
                rowEnded = true;
            }
            if (pap.fTtp) {
                rowEndParagraph = true; // holds the row's end, no text
                return;
            }
            if (rowEnded) {
                builder->beginRow();
                rowEnded = false;
                cell = 0;
                cellEnded = true;
            }
            if (cellEnded) {
                builder->beginCell(cell, 1, cellFormat(cell));
                cellEnded = false;
            }
        }
        QTextBlockFormat block;
        if (pap.jc == 1)
            block.setAlignment(Qt::AlignHCenter);
        else if (pap.jc == 2)
            block.setAlignment(Qt::AlignRight);
        else if (pap.jc == 3)
            block.setAlignment(Qt::AlignJustify);
        if (pap.dxaLeft != 0)
            block.setLeftMargin(qBound(-31680, pap.dxaLeft, 31680) / kTwipsPerUnit);
        if (pap.dxaLeft1 != 0)
            block.setTextIndent(qBound(-31680, pap.dxaLeft1, 31680) / kTwipsPerUnit);
        const QString marker = listMarker(pap, block);
        builder->startParagraph(block);
        if (!marker.isEmpty()) builder->insertMarker(marker + QLatin1Char('\t'), format);
    }

    // The marker of a list paragraph, with its list in the block format.
    QString listMarker(const PAP& pap, QTextBlockFormat& block)
    {
        if (pap.ilfo <= 0 || quint32(pap.ilfo) > ps->nolfo || !ps->lfo) return QString();
        const LFO& lfo = ps->lfo[pap.ilfo - 1];
        LST* lst = wvSearchLST(lfo.lsid, ps->lst, ps->noofLST);
        const int level = qBound(0, int(pap.ilvl), 8);
        if (!lst || !lst->lvl) return QString();
        const int levels = lst->lstf.fSimpleList ? 1 : 9;
        if (level >= levels) return QString();
        QList<int>& counts = counters[lfo.lsid];
        counts.resize(9);
        auto startOf = [&](int k) { return int(lst->lvl[k].lvlf.iStartAt); };
        counts[level] = counts[level] > 0 ? counts[level] + 1 : qMax(0, startOf(level));
        for (int deeper = level + 1; deeper < 9; ++deeper)
            counts[deeper] = 0;
        const LVL& lvl = lst->lvl[level];
        ListLevel own;
        own.format = numberFormatOf(lvl.lvlf.nfc);
        own.start = startOf(level);
        QString text;
        if (lvl.numbertext)
            for (int i = 1; i <= int(lvl.numbertext[0]) && i < 64; ++i)
                text += QChar(char16_t(lvl.numbertext[i]));
        own.text = text;
        int& number = listNumbers[lfo.lsid];
        if (number == 0) number = int(listNumbers.size());
        setListFormat(block, own, level, number);
        if (own.format == NumberFormat::Bullet) return bulletText(text);
        // The text holds the numbers of the levels as the characters 0 to 8.
        QString marker;
        for (const QChar ch : std::as_const(text)) {
            const int k = ch.unicode();
            if (k < levels)
                marker +=
                    formatNumber(qMax(counts[k], startOf(k)), numberFormatOf(lst->lvl[k].lvlf.nfc));
            else
                marker += ch;
        }
        return marker;
    }
};

WordReading* readingOf(wvParseStruct* ps)
{
    return static_cast<WordReading*>(ps->userData);
}

int wordCharacter(wvParseStruct* ps, U16 c, U8 chartype, U16 lid)
{
    // An eight-bit character in the code page of its language.
    readingOf(ps)->character(chartype ? char16_t(wvHandleCodePage(c, lid)) : char16_t(c));
    return 0;
}

int wordSpecialCharacter(wvParseStruct* ps, U16 c, CHP* chp)
{
    WordReading* r = readingOf(ps);
    if (r->isLeftOut(ps->currentcp)) return 0;
    if (c >= 0x13 && c <= 0x15) {
        r->character(char16_t(c));
        return 0;
    }
    if (!r->fields.isEmpty() && !r->fields.last().result) return 0;
    if (c == 0x02) { // an automatically numbered note's mark
        r->flush();
        // After the text come the notes: each begins with its own mark.
        const bool inNotes = ps->currentcp >= ps->fib.ccpText;
        r->builder->insert(QString::number(inNotes ? ++r->notes : ++r->footnotes),
                           superscript(r->format));
        r->spaceDue = inNotes;
    } else if (c == 0x01 && chp && ps->data) {
        if (chp->fOle2) {
            r->builder->omit(kOmittedObjects);
            return 0;
        }
        // A picture inline: its header and drawing records in the data stream.
        const StreamPlace place(ps->data);
        wvStream_goto(ps->data, chp->fcPic_fcObj_lTagObj);
        char head[8];
        if (wvStream_read(head, 1, 8, ps->data) != 8) return 0;
        const quint32 lcb = qFromLittleEndian<quint32>(head);
        const quint16 header = qFromLittleEndian<quint16>(head + 4);
        if (lcb < header || lcb > quint32(kMaxOfficeMemberSize) || header < 0x44) return 0;
        QByteArray bytes(qsizetype(lcb), '\0');
        std::memcpy(bytes.data(), head, 8);
        wvStream_read(bytes.data() + 8, 1, lcb - 8, ps->data);
        qsizetype at = header;
        if (u16(bytes, 6) == 0x66) at += 1 + quint8(bytes.at(header)); // the picture's name
        const Picture picture = pictureOfRecords(bytes, at, bytes.size());
        if (picture.data.isEmpty()) {
            // In a field a drawing before it may show the picture.
            if (r->fields.isEmpty())
                r->builder->omit(kOmittedDrawings);
            else
                r->fields.last().missing = true;
            return 0;
        }
        const int scaleX = u16(bytes, 0x20), scaleY = u16(bytes, 0x22);
        QSizeF size(qint16(u16(bytes, 0x1C)) / kTwipsPerUnit,
                    qint16(u16(bytes, 0x1E)) / kTwipsPerUnit);
        if (scaleX > 0 && scaleY > 0)
            size = QSizeF(size.width() * scaleX / 1000.0, size.height() * scaleY / 1000.0);
        r->insertPicture(picture, size.isValid() && !size.isEmpty() ? size : QSizeF());
        if (!r->fields.isEmpty()) ++r->fields.last().pictures;
    } else if (c == 0x08) {
        // A drawing placed on the page: the picture it shows.
        if (!r->drawings) r->drawings = drawingStoreOf(ps);
        QSizeF size;
        const Picture picture = r->drawings->pictureAt(ps->currentcp, &size);
        if (picture.data.isEmpty()) {
            // In a field the drawing may stand for a picture that follows inline.
            if (r->fields.isEmpty()) r->builder->omit(kOmittedDrawings);
        } else if (!r->fields.isEmpty()) {
            r->fields.last().drawn = picture;
            r->fields.last().drawnSize = size;
        } else {
            r->insertPicture(picture, size);
        }
    }
    return 0;
}

int wordElement(wvParseStruct* ps, wvTag tag, void* props, int)
{
    WordReading* r = readingOf(ps);
    switch (tag) {
    case PARABEGIN:
        if (props) r->paragraph(*static_cast<const PAP*>(props));
        break;
    case PARAEND:
        r->flush();
        break;
    case CHARPROPBEGIN: {
        r->flush();
        const CHP* chp = static_cast<const CHP*>(props);
        QTextCharFormat f;
        if (chp) {
            f.setFontWeight(chp->fBold ? QFont::Bold : QFont::Normal);
            f.setFontItalic(chp->fItalic);
            f.setFontUnderline(chp->kul != 0);
            f.setFontStrikeOut(chp->fStrike || chp->fDStrike);
            if (chp->iss == 1)
                f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
            else if (chp->iss == 2)
                f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
            if (chp->hps >= 2 && chp->hps < 2000) f.setFontPointSize(chp->hps / 2.0);
        }
        r->format = f;
        break;
    }
    case CHARPROPEND:
        r->flush();
        break;
    default:
        break;
    }
    return 0;
}

int wordDocument(wvParseStruct*, wvTag)
{
    return 0;
}

} // namespace

bool hasWordStream(const QString& path)
{
    initWordLibraries();
    const QByteArray name = QFile::encodeName(path);
    GsfInput* input = gsf_input_stdio_new(name.constData(), nullptr);
    if (!input) return false;
    GsfInfile* ole = gsf_infile_msole_new(input, nullptr);
    g_object_unref(input);
    if (!ole) return false;
    GsfInput* stream = gsf_infile_child_by_name(ole, "WordDocument");
    const bool found = stream != nullptr;
    if (stream) g_object_unref(stream);
    g_object_unref(ole);
    return found;
}

bool readWordBinary(const QString& path, DocumentBuilder& builder, QString* error)
{
    initWordLibraries();
    // The library keeps state of its own while it reads.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    wvParseStruct ps;
    std::memset(&ps, 0, sizeof ps);
    QByteArray name = QFile::encodeName(path);
    const int ret = wvInitParser(&ps, name.data());
    if (ret != 0) {
        *error = (ret & 0x8000) ? QStringLiteral("it is protected by a password")
                 : ret == 4     ? QStringLiteral("it is no Word document")
                                : QStringLiteral("its Word streams cannot be read (%1)").arg(ret);
        wvOLEFree(&ps);
        return false;
    }
    WordReading reading;
    reading.ps = &ps;
    reading.builder = &builder;
    ps.userData = &reading;
    wvSetElementHandler(&ps, wordElement);
    wvSetDocumentHandler(&ps, wordDocument);
    wvSetCharHandler(&ps, wordCharacter);
    wvSetSpecialCharHandler(&ps, wordSpecialCharacter);
    wvDecodeSimple(&ps, Dmain);
    reading.flush();
    const FIB& fib = ps.fib;
    if (fib.ccpHdr > 0) builder.omit(kOmittedHeaders);
    if (fib.ccpAtn > 0) builder.omit(kOmittedComments);
    if (fib.ccpTxbx > 0 || fib.ccpHdrTxbx > 0) builder.omit(kOmittedTextBoxes);
    if (reading.inTable) builder.endTable();
    wvOLEFree(&ps);
    return true;
}

} // namespace imexport::office
