/*
 * Declares a preference pane, loadable as a Qt plugin, that keeps its controls by label number.
 */
#pragma once
// The labels pane: the name and colour of each of the labels 1 to 7.

#include "Zaro/app/preferences/PaneControls.h"

#include <QtCore/QObject>

#include <array>

class LabelPreferencesPref : public QObject, public prefwindow::BasicPane {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZaroPreferencePane_iid)
    Q_INTERFACES(prefpanes::PreferencePane)
public:
    QString identifier() const override { return QStringLiteral("kelvaro.labels.prefPane"); }
    QString label() const override { return tr("Labels"); }
    QIcon icon() const override;
    bool shouldLocalize() const override { return false; }
    void willSelect() override;
    void willUnselect() override;

protected:
    void buildView(QWidget* view, QVBoxLayout* layout) override;

private:
    // Slot n - 1 belongs to label n in both arrays. Their size must be at least
    // ZaroPreferences::kNumberOfLabels, since the loops run to that constant and index without a
    // range check.
    std::array<prefwindow::ColorWell*, 7> m_colors{};
    std::array<QLineEdit*, 7> m_labels{};
};
