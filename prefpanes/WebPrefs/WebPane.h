#pragma once
// The web pane: the preferences every web view shares, the cookie accept
// policy, and the web settings beside them.

#include "Zaro/app/preferences/PaneControls.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <memory>

class QCheckBox;
class QComboBox;
class WebPreferences;

class WebKitPreferencesPref : public QObject, public prefwindow::BasicPane {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZaroPreferencePane_iid)
    Q_INTERFACES(prefpanes::PreferencePane)
public:
    WebKitPreferencesPref();
    ~WebKitPreferencesPref() override;

    QString identifier() const override { return QStringLiteral("kelvaro.web.prefPane"); }
    QWidget* loadMainView(prefpanes::PreferencePaneHost* host) override;
    QString label() const override { return tr("Web"); }
    QIcon icon() const override;
    void willSelect() override;
    void willUnselect() override;
    void didChangeFontOfField(QWidget* field) override;
    // Every mode but the typeface: only the family and the size are kept.
    unsigned validModesForFontPanel() const override { return 0xFFFFFFFEu; }

    // The open panel for a style sheet; on OK the field shows its path and
    // every setting is written at once.
    void selectStyleSheet();
    void didChangeFeedStyleSheet();

protected:
    void buildView(QWidget* view, QVBoxLayout* layout) override;
    QWidget* fontFieldForTag(int tag) const override;

private:
    WebPreferences& web();

    QCheckBox* plugins = nullptr;
    QCheckBox* java = nullptr;
    QCheckBox* javascript = nullptr;
    QCheckBox* blockPopups = nullptr;
    QCheckBox* blockResizing = nullptr;
    QCheckBox* blockAds = nullptr;
    QCheckBox* loadImages = nullptr;
    QCheckBox* animateImages = nullptr;
    QCheckBox* loopImages = nullptr;
    QLineEdit* stylesheet = nullptr;
    QPointer<QComboBox> feedstylesheet; // optional
    prefwindow::FontField* standardFont = nullptr;
    prefwindow::FontField* fixedFont = nullptr;
    prefwindow::RadioMatrix* cookies = nullptr;
    QCheckBox* printBackground = nullptr;
    QComboBox* encoding = nullptr;
    QCheckBox* deleteCookies = nullptr;
    QCheckBox* zoomTextOnly = nullptr;
    // Over a store other than the standard one (tests).
    std::unique_ptr<WebPreferences> m_ownWeb;
};
