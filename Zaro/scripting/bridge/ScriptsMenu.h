#pragma once
// The scripts menu: "Open Scripts Folder", "Update Scripts Menu", a
// separator, then one item per script file (".js") of the scripts folder,
// sub-folders as submenus, both sorted by name. Choosing an item runs the
// file in the script bridge. The menu is rebuilt when it is asked to update
// and each time it opens, so new files show without a restart.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <functional>

class QMenu;
class ScriptBridge;

class ScriptsMenu : public QObject {
    Q_OBJECT
public:
    static constexpr char kExtension[] = "js";

    ScriptsMenu(ScriptBridge& bridge, const QString& folder, QObject* parent = nullptr);
    ~ScriptsMenu() override;

    QString folder() const { return m_folder; }
    QMenu* menu() const { return m_menu; }
    // Builds the menu again from the folder.
    void update();
    // Shows the folder in the file manager (made first when missing).
    std::function<void(const QString& folder)> openFolder;

private:
    void fill(QMenu* menu, const QString& folder, int depth);

    ScriptBridge& m_bridge;
    QString m_folder;
    QMenu* m_menu;
};
