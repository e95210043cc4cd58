#pragma once
// The preview panel: one floating window that previews the files a view has
// selected (pictures, PDF pages, text, else the file's icon and facts),
// opened and closed with the space bar in a registered view, following that
// view's selection while it is open, and stepping through several files
// with the arrow keys.
//
// Opening a previewed file asks the delegate first; files that would run
// (executables, launchers, scripts marked executable) are never opened.

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>

class QKeyEvent;
class QLabel;
class QWidget;
class PreviewView;

// What a view offers for preview: the files of its selection.
class QuickLookSource {
public:
    virtual ~QuickLookSource() = default;
    virtual QList<QUrl> quickLookURLs(QWidget* view) = 0;
};

class QuickLookPanelDelegate {
public:
    virtual ~QuickLookPanelDelegate() = default;
    // YES: the panel opens the URL itself.
    virtual bool previewPanelShouldOpenURL(const QUrl& url)
    {
        (void)url;
        return true;
    }
};

class QuickLookController : public QObject {
    Q_OBJECT
public:
    static QuickLookController* sharedController();
    // The shared controller when it was made, else null.
    static QuickLookController* currentController();

    // The preview service is part of the program: always YES.
    bool loadFramework() { return true; }

    void registerView(QWidget* view, QuickLookSource* source);
    void unregisterView(QWidget* view);
    bool isRegistered(const QWidget* view) const;

    // Space without modifiers in a registered view opens or closes the
    // panel; arrows step while it shows several files. YES when taken.
    bool handleKeyDown(QWidget* view, QKeyEvent* event);

    void openPanel(QWidget* view);
    void closePanel();
    void togglePanel(QWidget* view);
    bool isPanelOpen() const;
    QWidget* panel() const;
    PreviewView* previewView() const { return m_preview; }

    // The registered view's selection changed: the open panel follows.
    void selectionDidChange(QWidget* view);

    QList<QUrl> previewURLs() const { return m_urls; }
    int currentPreviewIndex() const { return m_index; }
    void setCurrentPreviewIndex(int index);

    QuickLookPanelDelegate* delegate() const { return m_delegate; }
    void setDelegate(QuickLookPanelDelegate* delegate) { m_delegate = delegate; }
    // Opens the current file outside (asking the delegate); NO when refused.
    bool openCurrentURL();

    // A file URL to something that would run when opened.
    static bool isLaunchable(const QUrl& url);

signals:
    void panelVisibilityChanged(bool open);
    void previewChanged(const QUrl& url);

private:
    QuickLookController();
    void ensurePanel();
    void showCurrent();

    struct Registration {
        QPointer<QWidget> view;
        QuickLookSource* source;
    };
    QList<Registration> m_views;
    QPointer<QWidget> m_currentView;
    QPointer<QWidget> m_panel;
    PreviewView* m_preview = nullptr;
    QLabel* m_caption = nullptr;
    QList<QUrl> m_urls;
    int m_index = -1;
    QuickLookPanelDelegate* m_delegate = nullptr;
};
