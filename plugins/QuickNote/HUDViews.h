#pragma once
// The take-note panel's window and views: a dark, translucent, borderless
// window that floats above the program's windows on every desktop, draws
// its own title bar and resize widget and is moved and resized by them;
// text views and fields drawn to match it.

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QWidget>

class ZRNHUDContentView;

class ZRNHUDWindow : public QWidget {
    Q_OBJECT
public:
    explicit ZRNHUDWindow(QWidget* parent = nullptr);

    ZRNHUDContentView* contentView() const { return m_content; }
    // Puts the window on every desktop of the window manager (X11 only).
    void joinAllSpaces();

protected:
    void showEvent(QShowEvent* event) override;

private:
    ZRNHUDContentView* m_content;
};

class ZRNHUDContentView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor contentColor READ contentColor WRITE setContentColor)
    Q_PROPERTY(QColor titlebarColor READ titlebarColor WRITE setTitlebarColor)
public:
    static constexpr qreal kTitlebarHeight = 19.0;
    static constexpr qreal kResizeSize = 10.0;
    static constexpr qreal kResizeInset = 2.5;
    static constexpr qreal kCornerRadius = 6.0;
    static constexpr qreal kTitleInset = 19.0;
    static constexpr qreal kColorAlpha = 0.95;

    explicit ZRNHUDContentView(QWidget* parent = nullptr);

    QColor contentColor() const { return m_contentColor; }
    // Stored with alpha 0.95; the same colour again does nothing.
    void setContentColor(const QColor& color);
    QColor titlebarColor() const { return m_titlebarColor; }
    void setTitlebarColor(const QColor& color);

    // In the view's coordinates (y downwards).
    QRectF titlebarRect() const;
    QRectF contentRect() const;
    QRectF resizeRect() const;

    // What a press at the point starts.
    enum class Tracking { None, Move, Resize };
    Tracking trackingAt(const QPointF& point) const;
    // The window frame after the mouse moved by offset from where tracking
    // began with the frame start: a move keeps the size; a resize moves the
    // bottom-right corner, keeping the top edge, within minimum and maximum.
    static QRect trackedFrame(Tracking tracking, const QRect& start, const QPoint& offset,
                              const QSize& minimum, const QSize& maximum);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void drawResizeWidgetUsingRect(QPainter& painter, const QRectF& rect);

    QColor m_contentColor;
    QColor m_titlebarColor;
    Tracking m_tracking = Tracking::None;
    QPoint m_startMouse;
    QRect m_startFrame;
};

// Draws a focus ring around its text view while that has the keyboard focus.
class ZRNHUDScrollView : public QWidget {
    Q_OBJECT
public:
    explicit ZRNHUDScrollView(QWidget* parent = nullptr);
    bool subviewHasKeyboardFocus() const { return m_focus; }
    // Redisplays only on a change.
    void setSubviewHasKeyboardFocus(bool focus);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_focus = false;
};

class ZRNHUDTextView : public QTextEdit {
    Q_OBJECT
public:
    explicit ZRNHUDTextView(QWidget* parent = nullptr);
    // The enclosing focus-ring view, or null.
    ZRNHUDScrollView* scrollview() const;
    // Typographic quotes while typing.
    bool smartQuotes() const { return m_smartQuotes; }
    void setSmartQuotes(bool on) { m_smartQuotes = on; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_smartQuotes = false;
};

// The quote typed after the text before it: opening after a space, an
// opening bracket or nothing, else closing.
QChar smartQuoteFor(QChar typed, QChar before);

class ZRNHUDTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit ZRNHUDTextField(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class ZRNLineBox : public QWidget {
    Q_OBJECT
public:
    explicit ZRNLineBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
