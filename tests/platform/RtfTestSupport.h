#pragma once
// Helpers shared by the rich-text tests.

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>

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

} // namespace richtest
