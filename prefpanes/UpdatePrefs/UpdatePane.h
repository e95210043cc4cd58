#pragma once
// The update pane: the interval of the update checks and the date of the
// last one, which follows each check at once.

#include "Zaro/app/preferences/PaneControls.h"

#include <QtCore/QObject>

class QLabel;

class SoftwareUpdatePreferencesPref : public QObject, public prefwindow::BasicPane {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZaroPreferencePane_iid)
    Q_INTERFACES(prefpanes::PreferencePane)
public:
    QString identifier() const override { return QStringLiteral("kelvaro.update.prefPane"); }
    QString label() const override { return tr("Update"); }
    QIcon icon() const override;
    void mainViewDidLoad() override;
    void willSelect() override;
    void willUnselect() override;
    void didCheckForNewVersion();

protected:
    void buildView(QWidget* view, QVBoxLayout* layout) override;

private:
    prefwindow::RadioMatrix* interval = nullptr;
    QLabel* lastCheck = nullptr;
};
