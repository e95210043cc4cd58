#pragma once
// Metadata dictionaries: the record's entry strings read back, and the
// conversions between metadata (desktop-search attribute names such as
// "kMDItemTitle") and the document attributes of PDF, HTML, RTF and picture
// files. Position i of a table's metadata keys maps to position i of its
// attribute names; the list-valued keys (authors, keywords, ...) become one
// string joined by ",\n" on the file's side and are split there again.

#include "Classes/images/ImageRepresentations.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <optional>

namespace zaro {

// The entries' separator of list values.
inline const QString kMetaDataListSeparator = QStringLiteral(",\n");

// Splits an entry "key:<type>value" at its first ":": the key before it,
// the value from the second character after it (the type character is
// skipped, whatever it is). NO (both null) without a colon or when nothing
// follows the type character.
bool getKeyValue(const QString& entry, QString* key, QString* value);
// The meta tags of a non-empty HTML text converted to metadata; nullopt for
// an empty text.
std::optional<QVariantMap> htmlMetaData(const QString& html);
// The entries that split, by key (a later entry of a key wins).
QVariantMap initWithMetaData(const QStringList& entries);

// The metadata keys of each table, in order (without duplicates removed:
// HTML names some keys twice).
const QStringList& PDFMetaDataKeys();
const QStringList& HTMLMetaDataKeys();
const QStringList& RTFMetaDataKeys();
const QStringList& ImageMetaDataKeys();

// Conversions both ways; what has no value is left out, so a dictionary
// without values gives an empty one.
QVariantMap MetaDataConvertedToPDFAttributes(const QVariantMap& metaData);
QVariantMap PDFAttributesConvertedToMetaData(const QVariantMap& attributes);
QVariantMap MetaDataConvertedToHTMLAttributes(const QVariantMap& metaData);
QVariantMap HTMLAttributesConvertedToMetaData(const QVariantMap& attributes);
QVariantMap MetaDataConvertedToRTFAttributes(const QVariantMap& metaData);
QVariantMap RTFAttributesConvertedToMetaData(const QVariantMap& attributes);
QVariantMap MetaDataConvertedToImageAttributes(const QVariantMap& metaData);
QVariantMap ImageAttributesConvertedToMetaData(const QVariantMap& attributes);

// The attributes a document's set loses before new metadata is written
// into it (pictures lose none).
void removePDFAttributes(QVariantMap& attributes);
void removeHTMLAttributes(QVariantMap& attributes);
void removeRTFAttributes(QVariantMap& attributes);
void removeImageAttributes(QVariantMap& attributes);
void removeAttributes(QVariantMap& attributes, const QStringList& names);

// The table walk: for each position of both lists, the source name's value
// set under the target name.
QVariantMap convertKeys(const QVariantMap& source, const QStringList& from, const QStringList& to);
// A list value (or a non-empty string) under listKey joined into target
// under stringKey; YES when set.
bool convertArray(const QVariantMap& source, const QString& listKey, QVariantMap& target,
                  const QString& stringKey);
// A string value under stringKey split at ",\n" (a list as it is) into
// target under listKey when it has elements; YES when set.
bool convertString(const QVariantMap& source, const QString& stringKey, QVariantMap& target,
                   const QString& listKey);

// The flat properties of a picture: its "{IPTC}", "{Exif}", "{Raw}" and
// "{TIFF}" dictionaries merged in this order (later ones win).
QVariantMap imageProperties(const QVariantMap& properties);
// The metadata of a picture file (its properties flattened and converted);
// empty for an empty path or a file that cannot be read.
QVariantMap imageMetaDataForFile(const QString& path);
// The metadata the picture's bitmap carries itself (its text entries).
QVariantMap imageMetaData(const varno::Image& image);

// A list value's elements as strings (a string list, or the string
// elements of a variant list); nullopt for a value that is no list.
std::optional<QStringList> stringListValue(const QVariant& value);
// YES for a string value.
bool isStringValue(const QVariant& value);

} // namespace zaro
