#pragma once
// ColumnBrowserView: draws a ColumnBrowser as a row of list columns (icon,
// title, the optional state strip) with the preview of a selected document
// at the end, and turns clicks and arrow keys into row selections.

#include "Zaro/browser/ColumnBrowser.h"

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

class ColumnBrowserView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 20;

    explicit ColumnBrowserView(QWidget* parent = nullptr);
    ColumnBrowser& browser() { return m_browser; }
    void setRoot(ManagerItem* root);
    // The width of each column, sized to fit its titles.
    double columnWidth(int column) const;
    QRectF columnRect(int column) const;
    QSize sizeHint() const override;

signals:
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void drawList(QPainter& painter, int column, const QRectF& rect);
    void drawPreview(QPainter& painter, KRecord* record, const QRectF& rect);
    void changed();

    ColumnBrowser m_browser;
    QHash<KRecord*, QImage> m_previews;
};
