#pragma once
// Pasteboards: named stores of one item offered in several types, each type
// holding data, a string or a property list, or promised and made on demand
// by a provider.
//
// The general pasteboard is the system clipboard (QClipboard); every other
// pasteboard lives in memory, process-wide by name, or private to its owner
// (drags and tests). Types are the pasteboard type names below; at the
// clipboard and in drags each maps to a MIME type (mimeTypeForType), so other
// programs read plain text, HTML, URLs and pictures, and contents put on the
// clipboard by other programs read back under our names (a picture Qt holds
// decoded as PNG). Qt's own widgets also find PNG and TIFF contents decoded.
//
// Declaring types replaces the contents and starts a new change count; a
// type can be written only once declared. Pasteboards belong to the main
// thread.

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <functional>
#include <memory>

class QMimeData;

// --- Type names -------------------------------------------------------------
// Process-wide constants; other programs and modules import them by name.

// The platform's own types.
inline const QString NSStringPboardType = QStringLiteral("NSStringPboardType");
inline const QString NSURLPboardType = QStringLiteral("NSURLPboardType");
inline const QString NSTIFFPboardType = QStringLiteral("NSTIFFPboardType");
inline const QString NSRTFPboardType = QStringLiteral("NSRTFPboardType");
inline const QString NSRTFDPboardType = QStringLiteral("NSRTFDPboardType");
inline const QString NSHTMLPboardType = QStringLiteral("NSHTMLPboardType");
inline const QString NSTabularTextPboardType = QStringLiteral("NSTabularTextPboardType");
inline const QString NSPICTPboardType = QStringLiteral("NSPICTPboardType");
inline const QString NSPDFPboardType = QStringLiteral("NSPDFPboardType");
inline const QString NSPostScriptPboardType = QStringLiteral("NSPostScriptPboardType");
inline const QString NSVCardPboardType = QStringLiteral("NSVCardPboardType");

// Types the platform does not name itself.
// A property list: [[link, ...], [title, ...]].
inline const QString WebURLsWithTitlesPboardType = QStringLiteral("WebURLsWithTitlesPboardType");
// The classic flavours 'url ' (a link as text) and 'urln' (its title).
inline const QString CorePasteboardFlavorTypeURL =
    QStringLiteral("CorePasteboardFlavorType 0x75726C20");
inline const QString CorePasteboardFlavorTypeURLName =
    QStringLiteral("CorePasteboardFlavorType 0x75726C6E");
inline const QString AppleWebArchivePasteboardType =
    QStringLiteral("Apple Web Archive pasteboard type");
inline const QString ApplePNGPasteboardType = QStringLiteral("Apple PNG pasteboard type");
// Clippings passed by the web-agent application.
inline const QString TarnwickPboardType = QStringLiteral("TarnwickPboardType");

namespace platform {

// A QMimeData of the program's own that wraps a pasteboard's MIME data
// (createMimeData) to add formats answers the wrapped one here; reading it
// as a pasteboard (pasteboardWithMimeData) then shares the pasteboard's
// contents, lazy types unresolved, instead of reading every format.
class PasteboardMimeDataHolder {
public:
    virtual ~PasteboardMimeDataHolder() = default;
    virtual const QMimeData* pasteboardMimeData() const = 0;
};

class Pasteboard {
public:
    // Called for a declared type that holds nothing yet, when its contents are
    // asked for; it writes them with setData/setString/setPropertyList (or
    // leaves the type empty).
    using DataProvider = std::function<void(Pasteboard& pasteboard, const QString& type)>;

    // Names of the standard pasteboards.
    static const QString generalPasteboardName; // the clipboard
    static const QString findPasteboardName;
    static const QString dragPasteboardName;

    // The clipboard.
    static Pasteboard* generalPasteboard();
    // The process-wide pasteboard of that name (the general name gives the
    // clipboard); created on first use, never freed. Null for an empty name.
    static Pasteboard* pasteboardWithName(const QString& name);
    // A new process-wide pasteboard under a name no other one has.
    static Pasteboard* pasteboardWithUniqueName();

    // A private pasteboard in memory.
    explicit Pasteboard(const QString& name = QString());
    ~Pasteboard();
    Pasteboard(const Pasteboard&) = delete;
    Pasteboard& operator=(const Pasteboard&) = delete;

    QString name() const;
    // Whether this is the clipboard.
    bool isGeneral() const;

    // Replaces the contents by nothing but these types (duplicates and empty
    // names dropped), to be written now or by provider. Returns the new
    // change count.
    qint64 declareTypes(const QStringList& types, DataProvider provider = {});
    // Adds types to the current contents; 0 when the contents belong to
    // another program (the clipboard) or nothing was declared.
    qint64 addTypes(const QStringList& types, DataProvider provider = {});
    // Empties the pasteboard; returns the new change count.
    qint64 clearContents();
    // Grows with every declaration, here or, for the clipboard, anywhere.
    qint64 changeCount() const;

    // The types offered, in the order they were declared.
    QStringList types() const;
    // The first of types that is offered, or null.
    QString availableTypeFromArray(const QStringList& types) const;

    // False when type is not declared (or the contents belong to another
    // program), and for a value a property list cannot hold.
    bool setData(const QByteArray& data, const QString& type);
    bool setString(const QString& string, const QString& type);
    bool setPropertyList(const QVariant& propertyList, const QString& type);

    // A type's contents, whatever form they were written in: strings as UTF-8
    // text, property lists in XML form. Null when the type is not offered or
    // holds nothing (a string type read from text data decodes UTF-8, or
    // UTF-16 with a byte-order mark).
    QByteArray dataForType(const QString& type);
    QString stringForType(const QString& type);
    // Data that is no property list gives null (and a log line).
    QVariant propertyListForType(const QString& type);

    // Drag and drop. A new QMimeData that offers these contents under their
    // MIME types, providers included (for QDrag, which takes ownership).
    QMimeData* createMimeData() const;
    // A private pasteboard holding what a drop (or any QMimeData) offers.
    static std::unique_ptr<Pasteboard> pasteboardWithMimeData(const QMimeData* mimeData);

    // The MIME type a pasteboard type travels as, and back: "text/plain",
    // "text/html", "text/uri-list", "image/png", "text/rtf" and so on for the
    // types that have a standard one, "application/x-zaro-..." for the rest.
    // A name that already is a MIME type (holds "/") stays itself.
    static QString mimeTypeForType(const QString& type);
    static QString typeForMimeType(const QString& mimeType);

    struct Contents;

    // A handle on contents that outlived the pasteboard that declared them.
    Pasteboard(std::shared_ptr<Contents> contents, const QString& name);

private:
    std::shared_ptr<Contents> currentContents() const;
    std::shared_ptr<Contents> ownContents() const;
    bool setValue(const QString& type, int kind, const QVariant& value);

    QString m_name;
    bool m_general = false;
    std::shared_ptr<Contents> m_contents; // in-memory pasteboards
    qint64 m_changeCount = 0;
};

} // namespace platform
