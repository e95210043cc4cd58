#pragma once
// Helpers shared by the rich-text tests.

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextFrame>
#include <QtGui/QTextTable>

#include <string>

namespace richtest {

// A small picture file in the given format ("PNG", "JPEG", "BMP").
inline QByteArray pictureBytes(const char* format = "PNG", QColor color = Qt::red,
                               QSize size = QSize(40, 20))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The character format of the character at position.
inline QTextCharFormat formatAt(const QTextDocument& document, int position)
{
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    cursor.setPosition(position);
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    return cursor.charFormat();
}

// The position of the first occurrence of text, -1 when absent.
inline int positionOf(const QTextDocument& document, const QString& text)
{
    const QTextCursor found = document.find(text);
    return found.isNull() ? -1 : found.selectionStart();
}

inline QTextCharFormat formatOf(const QTextDocument& document, const QString& text)
{
    return formatAt(document, positionOf(document, text));
}

inline QTextBlockFormat blockFormatOf(const QTextDocument& document, const QString& text)
{
    return document.findBlock(positionOf(document, text)).blockFormat();
}

// Where two texts first differ, for failure messages.
inline std::string firstDifference(const QString& a, const QString& b)
{
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a.at(i) == b.at(i))
        ++i;
    if (i == a.size() && i == b.size()) return "equal";
    auto unit = [](const QString& s, qsizetype at) {
        return at < s.size() ? QString::number(s.at(at).unicode(), 16).toStdString() : "end";
    };
    return "at " + std::to_string(i) + ": " + unit(a, i) + " vs " + unit(b, i);
}

inline bool isSevenBit(const QByteArray& bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// The structure of a frame's content, to compare in one line: paragraphs
// separated by "/", a table as "[cell|cell;cell|cell]", a cell spanning
// rows or columns followed by "{rows x columns}", and a cell of the row
// above or of the cell before as "^" or "<".
inline QString structureOf(QTextFrame::iterator it)
{
    QString out;
    bool first = true;
    for (; !it.atEnd(); ++it) {
        if (!first) out += QLatin1Char('/');
        first = false;
        QTextFrame* frame = it.currentFrame();
        QTextTable* table = qobject_cast<QTextTable*>(frame);
        if (!table) {
            out += frame ? structureOf(frame->begin()) : it.currentBlock().text();
            continue;
        }
        out += QLatin1Char('[');
        for (int r = 0; r < table->rows(); ++r) {
            if (r > 0) out += QLatin1Char(';');
            for (int c = 0; c < table->columns(); ++c) {
                if (c > 0) out += QLatin1Char('|');
                const QTextTableCell cell = table->cellAt(r, c);
                if (cell.row() != r) {
                    out += QLatin1Char('^');
                    continue;
                }
                if (cell.column() != c) {
                    out += QLatin1Char('<');
                    continue;
                }
                out += structureOf(cell.begin());
                if (cell.rowSpan() > 1 || cell.columnSpan() > 1)
                    out += QStringLiteral("{%1x%2}").arg(cell.rowSpan()).arg(cell.columnSpan());
            }
        }
        out += QLatin1Char(']');
    }
    return out;
}

inline QString structureOf(const QTextDocument& document)
{
    return structureOf(document.rootFrame()->begin());
}

// The tables of a document, outermost first, in document order.
inline QList<QTextTable*> tablesOf(const QTextDocument& document)
{
    QList<QTextTable*> tables;
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        QList<QTextFrame*> pending{frame};
        while (!pending.isEmpty()) {
            QTextFrame* f = pending.takeFirst();
            if (auto* table = qobject_cast<QTextTable*>(f)) tables.append(table);
            pending = f->childFrames() + pending;
        }
    }
    return tables;
}

} // namespace richtest
