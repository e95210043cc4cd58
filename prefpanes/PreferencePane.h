#pragma once
// One pane of the preferences window, loaded from its own bundle. A pane keeps
// no model: it loads its controls from the settings when it is about to be
// shown and writes them back when it is about to be left.

#include <QIcon>
#include <QString>
#include <QtPlugin>

class QWidget;
class ZaroPreferences;

namespace prefpanes {

// What the preferences window offers its panes.
class PreferencePaneHost {
public:
    virtual ~PreferencePaneHost() = default;
    // Runs the font chooser for a pane's font field; the window then calls
    // the pane's didChangeFontOfField with that field.
    virtual void selectFontOfField(QWidget* field) = 0;
    // The settings the panes read and write; null: the standard ones.
    virtual ZaroPreferences* preferences() { return nullptr; }
};

class PreferencePane {
public:
    virtual ~PreferencePane() = default;

    // "kelvaro.general.prefPane" and so on; the window orders panes by it.
    virtual QString identifier() const = 0;
    virtual QString label() const = 0;
    virtual QIcon icon() const { return {}; }
    virtual bool shouldLocalize() const { return true; }

    // Builds the pane's controls once; the window takes the widget.
    virtual QWidget* loadMainView(PreferencePaneHost* host) = 0;
    virtual void mainViewDidLoad() {}
    virtual void willSelect() = 0;
    virtual void willUnselect() {}
    virtual void didChangeFontOfField(QWidget* field) { (void)field; }
    // Bit 0 (the typeface) off: the font chooser hands back only a family
    // and a size, in the plain style.
    virtual unsigned validModesForFontPanel() const { return 0xFFFFFFFFu; }
};

} // namespace prefpanes

#define ZaroPreferencePane_iid "org.zaro.PreferencePane/1"
Q_DECLARE_INTERFACE(prefpanes::PreferencePane, ZaroPreferencePane_iid)
