/*
 * Reads the bookmarks of other browsers into trees of BookmarkNode. Firefox's database is found
 * through its profile list, copied, queried into flat rows and then linked into folders by parent
 * id; property lists are converted map by map; bookmark pages are walked tag by tag with a stack
 * of open folders. The readers of files return nullopt after a log line when a store is missing or
 * unreadable, so a caller can tell that from an empty one. Folders nested too deeply for
 * kMaxFolderDepth lose their own level, and their contents join the folder above.
 */
#include "plugins/BookmarkImport/BookmarkReaders.h"

#include "Classes/markup/Entities.h"
#include "Classes/markup/MarkupScanner.h"
#include "Classes/markup/TagsAndAttributes.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

#include <sqlite3.h>

namespace bookmarks {

namespace {

QString inHome(const QString& relative)
{
    return QDir::home().filePath(relative);
}

// Entities are converted before the white space is collapsed, so spaces that came from entities
// are collapsed too: "A &amp;" and "B" on two lines become "A & B".
QString cleanTitle(const QString& text)
{
    return varno::stringByConvertingEntitiesToCharacters(text).simplified();
}

} // namespace

QString firefoxFolder()
{
    return inHome(QStringLiteral(".mozilla/firefox"));
}
QString safariBookmarksPath()
{
    return inHome(QStringLiteral("Library/Safari/Bookmarks.plist"));
}
QString caminoBookmarksPath()
{
    return inHome(QStringLiteral("Library/Application Support/Camino/bookmarks.plist"));
}
QString omniWebBookmarksPath()
{
    return inHome(QStringLiteral("Library/Application Support/OmniWeb 5/Bookmarks.html"));
}

// --- Firefox -------------------------------------------------------------------------------

QString defaultFirefoxProfile(const QString& folder)
{
    const QString ini = QDir(folder).filePath(QStringLiteral("profiles.ini"));
    if (!QFileInfo(ini).isFile()) return {};
    QSettings settings(ini, QSettings::IniFormat);
    auto resolve = [&](const QString& path, bool relative) {
        return relative ? QDir(folder).filePath(path) : path;
    };
    const QStringList groups = settings.childGroups();
    // Newer releases name the default of each installation; the first one wins.
    for (const QString& group : groups) {
        if (!group.startsWith(QLatin1String("Install"))) continue;
        const QString path = settings.value(group + QStringLiteral("/Default")).toString();
        // A relative path is taken from the Firefox folder: "abc.main" becomes
        // "<folder>/abc.main". An absolute one is used as it is.
        if (!path.isEmpty()) return resolve(path, !QDir::isAbsolutePath(path));
    }
    QString first;
    for (const QString& group : groups) {
        if (!group.startsWith(QLatin1String("Profile"))) continue;
        const QString path = settings.value(group + QStringLiteral("/Path")).toString();
        if (path.isEmpty()) continue;
        // A profile without an IsRelative entry counts as relative.
        const bool relative = settings.value(group + QStringLiteral("/IsRelative"), 1).toInt() != 0;
        const QString full = resolve(path, relative);
        if (settings.value(group + QStringLiteral("/Default")).toInt() == 1) return full;
        // Kept as the fallback: the first profile with a path is used only when none is marked
        // Default=1. The result is null when no profile has a path.
        if (first.isNull()) first = full;
    }
    return first;
}

namespace {

// One row of moz_bookmarks joined with the address of its place. Type 1 is a bookmark and type 2 a
// folder; the url is null when the row has no place, as with folders.
struct PlaceRow {
    qint64 id = 0;
    int type = 0;
    qint64 parent = 0;
    QString title;
    QString url;
    QString guid;
};

// The names the browser shows for its roots, whose stored titles are
// internal words ("menu", "toolbar").
QString rootFolderTitle(const QString& guid, const QString& title)
{
    // Looked up by guid, so a user's own folder called "menu" keeps its title. Rows of older
    // stores carry an empty guid and keep their stored titles too.
    static const QHash<QString, QString> names{
        {QStringLiteral("menu________"), QStringLiteral("Bookmarks Menu")},
        {QStringLiteral("toolbar_____"), QStringLiteral("Bookmarks Toolbar")},
        {QStringLiteral("unfiled_____"), QStringLiteral("Other Bookmarks")},
        {QStringLiteral("mobile______"), QStringLiteral("Mobile Bookmarks")},
    };
    return names.value(guid, title);
}

QString columnText(sqlite3_stmt* statement, int column)
{
    // SQLite's text pointer lasts only until the next step or finalize, so it is copied at once.
    // NULL becomes a null string, distinct from an empty one.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? QString::fromUtf8(text) : QString();
}

// Fills rows from the first query that the store's schema accepts. The error text means something
// only when the answer is false: after a fallback to the second query it may still hold the
// message of the first.
bool readPlaces(sqlite3* db, QList<PlaceRow>* rows, QString* error)
{
    // The order by parent and position matters: the caller appends rows to per-parent lists as
    // they come, and those lists become the order of the bookmarks in each folder.
    static const char* queries[] = {
        "SELECT b.id, b.type, b.parent, b.title, p.url, b.guid FROM moz_bookmarks b "
        "LEFT JOIN moz_places p ON b.fk = p.id ORDER BY b.parent, b.position, b.id",
        // Stores older than the guid column.
        "SELECT b.id, b.type, b.parent, b.title, p.url, '' FROM moz_bookmarks b "
        "LEFT JOIN moz_places p ON b.fk = p.id ORDER BY b.parent, b.position, b.id",
    };
    for (const char* query : queries) {
        sqlite3_stmt* statement = nullptr;
        int rc = sqlite3_prepare_v2(db, query, -1, &statement, nullptr);
        if (rc != SQLITE_OK) {
            *error = QString::fromUtf8(sqlite3_errmsg(db));
            // Finalizing a null statement does nothing, so this is fine after a failed prepare.
            // The message had to be taken before this call.
            sqlite3_finalize(statement);
            // A locked store would fail the second query as well; only other errors, such as an
            // unknown guid column, are worth another try.
            if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) return false;
            continue;
        }
        rows->clear();
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            PlaceRow row;
            row.id = sqlite3_column_int64(statement, 0);
            row.type = sqlite3_column_int(statement, 1);
            row.parent = sqlite3_column_int64(statement, 2);
            row.title = columnText(statement, 3);
            row.url = columnText(statement, 4);
            row.guid = columnText(statement, 5);
            rows->append(row);
        }
        if (rc != SQLITE_DONE) *error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(statement);
        // A query that compiled is final. An error halfway through the rows fails the whole read,
        // so a partial list never passes for a complete one.
        return rc == SQLITE_DONE;
    }
    return false;
}

// Adds the rows filed under id to node, going down into folders first to last. Rows whose type is
// neither 1 nor 2 are left out. The depth is that of node itself, counted from 1 for the root, and
// seen must be shared by the whole walk.
void buildPlaces(BookmarkNode& node, qint64 id,
                 const QHash<qint64, QList<const PlaceRow*>>& byParent, QSet<qint64>& seen,
                 int depth)
{
    for (const PlaceRow* row : byParent.value(id)) {
        if (seen.contains(row->id)) continue; // a damaged store's loop
        // Marked before going down, so a folder that is its own descendant is met as seen and the
        // recursion ends.
        seen.insert(row->id);
        if (row->type == 1) {
            BookmarkNode leaf;
            leaf.title = row->title;
            leaf.url = row->url;
            node.children.append(leaf);
        } else if (row->type == 2) {
            // Tags point at bookmarks filed elsewhere already.
            if (row->guid == QLatin1String("tags________")) continue;
            if (depth >= kMaxFolderDepth) {
                // The same node and depth are passed on, so the bookmarks land in node at this
                // position and folders further down are merged likewise. The merged folder's title
                // is lost.
                buildPlaces(node, row->id, byParent, seen, depth); // merged
                continue;
            }
            BookmarkNode folder;
            folder.isFolder = true;
            folder.title = rootFolderTitle(row->guid, row->title);
            // Filled before it is appended, since append stores a copy and later additions to this
            // local would not reach the tree.
            buildPlaces(folder, row->id, byParent, seen, depth + 1);
            node.children.append(folder);
        }
    }
}

} // namespace

std::optional<BookmarkNode> firefoxBookmarksOfPlaces(const QString& placesPath)
{
    if (!QFileInfo(placesPath).isFile()) {
        platform::log(QStringLiteral("No Firefox bookmarks: %1 does not exist.").arg(placesPath));
        return std::nullopt;
    }
    // A copy with its journal: the browser holds the store locked while it
    // runs, and a half-written transaction is rolled back in the copy only.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        platform::log(QStringLiteral("No Firefox bookmarks: no temporary folder for a copy."));
        return std::nullopt;
    }
    // The side files below must be named after this copy plus their suffix, because SQLite finds a
    // journal by the name of its database.
    const QString copy = scratch.filePath(QStringLiteral("places.sqlite"));
    if (!QFile::copy(placesPath, copy)) {
        platform::log(QStringLiteral("No Firefox bookmarks: %1 cannot be read.").arg(placesPath));
        return std::nullopt;
    }
    // Changes the browser has committed but not yet moved into the main file sit in "-wal";
    // without it the newest bookmarks could be missing.
    for (const char* suffix : {"-wal", "-journal"}) {
        const QString side = placesPath + QLatin1String(suffix);
        if (QFileInfo::exists(side)) QFile::copy(side, copy + QLatin1String(suffix));
    }
    sqlite3* db = nullptr;
    QString error;
    QList<PlaceRow> rows;
    bool read = false;
    // Opened for writing although only read, because recovering from a journal has to write to the
    // database.
    if (sqlite3_open_v2(QFile::encodeName(copy).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
        SQLITE_OK) {
        sqlite3_busy_timeout(db, 200);
        read = readPlaces(db, &rows, &error);
    } else {
        // A failed open still gives a handle that holds the message, except when there was no
        // memory for one.
        error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
    }
    // Needed after a failed open too; closing a null handle does nothing. It also comes before
    // scratch goes out of scope and deletes the copy.
    sqlite3_close(db);
    if (!read) {
        platform::log(
            QStringLiteral("No Firefox bookmarks: %1 cannot be read (%2).").arg(placesPath, error));
        return std::nullopt;
    }
    // The lists point into rows, so rows must stay unchanged until the tree is built.
    QHash<qint64, QList<const PlaceRow*>> byParent;
    for (const PlaceRow& row : rows)
        byParent[row.parent].append(&row);
    BookmarkNode root;
    root.isFolder = true;
    QSet<qint64> seen;
    // The root folder has parent 0 and no title: its folders merge into
    // the browser's group.
    for (const PlaceRow* top : byParent.value(0)) {
        if (top->type != 2 || seen.contains(top->id)) continue;
        seen.insert(top->id);
        buildPlaces(root, top->id, byParent, seen, 1);
    }
    return root;
}

std::optional<BookmarkNode> dictionaryWithFirefoxBookmarks()
{
    const QString profile = defaultFirefoxProfile(firefoxFolder());
    if (profile.isEmpty()) {
        platform::log(
            QStringLiteral("No Firefox bookmarks: no profile in %1.").arg(firefoxFolder()));
        return std::nullopt;
    }
    return firefoxBookmarksOfPlaces(QDir(profile).filePath(QStringLiteral("places.sqlite")));
}

// --- Property lists ------------------------------------------------------------------------

namespace {

// Converts one map and, through recursion, what it holds. A map with a "Children" entry is a
// folder, even when that is empty; one without is a bookmark. The merged flag is only ever set, so
// the caller must start it at false.
BookmarkNode plistNode(const QVariantMap& map, int depth, bool* merged)
{
    BookmarkNode node;
    const QVariant children = map.value(QStringLiteral("Children"));
    if (children.isValid()) {
        node.isFolder = true;
        node.title = map.value(QStringLiteral("Title")).toString();
        for (const QVariant& child : children.toList()) {
            if (child.typeId() != QMetaType::QVariantMap) continue;
            const QVariantMap childMap = child.toMap();
            if (childMap.contains(QStringLiteral("Children")) && depth >= kMaxFolderDepth) {
                // Too deep: its contents join this folder.
                *merged = true;
                // The depth stays the same, so folders inside this one are flattened as well. Only
                // its children are taken over; its title is dropped.
                BookmarkNode flat = plistNode(childMap, depth, merged);
                node.children.append(flat.children);
                continue;
            }
            node.children.append(plistNode(childMap, depth + 1, merged));
        }
        return node;
    }
    const QVariantMap uri = map.value(QStringLiteral("URIDictionary")).toMap();
    // Bookmarks may keep their title in the URIDictionary; the map's own "Title" is the fallback.
    node.title = uri.contains(QStringLiteral("title"))
                     ? uri.value(QStringLiteral("title")).toString()
                     : map.value(QStringLiteral("Title")).toString();
    // "URLString" goes before "URL", and a value that is not a string is passed over. With
    // neither, the url stays null.
    for (const char* key : {"URLString", "URL"}) {
        const QVariant url = map.value(QLatin1String(key));
        if (url.typeId() == QMetaType::QString) {
            node.url = url.toString();
            break;
        }
    }
    return node;
}

// A store's bytes; nullopt, with a log line, when it is missing or unreadable.
std::optional<QByteArray> bookmarkFileContents(const QString& path)
{
    if (!QFileInfo(path).isFile()) {
        platform::log(QStringLiteral("No bookmarks: %1 does not exist.").arg(path));
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        platform::log(QStringLiteral("No bookmarks: %1 cannot be read.").arg(path));
        return std::nullopt;
    }
    return file.readAll();
}

} // namespace

std::optional<BookmarkNode> plistBookmarksOfFile(const QString& path)
{
    const std::optional<QByteArray> bytes = bookmarkFileContents(path);
    if (!bytes) return std::nullopt;
    const QVariant tree = platform::PropertyList::read(*bytes);
    if (tree.typeId() != QMetaType::QVariantMap) {
        platform::log(QStringLiteral("No bookmarks: %1 is no bookmarks property list.").arg(path));
        return std::nullopt;
    }
    bool merged = false;
    BookmarkNode root = plistNode(tree.toMap(), 1, &merged);
    // The flag gathers all merges, so a file is reported once and not for each folder.
    if (merged)
        platform::log(
            QStringLiteral("Bookmarks of %1: folders nested too deeply were merged.").arg(path));
    return root;
}

std::optional<BookmarkNode> dictionaryWithSafariBookmarks()
{
    return plistBookmarksOfFile(safariBookmarksPath());
}

std::optional<BookmarkNode> dictionaryWithCaminoBookmarks()
{
    return plistBookmarksOfFile(caminoBookmarksPath());
}

// --- Bookmark pages -----------------------------------------------------------------------

BookmarkNode htmlBookmarksOfString(const QString& html)
{
    // Links and lists go to the folder on top of the stack. Text is gathered in buffer while
    // inside a heading or a link, and a heading's text waits in pendingTitle until the next list
    // opens and takes it as its name.
    BookmarkNode root;
    root.isFolder = true;
    const QList<QVariantMap> pieces = varno::getXml(html);
    // These pointers go into the children lists of the folders below them. They stay valid because
    // only the top folder is ever appended to, so no list that holds an open folder can be
    // reallocated.
    std::vector<BookmarkNode*> stack{&root};
    // Has one entry for each open list, while the stack grows only for true entries. That lets a
    // closing tag undo exactly what its opening tag did, and the root is never popped.
    std::vector<bool> lists; // per open list: whether it made a folder
    bool rootList = false;
    QString pendingTitle; // the last H3 before a list
    bool havePending = false;
    enum { Outside, InHeading, InLink } state = Outside;
    QString buffer;
    QString href;
    for (const QVariantMap& piece : pieces) {
        const QString content = varno::xmlContent(piece);
        // The text is added before the tag of the same piece is acted on, so text that comes with
        // a closing tag still belongs to the title. Other tags inside a link leave the state
        // alone, and the title goes on growing.
        if (state != Outside) buffer += content;
        const QString tag = varno::xmlTag(piece);
        if (tag.isNull()) continue;
        bool open = false;
        bool closed = false;
        const QString name = varno::nameOfTag(tag, &open, &closed).toLower();
        const bool endTag = tag.startsWith(QLatin1String("</"));
        if (name == QLatin1String("h3")) {
            if (!endTag) {
                state = InHeading;
                buffer.clear();
            } else if (state == InHeading) {
                pendingTitle = cleanTitle(buffer);
                havePending = true;
                state = Outside;
            }
        } else if (name == QLatin1String("a")) {
            if (!endTag) {
                if (state == InLink) { // an unclosed link before: keep it
                    BookmarkNode leaf;
                    leaf.title = cleanTitle(buffer);
                    leaf.url = href;
                    stack.back()->children.append(leaf);
                }
                state = InLink;
                buffer.clear();
                href = varno::stringByConvertingEntitiesToCharacters(
                           varno::attributeOfTagWithName(tag, QStringLiteral("href")))
                           .trimmed();
                // An empty address becomes null, the same value as in a bookmark that never had
                // one.
                if (href.isEmpty()) href = QString();
            } else if (state == InLink) {
                BookmarkNode leaf;
                leaf.title = cleanTitle(buffer);
                leaf.url = href;
                stack.back()->children.append(leaf);
                state = Outside;
            }
        } else if (name == QLatin1String("dl")) {
            if (!endTag && state == InHeading) { // an unclosed heading names the list
                pendingTitle = cleanTitle(buffer);
                havePending = true;
                state = Outside;
            }
            if (!endTag) {
                // Only the first list without a heading at the top level is taken as the root.
                // "<DL><H3>News</H3><DL>" gives the root and one folder "News"; a later list
                // without a heading becomes an untitled folder.
                if (!rootList && !havePending && stack.size() == 1) {
                    rootList = true; // the page's own list is the root
                    lists.push_back(false);
                } else if (int(stack.size()) > kMaxFolderDepth) {
                    // The false entry keeps the closing tag from popping a folder that this list
                    // did not open.
                    lists.push_back(false); // merged into the deepest folder
                } else {
                    BookmarkNode folder;
                    folder.isFolder = true;
                    folder.title = pendingTitle;
                    stack.back()->children.append(folder);
                    // The pointer must be to the copy in the list, not to the local folder, which
                    // ends with this block.
                    stack.push_back(&stack.back()->children.last());
                    lists.push_back(true);
                }
                // A heading names one list only; left set, it would also name the next list
                // without a heading.
                havePending = false;
                pendingTitle.clear();
            } else if (!lists.empty()) {
                // A closing tag with no open list never gets here, so stray ones are ignored.
                if (lists.back()) stack.pop_back();
                lists.pop_back();
            }
        }
    }
    // The page may end inside a link; it is kept with the text gathered so far.
    if (state == InLink) {
        BookmarkNode leaf;
        leaf.title = cleanTitle(buffer);
        leaf.url = href;
        stack.back()->children.append(leaf);
    }
    return root;
}

std::optional<BookmarkNode> htmlBookmarksOfFile(const QString& path)
{
    const std::optional<QByteArray> bytes = bookmarkFileContents(path);
    if (!bytes) return std::nullopt;
    // The bytes are read as UTF-8 whatever the page declares. The parse has no failing result: a
    // page without links or lists gives an empty root folder.
    return htmlBookmarksOfString(QString::fromUtf8(*bytes));
}

std::optional<BookmarkNode> dictionaryWithOmniWebBookmarks()
{
    return htmlBookmarksOfFile(omniWebBookmarksPath());
}

} // namespace bookmarks
