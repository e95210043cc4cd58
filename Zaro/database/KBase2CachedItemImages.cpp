// The database's icon and thumbnail cache.

#include "Zaro/database/KBase2.h"

#include "platform/DelayedPerform.h"

CachedItemImages* KBase2::cachedItemImages(bool create)
{
    // An invalid database hands out nothing, even if a cache already exists.
    if (!isValid()) return nullptr;
    // Without create a missing cache stays missing, so callers must expect null.
    if (!_cachedItemImages && create)
        _cachedItemImages =
            std::make_unique<CachedItemImages>(platform::DelayedPerform::shared().clock());
    return _cachedItemImages.get();
}

void KBase2::releaseAllCachedImages()
{
    if (_cachedItemImages) _cachedItemImages->releaseAllCachedImages();
}
