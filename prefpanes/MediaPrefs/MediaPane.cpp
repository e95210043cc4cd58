/*
 * Offers the settings for showing movies, images, PDF documents and other files, and copies them
 * to and from the shared ZaroPreferences object. buildView creates the controls without values and
 * has to run first; willSelect then loads them and willUnselect stores them. No control here
 * writes its setting when it is changed, so edits reach the preferences when willUnselect runs.
 */
#include "prefpanes/MediaPrefs/MediaPane.h"

#include "Zaro/gui/settings/ZaroPreferences.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QStyle>

QIcon MediaPreferencesPref::icon() const
{
    return QApplication::style()->standardIcon(QStyle::SP_MediaPlay);
}

void MediaPreferencesPref::buildView(QWidget*, QVBoxLayout* layout)
{
    QVBoxLayout* movies = section(layout, tr("Movies and sounds"));
    thumbnails = checkBox(movies, QStringLiteral("thumbnails"), tr("Make thumbnails"));
    play = checkBox(movies, QStringLiteral("play"), tr("Play when shown"));
    // Independent of the box above: looping can be ticked, and is saved, while playing is off.
    loop = checkBox(movies, QStringLiteral("loop"), tr("Play in a loop"));
    bgColor = colorWell(movies, QStringLiteral("bgColor"), tr("Background"));

    QVBoxLayout* images = section(layout, tr("Images"));
    imageThumbnails = checkBox(images, QStringLiteral("imageThumbnails"), tr("Make thumbnails"));
    imageBgColor = colorWell(images, QStringLiteral("imageBgColor"), tr("Background"));

    QVBoxLayout* pdf = section(layout, tr("PDF documents"));
    pdfThumbnails = checkBox(pdf, QStringLiteral("pdfThumbnails"), tr("Make thumbnails"));
    pdfBgColor = colorWell(pdf, QStringLiteral("pdfBgColor"), tr("Background"));

    QVBoxLayout* other = section(layout, tr("Other documents"));
    // Web archives and other files share this section but keep separate settings, and neither has
    // a background colour.
    webArchiveThumbnails = checkBox(other, QStringLiteral("webArchiveThumbnails"),
                                    tr("Make thumbnails of web archives"));
    otherThumbnails =
        checkBox(other, QStringLiteral("otherThumbnails"), tr("Make thumbnails of other files"));
}

// Uses the pointers without a test, so it relies on buildView having set each of them.
void MediaPreferencesPref::willSelect()
{
    ZaroPreferences& p = prefs();
    thumbnails->setChecked(p.QuickTimeThumbs());
    play->setChecked(p.QuickTimePlay());
    loop->setChecked(p.QuickTimeLoop());
    bgColor->setColor(p.QuickTimeBackgroundColor());
    imageThumbnails->setChecked(p.imageThumbs());
    imageBgColor->setColor(p.imageBackgroundColor());
    pdfThumbnails->setChecked(p.PDFThumbs());
    pdfBgColor->setColor(p.PDFBackgroundColor());
    webArchiveThumbnails->setChecked(p.webArchiveThumbs());
    otherThumbnails->setChecked(p.otherThumbs());
}

// Writes all ten settings whether or not they changed. A new control needs a line here and one in
// willSelect, or its value is not kept.
void MediaPreferencesPref::willUnselect()
{
    ZaroPreferences& p = prefs();
    p.setQuickTimeThumbs(thumbnails->isChecked());
    p.setQuickTimePlay(play->isChecked());
    p.setQuickTimeLoop(loop->isChecked());
    p.setQuickTimeBackgroundColor(bgColor->color());
    p.setImageThumbs(imageThumbnails->isChecked());
    p.setImageBackgroundColor(imageBgColor->color());
    p.setPDFThumbs(pdfThumbnails->isChecked());
    p.setPDFBackgroundColor(pdfBgColor->color());
    p.setWebArchiveThumbs(webArchiveThumbnails->isChecked());
    p.setOtherThumbs(otherThumbnails->isChecked());
}
