/*
 * Declares a preference pane, loadable as a Qt plugin, whose overrides of BasicPane's hooks build
 * the controls, load them and store them.
 */
#pragma once
// The media pane: thumbnails of each kind, playing movies and sounds, and
// the backgrounds behind media.

#include "Zaro/app/preferences/PaneControls.h"

#include <QtCore/QObject>

class QCheckBox;

class MediaPreferencesPref : public QObject, public prefwindow::BasicPane {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZaroPreferencePane_iid)
    Q_INTERFACES(prefpanes::PreferencePane)
public:
    QString identifier() const override { return QStringLiteral("kelvaro.media.prefPane"); }
    QString label() const override { return tr("Media"); }
    QIcon icon() const override;
    void willSelect() override;
    // The one method of this pane that writes preferences.
    void willUnselect() override;

protected:
    void buildView(QWidget* view, QVBoxLayout* layout) override;

private:
    // This and the pointers below stay null until buildView has run.
    QCheckBox* thumbnails = nullptr;
    QCheckBox* play = nullptr;
    QCheckBox* loop = nullptr;
    // Background for movies and sounds; images and PDF documents have their own wells below.
    prefwindow::ColorWell* bgColor = nullptr;
    QCheckBox* imageThumbnails = nullptr;
    prefwindow::ColorWell* imageBgColor = nullptr;
    QCheckBox* pdfThumbnails = nullptr;
    prefwindow::ColorWell* pdfBgColor = nullptr;
    QCheckBox* webArchiveThumbnails = nullptr;
    QCheckBox* otherThumbnails = nullptr;
};
