#pragma once
// A drawer: a pane that slides out of an edge of its window (a dock widget
// of the window), opened and closed by the program or the user, with its
// content size and open state remembered under an autosave name
// ("<name>/DrawerSize", "<name>/DrawerOpen").
//
// States keep the platform's numbers: 0 closed, 1 opening, 2 open, 3
// closing; the drawer opens and closes at once, so 1 and 3 pass in
// between.

#include <QtWidgets/QDockWidget>

class QMainWindow;

class NSDrawerExtended : public QDockWidget {
    Q_OBJECT
public:
    enum State { Closed = 0, Opening = 1, Open = 2, Closing = 3 };

    explicit NSDrawerExtended(QMainWindow* parentWindow = nullptr, Qt::DockWidgetArea edge = Qt::RightDockWidgetArea);

    QMainWindow* parentWindow() const { return m_window; }
    void setParentWindow(QMainWindow* window);
    Qt::DockWidgetArea preferredEdge() const { return m_edge; }
    void setPreferredEdge(Qt::DockWidgetArea edge) { m_edge = edge; }

    QWidget* contentView() const { return widget(); }
    void setContentView(QWidget* view) { setWidget(view); }
    QSize contentSize() const;
    void setContentSize(const QSize& size);

    int state() const { return m_state; }
    bool isOpen() const { return m_state == Open; }
    void open();
    void close();
    void toggle();

    // The close box in the drawer's title.
    void addCloseButton();
    // Size and open state are saved under the name from now on, and the
    // saved ones taken now.
    void setAutosaveName(const QString& name);
    QString autosaveName() const { return m_autosaveName; }
    // Whether the drawer was open when last saved.
    bool savedOpenState() const;

signals:
    void drawerWillOpen();
    void drawerDidOpen();
    void drawerWillClose();
    void drawerDidClose();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void visibilityChangedByUser(bool visible);
    void save() const;

    QMainWindow* m_window = nullptr;
    Qt::DockWidgetArea m_edge;
    int m_state = Closed;
    bool m_changing = false;
    QString m_autosaveName;
};
