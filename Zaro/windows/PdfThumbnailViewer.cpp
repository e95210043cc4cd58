/*
 * Shows the pages of the viewer's PDF as a list of thumbnails and turns menu commands on the
 * selected pages into edits of the document. Row numbers serve as zero-based page numbers, so the
 * list must mirror the document's page order. An edit goes to the PdfPageDocument of the attached
 * viewer; its documentEdited signal then rebuilds the whole list, which also drops the selection.
 * Commands therefore read the selected pages before they edit. The same selection, permission and
 * editing state decides which menu items are enabled.
 */
#include "Zaro/windows/PdfThumbnailViewer.h"

#include "Classes/files/PasteboardExtensions.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/windows/PdfPageDocument.h"
#include "Zaro/windows/PdfViewer.h"
#include "Zaro/windows/ViewerSupport.h"
#include "Zaro/windows/WindowsPreferences.h"
#include "Zaro/windows/ZaroTab.h"
#include "platform/Base.h"
#include "platform/Pasteboard.h"
#include "platform/gui/StringTables.h"

#include <QtGui/QContextMenuEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtPdf/QPdfDocument>
#include <QtWidgets/QMenu>

#include <algorithm>

namespace {

QString mainMenu(const char* key)
{
    return platform::localizedStringInTable("MainMenu", QString::fromLatin1(key));
}

} // namespace

PDFThumbnailViewer::PDFThumbnailViewer(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

void PDFThumbnailViewer::setPDFView(PDFViewer* view)
{
    // Must run before m_pdfView changes, because pageDocument() looks the document up through the
    // current view. Without it, edits of the former document would still rebuild this list.
    if (PdfPageDocument* old = pageDocument()) disconnect(old, nullptr, this, nullptr);
    m_pdfView = view;
    if (PdfPageDocument* pages = pageDocument())
        connect(pages, &PdfPageDocument::documentEdited, this, &PDFThumbnailViewer::reloadPages);
}

PdfPageDocument* PDFThumbnailViewer::pageDocument() const
{
    return m_pdfView ? m_pdfView->pageDocument() : nullptr;
}

ZaroTab* PDFThumbnailViewer::zaroTab() const
{
    return m_pdfView ? m_pdfView->zaroTab() : nullptr;
}

// Rebuilds all thumbnails from the shown document. The old items go first, so a missing viewer or
// a document that is not ready leaves an empty list rather than stale pages.
void PDFThumbnailViewer::reloadPages()
{
    clear();
    QPdfDocument* shown = m_pdfView ? m_pdfView->document() : nullptr;
    if (!shown || shown->status() != QPdfDocument::Status::Ready) return;
    // Drawn for the stored sidebar width; shown at the width the view has.
    const int w = qMax(40, WindowsPreferences::PDFThumbnailViewWidth() - 24);
    // With a stored width of 160, w is 136 and the box 136 x 190. An A4 page of 595 x 842 points
    // then scales to 134 x 190, its height being the limit.
    const QSize box(w, int(w * 1.4));
    setIconSize(fittingIconSize());
    for (int page = 0; page < shown->pageCount(); ++page) {
        QSize size = shown->pagePointSize(page).toSize();
        size.scale(box, Qt::KeepAspectRatio);
        // Pages are drawn on paper: the rendering leaves the page transparent.
        QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            // The inner block ends the painter before the image is turned into a pixmap.
            QPainter painter(&image);
            painter.drawImage(0, 0, shown->render(page, image.size()));
            painter.setPen(QColor(0, 0, 0, 60));
            // A one-pixel outline is drawn on the right and bottom edges of the given rectangle
            // plus one, so it is shrunk by a pixel to stay inside the image.
            painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
        }
        // The caption is the document's own page label, which can differ from the row number, such
        // as a roman numeral. Commands use the row, never this text.
        auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(image)), shown->pageLabel(page));
        item->setTextAlignment(Qt::AlignHCenter);
        addItem(item);
    }
}

// The icon size for the present width: at least 24, at most the stored width the pages are drawn
// for. With 136 stored, a room of 112 gives 112 x 156, a room of 300 gives 136 x 190 and a room of
// 10 gives 24 x 33. When there is no room at all, the stored width is used.
QSize PDFThumbnailViewer::fittingIconSize() const
{
    const int stored = qMax(40, WindowsPreferences::PDFThumbnailViewWidth() - 24);
    const int room = viewport()->width() - 2 * spacing() - 8;
    const int w = room > 0 ? qBound(24, room, stored) : stored;
    return QSize(w, int(w * 1.4));
}

void PDFThumbnailViewer::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    const QSize fitting = fittingIconSize();
    // Only the icon size changes here; the pages are not rendered again. Setting it only when it
    // differs avoids laying out the list on each resize.
    if (fitting != iconSize()) setIconSize(fitting);
}

// --- Selection and current page ------------------------------------------------------------------

QList<int> PDFThumbnailViewer::selectedPages() const
{
    QList<int> pages;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        pages << index.row();
    // The selection model gives no page order. Callers need it ascending: paste and
    // insertBlankPage take last() as the highest selected page, and copied pages keep their
    // document order.
    std::sort(pages.begin(), pages.end());
    return pages;
}

int PDFThumbnailViewer::numberOfSelectedPages() const
{
    return int(selectedPages().size());
}

// The page when exactly one is selected; kNotFound both for none and for several.
int PDFThumbnailViewer::selectedPageIndex() const
{
    const QList<int> pages = selectedPages();
    return pages.size() == 1 ? pages.first() : int(kNotFound);
}

bool PDFThumbnailViewer::hasSelection() const
{
    if (selectedPageIndex() != int(kNotFound)) return true;
    return numberOfSelectedPages() != 0;
}

// The page the viewer is showing, not the list's current row. On false *pageIndex is left as it
// was, so callers preset it; a null pointer only asks whether there is a page.
bool PDFThumbnailViewer::getCurrentPage(int* pageIndex) const
{
    const int page = m_pdfView ? m_pdfView->currentPageIndex() : -1;
    if (page < 0) return false;
    if (pageIndex) *pageIndex = page;
    return true;
}

// --- Page commands
// -------------------------------------------------------------------------------------

void PDFThumbnailViewer::copyPageLink(QObject* sender)
{
    (void)sender;
    int page = 0;
    ZaroTab* tab = zaroTab();
    KRecord* record = tab ? tab->record() : nullptr;
    if (!record || !getCurrentPage(&page)) return;
    // The link names the page shown in the viewer by its zero-based index: the third page gives
    // "?page=2".
    const varno::URLValue link =
        record->referenceURLWithQuery(QStringLiteral("?page=%1").arg(page));
    if (link.isNull()) return;
    varno::copyURLToPasteboard(link.absoluteString(), platform::Pasteboard::generalPasteboard(),
                               record->title());
}

void PDFThumbnailViewer::copy(QObject* sender)
{
    (void)sender;
    PdfPageDocument* pages = pageDocument();
    if (!pages || !hasSelection() || !pages->allowsCopying()) return;
    // The new PDF is built before the pasteboard is touched, so a failure leaves the earlier
    // pasteboard contents in place.
    const QByteArray pdf = pages->copyOfPages(selectedPages());
    if (pdf.isEmpty()) return;
    platform::Pasteboard* pasteboard = platform::Pasteboard::generalPasteboard();
    pasteboard->declareTypes({NSPDFPboardType});
    pasteboard->setData(pdf, NSPDFPboardType);
}

// Needs the right to copy as well as an editable view, whereas deleteSelectedPages needs only the
// latter.
void PDFThumbnailViewer::cut(QObject* sender)
{
    PdfPageDocument* pages = pageDocument();
    if (!m_editable || !pages || !hasSelection() || !pages->allowsCopying()) return;
    const QList<int> selected = selectedPages();
    copy(sender);
    pages->removePages(selected);
}

// Asks only which types are offered, without reading the data, so it is cheap enough for menu
// validation.
bool PDFThumbnailViewer::pasteboardHasPDF() const
{
    return !platform::Pasteboard::generalPasteboard()
                ->availableTypeFromArray({NSPDFPboardType})
                .isNull();
}

void PDFThumbnailViewer::paste(QObject* sender)
{
    (void)sender;
    PdfPageDocument* pages = pageDocument();
    if (!canInsert() || !pasteboardHasPDF()) return;
    const QByteArray pdf = platform::Pasteboard::generalPasteboard()->dataForType(NSPDFPboardType);
    // After the selected pages, else after the current page.
    const QList<int> selected = selectedPages();
    int current = -1;
    // With pages 1 and 3 selected the index is 4, behind the last of them. With no selection and
    // page 0 showing it is 1; with neither, the pages go to the end.
    const int index = !selected.isEmpty()        ? selected.last() + 1
                      : getCurrentPage(&current) ? current + 1
                                                 : pages->pageCount();
    pages->insertPages(index, pdf);
}

void PDFThumbnailViewer::insertBlankPage(QObject* sender)
{
    (void)sender;
    PdfPageDocument* pages = pageDocument();
    QPdfDocument* shown = m_pdfView ? m_pdfView->document() : nullptr;
    if (!canInsert() || !shown) return;
    int current = -1;
    const QList<int> selected = selectedPages();
    // A value of -1 means there is no neighbour, and after + 1 then inserts at index 0. With page
    // 2 selected the blank page becomes page 3.
    const int after = !selected.isEmpty()        ? selected.last()
                      : getCurrentPage(&current) ? current
                                                 : -1;
    // The new page has the size of its neighbour (A4 in an empty document).
    const QSizeF size = after >= 0 ? shown->pagePointSize(after) : QSizeF(595, 842);
    pages->insertBlankPage(after + 1, size);
}

void PDFThumbnailViewer::deleteSelectedPages(QObject* sender)
{
    (void)sender;
    PdfPageDocument* pages = pageDocument();
    if (!m_editable || !pages || !hasSelection()) return;
    pages->removePages(selectedPages());
}

void PDFThumbnailViewer::rotateSelected(int degrees)
{
    PdfPageDocument* pages = pageDocument();
    if (!m_editable || !pages || !hasSelection()) return;
    // Kept in a local list because a successful rotation rebuilds the thumbnails and loses the
    // selection. Rotating neither adds nor moves pages, so the same numbers can be selected again
    // afterwards.
    const QList<int> selected = selectedPages();
    if (!pages->rotatePages(selected, degrees)) return;
    // The same pages stay selected.
    for (int page : selected)
        if (QListWidgetItem* row = item(page)) row->setSelected(true);
}

void PDFThumbnailViewer::rotateLeft(QObject* sender)
{
    (void)sender;
    rotateSelected(-90);
}

void PDFThumbnailViewer::rotateRight(QObject* sender)
{
    (void)sender;
    rotateSelected(90);
}

void PDFThumbnailViewer::selectAll(QObject* sender)
{
    (void)sender;
    QListWidget::selectAll();
}

void PDFThumbnailViewer::deselectAll(QObject* sender)
{
    (void)sender;
    clearSelectedPagesDrawNow(true);
}

bool PDFThumbnailViewer::clearSelectedPagesDrawNow(bool drawNow)
{
    clearSelection();
    if (drawNow) viewport()->update();
    return true;
}

void PDFThumbnailViewer::undo(QObject* sender)
{
    (void)sender;
    // The thumbnails follow through documentEdited, so nothing needs reloading here.
    if (PdfPageDocument* pages = pageDocument()) pages->undo();
}

void PDFThumbnailViewer::redo(QObject* sender)
{
    (void)sender;
    if (PdfPageDocument* pages = pageDocument()) pages->redo();
}

// --- Splitting
// ---------------------------------------------------------------------------------------------

bool PDFThumbnailViewer::canSplitDocument() const
{
    PdfPageDocument* pages = pageDocument();
    int current = -1;
    if (!m_editable || !pages || pages->pageCount() <= 1 || !getCurrentPage(&current)) return false;
    // Page 0 is refused because the split starts at the current page and would leave this document
    // without pages.
    return current > 0 && current < pages->pageCount();
}

// Cuts the document in two at the current page and returns the second part as a new PDF, or empty
// data when that fails. With five pages and page 2 showing, pages 2, 3 and 4 are returned and 0
// and 1 stay. The caller has to keep the returned bytes, since the undo history is emptied.
QByteArray PDFThumbnailViewer::splitDocument()
{
    if (!canSplitDocument()) return QByteArray();
    PdfPageDocument* pages = pageDocument();
    int current = 0;
    getCurrentPage(&current);
    QList<int> tail;
    for (int page = current; page < pages->pageCount(); ++page)
        tail << page;
    // The new document is made first: when it cannot be, nothing changes.
    const QByteArray split = pages->copyOfPages(tail);
    if (split.isEmpty()) return QByteArray();
    m_pdfView->clearSelection();
    if (!pages->removePages(tail)) return QByteArray();
    // Undoing the removal would bring back pages that now also live in the split document. This is
    // done only once the removal has succeeded.
    pages->removeAllUndoActions();
    return split;
}

// --- Validation and the menu
// -----------------------------------------------------------------------------------

bool PDFThumbnailViewer::validateMenuItem(platform::ActionItem* item)
{
    if (!item) return false;
    const QString selector = item->selector();
    PdfPageDocument* pages = pageDocument();
    const bool selection = hasSelection();
    const bool copying = pages && pages->allowsCopying();
    if (selector == QLatin1String("deleteSelectedPages:")) {
        item->setText(mainMenu(numberOfSelectedPages() > 1 ? "Delete Selected Pages"
                                                           : "Delete Selected Page"));
        return m_editable && selection;
    }
    if (selector == QLatin1String("insertBlankPage:")) return canInsert();
    if (selector == QLatin1String("paste:")) return canInsert() && pasteboardHasPDF();
    if (selector == QLatin1String("copy:")) return selection && copying;
    if (selector == QLatin1String("cut:")) return m_editable && selection && copying;
    if (selector == QLatin1String("copyPageLink:")) {
        ZaroTab* tab = zaroTab();
        return selection && tab && tab->record();
    }
    if (selector == QLatin1String("rotateLeft:") || selector == QLatin1String("rotateRight:"))
        return m_editable && selection;
    if (selector == QLatin1String("selectAll:")) return count() >= 1;
    if (selector == QLatin1String("deselectAll:")) return selection;
    // Undo and redo of the page edits, when the view receives them.
    if (selector == QLatin1String("undo:")) return m_editable && pages && pages->canUndo();
    if (selector == QLatin1String("redo:")) return m_editable && pages && pages->canRedo();
    return false;
}

QMenu* PDFThumbnailViewer::menuForEvent(const QPoint& position)
{
    (void)position;
    auto* menu = new QMenu(this);
    struct Entry {
        const char* title;
        const char* selector;
        bool firstResponder;
    };
    // An entry without a title becomes a separator. Entries marked true get no target and go to
    // the first responder; the others are bound to this view.
    const Entry entries[] = {
        {"Undo", "undo:", true},
        {"Redo", "redo:", true},
        {nullptr, nullptr, false},
        {"Cut", "cut:", false},
        {"Copy", "copy:", false},
        {"Copy Page Link", "copyPageLink:", false},
        {"Paste", "paste:", false},
        {nullptr, nullptr, false},
        {"Split Document", "splitDocument:", true},
        {"Insert Blank Page", "insertBlankPage:", false},
        {"Delete Selected Page", "deleteSelectedPages:", false},
        {nullptr, nullptr, false},
        {"Rotate Left", "rotateLeft:", false},
        {"Rotate Right", "rotateRight:", false},
        {nullptr, nullptr, false},
        {"Select All", "selectAll:", false},
        {"Deselect All", "deselectAll:", false},
    };
    for (const Entry& entry : entries) {
        if (!entry.title) {
            menu->addSeparator();
            continue;
        }
        auto* item =
            new platform::ActionItem(mainMenu(entry.title), QString::fromLatin1(entry.selector),
                                     menu, 0, platform::ActionOrigin::ContextMenu);
        if (!entry.firstResponder) item->setTarget(this);
        menu->addAction(item);
    }
    return menu;
}

void PDFThumbnailViewer::popUpMenu(const QPoint& position, const QPoint& globalPosition)
{
    setFocus(Qt::PopupFocusReason); // the first responder's items act on this view
    viewers::popUpMenu(menuForEvent(position), this, globalPosition);
}

void PDFThumbnailViewer::mousePressEvent(QMouseEvent* event)
{
    // Control-click (Meta here) is a right click.
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::MetaModifier)) {
        popUpMenu(event->position().toPoint(), event->globalPosition().toPoint());
        event->accept();
        // The base class does not see this press, so a Control-click opens the menu without
        // changing the selection.
        return;
    }
    // A right press does reach the base class, which can update the selection before the release
    // opens the menu for it.
    QListWidget::mousePressEvent(event);
}

void PDFThumbnailViewer::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        popUpMenu(event->position().toPoint(), event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QListWidget::mouseReleaseEvent(event);
}

void PDFThumbnailViewer::contextMenuEvent(QContextMenuEvent* event)
{
    // The mouse's menu opens on the release of the right button.
    if (event->reason() == QContextMenuEvent::Mouse) {
        // Accepted without opening anything; otherwise one right click would bring up the menu
        // twice. Requests from other sources, such as the keyboard, open it below.
        event->accept();
        return;
    }
    popUpMenu(event->pos(), event->globalPos());
    event->accept();
}
