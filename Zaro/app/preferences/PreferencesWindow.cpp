/*
 * Shows the preference panes in one window, with a toolbar button and a stacked view for each.
 * orderFront is the way in: its first call loads the pane bundles from the folders, later calls
 * only choose a pane and show the window. Both loadPanes and addPane hand over to insertPane,
 * which loads the view and files the pane under its identifier. selectPane and leaveSelected keep
 * willSelect and willUnselect in pairs, with m_selectedActive telling whether a pane is still
 * waiting for its willUnselect. The window is also the panes' host and runs the font chooser for
 * their fields.
 */
#include "Zaro/app/preferences/PreferencesWindow.h"

#include "Classes/files/ModuleBundles.h"
#include "Zaro/app/preferences/PaneControls.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "platform/Log.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QPluginLoader>
#include <QtGui/QAction>
#include <QtGui/QActionGroup>
#include <QtGui/QHideEvent>
#include <QtWidgets/QFontDialog>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QVBoxLayout>

namespace prefwindow {

PreferencesWindow::PreferencesWindow(ZaroPreferences& prefs, QWidget* parent)
    : QDialog(parent), m_prefs(prefs), m_folders{builtInPanesPath()}, m_toolbar(new QToolBar(this)),
      m_actions(new QActionGroup(this)), m_stack(new QStackedWidget(this))
{
    setWindowTitle(tr("Preferences"));
    setObjectName(QStringLiteral("PreferencesWindow"));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setMovable(false);
    m_actions->setExclusive(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_stack, 1);
    // Only the height varies from pane to pane; selectPane relies on this width when it measures
    // wrapped text.
    setFixedWidth(PreferencesPanel::fixedFrameWidth());
    // The window has no menu bar of its own: the close key closes it as it
    // does every window (Escape too, as in every dialog).
    auto* close = new QAction(this);
    close->setShortcut(QKeySequence::Close);
    connect(close, &QAction::triggered, this, &QWidget::close);
    addAction(close);
}

PreferencesWindow::~PreferencesWindow()
{
    // The views belong to the stack; panes from bundles live as long as the
    // process (modules are never unloaded while their objects may be used).
}

QString PreferencesWindow::builtInPanesPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/PreferencePanes");
}

// Checks run from cheap to costly: the folder, the bundle's description and its identifier are
// looked at before any module is loaded. A bundle that fails is skipped and the others still load.
void PreferencesWindow::loadPanes()
{
    if (m_loaded) return;
    // Set before the work starts, so a missing folder or a failed bundle is not tried again by
    // this window.
    m_loaded = true;
    const QStringList order = PreferencesPanel::orderedIdentifiers();
    for (const QString& folder : m_folders) {
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) continue;
        // Loading a module runs its code inside this process, so a folder that fails this check is
        // skipped as a whole.
        if (!varno::isSafeFromOtherUsers(folder)) {
            platform::log(QStringLiteral("Preference panes in %1 are not loaded: another user can "
                                         "change the folder.")
                              .arg(folder));
            continue;
        }
        const QStringList names = QDir(folder).entryList(
            {QStringLiteral("*.prefPane")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& name : names) {
            const varno::ModuleBundle bundle = varno::checkModuleBundle(
                QDir(folder).filePath(name), QStringLiteral("preference pane"));
            if (bundle.check != varno::ModuleBundle::Check::Ok) continue;
            // The first pane with an identifier wins: a bundle in a later folder cannot replace
            // one from an earlier folder.
            if (m_entries.contains(bundle.identifier)) continue;
            if (!order.contains(bundle.identifier) && !PreferencesPanel::useUnknownIdentifiers())
                continue;
            auto loader = std::make_unique<QPluginLoader>(bundle.module);
            // This loads the module and creates its root object; on failure it is null, which the
            // cast below passes on as null.
            QObject* root = loader->instance();
            auto* pane = qobject_cast<prefpanes::PreferencePane*>(root);
            if (!pane) {
                platform::log(QStringLiteral("The preference pane %1 could not be loaded: %2")
                                  .arg(bundle.path, root ? QStringLiteral("it is no pane")
                                                         : loader->errorString()));
                continue;
            }
            // The checks above used the bundle's identifier, but insertPane files the pane under
            // its own. If the two differed, the checks for duplicates and unknown identifiers
            // would have tested the wrong name.
            if (pane->identifier() != bundle.identifier) {
                platform::log(QStringLiteral("The preference pane %1 names itself %2, not %3.")
                                  .arg(bundle.path, pane->identifier(), bundle.identifier));
                continue;
            }
            m_loaders.push_back(std::move(loader));
            insertPane(pane);
        }
    }
}

// Takes a pane object that already exists, under the same rules as loadPanes for duplicate and
// unknown identifiers; a refused pane is left untouched.
bool PreferencesWindow::addPane(prefpanes::PreferencePane* pane)
{
    if (!pane) return false;
    const QString id = pane->identifier();
    if (m_entries.contains(id)) return false;
    if (!PreferencesPanel::orderedIdentifiers().contains(id) &&
        !PreferencesPanel::useUnknownIdentifiers())
        return false;
    insertPane(pane);
    return true;
}

void PreferencesWindow::insertPane(prefpanes::PreferencePane* pane)
{
    Entry entry;
    entry.pane = pane;
    // The window passes itself as host, through which the pane later reaches the settings and the
    // font chooser.
    entry.view = pane->loadMainView(this);
    if (!entry.view) {
        platform::log(
            QStringLiteral("The preference pane %1 has no view.").arg(pane->identifier()));
        return;
    }
    pane->mainViewDidLoad();
    const QString id = pane->identifier();
    // The stack becomes the view's parent and so deletes it with the window.
    m_stack->addWidget(entry.view);
    // Being created with the group as parent makes the action a member of it, so checking one
    // button unchecks the others.
    entry.action = new QAction(pane->icon(), pane->label(), m_actions);
    entry.action->setCheckable(true);
    entry.action->setObjectName(id);
    connect(entry.action, &QAction::triggered, this, [this, id] { selectPane(id); });
    // Must come before paneIdentifiers() below, which lists only panes that have an entry.
    m_entries.insert(id, entry);

    // The toolbar keeps the order of the identifiers.
    const QStringList shown = paneIdentifiers();
    const qsizetype at = shown.indexOf(id);
    // The new button goes before the next pane already present: with A and C shown, B lands at
    // position 1 and is inserted before C. The last one finds no successor, and a null action
    // makes the toolbar append it.
    QAction* before = at + 1 < shown.size() ? m_entries.value(shown[at + 1]).action : nullptr;
    m_toolbar->insertAction(before, entry.action);
}

// The order comes from orderedIdentifiers(), whatever order the panes were loaded in.
QStringList PreferencesWindow::paneIdentifiers() const
{
    QStringList shown;
    for (const QString& id : PreferencesPanel::orderedIdentifiers())
        if (m_entries.contains(id)) shown << id;
    return shown;
}

// An unknown identifier gives null; value() does not add an entry.
prefpanes::PreferencePane* PreferencesWindow::pane(const QString& identifier) const
{
    return m_entries.value(identifier).pane;
}

QWidget* PreferencesWindow::paneView(const QString& identifier) const
{
    return m_entries.value(identifier).view;
}

// Tells the selected pane at most once that it is being left. m_selected keeps its identifier, and
// the flag is cleared before the call so that a hide during willUnselect does not repeat it.
void PreferencesWindow::leaveSelected()
{
    if (!m_selectedActive) return;
    m_selectedActive = false;
    if (prefpanes::PreferencePane* old = pane(m_selected)) old->willUnselect();
}

bool PreferencesWindow::selectPane(const QString& identifier)
{
    const Entry entry = m_entries.value(identifier);
    if (!entry.pane) return false;
    // After the window was hidden the flag is off, so choosing the same pane again goes on and
    // calls willSelect anew.
    if (identifier == m_selected && m_selectedActive) return true;
    // The old pane is left first, so its willUnselect is done before the new pane's willSelect
    // begins.
    leaveSelected();
    m_selected = identifier;
    entry.pane->willSelect();
    m_selectedActive = true;
    // The window takes the size of the pane shown, not of the largest.
    for (const Entry& other : m_entries) {
        // A stacked layout leaves pages with the Ignored policy out of its size, so only the shown
        // pane counts.
        const auto policy =
            other.view == entry.view ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        other.view->setSizePolicy(policy, policy);
    }
    m_stack->setCurrentWidget(entry.view);
    m_stack->updateGeometry();
    // Wrapped texts are as tall as the fixed width makes them.
    const int paneWidth = width();
    const int paneHeight = entry.view->hasHeightForWidth() ? entry.view->heightForWidth(paneWidth)
                                                            : entry.view->sizeHint().height();
    // The layout has no margins, so the height is the sum of three parts: a toolbar of 50, a
    // spacing of 6 and a pane of 300 make 356.
    resize(paneWidth, m_toolbar->sizeHint().height() + layout()->spacing() + paneHeight);
    // setChecked does not emit triggered, so this does not call selectPane again; it matters when
    // the pane was chosen by code and not by a click.
    entry.action->setChecked(true);
    setWindowTitle(entry.pane->label());
    m_prefs.userDefaults().setObject(identifier, kSelectedPaneDefaultsKey);
    return true;
}

// An empty identifier means the pane used last or, if that is gone, the first one. A given but
// unknown identifier is logged, and the window is not brought up.
bool PreferencesWindow::orderFront(const QString& identifier)
{
    loadPanes();
    QString id = identifier;
    if (id.isEmpty()) {
        id = m_prefs.userDefaults().stringForKey(kSelectedPaneDefaultsKey);
        // Without any panes this stays empty; the window then opens without a selection and the
        // result is still true.
        if (!m_entries.contains(id)) id = paneIdentifiers().value(0);
    } else if (!m_entries.contains(id)) {
        platform::log(QStringLiteral("There is no preference pane %1.").arg(identifier));
        return false;
    }
    show();
    raise();
    activateWindow();
    if (!id.isEmpty()) selectPane(id);
    return true;
}

// Accepts a pane's view itself as well as any widget inside it; null for a widget that belongs to
// no pane.
prefpanes::PreferencePane* PreferencesWindow::paneOfField(QWidget* field) const
{
    for (const Entry& entry : m_entries)
        if (entry.view && (entry.view == field || entry.view->isAncestorOf(field)))
            return entry.pane;
    return nullptr;
}

void PreferencesWindow::selectFontOfField(QWidget* field)
{
    prefpanes::PreferencePane* owner = paneOfField(field);
    if (!owner) return;
    auto* fontField = qobject_cast<FontField*>(field);
    // A FontField draws its sample at 16 pt at most, so its widget font would be wrong for a 24 pt
    // choice; other widgets hold the real font themselves.
    const QFont current = fontField ? fontField->chosenFont() : field->font();
    std::optional<QFont> chosen;
    // A chooser that has been set replaces the Qt dialog; an empty result means cancelled, as with
    // the dialog.
    if (m_fontChooser) {
        chosen = m_fontChooser(current, this);
    } else {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, current, this);
        if (ok) chosen = font;
    }
    if (!chosen) return;
    QFont font = *chosen;
    // The lowest bit allows a typeface: modes of 3 keep a bold or italic choice, modes of 2 reduce
    // it to family and size.
    if (!(owner->validModesForFontPanel() & 1u)) {
        // No typeface choice: the family and the size only.
        QFont plain(font.family());
        plain.setPointSizeF(font.pointSizeF());
        font = plain;
    }
    if (fontField)
        fontField->setChosenFont(font);
    else
        field->setFont(font);
    // Called once the field holds the new font, so the pane can read it from there.
    owner->didChangeFontOfField(field);
}

// A spontaneous hide comes from the window system, as when the window is minimized; the pane then
// stays selected. After any other hide, the next orderFront selects the pane again.
void PreferencesWindow::hideEvent(QHideEvent* event)
{
    // Closing leaves the pane: its settings are written now.
    if (!event->spontaneous()) leaveSelected();
    QDialog::hideEvent(event);
}

} // namespace prefwindow
