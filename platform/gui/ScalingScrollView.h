#pragma once
// The scroll view of a text view: it scrolls the view (which is as tall as
// its scaled document), shows the horizontal ruler above it, and keeps the
// background, border and scrolling settings of the tab's scroll view.
//
// Ruler units are "Points", "Inches", "Centimeters" or "Picas".

#include <QtCore/QPointer>
#include <QtWidgets/QScrollArea>

class TextView;
class RulerView;

class ScalingScrollView : public QScrollArea {
    Q_OBJECT
public:
    // With a text view of its own unless one is given.
    explicit ScalingScrollView(QWidget* parent = nullptr, TextView* textView = nullptr);
    ~ScalingScrollView() override;

    TextView* textView() const { return m_textView; }

    double scalePercent() const;
    void setScalePercent(double percent);

    RulerView* horizontalRuler() const { return m_ruler; }
    bool rulersVisible() const { return m_rulersVisible; }
    void setRulersVisible(bool visible);
    QString rulerUnits() const;
    // Sets the unit of the rulers, only when it differs; unknown units are
    // refused with a log line.
    bool setMeasurementUnits(const QString& unit);

    QColor backgroundColor() const;
    void setBackgroundColor(const QColor& color);
    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool draws);
    // 0 none, 1 line, 2 bezel, 3 groove.
    int borderType() const { return m_borderType; }
    void setBorderType(int type);
    bool hasHorizontalScroller() const;
    bool hasVerticalScroller() const;
    void setHasHorizontalScroller(bool has);
    void setHasVerticalScroller(bool has);
    void setAutohidesScrollers(bool autohides);

    // Scrolling moves smoothly (an animation of the scroll bars) when on.
    bool canAnimateScrolls() const { return m_animate; }
    void setCanAnimateScrolls(bool animate) { m_animate = animate; }
    // Scrolls the view's point (in the text view's coordinates) to the top.
    void scrollToPoint(const QPoint& point);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void layoutRuler();

    TextView* m_textView;
    RulerView* m_ruler;
    bool m_rulersVisible = false;
    bool m_drawsBackground = true;
    int m_borderType = 0;
    bool m_animate = false;
    bool m_hasHorizontal = false;
    bool m_hasVertical = true;
};
