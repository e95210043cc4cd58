#pragma once
// The application's windows as the shell sees them: the ordered window
// list, the main window, and which windows show a database.
//
// Windows join with addWindow() (and leave when destroyed). The registry
// watches their activation and closing: a window that is activated and may
// become main becomes the main window ("NSWindowDidBecomeMainNotification"),
// and a window being closed is announced ("NSWindowWillCloseNotification"),
// both posted by name with the window as object and as Qt signals.

#include "Zaro/gui/KBaseWindow.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <QtCore/QSizeF>
#include <QtCore/QUrl>

class KBase2;
class KRecord;

inline const QString kWindowDidBecomeMainNotification =
    QStringLiteral("NSWindowDidBecomeMainNotification");
inline const QString kWindowWillCloseNotification = QStringLiteral("NSWindowWillCloseNotification");

class WindowRegistry : public QObject {
    Q_OBJECT
public:
    WindowRegistry();
    ~WindowRegistry() override;

    static WindowRegistry& shared();

    // Appends the window to the list (once) and watches it.
    void addWindow(QWidget* window);
    void removeWindow(QWidget* window);
    // In the order they joined; destroyed ones are gone.
    QList<QWidget*> windows() const;
    QWidget* mainWindow() const { return m_main.data(); }
    // What activation and closing do; the event filter calls them.
    void windowDidBecomeMain(QWidget* window);
    void windowWillClose(QWidget* window);

    static KBaseWindow* kbaseWindow(QWidget* window);

    // Tab windows (document and browser windows) showing the database; 0 for null.
    int numberOfZaroWindowsForKBase(KBase2* kbase) const;
    // The first window whose class is exactly windowWithKindOfClass (not a
    // subclass) and that shows the database; null for a null class.
    QWidget* kbase(KBase2* kbase, const QMetaObject* windowWithKindOfClass) const;
    // The panel of that class that shows the database.
    QWidget* panelForKBase(const QMetaObject* panelClass, KBase2* kbase) const
    {
        return this->kbase(kbase, panelClass);
    }
    // Every database window draws again.
    void displayKBaseWindows();
    // The database is not used.
    static void setTitle(QWidget* window, const QString& title, KBase2* kbase);
    // The file URLs of the window's selected records that have a file, in
    // selection order.
    static QList<QUrl> documentURLs(QWidget* window);

signals:
    void windowBecameMain(QWidget* window);
    void windowClosing(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool canBecomeMain(QWidget* window);

    QList<QPointer<QWidget>> m_windows;
    QPointer<QWidget> m_main;
};
