#pragma once
// The toolbars of every window: for each toolbar identifier its default and
// allowed items, and each item built on demand from one fixed table of 72
// items or from a menu-command plug-in. Toolbars keep the configuration the
// user customised under their identifier.

#include "Zaro/app/menus/ToolbarItem.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolBar>

#include <optional>

class Toolbar;


namespace platform {
class UserDefaults;
}

// One row of the item table.
struct ToolbarItemRow {
    enum Kind {
        Plain,
        Segments,      // backForward, homeUp
        Annotation,    // markup, annotate, tool
        SingleSegment, // quicklook, actions, scripts
        SearchField,
        ViewSwitcher,
        Inert, // the sheet items: no action
    };
    enum Target {
        Window,
        FirstResponder,
        ApplicationDelegate,
        Delegate, // the toolbar delegate's pop-ups
    };
    const char* identifier;
    const char* label;
    const char* image;   // empty: none
    const char* toolTip; // empty: none
    const char* selector;
    int tag;
    Target target;
    Kind kind;
};

class ToolbarDelegate : public QObject {
    Q_OBJECT
public:
    // The standard items.
    static inline const QString kSeparator = QStringLiteral("(separator)");
    static inline const QString kSpace = QStringLiteral("(space)");
    static inline const QString kFlexibleSpace = QStringLiteral("(flexible space)");
    static inline const QString kCustomize = QStringLiteral("(customize)");
    static constexpr int kItemCount = 72;
    static constexpr int kHighVisibilityPriority = 1000;

    // The table, rows 0 to 71.
    static const ToolbarItemRow& row(int index);
    // The row index for an identifier (searched from the last row down);
    // -1 for none.
    static int rowForIdentifier(const QString& identifier);
    static const QStringList& toolbarIdentifiers();

    explicit ToolbarDelegate(platform::UserDefaults& defaults, QObject* parent = nullptr);
    ~ToolbarDelegate() override;
    // The one delegate over the standard user defaults, made on first use.
    static ToolbarDelegate& sharedDelegate();

    // Empty for an unknown identifier.
    QStringList toolbarDefaultItemIdentifiers(const QString& identifier) const;
    QStringList toolbarAllowedItemIdentifiers(const QString& identifier) const;

    // A new toolbar of that identifier for window, with the saved
    // configuration or the default items; owned by window.
    Toolbar* toolbarWithIdentifier(const QString& identifier, QWidget* window);
    // The item for an identifier in a toolbar of window; null when neither
    // the table nor a plug-in knows it. The caller owns it.
    ToolbarItem* itemForItemIdentifier(const QString& identifier, QWidget* window,
                                       const QString& toolbarIdentifier, QObject* parent = nullptr);

    // The configuration saved under a toolbar identifier; nullopt when none.
    std::optional<QStringList> savedConfiguration(const QString& toolbarIdentifier) const;
    void saveConfiguration(const QString& toolbarIdentifier, const QStringList& items);
    void removeConfiguration(const QString& toolbarIdentifier);
    platform::UserDefaults& userDefaults() const { return m_defaults; }

    // --- Pop-ups (the sender is the item or its segment control) -------------------------
    Q_INVOKABLE void action(QObject* sender);
    Q_INVOKABLE void script(QObject* sender);
    Q_INVOKABLE void exportMenu(QObject* sender);
    Q_INVOKABLE void highlight(QObject* sender);
    Q_INVOKABLE void label(QObject* sender);
    Q_INVOKABLE void popUpSubmenu(QObject* sender);

    // The last menu popped up (tests look at it); null when none.
    QMenu* lastPopUpMenu() const { return m_lastPopUp; }

private:
    void popUp(QMenu* menu, QObject* sender, bool owned);
    void setUpItem(ToolbarItem* item, const ToolbarItemRow& row, QWidget* window,
                   const QString& toolbarIdentifier);
    ToolbarItem* pluginItem(const QString& identifier, QObject* parent);

    platform::UserDefaults& m_defaults;
    QHash<QString, QStringList> m_defaultItems;
    QHash<QString, QStringList> m_allowedItems;
    QPointer<QMenu> m_lastPopUp;
};

// A window's toolbar: the items of its configuration, in order.
class Toolbar : public QToolBar {
    Q_OBJECT
public:
    Toolbar(const QString& identifier, ToolbarDelegate& delegate, QWidget* window);
    ~Toolbar() override;

    QString identifier() const { return m_identifier; }
    ToolbarDelegate& delegate() const { return m_delegate; }
    // The identifiers shown, standard items included.
    QStringList itemIdentifiers() const { return m_identifiers; }
    QList<ToolbarItem*> items() const { return m_items; }
    ToolbarItem* itemWithIdentifier(const QString& identifier) const;
    // Shows these items; saved under the identifier when save is YES.
    // Identifiers not allowed here and unknown ones are left out.
    void setItemIdentifiers(const QStringList& identifiers, bool save);
    // Back to the default items (and forgets the saved configuration).
    void resetToDefault();
    // The customise dialog (window-modal); applies and saves on OK.
    Q_INVOKABLE void runCustomizationPalette(QObject* sender = nullptr);
    Q_INVOKABLE void runToolbarCustomizationPalette(QObject* sender) { runCustomizationPalette(sender); }
    // The toolbar's own contextual menu: hiding it and customising it.
    QMenu* contextualMenu();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void rebuild();
    void clearItems();

    QString m_identifier;
    ToolbarDelegate& m_delegate;
    QPointer<QWidget> m_window;
    QStringList m_identifiers;
    QList<ToolbarItem*> m_items;
    QPointer<QMenu> m_contextualMenu;
};
