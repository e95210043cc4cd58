#pragma once
// The one progress panel of the program: long work on the main thread
// begins it, steps it and ends it; menus, toolbars and drops ask it whether
// the interface is blocked.
//
// One progress at a time. A begin while one runs joins it (the running
// title and bar stay) and its end only balances that begin, so nested work
// can neither close the panel under its caller nor leave it open. Steps
// answer NO once the user pressed Cancel (the database's convention: loops
// go on while the answer is YES); shouldStopProgress() says the same the
// other way round.
//
// The panel is drawn by a view: the window of ProgressWindow.h, or none
// (headless). A progress begun with show NO appears only when the work
// lasts longer than kShowDelay. Each step lets the event loop run, user
// input only when the progress was begun with events YES, so that the
// Cancel button works while everything else stays blocked.

#include "Zaro/database/ProgressHandler.h"
#include "frameworks/kernel/Kernel.h"
#include "platform/Clock.h"
#include "platform/gui/ProgressQueries.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>

// What the panel shows.
struct ProgressState {
    QString title;
    QString info;
    int steps = 0; // <= 0: open-ended
    int value = 0;
    bool cancel = false; // a Cancel button
    bool cancelled = false;
};

class ProgressView {
public:
    virtual ~ProgressView() = default;
    virtual void showProgress(const ProgressState& state) = 0;
    // Redraws with the state; immediately: before returning.
    virtual void updateProgress(const ProgressState& state, bool immediately) = 0;
    virtual void hideProgress() = 0;
    virtual bool isProgressVisible() const = 0;
};

class ZaroProgressHandler : public QObject,
                            public ProgressHandler,
                            public platform::ProgressQueries {
    Q_OBJECT
public:
    // Seconds a progress begun with show NO waits before it appears.
    static constexpr double kShowDelay = 1.0;

    // view null: headless. clock null: the system clock.
    explicit ZaroProgressHandler(std::unique_ptr<ProgressView> view,
                                 platform::Clock* clock = nullptr);
    ~ZaroProgressHandler() override;

    // The program's panel with its window, answering the window layer's
    // questions; made on first use, never freed.
    static ZaroProgressHandler& sharedInstance();

    // --- Questions ----------------------------------------------------------------------
    bool isProgressStarted() const override { return m_depth > 0; }
    // Every running progress blocks the interface: its work runs on the main
    // thread and lets the event loop turn between steps.
    bool isInterfaceBlocked() const override { return m_depth > 0; }
    bool shouldStopProgress() const { return m_depth > 0 && m_state.cancelled; }

    // --- The progress ---------------------------------------------------------------------
    void beginProgress(const QString& title, int steps, bool cancel, bool show,
                       bool events) override;
    void resetProgress(const QString& title, int steps, bool cancel) override;
    // Once for each begin, on failure and cancel too; extra ends are ignored.
    void endProgress() override;
    void setInfo(const QString& info) override;
    using ProgressHandler::setInfo;
    QString info() const { return m_state.info; }
    // Draws the info line now.
    void showInfo();
    // One step with its text (null keeps the line); YES to go on.
    bool stepProgress(const QString& info, bool displayImmediately) override;
    // The same, redrawn at most once per interval seconds.
    bool stepProgressEveryInterval(const QString& info, double interval);
    // What the Cancel button does.
    void cancel();

    int progressValue() const { return m_state.value; }
    const ProgressState& state() const { return m_state; }
    bool isProgressVisible() const { return m_view && m_view->isProgressVisible(); }
    ProgressView* view() const { return m_view.get(); }
    // Handed to the storage kernel's long operations: each of its steps
    // becomes the info line.
    kernel::Progress* indicator() { return &m_indicator; }

    // Removes a file or folder (its contents first) while the panel shows
    // title; joins a running progress. NO when something stayed.
    static bool removeFileAtPath(const QString& path, const QString& title,
                                 ZaroProgressHandler* handler = nullptr);

signals:
    void progressBegan();
    void progressEnded();

private:
    class Indicator : public kernel::Progress {
    public:
        explicit Indicator(ZaroProgressHandler& handler) : m_handler(handler) {}
        void stepProgress(const QString& info) override;

    private:
        ZaroProgressHandler& m_handler;
    };

    // Shows the panel when its delay has passed, redraws, lets events run.
    void draw(bool immediately);
    void pumpEvents();

    std::unique_ptr<ProgressView> m_view;
    platform::Clock* m_clock;
    Indicator m_indicator{*this};
    ProgressState m_state;
    int m_depth = 0;
    bool m_events = false;
    bool m_show = false;
    double m_beganAt = 0;
    double m_lastDraw = -1e300;
};
