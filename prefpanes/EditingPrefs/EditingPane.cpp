/*
 * Fills the editing pane with controls and moves values between them and the shared
 * ZaroPreferences object. buildView creates the controls without values, willSelect loads the
 * stored values into them, and willUnselect writes them back. A click on the automatic wiki link
 * box also writes them, through toggleAutoWikiLinks, which willSelect calls too once its controls
 * are loaded. Fonts take a separate path: willUnselect leaves them alone, and didChangeFontOfField
 * stores the one font that changed.
 */
#include "prefpanes/EditingPrefs/EditingPane.h"

#include "Zaro/gui/settings/ZaroPreferences.h"
#include "platform/gui/SegmentedControl.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QStyle>

QIcon TextEditingPreferencesPref::icon() const
{
    return QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView);
}

// Sets the member pointers that the other methods dereference, so it has to run before them. The
// tags and item order given here are what willSelect and willUnselect store or translate, so a
// change here needs the matching change in both.
void TextEditingPreferencesPref::buildView(QWidget*, QVBoxLayout* layout)
{
    QVBoxLayout* text = section(layout, tr("Text"));
    summarization = new prefwindow::RadioMatrix(nullptr, true);
    summarization->setObjectName(QStringLiteral("summarization"));
    summarization->addCell(tr("Summarise sentences"), 0);
    summarization->addCell(tr("Summarise paragraphs"), 1);
    text->addWidget(summarization);
    auto* summarizationDescription =
        new QLabel(tr("Summaries keep the sentences or paragraphs that weigh most."));
    summarizationDescription->setObjectName(QStringLiteral("summarizationDescription"));
    summarizationDescription->setWordWrap(true);
    text->addWidget(summarizationDescription);
    openCreatedLinks = checkBox(text, QStringLiteral("openCreatedLinks"), tr("Open created links"));
    checkSpelling =
        checkBox(text, QStringLiteral("checkSpelling"), tr("Check spelling while typing"));
    displayPDFAttachments =
        checkBox(text, QStringLiteral("displayPDFAttachments"), tr("Show PDF attachments"));
    smartQuotes = checkBox(text, QStringLiteral("smartQuotes"), tr("Use smart quotes"));
    auto* rulerRow = new QHBoxLayout;
    rulerRow->addWidget(new QLabel(tr("Ruler units:")));
    rulerUnits = new QComboBox;
    rulerUnits->setObjectName(QStringLiteral("rulerUnits"));
    // The index in this list is the stored value: Centimetres is saved as 1, Picas as 3.
    // Reordering the items would change the meaning of settings already saved.
    rulerUnits->addItems({tr("Inches"), tr("Centimetres"), tr("Points"), tr("Picas")});
    rulerRow->addWidget(rulerUnits);
    rulerRow->addStretch(1);
    text->addLayout(rulerRow);

    QVBoxLayout* wiki = section(layout, tr("Wiki links"));
    autoWikiLinks =
        checkBox(wiki, QStringLiteral("autoWikiLinks"), tr("Link names of records automatically"));
    // QCheckBox emits clicked when it is clicked, not for setChecked, so loading the box in
    // willSelect does not start a save while later controls still hold old values.
    QObject::connect(autoWikiLinks, &QCheckBox::clicked, this, [this] { toggleAutoWikiLinks(); });
    dontLinkToGroups =
        checkBox(wiki, QStringLiteral("dontLinkToGroups"), tr("Do not link to groups"));
    onlyMashedWords = new prefwindow::RadioMatrix(nullptr, true);
    onlyMashedWords->setObjectName(QStringLiteral("onlyMashedWords"));
    onlyMashedWords->addCell(tr("Only joined-up words"), 0);
    onlyMashedWords->addCell(tr("Any names"), 1);
    wiki->addWidget(onlyMashedWords);
    wiki->addWidget(new QLabel(tr("Template of new wiki pages:")));
    wikiTemplate = new QPlainTextEdit;
    wikiTemplate->setObjectName(QStringLiteral("wikiTemplate"));
    wikiTemplate->setFixedHeight(54);
    wiki->addWidget(wikiTemplate);

    QVBoxLayout* fonts = section(layout, tr("Fonts"));
    plainFont = fontField(fonts, QStringLiteral("plainFont"), tr("Plain text:"), 0);
    richFont = fontField(fonts, QStringLiteral("richFont"), tr("Rich text:"), 1);

    QVBoxLayout* screen = section(layout, tr("Full screen"));
    screenFont = fontField(screen, QStringLiteral("screenFont"), tr("Font:"), 2);
    screenBack = colorWell(screen, QStringLiteral("screenBack"), tr("Background"));
    screenFore = colorWell(screen, QStringLiteral("screenFore"), tr("Text"));
    auto* widthRow = new QHBoxLayout;
    widthRow->addWidget(new QLabel(tr("Text width:")));
    screenWidth = new SegmentedControl;
    screenWidth->setObjectName(QStringLiteral("screenWidth"));
    screenWidth->setSegmentCount(kWidthSegments);
    // Each segment is a step of 10 %: segment 0 reads 50%, segment 3 reads 80% and the last one,
    // 5, reads 100%.
    for (int s = 0; s < kWidthSegments; ++s)
        screenWidth->setLabel(QStringLiteral("%1%").arg(50 + 10 * s), s);
    widthRow->addWidget(screenWidth);
    widthRow->addStretch(1);
    screen->addLayout(widthRow);
}

QWidget* TextEditingPreferencesPref::fontFieldForTag(int tag) const
{
    // The tags repeat those passed to fontField in buildView; an unknown tag gives null.
    switch (tag) {
    case 0:
        return plainFont;
    case 1:
        return richFont;
    case 2:
        return screenFont;
    default:
        return nullptr;
    }
}

void TextEditingPreferencesPref::willSelect()
{
    ZaroPreferences& p = prefs();
    summarization->selectCellWithTag(p.summarizeParagraphs() ? 1 : 0);
    openCreatedLinks->setChecked(p.openCreatedLinks());
    checkSpelling->setChecked(p.checkSpelling());
    displayPDFAttachments->setChecked(p.displayPDFDocuments());
    displayPDFAttachments->setEnabled(true);
    smartQuotes->setChecked(p.usesSmartQuotes());
    rulerUnits->setCurrentIndex(p.rulerUnits());
    autoWikiLinks->setChecked(p.automaticWikiLinks());
    dontLinkToGroups->setChecked(p.dontLinkToGroups());
    // Tag 0 is the cell for joined-up words, so a stored true selects 0 and false selects 1, the
    // reverse of the summaries above. willUnselect undoes this by comparing with 0.
    onlyMashedWords->selectCellWithTag(p.onlyMashedWords() ? 0 : 1);
    wikiTemplate->setPlainText(p.wikiTemplate());
    plainFont->setChosenFont(p.plainFont());
    richFont->setChosenFont(p.richFont());
    // screenFont stands for all four full-screen controls: when it is null, none of them is
    // touched.
    if (screenFont) {
        screenFont->setChosenFont(p.plainScreenFont());
        screenBack->setColor(p.plainScreenBackgroundColor());
        screenFore->setColor(p.plainScreenForegroundColor());
        screenWidth->setSelectedSegment(
            prefwindow::segmentForWidth(p.fullScreenTextWidth(), screenWidth->segmentCount()));
    }
    // Has to stay last. The call ends in willUnselect, which writes back every control but the
    // fonts, so a control not yet loaded would overwrite its stored setting with a stale value.
    toggleAutoWikiLinks();
}

void TextEditingPreferencesPref::willUnselect()
{
    ZaroPreferences& p = prefs();
    p.setSummarizeParagraphs(summarization->selectedTag() != 0);
    p.setOpenCreatedLinks(openCreatedLinks->isChecked());
    p.setCheckSpelling(checkSpelling->isChecked());
    p.setDisplayPDFDocuments(displayPDFAttachments->isChecked());
    p.setUsesSmartQuotes(smartQuotes->isChecked());
    // A combo box without a current item reports -1; the stored unit is then kept.
    if (rulerUnits->currentIndex() >= 0) p.setRulerUnits(rulerUnits->currentIndex());
    p.setAutomaticWikiLinks(autoWikiLinks->isChecked());
    p.setDontLinkToGroups(dontLinkToGroups->isChecked());
    p.setOnlyMashedWords(onlyMashedWords->selectedTag() == 0);
    p.setWikiTemplate(wikiTemplate->toPlainText());
    if (screenFont) {
        p.setPlainScreenBackgroundColor(screenBack->color());
        p.setPlainScreenForegroundColor(screenFore->color());
        const int segment = screenWidth->selectedSegment();
        // A negative segment is not converted, so the stored width stays as it was.
        if (segment >= 0) p.setFullScreenTextWidth(prefwindow::widthForSegment(segment));
    }
}

void TextEditingPreferencesPref::toggleAutoWikiLinks()
{
    const bool on = autoWikiLinks->isChecked();
    // Disabling leaves the choices in place, and willUnselect still saves them, so they are there
    // again when the box is ticked.
    dontLinkToGroups->setEnabled(on);
    onlyMashedWords->setEnabled(on);
    willUnselect();
}

void TextEditingPreferencesPref::didChangeFontOfField(QWidget* field)
{
    ZaroPreferences& p = prefs();
    // Fields are matched by pointer, and one that is none of the three changes nothing. The extra
    // test of screenFont keeps a null field from matching a null screenFont, which would then be
    // dereferenced.
    if (field == plainFont)
        p.setPlainFont(plainFont->chosenFont());
    else if (field == richFont)
        p.setRichFont(richFont->chosenFont());
    else if (field == screenFont && screenFont)
        p.setPlainScreenFont(screenFont->chosenFont());
}
