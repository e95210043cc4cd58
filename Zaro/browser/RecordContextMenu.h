#pragma once
// The program's one shared contextual menu of records, as the record views
// see it: just before it opens, a view hands it its selected records and
// database (or no selection) and the shell fills it. The shell installs the
// preparer; until then the menu shows what its owner put in it.
//
// A view never fills its owner's menu itself: it pops up a copy that shares
// the menu's items (popUp), so what one opening adds (label, mark, move-to
// submenus) goes with that copy and the next opening starts afresh.

#include <QtCore/QList>

#include <functional>

class KBase2;
class KRecord;
class QMenu;
class QPoint;
class QWidget;

class RecordContextMenu {
public:
    virtual ~RecordContextMenu();
    // With a selection: the menu for these records of the database (an
    // action menu when one is given).
    virtual void prepareContextualMenuWithSelection(QMenu* menu, const QList<KRecord*>& selection,
                                                    QMenu* actionMenu, KBase2* kbase);
    // Without one.
    virtual void prepareContextualMenu(QMenu* menu);
    // Once, when a window makes its contextual menu: the commands of the
    // menu-command plug-ins at its end, those asking for the convert
    // submenu into convertMenu (when given).
    virtual void completeContextualMenu(QMenu* menu, QMenu* convertMenu);

    static RecordContextMenu& shared();
    // Null brings the default back; the caller keeps ownership.
    static void setShared(RecordContextMenu* preparer);

    // Opens a copy of the view's menu (platform::setViewMenu) at the global
    // position, its items acting for the view: prepare fills the copy for
    // the view's selection first. NO when the view has no menu.
    static bool popUp(QWidget* view, const QPoint& globalPos,
                      const std::function<void(QMenu*)>& prepare);
    // The copy of the view's menu the last popUp opened (tests look at it);
    // null once it closed.
    static QMenu* lastPopUp();
};
