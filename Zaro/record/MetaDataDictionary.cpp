#include "Zaro/record/MetaDataDictionary.h"

#include "Classes/markup/HtmlMetaData.h"
#include "Zaro/record/ImageProperties.h"
#include "platform/AttributedString.h"

#include <QtGui/QImage>

namespace zaro {

namespace {

QStringList prefixed(std::initializer_list<const char*> names)
{
    QStringList keys;
    for (const char* name : names)
        keys << QStringLiteral("kMDItem") + QLatin1String(name);
    return keys;
}

QStringList plain(std::initializer_list<const char*> names)
{
    QStringList list;
    for (const char* name : names)
        list << QLatin1String(name);
    return list;
}

QString key(const char* name)
{
    return QStringLiteral("kMDItem") + QLatin1String(name);
}

const QStringList& pdfNames()
{
    static const QStringList names =
        plain({"Title", "Subject", "Creator", "Producer", "CreationDate", "ModDate", "Keywords"});
    return names;
}

const QStringList& htmlNames()
{
    static const QStringList names =
        plain({"title", "description", "copyright", "dc.title", "dc.creator", "dc.subject",
               "dc.description", "dc.rights"});
    return names;
}

const QStringList& rtfNames()
{
    static const QStringList names = {
        platform::kTitleDocumentAttribute,        platform::kCopyrightDocumentAttribute,
        platform::kSubjectDocumentAttribute,      platform::kCommentDocumentAttribute,
        platform::kCreationTimeDocumentAttribute, platform::kModificationTimeDocumentAttribute,
        platform::kKeywordsDocumentAttribute};
    return names;
}

const QStringList& imageNames()
{
    static const QStringList names =
        plain({"Copyright", "ImageDescription", "Caption/Abstract", "UserComment", "Headline",
               "SpecialInstructions", "Keywords"});
    return names;
}

} // namespace

bool isStringValue(const QVariant& value)
{
    return value.metaType().id() == QMetaType::QString;
}

std::optional<QStringList> stringListValue(const QVariant& value)
{
    const int type = value.metaType().id();
    if (type == QMetaType::QStringList) return value.toStringList();
    if (type != QMetaType::QVariantList) return std::nullopt;
    QStringList strings;
    for (const QVariant& element : value.toList())
        if (isStringValue(element)) strings << element.toString();
    return strings;
}

bool getKeyValue(const QString& entry, QString* key, QString* value)
{
    const qsizetype colon = entry.indexOf(u':');
    // At least one character must follow the type character.
    if (colon < 0 || colon + 2 >= entry.size()) {
        if (key) *key = QString();
        if (value) *value = QString();
        return false;
    }
    if (key) *key = entry.left(colon);
    if (value) *value = entry.mid(colon + 2);
    return true;
}

std::optional<QVariantMap> htmlMetaData(const QString& html)
{
    if (html.isEmpty()) return std::nullopt;
    return HTMLAttributesConvertedToMetaData(
        varno::htmlMetaAttributesByConvertingEntitiesToCharacters(html));
}

QVariantMap initWithMetaData(const QStringList& entries)
{
    QVariantMap dictionary;
    for (const QString& entry : entries) {
        QString k, v;
        if (getKeyValue(entry, &k, &v)) dictionary.insert(k, v);
    }
    return dictionary;
}

const QStringList& PDFMetaDataKeys()
{
    static const QStringList keys =
        prefixed({"Title", "Subject", "Creator", "Producer", "ContentCreationDate",
                  "ContentModificationDate", "Keywords"});
    return keys;
}

const QStringList& HTMLMetaDataKeys()
{
    static const QStringList keys = prefixed({"Title", "Description", "Copyright", "Title",
                                              "Creator", "Subject", "Description", "Copyright"});
    return keys;
}

const QStringList& RTFMetaDataKeys()
{
    static const QStringList keys =
        prefixed({"Title", "Copyright", "Subject", "Comment", "ContentCreationDate",
                  "ContentModificationDate", "Keywords"});
    return keys;
}

const QStringList& ImageMetaDataKeys()
{
    static const QStringList keys = prefixed(
        {"Copyright", "Description", "Subject", "Comment", "Headline", "Instructions", "Keywords"});
    return keys;
}

QVariantMap convertKeys(const QVariantMap& source, const QStringList& from, const QStringList& to)
{
    QVariantMap target;
    const qsizetype n = qMin(from.size(), to.size());
    for (qsizetype i = 0; i < n; ++i) {
        const auto it = source.constFind(from.at(i));
        if (it != source.constEnd() && !it.value().isNull()) target.insert(to.at(i), it.value());
    }
    return target;
}

bool convertArray(const QVariantMap& source, const QString& listKey, QVariantMap& target,
                  const QString& stringKey)
{
    const QVariant value = source.value(listKey);
    QString joined;
    if (isStringValue(value)) {
        joined = value.toString();
    } else if (const std::optional<QStringList> list = stringListValue(value)) {
        if (!list->isEmpty()) joined = list->join(kMetaDataListSeparator);
    }
    if (joined.isEmpty()) return false;
    target.insert(stringKey, joined);
    return true;
}

bool convertString(const QVariantMap& source, const QString& stringKey, QVariantMap& target,
                   const QString& listKey)
{
    const QVariant value = source.value(stringKey);
    QStringList list;
    if (const std::optional<QStringList> given = stringListValue(value))
        list = *given;
    else if (isStringValue(value) && !value.toString().isEmpty())
        list = value.toString().split(kMetaDataListSeparator);
    if (list.isEmpty()) return false;
    target.insert(listKey, list);
    return true;
}

QVariantMap MetaDataConvertedToPDFAttributes(const QVariantMap& metaData)
{
    QVariantMap attributes = convertKeys(metaData, PDFMetaDataKeys(), pdfNames());
    convertArray(metaData, key("Authors"), attributes, QStringLiteral("Author"));
    return attributes;
}

QVariantMap PDFAttributesConvertedToMetaData(const QVariantMap& attributes)
{
    QVariantMap metaData = convertKeys(attributes, pdfNames(), PDFMetaDataKeys());
    convertString(attributes, QStringLiteral("Author"), metaData, key("Authors"));
    return metaData;
}

QVariantMap MetaDataConvertedToHTMLAttributes(const QVariantMap& metaData)
{
    QVariantMap attributes = convertKeys(metaData, HTMLMetaDataKeys(), htmlNames());
    convertArray(metaData, key("Authors"), attributes, QStringLiteral("author"));
    convertArray(metaData, key("Contributors"), attributes, QStringLiteral("dc.contributor"));
    convertArray(metaData, key("Keywords"), attributes, QStringLiteral("dc.keywords"));
    convertArray(metaData, key("Publishers"), attributes, QStringLiteral("dc.publisher"));
    return attributes;
}

QVariantMap HTMLAttributesConvertedToMetaData(const QVariantMap& attributes)
{
    QVariantMap metaData = convertKeys(attributes, htmlNames(), HTMLMetaDataKeys());
    convertString(attributes, QStringLiteral("author"), metaData, key("Authors"));
    convertString(attributes, QStringLiteral("dc.contributor"), metaData, key("Contributors"));
    if (!convertString(attributes, QStringLiteral("dc.keywords"), metaData, key("Keywords")))
        convertString(attributes, QStringLiteral("keywords"), metaData, key("Keywords"));
    if (!convertString(attributes, QStringLiteral("dc.publisher"), metaData, key("Publishers")))
        convertString(attributes, QStringLiteral("publisher"), metaData, key("Publishers"));
    return metaData;
}

QVariantMap MetaDataConvertedToRTFAttributes(const QVariantMap& metaData)
{
    QVariantMap attributes = convertKeys(metaData, RTFMetaDataKeys(), rtfNames());
    convertArray(metaData, key("Authors"), attributes, platform::kAuthorDocumentAttribute);
    convertArray(metaData, key("Editors"), attributes, platform::kEditorDocumentAttribute);
    convertArray(metaData, key("Organizations"), attributes, platform::kCompanyDocumentAttribute);
    return attributes;
}

QVariantMap RTFAttributesConvertedToMetaData(const QVariantMap& attributes)
{
    QVariantMap metaData = convertKeys(attributes, rtfNames(), RTFMetaDataKeys());
    convertString(attributes, platform::kAuthorDocumentAttribute, metaData, key("Authors"));
    convertString(attributes, platform::kEditorDocumentAttribute, metaData, key("Editors"));
    convertString(attributes, platform::kCompanyDocumentAttribute, metaData, key("Organizations"));
    return metaData;
}

QVariantMap MetaDataConvertedToImageAttributes(const QVariantMap& metaData)
{
    QVariantMap attributes = convertKeys(metaData, ImageMetaDataKeys(), imageNames());
    convertArray(metaData, key("Editors"), attributes, QStringLiteral("Writer/Editor"));
    convertArray(metaData, key("Authors"), attributes, QStringLiteral("Artist"));
    return attributes;
}

QVariantMap ImageAttributesConvertedToMetaData(const QVariantMap& attributes)
{
    QVariantMap metaData = convertKeys(attributes, imageNames(), ImageMetaDataKeys());
    convertString(attributes, QStringLiteral("Writer/Editor"), metaData, key("Editors"));
    convertString(attributes, QStringLiteral("Artist"), metaData, key("Authors"));
    return metaData;
}

void removeAttributes(QVariantMap& attributes, const QStringList& names)
{
    for (const QString& name : names)
        attributes.remove(name);
}

void removePDFAttributes(QVariantMap& attributes)
{
    static const QStringList names = plain({"Title", "Subject", "Author", "Keywords"});
    removeAttributes(attributes, names);
}

void removeHTMLAttributes(QVariantMap& attributes)
{
    static const QStringList names = plain({"title", "author", "copyright", "keywords", "dc.title",
                                            "dc.subject", "dc.rights", "dc.keywords"});
    removeAttributes(attributes, names);
}

void removeRTFAttributes(QVariantMap& attributes)
{
    static const QStringList names = {
        platform::kTitleDocumentAttribute,   platform::kCopyrightDocumentAttribute,
        platform::kSubjectDocumentAttribute, platform::kAuthorDocumentAttribute,
        platform::kCompanyDocumentAttribute, platform::kCommentDocumentAttribute,
        platform::kKeywordsDocumentAttribute};
    removeAttributes(attributes, names);
}

void removeImageAttributes(QVariantMap&) {}

QVariantMap imageProperties(const QVariantMap& properties)
{
    QVariantMap flat;
    for (const QString& name : {kImagePropertyIPTCDictionary, kImagePropertyExifDictionary,
                                kImagePropertyRawDictionary, kImagePropertyTIFFDictionary}) {
        const QVariantMap part = properties.value(name).toMap();
        for (auto it = part.cbegin(); it != part.cend(); ++it)
            flat.insert(it.key(), it.value());
    }
    return flat;
}

QVariantMap imageMetaDataForFile(const QString& path)
{
    if (path.isEmpty()) return {};
    return ImageAttributesConvertedToMetaData(imageProperties(imagePropertiesOfFile(path)));
}

QVariantMap imageMetaData(const varno::Image& image)
{
    const std::shared_ptr<varno::BitmapImageRep> rep = varno::bitmapImageRep(image);
    if (!rep) return {};
    // The text entries a decoded picture keeps, by the names its formats use.
    const QImage pixels = rep->image();
    QVariantMap attributes;
    const struct {
        const char* text;
        const char* name;
    } names[] = {{"Copyright", "Copyright"}, {"Description", "ImageDescription"},
                 {"Comment", "UserComment"}, {"Title", "Headline"},
                 {"Author", "Artist"},       {"Artist", "Artist"}};
    for (const auto& entry : names) {
        const QString value = pixels.text(QLatin1String(entry.text)).trimmed();
        if (!value.isEmpty() && !attributes.contains(QLatin1String(entry.name)))
            attributes.insert(QLatin1String(entry.name), value);
    }
    return ImageAttributesConvertedToMetaData(attributes);
}

} // namespace zaro
