#include "platform/Pasteboard.h"

#include "platform/Base.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QMimeData>
#include <QtCore/QMutex>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QStringDecoder>
#include <QtCore/QThread>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>

#include <exception>
#include <typeinfo>

namespace platform {

namespace {

enum ValueKind { NoValue = 0, DataValue, StringValue, PropertyListValue };

struct Value {
    int kind = NoValue;
    QVariant value;
};

} // namespace

struct Pasteboard::Contents {
    QStringList types;
    QHash<QString, Value> values;
    QHash<QString, DataProvider> providers;
    QSet<QString> providing;     // types whose provider is running
    Pasteboard* board = nullptr; // the pasteboard that declared them, while it lives
    QString boardName;
    // Contents another program put on the clipboard: read on demand.
    QPointer<QMimeData> source;
    QHash<QString, QString> sourceFormats; // type -> MIME type
};

const QString Pasteboard::generalPasteboardName = QStringLiteral("NSGeneralPboard");
const QString Pasteboard::findPasteboardName = QStringLiteral("NSFindPboard");
const QString Pasteboard::dragPasteboardName = QStringLiteral("NSDragPboard");

namespace {

struct MimeRow {
    const QString* type;
    const char* mime;
};

// Both directions; where several MIME types read as one type, the first row
// of that type is what we offer.
const MimeRow kMimeRows[] = {
    {&NSStringPboardType, "text/plain"},
    {&NSStringPboardType, "text/plain;charset=utf-8"},
    {&NSHTMLPboardType, "text/html"},
    {&NSURLPboardType, "text/uri-list"},
    {&NSRTFPboardType, "text/rtf"},
    {&NSRTFPboardType, "application/rtf"},
    {&NSTIFFPboardType, "image/tiff"},
    {&ApplePNGPasteboardType, "image/png"},
    {&NSPDFPboardType, "application/pdf"},
    {&NSPostScriptPboardType, "application/postscript"},
    {&NSVCardPboardType, "text/vcard"},
    {&NSVCardPboardType, "text/x-vcard"},
    {&NSTabularTextPboardType, "text/tab-separated-values"},
    {&NSPICTPboardType, "image/x-pict"},
    {&AppleWebArchivePasteboardType, "application/x-webarchive"},
    {&NSRTFDPboardType, "application/x-zaro-rtfd"},
    {&WebURLsWithTitlesPboardType, "application/x-zaro-urls-with-titles"},
    {&CorePasteboardFlavorTypeURL, "application/x-zaro-url"},
    {&CorePasteboardFlavorTypeURLName, "application/x-zaro-url-name"},
    {&TarnwickPboardType, "application/x-zaro-tarnwick-clipping"},
};

// The format under which Qt's widgets look for a decoded picture.
constexpr QLatin1StringView kQtImageMimeType("application/x-qt-image");

// Other names travel percent-encoded behind this prefix.
constexpr QLatin1StringView kEncodedTypePrefix("application/x-zaro-type.");

QMutex& registryMutex()
{
    static QMutex mutex;
    return mutex;
}

// Named pasteboards live as long as the process.
QHash<QString, Pasteboard*>& registry()
{
    static auto* boards = new QHash<QString, Pasteboard*>;
    return *boards;
}

qint64 s_generalChangeCount = 0;

QClipboard* clipboard()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        log(QStringLiteral("The clipboard can only be used on the main thread."));
        return nullptr;
    }
    QClipboard* cb = QGuiApplication::clipboard();
    static bool connected = false;
    if (cb && !connected) {
        connected = true;
        QObject::connect(cb, &QClipboard::dataChanged, [] { ++s_generalChangeCount; });
    }
    return cb;
}

QString decodeText(const QByteArray& bytes)
{
    if (bytes.isNull()) return QString();
    const bool utf16 = bytes.size() >= 2 && ((uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE) ||
                                             (uchar(bytes[0]) == 0xFE && uchar(bytes[1]) == 0xFF));
    QStringDecoder decoder(utf16 ? QStringConverter::Utf16 : QStringConverter::Utf8);
    QString text = decoder.decode(bytes);
    if (text.isNull()) text = emptyString; // empty data is an empty string, not nothing
    return text;
}

// The first link of a URI list (RFC 2483: CRLF-separated, "#" comments).
QString firstLinkOfUriList(const QString& list)
{
    const QStringList lines = list.split(u'\n');
    for (QString line : lines) {
        if (line.endsWith(u'\r')) line.chop(1);
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        return line;
    }
    return emptyString;
}

QByteArray dataOf(const QString& type, const Value& v)
{
    switch (v.kind) {
    case DataValue:
        return v.value.toByteArray();
    case StringValue: {
        const QString s = v.value.toString();
        if (type == NSURLPboardType)
            return s.isEmpty() ? QByteArray("") : (s + QStringLiteral("\r\n")).toUtf8();
        QByteArray bytes = s.toUtf8();
        if (bytes.isNull()) bytes = QByteArray("");
        return bytes;
    }
    case PropertyListValue:
        return PropertyList::write(v.value, PropertyList::Format::Xml);
    default:
        return QByteArray();
    }
}

QString stringOf(const QString& type, const Value& v)
{
    switch (v.kind) {
    case StringValue:
        return v.value.toString();
    case DataValue: {
        const QString text = decodeText(v.value.toByteArray());
        if (type == NSURLPboardType && !text.isNull()) return firstLinkOfUriList(text);
        return text;
    }
    case PropertyListValue:
        return v.value.typeId() == QMetaType::QString ? v.value.toString() : QString();
    default:
        return QString();
    }
}

QVariant propertyListOf(const Value& v)
{
    switch (v.kind) {
    case PropertyListValue:
        return v.value;
    case StringValue:
        return QVariant(v.value.toString());
    case DataValue:
        return PropertyList::read(v.value.toByteArray());
    default:
        return QVariant();
    }
}

QStringList cleanTypes(const QStringList& types)
{
    QStringList clean;
    for (const QString& t : types)
        if (!t.isEmpty() && !clean.contains(t)) clean.append(t);
    return clean;
}

// The type a format of someone else's QMimeData reads as; a picture Qt
// holds decoded reads as PNG.
QString typeOfForeignFormat(const QString& format)
{
    if (format == kQtImageMimeType) return ApplePNGPasteboardType;
    return Pasteboard::typeForMimeType(format);
}

QByteArray readForeignFormat(const QMimeData* mimeData, const QString& format)
{
    if (format != kQtImageMimeType) return mimeData->data(format);
    const QImage image = qvariant_cast<QImage>(mimeData->imageData());
    if (image.isNull()) return QByteArray();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return QByteArray();
    return png;
}

// Foreign contents: the types of a QMimeData's formats.
std::shared_ptr<Pasteboard::Contents> contentsOfMimeData(QMimeData* mimeData)
{
    auto contents = std::make_shared<Pasteboard::Contents>();
    contents->source = mimeData;
    for (const QString& format : mimeData->formats()) {
        const QString type = typeOfForeignFormat(format);
        if (type.isEmpty() || contents->types.contains(type)) continue;
        contents->types.append(type);
        contents->sourceFormats.insert(type, format);
    }
    return contents;
}

Value resolve(const std::shared_ptr<Pasteboard::Contents>& contents, const QString& type)
{
    if (!contents || !contents->types.contains(type)) return {};
    if (contents->source || !contents->sourceFormats.isEmpty()) {
        if (!contents->source) return {};
        const QByteArray bytes =
            readForeignFormat(contents->source, contents->sourceFormats.value(type));
        if (bytes.isNull()) return {};
        return {DataValue, bytes};
    }
    auto found = contents->values.constFind(type);
    if (found != contents->values.constEnd()) return found.value();
    const auto provider = contents->providers.value(type);
    if (!provider || contents->providing.contains(type)) return {};
    contents->providing.insert(type);
    try {
        if (contents->board) {
            provider(*contents->board, type);
        } else {
            Pasteboard handle(contents, contents->boardName);
            provider(handle, type);
        }
    } catch (const std::exception& e) {
        logException(QStringLiteral("provide data for %1").arg(type), QStringLiteral("Pasteboard"),
                     QString::fromLatin1(typeid(e).name()), QString::fromUtf8(e.what()));
    }
    contents->providing.remove(type);
    return contents->values.value(type);
}

// What the clipboard and drags see: our contents under their MIME types.
class PasteboardMimeData : public QMimeData {
public:
    explicit PasteboardMimeData(std::shared_ptr<Pasteboard::Contents> contents)
        : m_contents(std::move(contents))
    {
    }

    const std::shared_ptr<Pasteboard::Contents>& contents() const { return m_contents; }

    QStringList formats() const override
    {
        QStringList formats;
        for (const QString& type : m_contents->types)
            formats.append(Pasteboard::mimeTypeForType(type));
        return formats;
    }

    bool hasFormat(const QString& mimeType) const override
    {
        if (mimeType == kQtImageMimeType) return !pictureType().isNull();
        return m_contents->types.contains(Pasteboard::typeForMimeType(mimeType));
    }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType preferredType) const override
    {
        Q_UNUSED(preferredType); // QMimeData converts bytes to text and URLs itself
        if (mimeType == kQtImageMimeType) {
            // Qt's own widgets ask for pictures decoded.
            const QString type = pictureType();
            if (type.isNull()) return QVariant();
            const QImage image = QImage::fromData(dataOf(type, resolve(m_contents, type)));
            return image.isNull() ? QVariant() : QVariant(image);
        }
        const QString type = Pasteboard::typeForMimeType(mimeType);
        const QByteArray bytes = dataOf(type, resolve(m_contents, type));
        if (bytes.isNull()) return QVariant();
        return bytes;
    }

private:
    QString pictureType() const
    {
        for (const QString* type : {&ApplePNGPasteboardType, &NSTIFFPboardType})
            if (m_contents->types.contains(*type)) return *type;
        return QString();
    }

    std::shared_ptr<Pasteboard::Contents> m_contents;
};

const PasteboardMimeData* ourMimeData(const QMimeData* mimeData)
{
    if (auto* ours = dynamic_cast<const PasteboardMimeData*>(mimeData)) return ours;
    if (auto* holder = dynamic_cast<const PasteboardMimeDataHolder*>(mimeData))
        return dynamic_cast<const PasteboardMimeData*>(holder->pasteboardMimeData());
    return nullptr;
}

} // namespace

// --- Pasteboards ------------------------------------------------------------

Pasteboard* Pasteboard::generalPasteboard()
{
    return pasteboardWithName(generalPasteboardName);
}

Pasteboard* Pasteboard::pasteboardWithName(const QString& name)
{
    if (name.isEmpty()) return nullptr;
    QMutexLocker locker(&registryMutex());
    Pasteboard*& board = registry()[name];
    if (!board) {
        board = new Pasteboard(name);
        board->m_general = name == generalPasteboardName;
    }
    return board;
}

Pasteboard* Pasteboard::pasteboardWithUniqueName()
{
    static int counter = 0;
    QString name;
    {
        QMutexLocker locker(&registryMutex());
        do
            name = QStringLiteral("ZaroPasteboard-%1").arg(++counter);
        while (registry().contains(name));
    }
    return pasteboardWithName(name);
}

Pasteboard::Pasteboard(const QString& name) : m_name(name) {}

Pasteboard::Pasteboard(std::shared_ptr<Contents> contents, const QString& name)
    : m_name(name), m_contents(std::move(contents))
{
}

Pasteboard::~Pasteboard()
{
    if (m_contents && m_contents->board == this) m_contents->board = nullptr;
}

QString Pasteboard::name() const
{
    return m_name;
}

bool Pasteboard::isGeneral() const
{
    return m_general;
}

std::shared_ptr<Pasteboard::Contents> Pasteboard::currentContents() const
{
    if (!m_general) return m_contents;
    QClipboard* cb = clipboard();
    if (!cb) return m_contents; // no GUI: the general pasteboard lives in memory
    const QMimeData* mimeData = cb->mimeData(QClipboard::Clipboard);
    if (!mimeData) return nullptr;
    if (const PasteboardMimeData* ours = ourMimeData(mimeData)) return ours->contents();
    return contentsOfMimeData(const_cast<QMimeData*>(mimeData));
}

std::shared_ptr<Pasteboard::Contents> Pasteboard::ownContents() const
{
    if (!m_general) return m_contents;
    QClipboard* cb = clipboard();
    if (!cb) return m_contents;
    const PasteboardMimeData* ours = ourMimeData(cb->mimeData(QClipboard::Clipboard));
    return ours ? ours->contents() : nullptr;
}

qint64 Pasteboard::declareTypes(const QStringList& types, DataProvider provider)
{
    auto contents = std::make_shared<Contents>();
    contents->types = cleanTypes(types);
    if (provider)
        for (const QString& type : contents->types)
            contents->providers.insert(type, provider);
    contents->board = this;
    contents->boardName = m_name;

    if (m_general) {
        if (QClipboard* cb = clipboard()) {
            const qint64 before = s_generalChangeCount;
            cb->setMimeData(new PasteboardMimeData(contents), QClipboard::Clipboard);
            if (s_generalChangeCount == before) ++s_generalChangeCount;
            return s_generalChangeCount;
        }
    }
    if (m_contents && m_contents->board == this) m_contents->board = nullptr;
    m_contents = std::move(contents);
    return ++m_changeCount;
}

qint64 Pasteboard::addTypes(const QStringList& types, DataProvider provider)
{
    const std::shared_ptr<Contents> contents = ownContents();
    if (!contents) return 0;
    for (const QString& type : cleanTypes(types)) {
        if (!contents->types.contains(type)) contents->types.append(type);
        contents->values.remove(type);
        if (provider)
            contents->providers.insert(type, provider);
        else
            contents->providers.remove(type);
    }
    return changeCount();
}

qint64 Pasteboard::clearContents()
{
    if (m_general) {
        if (QClipboard* cb = clipboard()) {
            const qint64 before = s_generalChangeCount;
            cb->clear(QClipboard::Clipboard);
            if (s_generalChangeCount == before) ++s_generalChangeCount;
            return s_generalChangeCount;
        }
    }
    return declareTypes({});
}

qint64 Pasteboard::changeCount() const
{
    if (m_general && clipboard()) return s_generalChangeCount;
    return m_changeCount;
}

QStringList Pasteboard::types() const
{
    const std::shared_ptr<Contents> contents = currentContents();
    return contents ? contents->types : QStringList();
}

QString Pasteboard::availableTypeFromArray(const QStringList& types) const
{
    const QStringList offered = this->types();
    for (const QString& type : types)
        if (offered.contains(type)) return type;
    return QString();
}

bool Pasteboard::setValue(const QString& type, int kind, const QVariant& value)
{
    const std::shared_ptr<Contents> contents = ownContents();
    if (!contents || !contents->types.contains(type)) return false;
    contents->values.insert(type, Value{kind, value});
    return true;
}

bool Pasteboard::setData(const QByteArray& data, const QString& type)
{
    if (data.isNull()) return false;
    return setValue(type, DataValue, data);
}

bool Pasteboard::setString(const QString& string, const QString& type)
{
    if (string.isNull()) return false;
    return setValue(type, StringValue, string);
}

bool Pasteboard::setPropertyList(const QVariant& propertyList, const QString& type)
{
    QString reason;
    if (!propertyList.isValid() || !PropertyList::canWrite(propertyList, &reason)) {
        log(QStringLiteral("Pasteboard: a value for %1 that is no property list (%2).")
                .arg(type, reason));
        return false;
    }
    return setValue(type, PropertyListValue, propertyList);
}

QByteArray Pasteboard::dataForType(const QString& type)
{
    return dataOf(type, resolve(currentContents(), type));
}

QString Pasteboard::stringForType(const QString& type)
{
    return stringOf(type, resolve(currentContents(), type));
}

QVariant Pasteboard::propertyListForType(const QString& type)
{
    return propertyListOf(resolve(currentContents(), type));
}

// --- Drag and drop ----------------------------------------------------------

QMimeData* Pasteboard::createMimeData() const
{
    std::shared_ptr<Contents> contents = currentContents();
    if (!contents) contents = std::make_shared<Contents>();
    if (contents->source) {
        // Someone else's clipboard contents: copy what they offer now.
        auto copy = std::make_shared<Contents>();
        for (const QString& type : contents->types) {
            const Value v = resolve(contents, type);
            copy->types.append(type);
            if (v.kind != NoValue) copy->values.insert(type, v);
        }
        contents = copy;
    }
    return new PasteboardMimeData(contents);
}

std::unique_ptr<Pasteboard> Pasteboard::pasteboardWithMimeData(const QMimeData* mimeData)
{
    auto board = std::make_unique<Pasteboard>(dragPasteboardName);
    if (!mimeData) return board;
    if (const PasteboardMimeData* ours = ourMimeData(mimeData)) {
        board->m_contents = ours->contents();
        return board;
    }
    // A drop's data goes away with the drop: copy it now.
    auto contents = std::make_shared<Contents>();
    for (const QString& format : mimeData->formats()) {
        const QString type = typeOfForeignFormat(format);
        if (type.isEmpty() || contents->types.contains(type)) continue;
        contents->types.append(type);
        const QByteArray bytes = readForeignFormat(mimeData, format);
        if (!bytes.isNull()) contents->values.insert(type, Value{DataValue, bytes});
    }
    contents->board = board.get();
    contents->boardName = board->m_name;
    board->m_contents = contents;
    return board;
}

// --- Type names and MIME types ---------------------------------------------

QString Pasteboard::mimeTypeForType(const QString& type)
{
    if (type.isEmpty()) return QString();
    for (const MimeRow& row : kMimeRows)
        if (*row.type == type) return QString::fromLatin1(row.mime);
    if (type.contains(u'/')) return type;
    return kEncodedTypePrefix + QString::fromLatin1(type.toUtf8().toPercentEncoding());
}

QString Pasteboard::typeForMimeType(const QString& mimeType)
{
    if (mimeType.isEmpty()) return QString();
    const QString lower = mimeType.toLower().remove(u' ');
    for (const MimeRow& row : kMimeRows)
        if (lower == QLatin1StringView(row.mime)) return *row.type;
    if (mimeType.startsWith(kEncodedTypePrefix)) {
        const QByteArray encoded = mimeType.mid(kEncodedTypePrefix.size()).toLatin1();
        const QString name = QString::fromUtf8(QByteArray::fromPercentEncoding(encoded));
        if (!name.isEmpty()) return name;
    }
    return mimeType;
}

} // namespace platform
