/*
 * Runs one tool window that previews the files of the current view. Registering ties a view to the
 * source that lists its files, and openPanel makes that view current. From then on
 * selectionDidChange refills m_urls and starts again at the first file, and showCurrent passes the
 * file at m_index to the preview and announces it. Keys reach all this through handleKeyDown.
 */
#include "platform/gui/QuickLookController.h"

#include "platform/Log.h"
#include "platform/gui/Keys.h"
#include "platform/gui/PreviewView.h"
#include "platform/gui/TableView.h"
#include "platform/gui/OpeningOutside.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace {
QuickLookController* g_shared = nullptr;
}

QuickLookController::QuickLookController() = default;

QuickLookController* QuickLookController::sharedController()
{
    if (!g_shared) g_shared = new QuickLookController; // kept for the process
    return g_shared;
}

QuickLookController* QuickLookController::currentController()
{
    return g_shared;
}

void QuickLookController::registerView(QWidget* view, QuickLookSource* source)
{
    // A second registration is ignored, so the first source stays and the selection signal isn't
    // connected twice.
    if (!view || !source || isRegistered(view)) return;
    m_views.append({view, source});
    // Only tables are followed automatically; for another kind of widget, selectionDidChange has
    // to be called.
    if (auto* table = qobject_cast<TableView*>(view))
        connect(table, &TableView::selectionDidChange, this,
                [this, table] { selectionDidChange(table); });
}

void QuickLookController::unregisterView(QWidget* view)
{
    // Runs backwards because removeAt shifts the later entries. Entries whose widget has been
    // destroyed are dropped along the way.
    for (int i = int(m_views.size()) - 1; i >= 0; --i)
        if (!m_views[i].view || m_views[i].view == view) m_views.removeAt(i);
    if (view) disconnect(view, nullptr, this, nullptr);
    if (m_currentView == view) m_currentView = nullptr;
}

bool QuickLookController::isRegistered(const QWidget* view) const
{
    // The null test keeps a null argument from matching the entry of a destroyed widget.
    for (const Registration& r : m_views)
        if (r.view && r.view == view) return true;
    return false;
}

bool QuickLookController::handleKeyDown(QWidget* view, QKeyEvent* event)
{
    if (!event || !isRegistered(view)) return false;
    const quint32 flags = platform::standardModifierFlags(event);
    const char16_t key = platform::pressedKey(event);
    if (key == platform::SpaceCharacter && flags == 0) {
        togglePanel(view);
        return true;
    }
    // With a single file the arrows are not taken, so the caller can still use them.
    if (isPanelOpen() && m_currentView == view && m_urls.size() > 1 && flags == 0 &&
        (key == platform::LeftArrowFunctionKey || key == platform::RightArrowFunctionKey)) {
        const int step = key == platform::RightArrowFunctionKey ? 1 : -1;
        // Adding the size keeps the dividend from going negative: with 3 files, left from 0 gives
        // (0 - 1 + 3) % 3 = 2, and right from 2 gives 0.
        setCurrentPreviewIndex((m_index + step + int(m_urls.size())) % int(m_urls.size()));
        return true;
    }
    if (isPanelOpen() && key == platform::EscapeCharacter && flags == 0) {
        closePanel();
        return true;
    }
    return false;
}

void QuickLookController::ensurePanel()
{
    if (m_panel) return;
    auto* panel = new QWidget(nullptr, Qt::Tool);
    // Closing the window only hides it, so m_preview and m_caption stay valid and the panel can be
    // shown again.
    panel->setAttribute(Qt::WA_DeleteOnClose, false);
    panel->setObjectName(QStringLiteral("QuickLookPanel"));
    auto* layout = new QVBoxLayout(panel);
    m_preview = new PreviewView;
    m_caption = new QLabel;
    m_caption->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_preview, 1);
    layout->addWidget(m_caption);
    panel->resize(520, 560);
    m_panel = panel;
}

void QuickLookController::openPanel(QWidget* view)
{
    ensurePanel();
    // Must come before selectionDidChange, which ignores views other than the current one and does
    // nothing without a panel.
    m_currentView = view;
    selectionDidChange(view);
    // A panel already open just changes its content; the signal marks real changes of visibility.
    if (!m_panel->isVisible()) {
        m_panel->show();
        emit panelVisibilityChanged(true);
    }
}

void QuickLookController::closePanel()
{
    if (!m_panel || !m_panel->isVisible()) return;
    m_panel->hide();
    emit panelVisibilityChanged(false);
}

void QuickLookController::togglePanel(QWidget* view)
{
    if (isPanelOpen())
        closePanel();
    else
        openPanel(view);
}

bool QuickLookController::isPanelOpen() const
{
    return m_panel && m_panel->isVisible();
}

QWidget* QuickLookController::panel() const
{
    return m_panel;
}

void QuickLookController::selectionDidChange(QWidget* view)
{
    if (view != m_currentView || !m_panel) return;
    QuickLookSource* source = nullptr;
    for (const Registration& r : m_views)
        if (r.view == view) source = r.source;
    // A view that is no longer registered has no source, which empties the preview.
    m_urls = source ? source->quickLookURLs(view) : QList<QUrl>();
    m_index = m_urls.isEmpty() ? -1 : 0;
    showCurrent();
}

void QuickLookController::setCurrentPreviewIndex(int index)
{
    if (index < 0 || index >= m_urls.size()) return;
    m_index = index;
    showCurrent();
}

void QuickLookController::showCurrent()
{
    if (!m_preview) return;
    // An index of -1 stands for no file and gives an empty URL, which blanks the preview.
    const QUrl url = m_index >= 0 ? m_urls.value(m_index) : QUrl();
    m_preview->setURL(url);
    // The position is counted from 1, so index 0 of 3 files reads "1 of 3"; a single file gets no
    // count.
    m_caption->setText(m_urls.size() > 1
                           ? tr("%1 of %2").arg(m_index + 1).arg(m_urls.size())
                           : QString());
    emit previewChanged(url);
}

bool QuickLookController::isLaunchable(const QUrl& url)
{
    return platform::isLaunchableURL(url);
}

bool QuickLookController::openCurrentURL()
{
    // value() returns an empty URL for -1, so with no file the delegate isn't asked.
    const QUrl url = m_urls.value(m_index);
    if (url.isEmpty()) return false;
    // Without a delegate nothing is refused at this step.
    if (m_delegate && !m_delegate->previewPanelShouldOpenURL(url)) return false;
    return platform::openURLOutside(url);
}
