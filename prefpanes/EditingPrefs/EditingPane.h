/*
 * Declares a preference pane that Qt can load as a plugin; it overrides BasicPane's hooks to build
 * the view, load it from the preferences and write it back.
 */
#pragma once
// The editing pane: summaries, spelling, wiki links, text fonts and the
// full-screen view.

#include "Zaro/app/preferences/PaneControls.h"

#include <QtCore/QObject>

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class SegmentedControl;

class TextEditingPreferencesPref : public QObject, public prefwindow::BasicPane {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZaroPreferencePane_iid)
    Q_INTERFACES(prefpanes::PreferencePane)
public:
    // buildView uses it both for the number of segments and for their labels of 50 + 10 * s, so a
    // value of 7 would add a segment reading 110%.
    static constexpr int kWidthSegments = 6; // 50 % to 100 %

    QString identifier() const override { return QStringLiteral("kelvaro.editing.prefPane"); }
    QString label() const override { return tr("Editing"); }
    QIcon icon() const override;
    void willSelect() override;
    void willUnselect() override;
    // Stores the font of the given field alone; willUnselect writes no fonts.
    void didChangeFontOfField(QWidget* field) override;
    // The wiki-link box's action: the dependent controls follow it, and
    // every setting is written at once.
    void toggleAutoWikiLinks();

protected:
    void buildView(QWidget* view, QVBoxLayout* layout) override;
    QWidget* fontFieldForTag(int tag) const override;

private:
    // This and the pointers below are null until buildView fills them.
    prefwindow::RadioMatrix* summarization = nullptr;
    QCheckBox* openCreatedLinks = nullptr;
    QCheckBox* checkSpelling = nullptr;
    QCheckBox* displayPDFAttachments = nullptr;
    QCheckBox* smartQuotes = nullptr;
    QComboBox* rulerUnits = nullptr;
    QCheckBox* autoWikiLinks = nullptr;
    QCheckBox* dontLinkToGroups = nullptr;
    // Tag 0 stands for a stored true, tag 1 for false.
    prefwindow::RadioMatrix* onlyMashedWords = nullptr;
    QPlainTextEdit* wikiTemplate = nullptr;
    prefwindow::FontField* plainFont = nullptr;
    prefwindow::FontField* richFont = nullptr;
    prefwindow::FontField* screenFont = nullptr;
    prefwindow::ColorWell* screenBack = nullptr;
    prefwindow::ColorWell* screenFore = nullptr;
    SegmentedControl* screenWidth = nullptr;
};
