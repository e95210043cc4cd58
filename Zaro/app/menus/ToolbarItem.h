#pragma once
// One item of a window's toolbar: an action item (selector, tag, target)
// with its identifier, labels and picture, and optionally a view of its own
// (a segmented control, the search field, the view switcher) and a menu form
// (what the toolbar's overflow menu and the text-only form show).

#include "platform/gui/ActionRouter.h"

#include <QtCore/QPointer>
#include <QtCore/QSize>
#include <QtWidgets/QWidget>

class QMenu;

class ToolbarItem : public platform::ActionItem {
    Q_OBJECT
public:
    explicit ToolbarItem(const QString& identifier, QObject* parent = nullptr);
    ~ToolbarItem() override;

    QString itemIdentifier() const { return m_identifier; }
    QString label() const { return text(); }
    void setLabel(const QString& label) { setText(label); }
    QString paletteLabel() const { return m_paletteLabel; }
    void setPaletteLabel(const QString& label) { m_paletteLabel = label; }
    QString imageName() const { return m_imageName; }
    void setImageName(const QString& name);

    // The item's own view (owned by the item until a toolbar shows it).
    QWidget* view() const { return m_view; }
    void setView(QWidget* view);
    QSize minSize() const { return m_minSize; }
    QSize maxSize() const { return m_maxSize; }
    void setMinSize(const QSize& size) { m_minSize = size; }
    void setMaxSize(const QSize& size) { m_maxSize = size; }
    int visibilityPriority() const { return m_visibilityPriority; }
    void setVisibilityPriority(int priority) { m_visibilityPriority = priority; }

    // The menu form (owned by the item), or null.
    platform::ActionItem* menuFormRepresentation() const { return m_menuForm; }
    void setMenuFormRepresentation(platform::ActionItem* item);

private:
    QString m_identifier;
    QString m_paletteLabel;
    QString m_imageName;
    QPointer<QWidget> m_view;
    QSize m_minSize;
    QSize m_maxSize;
    int m_visibilityPriority = 0;
    platform::ActionItem* m_menuForm = nullptr;
};
