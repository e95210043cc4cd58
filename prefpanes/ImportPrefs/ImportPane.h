#pragma once
// The import pane: which kinds of files imports take (the mask
// "WhatFilesPref"), the encoding of plain text, how imports are named,
// whether new notes are selected, and where notes go.

#include "Zaro/app/preferences/PaneControls.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QCheckBox;
class QComboBox;

class ImportPreferencesPref : public QObject, public prefwindow::BasicPane {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZaroPreferencePane_iid)
    Q_INTERFACES(prefpanes::PreferencePane)
public:
    QString identifier() const override { return QStringLiteral("kelvaro.import.prefPane"); }
    QString label() const override { return tr("Import"); }
    QIcon icon() const override;
    void willSelect() override;
    void willUnselect() override;

protected:
    void buildView(QWidget* view, QVBoxLayout* layout) override;

private:
    struct Kind {
        QCheckBox* box;
        qint64 bits; // written when on; shown on when the mask has any of them
    };
    QList<Kind> m_kinds;
    QComboBox* textEncoding = nullptr;
    prefwindow::RadioMatrix* filenameMode = nullptr;
    QCheckBox* selectNewNotes = nullptr;
    // Optional: this edition classifies no notes, so the box is not built.
    QPointer<QCheckBox> autoclassifyNotes;
    QPointer<prefwindow::RadioMatrix> destinationMode;
};
