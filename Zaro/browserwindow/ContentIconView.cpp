/*
 * Shows a group's children as icons inside a scroll area, and gives the tab class its factories
 * for the icon view and the cover flow. showNode builds a new item tree from the group, hands its
 * root to the matrix and then loads the selection. The matrix only borrows that tree, so both
 * showNode and the destructor take the root out of the matrix before the tree goes.
 */
#include "Zaro/browserwindow/ContentIconView.h"

#include "Zaro/browserwindow/ContentsBrowser.h"
#include "platform/gui/ViewExtensions.h"

#include "Zaro/browser/views/CoverFlowView.h"

#include "Zaro/browser/ManagerItem.h"
#include "Zaro/browser/views/ThumbnailMatrix.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/windows/ZaroWindowServices.h"

#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

ContentIconView::ContentIconView(QWidget* parent)
{
    m_scroll = new QScrollArea(parent);
    m_scroll->setObjectName(QStringLiteral("contentIconView"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_matrix = new ThumbnailMatrix;
    m_scroll->setWidget(m_matrix);
}

ContentIconView::~ContentIconView()
{
    // The page may stay a moment longer than the tree it shows.
    if (m_matrix) m_matrix->setRoot(nullptr);
}

QWidget* ContentIconView::widget() { return m_scroll; }

void ContentIconView::showNode(KRecord* group, const QList<KRecord*>& selection)
{
    if (!m_matrix) return;
    // The assignment below destroys the old item tree, so the matrix has to drop its root first; a
    // null group leaves it without one.
    m_matrix->setRoot(nullptr);
    m_root = group ? std::make_unique<ManagerItem>(group, nullptr) : nullptr;
    m_matrix->setRoot(m_root.get());
    m_matrix->reloadAll(selection, {});
    // Inside the browser window the icons open the window's record menu.
    if (auto* browser = qobject_cast<ContentsBrowser*>(m_matrix->window()))
        platform::setViewMenu(m_matrix, browser->actionMenu());
}

void ContentIconView::scrollToTop()
{
    if (m_scroll) m_scroll->verticalScrollBar()->setValue(0);
}

void ContentIconView::installAsDefault()
{
    static bool installed = false;
    if (installed) return;
    installed = true;
    ZaroTab::setIconViewFactory([](QWidget* parent) -> ZaroIconView* { return new ContentIconView(parent); });
    // And as a cover flow, whose double click opens the record it shows.
    struct Flow : ZaroFlowView {
        explicit Flow(QWidget* parent) : view(new CoverFlowView(parent))
        {
            // The view is sender and context at once, so the connection ends with it, and the
            // lambda holds nothing of the Flow object.
            QObject::connect(view, &CoverFlowView::doubleClicked, view, [](KRecord* record) {
                ZaroWindowServices::shared()->openRecord(record);
            });
        }
        QWidget* widget() override { return view; }
        void setRoot(ManagerItem* root) override { view->setRoot(root); }
        CoverFlowView* view;
    };
    ZaroTab::setFlowViewFactory([](QWidget* parent) -> ZaroFlowView* { return new Flow(parent); });
}
