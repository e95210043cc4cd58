/*
 * Shows the settings for start-up, lists and browsing, and carries them to and from the shared
 * ZaroPreferences object. buildView has to run first, since it creates the controls that the other
 * methods use. willSelect then loads all of them, fonts included, while willUnselect writes all
 * except the fonts. A font is stored when it changes, by didChangeFontOfField, which then reloads
 * the field.
 */
#include "prefpanes/GeneralPrefs/GeneralPane.h"

#include "Zaro/gui/settings/ZaroPreferences.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>

QIcon InterfacePreferencesPref::icon() const
{
    return QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
}

void InterfacePreferencesPref::buildView(QWidget*, QVBoxLayout* layout)
{
    QVBoxLayout* startup = section(layout, tr("On start-up"));
    // The tag of the chosen cell is itself the stored start-up mode, so restoring the last session
    // is saved as 1. Renumbering the cells would change what saved settings mean.
    startupWindows = new prefwindow::RadioMatrix;
    startupWindows->setObjectName(QStringLiteral("startupWindows"));
    startupWindows->addCell(tr("Open the database's top level in a window"), 0);
    startupWindows->addCell(tr("Restore the windows of the last session"), 1);
    startupWindows->addCell(tr("Open no windows"), 2);
    startup->addWidget(startupWindows);

    QVBoxLayout* lists = section(layout, tr("Lists and browsing"));
    alternatingRows =
        checkBox(lists, QStringLiteral("alternatingRows"), tr("Alternating row colours"));
    hideGroupsPanel =
        checkBox(lists, QStringLiteral("hideGroupsPanel"), tr("Hide the groups panel"));
    displayChilds =
        checkBox(lists, QStringLiteral("displayChilds"), tr("Show the number of items of groups"));
    // Ticked means a new window, so this box holds the negation of the browseInPlace setting, and
    // both willSelect and willUnselect have to negate it.
    browseInPlace =
        checkBox(lists, QStringLiteral("browseInPlace"), tr("Open groups in a new window"));
    retainView = checkBox(lists, QStringLiteral("retainView"), tr("Keep the view of each group"));
    useTabs = checkBox(lists, QStringLiteral("useTabs"), tr("Open documents in tabs"));
    openPastedContents =
        checkBox(lists, QStringLiteral("openPastedContents"), tr("Open pasted contents"));
    highlightLinks = checkBox(lists, QStringLiteral("highlightLinks"), tr("Highlight links"));
    colorizeInstances = checkBox(lists, QStringLiteral("colorizeInstances"),
                                 tr("Colour replicants and duplicates"));
    colorizeIcons =
        checkBox(lists, QStringLiteral("colorizeIcons"), tr("Colour icons by their label"));

    QVBoxLayout* fonts = section(layout, tr("Fonts"));
    listFont = fontField(fonts, QStringLiteral("listFont"), tr("Lists:"), 0);
    columnFont = fontField(fonts, QStringLiteral("columnFont"), tr("Columns:"), 1);

    auto* defaultDatabase = new QPushButton(tr("Default Database…"));
    defaultDatabase->setObjectName(QStringLiteral("defaultDatabase"));
    QObject::connect(defaultDatabase, &QPushButton::clicked, this,
                     [this] { changeDefaultDatabaseAction(); });
    layout->addWidget(defaultDatabase, 0, Qt::AlignLeft);
}

QWidget* InterfacePreferencesPref::fontFieldForTag(int tag) const
{
    // Tag 0 is the lists field and any other tag falls to the columns field, so a third font field
    // would need its own case here.
    return tag == 0 ? listFont : columnFont;
}

void InterfacePreferencesPref::willSelect()
{
    ZaroPreferences& p = prefs();
    startupWindows->selectCellWithTag(p.startupMode());
    alternatingRows->setChecked(p.usesStripes());
    hideGroupsPanel->setChecked(p.hidesGroupsPanel());
    displayChilds->setChecked(p.displayNumberOfChilds());
    // The box asks for the opposite of the stored setting.
    browseInPlace->setChecked(!p.browseInPlace());
    retainView->setChecked(p.retainView());
    useTabs->setChecked(p.useTabs());
    // The pane treats this box as optional. willUnselect makes the same test, and without the box
    // it leaves the stored setting alone.
    if (openPastedContents) openPastedContents->setChecked(p.shouldOpenPastedContent());
    highlightLinks->setChecked(p.highlightLinks());
    colorizeInstances->setChecked(p.colorizeInstances());
    colorizeIcons->setChecked(p.colorizeIconsWithLabel());
    listFont->setChosenFont(p.listFont());
    columnFont->setChosenFont(p.columnFont());
}

void InterfacePreferencesPref::willUnselect()
{
    ZaroPreferences& p = prefs();
    const int startup = startupWindows->selectedTag();
    // A negative tag is not a mode, so the stored one is kept.
    if (startup >= 0) p.setStartupMode(startup);
    p.setUsesStripes(alternatingRows->isChecked());
    p.setHidesGroupsPanel(hideGroupsPanel->isChecked());
    p.setDisplayNumberOfChilds(displayChilds->isChecked());
    // Undoes the negation made in willSelect: a ticked box stores false. Dropping it on one side
    // alone would flip the setting each time the pane is loaded and saved.
    p.setBrowseInPlace(!browseInPlace->isChecked());
    p.setRetainView(retainView->isChecked());
    p.setUsesTabs(useTabs->isChecked());
    if (openPastedContents) p.setShouldOpenPastedContent(openPastedContents->isChecked());
    p.setHighlightLinks(highlightLinks->isChecked());
    p.setColorizeInstances(colorizeInstances->isChecked());
    p.setColorizeIconsWithLabel(colorizeIcons->isChecked());
}

// Handles the two fields of this pane, matched by pointer; any other field is ignored.
void InterfacePreferencesPref::didChangeFontOfField(QWidget* field)
{
    ZaroPreferences& p = prefs();
    // The setters round the size; the field shows what was stored.
    if (field == listFont) {
        // Store first, then read back: in the other order the field would return to the old font
        // and the new choice would be lost.
        p.setListFont(listFont->chosenFont());
        listFont->setChosenFont(p.listFont());
    } else if (field == columnFont) {
        p.setColumnFont(columnFont->chosenFont());
        columnFont->setChosenFont(p.columnFont());
    }
}
