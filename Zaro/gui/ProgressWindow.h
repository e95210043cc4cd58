#pragma once
// The progress panel's window: the operation's title in bold, the item
// being handled below it (shortened in the middle when long), the bar
// (busy for open-ended work) and a Cancel button when the work can stop.
// Application-modal, so nothing else takes input while it is shown.

#include "Zaro/gui/ZaroProgressHandler.h"

#include <QtWidgets/QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class ProgressWindow : public QDialog, public ProgressView {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;

    explicit ProgressWindow(QWidget* parent = nullptr);
    ~ProgressWindow() override;

    // Cancel calls handler->cancel().
    void setHandler(ZaroProgressHandler* handler) { m_handler = handler; }

    void showProgress(const ProgressState& state) override;
    void updateProgress(const ProgressState& state, bool immediately) override;
    void hideProgress() override;
    bool isProgressVisible() const override { return isVisible(); }

    QLabel* titleLabel() const { return m_title; }
    QLabel* infoLabel() const { return m_info; }
    QProgressBar* bar() const { return m_bar; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    // Escape and closing the window cancel, as the button does, when the
    // work can stop; otherwise they are ignored.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void apply(const ProgressState& state);

    ZaroProgressHandler* m_handler = nullptr;
    QLabel* m_title;
    QLabel* m_info;
    QProgressBar* m_bar;
    QPushButton* m_cancel;
    QString m_fullInfo;
};
