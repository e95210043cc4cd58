/*
 * Stores window frames in the user defaults, brings windows back onto a screen, and forwards
 * translations and help pages. Frames are kept as Qt's saveGeometry bytes under a key made from
 * the window's name, so saving and restoring must use the same name. A null window or an empty
 * name makes these functions do nothing.
 */
#include "Zaro/app/panels/PanelSupport.h"
#include "Zaro/gui/HelpPages.h"

#include "Classes/files/BundleExtensions.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/gui/Keys.h"
#include "platform/gui/WindowSettings.h"

#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QUrl>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace panels {

QString localized(const char* table, const QString& text)
{
    return platform::localizedString(table, text);
}

bool restoreFrame(QWidget* window, const QString& name)
{
    if (!window || name.isEmpty()) return false;
    const QByteArray saved =
        platform::UserDefaults::standardUserDefaults().dataForKey(platform::geometryKey(name));
    if (saved.isEmpty()) return false;
    // Qt checks the bytes itself and returns false when it cannot read them; the caller then falls
    // back to its own default size.
    if (!window->restoreGeometry(saved)) {
        platform::log(QStringLiteral("The saved frame of %1 is damaged").arg(name));
        return false;
    }
    return true;
}

void saveFrame(const QWidget* window, const QString& name)
{
    if (!window || name.isEmpty()) return;
    platform::UserDefaults::standardUserDefaults().setObject(window->saveGeometry(),
                                                             platform::geometryKey(name));
}

bool hasSavedFrame(const QString& name)
{
    return !name.isEmpty() && !platform::UserDefaults::standardUserDefaults()
                                   .dataForKey(platform::geometryKey(name))
                                   .isEmpty();
}

void keepOnScreen(QWidget* window)
{
    if (!window) return;
    QRect frame = window->frameGeometry();
    // No screen is found when the frame's centre lies off every screen, for example after a
    // monitor was unplugged.
    QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen) screen = window->screen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // The frame's share beyond the window's own size (title bar, borders).
    const QSize chrome = frame.size() - window->size();
    if (frame.width() > area.width() || frame.height() > area.height()) {
        window->resize(std::min(window->width(), area.width() - chrome.width()),
                       std::min(window->height(), area.height() - chrome.height()));
        frame = window->frameGeometry();
    }
    QPoint corner = frame.topLeft();
    // QRect::right() is left + width - 1, hence the + 1. On an area from 0 with width 1920, a
    // frame 500 wide may start at 1919 + 1 - 500 = 1420 at most.
    corner.setX(std::clamp(corner.x(), area.left(), area.right() + 1 - frame.width()));
    corner.setY(std::clamp(corner.y(), area.top(), area.bottom() + 1 - frame.height()));
    if (corner != frame.topLeft()) window->move(corner);
}

// The leading :: picks the global function; without it this one would call itself without end.
void showHelpAnchor(const QString& anchor) { ::showHelpAnchor(anchor); }

} // namespace panels
