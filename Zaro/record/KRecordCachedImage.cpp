// The record's side of its database's icon and thumbnail cache.

#include "Zaro/record/KRecord.h"

#include "Zaro/record/CachedItemImages.h"
#include "Zaro/record/KRecordBase.h"

varno::ImagePtr KRecord::cachedImageWithSize(const QSizeF& size, const QSizeF& iconSize,
                                             bool* isIcon, bool global)
{
    if (isIcon) *isIcon = false;
    KRecordBase* base = recordBase();
    CachedItemImages* cache = base ? base->cachedItemImages() : nullptr;
    if (!cache) return nullptr;
    return cache->imageForRecord(this, size, iconSize, isIcon, global);
}

void KRecord::releaseCachedImage()
{
    KRecordBase* base = recordBase();
    // A cache not made yet holds nothing to drop.
    if (CachedItemImages* cache = base ? base->cachedItemImages(false) : nullptr)
        cache->releaseCachedImage(this);
}
