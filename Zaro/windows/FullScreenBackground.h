#pragma once
// The black container of a narrowed text column in full screen: it fills
// itself with black and keeps its one child at a fraction of its width,
// centred on the screen.

#include <QtWidgets/QWidget>

class FullScreenBackground : public QWidget {
    Q_OBJECT
public:
    explicit FullScreenBackground(QWidget* parent = nullptr);

    // The wrapped view and the width factor it keeps.
    void setColumnView(QWidget* view, double factor);
    QWidget* columnView() const { return m_view; }
    double factor() const { return m_factor; }
    void layoutColumn();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* m_view = nullptr;
    double m_factor = 1.0;
};
