#pragma once
// Snapshots of web pages (page thumbnails) kept as TIFF files in the user's
// caches: "<caches>/<the program's name>/Snapshots/<host>/<one name made of
// the address>.tiff". The downloader helper makes and writes them through
// its background queue; it announces each end with a notification (see
// Downloader.h).
//
// The page address comes from outside, and the helper writes where the path
// says: a path is given only when it lies inside the snapshot folder once
// cleaned ("..", escaped dots and odd hosts never lead out of it).
//
// Main thread.

#include "Classes/urls/URL.h"

#include <QtCore/QString>

class SnapshotDownloader {
public:
    // The folder, computed once and kept.
    static QString snapshotFolder();
    // The page's snapshot file; null for no URL (or one whose path would
    // leave the folder, logged).
    static QString pathForSnapshot(const varno::URLValue& url);
    // YES when a snapshot job for the page is queued after the call; NO when
    // its file exists already, or without a path or a helper.
    static bool addSnapshot(const varno::URLValue& url);
    // Takes the page's job off the queue.
    static void removeSnapshot(const varno::URLValue& url);

    static inline constexpr char kSnapshotsFolderName[] = "Snapshots";
    static inline constexpr char kSnapshotExtension[] = "tiff";
    static inline constexpr int kSnapshotSize = 1024;
};
