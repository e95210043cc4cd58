/*
 * Declares a preference pane, loadable as a Qt plugin, that overrides BasicPane's hooks to build
 * its controls and to load and store their values.
 */
#pragma once
// The general pane: start-up windows, lists, browsing and fonts of lists.

#include "Zaro/app/preferences/PaneControls.h"

#include <QtCore/QObject>

class QCheckBox;

class InterfacePreferencesPref : public QObject, public prefwindow::BasicPane {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZaroPreferencePane_iid)
    Q_INTERFACES(prefpanes::PreferencePane)
public:
    QString identifier() const override { return QStringLiteral("kelvaro.general.prefPane"); }
    QString label() const override { return tr("General"); }
    QIcon icon() const override;
    void willSelect() override;
    void willUnselect() override;
    // The one place where this pane stores its two fonts.
    void didChangeFontOfField(QWidget* field) override;

    // Does nothing: the default database is chosen elsewhere.
    void changeDefaultDatabaseAction() {}

protected:
    void buildView(QWidget* view, QVBoxLayout* layout) override;
    // Gives no null once buildView has run, as tags other than 0 yield the columns field.
    QWidget* fontFieldForTag(int tag) const override;

private:
    // Null until buildView has run. Apart from openPastedContents, willSelect and willUnselect use
    // these pointers without a test.
    prefwindow::RadioMatrix* startupWindows = nullptr;
    QCheckBox* alternatingRows = nullptr;
    QCheckBox* hideGroupsPanel = nullptr;
    QCheckBox* displayChilds = nullptr;
    // Ticked when the stored browseInPlace is false.
    QCheckBox* browseInPlace = nullptr;
    QCheckBox* retainView = nullptr;
    QCheckBox* useTabs = nullptr;
    QCheckBox* openPastedContents = nullptr; // optional
    QCheckBox* highlightLinks = nullptr;
    QCheckBox* colorizeInstances = nullptr;
    QCheckBox* colorizeIcons = nullptr;
    prefwindow::FontField* listFont = nullptr;
    prefwindow::FontField* columnFont = nullptr;
};
