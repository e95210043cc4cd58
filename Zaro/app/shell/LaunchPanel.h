#pragma once
// The panel shown while the program starts: its name and version, what it
// is doing ("Loading plugins...", "Initializing & Verifying...") and a bar
// that the opening of the default database advances.

#include "Zaro/database/ProgressHandler.h"

#include <QtWidgets/QWidget>

class QLabel;
class QProgressBar;

class LaunchPanel : public QWidget, public ProgressHandler {
    Q_OBJECT
public:
    explicit LaunchPanel(const QString& version, QWidget* parent = nullptr);
    ~LaunchPanel() override;

    QString infoText() const;
    // Shows the text and draws it at once.
    void setInfoText(const QString& text);
    QProgressBar* progressIndicator() const { return m_bar; }

    // The opening's progress drives the bar; it cannot be cancelled.
    bool isProgressStarted() const override { return m_depth > 0; }
    void beginProgress(const QString& title, int steps, bool cancel, bool show,
                       bool events) override;
    void resetProgress(const QString& title, int steps, bool cancel) override;
    void endProgress() override;
    void setInfo(const QString& info) override;
    using ProgressHandler::setInfo;
    bool stepProgress(const QString& info, bool displayImmediately) override;

private:
    QLabel* m_info = nullptr;
    QProgressBar* m_bar = nullptr;
    int m_depth = 0;
};
