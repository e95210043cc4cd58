// The delegate's answers to the menu bar's own commands: closing windows
// and tabs, undo and redo, the trash, the text finder, help pages, the
// toolbar's customisation and the About box.

#include "Zaro/app/shell/ZaroDelegate.h"

#include "Zaro/app/menus/ToolbarDelegate.h"
#include "Zaro/app/shell/DesktopEntry.h"
#include "Zaro/browserwindow/ContentsBrowser.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/database/UndoActions.h"
#include "Zaro/gui/HelpPages.h"
#include "Zaro/gui/WindowRegistry.h"
#include "Zaro/gui/ZaroProgressHandler.h"
#include "Zaro/windows/ZaroTab.h"
#include "Zaro/windows/ZaroWindow.h"

#include "platform/gui/Keys.h"
#include "platform/gui/TextFinder.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QVBoxLayout>

using platform::ActionItem;

namespace {

QString localized(const char* text)
{
    return QCoreApplication::translate("MainMenu", text);
}

// The window of the sender as the trash sees it.
class SenderSelection final : public UndoActions::SelectionWindow {
public:
    explicit SenderSelection(QWidget* window) : m_window(window) {}
    std::optional<QList<ManagerItem*>> selectedItems() override
    {
        if (auto* browser = dynamic_cast<ContentsBrowser*>(m_window))
            return browser->selectedItemsForView(nullptr, true, true);
        return std::nullopt;
    }
    std::optional<QList<KRecord*>> selectedRecordsIncludingNodes() override
    {
        if (auto* browser = dynamic_cast<ContentsBrowser*>(m_window))
            return browser->selectedRecordsForView(nullptr, true, true);
        if (auto* zaro = qobject_cast<ZaroWindow*>(m_window))
            return zaro->selectedRecordsForView(nullptr);
        return std::nullopt;
    }
    std::optional<QList<KRecord*>> selectedRecords() override
    {
        if (KBaseWindow* window = WindowRegistry::kbaseWindow(m_window))
            return window->selectedRecordsForView();
        return std::nullopt;
    }
    KBase2* kbase() const override
    {
        KBaseWindow* window = WindowRegistry::kbaseWindow(m_window);
        return window ? window->kbase() : nullptr;
    }

private:
    QWidget* m_window;
};

// The text document of the key window's focused text view, for the titles
// of Undo and Redo.
QTextDocument* focusedDocument()
{
    QWidget* focus = QApplication::focusWidget();
    if (auto* text = qobject_cast<QTextEdit*>(focus); text && !text->isReadOnly())
        return text->document();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus); plain && !plain->isReadOnly())
        return plain->document();
    return nullptr;
}

} // namespace

// What the undo and trash actions ask of the shell.
class ZaroDelegate::UndoShell final : public UndoActions::Shell {
public:
    explicit UndoShell(ZaroDelegate& delegate) : m_delegate(delegate) {}
    UndoManager* focusedUndoManager() override
    {
        QTextDocument* document = focusedDocument();
        if (!document) return nullptr;
        m_focused = std::make_unique<TextDocumentUndoManager>(document);
        return m_focused.get();
    }
    KBase2* kbaseOfSender(const UndoActions::Sender& sender) override
    {
        return m_delegate.getKBaseOfSender(static_cast<QObject*>(const_cast<void*>(sender.origin)));
    }
    UndoActions::SelectionWindow*
    selectionWindowOfSender(const UndoActions::Sender& sender) override
    {
        QWidget* window = m_delegate.getSelectionWindowOfSender(
            static_cast<QObject*>(const_cast<void*>(sender.origin)));
        if (!window || platform::windowHasSheet(window)) return nullptr;
        m_selection = std::make_unique<SenderSelection>(window);
        return m_selection.get();
    }
    bool progressBlocksInterface() const override
    {
        return ZaroProgressHandler::sharedInstance().isInterfaceBlocked();
    }
    void beep() override { platform::beep(); }

private:
    ZaroDelegate& m_delegate;
    std::unique_ptr<TextDocumentUndoManager> m_focused;
    std::unique_ptr<SenderSelection> m_selection;
};

UndoActions& ZaroDelegate::undoActions()
{
    if (!m_undoShell) {
        m_undoShell = std::make_shared<UndoShell>(*this);
        m_undoActions = std::make_shared<UndoActions>(m_undoShell.get());
    }
    return *m_undoActions;
}

UndoActions::Sender ZaroDelegate::undoSender(QObject* sender)
{
    UndoActions::Sender made;
    if (auto* item = qobject_cast<QAction*>(sender))
        made.title = item->text().remove(QLatin1Char('&'));
    if (auto* item = qobject_cast<ActionItem*>(sender)) made.tag = item->tag();
    made.origin = sender;
    return made;
}

// --- Windows and tabs ------------------------------------------------------------------------

void ZaroDelegate::performCloseWindow(QObject*)
{
    QWidget* window = platform::ActionRouter::shared().keyWindow();
    // A window that must ask the user first (unsaved changes) does so from
    // its own close.
    if (window && !platform::windowHasSheet(window)) window->close();
}

void ZaroDelegate::performCloseTab(QObject*)
{
    auto* window = qobject_cast<ZaroWindow*>(platform::ActionRouter::shared().keyWindow());
    if (!window || !window->hasTabs() || platform::windowHasSheet(window)) return;
    ZaroTab* tab = window->currentZaroTab();
    // Its edits are kept before it goes.
    window->saveTab(tab);
    window->closeTab(tab);
}

// --- Undo, redo and the trash ----------------------------------------------------------------

void ZaroDelegate::undo(QObject* sender)
{
    undoActions().undo(undoSender(sender));
}

void ZaroDelegate::redo(QObject* sender)
{
    undoActions().redo(undoSender(sender));
}

void ZaroDelegate::moveToTrash(QObject* sender)
{
    undoActions().moveToTrash(undoSender(sender));
}

void ZaroDelegate::emptyTrash(QObject* sender)
{
    undoActions().emptyTrash(undoSender(sender));
}

// --- The text finder -------------------------------------------------------------------------

void ZaroDelegate::performFindPanelAction(QObject* sender)
{
    auto* item = qobject_cast<ActionItem*>(sender);
    const int tag = item ? item->tag() : TextFinder::ShowFindPanel;
    if (!TextFinder::sharedTextFinder()->performAction(tag)) platform::beep();
}

bool ZaroDelegate::validateFindPanelAction(int tag) const
{
    TextFinder* finder = TextFinder::sharedTextFinder();
    switch (tag) {
    case TextFinder::ShowFindPanel:
        return true;
    case TextFinder::SetFindString:
        return finder->target() != nullptr;
    default:
        return finder->target() != nullptr && !finder->findString().isEmpty();
    }
}

// --- Help ------------------------------------------------------------------------------------

void ZaroDelegate::showHelp(QObject* sender)
{
    auto* item = qobject_cast<ActionItem*>(sender);
    const QString anchor = item ? item->representedObject().toString() : QString();
    showHelpAnchor(anchor.isEmpty() ? QStringLiteral("index.html") : anchor);
}

void ZaroDelegate::bookmarklets(QObject*)
{
    showHelpAnchor(QStringLiteral("widgets-bookmarklets.html"));
}

// --- The toolbar -----------------------------------------------------------------------------

Toolbar* ZaroDelegate::customizableToolbar(QObject* sender) const
{
    QWidget* window = nullptr;
    if (auto* item = qobject_cast<ActionItem*>(sender)) window = item->itemWindow();
    if (!window) window = platform::ActionRouter::shared().keyWindow();
    return window ? window->findChild<Toolbar*>() : nullptr;
}

void ZaroDelegate::runToolbarCustomizationPalette(QObject* sender)
{
    if (Toolbar* toolbar = customizableToolbar(sender))
        toolbar->runToolbarCustomizationPalette(sender);
}

// --- About -----------------------------------------------------------------------------------

void ZaroDelegate::orderFrontAboutPanel(QObject*)
{
    if (!m_aboutPanel) {
        auto* panel = new QDialog(nullptr, Qt::Dialog | Qt::WindowCloseButtonHint);
        panel->setObjectName(QStringLiteral("AboutPanel"));
        panel->setAttribute(Qt::WA_DeleteOnClose, false);
        const QString name = QCoreApplication::applicationName().isEmpty()
                                 ? QStringLiteral("Zaro")
                                 : QCoreApplication::applicationName();
        panel->setWindowTitle(localized("About %1").arg(name));
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(32, 24, 32, 16);
        layout->setSpacing(8);
        auto* icon = new QLabel(panel);
        icon->setObjectName(QStringLiteral("icon"));
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(programIcon().pixmap(96, 96));
        layout->addWidget(icon);
        auto* title = new QLabel(name, panel);
        title->setObjectName(QStringLiteral("name"));
        title->setAlignment(Qt::AlignCenter);
        QFont big = title->font();
        big.setPointSizeF(big.pointSizeF() * 1.8);
        big.setBold(true);
        title->setFont(big);
        layout->addWidget(title);
        const QString version = QCoreApplication::applicationVersion().isEmpty()
                                    ? QStringLiteral("2.0")
                                    : QCoreApplication::applicationVersion();
        auto* versionLabel = new QLabel(localized("Version %1").arg(version), panel);
        versionLabel->setObjectName(QStringLiteral("version"));
        versionLabel->setAlignment(Qt::AlignCenter);
        layout->addWidget(versionLabel);
        auto* line =
            new QLabel(localized("Keeps, searches and arranges documents of every kind."), panel);
        line->setObjectName(QStringLiteral("description"));
        line->setAlignment(Qt::AlignCenter);
        line->setWordWrap(true);
        layout->addWidget(line);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, panel);
        buttons->setCenterButtons(true);
        connect(buttons, &QDialogButtonBox::accepted, panel, &QDialog::accept);
        layout->addWidget(buttons);
        panel->setFixedWidth(360);
        connect(this, &QObject::destroyed, panel, [panel] { delete panel; });
        m_aboutPanel = panel;
    }
    m_aboutPanel->show();
    m_aboutPanel->raise();
    m_aboutPanel->activateWindow();
}
