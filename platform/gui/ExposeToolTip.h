#pragma once
// The transient tool tip of full-screen views: one short text in a large
// dark panel in the middle of a screen, gone after a delay (2.0 s where the
// windows use it) or when closed. One panel for the program.

#include <QtWidgets/QWidget>

class QLabel;
class QScreen;

namespace platform {
class Clock;
class DelayedPerform;
}

class ExposeToolTip : public QWidget {
    Q_OBJECT
public:
    static ExposeToolTip* sharedToolTip();

    // Shows text on the screen (the primary screen when null); it goes after
    // delay seconds (never by itself when delay is 0 or less). Showing again
    // replaces the text and starts the delay anew.
    static void openExposeToolTip(const QString& text, QScreen* screen, double delay);
    static void closeExposeToolTip();
    static bool isExposeToolTipOpen();

    QString text() const;
    // The clock the delay runs on (tests); null: the system's.
    void setClock(platform::Clock* clock);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ExposeToolTip();
    ~ExposeToolTip() override;

    QLabel* m_label;
    platform::DelayedPerform* m_performer;
};
