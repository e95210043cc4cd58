/*
 * Runs a document window: a column of navigation bar, tags bar on demand, tab view and status
 * field, whose title and tags follow the current tab and its record. A timer keeps the navigation
 * bar in step with that tab, while database changes come in through reloadViewsAfterOperation,
 * which passes them to the tabs first and then refreshes the window's own parts. Commands learn
 * what they act on from focusedRecordForSender, which settles whether the tab's record or the
 * selection is meant. Closing leaves full screen first, then closes the tabs and stops the timer;
 * the closed mark set last frees the window's key for other windows.
 */
#include "Zaro/windows/ZaroWindow.h"

#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/windows/NavigationBar.h"
#include "Zaro/windows/PictureView.h"
#include "Zaro/windows/WindowsPreferences.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/gui/ActionRouter.h"
#include "platform/gui/StringTables.h"
#include "platform/gui/WindowSettings.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtPdfWidgets/QPdfView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QVBoxLayout>

#include <exception>

ZaroWindow::ZaroWindow(QWidget* parent) : TabWindow(parent)
{
    auto* central = new QWidget(this);
    _layout = new QVBoxLayout(central);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    auto* tabs = new TabView(central);
    tabs->setObjectName(QStringLiteral("zaroTabView"));
    tabs->setAppearance(1);
    _layout->addWidget(tabs, 1);
    _statusField = new QLabel(central);
    _statusField->setObjectName(QStringLiteral("statusField"));
    _statusField->setForegroundRole(QPalette::PlaceholderText);
    _statusField->hide();
    _layout->addWidget(_statusField);
    setCentralWidget(central);
    setTabView(tabs);
    // The tab view has to be in place by now, as the window starts out with one tab in it.
    createTab();

    // The tags bar: a field for the tags of the tab's record, shown on demand.
    _tagsBar = new QWidget;
    // The bar is made without a parent on purpose: isTagsBarVisible takes having a parent as being
    // shown, and the destructor deletes the bar itself only while it has none.
    _tagsBar->setObjectName(QStringLiteral("tagsBar"));
    _tagsBar->setFixedHeight(kTagsBarHeight);
    auto* barLayout = new QHBoxLayout(_tagsBar);
    barLayout->setContentsMargins(8, 3, 8, 4);
    _tagsField = new QLineEdit(_tagsBar);
    _tagsField->setObjectName(QStringLiteral("tagsField"));
    _tagsField->setFrame(false);
    _tagsField->setReadOnly(true);
    _tagsField->setPlaceholderText(platform::localizedStringInTable(nullptr, QStringLiteral("No tags")));
    QFont small = _tagsField->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    _tagsField->setFont(small);
    barLayout->addWidget(_tagsField);
    _tagsBar->hide();

    // The bar goes in at index 0 of the layout, above the tab view added earlier.
    setNavigationBar(new NavigationBar);
    // Every document window carries the see-also and classify drawer.
    createSeeDrawer();
    platform::localizeWidget(this, platform::kWindowsTable);
    _updateTimer.setInterval(kRefreshMilliseconds);
    connect(&_updateTimer, &QTimer::timeout, this, &ZaroWindow::updateHandler);
    _updateTimer.start();
    // Set last, once the tabs, bars, drawer and timer all exist.
    _init = true;
}

ZaroWindow::~ZaroWindow()
{
    // No refresh may reach the navigation bar once it is deleted below.
    _updateTimer.stop();
    // The bar first: in full screen it lies in the content set aside below,
    // which would take it along.
    delete _navigationBar;
    _navigationBar = nullptr;
    // A view that has a parent is deleted by Qt along with it; deleting it here as well would free
    // it twice. Only a view set aside without a parent is left to this destructor, and the same
    // goes for the tags bar.
    if (_isFullScreen && _oldContentView && !_oldContentView->parent()) delete _oldContentView;
    if (_tagsBar && !_tagsBar->parent()) delete _tagsBar;
}

// Takes ownership of the bar and deletes the one before it; null just removes the bar.
void ZaroWindow::setNavigationBar(ZaroNavigationBar* bar)
{
    // Setting the same bar again must do nothing, or the delete below would leave the window
    // holding a dead pointer.
    if (_navigationBar == bar) return;
    delete _navigationBar;
    _navigationBar = bar;
    if (bar && bar->widget()) _layout->insertWidget(0, bar->widget());
}

void ZaroWindow::updateHandler()
{
    if (_navigationBar) _navigationBar->updateWithTab(currentZaroTab());
}

QString ZaroWindow::statusText() const { return _statusField ? _statusField->text() : QString(""); }

// An empty or null text hides the field, so the tab view gets its room; any other text shows it
// again.
void ZaroWindow::setStatusText(const QString& text)
{
    if (!_statusField) return;
    _statusField->setText(text.isNull() ? QString("") : text);
    _statusField->setVisible(!_statusField->text().isEmpty());
}

void ZaroWindow::closeEvent(QCloseEvent* event)
{
    // The window's own frame and views come back before they are saved.
    leaveFullScreenViewIfNecessary();
    TabWindow::closeEvent(event);
    // The base class may refuse to close. The window then lives on with its tabs and its timer,
    // though full screen has already been left.
    if (!event->isAccepted()) return;
    closeTabs();
    _updateTimer.stop();
    // A closed window can still be among the application's top-level widgets;
    // keyForWindowWithKBase skips it by this mark, so its key can be given out again.
    _closed = true;
}

void ZaroWindow::showEvent(QShowEvent* event)
{
    TabWindow::showEvent(event);
    // The menu bar came after the tabs.
    updateTabViewBar();
}

void ZaroWindow::resizeEvent(QResizeEvent* event)
{
    TabWindow::resizeEvent(event);
    // The shown scale may follow the window's size.
    ZaroTab* tab = currentZaroTab();
    if (tab && (tab->pdfView() || tab->imageView() || tab->movieView())) setTitleInfo();
}

void ZaroWindow::beep()
{
    // Counted besides being sounded, so that a beep leaves a trace in the window's state.
    ++_beeps;
    QApplication::beep();
}

// --- Keys ---------------------------------------------------------------------------------------

QString ZaroWindow::windowClassName() const { return QString::fromLatin1(metaObject()->className()); }

QString ZaroWindow::keyForView(const QString& name) const
{
    // The qualifier is needed: without it the name would find this method instead of the free
    // function.
    return platform::keyForView(viewKey(), name);
}

bool ZaroWindow::usesFlowView() const
{
    return platform::UserDefaults::standardUserDefaults().boolForKey(flowViewKey(), false);
}

void ZaroWindow::setUseFlowView(bool use)
{
    platform::UserDefaults::standardUserDefaults().setBool(use, flowViewKey());
}

// Answers the key with the lowest number no other open window of the same class holds. With class
// name W, database key K and other windows holding WK-0 and WK-2, the answer is WK-1. Without a
// database the form is W-0, W-1 and so on.
QString ZaroWindow::keyForWindowWithKBase(KBase2* kbase) const
{
    const QString className = windowClassName();
    const QString key = kbase ? kbase->key() : QString();
    QSet<QString> used;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* other = qobject_cast<ZaroWindow*>(widget);
        // This window is left out so that it can get its own present key again.
        if (!other || other == this || other->isWindowClosed()) continue;
        if (other->windowClassName() != className) continue;
        used.insert(other->windowKey());
    }
    // The loop ends without a bound of its own, because the set of used keys is finite.
    for (int counter = 0;; ++counter) {
        const QString candidate = kbase ? QStringLiteral("%1%2-%3").arg(className, key).arg(counter)
                                        : QStringLiteral("%1-%2").arg(className).arg(counter);
        if (!used.contains(candidate)) return candidate;
    }
}

void ZaroWindow::saveViewAttributesOfWindow()
{
    // Without an autosave name there is nothing to save the frame under.
    if (!frameAutosaveName().isEmpty()) saveFrame();
}

// Places the window from the record's stored frame when it has one, else from the frame saved
// under the key, with defaultSize for the case that none is. The relative flag and defaultSize
// count only when the record stores no frame.
void ZaroWindow::setWindowFrameForKey(const QString& key, KRecord* record, const QSizeF& defaultSize,
                                      bool relative)
{
    const KRecordRect frame = record ? record->frame() : KRecordRect{};
    // A frame without a positive width and height counts as not stored.
    const bool stored = record && frame.width > 0 && frame.height > 0;
    if (stored) {
        const QSizeF size(frame.width, frame.height);
        // For a root record the frame saved under the key comes first, and the record gives only
        // the size to start from.
        if (record->isRoot() && !key.isEmpty()) {
            // The order of the cases matters: the record's own frame is applied directly for a
            // single-record window, or when nothing is saved under the key yet. Otherwise the
            // saved frame is preferred, again with the record's size as the default.
            setFrameAutosaveName(key, size);
        } else if (isSingleRecordWindow() || !TabWindow::existsSavedFrameWithName(key)) {
            // The geometry is set before the key is attached, so the name goes to a window already
            // standing at the record's frame. Fractions of the stored numbers are cut off.
            setGeometry(QRect(int(frame.x), int(frame.y), int(frame.width), int(frame.height)));
            if (!key.isEmpty()) updateFrameAutosaveName(key);
        } else if (!key.isEmpty()) {
            setFrameAutosaveName(key, size);
        }
        return;
    }
    // With neither a stored frame nor a key, the window stays where it is.
    if (key.isEmpty()) return;
    if (relative)
        setFrameAutosaveNameRelative(key, defaultSize);
    else
        setFrameAutosaveName(key, defaultSize);
}

// --- The record's path ----------------------------------------------------------------------------

bool ZaroWindow::documentPathMenu(QMenu* menu)
{
    ZaroTab* tab = currentZaroTab();
    KRecord* record = tab ? tab->content() : nullptr;
    // True here means the menu was left as it is; after a rebuild the answer tells whether the
    // menu has items.
    if (!menu || !record) return true;
    menu->clear();
    KBase2* database = ZaroTab::kbaseOfRecord(record);
    for (KRecord* each : record->parentHierarchy()) {
        if (!each) continue;
        auto* item = new platform::ActionItem(each->title(), QStringLiteral("revealParentGroup:"), menu);
        item->setTarget(this);
        // By UUID and database, never by address: an address may name
        // another record once the first is gone.
        item->setRepresentedObject(QVariantMap{{QStringLiteral("uuid"), each->UUID()},
                                               {QStringLiteral("database"),
                                                database ? database->path() : QString()}});
        // Each item goes in front of those before it, so the menu reads in the reverse order of
        // parentHierarchy: A, B, C becomes C, B, A. For the first item there is nothing to stand
        // before, and a null position makes insertAction append it.
        const QList<QAction*> actions = menu->actions();
        menu->insertAction(actions.isEmpty() ? nullptr : actions.first(), item);
    }
    return !menu->actions().isEmpty();
}

KRecord* ZaroWindow::recordForPathItem(const QVariant& represented)
{
    const QVariantMap map = represented.toMap();
    const QString uuid = map.value(QStringLiteral("uuid")).toString();
    // An item without a UUID names no record, so the databases are not searched.
    if (uuid.isEmpty()) return nullptr;
    KRecord* record = KBase2::recordWithUUIDInKBases(uuid, false);
    KBase2* database = ZaroTab::kbaseOfRecord(record);
    // The same UUID may turn up in another database than the one the menu was built for; the paths
    // must agree, or the item leads nowhere.
    if (!database || database->path() != map.value(QStringLiteral("database")).toString())
        return nullptr;
    return record;
}

void ZaroWindow::revealParentGroup(QObject* sender)
{
    auto* item = qobject_cast<platform::ActionItem*>(sender);
    KRecord* record = item ? recordForPathItem(item->representedObject()) : nullptr;
    if (!record) return;
    // A window that can change its group goes there itself; in other windows, or for a record that
    // is no group, the request is handed on by signal.
    if (supportsGo() && record->isGroup()) {
        // Saved before the move, while the window still shows the group it is leaving.
        saveViewAttributesOfWindow();
        goToGroup(record);
        return;
    }
    emit revealRequested(record);
}

// --- What a command acts on ---------------------------------------------------------------------------

bool ZaroWindow::isSelectionFocused(QObject* sender) const
{
    // This is the window's own focus widget, which Qt remembers while another window is active, so
    // the answer also holds for commands sent from a panel. The walk up the parents covers focus
    // on a child inside a selection view, such as an editor.
    QWidget* focus = focusWidget();
    for (QWidget* w = focus; w; w = w->parentWidget())
        if (isSelectionView(w)) return true;
    if (auto* item = qobject_cast<platform::ActionItem*>(sender)) {
        // With the focus outside the selection, commands of the toolbar, main menu and panels mean
        // the tab's record. Items of other origin, such as a context menu, mean the selection,
        // unless they sit in a submenu of the main menu.
        switch (item->origin()) {
        case platform::ActionOrigin::Toolbar:
        case platform::ActionOrigin::MainMenu:
        case platform::ActionOrigin::Panel:
            return false;
        default:
            return !item->isSubmenuItemOfMainMenu();
        }
    }
    if (sender) {
        // The comparison is with the exact class name, so a subclass of these panels would not
        // match and would fall through to true.
        const QString name = QString::fromLatin1(sender->metaObject()->className());
        if (name == QLatin1String("InfoPanel") || name == QLatin1String("DocumentPropertiesPanel"))
            return false;
    }
    return true;
}

// Answers the tab's record when a command is meant for it, and null when it is meant for the
// selection or there is nothing to act on. The three methods below build on this, so they agree
// about the target for the same sender and focus.
KRecord* ZaroWindow::focusedRecordForSender(QObject* sender) const
{
    ZaroTab* tab = currentZaroTab();
    KRecord* record = tab ? tab->record() : nullptr;
    // The root record is never a target of its own; the selection decides then.
    if (!record || record->isRoot()) return nullptr;
    // Both conditions are needed: with nothing selected the tab's record stays the target even
    // while the focus is in the selection view.
    if (hasSelectedRecordsForView(nullptr, true) && isSelectionFocused(sender)) return nullptr;
    return record;
}

bool ZaroWindow::hasSelectedFocusedRecordsForSender(QObject* sender) const
{
    return focusedRecordForSender(sender) || hasSelectedRecordsForView(nullptr, true);
}

int ZaroWindow::numberOfSelectedFocusedRecordsForSender(QObject* sender) const
{
    // The tab's record stands alone: when it is the target, the count is 1 however many records
    // are selected.
    return focusedRecordForSender(sender) ? 1 : numberOfSelectedRecordsForView(nullptr, true);
}

QList<KRecord*> ZaroWindow::selectedFocusedRecordsForSender(QObject* sender) const
{
    if (KRecord* record = focusedRecordForSender(sender)) return {record};
    return selectedRecordsForView(nullptr);
}

KRecord* ZaroWindow::recordForSender(const QVariant& sender)
{
    // canConvert alone would also let through variants that merely convert to a record pointer;
    // the second test asks for exactly that type.
    if (sender.canConvert<KRecord*>() && sender.metaType() == QMetaType::fromType<KRecord*>())
        return sender.value<KRecord*>();
    if (sender.metaType() == QMetaType::fromType<QVariantMap>()) {
        const QString uuid = sender.toMap().value(QString()).toString();
        if (uuid.isEmpty()) return nullptr;
        return KBase2::recordWithUUIDInKBases(uuid, false);
    }
    return nullptr;
}

// --- Focus -------------------------------------------------------------------------------------------------

bool ZaroWindow::responderIsView(const QWidget* responder, const QWidget* view)
{
    if (!responder || !view) return false;
    if (responder == view) return true;
    // isAncestorOf looks only within one window, so a child that is a window of its own does not
    // count as part of the view.
    return view->isAncestorOf(responder);
}

// Finds the view that holds the responder and answers its neighbour, wrapping at both ends; null
// when no view holds it. A list with one view answers that view itself.
QWidget* ZaroWindow::responderCycleThroughViews(const QWidget* responder,
                                                const QList<QWidget*>& views, bool forward)
{
    const qsizetype count = views.size();
    for (qsizetype i = 0; i < count; ++i) {
        if (!responderIsView(responder, views[i])) continue;
        // Adding count before subtracting keeps the index from going negative: with three views,
        // stepping back from 0 gives (0 + 3 - 1) % 3 = 2, and stepping forward from 2 gives 0.
        const qsizetype next = forward ? (i + 1) % count : (i + count - 1) % count;
        return views[next];
    }
    return nullptr;
}

void ZaroWindow::makeSelectionResponder(QWidget* view)
{
    if (view) view->setFocus(Qt::OtherFocusReason);
}

// --- Title ------------------------------------------------------------------------------------------------------

void ZaroWindow::setTitle(const QString& title)
{
    // An unchanged title is still set while the window title is empty. A first call with an empty
    // title would otherwise return early, leaving no place for the edited mark.
    if (title == _title && !windowTitle().isEmpty()) return;
    _title = title;
    // "[*]" is where the edited mark goes.
    setWindowTitle(QString(title).replace(QStringLiteral("[*]"), QStringLiteral("[[*]]")) +
                   QStringLiteral("[*]"));
}

// Picks the name in this order: title of a tab that is not empty, title of a record other than the
// root, name of the database, name of the application. The info follows in brackets, so "Plan"
// with "3 pages, 80%" becomes "Plan [3 pages, 80%]".
void ZaroWindow::setTitleForTab(ZaroTab* tab, KRecord* record, const QString& info)
{
    // The database only matters when neither tab nor record gives a name. It is sought from the
    // nearest source outward: the record, the window's own record if the tab is missing or empty,
    // the tab, the window.
    KBase2* database = nullptr;
    if (record)
        database = ZaroTab::kbaseOfRecord(record);
    else if ((!tab || tab->isEmpty()) && windowRecord())
        database = ZaroTab::kbaseOfRecord(windowRecord());
    if (!database && tab) database = tab->kbase();
    if (!database) database = kbase();

    QString name;
    if (tab && !tab->isEmpty() && !tab->title().isEmpty())
        name = tab->title();
    else if (record && !record->isRoot())
        name = record->title();
    else if (database && !database->name().isEmpty())
        name = database->name();
    else
        name = platform::localizedStringInTable(nullptr, QGuiApplication::applicationDisplayName());
    if (!name.isEmpty() && !info.isEmpty()) name += QStringLiteral(" [%1]").arg(info);
    setTitle(name);
}

QString ZaroWindow::titleInfo(const QString& infoString, bool pdf, double pdfScale, bool picture,
                              double pictureZoom)
{
    QString info = infoString;
    if (pdf) {
        // The scale of a PDF is cut off while that of a picture is rounded: 1.256 shows as 125%
        // here and as 126% below.
        const int percent = int(pdfScale * 100.0);
        // The number is filled in before the info is joined on, so a percent sign within the info
        // cannot be taken for a placeholder.
        info = info.isEmpty() ? QStringLiteral("%1%").arg(percent)
                              : info + QStringLiteral(", %1%").arg(percent);
    } else if (picture) {
        info += QStringLiteral(", %1%").arg(qRound(pictureZoom * 100.0));
    }
    return info;
}

QString ZaroWindow::movieTitleInfo(const QSize& natural, const QSize& current, qint64 seconds)
{
    // The size of a movie may not be known yet; the empty answer makes setTitleInfo keep its
    // general text. The test also keeps the division by the natural width from dividing by zero.
    if (natural.width() <= 0 || natural.height() <= 0 || current.width() <= 0 || current.height() <= 0)
        return QString();
    // The six values in the order of the placeholders. A movie of 640 x 480 shown at 320 x 240 and
    // lasting 3725 seconds gives 640, 480, 50, 1, 2, 5, which reads "640 x 480 (50%), 01:02:05" in
    // the untranslated format. The percentage comes from the widths alone.
    const QList<qint64> values{natural.width(), natural.height(),
                               qint64(current.width() * 100.0 / natural.width()),
                               seconds / 3600, (seconds / 60) % 60, seconds % 60};
    const QString format =
        platform::localizedStringInTable(nullptr, QStringLiteral("%d x %d (%d%%), %02d:%02d:%02d"));
    // The translated format keeps the placeholders' order.
    QString out;
    qsizetype next = 0;
    // The format is read by hand because it comes from a translation table: a faulty translation
    // then gives an odd text at worst, whereas printf would read arguments that do not exist.
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] != u'%' || i + 1 >= format.size()) {
            out += format[i];
        } else if (format[i + 1] == u'%') {
            out += u'%';
            ++i;
        } else if (format.mid(i, 4) == QLatin1String("%02d")) {
            // value() answers 0 past the end of the list, so a format with more than six
            // placeholders shows zeros.
            out += QStringLiteral("%1").arg(values.value(next++), 2, 10, QLatin1Char('0'));
            // Skips three of the four characters of the placeholder; the loop's own step takes the
            // fourth.
            i += 3;
        } else if (format[i + 1] == u'd') {
            out += QString::number(values.value(next++));
            ++i;
        } else {
            // A percent sign that starts no known placeholder is kept as it stands.
            out += format[i];
        }
    }
    return out;
}

void ZaroWindow::setTitleInfo()
{
    ZaroTab* tab = currentZaroTab();
    KRecord* record = tab ? tab->record() : nullptr;
    const QString info = record ? record->infoString() : QString();
    const bool pdf = tab && tab->pdfView();
    const bool picture = tab && tab->imageView();
    const double pdfScale = pdf ? tab->pdfView()->zoomFactor() : 1.0;
    const double zoom = picture ? tab->imageView()->zoomFactor() : 1.0;
    QString text = titleInfo(info, pdf, pdfScale, picture, zoom);
    if (MovieView* movie = tab ? tab->movieView() : nullptr) {
        const QString movieInfo = movieTitleInfo(movie->originalMovieSize(), movie->currentMovieSize(),
                                                 movie->durationSeconds());
        // For a movie its own text replaces the record's info altogether instead of being added to
        // it.
        if (!movieInfo.isEmpty()) text = movieInfo;
    }
    setTitleForTab(tab, record, text);
}

void ZaroWindow::resetTitleBar()
{
    // Without tab and record the title falls back to the name of a database: that of the window's
    // record, else the window's own.
    setTitleForTab(nullptr, nullptr, QString());
    setWindowModified(false);
    setRepresentedURLForRecord(nullptr);
}

// --- Tags bar ----------------------------------------------------------------------------------------------------

bool ZaroWindow::isTagsBarVisible() const { return _tagsBar && _tagsBar->parentWidget(); }

// Puts the bar into the layout or takes it out, and stores the new state twice: under this
// window's view key, and as the last choice for the window class, which showTagsBarIfNecessary
// uses where a view has none yet.
void ZaroWindow::toggleTagsBar()
{
    const int h = kTagsBarHeight;
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    const QString last = QStringLiteral("LastTagsVisible-%1").arg(windowClassName());
    const bool show = !isTagsBarVisible();
    if (show) {
        // The bar goes below the navigation bar, which holds index 0 when it has a widget.
        // Inserting gives the tags bar a parent, which is what makes it count as visible.
        _layout->insertWidget(_navigationBar && _navigationBar->widget() ? 1 : 0, _tagsBar);
        _tagsBar->show();
        defaults.setBool(true, keyForView(QStringLiteral("TagsVisible")));
        defaults.setBool(true, last);
        if (_navigationBar) _navigationBar->setCachedImageNamed(QStringLiteral("Info Tags On"), kTagsSegment);
    } else {
        _layout->removeWidget(_tagsBar);
        _tagsBar->hide();
        // Removing a widget from a layout does not change its parent. Without this step
        // isTagsBarVisible would stay true, and the next toggle would hide the bar again instead
        // of showing it.
        _tagsBar->setParent(nullptr);
        defaults.setBool(false, keyForView(QStringLiteral("TagsVisible")));
        defaults.setBool(false, last);
        if (_navigationBar) _navigationBar->setCachedImageNamed(QStringLiteral("Info Tags Off"), kTagsSegment);
    }
    if (_navigationBar) _navigationBar->alignBars();
    if (isSingleRecordWindow()) {
        const QSize size = this->size();
        // A single-record window grows or shrinks by the height of the bar, so the content keeps
        // its size; other windows give up the room from the tab view.
        resize(size.width(), size.height() + (show ? h : -h));
    }
}

void ZaroWindow::showTagsBarIfNecessary()
{
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    const QString key = keyForView(QStringLiteral("TagsVisible"));
    const bool fallback =
        defaults.boolForKey(QStringLiteral("LastTagsVisible-%1").arg(windowClassName()), false);
    // A stored false must win over the class's last choice, so it is asked first whether a value
    // exists at all. A view without one takes the last choice, and the toggle then stores that as
    // its own.
    const bool wanted = defaults.objectForKey(key).isValid() ? defaults.boolForKey(key) : fallback;
    if (wanted != isTagsBarVisible()) toggleTagsBar();
}

// --- Reloading ------------------------------------------------------------------------------------------------------

quint32 ZaroWindow::reloadViewsAfterOperation(quint32 operation, const QList<KRecord*>& records,
                                              KBase2* database, const QList<KRecord*>& selection)
{
    quint32 bits = 0;
    try {
        // A tab may close itself on the way.
        QList<QPointer<ZaroTab>> tabs;
        // QPointer turns null when its tab is deleted, so the loop can go on after a reload has
        // closed one.
        for (ZaroTab* each : zaroTabs()) tabs << each;
        for (const QPointer<ZaroTab>& each : tabs) {
            if (!each) continue;
            // Tabs showing a record of another database are passed over. Tabs without a record are
            // still told, and a null database means all tabs.
            if (database && each->record() && each->kbase() != database) continue;
            bits |= each->reloadViewsAfterOperation(operation, records, selection);
        }
        // Asked for only after the loop, since the reload may have closed the tab that was current
        // before.
        ZaroTab* tab = currentZaroTab();
        KRecord* record = tab ? tab->record() : nullptr;
        if (record && (!database || tab->kbase() == database)) {
            if ((operation == KOperationProperties || operation == KOperationLocking) && _navigationBar)
                _navigationBar->setLocked(record->locked(), tab->isEditable());
            if (operation == KOperationTitle || operation == KOperationModified ||
                operation == KOperationPath)
                setRepresentedURLForRecord(record);
        }
        // While _blockRevert is not zero the tags field is left alone, so its text is not replaced
        // under whoever holds the block.
        if (_blockRevert == 0) {
            switch (operation) {
            case KOperationMove: case KOperationTrash: case KOperationClassify:
            case KOperationReplicate: case KOperationTitle: case KOperationGroup:
            case KOperationDelete: case KOperationTags: case KOperationExcludeFromTagging:
                updateTags();
                break;
            default:
                break;
            }
        }
    } catch (const std::exception& e) {
        // The exception ends here and is not passed on to the caller. What was not yet refreshed
        // stays as it was, and the bits gathered so far are still returned.
        platform::log(QStringLiteral("%1 (%2):\n%3\n%4")
                          .arg(QStringLiteral("reloadViewsAfterOperation:records:selection:kbase:"),
                               windowClassName(), QStringLiteral("std::exception"),
                               QString::fromLocal8Bit(e.what())));
    }
    return bits;
}

void ZaroWindow::updateTags()
{
    if (!_tagsField) return;
    ZaroTab* tab = currentZaroTab();
    KRecord* record = tab ? tab->content() : nullptr;
    // A record without a tag list and a missing record come to the same thing: the field is
    // emptied and shows its placeholder text.
    const std::optional<QStringList> tags = record ? record->tagList() : std::nullopt;
    _tagsField->setText(tags ? tags->join(QStringLiteral(", ")) : QString());
}

// Closes the tabs that show a record of this database; tabs without a record stay open.
void ZaroWindow::invalidateKBase(KBase2* database)
{
    // Without this return, a null database would match tabs whose own database is null and close
    // them.
    if (!database) return;
    const QList<ZaroTab*> tabs = zaroTabs();
    // Goes from the last tab to the first over a copy of the list, so closing one does not shift
    // those still to come.
    for (qsizetype i = tabs.size() - 1; i >= 0; --i) {
        ZaroTab* tab = tabs[i];
        if (tab->record() && tab->kbase() == database) {
            // The edits of a tab of another window's database would be lost.
            saveTab(tab);
            closeTab(tab);
        }
    }
}

void ZaroWindow::invalidateData()
{
    // The tabs drop their data before the drawers are updated.
    for (ZaroTab* tab : zaroTabs()) tab->invalidateData();
    updateSeeDrawer();
    updateConcordanceDrawer();
}
