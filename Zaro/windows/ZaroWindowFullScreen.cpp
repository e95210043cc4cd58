// Full screen: the window shows its tab view alone over the whole screen,
// without toolbar, bars or drawers; each tab changes its views for it and
// restores them afterwards.
#include "Zaro/windows/FullScreenBackground.h"
#include "Zaro/windows/ZaroWindow.h"
#include "platform/DelayedPerform.h"
#include "platform/gui/ExposeToolTip.h"
#include "platform/gui/Keys.h"
#include "platform/gui/NSDrawerExtended.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QVBoxLayout>

bool ZaroWindow::canEnterFullScreenView() const
{
    ZaroTab* tab = currentZaroTab();
    return tabs().size() > 1 || (tab && !tab->isEmpty());
}

QRect ZaroWindow::fullScreenFrame() const
{
    if (!_testScreenFrame.isNull()) return _testScreenFrame;
    QScreen* screen = this->screen();
    return screen ? screen->geometry() : QRect(0, 0, 1280, 800);
}

void ZaroWindow::fullScreen(QObject* sender)
{
    (void)sender;
    if (_isFullScreen)
        leaveFullScreenView();
    else if (!enterFullScreenView())
        beep();
}

bool ZaroWindow::leaveFullScreenViewIfNecessary()
{
    if (!_isFullScreen) return false;
    leaveFullScreenView();
    return true;
}

bool ZaroWindow::enterFullScreenView()
{
    if (_isFullScreen || !canEnterFullScreenView() || !tabView()) return false;
    const QRect screen = fullScreenFrame();
    TabView* tabs = tabView();
    _oldSuperView = tabs->parentWidget();
    _oldContentView = centralWidget();
    _oldWindowFrame = geometry();
    _oldViewFrame = tabs->geometry();
    // Where the tab view goes back to: its place in the layout or splitter
    // of its superview.
    _oldViewIndex = -1;
    if (auto* splitter = qobject_cast<QSplitter*>(_oldSuperView.data()))
        _oldViewIndex = splitter->indexOf(tabs);
    else if (_oldSuperView && _oldSuperView->layout())
        _oldViewIndex = _oldSuperView->layout()->indexOf(tabs);

    closeDrawers();
    _isFullScreen = true;
    _hiddenForFullScreen.clear();
    for (QToolBar* toolbar : findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) {
        if (!toolbar->isVisible()) continue;
        if (!_oldToolbar) _oldToolbar = toolbar;
        _hiddenForFullScreen << toolbar;
        toolbar->hide();
    }
    // The screen is the tab view's alone; the window's keys still leave it
    // (checkKeyEvent), as a hidden menu bar's keys do nothing.
    if (QWidget* bar = menuWidget(); bar && !bar->isHidden()) {
        _hiddenForFullScreen << bar;
        bar->hide();
    }

    // The tab view alone becomes the window's content.
    if (_oldSuperView && _oldSuperView->layout()) _oldSuperView->layout()->removeWidget(tabs);
    QWidget* content = takeCentralWidget();
    if (content) content->hide();
    setCentralWidget(tabs);
    tabs->show();
    if (isVisible() && _testScreenFrame.isNull()) setFullScreen(true);
    setGeometry(screen);
    tabs->resize(screen.size());

    for (ZaroTab* tab : zaroTabs())
        tab->setFullScreenView();
    // Narrowed columns centre themselves once the tab view has its place.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (FullScreenBackground* background : tabs->findChildren<FullScreenBackground*>())
        background->layoutColumn();
    makeCurrentTabViewFirstResponder();
    return true;
}

void ZaroWindow::leaveFullScreenView()
{
    if (!_isFullScreen) return;
    ExposeToolTip::closeExposeToolTip();
    _isFullScreen = false;
    for (const QPointer<QWidget>& each : _hiddenForFullScreen)
        if (each) each->show();
    _hiddenForFullScreen.clear();
    if (isFullScreenWindow()) setFullScreen(false);
    setGeometry(_oldWindowFrame);

    TabView* tabs = tabView();
    takeCentralWidget(); // the tab view; it goes back below the bars
    if (_oldContentView) {
        setCentralWidget(_oldContentView);
        _oldContentView->show();
    }
    if (tabs && _oldSuperView) {
        if (auto* splitter = qobject_cast<QSplitter*>(_oldSuperView.data())) {
            splitter->insertWidget(qMax(0, _oldViewIndex), tabs);
        } else if (auto* box = qobject_cast<QBoxLayout*>(_oldSuperView->layout())) {
            box->insertWidget(_oldViewIndex >= 0 ? qMin(_oldViewIndex, box->count()) : box->count(), tabs, 1);
        } else {
            tabs->setParent(_oldSuperView);
            if (_oldSuperView->layout()) _oldSuperView->layout()->addWidget(tabs);
            else tabs->setGeometry(_oldViewFrame);
        }
        tabs->show();
    }
    for (ZaroTab* tab : zaroTabs())
        tab->resetFullScreenView();
    makeCurrentTabViewFirstResponder();
    _oldToolbar = nullptr;
    _oldSuperView = nullptr;
    _oldContentView = nullptr;
    setTitleInfo();
}

bool ZaroWindow::checkKeyEvent(QKeyEvent* event)
{
    // Escape, and the full-screen key itself, leave full screen whatever
    // view has the focus.
    if (_isFullScreen && event && platform::standardModifierFlags(event) == 0 &&
        (event->key() == Qt::Key_Escape || event->key() == Qt::Key_F11)) {
        leaveFullScreenView();
        return true;
    }
    return TabWindow::checkKeyEvent(event);
}

void ZaroWindow::makeCurrentTabViewFirstResponder()
{
    platform::DelayedPerform::shared().schedule(this, QStringLiteral("makeCurrentTabViewFirstResponder"),
                                                0.01, [this] {
                                                    ZaroTab* tab = currentZaroTab();
                                                    QWidget* view = tab ? tab->responderView() : nullptr;
                                                    if (view) view->setFocus(Qt::OtherFocusReason);
                                                });
}
