#pragma once
// The horizontal ruler of a text view: a scale in the chosen unit, and the
// current paragraph's indents, right margin and tab stops, which the user
// drags to change the paragraph (one undo step per drag).

#include <QtWidgets/QWidget>

class TextView;

class RulerView : public QWidget {
    Q_OBJECT
public:
    explicit RulerView(TextView* textView, QWidget* parent = nullptr);

    static QStringList unitNames();
    // Points per unit; 0 for an unknown name.
    static double pointsPerUnit(const QString& unit);
    QString measurementUnits() const { return m_unit; }
    bool setMeasurementUnits(const QString& unit);

    // The current paragraph's markers, in points from the text's left edge.
    double leftIndent() const;
    double firstLineIndent() const;
    double rightMargin() const;
    QList<double> tabStops() const;

    // The x of a position in points from the text's left edge, in the
    // ruler's coordinates, and back.
    double xForPosition(double points) const;
    double positionForX(double x) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum Marker { None, Left, First, Right };
    Marker markerAt(const QPoint& point) const;
    void moveMarker(Marker marker, double points);

    TextView* m_textView;
    QString m_unit;
    Marker m_dragging = None;
    bool m_editBlockOpen = false;
};
