#include "Zaro/record/KRecordServices.h"

#include "Zaro/record/KRecord.h"
#include "platform/AttributedString.h"
#include "platform/Localization.h"
#include "platform/UserDefaults.h"

#include <QtGui/QTextDocument>

namespace {

KRecordServices* installed = nullptr;

KRecordServices* defaults()
{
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

bool KRecordServices::otherThumbs() const
{
    return thumbsSetting("OtherThumbsPref", false);
}

QColor KRecordServices::labelColor(unsigned label) const
{
    // Red, orange, yellow, green, blue, purple and grey.
    static const QRgb highlights[7] = {0xE0443E, 0xF0952F, 0xEED23A, 0x5BBF4A,
                                       0x3F8FE0, 0xA25DD0, 0x9A9A9E};
    if (label < 1 || label > 7) return QColor();
    const QString stored = platform::UserDefaults::standardUserDefaults().stringForKey(
        QStringLiteral("LabelColor-%1").arg(label));
    const QColor color = QColor::fromString(stored);
    return color.isValid() ? color : QColor(highlights[label - 1]);
}

QString KRecordServices::labelDescription(unsigned label) const
{
    if (label < 1 || label > 7) return QStringLiteral("--");
    const QString stored = platform::UserDefaults::standardUserDefaults().stringForKey(
        QStringLiteral("LabelDescription-%1").arg(label));
    if (!stored.isEmpty()) return stored;
    return platform::localizedString("Localizable", QStringLiteral("Label%d"))
        .replace(QLatin1String("%d"), QString::number(label));
}

bool KRecordServices::isQuickLook(KRecord&) const
{
    return false;
}

bool KRecordServices::canConvertRecord(KRecord&, int) const
{
    return false;
}

QVariant KRecordServices::convertRecord(KRecord&, int) const
{
    return QVariant();
}

varno::ImagePtr KRecordServices::imageOfRecord(KRecord& record, const QSizeF& size,
                                               const QSizeF&) const
{
    return KRecord::iconForContentType(record.contentType(), size);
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
    std::unique_ptr<QTextDocument> document = platform::readRichTextFile(path);
    return document ? platform::plainString(*document) : QString();
}

varno::ImagePtr KRecordServices::iconForFileType(const QString&, const QSizeF&) const
{
    return nullptr;
}

void KRecordServices::releaseCachedImage(KRecord&) {}

SmartGroupPtr KRecordServices::newSmartGroup() const
{
    return nullptr;
}

std::unique_ptr<QTextDocument> KRecordServices::copyOfRichText(const KRecord&, QVariantMap*) const
{
    return nullptr;
}

QString KRecordServices::valuesSeparatedBy(const KRecord&, const QString&, bool) const
{
    return QString();
}

KRecordServices* KRecordServices::shared()
{
    return installed ? installed : defaults();
}

void KRecordServices::setShared(KRecordServices* services)
{
    installed = services;
}
