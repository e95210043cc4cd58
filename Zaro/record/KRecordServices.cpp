/*
 * Answers what records need from the program around them: thumbnail settings, label colours and
 * names, conversion, pictures, rich text and the drawing of label and value pairs. Callers reach
 * it through shared(), which gives the object installed with setShared or else a default made on
 * demand. Several methods are plain fallbacks that return nothing, while others pass the request
 * on to the record or the platform. Label settings are read from the user defaults at each call.
 * Drawing and measuring share one layout function, so a measured height fits what is drawn.
 */
#include "Zaro/record/KRecordServices.h"

#include "Classes/images/ImageFileTypes.h"
#include "Classes/images/ImageThumbnails.h"
#include "Classes/text/StringTrimming.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/record/SmartGroup.h"
#include "platform/AttributedString.h"
#include "platform/Localization.h"
#include "platform/UserDefaults.h"

#include <QtCore/QFileInfo>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>

#include <cmath>

namespace {

// A bare pointer that is not owned here; whoever installs an object must keep it alive for as long
// as it is installed.
KRecordServices* installed = nullptr;

KRecordServices* defaults()
{
    // Made at the first call of shared() that finds nothing installed, so a program that installs
    // its own object earlier doesn't create this one.
    static KRecordServices* services = new KRecordServices; // kept for the process
    return services;
}

} // namespace

KRecordPrivate::~KRecordPrivate() = default;

KRecordServices::~KRecordServices() = default;

namespace {
bool thumbsSetting(const char* key, bool fallback)
{
    return platform::UserDefaults::standardUserDefaults().boolForKey(QLatin1String(key), fallback);
}
} // namespace

bool KRecordServices::imageThumbs() const
{
    return thumbsSetting("ImageThumbsPref", true);
}

bool KRecordServices::PDFThumbs() const
{
    return thumbsSetting("PDFThumbsPref", true);
}

bool KRecordServices::QuickTimeThumbs() const
{
    return thumbsSetting("QuickTimeThumbsPref", true);
}

bool KRecordServices::webArchiveThumbs() const
{
    return thumbsSetting("WebArchiveThumbsPref", true);
}

// The one thumbnail setting here whose fallback is off.
bool KRecordServices::otherThumbs() const
{
    return thumbsSetting("OtherThumbsPref", false);
}

// Labels run from 1 to 7; any other number gives an invalid colour, which callers must be ready
// for. Label 3 reads LabelColor-3 and falls back to highlights[2].
QColor KRecordServices::labelColor(unsigned label) const
{
    // Red, orange, yellow, green, blue, purple and grey.
    static const QRgb highlights[7] = {0xE0443E, 0xF0952F, 0xEED23A, 0x5BBF4A,
                                       0x3F8FE0, 0xA25DD0, 0x9A9A9E};
    if (label < 1 || label > 7) return QColor();
    const QString stored = platform::UserDefaults::standardUserDefaults().stringForKey(
        QStringLiteral("LabelColor-%1").arg(label));
    const QColor color = QColor::fromString(stored);
    // A stored text that QColor can't parse gives an invalid colour and so the built-in one. The
    // table has no alpha, but QColor built from a QRgb ignores alpha and is opaque.
    return color.isValid() ? color : QColor(highlights[label - 1]);
}

QString KRecordServices::labelDescription(unsigned label) const
{
    if (label < 1 || label > 7) return QStringLiteral("--");
    const QString stored = platform::UserDefaults::standardUserDefaults().stringForKey(
        QStringLiteral("LabelDescription-%1").arg(label));
    if (!stored.isEmpty()) return stored;
    // The looked-up key contains the literal %d, and the number goes in after translation. One
    // entry thus serves all seven labels, and a translation may place the number where it likes.
    return platform::localizedString("Localizable", QStringLiteral("Label%d"))
        .replace(QLatin1String("%d"), QString::number(label));
}

bool KRecordServices::isQuickLook(KRecord& record) const
{
    return record.isQuickLook();
}

// With this answer, KRecord::convertableTo rests on synchronizable text alone, and
// convertableToTextByPlugins is NO.
bool KRecordServices::canConvertRecord(KRecord&, int) const
{
    return false;
}

QVariant KRecordServices::convertRecord(KRecord&, int) const
{
    return QVariant();
}

varno::ImagePtr KRecordServices::imageOfRecord(KRecord& record, const QSizeF& size,
                                               const QSizeF& iconSize) const
{
    return record.imageWithSize(size, iconSize);
}

QString KRecordServices::documentSourceOfFile(const QString&) const
{
    return QString();
}

QString KRecordServices::searchableTextOfWebArchive(const QString&) const
{
    return QString();
}

QString KRecordServices::openCopyOfPDF(const QString&) const
{
    return QString();
}

QString KRecordServices::attributedTextOfFile(const QString& path) const
{
    std::unique_ptr<QTextDocument> document = richTextOfFile(path, nullptr);
    // No document and a document without text both come back as an empty string, so callers can't
    // tell them apart here.
    return document ? platform::plainString(*document) : QString();
}

std::unique_ptr<QTextDocument>
KRecordServices::richTextOfFile(const QString& path, QVariantMap* documentAttributes) const
{
    return platform::readRichTextFile(path, documentAttributes);
}

varno::ImagePtr KRecordServices::iconForFileType(const QString& fileType, const QSizeF& size) const
{
    return KRecord::iconForFileType(fileType, size);
}

void KRecordServices::releaseCachedImage(KRecord& record)
{
    record.releaseCachedImage();
}

SmartGroupPtr KRecordServices::newSmartGroup() const
{
    return std::make_shared<SmartGroup>();
}

std::unique_ptr<QTextDocument> KRecordServices::copyOfRichText(const KRecord& record,
                                                               QVariantMap* attributes) const
{
    return record.copyOfRichTextOfKind(attributes);
}

QString KRecordServices::valuesSeparatedBy(const KRecord&, const QString&, bool) const
{
    return QString();
}

// Images and PDFs go to the thumbnailer, and anything else is tried as a movie. An empty path or a
// file without a poster gives null.
varno::ImagePtr KRecordServices::previewForFile(const QString& path, int maxSize, bool asIcon) const
{
    Q_UNUSED(asIcon); // the thumbnailer draws no icon frame
    if (path.isEmpty()) return nullptr;
    const QString extension = QFileInfo(path).suffix();
    const QString type = varno::HFSTypeOfFile(path);
    if (varno::isImageExtension(extension, type) || varno::isPDFExtension(extension, type) ||
        varno::isPDFBundleExtension(extension))
        return varno::thumbnailForFile(varno::pathToPDF(path), maxSize, false, true);
    if (varno::ImagePtr poster = posterImageForMovieWithFile(path)) {
        // The poster is scaled in place; a maxSize of zero or less leaves it at its own size.
        if (maxSize > 0) varno::scaleToThumbSize(*poster, QSizeF(maxSize, maxSize));
        return poster;
    }
    return nullptr;
}

varno::ImagePtr KRecordServices::posterImageForMovieWithFile(const QString&) const
{
    return nullptr;
}

// Built from the plain text of openCopyOfPDF, so it carries no formatting, and the attributes
// argument is left untouched. Empty text gives null, not an empty document.
std::unique_ptr<QTextDocument> KRecordServices::openCopyOfPDFAsRichText(const QString& path,
                                                                        QVariantMap*) const
{
    const QString text = openCopyOfPDF(path);
    if (text.isEmpty()) return nullptr;
    auto document = std::make_unique<QTextDocument>();
    platform::setPlainString(*document, text);
    return document;
}

std::optional<QByteArray> KRecordServices::archivedResource(const QUrl&) const
{
    return std::nullopt;
}

QTextCharFormat KRecordServices::defaultTextFormat() const
{
    return QTextCharFormat();
}

namespace {

// The value as the list cells show it.
QString cellValue(const QString& value)
{
    QString text = varno::stringByTrimmingWhiteSpaces(value);
    // One replacement isn't enough for longer runs: four line breaks become two, and only the next
    // pass makes them one.
    while (text.contains(QLatin1String("\n\n")))
        text.replace(QLatin1String("\n\n"), QLatin1String("\n"));
    // Cut after the collapsing, so removed blank lines don't use up the 500 characters.
    if (text.size() > 500) text.truncate(500);
    return text;
}

// Both rectangles are in the painter's coordinates, while height is counted from the top of the
// pair. Without a label, its rectangle stays empty.
struct PairLayout {
    QRectF label;
    QRectF value;
    double height = 0.0;
};

PairLayout layoutPair(const QString& label, const QString& value, int inset, const QPointF& point,
                      float width, const KRecordTextAttributes& labelAttributes,
                      const KRecordTextAttributes& valueAttributes)
{
    PairLayout layout;
    const QFontMetricsF labelMetrics(labelAttributes.font);
    const QFontMetricsF valueMetrics(valueAttributes.font);
    // The value starts at this offset. With an inset of 60 it is 68: a label 50 wide shares the
    // value's first line, while one 70 wide pushes the value down by a label line, still at offset
    // 68.
    const double column = label.isEmpty() ? 8.0 : double(inset) + 8.0;
    double valueTop = point.y();
    double labelHeight = 0.0;
    if (!label.isEmpty()) {
        const double labelWidth = labelMetrics.horizontalAdvance(label);
        labelHeight = labelMetrics.height();
        layout.label = QRectF(point.x(), point.y(), labelWidth, labelHeight);
        if (labelWidth >= column) valueTop += labelHeight;
    }
    // Kept at 1 or more, as a width of 60 with a column of 68 would otherwise give -8 and leave no
    // room to wrap in.
    const double valueWidth = qMax(1.0, double(width) - column);
    // The very tall rectangle lets the wrapped text grow downwards, so the bounds cover all its
    // lines.
    const QRectF bounds = valueMetrics.boundingRect(QRectF(0, 0, valueWidth, 1e6),
                                                    Qt::TextWordWrap | Qt::AlignLeft, value);
    // An empty value still takes up one line.
    const double valueHeight = qMax(bounds.height(), valueMetrics.height());
    layout.value = QRectF(point.x() + column, valueTop, valueWidth, valueHeight);
    // The lower of the two bottoms counts. From y 10, a wide label 14 high puts the value at 24;
    // if that is 28 high it ends at 52, and the pair is 42 high.
    layout.height = qMax(layout.label.bottom(), layout.value.bottom()) - point.y();
    (void)labelHeight;
    return layout;
}

} // namespace

// Returns the point just below the pair at the same x, ready to be passed in for the next pair.
// With a null painter nothing is drawn, but the point and textFrame are still worked out.
QPointF KRecordServices::drawString(QPainter* painter, const QString& label, const QString& value,
                                    int inset, const QPointF& point, const QRectF& frame,
                                    float width, const KRecordTextAttributes& labelAttributes,
                                    const KRecordTextAttributes& valueAttributes,
                                    QRectF* textFrame) const
{
    const QString text = cellValue(value);
    const PairLayout layout =
        layoutPair(label, text, inset, point, width, labelAttributes, valueAttributes);
    if (painter) {
        painter->save();
        // Intersecting narrows a clip the caller has already set instead of replacing it; an empty
        // frame adds no clip. The restore below undoes clip, font and pen together.
        if (!frame.isEmpty()) painter->setClipRect(frame, Qt::IntersectClip);
        if (!label.isEmpty()) {
            painter->setFont(labelAttributes.font);
            painter->setPen(labelAttributes.color);
            painter->drawText(layout.label, Qt::AlignLeft | Qt::AlignTop, label);
        }
        painter->setFont(valueAttributes.font);
        painter->setPen(valueAttributes.color);
        // The wrap flag must match the one used for measuring in layoutPair, or the lines could
        // break differently and outgrow the rectangle.
        painter->drawText(layout.value, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
        painter->restore();
    }
    if (textFrame) *textFrame = layout.value;
    return QPointF(point.x(), point.y() + layout.height);
}

float KRecordServices::heightOfString(const QString& label, const QString& value, int inset,
                                      float width, const KRecordTextAttributes& labelAttributes,
                                      const KRecordTextAttributes& valueAttributes) const
{
    // Uses the same cellValue and layoutPair as drawString; a change to the text or spacing made
    // in only one of them would make rows too high or too low.
    const PairLayout layout = layoutPair(label, cellValue(value), inset, QPointF(0, 0), width,
                                         labelAttributes, valueAttributes);
    return float(layout.height);
}

KRecordServices* KRecordServices::shared()
{
    return installed ? installed : defaults();
}

void KRecordServices::setShared(KRecordServices* services)
{
    // Null brings back the default object. The previous object is not deleted, and pointers
    // already fetched from shared() still refer to it.
    installed = services;
}
