#pragma once
// The icon view the content pane's tab shows for a group: the group's
// children in a ThumbnailMatrix. The tab owns this object and the view's
// page; the group's item tree lives here.

#include "Zaro/browser/views/ThumbnailMatrix.h"
#include "Zaro/windows/ZaroTab.h"

#include <QtCore/QPointer>

#include <memory>

class ManagerItem;
class QScrollArea;

class ContentIconView : public ZaroIconView {
public:
    explicit ContentIconView(QWidget* parent = nullptr);
    ~ContentIconView() override;

    QWidget* widget() override;
    void showNode(KRecord* group, const QList<KRecord*>& selection) override;
    void scrollToTop() override;
    ThumbnailMatrix* matrix() const { return m_matrix; }

    // Makes tabs build this view for groups (once per process).
    static void installAsDefault();

private:
    QPointer<QScrollArea> m_scroll;
    QPointer<ThumbnailMatrix> m_matrix;
    std::unique_ptr<ManagerItem> m_root;
};
