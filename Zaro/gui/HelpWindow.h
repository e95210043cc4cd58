#pragma once
// The program's help window: a web view over the help book compiled into
// the program (qrc:/help/), with back, forward and the contents. It loads
// nothing else: a link out of the book goes to the desktop's browser, and
// every other request is refused, so the window never touches the network.
//
// One per process, made on first use. Main thread only.

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtWidgets/QMainWindow>

class QWebEngineView;
class QWebEngineProfile;

class HelpWindow : public QMainWindow {
    Q_OBJECT
public:
    static HelpWindow* shared();

    // Shows the book's page (a file name of the book) and brings the window
    // to the front.
    void showPage(const QString& page);
    // The page shown, or being loaded.
    QUrl currentUrl() const;
    QWebEngineView* view() const { return m_view; }

    // The book's address of a page name.
    static QUrl urlOfPage(const QString& page);

private:
    explicit HelpWindow(QWidget* parent = nullptr);

    QWebEngineProfile* m_profile = nullptr;
    QWebEngineView* m_view = nullptr;
};
