#include "Zaro/record/KRecordServices.h"

#include "Zaro/record/KRecord.h"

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

QString KRecordServices::kindOfRecord(const KRecord&) const
{
    return QString();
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
