#include "Zaro/app/menus/ToolbarItem.h"

#include "platform/gui/Artwork.h"

ToolbarItem::ToolbarItem(const QString& identifier, QObject* parent)
    : platform::ActionItem(parent), m_identifier(identifier)
{
    setOrigin(platform::ActionOrigin::Toolbar);
    // Plug-in items are found again by it.
    setObjectName(identifier);
}

ToolbarItem::~ToolbarItem()
{
    // Own views only: a borrowed view (the window's search field) has its
    // window as parent again once no toolbar shows it.
    if (m_view && (!m_view->parent() || m_view->parent() == this))
        delete m_view;
    delete m_menuForm;
}

void ToolbarItem::setImageName(const QString& name)
{
    m_imageName = name;
    setIcon(name.isEmpty() ? QIcon() : platform::iconNamed(name));
}

void ToolbarItem::setView(QWidget* view)
{
    if (m_view == view)
        return;
    if (m_view && !m_view->parent())
        delete m_view;
    m_view = view;
}

void ToolbarItem::setMenuFormRepresentation(platform::ActionItem* item)
{
    if (item == m_menuForm)
        return;
    delete m_menuForm;
    m_menuForm = item;
    if (item)
        item->setParent(nullptr);
}
