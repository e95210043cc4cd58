#pragma once
// The shared progress panel of batch operations, and the program's own
// operations on it (showProgress, hideProgress, setInfo for a database).
// ProgressDialogHandler shows it in a QProgressDialog; tests use a headless
// implementation of their own.

#include <QtCore/QString>

#include <memory>

class KBase2;
class QProgressDialog;

class ProgressHandler {
public:
    virtual ~ProgressHandler();

    // --- The panel -----------------------------------------------------------
    virtual bool isProgressStarted() const = 0;
    // events: keep processing events while the progress runs.
    virtual void beginProgress(const QString& title, int steps, bool cancel, bool show,
                               bool events) = 0;
    virtual void resetProgress(const QString& title, int steps, bool cancel) = 0;
    virtual void endProgress() = 0;
    virtual void setInfo(const QString& info) = 0;
    // One step with the item's text shown (at once, or when the panel next
    // draws); NO once the user cancelled.
    virtual bool stepProgress(const QString& info, bool displayImmediately);

    // --- The program's operations ----------------------------------------------
    // Begins a progress, or restarts the running one with the new title,
    // steps and cancel flag. YES.
    bool showProgress(const QString& title, int steps, bool cancel, bool show);
    void hideProgress() { endProgress(); }
    // The database is not used.
    void setInfo(const QString& info, KBase2* kbase);
    void setInfoForKBase(KBase2*) {}
    // Flushes the log window's lines.
    void didCloseProgress();
};

// The panel as a QProgressDialog (made when a progress begins).
class ProgressDialogHandler : public ProgressHandler {
public:
    ProgressDialogHandler();
    ~ProgressDialogHandler() override;

    bool isProgressStarted() const override;
    void beginProgress(const QString& title, int steps, bool cancel, bool show,
                       bool events) override;
    void resetProgress(const QString& title, int steps, bool cancel) override;
    void endProgress() override;
    void setInfo(const QString& info) override;
    using ProgressHandler::setInfo;

    // Advances the bar by one step; NO once the user cancelled.
    bool stepProgress();
    bool stepProgress(const QString& info, bool displayImmediately) override;
    bool wasCancelled() const;
    QProgressDialog* dialog() const { return m_dialog.get(); }

private:
    void configure(const QString& title, int steps, bool cancel);

    std::unique_ptr<QProgressDialog> m_dialog;
    bool m_events = false;
};
