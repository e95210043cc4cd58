// Validation of the document window's menu and toolbar items: enabled
// state, check marks and titles for what the current tab shows.
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/windows/ZaroWindow.h"
#include "Zaro/windows/ZaroWindowServices.h"
#include "platform/gui/ActionRouter.h"
#include "platform/gui/ProgressQueries.h"
#include "platform/gui/SegmentedControl.h"
#include "platform/gui/StringTables.h"

#include <QtPdfWidgets/QPdfView>
#include <QtWidgets/QToolBar>

namespace {

QString localizedIn(const char* table, const QString& key)
{
    return platform::localizedStringInTable(table, key);
}

bool isOneOf(const QString& selector, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (selector == QLatin1String(name)) return true;
    return false;
}

// An action may sit in several widgets, such as menus and toolbars. The first toolbar among them
// is taken, and null means the action is in none.
QToolBar* toolbarOf(platform::ActionItem* item)
{
    for (QObject* owner : item->associatedObjects())
        if (auto* toolbar = qobject_cast<QToolBar*>(owner)) return toolbar;
    return nullptr;
}

} // namespace

// Sets title, check mark and shortcut on the item as a side effect and returns whether it is
// enabled. The general guards come first, then the selectors that need menu-specific state, and
// whatever is left goes to validateItem, which the toolbar uses as well.
bool ZaroWindow::validateMenuItem(platform::ActionItem* item)
{
    const QString selector = item->selector();
    // The order of these four guards matters. Undo is passed to the base class even while the
    // interface is blocked or a sheet is open, and the toolbar actions even while a sheet is open,
    // but not while the interface is blocked.
    if (platform::isUndoAction(selector)) return TabWindow::validateMenuItem(item);
    if (platform::isInterfaceBlocked()) return false;
    if (platform::isToolbarAction(selector)) return TabWindow::validateMenuItem(item);
    if (hasSheet()) return false;

    // Each of these may be null, depending on what the tab shows, so the branches below test them
    // before use.
    ZaroTab* tab = currentZaroTab();
    QPdfView* pdf = pdfView();
    TextView* text = textView();

    if (isOneOf(selector, {"makeKeyAndOrderFront:", "performZoom:", "performMiniaturize:",
                           "clearEntries:", "selectEntry:"}))
        return true;
    // The title names what choosing the item will do, so it reads Hide while the bar is visible.
    if (selector == QLatin1String("toggleTagsBar:")) {
        item->setText(localizedIn(platform::kMainMenuTable, isTagsBarVisible() ? QStringLiteral("Hide Tags")
                                                                               : QStringLiteral("Show Tags")));
        return true;
    }
    if (selector == QLatin1String("revealParentGroup:")) {
        item->setState(0);
        return true;
    }
    if (isOneOf(selector, {"nextTab:", "previousTab:"})) return hasTabs();
    // With several tabs the close key closes the current one; the window
    // then takes the shift key as well.
    if (selector == QLatin1String("performCloseWindow:")) {
        item->setShortcut(hasTabs() ? QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W)
                                    : QKeySequence(Qt::CTRL | Qt::Key_W));
        return true;
    }
    if (selector == QLatin1String("performCloseTab:")) {
        // Without tabs the shortcut is cleared, because performCloseWindow: takes Ctrl+W then. Qt
        // treats a key held by two enabled actions as ambiguous and triggers neither, so the two
        // branches must stay in step.
        item->setShortcut(hasTabs() ? QKeySequence(Qt::CTRL | Qt::Key_W) : QKeySequence());
        return hasTabs();
    }
    if (selector == QLatin1String("performClose:")) return true;
    if (isOneOf(selector, {"addFontTrait:", "modifyFont:"})) {
        // Styles go to rich text only: plain text would lose them on saving.
        const bool styled =
            hasEditableText() && text && text->canChangeStyles() && focusWidget() == text;
        // Stays 0 for modifyFont:, for other tags and whenever styles cannot be applied, which
        // also removes an old check mark.
        int state = 0;
        if (styled && selector == QLatin1String("addFontTrait:")) {
            const QTextCharFormat format = text->selectionCharFormat();
            // Tag 2 stands for bold and tag 1 for italic. Any weight above normal counts as bold,
            // so a medium or semibold selection is checked too.
            if (item->tag() == 2) state = format.fontWeight() > QFont::Normal ? 1 : 0;
            if (item->tag() == 1) state = format.fontItalic() ? 1 : 0;
        }
        item->setState(state);
        return styled;
    }
    // Unlike the font traits above, the panels do not ask for the text view to have the focus.
    if (isOneOf(selector, {"orderFrontFontPanel:", "orderFrontColorPanel:"}))
        return hasEditableText() && text && text->canChangeStyles();
    if (isOneOf(selector, {"previousHighlight:", "nextHighlight:"})) return tab && tab->canGoToHighlight();
    if (isOneOf(selector, {"topic:", "phrase:"})) return hasSeeDrawer();
    if (selector == QLatin1String("addTag:")) {
        // Tags are stored with the record, so it needs a database that can be written.
        KBase2* database = ZaroTab::kbaseOfRecord(contentRecord());
        return database && !database->readOnly();
    }
    if (selector == QLatin1String("setContentTitle:")) return !isReadOnly();
    if (selector == QLatin1String("toggleHighlightOfSelection:"))
        return text && !text->isReadOnly() && text->textCursor().hasSelection();
    if (selector == QLatin1String("toggleInvisibles:")) {
        if (!text) {
            item->setText(localizedIn("NSTextView+", QStringLiteral("Show Invisible Characters")));
            return false;
        }
        item->setState(showsInvisibles() ? 1 : 0);
        return true;
    }
    // The title is set even if the item ends up disabled, as being HTML affects the enabled state
    // alone.
    if (selector == QLatin1String("toggleView:")) {
        QString title = QStringLiteral("Preview Page");
        if (webView()) title = isEditable() ? QStringLiteral("Edit Page") : QStringLiteral("View Source");
        item->setText(localizedIn(platform::kMainMenuTable, title));
        return isHTML();
    }
    if (selector == QLatin1String("toggleContentRuler:")) {
        if (hasText() && text && text->isRichText()) {
            // Both conditions are needed for the check mark: the view must use a ruler and the
            // ruler must be showing.
            item->setState(text->usesRuler() && text->isRulerVisible() ? 1 : 0);
            return true;
        }
        item->setState(0);
        return false;
    }
    if (selector == QLatin1String("toggleSidebar:")) {
        // Check mark and enabled state are independent: a tab that has a sidebar keeps the item
        // enabled while the sidebar is hidden.
        item->setState(tab && tab->sidebarVisible() ? 1 : 0);
        return tab && tab->hasSidebar();
    }
    // The mode is a pair of bits: 2 for facing pages and 1 for continuous scrolling. Mode 3
    // therefore checks both setFacingPages: and toggleContinuousPage:, while mode 1 checks
    // setSinglePages: and toggleContinuousPage:.
    const int mode = pdfDisplayMode(pdf);
    if (selector == QLatin1String("setSinglePages:")) {
        item->setState(mode & 2 ? 0 : 1);
        return pdf != nullptr;
    }
    if (selector == QLatin1String("setFacingPages:")) {
        item->setState(pdf && (mode & 2) ? 1 : 0);
        return pdf != nullptr;
    }
    if (selector == QLatin1String("toggleContinuousPage:")) {
        item->setState(pdf && (mode & 1) ? 1 : 0);
        return pdf != nullptr;
    }
    if (selector == QLatin1String("bookMode:")) {
        item->setState(pdfDisplaysAsBook(pdf) ? 1 : 0);
        return pdf != nullptr;
    }
    if (selector == QLatin1String("togglePageBreaks:")) {
        // Page breaks have no flag of their own here; a gap between the pages is what counts as
        // showing them.
        item->setState(pdf && pdf->pageSpacing() > 0 ? 1 : 0);
        return pdf != nullptr;
    }
    // This part settles just the check mark. Whether the item is enabled comes from validateItem
    // at the end, which asks canZoomTo with the same tag.
    if (selector == QLatin1String("setZoom:")) {
        const int tag = item->tag();
        if (pdf) {
            // Any zoom mode other than a custom factor counts as automatic. Tags 5 and 6 share
            // that state and are told apart by the continuous bit: fitting to width in mode 1
            // checks tag 6 and leaves tag 5 unchecked.
            const bool automatic = pdf->zoomMode() != QPdfView::ZoomMode::Custom;
            // A factor of exactly 1.0 is not enough for tag 1, since the view may hold that value
            // while it fits the page by itself.
            if (tag == 1) item->setState(!automatic && pdf->zoomFactor() == 1.0 ? 1 : 0);
            if (tag == 2) item->setState(0);
            if (tag == 5) item->setState(automatic && !(mode & 1) ? 1 : 0);
            if (tag == 6) item->setState(automatic && (mode & 1) ? 1 : 0);
        } else if (tag == 1) {
            // The first kind of view found decides, in the order web, movie, text, image. Web
            // views count in factors, where actual size is 1.0, and text in percent, where it is
            // 100.0. A movie with an empty original size is not at actual size, because two empty
            // sizes would otherwise compare as equal.
            bool actual = false;
            if (ZaroWebView* web = webView())
                actual = web->zoomFactor() == 1.0;
            else if (MovieView* movie = movieView())
                actual = !movie->originalMovieSize().isEmpty() &&
                         movie->currentMovieSize() == movie->originalMovieSize();
            else if (text)
                actual = text->scalePercent() == 100.0;
            else
                actual = imageZoom() == 1;
            item->setState(actual ? 1 : 0);
        } else if (tag == 2 || tag == 5 || tag == 6) {
            // For images the zoom setting uses the same numbers as the tags, so the two can be
            // compared directly.
            item->setState(imageView() && imageZoom() == tag ? 1 : 0);
        }
        return validateItem(item);
    }
    if (selector == QLatin1String("toggleIconView:")) {
        ZaroIconView* view = visibleTabIconView();
        item->setText(localizedIn(platform::kMainMenuTable, view && view->showsInfo()
                                                                ? QStringLiteral("Hide Details")
                                                                : QStringLiteral("Show Details")));
        return view != nullptr;
    }
    if (selector == QLatin1String("toggleFlowView:")) {
        // What the tab shows goes first: an icon view clears the mark and a flow view sets it.
        // With neither, or with no tab, the window's own setting is shown.
        if (tab && tab->iconView())
            item->setState(0);
        else if (tab && tab->flowView())
            item->setState(1);
        else
            item->setState(usesFlowView() ? 1 : 0);
        return tab != nullptr;
    }
    return validateItem(item);
}

// Stricter than the menu at the start: a blocked interface or a sheet disables every button, with
// no exception for undo or toolbar actions.
bool ZaroWindow::validateToolbarItem(platform::ActionItem* item)
{
    if (platform::isInterfaceBlocked() || hasSheet()) return false;
    const QString selector = item->selector();
    TextView* text = textView();
    QPdfView* pdf = pdfView();
    if (isOneOf(selector,
                {"addFontTrait:", "modifyFont:", "orderFrontFontPanel:", "orderFrontColorPanel:"}))
        return hasEditableText() && text && text->canChangeStyles();
    if (selector == QLatin1String("toggleHighlightOfSelection:"))
        return text && !text->isReadOnly() && text->textCursor().hasSelection();
    if (selector == QLatin1String("markup:")) {
        // The highlight may go to a text view or a web view, and each has its own test for being
        // editable and having a selection. Any other widget, or null, fails both casts and
        // disables the button.
        QWidget* responder = highlightResponder();
        if (auto* view = qobject_cast<TextView*>(responder))
            return !view->isReadOnly() && view->textCursor().hasSelection();
        if (auto* web = qobject_cast<ZaroWebView*>(responder)) return web->isEditable() && web->hasSelection();
        return false;
    }
    if (isOneOf(selector, {"toolMode:", "annotationMode:"})) {
        // The control is brought up to date before the early return, so that without a PDF it gets
        // -1 and does not keep showing the tool of the previous document.
        if (QToolBar* toolbar = toolbarOf(item))
            if (auto* control = qobject_cast<SegmentedControl*>(toolbar->widgetForAction(item)))
                control->setSelectedSegment(pdf ? control->segmentForTag(pdfToolMode(pdf)) : -1);
        if (!pdf) return false;
        // Tools work on any PDF, but annotating changes the document and so needs an editable tab.
        if (selector == QLatin1String("toolMode:")) return true;
        ZaroTab* tab = currentZaroTab();
        return tab && tab->isEditable();
    }
    if (selector == QLatin1String("toggleContentRuler:")) return hasText() && text && text->isRichText();
    if (selector == QLatin1String("newGroup:") && item->tag() == 0) {
        QToolBar* toolbar = toolbarOf(item);
        // A toolbar that shows text alone uses a different title key. An item in no toolbar gets
        // the ordinary title.
        const bool labelsOnly = toolbar && toolbar->toolButtonStyle() == Qt::ToolButtonTextOnly;
        item->setText(localizedIn("Toolbar", labelsOnly ? QStringLiteral("TO_NEWGROUP")
                                                        : QStringLiteral("New Group")));
    }
    return validateItem(item);
}

// The rules shared by menu and toolbar. Some branches also set the title, so calling this can
// change the item.
bool ZaroWindow::validateItem(platform::ActionItem* item)
{
    const QString selector = item->selector();
    ZaroTab* tab = currentZaroTab();
    TextView* text = textView();
    if (selector == QLatin1String("myPrint:")) return printResponder() != nullptr;
    if (selector == QLatin1String("summarize:")) {
        // Enabled only while the summariser gives something for the selection.
        if (!hasEditableText() || !text || !text->textCursor().hasSelection()) return false;
        // The summariser really runs on each validation that gets this far. The checks above spare
        // that work when there is no selection.
        return !KBase2::summarizeText(text->textCursor().selectedText()).isEmpty();
    }
    if (isOneOf(selector, {"save:", "revert:"})) return isModified();
    if (selector == QLatin1String("exportTemplate:")) {
        KRecord* record = tabRecord();
        return record && record->isContent();
    }
    // This test and the next are opposites, so in editable text exactly one of the two conversions
    // is enabled.
    if (selector == QLatin1String("makePlainText:")) return hasEditableText() && text && text->isRichText();
    if (selector == QLatin1String("makeRichText:")) return hasEditableText() && text && !text->isRichText();
    if (selector == QLatin1String("editPage:")) {
        item->setText(localizedIn(platform::kMainMenuTable, isEditable() ? QStringLiteral("Edit Page")
                                                                         : QStringLiteral("View Source")));
        return isHTML() && webView();
    }
    // Needs the page shown as source, meaning a text view and no web view.
    if (selector == QLatin1String("previewPage:")) return isHTML() && !webView() && text;
    if (selector == QLatin1String("capture:")) {
        if (!hasWebKitData()) return false;
        KBase2* database = ZaroWindowServices::shared()->captureToKBase(item);
        return database && !database->readOnly();
    }
    if (selector == QLatin1String("toggleRich:")) {
        // A toolbar button keeps its title; elsewhere the title names the format the text would be
        // turned into.
        if (item->origin() != platform::ActionOrigin::Toolbar)
            item->setText(localizedIn(platform::kMainMenuTable, text && text->isRichText()
                                                                    ? QStringLiteral("Make Plain Text")
                                                                    : QStringLiteral("Make Rich Text")));
        return hasEditableText();
    }
    if (selector == QLatin1String("goBackAction:")) return canGoBack();
    if (selector == QLatin1String("goForwardAction:")) return canGoForward();
    if (selector == QLatin1String("splitDocument:")) return tab && tab->canSplitDocument();
    if (selector == QLatin1String("fullScreen:")) return canEnterFullScreenView();
    if (selector == QLatin1String("setZoom:")) return canZoomTo(item->tag());
    if (isOneOf(selector, {"rotateLeft:", "rotateRight:"})) {
        // An image view decides alone, even if it is not editable. The PDF test is reached just
        // without one.
        if (PictureView* image = imageView()) return image->isEditable();
        return pdfView() && tab && tab->isEditable();
    }
    if (selector == QLatin1String("myZoomIn:")) return canZoomIn();
    if (selector == QLatin1String("myZoomOut:")) return canZoomOut();
    if (selector == QLatin1String("see:")) {
        KRecord* record = contentRecord();
        // A web view is enough by itself, even when the record is missing or cannot be classified.
        return hasSeeDrawer() && ((record && record->classifiable()) || webView());
    }
    if (selector == QLatin1String("toggleWindowSidebar:")) return false;
    // Selectors not handled above are decided by the shared services, which get the tag, the item
    // and this window.
    return ZaroWindowServices::shared()->validateAction(selector, item->tag(), item, this);
}
