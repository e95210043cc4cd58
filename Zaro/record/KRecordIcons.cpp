// Record icons: the icon name a record's kind, file type and child table
// choose, and the class-wide caches that turn a name into a scaled picture.
// The program's own pictures are freedesktop theme icons where a standard
// name fits and small pictures of our own (Zaro/record/images) where none
// does; file types get the desktop's icon for their MIME type.

#include "Zaro/record/KRecord.h"

#include "Classes/images/NamedImageCache.h"
#include "Classes/markup/MarkupFileTypes.h"
#include "Zaro/record/KRecordBase.h"
#include "Zaro/record/KRecordServices.h"
#include "Zaro/record/RecordFileKinds.h"
#include "frameworks/kernel/Node.h"

#include <QtCore/QHash>

namespace {

// Three tables keyed by icon name: the unscaled picture, one resized copy of it, and the size that
// copy was requested in. iconForFileType writes scaled and sizes together, and they must stay in
// step, since the size decides whether the copy can be used again.
struct IconCaches {
    QHash<QString, varno::ImagePtr> base;
    QHash<QString, varno::ImagePtr> scaled;
    QHash<QString, QSizeF> sizes;
    IconCaches()
    {
        base.reserve(64);
        scaled.reserve(64);
        sizes.reserve(64);
    }
};

// Main thread only, like the icons.
IconCaches& iconCaches()
{
    // Built on first use and kept until the program ends. There is no lock, and the returned
    // reference can be changed by the caller.
    static IconCaches caches;
    return caches;
}

// The theme names standing for the program's pictures; the ones without a
// standard name are pictures of our own in the resources.
QStringList themeNamesForPicture(const QString& name)
{
    static const QHash<QString, QStringList> names = {
        {QStringLiteral("Image"), {QStringLiteral("image-x-generic")}},
        {QStringLiteral("Internet"),
         {QStringLiteral("applications-internet"), QStringLiteral("network-workgroup")}},
        {QStringLiteral("Clock"), {QStringLiteral("appointment-soon"), QStringLiteral("alarm")}},
        {QStringLiteral("iPhone Group"), {QStringLiteral("phone")}},
        {QStringLiteral("Downloads"), {QStringLiteral("folder-download")}},
        {QStringLiteral("trashfull"), {QStringLiteral("user-trash-full")}},
        {QStringLiteral("trashempty"), {QStringLiteral("user-trash")}},
        {QStringLiteral("Document Sheet"), {QStringLiteral("x-office-spreadsheet")}},
        {QStringLiteral("unread"), {QStringLiteral("mail-unread")}},
    };
    // A name without an entry, such as "RSS" or "Thread", gives an empty list, and
    // applicationPicture passes that on to the theme lookup.
    return names.value(name);
}

// The program's own picture wins over the theme's. The theme is asked only when no picture of that
// name is found.
varno::ImagePtr applicationPicture(const QString& name)
{
    if (varno::ImagePtr own = varno::cachedImageNamed(name)) return own;
    static QHash<QString, varno::ImagePtr> themed;
    const auto found = themed.constFind(name);
    if (found != themed.constEnd()) return found.value();
    varno::ImagePtr icon = varno::themeIcon(themeNamesForPicture(name));
    // Only icons that were found are remembered, so a failed lookup is tried again on the next
    // call.
    if (icon) themed.insert(name, icon);
    return icon;
}

// The desktop's icon for a file type: type codes and the names the MIME
// database does not know by their theme names, every other extension by its
// MIME type, else the generic document.
varno::ImagePtr workspaceIcon(const QString& fileType)
{
    // The backslashes in '\?\?\?\?' prevent trigraphs: in older C++ modes two question marks
    // followed by a quote are read as "^", which would change the key.
    static const QHash<QString, QStringList> names = {
        {QStringLiteral("'fldr'"), {QStringLiteral("folder")}},
        {QStringLiteral("'\?\?\?\?'"),
         {QStringLiteral("application-x-generic"), QStringLiteral("text-x-generic")}},
        {QStringLiteral("'ilge'"), {QStringLiteral("text-html")}},
        {QStringLiteral("'ilfi'"), {QStringLiteral("text-x-generic")}},
        {QStringLiteral("savedSearch"), {QStringLiteral("folder-saved-search")}},
        {QStringLiteral("rtfd"), {QStringLiteral("text-rtf"), QStringLiteral("x-office-document")}},
        {QStringLiteral("webarchive"), {QStringLiteral("text-html")}},
        {QStringLiteral("scpt"), {QStringLiteral("text-x-script")}},
        {QStringLiteral("applescript"), {QStringLiteral("text-x-script")}},
    };
    static QHash<QString, varno::ImagePtr> themed;
    const auto listed = names.constFind(fileType);
    // A listed type ends here, even when the theme has no icon for it and the result is null. The
    // generic document code is itself listed, so the call at the end of this method cannot recurse
    // more than once.
    if (listed != names.constEnd()) {
        const auto found = themed.constFind(fileType);
        if (found != themed.constEnd()) return found.value();
        varno::ImagePtr icon = varno::themeIcon(listed.value());
        if (icon) themed.insert(fileType, icon);
        return icon;
    }
    if (varno::ImagePtr icon = varno::cachedImageForFileType(fileType)) return icon;
    // The desktop has no icon for this extension, so the generic document is used.
    return workspaceIcon(QStringLiteral("'\?\?\?\?'"));
}

} // namespace

// Decides in iconForFileType whether a name is a picture of the program or a file type. Case
// counts. A new picture name returned by iconNameWithSize must be added here too, or it will be
// looked up as if it were a file extension.
bool KRecord::isApplicationPictureName(const QString& name)
{
    static const QSet<QString> names = {
        QStringLiteral("Image"),        QStringLiteral("Internet"),
        QStringLiteral("Clock"),        QStringLiteral("Tags Group"),
        QStringLiteral("iPhone Group"), QStringLiteral("Downloads"),
        QStringLiteral("trashfull"),    QStringLiteral("trashempty"),
        QStringLiteral("Inbox"),        QStringLiteral("Global Inbox"),
        QStringLiteral("ZarpenBase2"),  QStringLiteral("Document Sheet"),
        QStringLiteral("RSS"),          QStringLiteral("Thread"),
        QStringLiteral("unread")};
    return names.contains(name);
}

// Finds the base picture for the name, then hands out a copy set to the requested size. The result
// is null when the name is empty or no picture is found.
varno::ImagePtr KRecord::iconForFileType(const QString& name, const QSizeF& size)
{
    if (name.isEmpty()) return nullptr;
    IconCaches& caches = iconCaches();
    varno::ImagePtr base;
    if (isApplicationPictureName(name)) {
        // applicationPicture has its own lookup and is asked each time; only file types are read
        // back from caches.base.
        base = applicationPicture(name);
    } else {
        base = caches.base.value(name);
        if (!base) base = workspaceIcon(name);
    }
    // A miss is not stored, so an icon that turns up later can still be found.
    if (!base) return nullptr;
    caches.base.insert(name, base);

    varno::ImagePtr copy = caches.scaled.value(name);
    const auto recorded = caches.sizes.constFind(name);
    // Each name has one copy, valid for one size. Asking for "pdf" at 16 by 16 and then at 128 by
    // 128 makes a second copy and leaves the first at its size, where resizing the shared one
    // would change a picture already handed out. Switching between sizes therefore copies every
    // time.
    if (!copy || recorded == caches.sizes.constEnd() || recorded.value() != size) {
        copy = base->copy();
        copy->setScalesWhenResized(true);
        caches.scaled.insert(name, copy);
        caches.sizes.insert(name, size);
    }
    // A size of 0 by 0 means 128 by 128. The table still records 0 by 0, so the next such request
    // matches. The size is set on reused copies as well, which undoes a resize made by an earlier
    // receiver.
    copy->setSize(size.width() == 0.0 && size.height() == 0.0 ? QSizeF(128, 128) : size);
    return copy;
}

// Turns the record into a name for iconForFileType: a picture name, a quoted type code or an
// extension. Every branch has a fallback of its own, so the name is not empty.
QString KRecord::iconNameWithSize(const QSizeF& size)
{
    const QString type = fileType();
    switch (contentType()) {
    case GroupType: {
        // A group's icon follows the name of its child table. No table, no name or an unlisted
        // name gives the plain folder.
        kernel::Table* table = childTable();
        const QString name = table ? table->nameOfTable() : QString();
        if (name.isEmpty()) return QStringLiteral("'fldr'");
        if (name == QLatin1String("Root")) {
            const KRecordBase* base = recordBase();
            // The top group looks different in the inbox database; without a record base it gets
            // the ordinary database picture.
            return base && base->isInbox() ? QStringLiteral("Global Inbox")
                                           : QStringLiteral("ZarpenBase2");
        }
        if (name == QLatin1String("Thread")) return QStringLiteral("Thread");
        if (name == QLatin1String("Tags")) return QStringLiteral("Tags Group");
        if (name == QLatin1String("Archive")) return QStringLiteral("Downloads");
        if (name == QLatin1String("iPhone")) return QStringLiteral("iPhone Group");
        if (name == QLatin1String("Trash"))
            return hasChildren() ? QStringLiteral("trashfull") : QStringLiteral("trashempty");
        if (name == QLatin1String("ComeIn")) return QStringLiteral("Inbox");
        return QStringLiteral("'fldr'");
    }
    case SmartGroupType: {
        const SmartGroupPtr group = smartGroup();
        // The smart group may choose an icon by width, cut to whole units. Otherwise "savedSearch"
        // is used, which workspaceIcon maps to a theme name.
        const QString name = group ? group->iconNameForSize(int(size.width())) : QString();
        return name.isEmpty() ? QStringLiteral("savedSearch") : name;
    }
    case PlainTextType:
        // The file's own extension is kept when it belongs to the record's kind, so the desktop
        // can show its specific icon. A missing or unrelated extension becomes "txt". The HTML,
        // web archive, XML and property list cases below work the same way.
        return zaro::isFileOfKind(zaro::FileKind::Text, type) ? type : QStringLiteral("txt");
    case RTFType:
    case RTFDType:
        // Records shown through Quick Look keep their extension as it is, which need not be an RTF
        // one.
        if (KRecordServices::shared()->isQuickLook(*this)) return type;
        return contentType() == RTFDType ? QStringLiteral("rtfd") : QStringLiteral("rtf");
    case ScriptType:
        return QStringLiteral("scpt");
    case HTMLType:
        return varno::isHTMLExtension(type) ? type : QStringLiteral("html");
    case WebArchiveType:
        return zaro::isFileOfKind(zaro::FileKind::WebArchive, type) ? type
                                                                    : QStringLiteral("webarchive");
    case XMLType:
        return varno::isXMLExtension(type) ? type : QStringLiteral("xml");
    case PropertyListType:
        return varno::isPropertyListExtension(type) ? type : QStringLiteral("plist");
    case PictureType:
        return type.isEmpty() ? QStringLiteral("Image") : type;
    case PDFType:
        return QStringLiteral("pdf");
    case QuickTimeType:
        return type.isEmpty() ? QStringLiteral("mov") : type;
    case BookmarkType:
        // A bookmark with an extension uses it, except "vncloc" in any case, which gets the web
        // location icon. Without an extension, having a path decides between the file icon and the
        // web one.
        if (!type.isEmpty())
            return type.compare(QLatin1String("vncloc"), Qt::CaseInsensitive) == 0
                       ? QStringLiteral("'ilge'")
                       : type;
        return hasPath() ? QStringLiteral("'ilfi'") : QStringLiteral("'ilge'");
    case FeedType:
        return QStringLiteral("RSS");
    case SheetType:
        return QStringLiteral("Document Sheet");
    default:
        // With no extension left to go by, the code for the generic document is returned.
        return type.isEmpty() ? QStringLiteral("'\?\?\?\?'") : type;
    }
}

varno::ImagePtr KRecord::iconWithSize(const QSizeF& size, bool global)
{
    Q_UNUSED(global); // the same icon either way
    return iconForFileType(iconNameWithSize(size), size);
}
