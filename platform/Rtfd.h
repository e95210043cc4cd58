#pragma once
// RTFD: rich text with attachments.
//
// The package is a folder holding "TXT.rtf" (the text, naming each attachment
// by file name, see RtfWriter) and the attachment files beside it.
//
// The flat form is one blob of our own, for pasteboards and results that cross
// to or from the helper programs. All numbers are unsigned big-endian:
//
//   8 bytes  magic "ZaroRTFD"
//   4 bytes  version, 1
//   4 bytes  number of entries N (1 to 65536)
//   N times: 4 bytes  length L of the name (1 to 4096)
//            L bytes  the name, UTF-8: a relative path of '/'-separated
//                     components, none empty, "." or ".."; unique
//            8 bytes  length D of the file
//            D bytes  the file
//
// The first entry is "TXT.rtf"; nothing follows the last entry. Any other
// shape is damage: reading gives false and a log line.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

class QTextDocument;

namespace platform {

class Rtfd {
public:
    struct Entry {
        QString name;
        QByteArray data;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    static inline const QString kTextFileName = QStringLiteral("TXT.rtf");

    // A folder holding "TXT.rtf".
    static bool isPackage(const QString& path);
    // Reads the package into document; the text and the attachments are read
    // only from inside the folder (no absolute names, no "..", no links leading
    // out: a text that does leads to false and a log line). A missing
    // attachment is left out with a log line. The attributes get "DocumentType"
    // "NSRTFD".
    static bool readPackage(const QString& path, QTextDocument* document,
                            QVariantMap* documentAttributes = nullptr);
    // Writes the package at path (never half a package: it is built beside and
    // moved into place). An existing file or package there is replaced; any
    // other folder is left alone and the write fails.
    static bool writePackage(const QTextDocument& document, const QVariantMap& documentAttributes,
                             const QString& path);

    static bool isFlatData(const QByteArray& data);
    static QByteArray flatData(const QTextDocument& document,
                               const QVariantMap& documentAttributes = {});
    // Reads flat RTFD, or plain RTF (which is RTFD without attachments).
    static bool readData(const QByteArray& data, QTextDocument* document,
                         QVariantMap* documentAttributes = nullptr);

    // The entries of flat data, "TXT.rtf" first; empty (and a log line) when damaged.
    static QList<Entry> entriesOfFlatData(const QByteArray& data);
    // Flat data of entries; empty when the first is not "TXT.rtf" or a name is bad.
    static QByteArray flatDataOfEntries(const QList<Entry>& entries);
    // True for a name that may stand in a package: see the flat form's rules.
    static bool isSafeEntryName(const QString& name);
};

} // namespace platform
