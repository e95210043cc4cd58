#pragma once
// The readers of the browsers' bookmark stores. Each answers the store's
// tree (folders with children, bookmarks with a URL string) or nothing when
// the store is missing, unreadable, locked or damaged; every such case is
// logged. Stores are only read: Firefox's database is copied first, so a
// running browser's lock and its journal never matter.

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace bookmarks {

struct BookmarkNode {
    bool isFolder = false; // has children (possibly none)
    QString title;
    QString url; // null: the node holds none
    QList<BookmarkNode> children;
};

// Folders nested deeper than this merge their contents into the deepest
// folder kept, so that no store can exhaust the stack.
inline constexpr int kMaxFolderDepth = 64;

// Where the stores are read, below the home folder.
QString firefoxFolder(); // ~/.mozilla/firefox (profiles.ini)
QString safariBookmarksPath();
QString caminoBookmarksPath();
QString omniWebBookmarksPath();

std::optional<BookmarkNode> dictionaryWithCaminoBookmarks();
std::optional<BookmarkNode> dictionaryWithFirefoxBookmarks();
std::optional<BookmarkNode> dictionaryWithOmniWebBookmarks();
std::optional<BookmarkNode> dictionaryWithSafariBookmarks();

// The parts, for stores at other places.
// The default profile's folder of a profiles.ini; null when none.
QString defaultFirefoxProfile(const QString& firefoxFolder);
std::optional<BookmarkNode> firefoxBookmarksOfPlaces(const QString& placesPath);
// Safari's layout ("Children", "Title", "URLString", "URIDictionary") or
// Camino's ("Children", "Title", "URL").
std::optional<BookmarkNode> plistBookmarksOfFile(const QString& path);
// A bookmarks page: DL lists, H3 folder titles, A links.
std::optional<BookmarkNode> htmlBookmarksOfFile(const QString& path);
BookmarkNode htmlBookmarksOfString(const QString& html);

} // namespace bookmarks
