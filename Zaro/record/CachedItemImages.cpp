/*
 * Keeps drawn record pictures in two lists and trims them on a clock. A request looks for an entry
 * with the same record and thumbnail field; a hit moves to the tail with a new time, a miss asks
 * the record, draws the result and appends it. Both lists therefore run from oldest to newest use,
 * which eviction from the head relies on. Each list's samples must equal the sum over its entries,
 * so entries leave through remove() or by clearing the whole list.
 */
#include "Zaro/record/CachedItemImages.h"

#include "Classes/images/ImageDrawing.h"
#include "Classes/images/ImageThumbnails.h"
#include "Zaro/record/KRecord.h"
#include "frameworks/kernel/Node.h"

#include <cmath>

namespace {

// Four bytes per point, negative sides counting as zero: 128 x 128 gives 65536, so 64 such
// pictures fill the thumbnail budget of 4194304.
quint64 estimateOf(const QSizeF& size)
{
    const double bytes = 4.0 * std::max(0.0, size.width()) * std::max(0.0, size.height());
    return bytes > 0.0 ? quint64(bytes) : 0;
}

} // namespace

CachedItemImages::CachedItemImages(platform::Clock* clock)
    : m_clock(clock ? clock : platform::Clock::system())
{
    _thumbs.maxSamples = kThumbsMaxSamples;
    _thumbs.lifetime = kThumbsLifetime;
    _icons.maxSamples = kIconsMaxSamples;
    _icons.lifetime = kIconsLifetime;
    scheduleEviction();
}

CachedItemImages::~CachedItemImages()
{
    // The clock isn't owned and is used here, so it must outlive the cache; releasing first keeps
    // it from waking a destroyed client.
    m_clock->release(this);
    releaseAllCachedImages();
}

void CachedItemImages::scheduleEviction()
{
    m_clock->requestWake(this, m_clock->now() + kEvictionInterval);
}

void CachedItemImages::clockWake()
{
    cacheHandler();
    scheduleEviction();
}

CachedItemImages::ListState CachedItemImages::state(const List& list)
{
    return ListState{qsizetype(list.entries.size()), list.samples, list.maxSamples, list.lifetime};
}

void CachedItemImages::remove(List& list, std::list<CachedItemImage>::iterator entry)
{
    // The estimate is unsigned, so the subtraction is capped to stop at 0 instead of wrapping. It
    // reads the entry and must come before the erase.
    list.samples -= std::min(list.samples, entry->samples);
    list.entries.erase(entry);
}

bool CachedItemImages::removeFirst(List& list, quint32 recordID, quint32 itemID)
{
    for (auto it = list.entries.begin(); it != list.entries.end(); ++it)
        if (it->recordID == recordID && it->_itemID == itemID) {
            remove(list, it);
            return true;
        }
    return false;
}

varno::ImagePtr CachedItemImages::imageForRecord(KRecord* record, const QSizeF& size,
                                                 const QSizeF& iconSize, bool* isIcon, bool global)
{
    if (isIcon) *isIcon = false;
    if (!record) return nullptr;
    kernel::Node* field = record->imageThumbnailField();
    auto choose = [&](bool* icon) { return record->imageWithSize(size, iconSize, icon, global); };
    if (!field) return choose(isIcon);

    const quint32 recordID = record->ID();
    const quint32 itemID = field->ID();
    // A record can have one entry in each list: a 16 x 16 request doesn't displace its 64 x 64
    // thumbnail, but a 128 x 128 one does.
    List& list = size == QSizeF(16, 16) ? _icons : _thumbs;
    for (auto it = list.entries.begin(); it != list.entries.end(); ++it) {
        if (it->recordID != recordID || it->_itemID != itemID) continue;
        if (it->_imageSize == size) {
            // A hit becomes the most recently used.
            list.entries.splice(list.entries.end(), list.entries, it);
            // The splice relinked the node at the tail, so back() is the hit itself.
            CachedItemImage& entry = list.entries.back();
            entry._lastTimeInterval = m_clock->now();
            if (isIcon) *isIcon = entry._isIcon;
            return entry.image;
        }
        // Same record, other size: the old picture makes way. The iterator is invalid after this,
        // hence the break.
        remove(list, it);
        break;
    }

    bool chosenIsIcon = false;
    varno::ImagePtr image = choose(&chosenIsIcon);
    if (isIcon) *isIcon = chosenIsIcon;
    if (!image) return nullptr;
    // One side is enough: 256 x 10 is returned uncached, 255 x 255 is kept.
    if (size.width() >= kLargestCachedSide || size.height() >= kLargestCachedSide) return image;

    const varno::ImagePtr source = image;
    // Drawn at the picture's own size, which may differ from the requested one; the estimate uses
    // the drawn size, the lookup the requested size.
    varno::ImagePtr drawn = varno::drawIntoNewImage(
        source->size(), [source](varno::GraphicsContext& context, const QRectF& rect) {
            varno::drawBestRepresentationInRect(*source, context, rect);
        });
    if (!drawn) return image;

    CachedItemImage entry;
    entry.image = drawn;
    entry.recordID = recordID;
    entry._itemID = itemID;
    entry._imageSize = size;
    entry._isIcon = chosenIsIcon;
    entry._lastTimeInterval = m_clock->now();
    entry.samples = estimateOf(drawn->size());
    list.samples += entry.samples;
    list.entries.push_back(std::move(entry));
    return drawn;
}

// Stops at the first head entry that is young enough, as those behind it were used later. With 80
// thumbnails of 128 x 128 (5242880), all unused for 60 s, 16 go and the 64 left just fit. Within
// budget, age alone drops nothing.
void CachedItemImages::evict(List& list)
{
    const double now = m_clock->now();
    while (!list.entries.empty() && list.samples > list.maxSamples &&
           now - list.entries.front()._lastTimeInterval >= list.lifetime)
        remove(list, list.entries.begin());
}

void CachedItemImages::cacheHandler()
{
    evict(_thumbs);
    evict(_icons);
}

// Finds entries by the record's present thumbnail field, so call it while the record still has the
// field its picture was cached under.
void CachedItemImages::releaseCachedImage(KRecord* record)
{
    if (!record) return;
    kernel::Node* field = record->imageThumbnailField();
    if (!field) return;
    removeFirst(_thumbs, record->ID(), field->ID());
    removeFirst(_icons, record->ID(), field->ID());
}

void CachedItemImages::releaseAllCachedImages()
{
    for (List* list : {&_thumbs, &_icons}) {
        list->entries.clear();
        list->samples = 0;
    }
}
