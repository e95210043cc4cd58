#pragma once
// One tab of a tab window: it owns an item of the window's tab view (whose
// identifier it is) and shows one view in it. Subclasses (the document tab)
// fill the view and override isEmpty, didSelectTab and close.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QIcon>

class TabView;
class TabViewItem;
class TabWindow;

class Tab : public QObject {
    Q_OBJECT
public:
    // Makes the tab's item and adds it to the tab view (initInTabView:).
    explicit Tab(TabView* tabView, QObject* parent = nullptr);
    ~Tab() override;

    // The tab leaves its tab view; its item (and the view in it) stays until
    // the tab is deleted. Subclasses release their content, then call this.
    virtual void close();
    bool isClosed() const { return m_closed; }

    bool isSelected() const;
    // Called by the window when the tab became the selected one.
    virtual void didSelectTab() {}

    QString title() const;
    void setTitle(const QString& title);
    QIcon icon() const;
    void setIcon(const QIcon& icon);
    // A failure to show (a page that did not load); empty for none.
    QString error() const;
    void setError(const QString& error);
    // 0.0 to 1.0; 1.0, the resting value, is also what resetProgressValue
    // sets. Below 1.0 the tab shows it.
    double progressValue() const;
    void setProgressValue(double value);
    void resetProgressValue();

    // YES while the tab shows nothing.
    virtual bool isEmpty() const;

    TabViewItem* tabViewItem() const { return m_item; }
    TabView* tabView() const;
    // The tab window whose tab view holds the tab; null when none.
    TabWindow* tabViewWindow() const;

private:
    TabViewItem* m_item;
    bool m_closed = false;
};
