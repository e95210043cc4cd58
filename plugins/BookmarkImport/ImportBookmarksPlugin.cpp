/*
 * Turns a browser's bookmark tree into groups and link records, driven by one table of browsers.
 * importData picks a row by index and hands its identifier to importBookmarksForIdentifier, which
 * reads the whole tree before it creates a group, so a store that cannot be read adds nothing to
 * the database. fileNode then walks the tree recursively and asks subgroupNamed for the group of
 * each titled folder. Nothing is remembered between calls: earlier imports are recognised only by
 * looking in the database.
 */
#include "plugins/BookmarkImport/ImportBookmarksPlugin.h"

#include "Zaro/scripting/proxies/ScriptValues.h"
#include "Zaro/scripting/proxies/VarnoApplication.h"
#include "Zaro/scripting/proxies/ZRRecord.h"
#include "platform/gui/Keys.h"

using bookmarks::BookmarkNode;

namespace {

struct Browser {
    const char* description;
    const char* identifier;
    std::optional<BookmarkNode> (*reader)();
};

// The row number is the import index: dataDescriptions, identifiers and importData must agree on
// it, so index 1 means Firefox in all three. Moving a row changes what a caller's index imports.
const Browser kBrowsers[] = {
    {"Bookmarks/Camino", "Camino", &bookmarks::dictionaryWithCaminoBookmarks},
    {"Bookmarks/Firefox", "Firefox", &bookmarks::dictionaryWithFirefoxBookmarks},
    {"Bookmarks/OmniWeb", "OmniWeb", &bookmarks::dictionaryWithOmniWebBookmarks},
    {"Bookmarks/Safari", "Safari", &bookmarks::dictionaryWithSafariBookmarks},
};

} // namespace

QStringList ImportBookmarksPlugin::dataDescriptions()
{
    QStringList descriptions;
    for (const Browser& browser : kBrowsers)
        descriptions << QString::fromLatin1(browser.description);
    return descriptions;
}

QStringList ImportBookmarksPlugin::identifiers()
{
    QStringList list;
    for (const Browser& browser : kBrowsers)
        list << QString::fromLatin1(browser.identifier);
    return list;
}

ZRRecordPtr ImportBookmarksPlugin::importData(qint32 index)
{
    if (index < 0 || index >= qint32(std::size(kBrowsers))) return nullptr;
    ZRRecordPtr group =
        importBookmarksForIdentifier(QString::fromLatin1(kBrowsers[index].identifier), nullptr);
    // Null covers both an unreadable store and a group that could not be created, as no group was
    // passed in to fall back on.
    if (!group) platform::beep();
    return group;
}

QVariant ImportBookmarksPlugin::importBookmarksForIdentifierInGroup(const QString& identifier,
                                                                    const QVariant& group)
{
    const ZRRecordPtr given = zrscript::isRecordProxy(group) ? group.value<ZRRecordPtr>() : nullptr;
    const ZRRecordPtr answer = importBookmarksForIdentifier(identifier, given);
    return answer ? zrscript::value(answer) : QVariant();
}

// Looks before it creates, so two sibling folders with the same title end up in one group.
ZRRecordPtr ImportBookmarksPlugin::subgroupNamed(const QString& name, const ZRRecordPtr& group)
{
    VarnoApplication application;
    const QVariant in = zrscript::value(group);
    ZRRecordPtr found = application.getGroupCmdName(name, in);
    return found ? found : application.createGroupCmdName(name, in);
}

ZRRecordPtr ImportBookmarksPlugin::importBookmarksForIdentifier(const QString& identifier,
                                                                const ZRRecordPtr& group)
{
    const Browser* browser = nullptr;
    for (const Browser& candidate : kBrowsers)
        if (identifier == QLatin1String(candidate.identifier)) browser = &candidate;
    if (!browser) return group;

    const std::optional<BookmarkNode> root = browser->reader();
    if (!root) return group;

    ZRRecordPtr target = group;
    if (!target) {
        VarnoApplication application;
        target = application.createGroupCmdIdentifier(identifier, identifier,
                                                      zrscript::value(application.currentGroup()));
        if (!target) return nullptr;
    }
    if (!root->isFolder) {
        fileNode(*root, target);
        return target;
    }
    ZRRecordPtr rootTarget = target;
    // A titled root adds one level of its own, an untitled one files its children straight into
    // the target. Either way the answer is the target, not the subgroup.
    if (!root->title.isEmpty()) {
        rootTarget = subgroupNamed(root->title, target);
        if (!rootTarget) return target;
    }
    for (const BookmarkNode& child : root->children)
        fileNode(child, rootTarget);
    return target;
}

void ImportBookmarksPlugin::fileNode(const BookmarkNode& node, const ZRRecordPtr& group)
{
    if (!group) return;
    VarnoApplication application;
    const QVariant in = zrscript::value(group);
    if (!node.isFolder) {
        if (node.url.isEmpty()) return;
        if (application.existsCmdInGroup(VarnoApplication::Field::URL, node.url, in)) return;
        application.createLinkCmdName(node.title, node.url, in);
        return;
    }
    ZRRecordPtr folder = group;
    // An untitled folder adds no level: its children go into the parent's group.
    if (!node.title.isEmpty()) {
        folder = subgroupNamed(node.title, group);
        if (!folder) return; // skipped with everything below it
    }
    for (const BookmarkNode& child : node.children)
        fileNode(child, folder);
}
