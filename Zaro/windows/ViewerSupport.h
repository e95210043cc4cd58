#pragma once
// What the picture, movie and PDF viewers ask of the document window that
// shows them. The window's own commands (zoom, see-also, titles) are reached
// by their selectors through the action router; these answers come from the
// tab until the window answers them itself.

class QMenu;
class QPoint;
class QWidget;
class ZaroTab;
class ZaroWindow;

namespace viewers {

// YES when the tab's database may not be changed: no database, a read-only
// database, or a tab that shows read-only.
bool windowIsReadOnly(const ZaroTab* tab);
bool windowIsFullScreen(const ZaroTab* tab);
// The window looks up words in its see-also drawer (it answers "topic:")
// and is not in full screen.
bool windowCanUseSeeDrawer(const ZaroWindow* window, const ZaroTab* tab);
// Pops the menu up for view at a global position, validated, and deletes it
// when it closes.
void popUpMenu(QMenu* menu, QWidget* view, const QPoint& globalPosition);

} // namespace viewers
