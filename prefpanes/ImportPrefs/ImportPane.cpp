/*
 * Lets the user choose which files imports take and how the results are encoded, named and placed.
 * buildView makes one box for each group of kinds and records it with its bits in m_kinds;
 * willSelect and willUnselect walk that list to turn the stored mask into ticks and the ticks into
 * a mask. The remaining settings are copied to and from the shared ZaroPreferences object one by
 * one.
 */
#include "prefpanes/ImportPrefs/ImportPane.h"

#include "Zaro/gui/settings/ZaroPreferences.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStyle>

QIcon ImportPreferencesPref::icon() const
{
    return QApplication::style()->standardIcon(QStyle::SP_ArrowDown);
}

void ImportPreferencesPref::buildView(QWidget*, QVBoxLayout* layout)
{
    // Without this, building the view again would append a second set of entries, and the old
    // boxes would still be read.
    m_kinds.clear();
    QVBoxLayout* kinds = section(layout, tr("Import files of these kinds"));
    auto* grid = new QGridLayout;
    // One box may cover several bits, as 0xC does for rich text and clippings. No two entries
    // share a bit, and all eleven together give 0x7FFF.
    struct Entry {
        const char* outlet;
        const char* title;
        qint64 bits;
    } const entries[] = {
        {"plainText", "Plain text", 0x1},
        {"richText", "Rich text and clippings", 0xC},
        {"chatLogs", "Chat logs", 0x10},
        {"scripts", "Scripts", 0x2},
        {"markupLanguages", "Web pages and markup", 0x1E0},
        {"images", "Images", 0x200},
        {"PDFDocuments", "PDF documents", 0x400},
        {"quicktimeFiles", "Movies and sounds", 0x1000},
        {"links", "Links", 0x800},
        {"tables", "Tables", 0x2000},
        {"unknownFiles", "Other files", 0x4000},
    };
    // Counts boxes, not rows: two go on each grid row, so box 5 lands on row 2, column 1.
    int row = 0;
    for (const Entry& e : entries) {
        auto* box = new QCheckBox(tr(e.title));
        box->setObjectName(QString::fromLatin1(e.outlet));
        grid->addWidget(box, row / 2, row % 2);
        m_kinds << Kind{box, e.bits};
        ++row;
    }
    kinds->addLayout(grid);

    QVBoxLayout* text = section(layout, tr("Plain text"));
    auto* encodingRow = new QHBoxLayout;
    encodingRow->addWidget(new QLabel(tr("Encoding:")));
    textEncoding = new QComboBox;
    textEncoding->setObjectName(QStringLiteral("textEncoding"));
    encodingRow->addWidget(textEncoding, 1);
    text->addLayout(encodingRow);

    QVBoxLayout* names = section(layout, tr("Names of imported items"));
    filenameMode = new prefwindow::RadioMatrix;
    filenameMode->setObjectName(QStringLiteral("filenameMode"));
    filenameMode->addCell(tr("The file name"), 0);
    filenameMode->addCell(tr("The file name without its extension"), 1);
    filenameMode->addCell(tr("The title the file carries"), 2);
    names->addWidget(filenameMode);

    QVBoxLayout* notes = section(layout, tr("New notes"));
    selectNewNotes = checkBox(notes, QStringLiteral("selectNewNotes"), tr("Select new notes"));
    notes->addWidget(new QLabel(tr("Destination:")));
    destinationMode = new prefwindow::RadioMatrix;
    destinationMode->setObjectName(QStringLiteral("destinationMode"));
    // The tags are the stored values, and they skip 1.
    destinationMode->addCell(tr("Ask for a group"), 0);
    destinationMode->addCell(tr("The default group of the database"), 2);
    notes->addWidget(destinationMode);
}

void ImportPreferencesPref::willSelect()
{
    ZaroPreferences& p = prefs();
    const qint64 mask = p.whatFiles();
    prefwindow::setEncoding(textEncoding, p.encoding(), true);
    // One common bit is enough for a tick. A mask of 0x4 ticks the box for rich text, and
    // willUnselect then stores its full 0xC.
    for (const Kind& kind : m_kinds)
        kind.box->setChecked((mask & kind.bits) != 0);
    filenameMode->selectCellWithTag(p.filenameMode());
    selectNewNotes->setChecked(p.shouldSelectNewNotes());
    if (autoclassifyNotes) autoclassifyNotes->setChecked(p.autoclassifyNotes());
    if (destinationMode) destinationMode->selectCellWithTag(p.destinationMode());
}

void ImportPreferencesPref::willUnselect()
{
    ZaroPreferences& p = prefs();
    p.setEncoding(prefwindow::selectedEncoding(textEncoding));
    // Bits no box shows are cleared: the mask is built from the boxes alone.
    qint64 mask = 0;
    // Plain text and images ticked give 0x1 | 0x200 = 0x201; with no box ticked the mask is 0.
    for (const Kind& kind : m_kinds)
        if (kind.box->isChecked()) mask |= kind.bits;
    p.setWhatFiles(mask);
    const int naming = filenameMode->selectedTag();
    // A negative tag is no naming mode, so the stored one is kept; the destination below follows
    // the same rule.
    if (naming >= 0) p.setFilenameMode(naming);
    p.setShouldSelectNewNotes(selectNewNotes->isChecked());
    // Without the box the stored setting is left as it is rather than cleared.
    if (autoclassifyNotes) p.setAutoclassifyNotes(autoclassifyNotes->isChecked());
    if (destinationMode) {
        const int destination = destinationMode->selectedTag();
        if (destination >= 0) p.setDestinationMode(destination);
    }
}
