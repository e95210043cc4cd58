#pragma once
// The preferences window: one pane per bundle of bin/PreferencePanes, in the
// order of PreferencesPanel::orderedIdentifiers(); panes of other
// identifiers are not shown. A pane is told willSelect each time it is shown
// and willUnselect each time another is chosen or the window closes (the old
// pane always hears first). The window remembers the last pane shown.

#include "prefpanes/PreferencePane.h"

#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <QtGui/QFont>
#include <QtWidgets/QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QActionGroup;
class QPluginLoader;
class QStackedWidget;
class QToolBar;
class ZaroPreferences;

namespace prefwindow {

inline const QString kSelectedPaneDefaultsKey = QStringLiteral("PreferencesSelectedPane");

class PreferencesWindow : public QDialog, public prefpanes::PreferencePaneHost {
    Q_OBJECT
public:
    // Panes read and write prefs (not owned; it must outlive the window).
    explicit PreferencesWindow(ZaroPreferences& prefs, QWidget* parent = nullptr);
    ~PreferencesWindow() override;

    // The program's pane bundles: "PreferencePanes" beside the program.
    static QString builtInPanesPath();
    // Where loadPanes() looks, first folder first (the first pane of an
    // identifier wins); the built-in folder until set.
    void setPaneFolders(const QStringList& folders) { m_folders = folders; }

    // Loads the bundles once. Bundles that fail the checks, or whose module
    // is no pane, are logged and left out.
    void loadPanes();
    // Takes a pane that is not from a bundle (owned by the caller). False for
    // an identifier not in the order, or one already there.
    bool addPane(prefpanes::PreferencePane* pane);

    // The panes shown, in order.
    QStringList paneIdentifiers() const;
    prefpanes::PreferencePane* pane(const QString& identifier) const;
    QWidget* paneView(const QString& identifier) const;
    QString selectedIdentifier() const { return m_selected; }

    // Leaves the shown pane and shows identifier; false when no such pane.
    bool selectPane(const QString& identifier);
    // Loads the panes, shows the window and selects identifier, else the
    // pane shown last, else the first; false for an identifier not shown.
    bool orderFront(const QString& identifier = QString());

    // Answers the font chooser in place of the dialog (tests); nothing: cancelled.
    using FontChooser = std::function<std::optional<QFont>(const QFont& current, QWidget* parent)>;
    void setFontChooser(FontChooser chooser) { m_fontChooser = std::move(chooser); }

    // PreferencePaneHost
    void selectFontOfField(QWidget* field) override;
    ZaroPreferences* preferences() override { return &m_prefs; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    struct Entry {
        prefpanes::PreferencePane* pane = nullptr;
        QWidget* view = nullptr;
        QAction* action = nullptr;
    };
    void insertPane(prefpanes::PreferencePane* pane);
    void leaveSelected();
    prefpanes::PreferencePane* paneOfField(QWidget* field) const;

    ZaroPreferences& m_prefs;
    QStringList m_folders;
    bool m_loaded = false;
    std::vector<std::unique_ptr<QPluginLoader>> m_loaders;
    QHash<QString, Entry> m_entries;
    QString m_selected;
    bool m_selectedActive = false; // the selected pane heard willSelect last
    QToolBar* m_toolbar;
    QActionGroup* m_actions;
    QStackedWidget* m_stack;
    FontChooser m_fontChooser;
};

} // namespace prefwindow
