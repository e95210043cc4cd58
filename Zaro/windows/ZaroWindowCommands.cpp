// The commands of every document window that act on what its current tab
// shows: zoom, PDF display options and tools, text styling, HTML source and
// page, capturing, rotation, back and forward, web addresses, icon and flow
// views, saving, template export and printing. The window decides which
// view is meant and beeps when there is nothing to act on.
#include "Classes/text/StandardDirectories.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/windows/PictureView.h"
#include "Zaro/windows/WebDelegate.h"
#include "Zaro/windows/ZaroWindow.h"
#include "Zaro/windows/ZaroWindowServices.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/gui/ActionRouter.h"
#include "platform/gui/ScalingScrollView.h"
#include "platform/gui/SegmentedControl.h"
#include "platform/gui/Sheets.h"
#include "platform/gui/StringTables.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtPdf/QPdfPageNavigator>
#include <QtPdfWidgets/QPdfView>
#include <QtWebEngineCore/QWebEngineHistory>
#include <QtWidgets/QAbstractSlider>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QFontDialog>

#include <cmath>

namespace {

QString localized(const QString& key) { return platform::localizedStringInTable(nullptr, key); }

// A menu item gives its own tag and a segmented control the tag of its selected segment. Other
// senders are asked for a dynamic "tag" property. A sender without that property, or no sender,
// yields 0, so callers cannot tell "no tag" from a real tag 0.
int tagOfSender(QObject* sender)
{
    if (auto* item = qobject_cast<platform::ActionItem*>(sender)) return item->tag();
    if (auto* control = qobject_cast<SegmentedControl*>(sender)) return control->selectedTag();
    return sender ? sender->property("tag").toInt() : 0;
}

// Here a menu item's tag stands for the segment index, so a menu and a segmented control can drive
// the same command. Other senders give -1, which markup and backForward turn down with their range
// checks.
int segmentOfSender(QObject* sender)
{
    if (auto* control = qobject_cast<SegmentedControl*>(sender)) return control->selectedSegment();
    if (auto* item = qobject_cast<platform::ActionItem*>(sender)) return item->tag();
    return -1;
}

// The step is the square root of two, so two steps in double the scale: 1.0 becomes about 1.41,
// then 2.0.
constexpr double kPDFZoomStep = 1.41421356;

} // namespace

// --- The current tab's views and state ---------------------------------------------------

TextView* ZaroWindow::textView() const
{
    // The tab is looked up anew on each call here and in the getters below. A returned view
    // belongs to the tab current at that moment, so code that runs later, such as a sheet's
    // callback, has to ask again and compare.
    ZaroTab* tab = currentZaroTab();
    return tab ? tab->textView() : nullptr;
}

ZaroWebView* ZaroWindow::webView() const
{
    ZaroTab* tab = currentZaroTab();
    return tab ? tab->webView() : nullptr;
}

QPdfView* ZaroWindow::pdfView() const
{
    ZaroTab* tab = currentZaroTab();
    return tab ? tab->pdfView() : nullptr;
}

PictureView* ZaroWindow::imageView() const
{
    ZaroTab* tab = currentZaroTab();
    return tab ? tab->imageView() : nullptr;
}

MovieView* ZaroWindow::movieView() const
{
    ZaroTab* tab = currentZaroTab();
    return tab ? tab->movieView() : nullptr;
}

QWidget* ZaroWindow::currentContentView() const
{
    ZaroTab* tab = currentZaroTab();
    return tab ? tab->contentView() : nullptr;
}

ZaroIconView* ZaroWindow::currentIconView() const
{
    ZaroTab* tab = currentZaroTab();
    return tab ? tab->iconView() : nullptr;
}

bool ZaroWindow::isEditable() const
{
    ZaroTab* tab = currentZaroTab();
    return tab && tab->isEditable();
}

bool ZaroWindow::hasText() const
{
    // A tab without a record counts as having no text, even if it shows a text view; isHTML
    // applies the same rule, while hasEditableText leaves the question to the tab.
    ZaroTab* tab = currentZaroTab();
    return tab && tab->record() && tab->hasText();
}

bool ZaroWindow::hasEditableText() const
{
    ZaroTab* tab = currentZaroTab();
    return tab && tab->hasEditableText();
}

bool ZaroWindow::isHTML() const
{
    ZaroTab* tab = currentZaroTab();
    return tab && tab->record() && tab->isHTML();
}

KRecord* ZaroWindow::contentRecord() const
{
    ZaroTab* tab = currentZaroTab();
    return tab ? tab->content() : nullptr;
}

KRecord* ZaroWindow::tabRecord() const
{
    ZaroTab* tab = currentZaroTab();
    return tab ? tab->record() : nullptr;
}

bool ZaroWindow::hasWebKitData() const
{
    // A web view that has no address yet does not count as data.
    ZaroWebView* web = webView();
    return web && !web->shownURL().isEmpty();
}

// The order decides which view a markup command means: text first, then the web page, then the
// PDF. The result is null when the tab shows none of the three.
QWidget* ZaroWindow::highlightResponder() const
{
    if (TextView* text = textView()) return text;
    if (ZaroWebView* web = webView()) return web;
    return pdfView();
}

QWidget* ZaroWindow::printResponder() const
{
    ZaroTab* tab = currentZaroTab();
    return tab ? tab->printResponder() : nullptr;
}

QWidget* ZaroWindow::findResponder() const
{
    ZaroTab* tab = currentZaroTab();
    return tab ? tab->findResponder() : nullptr;
}

bool ZaroWindow::isReadOnly() const
{
    // The window's own database takes precedence. The base class has none, so the current tab's
    // database is used there. Without a database the window counts as read only, which keeps
    // editing commands off.
    KBase2* database = kbase();
    if (!database) {
        ZaroTab* tab = currentZaroTab();
        database = tab ? tab->kbase() : nullptr;
    }
    return !database || database->readOnly();
}

bool ZaroWindow::openContentInSameWindow(const QVariant& sender)
{
    KRecord* record = recordForSender(sender);
    ZaroTab* tab = currentZaroTab();
    if (!record || !tab) return false;
    // A record that the tab already shows is not set up again, so its view and edits stay as they
    // are. Otherwise the old record is saved before its views are replaced. The comparison at the
    // end reports what the tab really shows, since setting it up may not have succeeded.
    if (tab->record() != record) {
        saveTab(tab);
        setUpZaroTab(tab, record, ZaroTab::ShowOptions{});
    }
    return tab->record() == record;
}

// --- Zoom -------------------------------------------------------------------------------------------

int ZaroWindow::pdfDisplayMode(const QPdfView* view)
{
    // Bit 0 comes from the viewer's page mode and bit 1 from a dynamic property, because the
    // viewer has no two-up state of its own. A continuous view with two-up chosen gives 1 | 2 = 3;
    // no view gives 0.
    if (!view) return 0;
    int mode = view->pageMode() == QPdfView::PageMode::MultiPage ? 1 : 0;
    if (view->property("zaroTwoUp").toBool()) mode |= 2;
    return mode;
}

void ZaroWindow::setPDFDisplayMode(QPdfView* view, int mode)
{
    if (!view) return;
    // Mode 2, for example, sets SinglePage and stores two-up as true. Both parts are written each
    // time, so callers must pass the complete mode, not just the bit they want to change.
    view->setPageMode(mode & 1 ? QPdfView::PageMode::MultiPage : QPdfView::PageMode::SinglePage);
    // The viewer shows one page across; the choice is kept for it.
    view->setProperty("zaroTwoUp", bool(mode & 2));
}

bool ZaroWindow::pdfDisplaysAsBook(const QPdfView* view)
{
    return view && view->property("zaroDisplaysAsBook").toBool();
}

int ZaroWindow::pdfToolMode(const QPdfView* view)
{
    // Without a view the answer is -1; a view on which no tool was ever set answers 0, the value
    // of a missing property.
    return view ? view->property("zaroToolMode").toInt() : -1;
}

// Returns whether the tab shows a PDF or a picture, not whether the scale changed: with a PDF, an
// unknown code also returns true. False tells setZoom, myZoomIn and myZoomOut to try the text or
// web view instead.
bool ZaroWindow::setImageZoom(int code)
{
    ZaroTab* tab = currentZaroTab();
    if (QPdfView* pdf = pdfView()) {
        switch (code) {
        case 1:
        case 2:
            // The viewer applies its zoom factor in Custom mode alone, so the mode is set as well;
            // otherwise a view fitted to the window would ignore the factor. Codes 1 and 2 do the
            // same for a PDF, which is why canZoomTo refuses 2.
            pdf->setZoomMode(QPdfView::ZoomMode::Custom);
            pdf->setZoomFactor(1.0);
            break;
        case 3:
        case 4: {
            const double factor = pdf->zoomFactor();
            pdf->setZoomMode(QPdfView::ZoomMode::Custom);
            // The clamp keeps repeated steps within the range viewCanZoom checks. From 12.0 a step
            // in would give about 16.97 and stops at 16.0; from 0.12 a step out would give about
            // 0.085 and stops at 0.1.
            pdf->setZoomFactor(std::clamp(code == 3 ? factor * kPDFZoomStep : factor / kPDFZoomStep,
                                          0.1, 16.0));
            break;
        }
        case 5:
            pdf->setZoomMode(QPdfView::ZoomMode::FitInView);
            // Fitting the whole page turns continuous display off but keeps two-up, so mode 3
            // becomes 2. Fitting to the width below turns continuous display on, so mode 2 becomes
            // 3.
            setPDFDisplayMode(pdf, pdfDisplayMode(pdf) & ~1);
            break;
        case 6:
            pdf->setZoomMode(QPdfView::ZoomMode::FitToWidth);
            setPDFDisplayMode(pdf, pdfDisplayMode(pdf) | 1);
            break;
        default:
            break;
        }
        // The tab is told after the view has changed, so it can read the new zoom and display mode
        // from it.
        if (tab) tab->PDFViewOptionsChanged();
        return true;
    }
    if (PictureView* image = imageView()) {
        // The tab keeps the code as well as the view, because rotate replaces the picture and then
        // applies the code again through imageZoom().
        if (tab) tab->setImageZoom(code);
        image->zoomTo(code);
        // Full screen keeps its own scroll bar policy; elsewhere the vertical bar appears when the
        // picture needs it.
        if (!isFullScreenView()) image->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setTitleInfo();
        return true;
    }
    return false;
}

int ZaroWindow::imageZoom() const
{
    ZaroTab* tab = currentZaroTab();
    return tab ? tab->imageZoom() : 0;
}

void ZaroWindow::setZoom(QObject* sender)
{
    const int code = tagOfSender(sender);
    // PDFs and pictures take the code first. If neither is shown, a code other than 1 is dropped
    // without a beep, because text and web views know no zoom codes here besides actual size.
    if (setImageZoom(code) || code != 1) return;
    ZaroTab* tab = currentZaroTab();
    // A text or web view comes from the current tab, so the tab cannot be null in these two
    // branches.
    if (textView())
        tab->zoomTextViewToActualSize();
    else if (webView())
        tab->zoomWebViewToActualSize();
    else
        beep();
}

void ZaroWindow::myZoomIn(QObject* sender)
{
    (void)sender;
    ZaroTab* tab = currentZaroTab();
    // Code 3 goes to a PDF or picture first. A text or web view that refuses the step, for
    // instance at its limit, falls through to the beep. myZoomOut works the same way with code 4.
    if (setImageZoom(3)) return;
    if (tab && textView() && tab->zoomTextViewIn()) return;
    if (tab && webView() && tab->zoomWebViewIn()) return;
    beep();
}

void ZaroWindow::myZoomOut(QObject* sender)
{
    (void)sender;
    ZaroTab* tab = currentZaroTab();
    if (setImageZoom(4)) return;
    if (tab && textView() && tab->zoomTextViewOut()) return;
    if (tab && webView() && tab->zoomWebViewOut()) return;
    beep();
}

bool ZaroWindow::canZoomTo(int code) const
{
    // Mirrors what setZoom can carry out: a PDF has no separate "all pixels", text and web pages
    // have just the actual size, and a picture takes every code. With none of these shown the
    // answer is false.
    if (pdfView()) return code != 2;
    if (webView() || textView()) return code == 1;
    return imageView() != nullptr;
}

namespace {
// The comparisons are strict, so a view standing exactly at its limit can go no further: a PDF at
// 16.0 can zoom out but not in. The PDF limits must match the clamp in setImageZoom, or the menu
// would offer steps that change nothing. A picture has no limit here, and unknown views cannot
// zoom.
bool viewCanZoom(QWidget* view, bool in)
{
    if (auto* text = qobject_cast<TextView*>(view))
        return in ? text->scalePercent() < TextView::kMaxScalePercent
                  : text->scalePercent() > TextView::kMinScalePercent;
    if (auto* web = qobject_cast<ZaroWebView*>(view)) return in ? web->zoomFactor() < 5.0 : web->zoomFactor() > 0.25;
    if (auto* pdf = qobject_cast<QPdfView*>(view)) return in ? pdf->zoomFactor() < 16.0 : pdf->zoomFactor() > 0.1;
    return qobject_cast<PictureView*>(view) != nullptr;
}
} // namespace

bool ZaroWindow::canZoomIn() const
{
    QWidget* view = currentContentView();
    return view && view != movieView() && viewCanZoom(view, true);
}

bool ZaroWindow::canZoomOut() const
{
    QWidget* view = currentContentView();
    return view && view != movieView() && viewCanZoom(view, false);
}

// --- PDF display and tools ------------------------------------------------------------------------

void ZaroWindow::pdfOptionsChanged()
{
    if (ZaroTab* tab = currentZaroTab()) tab->PDFViewOptionsChanged();
}

void ZaroWindow::togglePageBreaks(QObject*)
{
    QPdfView* pdf = pdfView();
    if (!pdf) return;
    // Any positive spacing counts as "breaks shown" and goes to 0; from 0 it becomes 6. An earlier
    // spacing is not remembered: 3 turns into 0 and then into 6.
    pdf->setPageSpacing(pdf->pageSpacing() > 0 ? 0 : 6);
    pdfOptionsChanged();
}

void ZaroWindow::bookMode(QObject*)
{
    QPdfView* pdf = pdfView();
    if (!pdf) return;
    // The viewer has no book layout of its own, so the choice is kept as a property that
    // pdfDisplaysAsBook reads; a missing property reads as false, so the first call turns it on.
    pdf->setProperty("zaroDisplaysAsBook", !pdfDisplaysAsBook(pdf));
    pdfOptionsChanged();
}

void ZaroWindow::toggleContinuousPage(QObject*)
{
    QPdfView* pdf = pdfView();
    if (!pdf) return;
    // The exclusive or flips the continuous bit and leaves two-up alone: 2 becomes 3, and 3
    // becomes 2.
    setPDFDisplayMode(pdf, pdfDisplayMode(pdf) ^ 1);
    pdfOptionsChanged();
}

void ZaroWindow::setFacingPages(QObject*)
{
    QPdfView* pdf = pdfView();
    if (!pdf) return;
    // Keeps the continuous bit and adds two-up, so 0 becomes 2 and 1 becomes 3. setSinglePages
    // does the reverse and drops two-up: 3 becomes 1.
    setPDFDisplayMode(pdf, (pdfDisplayMode(pdf) & 1) | 2);
    pdfOptionsChanged();
}

void ZaroWindow::setSinglePages(QObject*)
{
    QPdfView* pdf = pdfView();
    if (!pdf) return;
    setPDFDisplayMode(pdf, pdfDisplayMode(pdf) & 1);
    pdfOptionsChanged();
}

// Tools and annotations share one number range and one property, so choosing an annotation
// replaces the tool and the other way round.
void ZaroWindow::toolMode(QObject* sender) { setToolModeOfPDFView(tagOfSender(sender)); }

void ZaroWindow::annotationMode(QObject* sender) { setToolModeOfPDFView(tagOfSender(sender)); }

void ZaroWindow::setToolModeOfPDFView(int tool)
{
    // Without a PDF the tool is not stored, yet the toolbar below still follows it.
    if (QPdfView* pdf = pdfView()) pdf->setProperty("zaroToolMode", tool);
    // The toolbar is held by a QPointer and may have been destroyed. A hidden one is skipped, so
    // its segments keep their old state until the next tool change while it is visible.
    if (!_commandToolbar || !_commandToolbar->isVisible()) return;
    for (QAction* action : _commandToolbar->actions()) {
        const QString name = action->objectName();
        if (name != QLatin1String("tool") && name != QLatin1String("annotate")) continue;
        // Both controls are set from the same tool number, so they cannot keep showing two
        // different choices. An action whose widget is not a segmented control is left out.
        if (auto* control = qobject_cast<SegmentedControl*>(_commandToolbar->widgetForAction(action)))
            control->setSelectedSegment(control->segmentForTag(tool));
    }
}

// --- Text -----------------------------------------------------------------------------------------------

void ZaroWindow::addFontTrait(QObject* sender)
{
    TextView* text = textView();
    if (!text || !text->canChangeStyles()) return;
    // Traits as the font menu tags them: 1 italic, 2 bold.
    const int trait = tagOfSender(sender);
    // The current format decides the direction of each toggle, while the change holds just the
    // properties to be altered, so the merge leaves size, family and colour as they are. Tag 3 has
    // both bits and toggles bold and italic together.
    const QTextCharFormat current = text->selectionCharFormat();
    QTextCharFormat change;
    // Every weight above normal counts as bold: a demibold selection (600) goes to normal (400),
    // and a normal one goes to bold (700).
    if (trait & 2) change.setFontWeight(current.fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
    if (trait & 1) change.setFontItalic(!current.fontItalic());
    text->mergeStyle(change);
}

void ZaroWindow::modifyFont(QObject* sender)
{
    TextView* text = textView();
    if (!text || !text->canChangeStyles()) return;
    const QTextCharFormat current = text->selectionCharFormat();
    // A format without an explicit point size reports 0, in which case the size of the widget's
    // font is the starting point; otherwise "bigger" would set 1 point.
    const double size = current.fontPointSize() > 0 ? current.fontPointSize() : text->font().pointSizeF();
    QTextCharFormat change;
    switch (tagOfSender(sender)) {
    case 3: // bigger
        change.setFontPointSize(size + 1);
        break;
    case 4: // smaller
        // The size never falls below one point: 1.5 becomes 1.0, not 0.5. The weights below are
        // held within Qt's range in the same way, so 850 + 100 ends at Black (900).
        change.setFontPointSize(qMax(1.0, size - 1));
        break;
    case 5: // heavier
        change.setFontWeight(qMin(int(QFont::Black), current.fontWeight() + 100));
        break;
    case 6: // lighter
        change.setFontWeight(qMax(int(QFont::Thin), current.fontWeight() - 100));
        break;
    default:
        // Tags without a direct change open the font panel, which merges its own choice later;
        // hence the return before the merge.
        orderFrontFontPanel(sender);
        return;
    }
    text->mergeStyle(change);
}

namespace {
// A window-modal dialog whose choice, once made, styles the selection of
// the text view (when it is still there).
template <class Dialog, class Value>
void openStyleDialog(Dialog* dialog, const char* name, TextView* text, void (Dialog::*chosen)(const Value&),
                     std::function<QTextCharFormat(const Value&)> style)
{
    dialog->setObjectName(QString::fromLatin1(name));
    // open() returns at once, so no caller is left to delete the dialog. It deletes itself when
    // closed, and its parent window owns it until then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<TextView> view(text);
    // The text view is the context object, so the connection ends with it when the tab closes
    // while the dialog is up. The signals used are emitted for an accepted choice, so cancelling
    // changes nothing.
    QObject::connect(dialog, chosen, text, [view, style](const Value& value) {
        if (view) view->mergeStyle(style(value));
    });
    dialog->open();
}
} // namespace

void ZaroWindow::orderFrontFontPanel(QObject* sender)
{
    (void)sender;
    TextView* text = textView();
    if (!text || !text->canChangeStyles()) {
        beep();
        return;
    }
    openStyleDialog<QFontDialog, QFont>(new QFontDialog(text->selectionCharFormat().font(), this), "fontPanel",
                                        text, &QFontDialog::fontSelected, [](const QFont& font) {
                                            QTextCharFormat change;
                                            // Takes over just the properties set explicitly in the
                                            // chosen font, so the merge does not write defaults
                                            // over other styles of the selection.
                                            change.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
                                            return change;
                                        });
}

void ZaroWindow::orderFrontColorPanel(QObject* sender)
{
    (void)sender;
    TextView* text = textView();
    if (!text || !text->canChangeStyles()) {
        beep();
        return;
    }
    // Text without a colour of its own has an empty brush, whose colour would mean nothing; the
    // dialog then starts at black.
    const QBrush shown = text->selectionCharFormat().foreground();
    openStyleDialog<QColorDialog, QColor>(
        new QColorDialog(shown.style() == Qt::NoBrush ? QColor(Qt::black) : shown.color(), this), "colorPanel",
        text, &QColorDialog::colorSelected, [](const QColor& color) {
            QTextCharFormat change;
            change.setForeground(color);
            return change;
        });
}

void ZaroWindow::toggleHighlightOfSelection(QObject* sender)
{
    (void)sender;
    TextView* text = textView();
    if (!text || text->isReadOnly() || !text->textCursor().hasSelection()) {
        beep();
        return;
    }
    // textCursor() hands out a copy, but the copy edits the same document. Merging through it
    // changes the text without moving the visible cursor or selection.
    QTextCursor cursor = text->textCursor();
    QTextCharFormat change;
    if (cursor.charFormat().hasProperty(QTextFormat::BackgroundBrush))
        change.setBackground(Qt::NoBrush);
    else
        change.setBackground(QColor(255, 238, 92));
    cursor.mergeCharFormat(change);
}

void ZaroWindow::markup(QObject* sender)
{
    // Segment 0 is highlight, 1 strikethrough and 2 underline. The editable and selection checks
    // come before the range check, so a sender without a segment still beeps when nothing can be
    // marked.
    const int segment = segmentOfSender(sender);
    QWidget* responder = highlightResponder();
    auto* text = qobject_cast<TextView*>(responder);
    auto* web = qobject_cast<ZaroWebView*>(responder);
    const bool editable = (text && !text->isReadOnly()) || (web && web->isEditable());
    const bool selection = (text && text->textCursor().hasSelection()) || (web && web->hasSelection());
    // With a PDF as responder both casts give null, so neither flag can be set and the command
    // beeps here.
    if (!editable || !selection) {
        beep();
        return;
    }
    if (segment < 0 || segment > 2) return;
    if (text) {
        QTextCursor cursor = text->textCursor();
        const QTextCharFormat format = cursor.charFormat();
        QTextCharFormat change;
        if (segment == 0) {
            // Highlighting goes through the menu command, which repeats the checks and sets the
            // colour, so both routes give the same result.
            toggleHighlightOfSelection(sender);
            return;
        }
        if (segment == 1) change.setFontStrikeOut(!format.fontStrikeOut());
        if (segment == 2) change.setFontUnderline(!format.fontUnderline());
        cursor.mergeCharFormat(change);
        return;
    }
    static const char* const commands[] = {"document.execCommand('hiliteColor', false, '#ffee5c')",
                                           "document.execCommand('strikeThrough')",
                                           "document.execCommand('underline')"};
    // The web view cannot be null here: the text case has returned and the check above needed one
    // of the two to be editable. The index is within 0 to 2 by the range check. The page's own
    // editing commands act on its selection.
    web->page()->runJavaScript(QString::fromLatin1(commands[segment]));
}

void ZaroWindow::nextHighlight(QObject*)
{
    ZaroTab* tab = currentZaroTab();
    // A text view settles the matter alone: when it finds no further highlight it beeps, and the
    // PDF viewer is not tried. previousHighlight keeps the same order.
    if (TextView* text = textView()) {
        if (!text->findNextHighlight()) beep();
        return;
    }
    if (PDFViewer* pdf = tab ? tab->pdfViewer() : nullptr; pdf && pdf->findNextHighlight()) return;
    beep();
}

void ZaroWindow::previousHighlight(QObject*)
{
    ZaroTab* tab = currentZaroTab();
    if (TextView* text = textView()) {
        if (!text->findPreviousHighlight()) beep();
        return;
    }
    if (PDFViewer* pdf = tab ? tab->pdfViewer() : nullptr; pdf && pdf->findPreviousHighlight())
        return;
    beep();
}

void ZaroWindow::makeRichText(QObject*)
{
    TextView* text = textView();
    if (!text || text->isRichText()) return;
    const TextAttributes attributes = ZaroPreferences::standardPreferences().defaultTextAttributes(true);
    // The view becomes rich before the styles are merged, since character formats belong to rich
    // text.
    text->setRichText(true);
    QTextCursor cursor(text->document());
    cursor.select(QTextCursor::Document);
    cursor.mergeCharFormat(attributes.charFormat());
    // The merge reaches just the text already there. The current format is set too, so that what
    // is typed next, also in an empty document, gets the same attributes.
    text->setCurrentCharFormat(attributes.charFormat());
    // No background colour of its own.
    QPalette palette = text->palette();
    palette.setColor(QPalette::Base, Qt::white);
    text->setPalette(palette);
    setModified(true);
    if (ZaroTab* tab = currentZaroTab()) tab->resetRichTextAttributes();
}

void ZaroWindow::makePlainText(QObject*)
{
    TextView* text = textView();
    // Text that is already plain, or a document with no content, has no styles to lose, so no
    // question is asked and nothing changes.
    if (!text || !text->isRichText() || text->document()->isEmpty()) return;
    platform::AlertRequest request;
    request.title = localized(QStringLiteral("Convert document to plain text?"));
    request.message = localized(
        QStringLiteral("Converting will lose fonts, colors, and other text styles in the document."));
    request.defaultButton = localized(QStringLiteral("OK"));
    request.alternateButton = localized(QStringLiteral("Cancel"));
    QPointer<TextView> view(text);
    platform::beginAlertSheet(this, request, [this, view](int code) {
        // The answer arrives after this method has returned. The view may be gone by then or
        // another tab may be current, and the conversion would hit the wrong document; so it must
        // still be the view shown.
        if (code != platform::AlertDefaultReturn || !view || view != textView()) return;
        view->setRichText(false, ZaroPreferences::standardPreferences().plainFont());
        setModified(true);
        if (ZaroTab* tab = currentZaroTab()) tab->resetRichTextAttributes();
    });
}

void ZaroWindow::toggleRich(QObject* sender)
{
    TextView* text = textView();
    if (!text || !hasText()) return;
    if (text->isRichText())
        makePlainText(sender);
    else
        makeRichText(sender);
}

void ZaroWindow::toggleContentRuler(QObject*)
{
    TextView* text = textView();
    KRecord* record = contentRecord();
    if (!text || !record) return;
    ScalingScrollView* scroll = text->scrollView();
    // The ruler needs both a rich record and a rich view. Showing or hiding it also stores the
    // preference; for other text the scroll view's rulers are just hidden and the preference stays
    // as it was.
    if (record->isRich() && text->isRichText()) {
        ZaroPreferences& prefs = ZaroPreferences::standardPreferences();
        if (text->usesRuler() && text->isRulerVisible()) {
            prefs.setTextRulerVisible(false);
            text->setRulerVisible(false);
            if (scroll) scroll->setRulersVisible(false);
        } else {
            prefs.setTextRulerVisible(true);
            text->setUsesRuler(true);
            text->setRulerVisible(true);
            if (scroll) scroll->setRulersVisible(true);
        }
    } else if (scroll) {
        scroll->setRulersVisible(false);
    }
}

bool ZaroWindow::showsInvisibles() const
{
    TextView* text = textView();
    // Looks at the tabs-and-spaces flag alone; toggleInvisibles changes both flags together, so
    // this one stands for the pair.
    return text && (text->document()->defaultTextOption().flags() & QTextOption::ShowTabsAndSpaces);
}

void ZaroWindow::toggleInvisibles(QObject*)
{
    TextView* text = textView();
    if (!text) return;
    QTextOption option = text->document()->defaultTextOption();
    const QTextOption::Flags marks = QTextOption::ShowTabsAndSpaces | QTextOption::ShowLineAndParagraphSeparators;
    // Just the two mark flags are set or cleared and the other text options survive. The option is
    // a copy, so it has to be set on the document again to take effect.
    option.setFlags(showsInvisibles() ? option.flags() & ~marks : option.flags() | marks);
    text->document()->setDefaultTextOption(option);
}

void ZaroWindow::summarize(QObject*)
{
    TextView* text = textView();
    if (!hasEditableText() || !text || !text->textCursor().hasSelection()) {
        beep();
        return;
    }
    QTextCursor cursor = text->textCursor();
    // selectedText() separates paragraphs with the Unicode paragraph separator (U+2029), not with
    // a newline, so the summarizer receives that character.
    const QString summary = KBase2::summarizeText(cursor.selectedText());
    if (summary.isEmpty()) {
        beep();
        return;
    }
    // Inserting through a cursor with a selection replaces it. The summary takes the place of the
    // original text, which is why an empty one was refused above.
    cursor.insertText(summary);
}

void ZaroWindow::setContentTitle(QObject* sender)
{
    auto* item = qobject_cast<platform::ActionItem*>(sender);
    const QString title = item ? item->representedObject().toString().trimmed() : QString();
    KRecord* record = contentRecord();
    KBase2* database = ZaroTab::kbaseOfRecord(record);
    // The tests run from left to right, so setTitle is reached just with a trimmed, non-empty
    // title and an open database. A sender that is not a menu item has no title and ends in the
    // beep.
    if (title.isEmpty() || !database || !database->setTitle(title, record, true)) beep();
}

// --- HTML ---------------------------------------------------------------------------------------------------

void ZaroWindow::toggleView(QObject* sender)
{
    ZaroTab* tab = currentZaroTab();
    KRecord* record = tab ? tab->record() : nullptr;
    // The record's own content type is asked rather than the view, because the tab may show the
    // source as text or the page as a web view.
    if (!record || !KRecord::isHTML(record->contentType())) return;
    // Edits are saved before the view that holds them is replaced. In a single-record window
    // autosave does nothing, so isModified() stays true and the sheet below takes over. It names
    // previewPage:, which does nothing if the page is already shown by then.
    autosave(nullptr);
    // Only a single-record window keeps unsaved edits; it asks first.
    if (isModified() && beginSaveSheetThen(QStringLiteral("previewPage:"), sender)) return;
    KBase2* database = ZaroTab::kbaseOfRecord(record);
    // The source can be edited when neither the tab nor the database forbids it; a record without
    // a database is shown read only.
    const bool editable = !tab->isReadOnly() && database && database->canEditRecord(record);
    tab->toggleViewForRecord(record, editable);
    didUpdateTab(tab);
}

void ZaroWindow::previewPage(QObject* sender)
{
    // previewPage and editPage each toggle from the opposite state alone, so repeating one does
    // not switch back.
    if (!webView()) toggleView(sender);
}

void ZaroWindow::editPage(QObject* sender)
{
    if (webView()) toggleView(sender);
}

void ZaroWindow::capture(QObject* sender)
{
    ZaroWebView* web = webView();
    if (!web) return;
    // The note (the selection, else the whole page) and the PDF are the
    // page menu's own captures; the page and its archive go to the
    // database chosen for the sender.
    const int tag = tagOfSender(sender);
    switch (tag) {
    case 0:
        WebDelegate::sharedDelegate()->captureNote(web);
        return;
    case 1:
    case 2: {
        ZaroWindowServices* services = ZaroWindowServices::shared();
        services->captureWebView(tag, web, services->captureToKBase(sender));
        return;
    }
    case 3:
        WebDelegate::sharedDelegate()->capturePDF(web);
        return;
    default:
        return;
    }
}

// --- Pictures ---------------------------------------------------------------------------------------------

void ZaroWindow::rotate(int degrees)
{
    PictureView* image = imageView();
    // A picture is turned when it can be edited and has pixels; in the other cases the current PDF
    // page is tried, and a beep tells that neither worked.
    if (!image || !image->isEditable() || image->image().isNull()) {
        ZaroTab* tab = currentZaroTab();
        if (!(pdfView() && tab && tab->rotateCurrentPDFPage(degrees))) beep();
        return;
    }
    // Positive degrees turn clockwise, so rotateRight passes 90. A picture of 640 x 480 becomes
    // 480 x 640.
    const QImage rotated = image->image().transformed(QTransform().rotate(degrees));
    // The view reads pictures from files: the turned one passes through a
    // private temporary file.
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("rotated.png"));
    if (!folder.isValid() || !rotated.save(file, "PNG")) {
        beep();
        return;
    }
    ZaroTab* tab = currentZaroTab();
    // The tab is told before the picture is replaced, while the old one is still in the view.
    if (tab) tab->imageWillChange();
    image->setImageWithURL(QUrl::fromLocalFile(file));
    // The new picture gets the zoom code the tab remembers, so turning does not change the chosen
    // zoom.
    image->zoomTo(imageZoom());
    setTitleInfo();
}

void ZaroWindow::rotateLeft(QObject*) { rotate(-90); }
void ZaroWindow::rotateRight(QObject*) { rotate(90); }

// --- Back and forward -------------------------------------------------------------------------------------

bool ZaroWindow::canGoBack() const
{
    // Three histories are asked in turn: the web page's, the PDF's link navigation and the tab's
    // own records. The last counts just where the window may replace its content. goBackAction
    // must keep this order and these conditions, or an enabled item would end in a beep.
    if (ZaroWebView* web = webView(); web && web->history()->canGoBack()) return true;
    if (QPdfView* pdf = pdfView(); pdf && pdf->pageNavigator()->backAvailable()) return true;
    ZaroTab* tab = currentZaroTab();
    return canOpenContentInSameWindow() && tab && tab->canGoBackInHistory();
}

bool ZaroWindow::canGoForward() const
{
    if (ZaroWebView* web = webView(); web && web->history()->canGoForward()) return true;
    if (QPdfView* pdf = pdfView(); pdf && pdf->pageNavigator()->forwardAvailable()) return true;
    ZaroTab* tab = currentZaroTab();
    return canOpenContentInSameWindow() && tab && tab->canGoForwardInHistory();
}

void ZaroWindow::goBackAction(QObject*)
{
    // The page's own history is used up first; at its start the same command moves on to the tab's
    // earlier records.
    if (ZaroWebView* web = webView(); web && web->history()->canGoBack()) {
        web->back();
        return;
    }
    if (QPdfView* pdf = pdfView(); pdf && pdf->pageNavigator()->backAvailable()) {
        pdf->pageNavigator()->back();
        return;
    }
    ZaroTab* tab = currentZaroTab();
    if (!(canOpenContentInSameWindow() && tab && tab->goBackInHistory())) beep();
}

void ZaroWindow::goForwardAction(QObject*)
{
    if (ZaroWebView* web = webView(); web && web->history()->canGoForward()) {
        web->forward();
        return;
    }
    if (QPdfView* pdf = pdfView(); pdf && pdf->pageNavigator()->forwardAvailable()) {
        pdf->pageNavigator()->forward();
        return;
    }
    ZaroTab* tab = currentZaroTab();
    if (!(canOpenContentInSameWindow() && tab && tab->goForwardInHistory())) beep();
}

void ZaroWindow::backForward(QObject* sender)
{
    static const char* const actions[] = {"first:", "back:", "forward:", "last:"};
    // The segments 0 to 3 index the table above, and -1 from an unsuitable sender is dropped
    // before it can be used as an index.
    const int segment = segmentOfSender(sender);
    if (segment < 0 || segment > 3) return;
    // Only when the window answers the action (the single-record window's
    // siblings, the browser's own).
    const QString selector = QString::fromLatin1(actions[segment]);
    if (platform::ActionRouter::respondsToAction(this, selector))
        platform::ActionRouter::shared().sendAction(selector, this, sender, this);
}

// --- The shown page's address ---------------------------------------------------------------------------

bool ZaroWindow::hasWebURL(QObject* sender) const
{
    ZaroWebView* web = webView();
    // When the focus is on a selection of records, the command concerns those and not the page, so
    // the page's address does not count. launchWebURL and copyWebURL rely on this check before
    // they use webView() without a test.
    return web && !isSelectionFocused(sender) && !web->shownURL().isEmpty();
}

bool ZaroWindow::launchWebURL(QObject* sender)
{
    if (!hasWebURL(sender)) return false;
    return ZaroWindowServices::shared()->launchURL(webView()->shownURL());
}

bool ZaroWindow::copyWebURL(QObject* sender)
{
    if (!hasWebURL(sender)) return false;
    ZaroWindowServices::shared()->copyToPasteboard(webView()->shownURL().toString());
    return true;
}

// --- Icon and flow views ------------------------------------------------------------------------------------

int ZaroWindow::thumbSizeForSliderValue(double value) { return int(std::lround(value * 0.25)) * 4; }

void ZaroWindow::toggleIconView(QObject*)
{
    ZaroIconView* view = visibleTabIconView();
    if (!view) return;
    const bool info = !view->showsInfo();
    view->setDetailedIconView(info);
    // Each of the two modes has its own thumbnail size, so after the switch the size kept for the
    // new mode is applied.
    view->setThumbSize(view->thumbSizeForInfo(info), info);
}

void ZaroWindow::setThumbSize(QObject* sender)
{
    ZaroIconView* view = visibleTabIconView();
    auto* slider = qobject_cast<QAbstractSlider*>(sender);
    if (!view || !slider) return;
    // Sizes move in steps of 4: 49 gives 12.25, rounded to 12, so 48; 50 gives 12.5, rounded to
    // 13, so 52.
    const int size = thumbSizeForSliderValue(slider->value());
    const bool info = view->showsInfo();
    view->setThumbSizeForInfo(size, info);
    // The size is stored for the current mode in any case, but the view is resized just when it
    // differs, so dragging within one step causes no new layout.
    if (view->thumbSize() != size) view->setThumbSize(size, info);
    slider->setToolTip(localized(QStringLiteral("%d pixels")).replace(QStringLiteral("%d"), QString::number(size)));
}

void ZaroWindow::toggleFlowView(QObject*)
{
    ZaroTab* tab = currentZaroTab();
    // A search window with several selected records shows them together, so this case comes before
    // any look at the tab's own view. It turns the flow view on rather than toggling it.
    if (isSearchWindow() && numberOfSelectedRecordsForView(nullptr, true) > 1) {
        setUseFlowView(true);
        const QList<KRecord*> records = selectedRecordsForView(nullptr);
        resetCurrentZaroTabViews(int(records.size()), records);
        ZaroWindowServices::shared()->updateSelectionObserver(this);
        return;
    }
    if (tab && tab->flowView()) {
        setUseFlowView(false);
        // If the tab cannot show the record in the other kind of view, it rebuilds its views
        // instead. The preference is set beforehand, and the selection observer is updated last
        // because the views have been replaced.
        if (!tab->setIconViewForNode(tab->record(), {})) tab->resetViews();
        ZaroWindowServices::shared()->updateSelectionObserver(this);
        return;
    }
    if (tab && tab->iconView()) {
        setUseFlowView(true);
        if (!tab->setFlowViewForNode(tab->record(), false)) tab->resetViews();
        ZaroWindowServices::shared()->updateSelectionObserver(this);
        return;
    }
    // With neither a flow nor an icon view shown, just the preference flips; it applies when such
    // a view is next set up.
    setUseFlowView(!usesFlowView());
}

void ZaroWindow::toggleSidebar(QObject*)
{
    if (ZaroTab* tab = currentZaroTab()) tab->toggleSidebar();
}

// --- Saving, templates, printing -------------------------------------------------------------------------------

void ZaroWindow::save(QObject*)
{
    ZaroTab* tab = currentZaroTab();
    if (!tab || !tab->isModified()) return;
    if (saveCurrentZaroTab()) return;
    // The edits stay in the window, marked as not saved.
    platform::AlertRequest request;
    request.title = localized(QStringLiteral("The document could not be saved."));
    request.message = localized(QStringLiteral("Your changes are kept in the window."));
    request.style = platform::AlertRequest::Critical;
    platform::beginAlertSheet(this, request, [](int) {});
}

void ZaroWindow::performClose(QObject* sender)
{
    (void)sender;
    // The window's close decides (a single-record window asks first).
    close();
}

void ZaroWindow::performCloseWindow(QObject* sender)
{
    performClose(sender);
}

void ZaroWindow::updateTabViewBar()
{
    // The base class brings the tab bar up to date first, so the items validated below are judged
    // by the present tabs.
    TabWindow::updateTabViewBar();
    // The keys move between the two items only when they are validated.
    QWidget* bar = menuWidget();
    if (!bar) return;
    for (platform::ActionItem* item : bar->findChildren<platform::ActionItem*>())
        if (item->selector() == QLatin1String("performCloseWindow:") ||
            item->selector() == QLatin1String("performCloseTab:"))
            platform::ActionRouter::shared().validateItem(item);
}

void ZaroWindow::performCloseTab(QObject* sender)
{
    ZaroTab* tab = currentZaroTab();
    // A window that shows no tabs beeps instead of closing; closing the window itself is left to
    // performCloseWindow.
    if (!tab || !hasTabs()) {
        beep();
        return;
    }
    // A single-record window keeps unsaved edits: it asks, then comes back.
    if (tab->isModified() && beginSaveSheetThen(QStringLiteral("performCloseTab:"), sender)) return;
    saveTab(tab);
    closeTab(tab);
}

void ZaroWindow::autosave(QObject* sender)
{
    // Single-record windows are left out because they keep edits until the user decides. Elsewhere
    // this goes through save, so a failure shows the same alert. Internal callers pass null as the
    // sender.
    if (isModified() && !isSingleRecordWindow()) save(sender);
}

QString ZaroWindow::templatesFolder()
{
    return pathInApplicationSupportDirectory(QStringLiteral("Zaro 2/Templates.noindex"));
}

void ZaroWindow::exportTemplate(QObject*)
{
    KRecord* record = tabRecord();
    if (!record || !record->isContent()) return;
    const QString proposed = record->proposedFilenameForExporting();
    const QFileInfo info(proposed);
    // The panel opens in this folder, so it is created first; mkpath also succeeds when it already
    // exists.
    QDir().mkpath(templatesFolder());
    platform::SavePanelRequest request;
    request.title = localized(QStringLiteral("Export"));
    request.prompt = localized(QStringLiteral("Save"));
    request.directory = templatesFolder();
    // Just the last extension is split off: "Letter.v2.rtf" proposes the name "Letter.v2" and
    // requires the type "rtf".
    request.fileName = info.completeBaseName();
    request.requiredFileType = info.suffix();
    // The record may be gone when the panel ends: found again by UUID.
    const QString uuid = record->UUID();
    // The database may be closed while the panel is up. The pointer then turns null, the callback
    // passes a null record, and didEndExportTemplate does nothing.
    QPointer<KBase2> database(ZaroTab::kbaseOfRecord(record));
    platform::beginSavePanelSheet(this, request, [this, uuid, database](int code, const QString& path) {
        didEndExportTemplate(code, path, database ? database->recordWithUUID(uuid) : nullptr);
    });
}

void ZaroWindow::didEndExportTemplate(int returnCode, const QString& path, KRecord* record)
{
    if (returnCode != platform::PanelOKButton || path.isEmpty() || !record) return;
    // Pending edits are saved before the export, so the template is made from the current state of
    // the record.
    autosave(nullptr);
    if (!record->pathExists()) {
        KBaseServices::shared()->addPathToLog(path, localized(QStringLiteral("Failed")));
        KBaseServices::shared()->flushLog();
        return;
    }
    // Exported beside the target first: a failed export leaves the file
    // the user chose to replace as it was.
    const QFileInfo target(path);
    // The Xs are replaced by random characters. The folder lies beside the target so that the
    // rename stays on one volume, and it is removed at the end of the method together with a
    // half-written export.
    QTemporaryDir folder(target.absolutePath() + QStringLiteral("/.zaro-export-XXXXXX"));
    const QString temporary = folder.isValid() ? folder.filePath(target.fileName()) : QString();
    // Each step runs just when the one before succeeded, so the chosen path is touched by the
    // rename alone, after a complete export.
    bool exported = !temporary.isEmpty() && record->exportToPath(temporary) &&
                    platform::FileSystem::rename(temporary, path);
    if (!exported) {
        platform::log(QStringLiteral("The template %1 could not be exported").arg(path));
        return;
    }
    ZaroWindowServices::shared()->updateTemplatesMenu();
}

void ZaroWindow::myPrint(QObject*)
{
    // The view comes from a virtual method, so a window class can print something other than its
    // tab's content.
    QWidget* view = printResponder();
    if (!view || !ZaroWindowServices::shared()->printView(view, this)) beep();
}

void ZaroWindow::splitDocument(QObject*)
{
    ZaroTab* tab = currentZaroTab();
    if (!tab || !tab->splitDocument()) beep();
}
