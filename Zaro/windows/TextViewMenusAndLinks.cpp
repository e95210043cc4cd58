// The text view's links: stored links, automatic wiki links, clicks on
// them, tool tips, links to records from menus, and the contextual menu.
#include "Zaro/windows/TextViewZaro.h"

#include "Classes/text/StringFinding.h"
#include "Classes/urls/URL.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/windows/ZaroWindow.h"
#include "frameworks/foundation/WikiLinks.h"
#include "platform/Log.h"
#include "platform/gui/ActionRouter.h"
#include "platform/gui/Keys.h"
#include "platform/gui/OpeningOutside.h"
#include "platform/gui/StringTables.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QTextBlock>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

namespace {

// Looks the key up with no table named, while trMenu reads the main menu's table. menuForEvent
// picks between the two for each title.
QString localized(const QString& key) { return platform::localizedStringInTable(nullptr, key); }
QString trMenu(const QString& key) { return platform::localizedStringInTable(platform::kMainMenuTable, key); }

ZaroPreferences& prefs() { return ZaroPreferences::standardPreferences(); }

// Keeps the four real modifiers and drops flags such as the keypad bit, so that mousePressEvent
// can test for Option alone with a plain comparison.
constexpr Qt::KeyboardModifiers kModifierMask =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// Decides where names and words end for the link search and for wordAt. An underscore belongs to
// the word and an apostrophe does not: "Heron" stands alone in "Heron's" but not in "Heron_2".
bool isWordCharacter(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

} // namespace

// --- Where the view lives -------------------------------------------------------------------------

ZaroTextView::RecordOpener& ZaroTextView::recordOpener()
{
    // A function-local static, so one opener serves every text view and is built on first use. It
    // stays empty until setRecordOpener is called, which clickedOnLink tests for before calling
    // it.
    static RecordOpener opener;
    return opener;
}

void ZaroTextView::setRecordOpener(RecordOpener opener) { recordOpener() = std::move(opener); }

// Null while the view sits in a window of another class or has none yet. Callers must test the
// result.
ZaroWindow* ZaroTextView::zaroWindow() const { return qobject_cast<ZaroWindow*>(window()); }

// Finds the tab by asking each tab of the window for its text view and comparing addresses. The
// result is looked up afresh on each call, so it stays right when tabs are moved or closed; a view
// that belongs to no tab gives null.
ZaroTab* ZaroTextView::zaroTab() const
{
    ZaroWindow* w = zaroWindow();
    if (!w) return nullptr;
    for (ZaroTab* tab : w->zaroTabs())
        if (tab->textView() == this) return tab;
    return nullptr;
}

KRecord* ZaroTextView::record() const
{
    ZaroTab* tab = zaroTab();
    return tab ? tab->record() : nullptr;
}

// The database is reached through view, tab and record, so it is null for a text that belongs to
// none. recordForLink, the menu and the link commands each handle that case.
KBase2* ZaroTextView::kbase() const { return ZaroTab::kbaseOfRecord(record()); }

// True only for the text of the selected tab. updateToolTipAt relies on it: a true result also
// proves that the current tab is not null.
bool ZaroTextView::isCurrentTextView() const
{
    ZaroWindow* w = zaroWindow();
    ZaroTab* tab = w ? w->currentZaroTab() : nullptr;
    return tab && tab->textView() == this;
}

void ZaroTextView::beep()
{
    // Counts the beeps in a property of the window before sounding one, so that a refused action
    // leaves a trace that can be read. An unset property counts as 0.
    if (ZaroWindow* w = zaroWindow())
        w->setProperty("textViewBeeps", w->property("textViewBeeps").toInt() + 1);
    platform::beep();
}

QColor ZaroTextView::linkColor() { return QColor(0, 0, 238); }

QColor ZaroTextView::autoLinkColor() const { return QColor(0, 102, 204); }

// --- Automatic wiki links -------------------------------------------------------------------------

bool ZaroTextView::shouldUpdateTemporaryLinkAttributes() const
{
    // Besides the preference, a registered display observer switches the automatic links off.
    // updateTemporaryLinkAttributes asks here before it touches the layout.
    return prefs().automaticWikiLinks() && !displayObserverRegistered();
}

bool ZaroTextView::usesSmartQuotes() const
{
    return prefs().usesSmartQuotes() && !displayObserverRegistered();
}

// Works on a bare string and returns ranges relative to its start, sorted and without overlaps. It
// has two passes: the given names first, then, if asked for, the mashed words in whatever the
// names left free.
QList<Range> ZaroTextView::wikiLinkRanges(const QString& text, const QStringList& names, bool mashedWords)
{
    QList<Range> ranges;
    // One flag per character, set once a name has claimed it. With "Grey Heron" in the text and
    // both "Heron" and "Grey Heron" as names, the longer one marks characters 0 to 9, and "Heron"
    // at 5 is then refused.
    QList<bool> taken(text.size(), false);
    // Longer names first, so "Grey Heron" wins over "Heron".
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& name : std::as_const(sorted)) {
        // An empty name would match at every position without moving the search forward, and the
        // loop below would not end.
        if (name.isEmpty()) continue;
        qsizetype from = 0;
        while ((from = text.indexOf(name, from, Qt::CaseInsensitive)) >= 0) {
            const qsizetype end = from + name.size();
            // The match must not touch a word character on either side; the ends of the text count
            // as borders. "Heron" is found in "a heron." but not in "herons".
            const bool wholeWord = (from == 0 || !isWordCharacter(text[from - 1])) &&
                                   (end >= text.size() || !isWordCharacter(text[end]));
            bool free = true;
            for (qsizetype i = from; i < end && free; ++i) free = !taken[i];
            if (wholeWord && free) {
                ranges << makeRange(from, name.size());
                for (qsizetype i = from; i < end; ++i) taken[i] = true;
            }
            from = end;
        }
    }
    if (mashedWords) {
        // Words such as "WikiWord" link whether or not a record has the name.
        qsizetype i = 0;
        // Each turn consumes either one separator or one whole word, so the loop ends and the
        // words cannot overlap. That is why this pass reads the taken flags but need not set them.
        while (i < text.size()) {
            if (!isWordCharacter(text[i])) {
                ++i;
                continue;
            }
            qsizetype end = i;
            while (end < text.size() && isWordCharacter(text[end])) ++end;
            // A word that shares even one character with a name found above is skipped, since a
            // range may belong to one link only.
            bool free = true;
            for (qsizetype k = i; k < end && free; ++k) free = !taken[k];
            const QString word = text.mid(i, end - i);
            if (free && varno::isMashedWord(word)) ranges << makeRange(i, end - i);
            i = end;
        }
    }
    // The ranges were gathered by length of name and then by mashed word, so they are put back
    // into text order for the caller.
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.location < b.location; });
    return ranges;
}

// Only a tab in full screen overrides colours for display; a view outside a tab never does.
// updateTemporaryLinkAttributes uses the same test to choose the link colour.
bool ZaroTextView::usesTemporaryAttributes() const
{
    ZaroTab* tab = zaroTab();
    return tab && tab->isFullScreenView();
}

bool ZaroTextView::shouldUpdateTemporaryAttributes() const
{
    return usesTemporaryAttributes() && isRichText() && !displayObserverRegistered();
}

// Lays the full-screen text colour over a range as a temporary attribute, so the document's own
// formats are not changed. Plain text is left out by shouldUpdateTemporaryAttributes.
void ZaroTextView::updateTemporaryAttributes(Range range)
{
    if (!shouldUpdateTemporaryAttributes()) return;
    // Widened to the left by its own length, so a run cut by an edit is
    // covered again.
    const qint64 location = range.location, length = range.length;
    // A range at 10 of length 4 becomes 6 to 14. At 3 with length 5 the left side would be
    // negative, so it starts at 0 and runs to 8.
    const Range widened = length > location ? makeRange(0, location + length)
                                            : makeRange(location - length, 2 * length);
    QTextCharFormat format;
    format.setForeground(prefs().plainScreenForegroundColor());
    layoutManager()->overrideTemporaryAttributes(format, widened);
}

void ZaroTextView::updateTemporaryLinkAttributes(Range range)
{
    if (!shouldUpdateTemporaryLinkAttributes()) return;
    const std::optional<QStringList> names = KBase2::wikiLinksExcludingRecordInKBases(record());
    const bool mashed = prefs().onlyMashedWords();
    // A missing list of names and an empty one count alike. The search still goes on for mashed
    // words, which need no names.
    if ((!names || names->isEmpty()) && !mashed) return;
    const QString text = toPlainText();
    // The range may reach past the text, for instance after a deletion, so both ends are clamped.
    // In a text of 12 characters, a range at 8 of length 10 gives 8 to 12. The sum is formed in 64
    // bits before it is clamped.
    const qint64 start = std::clamp<qint64>(range.location, 0, text.size());
    const qint64 end = std::clamp<qint64>(qint64(range.location) + range.length, start, text.size());
    // Whole paragraphs, so a name cut by the range is still found.
    const qint64 from = text.lastIndexOf(u'\n', start - 1) + 1;
    qint64 to = text.indexOf(u'\n', end);
    if (to < 0) to = text.size();
    const Range paragraphs = makeRange(from, to - from);
    // Old links in the stretch go before new ones are added, so a word that no longer matches a
    // name loses its link. Only the link kind is removed; the full-screen colour is kept apart
    // from it.
    layoutManager()->removeTemporaryAttributes(paragraphs, TemporaryLinkKind);
    const QString part = text.mid(from, to - from);
    // In full screen the links take the full-screen colour (rich text) or
    // none of their own (plain text).
    QColor color = autoLinkColor();
    if (usesTemporaryAttributes())
        color = isRichText() ? prefs().plainScreenForegroundColor() : palette().color(QPalette::Text);
    // The ranges count from the start of the part, so its offset is added back: a name at 3 in a
    // part that begins at 20 is linked at 23. Every link carries the same address; which record it
    // means is worked out from its text when it is clicked.
    for (const Range& found : wikiLinkRanges(part, names.value_or(QStringList()), mashed))
        layoutManager()->addTemporaryLink(QUrl(Varnowiki), makeRange(from + found.location, found.length), color);
}

void ZaroTextView::highlightWikiLinksOfRecord(KRecord* record)
{
    (void)record;
    if (!prefs().automaticWikiLinks()) return;
    layoutManager()->removeAllTemporaryAttributes(TemporaryLinkKind);
    updateTemporaryLinkAttributes(makeRange(0, toPlainText().size()));
}

bool ZaroTextView::isTemporaryLinkAtIndex(qint64 index) const
{
    return !layoutManager()->temporaryLinkAtCharacterIndex(index).isEmpty();
}

// --- Clicks -------------------------------------------------------------------------------------------

void ZaroTextView::clickedOnLink(const QVariant& link, qint64 index, bool temporary,
                                 Qt::KeyboardModifiers flags)
{
    // Packs the click into a map and handles it later, once the mouse event is over. The open and
    // tab keys are left out and therefore read as false, which marks the click as coming from the
    // mouse and not from a menu.
    QVariantMap click{{kLinkKey, link},
                      {kIndexKey, index},
                      {kTemporaryKey, temporary},
                      {kFlagsKey, quint32(flags.toInt())}};
    QPointer<ZaroTextView> self(this);
    // The timer fires from the event loop, after mousePressEvent has returned. A view deleted in
    // the meantime is caught by the timer's context object and by the guarded pointer.
    QTimer::singleShot(kClickDelayMilliseconds, this, [self, click] {
        if (self) self->clickedOnLink(click);
    });
}

// Carries out a click from the mouse or a menu. It first settles the cases that need no record,
// then finds or creates the record, and last chooses where to show it: in a tab, in this window,
// or in another one.
void ZaroTextView::clickedOnLink(const QVariantMap& click)
{
    const QVariant linkValue = click.value(kLinkKey);
    QString link;
    // The link may arrive as a QUrl or as a string. Any other type leaves the string empty and
    // ends in a beep.
    if (linkValue.metaType() == QMetaType::fromType<QUrl>())
        link = linkValue.toUrl().toString(QUrl::FullyEncoded);
    else if (linkValue.metaType() == QMetaType::fromType<QString>())
        link = linkValue.toString();
    if (link.isEmpty()) {
        beep();
        return;
    }
    const qint64 index = click.value(kIndexKey).toLongLong();
    const Qt::KeyboardModifiers flags = Qt::KeyboardModifiers::fromInt(int(click.value(kFlagsKey).toUInt()));
    const bool open = click.value(kOpenKey).toBool();
    const bool useTabs = click.value(kUseTabsKey).toBool();
    // Sent for each link that is not empty, before the modifiers are looked at, so listeners also
    // hear of clicks that only place the caret.
    emit linkClicked(link);
    // Command-Option: the caret goes into the link, to edit it.
    if ((flags & Qt::AltModifier) && (flags & Qt::ControlModifier)) {
        setSelectedRange(makeRange(index, 0));
        return;
    }
    ZaroWindow* window = zaroWindow();
    if (!isVarnoWikiStringURL(link)) {
        if (!window) return;
        // The link is tried as a URL or path first and in normalized form second. If both fail,
        // the raw text is handed over as a QUrl and the window decides.
        varno::URLValue url = varno::URLWithStringOrPath(link);
        if (url.isNull()) url = varno::URLWithNormalizedStringURL(link);
        // The window refuses programs and launchers.
        window->openClickedURL(url.isNull() ? QUrl(link) : url.toQUrl(), flags, open, useTabs);
        return;
    }
    if (!window) {
        beep();
        return;
    }
    // Shift is left out here, because it only decides whether a new tab comes to the front.
    // recordForLink may also raise this value from 0, so the branches below must read it after
    // that call.
    quint32 modified = quint32((flags & (Qt::AltModifier | Qt::ControlModifier)).toInt());
    // Lookup and creation are both allowed, so following a wiki link to a name without a record
    // can make that record. The tool tip asks for the same target with creation off.
    KRecord* target = recordForLink(link, index, true, click.value(kTemporaryKey).toBool(), true,
                                    nullptr, &modified);
    if (!target) {
        beep();
        return;
    }
    const bool same = window->canOpenContentInSameWindow();
    ZaroTab* shownIn = nullptr;
    // A plain click leaves modified at 0 and goes on to the same-window branch. A Command-click
    // with the tabs preference on comes in here, as does a menu item that asks for a tab; with the
    // preference off, the Command-click falls through to the last two branches.
    if (same && (useTabs || (modified != 0 && prefs().useTabs()))) {
        // A record that already has a tab is brought forward and gets no second one.
        shownIn = window->zaroTabForRecord(target);
        if (shownIn) {
            window->selectTab(shownIn);
        } else {
            ZaroTab* current = window->currentZaroTab();
            shownIn = window->setUpNewZaroTabForRecord(target);
            // Without Shift the former tab is selected again, so the new one stays in the
            // background and the reader keeps the place.
            if (flags & Qt::ShiftModifier)
                window->selectTab(shownIn);
            else if (current)
                window->selectTab(current);
        }
    } else if (modified == 0 && !open && same) {
        if (!window->openContentInSameWindow(QVariant::fromValue(target))) beep();
        shownIn = window->zaroTabForRecord(target);
    } else if (window->isFullScreenView()) {
        // Full screen has no other window to turn to: the record replaces the one in the current
        // tab, or the click is refused.
        if (!same) {
            beep();
            return;
        }
        window->setUpCurrentZaroTabForRecord(target, {});
        shownIn = window->currentZaroTab();
    } else {
        // The application opens the record in a window of its own.
        if (recordOpener())
            recordOpener()(target);
        else
            emit window->revealRequested(target);
    }
    // Parameters in the link are applied once a tab shows the record. When the record went to
    // another window, shownIn is null and this step is left out.
    if (shownIn) shownIn->handleVarnoWikiParams(link);
}

// Returns the visible text of the link at an index, which recordForLink uses as the name of the
// record. An index outside the text or outside a link run of the wanted kind gives an empty
// string.
QString ZaroTextView::runTitleAt(qint64 index, bool temporary) const
{
    const QString text = toPlainText();
    if (index < 0 || index >= text.size()) return QString();
    if (temporary) {
        for (const Range& r : layoutManager()->temporaryRanges(TemporaryLinkKind))
            if (index >= r.location && index < qint64(r.location) + r.length)
                return text.mid(r.location, r.length);
        return QString();
    }
    // A stored link has no range list of its own, so its text is that of the format fragment
    // around the index. A link with mixed formatting, such as one bold word, is split into
    // fragments, and only the piece at the index is returned.
    const QTextBlock block = document()->findBlock(int(index));
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (index >= fragment.position() && index < fragment.position() + fragment.length()) {
            const QString trimmed = fragment.text().trimmed();
            return trimmed.isEmpty() ? QString() : trimmed;
        }
    }
    return QString();
}

// Turns a link into a record, using the link's visible text as a name where the address alone does
// not say which one. The title and flags pointers may be null; flags is both read and written.
KRecord* ZaroTextView::recordForLink(const QString& link, qint64 index, bool lookup, bool temporary,
                                     bool create, QString* title, quint32* flags)
{
    const QString name = runTitleAt(index, temporary);
    if (title) *title = name;
    KBase2* base = kbase();
    if (!base) {
        // A text of no database: item links of any open database.
        const QString uuid = varnoWikiID(link);
        // Without a database there is no group to create in and no name to search by, so the link
        // must carry a record's identifier. Otherwise the result is null.
        return uuid.isEmpty() ? nullptr : KBase2::recordWithUUIDInKBases(uuid, lookup);
    }
    KBase2::DestinationOfLinkOptions options;
    options.external = true;
    options.lookup = lookup;
    options.named = name;
    options.createIfNecessary = create;
    // New records go to the incoming group. When creation is off, no group is given.
    options.inGroup = create ? base->incomingGroup() : nullptr;
    bool didCreate = false;
    // Tells a record just made from one that was found, since only a new one calls for the reload
    // below.
    options.didCreate = &didCreate;
    KRecord* target = base->destinationOfLink(link, options);
    if (target && didCreate) {
        QList<KRecord*> selection{target};
        // Any value but 0 keeps clickedOnLink away from the same-window branch, so with this
        // preference a new record opens in a tab or elsewhere even after a plain click.
        if (flags && prefs().openCreatedLinks()) {
            *flags = 1;
            selection.clear();
        } else if (flags && *flags != 0) {
            // The record is about to be shown somewhere else, so the reload is given nothing to
            // select. It selects the new record only if flags is null or still 0.
            selection.clear();
        }
        if (KBaseServices* services = KBaseServices::shared())
            services->reloadImmediatelyAfterOperation(*base, KOperationCreate, {target}, selection);
    }
    return target;
}

// Names the target of the link at an index without creating anything. Stored links are looked at
// before automatic ones. The temporary output is set for an outside address, not for an automatic
// link; updateToolTipAt uses it to choose the style.
QString ZaroTextView::toolTipForLinkAtCharacterIndex(qint64 index, const QString& format, bool* temporary)
{
    if (temporary) *temporary = false;
    const QString text = toPlainText();
    if (index < 0 || index >= text.size()) return QString();
    // Puts the value in place of the "%@" in the format. An empty format returns the bare value.
    auto fill = [&](const QString& value) {
        return format.isEmpty() ? value : QString(format).replace(QStringLiteral("%@"), value);
    };
    QTextCursor cursor(document());
    // A cursor reports the format of the character before it, so it has to stand one further on to
    // read the one at the index. mousePressEvent and the menu code do the same.
    cursor.setPosition(int(index) + 1);
    const QTextCharFormat stored = cursor.charFormat();
    if (stored.isAnchor() && !stored.anchorHref().isEmpty()) {
        const QString href = stored.anchorHref();
        if (!isVarnoWikiStringURL(href)) {
            if (temporary) *temporary = true;
            return fill(href);
        }
        KRecord* target = recordForLink(href, index, false, false, false, nullptr, nullptr);
        // A link without a record yet still shows its own text, so the reader sees the name that a
        // click would look for.
        return fill(target ? target->location() : runTitleAt(index, false));
    }
    if (isTemporaryLinkAtIndex(index)) {
        KRecord* target = recordForLink(Varnowiki, index, false, true, false, nullptr, nullptr);
        return fill(target ? target->location() : runTitleAt(index, true));
    }
    return QString();
}

void ZaroTextView::updateToolTipAt(const QPoint& point)
{
    ZaroWindow* w = zaroWindow();
    ZaroTab* tab = w ? w->currentZaroTab() : nullptr;
    // The tip is shown in the navigation bar, so nothing is done while the bar is hidden, while
    // another tab is in front, or while the tab shows a web page or a film.
    if (!w || !w->isNavigationBarVisible() || !isCurrentTextView() || tab->webView() || tab->movieView())
        return;
    const qint64 index = characterUnder(point);
    bool temporary = false;
    const QString tip = index >= 0 && index < toPlainText().size()
                            ? toolTipForLinkAtCharacterIndex(index, localized(QStringLiteral("Go to \"%@\"")), &temporary)
                            : QString();
    if (tip.isEmpty()) {
        // The bar is cleared only if this view filled it. That spares needless updates as the
        // mouse moves over plain text and leaves alone what others have put there.
        if (m_toolTipShown) {
            w->navigationBar()->updateLink(QString(""), QString(), false, QIcon(), 1.0);
            m_toolTipShown = false;
        }
        return;
    }
    // Records and wiki names show as information; addresses as a link.
    w->navigationBar()->updateLink(tip, temporary ? QString() : QStringLiteral("info"), temporary, QIcon(), 1.0);
    m_toolTipShown = true;
}

void ZaroTextView::mouseMoveEvent(QMouseEvent* event)
{
    TextView::mouseMoveEvent(event);
    // With the left button down the user is dragging a selection, and link tips would only
    // flicker.
    if (!(event->buttons() & Qt::LeftButton)) updateToolTipAt(event->position().toPoint());
}

void ZaroTextView::leaveEvent(QEvent* event)
{
    TextView::leaveEvent(event);
    if (m_toolTipShown) {
        if (ZaroWindow* w = zaroWindow(); w && w->navigationBar())
            w->navigationBar()->updateLink(QString(""), QString(), false, QIcon(), 1.0);
        m_toolTipShown = false;
    }
}

qint64 ZaroTextView::characterUnder(const QPoint& point) const
{
    // The nearest insertion point may lie after the character hit.
    const qint64 index = characterIndexForPoint(point);
    // A point on the right half of character 4 can give insertion point 5. The box of the
    // character before is therefore tested first, and 4 is returned.
    if (index > 0 && rectForRange(makeRange(index - 1, 1)).contains(point)) return index - 1;
    return index;
}

// Grows from the character under the point in both directions over word characters. On a blank, on
// punctuation or past the end it returns an empty string and leaves the range untouched, so
// callers must start with an empty range or test the word.
QString ZaroTextView::wordAt(const QPoint& point, Range* range) const
{
    const QString text = toPlainText();
    const qint64 index = characterUnder(point);
    if (index < 0 || index >= text.size() || !isWordCharacter(text[index])) return QString();
    qint64 start = index, end = index;
    while (start > 0 && isWordCharacter(text[start - 1])) --start;
    while (end < text.size() && isWordCharacter(text[end])) ++end;
    if (range) *range = makeRange(start, end - start);
    return text.mid(start, end - start);
}

// Sorts the press by modifiers first and by what lies under the pointer second. Whatever is not a
// link click goes on to the base class, which handles the caret and the selection.
void ZaroTextView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        TextView::mousePressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers() & kModifierMask;
    const QPoint point = event->position().toPoint();
    ZaroWindow* window = zaroWindow();
    // Option alone looks up the word under the pointer, but only if the window can use the drawer.
    // Option together with Command is not caught here and reaches the links below.
    if (mods == Qt::AltModifier) {
        if (window && window->canUseSeeDrawer()) {
            Range range;
            const QString word = wordAt(point, &range);
            if (!word.isEmpty()) {
                setSelectedRange(range);
                auto* item = new platform::ActionItem(word, QStringLiteral("topic:"), this);
                item->setRepresentedObject(word);
                platform::ActionRouter::shared().sendAction(QStringLiteral("topic:"), window, item, window);
                // Deleted from the event loop and not at once, so the item outlives the action
                // that is still being handled.
                item->deleteLater();
            }
            // The press is used up even when no word was hit, so an Option-click on a blank does
            // not move the caret.
            event->accept();
            return;
        }
        TextView::mousePressEvent(event);
        return;
    }
    if (mods & Qt::MetaModifier) {
        TextView::mousePressEvent(event);
        return;
    }
    const QString text = toPlainText();
    const qint64 index = characterUnder(point);
    // The nearest character can be far from the pointer, for instance in the empty space after a
    // line. Its box, widened by 2 on each side, must contain the point, or a click in the margin
    // would follow a link.
    if (index < 0 || index >= text.size() || !rectForRange(makeRange(index, 1)).adjusted(-2, -2, 2, 2).contains(point)) {
        TextView::mousePressEvent(event);
        return;
    }
    if (isTemporaryLinkAtIndex(index)) {
        // An automatic link has no address of its own, so the general wiki address is passed with
        // the index and the temporary mark. The text at that index later names the record.
        clickedOnLink(QVariant(Varnowiki), index, true, mods);
        event->accept();
        return;
    }
    QTextCursor cursor(document());
    cursor.setPosition(int(index) + 1);
    const QTextCharFormat stored = cursor.charFormat();
    const bool storedLink = stored.isAnchor() && !stored.anchorHref().isEmpty();
    // A Command-click also opens an address that is merely written in the text. Stored links are
    // left out, since their address may differ from the words shown.
    if ((mods & Qt::ControlModifier) && !storedLink) {
        const Range found = varno::getLinkRangeAtIndex(text, index);
        if (found.location != kNotFound && found.length > 0) {
            const varno::URLValue url = varno::URLWithStringOrPath(text.mid(found.location, found.length));
            if (!url.isNull()) {
                setSelectedRange(found);
                // Never a program, whatever the text says.
                if (!platform::openURLOutside(url.toQUrl())) beep();
                event->accept();
                return;
            }
        }
    }
    // Shift without Command is left to the base class, so that a selection can be extended across
    // a link. Every other combination that gets this far follows it.
    if (storedLink && !(mods & Qt::ShiftModifier && !(mods & Qt::ControlModifier))) {
        clickedOnLink(QVariant(stored.anchorHref()), index, false, mods);
        // The base class sees the press now, while the click itself is still waiting for its
        // timer. The caret set by clickedOnLink therefore comes last and stays.
        if ((mods & Qt::AltModifier) && (mods & Qt::ControlModifier)) TextView::mousePressEvent(event);
        event->accept();
        return;
    }
    TextView::mousePressEvent(event);
}

// --- Links from menus --------------------------------------------------------------------------------

namespace {
// Gives null for a sender of another class, without a database, or for an item without a UUID.
// Both callers answer null with a beep.
KRecord* recordOfMenuItem(QObject* sender, KBase2* base)
{
    auto* item = qobject_cast<platform::ActionItem*>(sender);
    if (!item || !base) return nullptr;
    // The item names its record by UUID, never by address.
    const QString uuid = item->representedObject().toString();
    return uuid.isEmpty() ? nullptr : base->recordWithUUID(uuid);
}
} // namespace

void ZaroTextView::addLink(const QString& href, Range range, bool setSelection)
{
    QTextCursor cursor(document());
    cursor.setPosition(int(range.location));
    cursor.setPosition(int(range.location + range.length), QTextCursor::KeepAnchor);
    QTextCharFormat format;
    format.setAnchor(true);
    format.setAnchorHref(href);
    format.setForeground(linkColor());
    format.setFontUnderline(true);
    // Merging adds the link, colour and underline and keeps the font, size and other properties of
    // each character.
    cursor.mergeCharFormat(format);
    if (setSelection) setTextCursor(cursor);
}

void ZaroTextView::insertWikiLinkTo(QObject* sender)
{
    KRecord* target = recordOfMenuItem(sender, kbase());
    if (isReadOnly() || !isRichText() || !target) {
        beep();
        return;
    }
    QTextCursor cursor = textCursor();
    // The format in use before the link is kept and put back after it. Otherwise whatever is typed
    // next would carry on the link. A selection is replaced by the inserted title.
    const QTextCharFormat typing = cursor.charFormat();
    QTextCharFormat format = typing;
    format.setAnchor(true);
    format.setAnchorHref(target->referenceURL().absoluteString());
    format.setForeground(linkColor());
    format.setFontUnderline(true);
    cursor.insertText(target->title(), format);
    cursor.setCharFormat(typing);
    setTextCursor(cursor);
    setCurrentCharFormat(typing);
    // Moves the record into the list that fills the link submenus. wikiLinkTo does this too, once
    // its link is in place.
    target->addToLastDestinations();
}

void ZaroTextView::wikiLinkTo(QObject* sender)
{
    KRecord* target = recordOfMenuItem(sender, kbase());
    const Range selection = selectedRange();
    if (isReadOnly() || !isRichText() || !target || selection.length == 0) {
        beep();
        return;
    }
    addLink(target->referenceURL().absoluteString(), selection, true);
    target->addToLastDestinations();
}

// The first selected character decides: if it is a link, links are removed from the whole
// selection; if not, the selected text must itself be a URL or path and becomes the address.
void ZaroTextView::toggleLink(QObject* sender)
{
    (void)sender;
    const Range selection = selectedRange();
    if (isReadOnly() || !isRichText() || selection.length == 0) {
        beep();
        return;
    }
    QTextCursor start(document());
    start.setPosition(int(selection.location) + 1);
    QTextCursor cursor(document());
    cursor.setPosition(int(selection.location));
    cursor.setPosition(int(selection.location + selection.length), QTextCursor::KeepAnchor);
    if (start.charFormat().isAnchor()) {
        QTextCharFormat plain;
        // The format is merged, so each property has to be named with its plain value. Leaving one
        // out would keep the old address, underline or colour in the text.
        plain.setAnchor(false);
        plain.setAnchorHref(QString());
        plain.setFontUnderline(false);
        plain.setForeground(palette().color(QPalette::Text));
        cursor.mergeCharFormat(plain);
        return;
    }
    const QString text = cursor.selectedText().trimmed();
    varno::URLValue url = varno::URLWithStringOrPath(text);
    if (url.isNull()) {
        beep();
        return;
    }
    addLink(url.absoluteString(), selection, true);
}

// Follows the link at the start of the selection, not the one under the pointer. If no stored link
// is there, an automatic one is tried.
void ZaroTextView::openLinkFromMenu(QObject* sender)
{
    auto* item = qobject_cast<platform::ActionItem*>(sender);
    const qint64 start = selectedRange().location;
    QTextCursor cursor(document());
    cursor.setPosition(int(start) + 1);
    const QTextCharFormat stored = cursor.charFormat();
    if (!stored.isAnchor() || stored.anchorHref().isEmpty()) {
        if (isTemporaryLinkAtIndex(start)) openTemporaryLinkFromMenu(sender);
        return;
    }
    // Called directly, without the delay of a mouse click. No modifiers are passed, so they read
    // as 0. The open key keeps the link out of the current window's content, and a tag other than
    // 0 asks for a tab.
    clickedOnLink(QVariantMap{{kIndexKey, start},
                              {kLinkKey, stored.anchorHref()},
                              {kTemporaryKey, false},
                              {kOpenKey, true},
                              {kUseTabsKey, item && item->tag() != 0}});
}

void ZaroTextView::openTemporaryLinkFromMenu(QObject* sender)
{
    auto* item = qobject_cast<platform::ActionItem*>(sender);
    const qint64 start = selectedRange().location;
    if (!isTemporaryLinkAtIndex(start)) return;
    clickedOnLink(QVariantMap{{kIndexKey, start},
                              {kLinkKey, Varnowiki},
                              {kTemporaryKey, true},
                              {kOpenKey, true},
                              {kUseTabsKey, item && item->tag() != 0}});
}

// --- The contextual menu -------------------------------------------------------------------------------

QStringList ZaroTextView::menuItemsForState(const MenuState& s)
{
    QStringList items;
    // Adds a separator only between two groups, never at the top and never twice in a row, so each
    // group can ask for one without knowing what came before.
    auto separator = [&] {
        if (!items.isEmpty() && items.last() != QLatin1String("-")) items << QStringLiteral("-");
    };
    if (s.openLinkItem || s.temporaryLinkAtStart)
        items << QStringLiteral("Open Link") << QStringLiteral("Open Link In Tab") << QStringLiteral("-");
    bool splitAdded = false;
    if (s.hasKBase && !s.kbaseReadOnly) {
        // A selection of blanks counts as none. A single selected character falls between the
        // cases: too short for a title or a link, yet no insertion point either.
        const qint64 length = s.selectionBlank ? 0 : s.selectionLength;
        if (length > 1) {
            // With five letters selected in editable rich text that holds no link, this gives Make
            // Link, Link To, a separator, Set Title and Split Document. In a read-only or plain
            // text only the last two remain.
            if (length <= kMaxTitleLength) {
                if (s.editable && s.rich && s.selectionInText) {
                    separator();
                    items << (s.linkAtStart ? QStringLiteral("RemoveLink") : QStringLiteral("Make Link"));
                    items << QStringLiteral("Link To");
                }
                separator();
                items << QStringLiteral("Set Title") << QStringLiteral("Split Document");
                splitAdded = true;
            }
        } else if (length == 0 && s.editable && s.rich) {
            separator();
            items << QStringLiteral("Insert Link To");
        }
        // Offers the split where no title could be made from the selection, such as at an
        // insertion point. The flag prevents a second entry.
        if (!splitAdded && s.editable && s.canSplit) {
            separator();
            items << QStringLiteral("Split Document");
        }
    }
    if (s.seeDrawer) {
        if (s.wordEqualsSelection) {
            separator();
            if (s.hasKBase && !s.kbaseReadOnly) items << QStringLiteral("Add tag \"%@\"");
            items << QStringLiteral("See \"%@\"");
        } else if (s.selectionLength > 0 && !s.selectionBlank) {
            separator();
            items << QStringLiteral("Search Phrase") << QStringLiteral("See Selected Text");
        }
    }
    while (!items.isEmpty() && items.last() == QLatin1String("-")) items.removeLast();
    return items;
}

// Takes a snapshot of the view for menuItemsForState. It has to be taken again after a change to
// the selection, as menuForEvent does.
ZaroTextView::MenuState ZaroTextView::menuStateAt(const QPoint& point) const
{
    MenuState s;
    const QString text = toPlainText();
    const Range selection = selectedRange();
    KBase2* base = kbase();
    s.editable = !isReadOnly();
    s.rich = isRichText();
    s.selectionLength = selection.length;
    s.selectionInText = selection.location < qint64(text.size());
    s.selectionBlank = selection.length > 0 && text.mid(selection.location, selection.length).trimmed().isEmpty();
    QTextCursor cursor(document());
    // Kept within the text: with the selection at the very end, the position after it does not
    // exist. The next line then rules out a link there, because no character follows.
    cursor.setPosition(int(std::min<qint64>(selection.location + 1, text.size())));
    s.linkAtStart = selection.location < qint64(text.size()) && cursor.charFormat().isAnchor();
    s.openLinkItem = s.linkAtStart;
    s.temporaryLinkAtStart = isTemporaryLinkAtIndex(selection.location);
    s.hasKBase = base != nullptr;
    s.kbaseReadOnly = base && base->readOnly();
    s.canSplit = canSplitDocument();
    s.seeDrawer = zaroWindow() && zaroWindow()->canUseSeeDrawer();
    Range word;
    const QString w = wordAt(point, &word);
    // Compares places and not just words, so a selected "heron" does not count when the pointer is
    // over another "heron".
    s.wordEqualsSelection = !w.isEmpty() && word.location == selection.location && word.length == selection.length;
    return s;
}

// Extends the standard menu with the items for links, titles and topics. Outside this
// application's window class the standard menu is returned as it is. The caller owns the menu;
// submenus and items are children of it and go with it.
QMenu* ZaroTextView::menuForEvent(const QPoint& point)
{
    QMenu* menu = createStandardContextMenu(point);
    if (!menu || !zaroWindow()) return menu;
    MenuState state = menuStateAt(point);
    if (state.hasKBase && !state.kbaseReadOnly && state.selectionBlank) {
        // A selection of blanks only becomes an insertion point.
        setSelectedRange(makeRange(selectedRange().location, 0));
        // The state still describes the old selection, so it is read again; the insertion point
        // can now offer Insert Link To.
        state = menuStateAt(point);
    }
    const Range selection = selectedRange();
    const QString selected = toPlainText().mid(selection.location, selection.length);
    Range wordRange;
    const QString word = wordAt(point, &wordRange);
    ZaroWindow* window = zaroWindow();
    KBase2* base = kbase();

    // One item (or submenu) of a key; null for a separator.
    auto make = [&](const QString& key) -> QAction* {
        QString title = key == QLatin1String("Split Document") ? trMenu(key) : localized(key);
        if (key == QLatin1String("Link To") || key == QLatin1String("Insert Link To")) {
            // The database's last destinations, named by UUID.
            auto* sub = new QMenu(title, menu);
            const QString action = key == QLatin1String("Link To") ? QStringLiteral("wikiLinkTo:")
                                                                    : QStringLiteral("insertWikiLinkTo:");
            for (quint32 id : base ? base->lastDestinations() : QList<quint32>{}) {
                KRecord* destination = base->recordWithID(id);
                // A remembered destination may no longer have a record. It is left out, and an
                // empty submenu is shown disabled.
                if (!destination) continue;
                auto* item = new platform::ActionItem(destination->title(), action, sub);
                item->setTarget(this);
                // recordOfMenuItem reads this UUID back and looks the record up again, so a record
                // deleted while the menu is open gives null and not a dangling pointer.
                item->setRepresentedObject(destination->UUID());
                item->setOrigin(platform::ActionOrigin::ContextMenu);
                sub->addAction(item);
            }
            sub->setEnabled(!sub->actions().isEmpty());
            sub->menuAction()->setObjectName(key);
            return sub->menuAction();
        }
        QString selector;
        QObject* target = this;
        QVariant object;
        int tag = 0;
        // Where a stored and an automatic link meet at the same place, the menu opens the stored
        // one, as openLinkFromMenu does.
        const bool stored = state.openLinkItem;
        if (key == QLatin1String("Open Link") || key == QLatin1String("Open Link In Tab")) {
            selector = stored ? QStringLiteral("openLinkFromMenu:") : QStringLiteral("openTemporaryLinkFromMenu:");
            // The tag is what tells the two items apart later: both share one action, and 1 asks
            // for a tab.
            tag = key == QLatin1String("Open Link") ? 0 : 1;
        } else if (key == QLatin1String("Make Link") || key == QLatin1String("RemoveLink")) {
            selector = QStringLiteral("toggleLink:");
        } else if (key == QLatin1String("Set Title")) {
            selector = QStringLiteral("setContentTitle:");
            target = window;
            object = selected;
        } else if (key == QLatin1String("Split Document")) {
            selector = QStringLiteral("splitDocument:");
            // This item names no receiver of its own, unlike the others, which go to the view or
            // to the window.
            target = nullptr;
        } else if (key == QLatin1String("Add tag \"%@\"") || key == QLatin1String("See \"%@\"")) {
            title.replace(QStringLiteral("%@"), word);
            selector = key.startsWith(QLatin1String("Add")) ? QStringLiteral("addTag:") : QStringLiteral("topic:");
            target = window;
            object = word;
        } else if (key == QLatin1String("Search Phrase") || key == QLatin1String("See Selected Text")) {
            selector = key == QLatin1String("Search Phrase") ? QStringLiteral("phrase:") : QStringLiteral("topic:");
            target = window;
            object = selected;
        }
        auto* item = new platform::ActionItem(title, selector, menu);
        // The untranslated key becomes the object name, so an item can be found in any language.
        item->setObjectName(key);
        item->setTarget(target);
        item->setTag(tag);
        item->setRepresentedObject(object);
        item->setOrigin(platform::ActionOrigin::ContextMenu);
        return item;
    };

    // The link block goes on top, the rest at the end.
    const QStringList keys = menuItemsForState(state);
    qsizetype rest = 0;
    if (state.openLinkItem || state.temporaryLinkAtStart) {
        // With an empty standard menu there is nothing to insert before; null makes Qt append
        // instead.
        QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().first();
        menu->insertAction(first, make(keys.value(0)));
        menu->insertAction(first, make(keys.value(1)));
        menu->insertSeparator(first);
        // The first three keys are the two link items and their separator, already added above. If
        // nothing follows them, the separator was trimmed and only two keys remain, so rest
        // becomes 2 and no further separator is added.
        rest = std::min<qsizetype>(3, keys.size());
    }
    if (rest < keys.size()) menu->addSeparator();
    for (qsizetype i = rest; i < keys.size(); ++i) {
        if (keys[i] == QLatin1String("-"))
            menu->addSeparator();
        else
            menu->addAction(make(keys[i]));
    }
    return menu;
}

void ZaroTextView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = menuForEvent(event->pos());
    if (!menu) return;
    // The menu is created anew for each event, so it deletes itself when it closes, along with its
    // items.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    platform::ActionRouter::shared().popUpContextMenu(menu, this, event->globalPos());
}
