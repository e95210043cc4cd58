#pragma once
// What the menus and toolbars ask of the parts of the program around them:
// the menu-command plug-ins, the application delegate's menus and its
// focused selection, and the desktop's applications for "Open With". Each
// hook may be left empty; the menus then go without it.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtGui/QIcon>

#include <functional>
#include <optional>

class KRecord;
class QMenu;
class QObject;

// One menu-command plug-in as the menus and toolbars see it. A field left
// empty stands for an answer the plug-in does not give.
struct CommandPluginEntry {
    QVariant pluginClass; // the items' represented object
    QString commandDescription;
    std::optional<int> preferredMenu;
    std::optional<QString> identifier;
    std::optional<QIcon> image;
    std::optional<QString> toolTip;
    std::optional<QString> paletteLabel;
    // Answers identifier, image and tool tip: it may stand in a toolbar.
    bool hasToolbarItem() const
    {
        return identifier && !identifier->isNull() && image && toolTip;
    }
};

// One program that opens files, as the desktop lists it.
struct ApplicationEntry {
    QString path;        // its desktop entry (id or file)
    QString displayName; // the entry's Name
    QIcon icon;
};

// The desktop's programs for file name extensions.
class ApplicationProvider {
public:
    virtual ~ApplicationProvider() = default;
    // The default program for all the extensions; nullopt when none.
    virtual std::optional<ApplicationEntry> defaultApplicationForPathExtensions(
        const QStringList& extensions) const = 0;
    // Every program that opens all the extensions.
    virtual QList<ApplicationEntry> applicationsForPathExtensions(const QStringList& extensions) const = 0;
};

struct MenuServices {
    // The menu-command plug-ins in the plug-in host's order.
    std::function<QList<CommandPluginEntry>()> commandPlugins;
    // The application delegate's menus (not owned): the export submenu, the
    // highlight menu (a copy the caller owns), the scripts menu, and the
    // contextual menu of records (a copy the caller owns).
    std::function<QMenu*()> exportMenu;
    std::function<QMenu*()> highlightMenu;
    std::function<QMenu*()> scriptsMenu;
    // The application delegate's focused selection for a sender.
    std::function<QList<KRecord*>(QObject* sender)> selectedFocusedRecordsForSender;
    // Fills a templates menu (the delegate's addTemplatesToMenu).
    std::function<void(QMenu*)> addTemplatesToMenu;

    static MenuServices& shared();
    QList<CommandPluginEntry> plugins() const;
};

// The desktop's programs: the shared provider reads the freedesktop MIME
// database and the desktop entries; tests set their own (not owned; null
// restores the desktop's).
ApplicationProvider& applicationProvider();
void setApplicationProvider(ApplicationProvider* provider);
