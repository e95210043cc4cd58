/*
 * Runs a progress panel that is begun, stepped, relabelled and ended. The dialog version keeps no
 * separate running flag: a progress is running exactly while its dialog exists. The shared
 * operations are built on the virtual ones, so starting while a progress runs reuses it instead of
 * opening a second. Stepping the dialog version without a running progress changes nothing and
 * answers false, the same answer as a cancel.
 */
#include "Zaro/database/ProgressHandler.h"

#include "Zaro/database/KBaseServices.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QProgressDialog>

ProgressHandler::~ProgressHandler() = default;

bool ProgressHandler::showProgress(const QString& title, int steps, bool cancel, bool show)
{
    // The show flag reaches only a new progress; a restart does not pass it on.
    if (!isProgressStarted())
        beginProgress(title, steps, cancel, show, true);
    else
        resetProgress(title, steps, cancel);
    return true;
}

void ProgressHandler::setInfo(const QString& info, KBase2*)
{
    setInfo(info);
}

bool ProgressHandler::stepProgress(const QString& info, bool)
{
    // This version cannot report a cancel; an implementation with a Cancel button has to override
    // it.
    setInfo(info);
    return true;
}

void ProgressHandler::didCloseProgress()
{
    KBaseServices::shared()->flushLog();
}

ProgressDialogHandler::ProgressDialogHandler() = default;
ProgressDialogHandler::~ProgressDialogHandler() = default;

bool ProgressDialogHandler::isProgressStarted() const
{
    return m_dialog != nullptr;
}

void ProgressDialogHandler::configure(const QString& title, int steps, bool cancel)
{
    m_dialog->setWindowTitle(title);
    m_dialog->setLabelText(title);
    // No steps: a busy indicator.
    m_dialog->setRange(0, steps > 0 ? steps : 0);
    m_dialog->setValue(0);
    // A null text makes QProgressDialog drop its Cancel button.
    m_dialog->setCancelButtonText(cancel ? QCoreApplication::translate("Localizable", "Cancel")
                                         : QString());
}

void ProgressDialogHandler::beginProgress(const QString& title, int steps, bool cancel, bool show,
                                          bool events)
{
    m_dialog = std::make_unique<QProgressDialog>();
    // By default QProgressDialog resets and hides itself on reaching its maximum; with both off,
    // the panel stays until endProgress.
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setMinimumDuration(0);
    m_events = events;
    configure(title, steps, cancel);
    if (show) m_dialog->show();
    if (m_events) QCoreApplication::processEvents();
}

void ProgressDialogHandler::resetProgress(const QString& title, int steps, bool cancel)
{
    if (!m_dialog) return;
    configure(title, steps, cancel);
}

void ProgressDialogHandler::endProgress()
{
    m_dialog.reset();
}

void ProgressDialogHandler::setInfo(const QString& info)
{
    if (m_dialog) m_dialog->setLabelText(info);
}

bool ProgressDialogHandler::stepProgress()
{
    if (!m_dialog) return false;
    // A busy indicator (maximum 0) has no bar to move, and surplus steps stop at the end: with 3
    // steps, a fourth call leaves the value at 3.
    if (m_dialog->maximum() > 0 && m_dialog->value() < m_dialog->maximum())
        m_dialog->setValue(m_dialog->value() + 1);
    // Comes before the cancel flag is read, so that a click already waiting in the queue counts
    // for this step.
    if (m_events) QCoreApplication::processEvents();
    return !m_dialog->wasCanceled();
}

bool ProgressDialogHandler::stepProgress(const QString& info, bool displayImmediately)
{
    if (!m_dialog) return false;
    m_dialog->setLabelText(info);
    if (displayImmediately) m_dialog->repaint();
    return stepProgress();
}

bool ProgressDialogHandler::wasCancelled() const
{
    return m_dialog && m_dialog->wasCanceled();
}
