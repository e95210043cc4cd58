/*
 * Fills "Open With" menus with the programs that can open the selected records, and holds the
 * shared menu services. When a submenu opens, the selection is reduced to file extensions, the
 * extensions to MIME types, and those to one default program and a list of others. The lookup goes
 * through a replaceable provider; the built-in one reads the desktop entries and association lists
 * from disk at each query. Menu items carry the program's identifier, which also serves as the key
 * of a small shared icon cache. The plug-in and selection callbacks in the services may be unset,
 * and then give empty results.
 */
#include "Zaro/app/menus/ManagerItemMenus.h"
#include "Zaro/app/menus/MenuServices.h"

#include "Zaro/record/KRecord.h"

#include "platform/Log.h"

#include <QtCore/QCache>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>

#include <algorithm>

using platform::ActionItem;

namespace {

// The table name is passed as the translation context; without a translation the English text
// comes back unchanged.
QString tr(const char* text, const char* table = "MainMenu")
{
    return QCoreApplication::translate(table, text);
}

// --- The desktop's programs: the freedesktop MIME database, the desktop
// entries and mimeapps.list.

struct DesktopEntry {
    // File name of the entry, such as "foo.desktop". The association lists name programs in the
    // same form, so the two can be compared directly.
    QString id;
    QString name;
    // Either an absolute path or an icon theme name; toApplication tells them apart.
    QString icon;
    QStringList mimeTypes;
};

// The order counts: Qt lists the user's own folder before the system ones, and allEntries lets the
// first hit win.
QStringList applicationFolders()
{
    QStringList folders;
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        folders.append(folder);
    return folders;
}

// A desktop entry's main group, read without interpreting escapes beyond
// what the menus show.
std::optional<DesktopEntry> readDesktopEntry(const QString& path, const QString& id)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    DesktopEntry entry;
    entry.id = id;
    // Keys count only inside [Desktop Entry]. Other groups, such as the additional actions of a
    // program, have their own Name and Icon, which would otherwise overwrite the main ones.
    bool inMain = false;
    bool hidden = false;
    bool application = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMain)
            continue;
        // Split at the first equals sign, so a value may contain further ones. Lines without a key
        // in front of it are skipped.
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        // The whole key must match, so a localised "Name[de]" is ignored and the plain name is
        // used.
        if (key == QLatin1String("Name"))
            entry.name = value;
        else if (key == QLatin1String("Icon"))
            entry.icon = value;
        else if (key == QLatin1String("MimeType"))
            entry.mimeTypes = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        else if (key == QLatin1String("Type"))
            application = value == QLatin1String("Application");
        else if ((key == QLatin1String("Hidden") || key == QLatin1String("NoDisplay")) && value == QLatin1String("true"))
            hidden = true;
    }
    // Links, folders, hidden entries and nameless ones never reach the menus.
    if (!application || hidden || entry.name.isEmpty())
        return std::nullopt;
    return entry;
}

// Holds no state: each query reads the folders anew, so a newly installed program shows up the
// next time a menu is filled.
class DesktopApplications : public ApplicationProvider {
public:
    std::optional<ApplicationEntry> defaultApplicationForPathExtensions(const QStringList& extensions) const override
    {
        const QStringList types = mimeTypes(extensions);
        if (types.isEmpty())
            return std::nullopt;
        // One program must be the default of every type.
        std::optional<QString> common;
        for (const QString& type : types) {
            // For types A and B with the defaults x.desktop and y.desktop the answer is none, as
            // it is when one type has no default at all.
            const QString id = defaultFor(type);
            if (id.isEmpty() || (common && *common != id))
                return std::nullopt;
            common = id;
        }
        // Here common is set, since types is not empty and each pass stored an ID. The ID may
        // still name a removed or hidden program; then no entry matches and there is no default.
        const QList<DesktopEntry> entries = allEntries();
        for (const DesktopEntry& entry : entries) {
            if (entry.id == *common)
                return toApplication(entry);
        }
        return std::nullopt;
    }

    QList<ApplicationEntry> applicationsForPathExtensions(const QStringList& extensions) const override
    {
        const QStringList types = mimeTypes(extensions);
        QList<ApplicationEntry> list;
        if (types.isEmpty())
            return list;
        QMimeDatabase database;
        for (const DesktopEntry& entry : allEntries()) {
            bool all = true;
            for (const QString& type : types) {
                bool handles = false;
                // A program also handles a type through its parents: one that declares only
                // text/plain is offered for C sources, because text/x-csrc inherits from
                // text/plain.
                for (const QString& handled : entry.mimeTypes)
                    handles |= handled == type || database.mimeTypeForName(type).inherits(handled);
                // A program must handle every type in the selection; one miss drops it.
                all &= handles;
            }
            if (all)
                list.append(toApplication(entry));
        }
        return list;
    }

private:
    static QStringList mimeTypes(const QStringList& extensions)
    {
        QMimeDatabase database;
        QStringList types;
        for (const QString& extension : extensions) {
            // Matches by name alone, so the made-up file "x.jpg" need not exist.
            const QMimeType type = database.mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
            // One unknown extension empties the whole result, and with it both queries: no program
            // can be said to open the full selection.
            if (!type.isValid() || type.isDefault())
                return {};
            // Extensions sharing a type count once: jpg and jpeg both give image/jpeg.
            if (!types.contains(type.name()))
                types.append(type.name());
        }
        return types;
    }

    static QString defaultFor(const QString& type)
    {
        QStringList lists;
        // Most specific first: the configuration folders, then the lists beside the desktop
        // entries, then the older defaults.list. The first file that names a program for the type
        // decides.
        lists << QStandardPaths::locateAll(QStandardPaths::GenericConfigLocation, QStringLiteral("mimeapps.list"));
        lists << QStandardPaths::locateAll(QStandardPaths::ApplicationsLocation, QStringLiteral("mimeapps.list"));
        lists << QStandardPaths::locateAll(QStandardPaths::ApplicationsLocation, QStringLiteral("defaults.list"));
        for (const QString& path : lists) {
            QSettings settings(path, QSettings::IniFormat);
            settings.beginGroup(QStringLiteral("Default Applications"));
            // QSettings may hand back a string or a list; joining brings both to one form before
            // the split. From several IDs the first is taken.
            const QString value = settings.value(type).toStringList().join(QLatin1Char(';'));
            settings.endGroup();
            const QStringList ids = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
            if (!ids.isEmpty())
                return ids.first();
        }
        return {};
    }

    static QList<DesktopEntry> allEntries()
    {
        QList<DesktopEntry> entries;
        QSet<QString> seen;
        for (const QString& folder : applicationFolders()) {
            QDir dir(folder);
            for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*.desktop")}, QDir::Files)) {
                if (seen.contains(info.fileName()))
                    continue;
                // Marked as seen before reading, so an entry in the user's folder masks a system
                // entry of the same name even when it is hidden or unreadable.
                seen.insert(info.fileName());
                if (std::optional<DesktopEntry> entry = readDesktopEntry(info.absoluteFilePath(), info.fileName()))
                    entries.append(*entry);
            }
        }
        return entries;
    }

    static ApplicationEntry toApplication(const DesktopEntry& entry)
    {
        ApplicationEntry application;
        // The path holds the entry's ID, not a file location. Menu items, the icon cache and the
        // comparison with the default all use this value.
        application.path = entry.id;
        application.displayName = entry.name;
        if (!entry.icon.isEmpty())
            application.icon = QFileInfo(entry.icon).isAbsolute() ? QIcon(entry.icon) : QIcon::fromTheme(entry.icon);
        return application;
    }
};

// Replacement set by setApplicationProvider; null means the built-in desktop lookup.
ApplicationProvider* gProvider = nullptr;

// The cache owns its icons, and an insertion may delete the least recently used one, so callers
// copy the icon instead of keeping the pointer.
QCache<QString, QIcon>& iconCache()
{
    // Room for 32 programs; never emptied on purpose.
    static QCache<QString, QIcon> cache(32);
    return cache;
}

bool isMainMenuOpenWith(QMenu* menu)
{
    // Set by initOpenExternallyMenuItem; a menu without the property reads as 0 and so not as the
    // main menu's.
    const QVariant tag = menu->property("zaroOpenWithTag");
    return tag.toInt() == 1;
}

} // namespace

MenuServices& MenuServices::shared()
{
    static MenuServices services;
    return services;
}

QList<CommandPluginEntry> MenuServices::plugins() const
{
    if (!commandPlugins)
        return {};
    QList<CommandPluginEntry> list;
    // A plug-in source that throws a standard exception is logged and yields an empty list, so the
    // menu can still be built.
    try {
        list = commandPlugins();
    } catch (const std::exception& error) {
        platform::log(QStringLiteral("%1 (%2):\n%3\n%4")
                          .arg(QStringLiteral("commandPlugins"), QStringLiteral("MenuServices"),
                               QStringLiteral("std::exception"), QString::fromUtf8(error.what())));
    }
    return list;
}

ApplicationProvider& applicationProvider()
{
    static DesktopApplications desktop;
    return gProvider ? *gProvider : desktop;
}

void setApplicationProvider(ApplicationProvider* provider)
{
    // Only the pointer is stored: the provider must outlive its use here, and null brings back the
    // built-in one.
    gProvider = provider;
}

// --- "Open With" ----------------------------------------------------------------------------

QString MenuHandler::displayNameOfApplication(const QString& name)
{
    // The comparison ignores case: "Foo.app" has 7 characters, and the first 3 remain, "Foo".
    if (name.endsWith(QStringLiteral(".app"), Qt::CaseInsensitive))
        return name.left(name.size() - 4);
    return name;
}

void MenuHandler::initOpenExternallyMenuItem(ActionItem* item, bool mainMenu)
{
    if (!item)
        return;
    const QString title = tr("Open With");
    item->setText(title);
    item->setShortcut(QKeySequence());
    item->setTarget(nullptr);
    item->setTag(mainMenu ? 1 : 0);
    // An existing submenu is kept, so repeated calls do not connect the filling twice.
    if (!item->menu()) {
        auto* submenu = new QMenu(title);
        submenu->setProperty("zaroOpenWithTag", mainMenu ? 1 : 0);
        QObject::connect(submenu, &QMenu::aboutToShow, submenu, [submenu] { MenuHandler::menuNeedsUpdate(submenu); });
        // The submenu has no parent and setMenu does not take ownership, so its life is tied to
        // the item here.
        QObject::connect(item, &QObject::destroyed, submenu, &QObject::deleteLater);
        item->setMenu(submenu);
    }
    item->setEnabled(true);
}

void MenuHandler::menuNeedsUpdate(QMenu* menu)
{
    QList<KRecord*> selection;
    // The submenu's action stands in as the sender from which the selection is found. With no
    // callback set the selection stays empty and the menu shows only its placeholder.
    if (MenuServices::shared().selectedFocusedRecordsForSender)
        selection = MenuServices::shared().selectedFocusedRecordsForSender(menu->menuAction());
    fillOpenWithMenu(menu, selection, isMainMenuOpenWith(menu));
}

void MenuHandler::fillOpenWithMenu(QMenu* menu, const QList<KRecord*>& selection, bool mainMenu)
{
    menu->clear();
    const QStringList extensions = KRecord::extensionsForSelection(selection);
    const ApplicationProvider& provider = applicationProvider();
    std::optional<ApplicationEntry> preferred;
    QList<ApplicationEntry> all;
    if (!extensions.isEmpty()) {
        preferred = provider.defaultApplicationForPathExtensions(extensions);
        all = provider.applicationsForPathExtensions(extensions);
    }
    if (preferred) {
        auto* item = new ActionItem(displayNameOfApplication(preferred->displayName) + QLatin1Char(' ') + tr("(default)"),
                                    QStringLiteral("openExternally:"), menu);
        item->setRepresentedObject(preferred->path);
        item->setIcon(cachedIconForApp(preferred->path, preferred->icon));
        // The key itself belongs to the main menu's permanent item (two
        // actions with one key would both be silenced); shown here.
        if (mainMenu)
            item->setText(item->text() + QLatin1Char('\t') +
                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O).toString(QKeySequence::NativeText));
        menu->addAction(item);
    }
    QList<ActionItem*> others;
    for (const ApplicationEntry& application : all) {
        // The default program usually appears in the full list too; it already stands on top.
        if (preferred && application.path == preferred->path)
            continue;
        auto* item = new ActionItem(displayNameOfApplication(application.displayName),
                                    QStringLiteral("openExternally:"), menu);
        item->setRepresentedObject(application.path);
        item->setIcon(cachedIconForApp(application.path, application.icon));
        others.append(item);
    }
    // Sorted by the shown title, ignoring case, before being added, since the menu keeps the order
    // of insertion.
    std::sort(others.begin(), others.end(), [](const ActionItem* a, const ActionItem* b) {
        return a->text().compare(b->text(), Qt::CaseInsensitive) < 0;
    });
    if (preferred && !others.isEmpty())
        menu->addSeparator();
    for (ActionItem* item : others)
        menu->addAction(item);
    if (!preferred && others.isEmpty()) {
        QAction* none = menu->addAction(tr("<None>"));
        none->setEnabled(false);
    }
}

ActionItem* MenuHandler::defaultApplicationShortcutItem(QObject* parent)
{
    // An empty represented object: the desktop's default program.
    auto* item = new ActionItem(tr("Open With Default Application"), QStringLiteral("openExternally:"), parent);
    item->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    // Works from every window of the application, whether or not an "Open With" menu was ever
    // opened.
    item->setShortcutContext(Qt::ApplicationShortcut);
    return item;
}

QIcon MenuHandler::cachedIconForApp(const QString& path, const QIcon& fallback)
{
    if (QIcon* cached = iconCache().object(path))
        return *cached;
    // A missing icon is not stored, so a later call that brings one can still fill the entry.
    if (fallback.isNull())
        return fallback;
    // Each icon costs 1 of the 32 places, so the insertion is not refused and the lookup that
    // follows finds it.
    iconCache().insert(path, new QIcon(fallback.pixmap(16, 16)));
    return *iconCache().object(path);
}

int MenuHandler::cachedIconCount()
{
    return int(iconCache().size());
}

bool MenuHandler::validateOpenExternallyItem(ActionItem* item, const QList<KRecord*>& selection)
{
    // Only toolbar items are retitled and checked; others stay as they are and count as valid.
    if (!item || item->origin() != platform::ActionOrigin::Toolbar)
        return true;
    const QStringList extensions = KRecord::extensionsForSelection(selection);
    std::optional<ApplicationEntry> preferred;
    if (!extensions.isEmpty())
        preferred = applicationProvider().defaultApplicationForPathExtensions(extensions);
    if (preferred)
        item->setText(tr("Open With %1").arg(displayNameOfApplication(preferred->displayName)));
    else
        item->setText(tr("Open Externally"));
    // Extensions alone decide: without a common default program the item reads "Open Externally"
    // but is still valid.
    return !extensions.isEmpty();
}
