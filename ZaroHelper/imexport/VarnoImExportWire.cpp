#include "ZaroHelper/imexport/VarnoImExportWire.h"

#include "ZaroHelper/imexport/VarnoImExport.h"
#include "ZaroHelper/imexport/WebArchiveText.h"
#include "ZaroHelper/imexport/ZaroHelper.h"

#include <QtCore/QHash>

#include <functional>

namespace imexport {
namespace {

using helper::HelperResponse;

enum class Kind { String, Data, Bool };

// A string or data argument may be nil (null on the wire).
bool fits(const QVariant& value, Kind kind)
{
    switch (kind) {
    case Kind::String:
        return !value.isValid() || value.typeId() == QMetaType::QString;
    case Kind::Data:
        return !value.isValid() || value.typeId() == QMetaType::QByteArray;
    case Kind::Bool:
        return value.typeId() == QMetaType::Bool;
    }
    return false;
}

QString text(const QVariant& v)
{
    return v.isValid() ? v.toString() : QString();
}
QByteArray data(const QVariant& v)
{
    return v.isValid() ? v.toByteArray() : QByteArray();
}

QVariant dictionary(const std::optional<QVariantMap>& map)
{
    return map ? QVariant(*map) : QVariant();
}
QVariant bytes(const QByteArray& d)
{
    return d.isNull() ? QVariant() : QVariant(d);
}

constexpr qint64 kMiB = qint64(1) << 20;

struct Operation {
    QList<Kind> kinds;
    std::function<QVariant(VarnoImExport&, const QVariantList&)> call;
    qint64 maxReplySize;
};

// Exceptions and small results.
constexpr qint64 kShortReplySize = 64 * 1024;

// What each operation answers at most: text and data of the files it reads
// (text may come to more bytes than its file), pictures of bounded size.
const QHash<QString, Operation>& operations()
{
    static const QHash<QString, Operation> table = {
        {QLatin1String(kMetaDataForFileOperation),
         {{Kind::String},
          [](VarnoImExport& t, const QVariantList& a) {
              return dictionary(t.metaDataForFile(text(a[0])));
          },
          64 * kMiB}},
        {QLatin1String(kRTFDWithHTMLOperation),
         {{Kind::Data, Kind::String, Kind::Bool},
          [](VarnoImExport& t, const QVariantList& a) {
              return bytes(t.RTFDWithHTML(data(a[0]), text(a[1]), a[2].toBool()));
          },
          512 * kMiB}},
        {QLatin1String(kWriteRTFDDataOperation),
         {{Kind::Data, Kind::String},
          [](VarnoImExport& t, const QVariantList& a) {
              return QVariant(t.writeRTFDData(data(a[0]), text(a[1])));
          },
          kShortReplySize}},
        {QLatin1String(kSearchableTextOfWebArchiveOperation),
         {{Kind::String},
          [](VarnoImExport& t, const QVariantList& a) {
              return dictionary(t.searchableTextOfWebArchive(text(a[0])));
          },
          3 * varno::kMaxWebArchiveFileSize}},
        {QLatin1String(kAttributedStringWithContentsOfFileOperation),
         {{Kind::String},
          [](VarnoImExport& t, const QVariantList& a) {
              return dictionary(t.attributedStringWithContentsOfFile(text(a[0])));
          },
          2 * ZaroHelper::kMaxRichTextFileSize}},
        {QLatin1String(kPosterImageForMovieWithFileOperation),
         {{Kind::String},
          [](VarnoImExport& t, const QVariantList& a) {
              return dictionary(t.posterImageForMovieWithFile(text(a[0])));
          },
          256 * kMiB}},
        {QLatin1String(kAttributedStringWithPDFOperation),
         {{Kind::Bool, Kind::Data},
          [](VarnoImExport& t, const QVariantList& a) {
              return dictionary(t.attributed(a[0].toBool(), data(a[1])));
          },
          256 * kMiB}},
        {QLatin1String(kImageWithContentsOfFileOperation),
         {{Kind::String, Kind::Bool, Kind::Bool},
          [](VarnoImExport& t, const QVariantList& a) {
              return dictionary(
                  t.imageWithContentsOfFile(text(a[0]), a[1].toBool(), a[2].toBool()));
          },
          256 * kMiB}},
        {QLatin1String(kPDFImageRepOfFileOperation),
         {{Kind::String},
          [](VarnoImExport& t, const QVariantList& a) {
              return bytes(t.PDFImageRepOfFile(text(a[0])));
          },
          ZaroHelper::kMaxPictureFileSize + kShortReplySize}},
    };
    return table;
}

} // namespace

qint64 maxReplySize(const QString& operation)
{
    const auto& table = operations();
    const auto it = table.constFind(operation);
    return it == table.cend() ? kShortReplySize : it->maxReplySize;
}

HelperResponse dispatchVarnoImExport(VarnoImExport& target, const QString& operation,
                                     const QVariantList& arguments)
{
    const auto& table = operations();
    const auto it = table.constFind(operation);
    if (it == table.cend())
        return HelperResponse::exception(
            QStringLiteral("NSInvalidArgumentException"),
            QStringLiteral("VarnoImExport does not recognise %1").arg(operation));
    if (arguments.size() != it->kinds.size())
        return HelperResponse::exception(QStringLiteral("NSInvalidArgumentException"),
                                         QStringLiteral("%1 takes %2 arguments, not %3")
                                             .arg(operation)
                                             .arg(it->kinds.size())
                                             .arg(arguments.size()));
    for (qsizetype i = 0; i < arguments.size(); ++i)
        if (!fits(arguments[i], it->kinds[i]))
            return HelperResponse::exception(
                QStringLiteral("NSInvalidArgumentException"),
                QStringLiteral("argument %1 of %2 has the wrong type").arg(i + 1).arg(operation));
    return HelperResponse::value(it->call(target, arguments));
}

} // namespace imexport
