/*
 * Runs one progress at a time for work on the main thread and lets the event loop turn between its
 * steps. m_depth counts nested begins: the first sets up m_state and the last end clears it, while
 * the begins between only join. Steps change m_state and go through draw(), which shows or updates
 * the view and then calls pumpEvents(). A cancel() arriving during that call only sets a flag,
 * which the step returns to the working loop.
 */
#include "Zaro/gui/ZaroProgressHandler.h"

#include "Zaro/gui/ProgressWindow.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

ZaroProgressHandler::ZaroProgressHandler(std::unique_ptr<ProgressView> view,
                                         platform::Clock* clock)
    : m_view(std::move(view)), m_clock(clock ? clock : platform::Clock::system())
{
}

ZaroProgressHandler::~ZaroProgressHandler()
{
    // Only the registered handler takes itself out, so that destroying another one leaves the
    // registration alone.
    if (platform::progressQueries() == this) platform::setProgressQueries(nullptr);
}

ZaroProgressHandler& ZaroProgressHandler::sharedInstance()
{
    static ZaroProgressHandler* shared = [] {
        auto window = std::make_unique<ProgressWindow>();
        // The window and the handler need each other: the pointer is kept because ownership moves
        // into the handler, and the window learns its handler afterwards.
        ProgressWindow* w = window.get();
        auto* handler = new ZaroProgressHandler(std::move(window)); // for the process
        w->setHandler(handler);
        platform::setProgressQueries(handler);
        return handler;
    }();
    return *shared;
}

void ZaroProgressHandler::beginProgress(const QString& title, int steps, bool cancel, bool show,
                                        bool events)
{
    // The arguments of a nested begin are dropped, but it still counts and needs its own
    // endProgress().
    if (m_depth++ > 0) return; // joins the running progress
    m_state = ProgressState{title, QString(), steps, 0, cancel, false};
    m_events = events;
    m_show = show;
    m_beganAt = m_clock->now();
    // So far back that the first stepProgressEveryInterval() draws whatever its interval.
    m_lastDraw = -1e300;
    emit progressBegan();
    if (m_show && m_view) m_view->showProgress(m_state);
    pumpEvents();
}

void ZaroProgressHandler::resetProgress(const QString& title, int steps, bool cancel)
{
    // Depth and start time stay, so the show delay still counts from the first begin.
    if (m_depth == 0) return;
    m_state.title = title;
    m_state.steps = steps;
    m_state.value = 0;
    m_state.cancel = cancel;
    m_state.cancelled = false;
    m_state.info.clear();
    draw(true);
}

void ZaroProgressHandler::endProgress()
{
    // Checked before the decrement: a depth of -1 would make the next begin end at 0, and a
    // running progress would look idle.
    if (m_depth == 0) {
        platform::log(QStringLiteral("endProgress without a running progress"));
        return;
    }
    if (--m_depth > 0) return;
    if (m_view) m_view->hideProgress();
    m_state = ProgressState{};
    m_events = m_show = false;
    emit progressEnded();
}

void ZaroProgressHandler::setInfo(const QString& info)
{
    if (m_depth == 0) return;
    m_state.info = info;
    draw(false);
}

void ZaroProgressHandler::showInfo()
{
    if (m_depth > 0) draw(true);
}

bool ZaroProgressHandler::stepProgress(const QString& info, bool displayImmediately)
{
    if (m_depth == 0) return true;
    // With 3 steps the value goes 1, 2, 3 and stays there; with steps at 0 or less it keeps
    // counting.
    if (m_state.steps <= 0 || m_state.value < m_state.steps) ++m_state.value;
    // An empty string that is not null clears the line.
    if (!info.isNull()) m_state.info = info;
    draw(displayImmediately);
    // Read after draw(), because the cancel may have come in while it ran events.
    return !m_state.cancelled;
}

bool ZaroProgressHandler::stepProgressEveryInterval(const QString& info, double interval)
{
    if (m_depth == 0) return true;
    if (m_state.steps <= 0 || m_state.value < m_state.steps) ++m_state.value;
    if (!info.isNull()) m_state.info = info;
    // With an interval of 0.5 and the last draw at 10.0, a step at 10.3 only runs events and one
    // at 10.5 draws.
    if (m_clock->now() - m_lastDraw >= interval)
        draw(false);
    else
        pumpEvents();
    return !m_state.cancelled;
}

void ZaroProgressHandler::cancel()
{
    if (m_depth == 0 || !m_state.cancel) return;
    m_state.cancelled = true;
    // Goes to the view directly, since draw() would run the event loop again.
    if (m_view && m_view->isProgressVisible()) m_view->updateProgress(m_state, false);
}

void ZaroProgressHandler::draw(bool immediately)
{
    const double now = m_clock->now();
    if (m_view) {
        // The delay is tested only when something draws. Begun at 100.0, a step at 100.4 stays
        // hidden and one at 101.0 shows the panel; m_show then keeps this from happening twice.
        if (!m_view->isProgressVisible() && !m_show && now - m_beganAt >= kShowDelay) {
            m_show = true;
            m_view->showProgress(m_state);
        }
        if (m_view->isProgressVisible()) m_view->updateProgress(m_state, immediately);
    }
    m_lastDraw = now;
    pumpEvents();
}

void ZaroProgressHandler::pumpEvents()
{
    if (!QCoreApplication::instance()) return;
    // Excluded input is not lost; Qt keeps it for a later pass that allows it.
    QCoreApplication::processEvents(m_events ? QEventLoop::AllEvents
                                             : QEventLoop::ExcludeUserInputEvents);
}

void ZaroProgressHandler::Indicator::stepProgress(const QString& info)
{
    // Changes the text only; the step value does not advance.
    if (!info.isEmpty()) m_handler.setInfo(info);
}

bool ZaroProgressHandler::removeFileAtPath(const QString& path, const QString& title,
                                           ZaroProgressHandler* handler)
{
    if (path.isEmpty()) return false;
    ZaroProgressHandler& progress = handler ? *handler : sharedInstance();
    progress.beginProgress(title, -1, false, false, false);
    const QFileInfo info(path);
    bool removed;
    // isDir() follows links, so a link to a folder is excluded here; otherwise the contents of its
    // target would be deleted.
    if (info.isDir() && !info.isSymLink()) {
        removed = QDir(path).removeRecursively();
    } else if (info.exists() || info.isSymLink()) {
        removed = platform::FileSystem::remove(path);
    } else {
        removed = false;
    }
    if (!removed) platform::log(QStringLiteral("Could not remove %1").arg(path));
    // Each outcome comes through here, which balances the begin above.
    progress.endProgress();
    return removed;
}
