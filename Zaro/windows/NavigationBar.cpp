/*
 * Draws and drives a toolbar whose segments are plain data, not child widgets. setupForTab()
 * condenses a tab into a TabState, from which segmentsForState() chooses segments and widths;
 * updateWithTab(), updateWebView() and the setters by tag then adjust that list, and painting, hit
 * testing and tooltips read it. Segments are addressed by tag, because their index can change when
 * the list is rebuilt. A click travels from mousePressEvent() through mouseReleaseEvent() to
 * sendAction(). The address and info texts live in the cell, whose setters report whether
 * something changed, so the bar can skip needless repaints.
 */
#include "Zaro/windows/NavigationBar.h"

#include "Classes/urls/URL.h"
#include "Classes/urls/URLStrings.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "frameworks/kernel/Analysis.h"
#include "frameworks/kernel/Node.h"
#include "platform/Log.h"
#include "platform/gui/ActionRouter.h"
#include "platform/gui/Artwork.h"
#include "platform/gui/StringTables.h"

#include "Zaro/windows/TextViewZaro.h"

#include <QtPdf/QPdfPageNavigator>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QToolTip>

#include <cmath>

namespace {

QString localized(const QString& key) { return platform::localizedStringInTable(nullptr, key); }

// Fills "%d" placeholders in order.
QString formatNumbers(const QString& format, const QList<qint64>& values)
{
    // The format is read in one pass, so inserted digits are not scanned again. QList::value()
    // gives 0 beyond the end of the list, and a % without a d is copied: "%d of 5%" with {3} gives
    // "3 of 5%".
    QString out;
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u'd') {
            out += QString::number(values.value(next++));
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

// Null for tags without a fixed tooltip, such as the info and the page number. The address gets
// its own text in toolTipForTag().
const char* toolTipKeyForTag(int tag)
{
    switch (tag) {
    case NavigationBar::BackTag: return "back";
    case NavigationBar::ForwardTag: return "forward";
    case NavigationBar::ReloadTag: return "reload";
    case NavigationBar::LockTag: return "lock";
    case NavigationBar::PreviewTag: return "preview";
    // Crossed on purpose: the previous page is "page down" in the table.
    case NavigationBar::PageUpTag: return "pagedown";
    case NavigationBar::PageDownTag: return "pageup";
    case NavigationBar::SidebarTag: return "sidebar";
    case NavigationBar::SeeAlsoTag: return "see";
    case NavigationBar::KeywordsTag: return "topics";
    case NavigationBar::TagsBarTag: return "tags";
    default: return nullptr;
    }
}

} // namespace

// --- The cell -------------------------------------------------------------------------------------

bool NavigationBarCell::setIcon(const QIcon& icon)
{
    // The ratio of 1.0 makes the size count real pixels. QIcon may hand out a smaller picture than
    // asked for, so 8 x 4 is then scaled to 16 x 8 with its proportions kept.
    QPixmap pixmap = icon.isNull() ? QPixmap() : icon.pixmap(QSize(16, 16), 1.0);
    if (!pixmap.isNull() && pixmap.size() != QSize(16, 16))
        pixmap = pixmap.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (pixmap.isNull() && _icon.isNull()) return false;
    // Pixels are compared, since two pixmaps made at different times can show the same icon. Going
    // from an icon to none, or back, counts as a change.
    if (!pixmap.isNull() && !_icon.isNull() && pixmap.toImage() == _icon.toImage()) return false;
    _icon = pixmap;
    return true;
}

bool NavigationBarCell::setStringURL(const QString& text, bool temporary, bool underlined)
{
    bool changed = false;
    // Qt treats a null and an empty string as equal, so the null state is compared separately. The
    // tooltip derives from the text and has to be renewed with it.
    if (text != _strURL || text.isNull() != _strURL.isNull()) {
        _strURL = text;
        _toolTip = displayAddress(text);
        changed = true;
    }
    if (_temp != temporary || _underlined != underlined) changed = true;
    _temp = temporary;
    _underlined = underlined;
    return changed;
}

bool NavigationBarCell::setInfo(const QString& info)
{
    if (info == _strInfo && info.isNull() == _strInfo.isNull()) return false;
    _strInfo = info;
    return true;
}

// Values from 0 to 1 are progress; a negative one makes paintEvent() leave out the progress bar.
bool NavigationBarCell::setFloatValue(float value)
{
    if (value == _value) return false;
    _value = value;
    return true;
}

bool NavigationBarCell::setTemporary(bool temporary)
{
    if (temporary == _temp) return false;
    _temp = temporary;
    return true;
}

// Escapes are decoded here just for a file URL that the abbreviation has changed: if that yields
// /tmp/a%20b, the result is /tmp/a b. A web address is not decoded, since there an escape can be
// part of its meaning.
QString NavigationBarCell::displayAddress(const QString& text)
{
    if (text.isEmpty()) return QString("");
    const QString shown = varno::stringByAbbreviatingFileURL(text);
    // A file URL shows as its path, escapes and all decoded.
    if (shown != text && text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return QUrl::fromPercentEncoding(shown.toUtf8());
    return shown;
}

QUrl NavigationBarCell::URL() const
{
    const QString text = _strURL;
    if (text.trimmed().isEmpty()) return QUrl();
    // A plain path is taken first and literally, so a # or % in a file name is not read as a
    // fragment or an escape. Other text is tried as it stands, then in normalized form; if both
    // fail, the result is an empty URL.
    if (text.startsWith(u'/')) return QUrl::fromLocalFile(text);
    varno::URLValue url = varno::URLWithStringOrPath(text);
    if (url.isNull()) url = varno::URLWithNormalizedStringURL(text);
    return url.isNull() ? QUrl() : url.toQUrl();
}

// Used for measuring as well as for painting, so the widths computed below fit the text that is
// drawn.
QFont NavigationBarCell::infoFont()
{
    QFont font = QApplication::font();
    font.setPointSizeF(9);
    return font;
}

// --- Pure rules -----------------------------------------------------------------------------------

QString NavigationBar::countsText(qint64 lines, qint64 words, qint64 characters)
{
    return formatNumbers(localized(QStringLiteral("%d lines, %d words, %d characters")),
                         {lines, words, characters});
}

QString NavigationBar::wordsText(qint64 words)
{
    return formatNumbers(localized(QStringLiteral("%d words")), {words});
}

// Measured with sample counts of four, five and six digits, so the segment keeps its width while
// the real counts change. Texts that outgrow it are elided when painted.
int NavigationBar::wideInfoWidth()
{
    const QFontMetricsF metrics(NavigationBarCell::infoFont());
    return int(std::ceil(metrics.horizontalAdvance(countsText(8888, 88888, 888888)) + 2));
}

// Works like wideInfoWidth(), with one sample count of seven digits.
int NavigationBar::narrowInfoWidth()
{
    const QFontMetricsF metrics(NavigationBarCell::infoFont());
    return int(std::ceil(metrics.horizontalAdvance(wordsText(8888888)))) + 2;
}

// currentPage counts from 0 and the label from 1, so page 0 of 12 reads 1/12. One page or none
// gives a dash.
QString NavigationBar::pageNumberText(int currentPage, int pageCount)
{
    if (pageCount <= 1) return QStringLiteral("-");
    return QStringLiteral("%1/%2").arg(currentPage + 1).arg(pageCount);
}

// Measures the page count on both sides of the slash, 120/120 for 120 pages, so that the segments
// do not shift while the user turns pages. The result does not fall below the width of a plain
// button.
int NavigationBar::pageNumberWidth(int pageCount)
{
    if (pageCount <= 1) return kSegmentWidth;
    const QFontMetricsF metrics(NavigationBarCell::infoFont());
    const QString text = QStringLiteral("%1/%2").arg(pageCount).arg(pageCount);
    return std::max(kSegmentWidth, int(std::ceil(metrics.horizontalAdvance(text))) + 4);
}

// A lock outranks editability: a locked record shows the lock even where the tab could be edited.
QString NavigationBar::lockImage(bool locked, bool editable)
{
    if (locked) return QStringLiteral("Info Locked");
    return editable ? QStringLiteral("Info Unlocked") : QStringLiteral("Info ReadOnly");
}

// Addresses that mean nothing to the user are blanked, which also removes their icon and disables
// the segment in updateWebView(). With info set the text is passed through unchanged.
QString NavigationBar::shownAddress(const QString& link, bool info)
{
    if (link.isEmpty()) return QString("");
    if (info) return link;
    if (link.startsWith(QLatin1String("about:"), Qt::CaseInsensitive) ||
        link.startsWith(QLatin1String("applewebdata"), Qt::CaseInsensitive))
        return QString("");
    return link;
}

// Expects the result of shownAddress(); a leading slash marks a local path.
QString NavigationBar::iconNameForAddress(const QString& shown)
{
    if (shown.isEmpty()) return QString();
    return shown.startsWith(u'/') ? QStringLiteral("Disk") : QStringLiteral("Internet");
}

// The address takes what the fixed segments leave. It shrinks to 0 in a narrow bar, and segments
// to its right then run past the bar's edge.
int NavigationBar::addressWidth(int barWidth, double fixedWidth)
{
    return std::max(0, int(barWidth - fixedWidth));
}

// Builds the list from the state alone, without touching a tab or window. fixedWidth may be null;
// otherwise it receives the space taken by everything but the address.
QList<NavigationBar::Segment> NavigationBar::segmentsForState(const TabState& s, double* fixedWidth)
{
    QList<Segment> list;
    // Counts the left margin of 1 and the gap after the address. Fixed segments of 24 and 100 make
    // 2 + 25 + 101 = 128, so a bar of 600 leaves 472 for the address. rectForSegment() has to
    // place the segments by the same sums.
    double fixed = 2;
    // Segments are appended in the order of their tags, so the tag values also set the order from
    // left to right.
    for (int tag = 0; tag <= TagsBarTag; ++tag) {
        bool present = false;
        switch (tag) {
        case BackTag: case ForwardTag: case ReloadTag: case AddressTag: case TagsBarTag:
            present = true;
            break;
        case InfoTag: present = s.contentIsText || s.containsWords; break;
        case LockTag: present = s.hasContent; break;
        case PreviewTag:
            // Content other than HTML gets the button just when it is markup text in an unknown
            // view, with neither a PDF view nor a web view beside it.
            present = s.contentIsHTML || (!s.hasPDFView && !s.hasWebView && s.quickLookText);
            break;
        case PageUpTag: case PageNumberTag: case PageDownTag: present = s.hasPDFView; break;
        case SidebarTag: present = s.tabGiven && s.hasSidebar; break;
        case SeeAlsoTag: present = s.hasSeeDrawer && (s.classifiable || s.hasWebView); break;
        case KeywordsTag: present = s.hasSeeDrawer && s.containsWords; break;
        default: break; // no tag 11
        }
        if (!present) continue;
        Segment segment;
        segment.tag = tag;
        // The other segments start disabled and wait for later calls: setLocked() for the lock,
        // updateWithTab() for most buttons, and updateWebView() for the address and for Reload in
        // a web tab.
        segment.enabled = tag == PreviewTag || tag == SidebarTag || tag == TagsBarTag;
        if (const char* key = toolTipKeyForTag(tag)) segment.toolTipKey = QString::fromLatin1(key);
        switch (tag) {
        case BackTag: segment.image = QStringLiteral("Info Back"); break;
        case ForwardTag: segment.image = QStringLiteral("Info Forward"); break;
        case ReloadTag: segment.image = QStringLiteral("Info Reload"); break;
        // A placeholder, which setLocked() replaces during setupForTab().
        case LockTag: segment.image = QStringLiteral("Info Locked"); break;
        case PreviewTag:
            segment.image = s.hasTextView ? QStringLiteral("Info Preview") : QStringLiteral("Info View");
            break;
        case PageUpTag: segment.image = QStringLiteral("Info Page Up"); break;
        case PageDownTag: segment.image = QStringLiteral("Info Page Down"); break;
        case SidebarTag:
            segment.image = s.sidebarVisible ? QStringLiteral("Info Sidebar Off")
                                             : QStringLiteral("Info Sidebar On");
            break;
        case SeeAlsoTag: segment.image = QStringLiteral("Info Classify"); break;
        case KeywordsTag: segment.image = QStringLiteral("Info Keywords"); break;
        case TagsBarTag:
            segment.image = s.tagsBarVisible ? QStringLiteral("Info Tags On") : QStringLiteral("Info Tags Off");
            break;
        default: break;
        }
        // The wide form is reserved for text in a text view, where updateInfoForTab() shows more
        // than the number of words.
        if (tag == InfoTag)
            segment.width = s.contentIsText && s.hasTextView ? wideInfoWidth() : narrowInfoWidth();
        else if (tag == PageNumberTag)
            segment.width = pageNumberWidth(s.pageCount);
        // The 1 is the gap after the segment.
        if (tag != AddressTag) fixed += segment.width + 1;
        list << segment;
    }
    if (fixedWidth) *fixedWidth = fixed;
    return list;
}

QRect NavigationBar::preferredFrame(const QSize& superviewSize, bool inVerticalSplit)
{
    // Flipped: the bar's top edge sticks out one point above the superview
    // (two outside a vertical split), like its ends.
    return QRect(-1, inVerticalSplit ? -1 : -2, superviewSize.width() + 2, kHeight);
}

// Returns one frame for each sibling, in the same order. With a bar at y = -1 and height 24, below
// is 22; a sibling 20 high moves to 22 and adds 19, so a tab view listed after it starts at 41 and
// reaches the bottom, 559 high in a superview of 600. Neighbours share one pixel row, so their
// borders coincide.
QList<QRect> NavigationBar::alignedFrames(const QRect& bar, const QList<SiblingFrame>& siblings,
                                          int superviewHeight)
{
    QList<QRect> frames;
    const int below = bar.y() + bar.height() - 1; // overlaps the bar's bottom edge
    int taken = 0;
    for (const SiblingFrame& sibling : siblings) {
        QRect frame = sibling.frame;
        if (!sibling.isTabView) {
            frame.moveTop(below);
            taken += frame.height() - 1;
        } else {
            const int top = below + taken;
            frame = QRect(frame.x(), top, frame.width(), std::max(0, superviewHeight - top));
        }
        frames << frame;
    }
    return frames;
}

// --- The bar --------------------------------------------------------------------------------------

NavigationBar::NavigationBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("navigationBar"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
    // Without a tab this yields the basic set of back, forward, reload, address and tags bar, so
    // the bar can be painted and measured before a tab is known.
    setupForTab(nullptr);
}

NavigationBar::~NavigationBar() = default;

// The fixed segments plus 200 for the address.
QSize NavigationBar::sizeHint() const { return QSize(int(_fixedWidth) + 200, kHeight); }
// A minimum width of 0 lets a layout shrink the bar below its fixed segments.
QSize NavigationBar::minimumSizeHint() const { return QSize(0, kHeight); }

ZaroWindow* NavigationBar::zaroWindow() const { return qobject_cast<ZaroWindow*>(window()); }

ZaroTab* NavigationBar::currentTab() const
{
    ZaroWindow* w = zaroWindow();
    return w ? w->currentZaroTab() : nullptr;
}

// Gathers what the bar needs to know in one place, so the rules above work on plain values.
// Without a tab the window flags are false and the rest keeps its defaults; without content the
// record flags do.
NavigationBar::TabState NavigationBar::stateForTab(ZaroTab* tab)
{
    TabState s;
    s.tabGiven = tab != nullptr;
    s.empty = !tab || tab->isEmpty();
    ZaroWindow* window = tab ? tab->zaroWindow() : nullptr;
    s.hasSeeDrawer = window && window->hasSeeDrawer();
    s.canGoBack = window && window->canGoBack();
    s.canGoForward = window && window->canGoForward();
    s.tagsBarVisible = window && window->isTagsBarVisible();
    if (!tab) return s;
    KRecord* content = tab->content();
    s.hasContent = content != nullptr;
    s.hasPDFView = tab->pdfView() != nullptr;
    s.hasWebView = tab->webView() != nullptr;
    s.hasTextView = tab->textView() != nullptr;
    s.hasSidebar = tab->hasSidebar();
    s.sidebarVisible = tab->sidebarVisible();
    s.editable = tab->isEditable();
    if (QPdfDocument* pdf = tab->pdfDocument()) {
        s.pageCount = pdf->pageCount();
        // The navigator is asked just when view and document both exist; otherwise the page keeps
        // its default.
        if (tab->pdfView() && tab->pdfView()->pageNavigator())
            s.currentPage = tab->pdfView()->pageNavigator()->currentPage();
    }
    if (content) {
        s.contentIsText = content->isText();
        s.containsWords = content->containsWords();
        s.contentIsHTML = content->isHTML();
        s.quickLookText = tab->unknownView() != nullptr && content->isTextMarkup();
        s.classifiable = content->classifiable();
        s.locked = content->locked();
        KBase2* base = ZaroTab::kbaseOfRecord(content);
        s.kbaseReadOnly = base && base->readOnly();
    }
    return s;
}

void NavigationBar::setupForTab(ZaroTab* tab)
{
    const TabState state = stateForTab(tab);
    // Going from one empty tab to another changes nothing, so the list stays as it is. _everSetUp
    // lets the first call from the constructor through.
    if (_everSetUp && _isEmpty && state.empty) return;
    _segments = segmentsForState(state, &_fixedWidth);
    _everSetUp = true;
    _isEmpty = state.empty;
    // The index belonged to the old list and could now point to another segment, so a press that
    // began before the rebuild is dropped.
    _pressed = -1;
    setLocked(state.locked, state.editable);
    // setLocked() takes the database from the window's current tab, which need not be the tab
    // given here, so the flag is set again from this tab's own state.
    if (state.hasContent && segmentForTag(LockTag) >= 0) setEnabledForTag(!state.kbaseReadOnly, LockTag);
    updateWithTab(tab);
    update();
}

// Does nothing for a bar without a lock segment. The button is enabled according to the current
// tab's database: a read-only one disables it, whatever the lock state.
void NavigationBar::setLocked(bool locked, bool editable)
{
    const int segment = segmentForTag(LockTag);
    if (segment < 0) return;
    _segments[segment].image = lockImage(locked, editable);
    ZaroTab* tab = currentTab();
    KRecord* content = tab ? tab->content() : nullptr;
    KBase2* base = ZaroTab::kbaseOfRecord(content);
    _segments[segment].enabled = !(base && base->readOnly());
    update();
}

// Refreshes an existing list without adding or removing segments, so a tab whose kind of content
// has changed needs setupForTab() instead. Tags without a segment are ignored by the setters.
void NavigationBar::updateWithTab(ZaroTab* tab)
{
    const TabState state = stateForTab(tab);
    ZaroWebView* web = tab ? tab->webView() : nullptr;
    if (!web) {
        setEnabledForTag(false, ReloadTag);
        setEnabledForTag(state.classifiable, SeeAlsoTag);
    } else {
        // A temporary address gives way to the page's own once the pointer has left the web view.
        // The icon is left alone.
        if (_navigationBarCell.temporary()) {
            const QPoint local = web->mapFromGlobal(QCursor::pos());
            if (!web->rect().contains(local))
                updateWebView(web, web->shownURL().toString(), false, false, false, tab->progressValue());
        }
        setEnabledForTag(true, SeeAlsoTag);
    }
    setEnabledForTag(state.canGoBack, BackTag);
    setEnabledForTag(state.canGoForward, ForwardTag);
    // Both page buttons stay enabled on the first and last page; sendAction() keeps the target
    // within the document.
    setEnabledForTag(state.pageCount > 1, PageUpTag);
    setEnabledForTag(state.pageCount > 1, PageDownTag);
    const int page = segmentForTag(PageNumberTag);
    if (page >= 0 && state.hasPDFView) {
        const QString label = pageNumberText(state.currentPage, state.pageCount);
        if (_segments[page].label != label) {
            _segments[page].label = label;
            update();
        }
    }
    setEnabledForTag(state.containsWords, KeywordsTag);
}

void NavigationBar::updateInfoForTab(ZaroTab* tab)
{
    KRecord* record = tab ? tab->record() : nullptr;
    QString info;
    // A text view supplies its own info text. Other records fall back to their word count, and
    // where neither applies the null string clears the segment.
    if (record && record->isText() && tab->textView())
        info = textViewInfo(tab->textView());
    else if (record && (record->containsWords() || segmentForTag(InfoTag) >= 0))
        info = wordsText(record->numberOfWords());
    if (_navigationBarCell.setInfo(info)) update();
}

// The image names what a click will do: Off while the sidebar is visible, On while it is hidden.
void NavigationBar::updateSidebarForTab(ZaroTab* tab)
{
    setImageForTag(tab && tab->sidebarVisible() ? QStringLiteral("Info Sidebar Off")
                                                : QStringLiteral("Info Sidebar On"),
                   SidebarTag);
}

// info serves as a mere flag: if it is not empty, the link is shown unfiltered and without an
// underline. The given icon is not used, since updateWebView() picks one from the address.
void NavigationBar::updateLink(const QString& link, const QString& info, bool temp, const QIcon& icon,
                               double progress)
{
    (void)icon;
    ZaroTab* tab = currentTab();
    updateWebView(tab ? tab->webView() : nullptr, link, !info.isEmpty(), temp, true, progress);
}

void NavigationBar::updateWebView(ZaroWebView* webView, const QString& link, bool info, bool temp,
                                  bool icon, double progress)
{
    _webView = webView;
    if (webView) {
        // Progress from 0 to just below 1 means loading, so 0.4 turns the button into an enabled
        // Stop. At 1.0, or with a negative value, it is Reload again, which an about: page
        // disables.
        if (progress >= 0 && progress < 1) {
            setImageForTag(QStringLiteral("Info Stop"), ReloadTag);
            setEnabledForTag(true, ReloadTag);
        } else {
            setImageForTag(QStringLiteral("Info Reload"), ReloadTag);
            setEnabledForTag(webView->shownURL().scheme() != QLatin1String("about"), ReloadTag);
        }
        _navigationBarCell.setFloatValue(float(progress));
    } else {
        setImageForTag(QStringLiteral("Info Reload"), ReloadTag);
        setEnabledForTag(false, ReloadTag);
        // A negative value removes the progress bar left by an earlier page.
        _navigationBarCell.setFloatValue(-1.0f);
    }
    _navigationBarCell.setTemporary(temp);
    const QString shown = shownAddress(link, info);
    if (icon) {
        const QString name = iconNameForAddress(shown);
        _navigationBarCell.setIcon(name.isEmpty() ? QIcon() : platform::iconNamed(name));
    }
    _navigationBarCell.setStringURL(shown, temp, !info);
    // A blank address cannot be clicked.
    setEnabledForTag(!shown.isEmpty(), AddressTag);
    update();
}

void NavigationBar::setFloatValue(float value)
{
    if (_navigationBarCell.setFloatValue(value)) update();
}

void NavigationBar::setTemporary(bool temporary)
{
    if (_navigationBarCell.setTemporary(temporary)) update();
}

void NavigationBar::setStringURL(const QString& text, bool temporary, bool underlined)
{
    if (_navigationBarCell.setStringURL(text, temporary, underlined)) update();
}

void NavigationBar::setIcon(const QIcon& icon)
{
    if (_navigationBarCell.setIcon(icon)) update();
}

void NavigationBar::setCachedImageNamed(const QString& name, int tag) { setImageForTag(name, tag); }

// --- Segments -------------------------------------------------------------------------------------

int NavigationBar::segmentForTag(int tag) const
{
    // The position depends on what the tab shows, so callers look it up anew. -1 means that the
    // bar has no such segment at present.
    for (int i = 0; i < _segments.size(); ++i)
        if (_segments[i].tag == tag) return i;
    return -1;
}

// The pointer leads into _segments and becomes invalid when setupForTab() replaces the list.
const NavigationBar::Segment* NavigationBar::segmentWithTag(int tag) const
{
    const int i = segmentForTag(tag);
    return i < 0 ? nullptr : &_segments[i];
}

bool NavigationBar::isEnabledForTag(int tag) const
{
    const Segment* s = segmentWithTag(tag);
    return s && s->enabled;
}

QString NavigationBar::imageForTag(int tag) const
{
    const Segment* s = segmentWithTag(tag);
    return s ? s->image : QString();
}

// The address tooltip is the full text held by the cell, which helps where the bar has to elide
// it. Null and empty results both end in a hidden tooltip in event().
QString NavigationBar::toolTipForTag(int tag) const
{
    const Segment* s = segmentWithTag(tag);
    if (!s) return QString();
    if (tag == AddressTag) return _navigationBarCell.addressToolTip();
    if (s->toolTipKey.isEmpty()) return QString("");
    return platform::localizedStringInTable(platform::kTooltipsTable, s->toolTipKey);
}

QString NavigationBar::labelForTag(int tag) const
{
    const Segment* s = segmentWithTag(tag);
    return s ? s->label : QString();
}

// A missing tag is ignored, so callers can set images without first asking whether the segment
// exists. An unchanged image causes no repaint.
void NavigationBar::setImageForTag(const QString& name, int tag)
{
    const int i = segmentForTag(tag);
    if (i < 0 || _segments[i].image == name) return;
    _segments[i].image = name;
    update();
}

void NavigationBar::setEnabledForTag(bool enabled, int tag)
{
    const int i = segmentForTag(tag);
    if (i < 0 || _segments[i].enabled == enabled) return;
    _segments[i].enabled = enabled;
    update();
}

// Adds up the widths from the left on each call, starting at 1 and leaving 1 between segments.
// Nothing is stored, so resizing the bar needs no new layout pass. An index outside the list gives
// a null rectangle.
QRect NavigationBar::rectForSegment(int segment) const
{
    if (segment < 0 || segment >= _segments.size()) return QRect();
    int x = 1;
    for (int i = 0; i < segment; ++i)
        x += (_segments[i].tag == AddressTag ? addressWidth(width(), _fixedWidth) : _segments[i].width) + 1;
    const int w = _segments[segment].tag == AddressTag ? addressWidth(width(), _fixedWidth)
                                                       : _segments[segment].width;
    return QRect(x, 0, w, height());
}

// The gaps of one pixel belong to no segment and give -1, as does an address of width 0.
int NavigationBar::segmentAt(const QPoint& point) const
{
    for (int i = 0; i < _segments.size(); ++i)
        if (rectForSegment(i).contains(point)) return i;
    return -1;
}

// --- Clicks -----------------------------------------------------------------------------------------

bool NavigationBar::sendAction(int tag, Qt::KeyboardModifiers modifiers)
{
    if (segmentForTag(tag) < 0) return false;
    ZaroWindow* window = zaroWindow();
    ZaroTab* tab = currentTab();
    // Sends the action with the window as its target. Without a ZaroWindow it does nothing.
    auto send = [&](const char* selector) {
        if (window)
            platform::ActionRouter::shared().sendAction(QString::fromLatin1(selector), window, this, window);
    };
    switch (tag) {
    case BackTag: send("goBackAction:"); break;
    case ForwardTag: send("goForwardAction:"); break;
    case ReloadTag: {
        ZaroWebView* web = tab ? tab->webView() : nullptr;
        if (!web) break;
        // The image name doubles as the state of the button, so the names set in updateWebView()
        // must go on containing Stop or Reload.
        const QString image = imageForTag(ReloadTag);
        if (image.contains(QLatin1String("Stop"), Qt::CaseInsensitive)) {
            setImageForTag(QStringLiteral("Info Reload"), ReloadTag);
            setFloatValue(1.0f);
            web->stop();
        } else if (image.contains(QLatin1String("Reload"), Qt::CaseInsensitive)) {
            setImageForTag(QStringLiteral("Info Stop"), ReloadTag);
            // A web view that shows nothing yet has no page to reload, so the address in the bar
            // is loaded instead, if there is one.
            const QUrl shown = web->shownURL();
            if (shown.isEmpty() && !URL().isEmpty())
                web->load(URL());
            else
                web->reload();
        }
        break;
    }
    case AddressTag: {
        if (!window) break;
        // The page's own address comes first, because the bar may be showing a temporary link or a
        // blanked address at the moment.
        QUrl url = tab && tab->webView() ? tab->webView()->shownURL() : QUrl();
        if (url.isEmpty()) url = URL();
        window->openClickedURL(url, {}, true, modifiers & Qt::AltModifier);
        break;
    }
    case LockTag: {
        KRecord* record = tab ? tab->record() : nullptr;
        KBase2* base = ZaroTab::kbaseOfRecord(record);
        if (!record || !base) break;
        // Called before the toggle, so it still sees the old lock state. setLocked() comes last
        // and reads the new state from the record.
        base->pushPropertiesOfRecord(record, localized(QStringLiteral("Locking")));
        base->toggleLockingOfRecord(record);
        setLocked(record->locked(), tab->isEditable());
        break;
    }
    case PreviewTag: {
        if (!tab) break;
        KRecord* record = tab->record();
        if (record && record->isHTML())
            send("toggleView:");
        else
            tab->toggleQuickLook();
        // Chosen after the switch, from whether the tab now has a text view.
        setImageForTag(tab->textView() ? QStringLiteral("Info Preview") : QStringLiteral("Info View"),
                       PreviewTag);
        break;
    }
    case PageUpTag:
    case PageDownTag: {
        QPdfDocument* pdf = tab ? tab->pdfDocument() : nullptr;
        if (!pdf || pdf->pageCount() <= 1 || !tab->pdfView()) break;
        const int current = tab->pdfView()->pageNavigator()->currentPage();
        // From page 0, page up gives -1, which is clamped to 0; on the last of 12 pages, page down
        // gives 12 and is clamped to 11. The test above for more than one page also keeps the
        // limits in order.
        const int target = std::clamp(current + (tag == PageUpTag ? -1 : 1), 0, pdf->pageCount() - 1);
        tab->goToPageAtIndex(target);
        updateWithTab(tab);
        break;
    }
    case SidebarTag:
        // The toggle comes first, as the image is taken from the resulting visibility.
        if (tab) tab->toggleSidebar();
        updateSidebarForTab(tab);
        break;
    case SeeAlsoTag: {
        KRecord* record = tab ? tab->record() : nullptr;
        if ((record && record->classifiable()) || (tab && tab->webView())) send("see:");
        break;
    }
    case KeywordsTag:
        // The result is null if there is no record, no database or no topic; then no menu opens.
        if (QMenu* menu = keywordMenu(tab)) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            platform::ActionRouter::shared().popUpContextMenu(menu, this, QCursor::pos());
        }
        break;
    case TagsBarTag:
        if (window) window->toggleTagsBar();
        break;
    default: // the info and the page number do nothing
        break;
    }
    // Emitted even when a case found nothing to do. Just a tag without a segment returns before
    // it.
    emit segmentClicked(tag);
    return false;
}

// Builds a menu of the record's topics, each with a small bar for its strength. The menu is a
// child of this bar, and whoever shows it has to arrange its earlier deletion.
QMenu* NavigationBar::keywordMenu(ZaroTab* tab)
{
    KRecord* record = tab ? tab->record() : nullptr;
    KBase2* base = ZaroTab::kbaseOfRecord(record);
    if (!record || !base) return nullptr;
    std::optional<kernel::SignalList> topics =
        base->topicsForContent(record->textField(), quint32(base->minWordLength()),
                               quint32(base->maxWordLength()), base->alphaNumeric());
    if (!topics || topics->size() == 0) return nullptr;
    topics->limitSignalNeuronsToSignal(0.3f, 10, 30);
    // Tested again because the limit can empty the list, and the first entry is read next.
    if (topics->size() == 0) return nullptr;
    auto* menu = new QMenu(this);
    const float first = topics->at(0).signal();
    for (qsizetype i = 0; i < topics->size(); ++i) {
        const kernel::Synapse& entry = topics->at(i);
        if (!entry.neuron()) continue;
        QString word = entry.neuron()->string();
        // The capitalized word is used as the title and is also what the topic: action receives.
        if (!word.isEmpty()) word[0] = word[0].toUpper();
        auto* item = new platform::ActionItem(word, QStringLiteral("topic:"), menu);
        item->setTarget(window());
        item->setRepresentedObject(word);
        item->setTag(1);
        // A 24 x 12 bar of the signal against the best one.
        QPixmap bar(24, 12);
        bar.fill(Qt::transparent);
        QPainter painter(&bar);
        painter.setPen(palette().color(QPalette::Mid));
        // With a one-pixel pen this outline covers 24 x 8 pixels, which leaves 22 x 6 inside for
        // the fill.
        painter.drawRect(0, 2, 23, 7);
        // The first entry sets the scale: 0.4 against 0.8 gives 0.5 and a fill 11 pixels wide. The
        // test avoids dividing by zero, and the clamp keeps the fill inside the outline.
        const double value = first > 0 ? std::clamp(double(entry.signal()) / first, 0.0, 1.0) : 0.0;
        painter.fillRect(QRectF(1, 3, 22 * value, 6), palette().color(QPalette::Highlight));
        // Painting must have ended before the pixmap is handed to the icon.
        painter.end();
        item->setIcon(QIcon(bar));
        menu->addAction(item);
    }
    return menu;
}

// --- Geometry ---------------------------------------------------------------------------------------

void NavigationBar::setPreferredFrame()
{
    QWidget* parent = parentWidget();
    // A bar in a layout is placed by the layout.
    if (!parent || parent->layout()) return;
    const bool split = parent->parentWidget() &&
                       qobject_cast<QSplitter*>(parent->parentWidget()) &&
                       static_cast<QSplitter*>(parent->parentWidget())->orientation() == Qt::Vertical;
    const QRect frame = preferredFrame(parent->size(), split);
    // If the bar is already in place, the siblings are left alone too.
    if (frame == geometry()) return;
    // The siblings can be moved before the bar, since alignBars() works from the preferred frame
    // and not from the present geometry.
    alignBars();
    setGeometry(frame);
}

// Places the bar's siblings below it by the rules of alignedFrames(). A parent with a layout is
// left to that layout.
void NavigationBar::alignBars()
{
    QWidget* parent = parentWidget();
    if (!parent || parent->layout()) return;
    const bool split = qobject_cast<QSplitter*>(parent->parentWidget()) != nullptr;
    const QRect bar = preferredFrame(parent->size(), split);
    QList<QWidget*> views;
    QList<SiblingFrame> siblings;
    for (QObject* child : parent->children()) {
        auto* view = qobject_cast<QWidget*>(child);
        // Child windows such as dialogs have positions of their own on the screen and are passed
        // over.
        if (!view || view == this || view->isWindow()) continue;
        views << view;
        siblings << SiblingFrame{view->geometry(), qobject_cast<TabView*>(view) != nullptr};
    }
    const QList<QRect> frames = alignedFrames(bar, siblings, parent->height());
    // Moved after the children have been collected, so events caused by the moves cannot disturb
    // that loop. Both lists have the same order and length.
    for (int i = 0; i < views.size(); ++i) views[i]->setGeometry(frames[i]);
}

// --- Events -----------------------------------------------------------------------------------------

void NavigationBar::mousePressEvent(QMouseEvent* event)
{
    const int segment = segmentAt(event->position().toPoint());
    // A press on a disabled segment or in a gap is remembered as -1, so its release does nothing.
    _pressed = segment >= 0 && _segments[segment].enabled ? segment : -1;
    update();
}

void NavigationBar::mouseReleaseEvent(QMouseEvent* event)
{
    const int pressed = _pressed;
    _pressed = -1;
    update();
    // As with an ordinary button, dragging off the segment before letting go cancels the click.
    if (pressed < 0 || segmentAt(event->position().toPoint()) != pressed) return;
    // The tag is passed by value, so the action may rebuild the segments without harm to this
    // call.
    sendAction(_segments[pressed].tag, event->modifiers());
}

bool NavigationBar::event(QEvent* event)
{
    // Tooltips are looked up per segment, as there are no child widgets to carry them. Disabled
    // segments show theirs too, and the rectangle lets Qt hide the tip when the pointer leaves the
    // segment.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int segment = segmentAt(help->pos());
        const QString text = segment >= 0 ? toolTipForTag(_segments[segment].tag) : QString();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this, rectForSegment(segment));
        return true;
    }
    return QWidget::event(event);
}

// Paints from the list and the cell without changing them, so a change of state needs nothing but
// update().
void NavigationBar::paintEvent(QPaintEvent* event)
{
    (void)event;
    QPainter painter(this);
    const QPalette pal = palette();
    painter.fillRect(rect(), pal.color(QPalette::Window));
    painter.setPen(pal.color(QPalette::Mid));
    painter.drawLine(0, height() - 1, width(), height() - 1);
    for (int i = 0; i < _segments.size(); ++i) {
        const Segment& s = _segments[i];
        const QRect r = rectForSegment(i);
        // An address squeezed to nothing is skipped.
        if (r.width() <= 0) continue;
        QStyleOptionButton option;
        option.initFrom(this);
        option.rect = r.adjusted(0, 1, 0, -1);
        option.state = QStyle::State_Raised;
        if (s.enabled) option.state |= QStyle::State_Enabled;
        if (i == _pressed) option.state |= QStyle::State_Sunken;
        if (s.tag != PageNumberTag) style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);
        const QColor infoColor = pal.color(s.enabled ? QPalette::Active : QPalette::Disabled,
                                           QPalette::WindowText);
        if (s.tag == PageNumberTag) {
            painter.setFont(NavigationBarCell::infoFont());
            painter.setPen(pal.color(QPalette::PlaceholderText));
            painter.drawText(r, Qt::AlignCenter, s.label);
        } else if (s.tag == AddressTag) {
            // With an icon the text starts 20 pixels in: 2 of margin, 16 of icon and 2 of gap.
            QRect text = r.adjusted(2, 0, -2, 0);
            if (!_navigationBarCell.icon().isNull()) {
                painter.drawPixmap(QPoint(r.x() + 2, r.y() + (r.height() - 16) / 2), _navigationBarCell.icon());
                text = QRect(r.x() + 20, r.y(), std::max(0, r.width() - 20), r.height());
            }
            const float value = _navigationBarCell.floatValue();
            // The fill goes under the text and is translucent, so the address stays readable. In
            // an area 400 wide, a value of 0.25 fills 100 pixels, and values above 1 fill it
            // whole.
            if (value >= 0) {
                const QRect area = text.adjusted(0, 3, 0, -3);
                QColor fill = pal.color(QPalette::Highlight);
                fill.setAlpha(70);
                painter.fillRect(QRect(area.x(), area.y(), int(area.width() * std::min(1.0f, value)),
                                       area.height()),
                                 fill);
            }
            QFont font = this->font();
            font.setUnderline(_navigationBarCell.underlined());
            painter.setFont(font);
            painter.setPen(_navigationBarCell.temporary() ? pal.color(QPalette::Link)
                                                          : pal.color(QPalette::Text));
            // The cell keeps the raw address, so it is turned into its readable form here. Eliding
            // in the middle keeps both the start and the end of the address visible.
            const QString shown = NavigationBarCell::displayAddress(_navigationBarCell.stringURL());
            painter.drawText(text, Qt::AlignCenter,
                             QFontMetrics(font).elidedText(shown, Qt::ElideMiddle, text.width()));
        } else if (s.tag == InfoTag) {
            painter.setFont(NavigationBarCell::infoFont());
            painter.setPen(pal.color(QPalette::PlaceholderText));
            painter.drawText(r, Qt::AlignCenter,
                             QFontMetrics(NavigationBarCell::infoFont())
                                 .elidedText(_navigationBarCell.info(), Qt::ElideRight, r.width() - 2));
        } else if (!s.image.isEmpty()) {
            const QIcon icon = platform::iconNamed(s.image);
            // In a segment 24 wide that starts at 0, center() is 11, so the icon covers pixels 4
            // to 19 with 4 left free on either side.
            icon.paint(&painter, QRect(r.center().x() - 7, r.center().y() - 7, 16, 16), Qt::AlignCenter,
                       s.enabled ? QIcon::Normal : QIcon::Disabled);
        }
        (void)infoColor;
    }
}
