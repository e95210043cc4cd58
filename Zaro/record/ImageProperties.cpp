/*
 * Reads a picture file into memory once and builds its property map from those bytes in two steps.
 * Qt's image reader comes first and supplies the pixel size; if it does not recognise the picture,
 * the result is empty. exiv2 then adds the EXIF and IPTC entries, and a failure there keeps what
 * has been gathered so far. Blank or unusable values are left out, so a key that is present has a
 * value.
 */
#include "Zaro/record/ImageProperties.h"

#include "Classes/images/ImageRepresentations.h"
#include "Classes/images/ImageThumbnails.h"
#include "platform/Log.h"
#include "platform/RegularFile.h"

#include <QtCore/QBuffer>
#include <QtCore/QStringList>
#include <QtGui/QImageReader>

// exiv2 0.27 still hands out std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include <exception>

namespace zaro {

namespace {

// exiv2 prints its warnings on stderr unless told otherwise.
void quietenExiv2()
{
    // The initializer of a local static runs once, even when several threads arrive together, so
    // the log level is set a single time.
    static const bool done = [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        return true;
    }();
    (void)done;
}

QString text(const Exiv2::Metadatum& datum)
{
    // Trimming turns a value of nothing but blanks into an empty string, which the callers then
    // leave out.
    return QString::fromStdString(datum.toString()).trimmed();
}

// An EXIF user comment starts with its character set ("charset=Ascii ...").
QString userComment(const Exiv2::Exifdatum& datum)
{
    QString value = QString::fromStdString(datum.print()).trimmed();
    if (value.startsWith(QLatin1String("charset="))) {
        // "charset=Ascii Hello" gives "Hello". A prefix with no blank after it has no comment
        // text, so the result is empty and putText drops it.
        const qsizetype blank = value.indexOf(u' ');
        value = blank < 0 ? QString() : value.mid(blank + 1).trimmed();
    }
    return value;
}

void putText(QVariantMap& dictionary, const QString& key, const QString& value)
{
    if (!value.isEmpty()) dictionary.insert(key, value);
}

// Rational or integer resolution in dots per inch (a centimetre unit
// converted); 0 when there is none.
double resolution(const Exiv2::ExifData& exif, const char* key, double unitFactor)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    // The count is tested before component 0 is read, because an entry can be present without
    // holding a value.
    if (it == exif.end() || it->count() == 0) return 0.0;
    const double value = double(it->toFloat(0));
    // Zero, negative values and NaN all fail this comparison and count as no resolution.
    return value > 0.0 ? value * unitFactor : 0.0;
}

void readExif(const Exiv2::ExifData& exif, QVariantMap& properties)
{
    // Filled locally and stored at the end, so an empty dictionary never appears in the result.
    QVariantMap tiff, ex;
    struct Entry {
        const char* key;
        const char* name;
    };
    static const Entry tiffEntries[] = {
        {"Exif.Image.Copyright", "Copyright"}, {"Exif.Image.ImageDescription", "ImageDescription"},
        {"Exif.Image.Artist", "Artist"},       {"Exif.Image.Make", "Make"},
        {"Exif.Image.Model", "Model"},         {"Exif.Image.Software", "Software"},
    };
    for (const Entry& entry : tiffEntries) {
        const auto it = exif.findKey(Exiv2::ExifKey(entry.key));
        if (it != exif.end()) putText(tiff, QLatin1String(entry.name), text(*it));
    }
    const auto comment = exif.findKey(Exiv2::ExifKey("Exif.Photo.UserComment"));
    if (comment != exif.end()) putText(ex, QStringLiteral("UserComment"), userComment(*comment));
    const auto original = exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"));
    if (original != exif.end()) putText(ex, QStringLiteral("DateTimeOriginal"), text(*original));

    const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (orientation != exif.end() && orientation->count() > 0) {
        const long value = orientation->toLong(0);
        // EXIF defines the orientations 1 to 8. Anything else, such as 0, is dropped, so readers
        // of the key need not check the range.
        if (value >= 1 && value <= 8) {
            // Stored twice: in the TIFF dictionary and, on the next line, at the top level.
            tiff.insert(QStringLiteral("Orientation"), int(value));
            properties.insert(varno::kImagePropertyOrientation, int(value));
        }
    }
    double unitFactor = 1.0; // 2: inches (the default)
    const auto unit = exif.findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"));
    // Unit 3 is the centimetre: 118 dots per centimetre become 118 x 2.54 = 299.72 dots per inch.
    // A missing unit or any other value leaves the numbers as they are.
    if (unit != exif.end() && unit->count() > 0 && unit->toLong(0) == 3) unitFactor = 2.54;
    const double x = resolution(exif, "Exif.Image.XResolution", unitFactor);
    const double y = resolution(exif, "Exif.Image.YResolution", unitFactor);
    // The two go in together or not at all; a file with only one usable resolution reports
    // neither.
    if (x > 0.0 && y > 0.0) {
        tiff.insert(QStringLiteral("XResolution"), x);
        tiff.insert(QStringLiteral("YResolution"), y);
        properties.insert(kImagePropertyDPIWidth, x);
        properties.insert(kImagePropertyDPIHeight, y);
    }
    // This must follow every insert into tiff, because the map stores a copy and later additions
    // would not reach it.
    if (!tiff.isEmpty()) properties.insert(kImagePropertyTIFFDictionary, tiff);
    if (!ex.isEmpty()) properties.insert(kImagePropertyExifDictionary, ex);
}

void readIptc(const Exiv2::IptcData& iptc, QVariantMap& properties)
{
    QVariantMap dictionary;
    struct Entry {
        const char* key;
        const char* name;
        bool list;
    };
    static const Entry entries[] = {
        {"Iptc.Application2.Caption", "Caption/Abstract", false},
        {"Iptc.Application2.Headline", "Headline", false},
        {"Iptc.Application2.SpecialInstructions", "SpecialInstructions", false},
        {"Iptc.Application2.Keywords", "Keywords", true},
        {"Iptc.Application2.Writer", "Writer/Editor", false},
        {"Iptc.Application2.Copyright", "CopyrightNotice", false},
        {"Iptc.Application2.Byline", "Byline", true},
        {"Iptc.Application2.ObjectName", "ObjectName", false},
    };
    for (const Entry& entry : entries) {
        const Exiv2::IptcKey key(entry.key);
        QStringList values;
        // IPTC allows a data set to repeat, so all entries are walked instead of looking up the
        // first. Keywords "a", " " and "b" give the list "a", "b".
        for (auto it = iptc.begin(); it != iptc.end(); ++it)
            if (it->key() == key.key()) {
                const QString value = text(*it);
                if (!value.isEmpty()) values << value;
            }
        if (values.isEmpty()) continue;
        // Lists keep all values in file order; a single-valued entry takes the first one that is
        // not blank.
        if (entry.list)
            dictionary.insert(QLatin1String(entry.name), values);
        else
            dictionary.insert(QLatin1String(entry.name), values.first());
    }
    if (!dictionary.isEmpty()) properties.insert(kImagePropertyIPTCDictionary, dictionary);
}

} // namespace

QVariantMap imagePropertiesOfFile(const QString& path)
{
    if (path.isEmpty()) return {};
    QString error;
    const std::optional<QByteArray> data =
        platform::readRegularFile(path, kMaxImagePropertiesFileSize, &error);
    if (!data || data->isEmpty()) return {};

    QVariantMap properties;
    {
        varno::prepareImageDecoding();
        // The buffer is declared before the reader that uses it, so it is destroyed after it. Both
        // are gone before exiv2 starts on the same bytes.
        QBuffer buffer;
        buffer.setData(*data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QSize size = reader.size();
        // An unknown size is invalid and also counts as empty, so a picture whose reader cannot
        // tell its size ends here too.
        if (!reader.canRead() || size.isEmpty()) return {};
        properties.insert(varno::kImagePropertyPixelWidth, size.width());
        properties.insert(varno::kImagePropertyPixelHeight, size.height());
    }

    quietenExiv2();
    try {
        // exiv2 works on the bytes held by data, which must therefore outlive image.
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(
            reinterpret_cast<const Exiv2::byte*>(data->constData()), long(data->size()));
        if (!image.get()) return properties;
        // The EXIF and IPTC containers are empty until this call has run.
        image->readMetadata();
        // EXIF goes first, so its entries are kept if reading the IPTC part throws.
        readExif(image->exifData(), properties);
        readIptc(image->iptcData(), properties);
    } catch (const Exiv2::AnyError& e) {
        // Not every picture format carries these blocks.
        if (e.code() != Exiv2::kerFileContainsUnknownImageType)
            platform::log(QStringLiteral("Can't read the picture properties of %1: %2")
                              .arg(path, QString::fromStdString(e.what())));
    } catch (const std::exception& e) {
        // Exceptions from outside exiv2 also stop here, and the caller still gets the pixel size.
        platform::log(QStringLiteral("Can't read the picture properties of %1: %2")
                          .arg(path, QString::fromUtf8(e.what())));
    }
    return properties;
}

} // namespace zaro

#pragma GCC diagnostic pop
