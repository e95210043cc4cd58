#pragma once
// The icon and thumbnail cache of one database: record pictures already drawn
// at the size a view asked for, so that asking again for the same record at
// the same size costs a walk of a short list. Two lists in least-recently-used
// order (head: the oldest), one for 16 x 16 (list icons) and one for every
// other size, each with an estimate of its memory (4 bytes per point of the
// drawn picture); every 5 s the entries both older than the list's lifetime
// and beyond its budget are dropped from the head.
//
// An entry is kept per record and per thumbnail field: records with the same
// thumbnail share one field node, but each has its own picture and is-icon
// answer. A request of 256 or more either way is never cached. Main thread
// only.

#include "Classes/images/ImageRepresentations.h"
#include "platform/Clock.h"

#include <QtCore/QSizeF>

#include <list>

class KRecord;

// One cached picture.
struct CachedItemImage {
    static constexpr quint32 kUnsetID = 0x7FFFFFFF;

    varno::ImagePtr image;      // the drawn picture
    quint32 _itemID = kUnsetID; // the thumbnail field's node
    quint32 recordID = kUnsetID;
    double _lastTimeInterval = 0.0; // made, then last used (the cache's clock)
    QSizeF _imageSize;              // the size asked for
    quint64 samples = 0;            // its part of the list's estimate
    bool _isIcon = false;
};

class CachedItemImages : public platform::ClockClient {
public:
    static constexpr quint64 kThumbsMaxSamples = 0x400000;
    static constexpr double kThumbsLifetime = 60.0;
    static constexpr quint64 kIconsMaxSamples = 0x100000;
    static constexpr double kIconsLifetime = 120.0;
    static constexpr double kEvictionInterval = 5.0;
    static constexpr double kLargestCachedSide = 256.0;

    // Both lists empty; eviction every 5 s on clock (the system clock when
    // null; tests give a fake one).
    explicit CachedItemImages(platform::Clock* clock = nullptr);
    ~CachedItemImages() override;
    CachedItemImages(const CachedItemImages&) = delete;
    CachedItemImages& operator=(const CachedItemImages&) = delete;

    // The record's picture at size (KRecord::imageWithSize), drawn once and
    // kept; *isIcon (may be null) gets the
    // choice's answer. A record without a thumbnail field is not cached.
    // Null without a record or when it has no picture.
    varno::ImagePtr imageForRecord(KRecord* record, const QSizeF& size, const QSizeF& iconSize,
                                   bool* isIcon, bool global);
    // Drops the old entries over budget (what the timer runs).
    void cacheHandler();
    // Drops the record's entry from each list.
    void releaseCachedImage(KRecord* record);
    void releaseAllCachedImages();

    struct ListState {
        qsizetype count = 0;
        quint64 samples = 0;
        quint64 maxSamples = 0;
        double lifetime = 0.0;
    };
    ListState thumbs() const { return state(_thumbs); }
    ListState icons() const { return state(_icons); }

    void clockWake() override;

private:
    struct List {
        std::list<CachedItemImage> entries; // front: least recently used
        quint64 samples = 0;
        quint64 maxSamples = 0;
        double lifetime = 0.0;
    };
    static ListState state(const List& list);
    static void remove(List& list, std::list<CachedItemImage>::iterator entry);
    static bool removeFirst(List& list, quint32 recordID, quint32 itemID);
    void evict(List& list);
    void scheduleEviction();

    platform::Clock* m_clock;
    List _thumbs;
    List _icons;
};
