/*
 * Turns mouse, menu and search input on a PDF view into a selection, highlights, link openings and
 * page edits. Geometry comes first: pageGeometry rebuilds the page layout, and pageAtPoint and
 * viewPointForPagePoint convert through it. Selections and highlights are kept in page points, so
 * painting converts them afresh at the present zoom and scroll. Presses, moves and releases share
 * the press point and two flags that tell a look-up from a text drag. Edits go through the page
 * document, whose change signals reset what referred to the old pages.
 */
#include "Zaro/windows/PdfViewer.h"

#include "Classes/files/PasteboardExtensions.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/windows/PdfPageDocument.h"
#include "Zaro/windows/ViewerSupport.h"
#include "Zaro/windows/ZaroTab.h"
#include "Zaro/windows/ZaroWindow.h"
#include "platform/Pasteboard.h"
#include "platform/gui/StringTables.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtPdf/QPdfDocument>
#include <QtPdf/QPdfPageNavigator>
#include <QtPdf/QPdfSelection>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>

#include <cmath>

namespace {

QString fromTable(const char* table, const QString& key)
{
    return platform::localizedStringInTable(table, key);
}

bool isOnlyWhiteSpace(const QString& text)
{
    return text.trimmed().isEmpty();
}

// False for an empty menu, so a caller that gets true may take the last action without a further
// test.
bool endsWithSeparator(const QMenu* menu)
{
    const QList<QAction*> actions = menu->actions();
    return !actions.isEmpty() && actions.last()->isSeparator();
}

// Keeps a group that adds nothing from leaving two separators in a row or one at the top.
void addSeparatorIfNeeded(QMenu* menu)
{
    if (!menu->actions().isEmpty() && !endsWithSeparator(menu)) menu->addSeparator();
}

// The represented object carries the value a command works on, such as a word or a link; the title
// is only for display. The tag tells apart items that share a selector.
platform::ActionItem* addItem(QMenu* menu, const QString& title, const char* selector,
                              QObject* target, const QVariant& represented = QVariant(),
                              int tag = 0)
{
    auto* item = new platform::ActionItem(title, QString::fromLatin1(selector), menu, tag,
                                          platform::ActionOrigin::ContextMenu);
    item->setTarget(target);
    item->setRepresentedObject(represented);
    menu->addAction(item);
    return item;
}

} // namespace

PDFViewer::PDFViewer(QWidget* parent) : QPdfView(parent)
{
    viewport()->setMouseTracking(false);
}

PDFViewer::~PDFViewer() = default;

// Follows the signals of one document at a time. Null leaves the view without a page document, and
// the methods that need one test m_pages first.
void PDFViewer::setPageDocument(PdfPageDocument* document)
{
    // Drops the old document's connections first. Otherwise it would still clear this view's
    // selection, and setting the same document twice would run each handler twice.
    if (m_pages) disconnect(m_pages, nullptr, this, nullptr);
    m_pages = document;
    if (!document) return;
    // Edits reload the shown document: the view stays on its page.
    auto keptPage = std::make_shared<int>(0);
    // The two handlers run after this method has returned, so they share the page number through a
    // shared pointer. With no page shown, currentPageIndex gives -1 and page 0 is kept.
    connect(document, &PdfPageDocument::documentWillChange, this, [this, keptPage] {
        *keptPage = qMax(0, currentPageIndex());
        clearSelection();
        // Edited pages move their text: the matches no longer stand.
        setHighlightedSelections({});
        // The index counts annotations as they were before the edit; keeping it could make
        // "clear:" remove a different one.
        m_annotationIndex = -1;
    });
    connect(document, &PdfPageDocument::documentEdited, this, [this, keptPage] {
        // The edit may have removed pages, so the kept page is capped. Page 4 of five pages, with
        // two deleted, gives qMin(4, 2), the new last page. An emptied document gets no jump.
        if (m_pages && m_pages->pageCount() > 0)
            pageNavigator()->jump(qMin(*keptPage, m_pages->pageCount() - 1), QPointF(), 0);
    });
}

PdfPageDocument* PDFViewer::pageDocument() const
{
    return m_pages;
}

// Null while the view sits in some other kind of top-level widget, so callers test the result.
ZaroWindow* PDFViewer::zaroWindow() const
{
    return qobject_cast<ZaroWindow*>(window());
}

ZaroTab* PDFViewer::zaroTab() const
{
    ZaroWindow* window = zaroWindow();
    return window ? window->zaroTabForView(this) : nullptr;
}

void PDFViewer::documentEdited()
{
    if (ZaroWindow* window = zaroWindow()) window->setModified(true);
}

// Needs a fully loaded document with at least one page. The navigator's page is clamped to the
// page range, so callers can use a result of 0 or more as an index straight away.
int PDFViewer::currentPageIndex() const
{
    QPdfDocument* shown = document();
    if (!shown || shown->status() != QPdfDocument::Status::Ready || shown->pageCount() < 1)
        return -1;
    return qBound(0, pageNavigator()->currentPage(), shown->pageCount() - 1);
}

// --- Where pages are
// ------------------------------------------------------------------------------

QRect PDFViewer::pageGeometry(int page) const
{
    // The same layout the view paints: pages one below the other (or the
    // current one alone), centred, within the document margins.
    QPdfDocument* shown = document();
    // An unloaded document or a page outside it has no rectangle. Callers recognise this by
    // isEmpty().
    if (!shown || shown->status() != QPdfDocument::Status::Ready || page < 0 ||
        page >= shown->pageCount())
        return QRect();
    const bool single = pageMode() == PageMode::SinglePage;
    const int current = qBound(0, pageNavigator()->currentPage(), shown->pageCount() - 1);
    // In single page mode the other pages are not on screen; their empty rectangle makes
    // pageAtPoint pass over them.
    if (single && page != current) return QRect();
    const int first = single ? current : 0;
    const int end = single ? current + 1 : shown->pageCount();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Page sizes are in points, 72 to the inch. At 96 dots per inch the factor is 96 / 72, so a
    // page 612 points wide takes 816 pixels at 100 %.
    const double resolution = (screen ? screen->logicalDotsPerInch() : 72.0) / 72.0;
    const QMargins margins = documentMargins();
    const QSize viewSize = viewport()->size();

    QList<QSize> sizes;
    int totalWidth = 0;
    // The first pass only measures. Centring needs the widest page, so no position can be worked
    // out until all sizes are known.
    for (int p = first; p < end; ++p) {
        QSize size;
        const QSizeF points = shown->pagePointSize(p);
        if (zoomMode() == ZoomMode::Custom) {
            size = QSizeF(points * resolution * zoomFactor()).toSize();
        } else if (zoomMode() == ZoomMode::FitToWidth) {
            size = QSizeF(points * resolution).toSize();
            // Scales the page to the width between the margins. A page of 816 x 1056 in a viewport
            // 1000 wide with margins of 6 gets 988 / 816, about 1.21, and becomes 988 x 1279.
            const double factor =
                double(viewSize.width() - margins.left() - margins.right()) / double(size.width());
            size *= factor;
        } else {
            // The whole page must fit, so the tighter side decides. A page of 816 x 1056 in a room
            // of 988 x 700 is limited by its height and becomes 540 x 700.
            const QSize room = viewSize + QSize(-margins.left() - margins.right(), -pageSpacing());
            size = QSizeF(points * resolution).toSize().scaled(room, Qt::KeepAspectRatio);
        }
        totalWidth = qMax(totalWidth, size.width());
        sizes << size;
    }
    totalWidth += margins.left() + margins.right();
    int y = margins.top();
    // The second pass stacks the pages downwards. With a top margin of 6 and a spacing of 3, a
    // first page 1056 high puts the second at 6 + 1056 + 3 = 1065, before scrolling is taken off.
    for (int p = first; p < end; ++p) {
        const QSize size = sizes.at(p - first);
        // Centres in the content or the viewport, whichever is wider. A page 816 wide in a
        // viewport of 1000 starts at (1000 - 816) / 2 = 92; when the content is wider, the scroll
        // bar offset below moves it.
        const int x = (qMax(totalWidth, viewSize.width()) - size.width()) / 2;
        if (p == page)
            return QRect(QPoint(x, y), size)
                .translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
        y += size.height() + pageSpacing();
    }
    return QRect();
}

// Tests the pages in order against pageGeometry. Margins and the gaps between pages belong to no
// page.
int PDFViewer::pageAtPoint(const QPoint& viewPoint, QPointF* pagePoint) const
{
    QPdfDocument* shown = document();
    if (!shown || shown->status() != QPdfDocument::Status::Ready) return -1;
    for (int page = 0; page < shown->pageCount(); ++page) {
        const QRect rect = pageGeometry(page);
        if (rect.isEmpty() || !rect.contains(viewPoint)) continue;
        if (pagePoint) {
            // Scales the offset within the page back to points, the reverse of
            // viewPointForPagePoint. On a page of 612 points drawn 816 pixels wide, 408 pixels
            // from its left edge is 306 points.
            const QSizeF points = shown->pagePointSize(page);
            *pagePoint = QPointF((viewPoint.x() - rect.left()) * points.width() / rect.width(),
                                 (viewPoint.y() - rect.top()) * points.height() / rect.height());
        }
        return page;
    }
    return -1;
}

// A page without a rectangle gives the null point. Two such points make a null rectangle, by which
// scrollPageRectToVisible and the selection drawing in paintEvent know there is nothing to show.
QPointF PDFViewer::viewPointForPagePoint(int page, const QPointF& pagePoint) const
{
    const QRect rect = pageGeometry(page);
    QPdfDocument* shown = document();
    if (rect.isEmpty() || !shown) return QPointF();
    const QSizeF points = shown->pagePointSize(page);
    return QPointF(rect.left() + pagePoint.x() * rect.width() / points.width(),
                   rect.top() + pagePoint.y() * rect.height() / points.height());
}

QSize PDFViewer::maxWindowSizeForPage(int page, const QSize& proposedWindowSize) const
{
    QPdfDocument* shown = document();
    if (!shown || page < 0 || page >= shown->pageCount()) return proposedWindowSize;
    const QScreen* screen =
        window() && window()->screen() ? window()->screen() : QGuiApplication::primaryScreen();
    const double resolution = (screen ? screen->logicalDotsPerInch() : 72.0) / 72.0;
    const double zoom = zoomMode() == ZoomMode::Custom ? zoomFactor() : 1.0;
    const QSize pageSize = QSizeF(shown->pagePointSize(page) * resolution * zoom).toSize();
    const QMargins margins = documentMargins();
    // Room for a vertical scroll bar is added to the width whether or not one is showing.
    const int scroller = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const QSize needed(pageSize.width() + margins.left() + margins.right() + scroller +
                           2 * frameWidth(),
                       pageSize.height() + margins.top() + margins.bottom() + 2 * frameWidth());
    // Changes the window by what the view lacks, so everything around the view keeps its size. A
    // view of 800 x 600 that needs 860 x 900 turns a proposed 1000 x 700 into 1060 x 1000. A view
    // larger than needed makes the window smaller.
    QSize result = proposedWindowSize + (needed - size());
    if (screen) result = result.boundedTo(screen->availableGeometry().size());
    return result.expandedTo(QSize(1, 1));
}

// --- The selection
// -----------------------------------------------------------------------------------

void PDFViewer::setSelection(const Selection& selection)
{
    m_selection = selection;
    viewport()->update();
    // Goes out on every call, also when the same selection is set again or an empty one is
    // cleared.
    emit selectionChanged();
}

void PDFViewer::clearSelection()
{
    setSelection(Selection());
}

PDFViewer::Selection PDFViewer::wordAtPoint(const QPoint& viewPoint) const
{
    QPointF point;
    const int page = pageAtPoint(viewPoint, &point);
    if (page < 0 || !m_pages) return Selection();
    // The word is looked up in page points, and its bounds are stored as they come, so the
    // selection survives scrolling and zooming.
    const std::optional<PdfPageDocument::Word> word = m_pages->wordAt(page, point);
    if (!word) return Selection();
    return Selection{page, word->bounds, word->text};
}

// --- Highlights -------------------------------------------------------------------------

void PDFViewer::setHighlightedSelections(const QList<Selection>& highlights)
{
    m_highlights = highlights;
    // With no current match, findNextHighlight starts at the first one and findPreviousHighlight
    // at the last.
    m_currentHighlight = -1;
    viewport()->update();
}

void PDFViewer::goToHighlight(int index)
{
    // An index outside the list changes nothing; the current match and the selection stay.
    if (index < 0 || index >= m_highlights.size()) return;
    m_currentHighlight = index;
    const Selection& match = m_highlights.at(index);
    if (document() && match.page >= 0 && match.page < document()->pageCount()) {
        // The jump has to come before the scrolling: in single page mode a page that is not
        // current has no rectangle to scroll to.
        if (pageNavigator()->currentPage() != match.page)
            pageNavigator()->jump(match.page, QPointF(), 0);
        scrollPageRectToVisible(match.page, match.bounds);
    }
    setSelection(match);
}

bool PDFViewer::findNextHighlight()
{
    if (m_highlights.isEmpty()) return false;
    // Of three matches, index 2 goes on to 3 % 3 = 0. The -1 of a fresh list is handled apart.
    goToHighlight(m_currentHighlight < 0 ? 0 : int((m_currentHighlight + 1) % m_highlights.size()));
    return true;
}

bool PDFViewer::findPreviousHighlight()
{
    if (m_highlights.isEmpty()) return false;
    const int count = int(m_highlights.size());
    // Both the first match and the "none yet" of -1 lead to the last one, index 2 of three.
    goToHighlight(m_currentHighlight <= 0 ? count - 1 : m_currentHighlight - 1);
    return true;
}

void PDFViewer::scrollPageRectToVisible(int page, const QRectF& bounds)
{
    // The view places pages itself; the rectangle comes into view by its
    // scroll bars, with a margin around it.
    QCoreApplication::sendPostedEvents(this, QEvent::LayoutRequest);
    const QRectF shown(viewPointForPagePoint(page, bounds.topLeft()),
                       viewPointForPagePoint(page, bounds.bottomRight()));
    if (shown.isNull()) return;
    // Keeps 24 pixels free above and below, so a match at the very edge still counts as out of
    // view.
    const QRect area = viewport()->rect().adjusted(0, 24, 0, -24);
    QScrollBar* vertical = verticalScrollBar();
    // Scrolls only when the rectangle is not wholly inside the area, then centres it. In a
    // viewport 600 high the area's centre is at 299, so a match centred at 900 scrolls by 601. The
    // scroll bar limits the value, so near the document's ends the match may stay off centre.
    if (shown.top() < area.top() || shown.bottom() > area.bottom())
        vertical->setValue(vertical->value() + int(shown.center().y() - area.center().y()));
    QScrollBar* across = horizontalScrollBar();
    if (shown.left() < area.left() || shown.right() > area.right())
        across->setValue(across->value() + int(shown.center().x() - area.center().x()));
    viewport()->update();
}

void PDFViewer::selectTextBetween(const QPoint& from, const QPoint& to)
{
    QPointF start;
    QPointF end;
    const int page = pageAtPoint(from, &start);
    // A drag that starts beside every page selects nothing and leaves the present selection alone.
    if (page < 0 || !document()) return;
    // The end point is taken on the start's page, also beside it.
    const QRect rect = pageGeometry(page);
    // pageAtPoint found this page by its rectangle, so the rectangle is not empty and the
    // divisions below hold. The end point is not clamped and may lie outside the page, even at
    // negative coordinates.
    const QSizeF points = document()->pagePointSize(page);
    end = QPointF((to.x() - rect.left()) * points.width() / rect.width(),
                  (to.y() - rect.top()) * points.height() / rect.height());
    const QPdfSelection found = document()->getSelection(page, start, end);
    if (!found.isValid() || found.text().isEmpty()) {
        clearSelection();
        return;
    }
    // Only the bounding rectangle is kept, so a selection over several lines is painted as one
    // box.
    setSelection(Selection{page, found.boundingRectangle(), found.text()});
}

// --- Commands
// -------------------------------------------------------------------------------------------

void PDFViewer::copyPageLink(QObject* sender)
{
    (void)sender;
    ZaroTab* tab = zaroTab();
    KRecord* record = tab ? tab->record() : nullptr;
    const int page = currentPageIndex();
    if (!record || page < 0) return;
    // The page number in the link counts from 0: the first page gives "?page=0".
    const varno::URLValue link =
        record->referenceURLWithQuery(QStringLiteral("?page=%1").arg(page));
    if (link.isNull()) return;
    varno::copyURLToPasteboard(link.absoluteString(), platform::Pasteboard::generalPasteboard(),
                               record->title());
}

void PDFViewer::openLink(QObject* sender)
{
    auto* item = qobject_cast<platform::ActionItem*>(sender);
    ZaroWindow* window = zaroWindow();
    if (!item || !window) return;
    const QUrl url = item->representedObject().toUrl();
    if (url.isEmpty()) return;
    // Tag 0 is "Open Link" and tag 1 is "Open Link In Tab", as menuForEvent sets them. No modifier
    // keys are passed on, since the menu item has already made the choice.
    const bool here = item->tag() == 0;
    openInWindow(window, url, Qt::NoModifier, here, !here);
}

void PDFViewer::openInWindow(ZaroWindow* window, const QUrl& url, Qt::KeyboardModifiers flags,
                             bool open, bool useTabs)
{
    // After the event: the window may replace this view by the page.
    QPointer<ZaroWindow> target(window);
    // The queued call runs once control is back in the event loop, so it captures copies of its
    // arguments and checks that the window still exists.
    QMetaObject::invokeMethod(
        window,
        [target, url, flags, open, useTabs] {
            if (target) target->openClickedURL(url, flags, open, useTabs);
        },
        Qt::QueuedConnection);
}

void PDFViewer::copy(QObject* sender)
{
    (void)sender;
    // The same conditions as validateMenuItem has for "copy:"; change both together, or the menu
    // will offer a command that does nothing.
    if (m_selection.isEmpty() || !m_pages || !m_pages->allowsCopying()) return;
    varno::copyToPasteboard(m_selection.text, platform::Pasteboard::generalPasteboard());
}

void PDFViewer::rotateCurrentPage(int degrees)
{
    const int page = currentPageIndex();
    if (!m_editable || !m_pages || page < 0) return;
    // The window is marked modified only when the page document reports that the rotation was
    // made.
    if (m_pages->rotatePages({page}, degrees)) documentEdited();
}

void PDFViewer::rotateLeft(QObject* sender)
{
    (void)sender;
    rotateCurrentPage(-90);
}

void PDFViewer::rotateRight(QObject* sender)
{
    (void)sender;
    rotateCurrentPage(90);
}

void PDFViewer::clear(QObject* sender)
{
    (void)sender;
    if (!canAnnotate() || !hasAnnotation() || !m_pages) return;
    // Copies the pair before the removal, because m_annotationIndex is reset here and again by the
    // documentWillChange handler. One click on an annotation thus serves for one removal at most.
    const int page = m_annotationPage;
    const int index = m_annotationIndex;
    m_annotationIndex = -1;
    if (m_pages->removeAnnotation(page, index)) documentEdited();
}

// "copyPageLink:" and "openLink:" are judged whatever their target; the other selectors only when
// the item targets this view. Whatever is not recognised counts as valid, such as "addTag:" sent
// to the window.
bool PDFViewer::validateMenuItem(platform::ActionItem* item)
{
    if (!item) return false;
    const QString selector = item->selector();
    if (selector == QLatin1String("copyPageLink:")) {
        ZaroTab* tab = zaroTab();
        return currentPageIndex() >= 0 && tab && tab->record();
    }
    if (selector == QLatin1String("openLink:")) return true;
    // The view's own items.
    if (item->target() == this) {
        if (selector == QLatin1String("copy:"))
            return !m_selection.isEmpty() && m_pages && m_pages->allowsCopying();
        if (selector == QLatin1String("rotateLeft:") || selector == QLatin1String("rotateRight:"))
            return m_editable && currentPageIndex() >= 0;
        if (selector == QLatin1String("clear:")) return canAnnotate() && hasAnnotation();
    }
    return true;
}

bool PDFViewer::lookUpWordAtPoint(const QPoint& viewPoint)
{
    const Selection word = wordAtPoint(viewPoint);
    if (word.isEmpty()) return false;
    setSelection(word);
    ZaroWindow* window = zaroWindow();
    if (window && !isOnlyWhiteSpace(word.text)) {
        // The item lives on the stack and is gone when this block ends, so it can serve only as
        // the sender during the call.
        platform::ActionItem sender(word.text, QStringLiteral("topic:"));
        sender.setRepresentedObject(word.text);
        platform::ActionRouter::shared().sendAction(QStringLiteral("topic:"), window, &sender,
                                                    window);
    }
    return true;
}

// --- The context menu
// ---------------------------------------------------------------------------------------

QMenu* PDFViewer::inheritedMenu()
{
    // The view is the parent, so a menu that nobody deletes goes away with the view at the latest.
    auto* menu = new QMenu(this);
    addItem(menu, fromTable("MainMenu", QStringLiteral("Copy")), "copy:", this);
    return menu;
}

// Builds the menu from the page, word, annotation and link under the click. The selection and the
// clicked annotation may change before the items are made, because several items depend on them.
QMenu* PDFViewer::menuForEvent(const QPoint& viewPoint)
{
    QMenu* menu = inheritedMenu();
    if (!menu) return nullptr;
    addSeparatorIfNeeded(menu);

    ZaroWindow* window = zaroWindow();
    if (window) {
        ZaroTab* tab = zaroTab();
        const bool readOnly = viewers::windowIsReadOnly(tab);
        QPointF point;
        const int page = pageAtPoint(viewPoint, &point);
        const Selection word = wordAtPoint(viewPoint);
        // A click on a selected phrase keeps the phrase, so the commands below apply to all of it.
        // A word on another page, or one whose bounds do not touch the selection, replaces it.
        if (!word.isEmpty() && (m_selection.isEmpty() || m_selection.page != word.page ||
                                !m_selection.bounds.intersects(word.bounds)))
            setSelection(word);
        // Read only after the selection may have moved to the clicked word.
        const QString selectedText = m_selection.text;
        const QString clickedWord = word.text;
        if (page >= 0 && m_pages) {
            const int annotation = m_pages->annotationAt(page, point);
            // A click beside annotations leaves the last clicked one in force, so "Delete
            // Annotation" is still offered for it.
            if (annotation >= 0) {
                m_annotationPage = page;
                m_annotationIndex = annotation;
            }
        }

        if (!selectedText.isEmpty() && !readOnly && m_editable)
            addItem(menu, fromTable(nullptr, QStringLiteral("Highlight")), "highlight:", nullptr);
        addSeparatorIfNeeded(menu);
        if (m_editable) {
            addItem(menu, fromTable("MainMenu", QStringLiteral("Rotate Left")),
                    "rotateLeft:", this);
            addItem(menu, fromTable("MainMenu", QStringLiteral("Rotate Right")),
                    "rotateRight:", this);
            menu->addSeparator();
            if (canAnnotate() && hasAnnotation()) {
                addItem(menu, fromTable("MainMenu", QStringLiteral("Delete Annotation")),
                        "clear:", this);
                menu->addSeparator();
            }
        }
        const QUrl link = page >= 0 && m_pages ? m_pages->linkAt(page, point) : QUrl();
        if (!link.isEmpty()) {
            // Remembers the present top item, so that both link items and their separator go in
            // before it and in this order: Open Link, Open Link In Tab, separator, Copy.
            QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().first();
            auto makeLinkItem = [&](const QString& title, int tag) {
                auto* item = new platform::ActionItem(title, QStringLiteral("openLink:"), menu, tag,
                                                      platform::ActionOrigin::ContextMenu);
                item->setTarget(this);
                item->setRepresentedObject(link);
                menu->insertAction(first, item);
            };
            makeLinkItem(fromTable(nullptr, QStringLiteral("Open Link")), 0);
            makeLinkItem(fromTable(nullptr, QStringLiteral("Open Link In Tab")), 1);
            menu->insertSeparator(first);
        }
        addItem(menu, fromTable("MainMenu", QStringLiteral("Copy Page Link")),
                "copyPageLink:", this);
        if (!selectedText.isEmpty() && selectedText.size() <= kMaxTitleLength && !readOnly)
            addItem(menu, fromTable(nullptr, QStringLiteral("Set Title")),
                    "setContentTitle:", window, selectedText);
        if (viewers::windowCanUseSeeDrawer(window, tab)) {
            // When the selection is just the clicked word, the items name that word. When it is
            // longer, as with "red fox" selected and "fox" clicked, or when the click is beside
            // words, the phrase items come instead.
            if (!clickedWord.isEmpty() && m_selection.text == clickedWord &&
                !isOnlyWhiteSpace(clickedWord)) {
                // A read-only window loses the tag item but keeps the look-up, which changes
                // nothing in the document.
                if (!readOnly)
                    addItem(menu,
                            fromTable(nullptr, QStringLiteral("Add tag \"%@\""))
                                .replace(QLatin1String("%@"), clickedWord),
                            "addTag:", window, clickedWord);
                addItem(menu,
                        fromTable(nullptr, QStringLiteral("See \"%@\""))
                            .replace(QLatin1String("%@"), clickedWord),
                        "topic:", window, clickedWord);
            } else if (!selectedText.isEmpty() && !isOnlyWhiteSpace(selectedText)) {
                addItem(menu, fromTable(nullptr, QStringLiteral("Search Phrase")),
                        "phrase:", window, selectedText);
                addItem(menu, fromTable(nullptr, QStringLiteral("See Selected Text")),
                        "topic:", window, selectedText);
            }
        }
    }
    // Outside a ZaroWindow the menu is only Copy and the separator added after it, which is taken
    // off here.
    if (endsWithSeparator(menu)) menu->removeAction(menu->actions().last());
    return menu;
}

// --- Events
// ----------------------------------------------------------------------------------------------------

void PDFViewer::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QPdfView::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    m_pressPoint = point;
    // Only these four keys count. Other modifier bits, such as the keypad's, would otherwise spoil
    // the comparison with Alt below.
    const Qt::KeyboardModifiers keys =
        event->modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    ZaroWindow* window = zaroWindow();
    // Alt must be the only key held and the drawer usable; Alt with Shift starts a text selection
    // like a plain press.
    m_lookupPending =
        keys == Qt::AltModifier && window && viewers::windowCanUseSeeDrawer(window, zaroTab());
    m_selecting = !m_lookupPending;
    QPointF pagePoint;
    const int page = pageAtPoint(point, &pagePoint);
    // A left press beside annotations forgets the last one, so "clear:" has nothing to remove.
    m_annotationIndex = -1;
    if (page >= 0 && m_pages) {
        const int annotation = m_pages->annotationAt(page, pagePoint);
        if (annotation >= 0) {
            m_annotationPage = page;
            m_annotationIndex = annotation;
        }
    }
    event->accept();
}

void PDFViewer::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        QPdfView::mouseMoveEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    if (m_lookupPending) {
        // The distance is the sum of both directions. With a drag distance of 10, a move of 4
        // across and 5 down gives 9 and still counts as an Alt-click.
        if ((point - m_pressPoint).manhattanLength() < QApplication::startDragDistance()) return;
        // A drag: the click selects text as any click does.
        m_lookupPending = false;
        m_selecting = true;
    }
    // There is no minimum distance here: even a tiny move may select text, and mouseReleaseEvent
    // clears it again if the whole gesture was a click.
    if (m_selecting) selectTextBetween(m_pressPoint, point);
    event->accept();
}

void PDFViewer::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QPdfView::mouseReleaseEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    const bool click = (point - m_pressPoint).manhattanLength() < QApplication::startDragDistance();
    // Still pending means that no move reached the drag distance, so the word under the press is
    // looked up, not the one under the release.
    if (m_lookupPending) {
        m_lookupPending = false;
        lookUpWordAtPoint(m_pressPoint);
    } else if (m_selecting && click) {
        m_selecting = false;
        clearSelection();
        // A click on a link opens it where the window decides.
        QPointF pagePoint;
        const int page = pageAtPoint(point, &pagePoint);
        ZaroWindow* window = zaroWindow();
        if (page >= 0 && m_pages && window) {
            const QUrl link = m_pages->linkAt(page, pagePoint);
            if (!link.isEmpty()) openInWindow(window, link, event->modifiers(), false, false);
        }
    }
    // After a real drag the selection stays as the last move left it; only the gesture ends.
    m_selecting = false;
    event->accept();
}

void PDFViewer::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = menuForEvent(event->pos());
    if (!menu) {
        QPdfView::contextMenuEvent(event);
        return;
    }
    viewers::popUpMenu(menu, this, event->globalPos());
    event->accept();
}

void PDFViewer::paintEvent(QPaintEvent* event)
{
    // The base class paints the pages first and is finished with the viewport before a second
    // painter opens on it. The marks then lie over the page.
    QPdfView::paintEvent(event);
    if (m_selection.isEmpty() && m_highlights.isEmpty()) return;
    QPainter painter(viewport());
    // Converts on every paint, so the marks follow scrolling, zooming and resizing without being
    // stored again.
    const auto viewRect = [this](const Selection& s) {
        return QRectF(viewPointForPagePoint(s.page, s.bounds.topLeft()),
                      viewPointForPagePoint(s.page, s.bounds.bottomRight()));
    };
    // Matches in the marker colour, the current one framed.
    for (qsizetype i = 0; i < m_highlights.size(); ++i) {
        const QRectF rect = viewRect(m_highlights.at(i)).adjusted(-1, -1, 1, 1);
        if (rect.isNull() || !rect.intersects(event->rect())) continue;
        painter.fillRect(rect, QColor(255, 222, 40, 120));
        if (i == m_currentHighlight) {
            painter.setPen(QPen(QColor(230, 140, 0), 2));
            painter.drawRect(rect);
        }
    }
    if (m_selection.isEmpty()) return;
    // The current match is framed already.
    if (m_currentHighlight >= 0 && m_currentHighlight < m_highlights.size() &&
        m_highlights.at(m_currentHighlight).page == m_selection.page &&
        m_highlights.at(m_currentHighlight).bounds == m_selection.bounds)
        return;
    const QRectF selected = viewRect(m_selection);
    // Null when the selection's page has no rectangle now, as for another page in single page
    // mode.
    if (selected.isNull()) return;
    QColor colour = palette().color(QPalette::Highlight);
    // The fill covers the text, so it has to be translucent for the words to stay readable.
    colour.setAlpha(90);
    painter.fillRect(selected, colour);
}
