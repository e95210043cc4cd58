// Move To Trash from every record view, menu and toolbar: the selection of
// the sender's window goes into its database's trash, after a "Delete"
// snapshot for undo.

#include "Zaro/app/shell/ZaroDelegate.h"

#include "Zaro/browserwindow/ContentsBrowser.h"
#include "Zaro/database/UndoActions.h"
#include "Zaro/gui/KBaseWindow.h"
#include "Zaro/gui/WindowRegistry.h"
#include "Zaro/gui/ZaroProgressHandler.h"
#include "platform/gui/ActionRouter.h"
#include "platform/gui/Keys.h"

#include <optional>

namespace {

// A window's selection as the action takes it: a browser's items (so that
// a replicant leaves only the group its row shows), else the records any
// window of records offers.
class TrashWindow : public UndoActions::SelectionWindow {
public:
    explicit TrashWindow(QWidget* window)
        : m_browser(qobject_cast<ContentsBrowser*>(window)),
          m_window(WindowRegistry::kbaseWindow(window))
    {
    }
    std::optional<QList<ManagerItem*>> selectedItems() override
    {
        if (!m_browser) return std::nullopt;
        return m_browser->selectedItemsForView(nullptr, true, true);
    }
    std::optional<QList<KRecord*>> selectedRecordsIncludingNodes() override
    {
        if (!m_browser) return std::nullopt;
        return m_browser->selectedRecordsForView(nullptr, true, true);
    }
    std::optional<QList<KRecord*>> selectedRecords() override
    {
        if (!m_window) return std::nullopt;
        return m_window->selectedRecordsForView();
    }
    KBase2* kbase() const override { return m_window ? m_window->kbase() : nullptr; }

private:
    ContentsBrowser* m_browser;
    KBaseWindow* m_window;
};

class TrashShell : public UndoActions::Shell {
public:
    TrashShell(const ZaroDelegate& delegate, QObject* sender)
        : m_delegate(delegate), m_sender(sender)
    {
    }
    KBase2* kbaseOfSender(const UndoActions::Sender&) override
    {
        return m_delegate.getKBaseOfSender(m_sender);
    }
    UndoActions::SelectionWindow* selectionWindowOfSender(const UndoActions::Sender&) override
    {
        QWidget* window = m_delegate.getSelectionWindowOfSender(m_sender);
        if (!window) return nullptr;
        m_window.emplace(window);
        return &*m_window;
    }
    bool progressBlocksInterface() const override
    {
        return ZaroProgressHandler::sharedInstance().isInterfaceBlocked();
    }
    void beep() override { platform::beep(); }

private:
    const ZaroDelegate& m_delegate;
    QObject* m_sender;
    std::optional<TrashWindow> m_window;
};

} // namespace

void ZaroDelegate::moveToTrash(QObject* sender)
{
    auto* item = qobject_cast<platform::ActionItem*>(sender);
    TrashShell shell(*this, sender);
    UndoActions actions(&shell);
    actions.moveToTrash({item ? item->text() : QString(), item ? item->tag() : 0, sender});
}
