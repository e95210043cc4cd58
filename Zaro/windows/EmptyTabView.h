#pragma once
// The placeholder a tab shows when it has nothing to show, or a selection of
// several records: one grey bold 24-point message in its middle, on one
// line, or broken into lines no wider than the view when wrapping is on.

#include <QtGui/QFont>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

class EmptyTabView : public QWidget {
    Q_OBJECT
public:
    struct Attributes {
        QFont font;
        QColor color;
        Qt::Alignment alignment;
    };
    // The shared text attributes (also used for empty lists).
    static const Attributes& attributes();

    explicit EmptyTabView(QWidget* parent = nullptr);
    ~EmptyTabView() override;

    // Null for none.
    QString message() const { return m_msg; }
    bool wraps() const { return m_wrap; }
    // YES when the message changed (and the view will redraw); the same
    // message again changes nothing, whatever the wrapping flag says.
    bool setMessage(const QString& message, bool wrap);

    // The size of the one-line message, rounded up; empty while wrapping.
    QSize messageSize() const { return m_attrStrSize; }
    // The rectangle the message is drawn in for the current size.
    QRect messageRect() const;
    // The lines the message is drawn as at the current width.
    QStringList lines() const;

    // Break text into lines no wider than width with the shared font.
    static QStringList wrappedLines(const QString& text, int width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_msg;
    bool m_hasMsg = false;
    bool m_wrap = false;
    QSize m_attrStrSize;
};
