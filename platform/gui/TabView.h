#pragma once
// The tab view of a tab window: items (TabViewItem) in a row of tabs, each
// item showing one view in the content area; its identifier is the Tab that
// owns it.
//
// Tab-view types keep the platform's numbers: 0 tabs on top with a border,
// 1 left, 2 bottom, 3 right, 4 no tabs with a border, 5 no tabs with a line
// border, 6 no tabs and no border. Appearance 1 is the flat look of
// document windows (no frame around the pages).

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QIcon>
#include <QtWidgets/QTabWidget>

class QPainter;
class QStackedLayout;

class TabView;

class TabViewItem : public QObject {
    Q_OBJECT
public:
    explicit TabViewItem(QObject* identifier = nullptr, QObject* parent = nullptr);
    ~TabViewItem() override;

    QObject* identifier() const { return m_identifier; }
    void setIdentifier(QObject* identifier) { m_identifier = identifier; }

    // The view shown in the content area while the item is selected; null
    // for none. setView answers the view it replaced, which goes back to the
    // caller unparented and hidden (it may be part of the new view).
    QWidget* view() const { return m_view; }
    QWidget* setView(QWidget* view);

    QString label() const { return m_label; }
    void setLabel(const QString& label);
    QIcon icon() const { return m_icon; }
    void setIcon(const QIcon& icon);
    QString toolTip() const { return m_toolTip; }
    void setToolTip(const QString& toolTip);
    // Progress between 0 and 1; below 1 the tab shows it in place of its
    // icon. Error: when not empty, the tab shows the error sign and the
    // text as its tool tip.
    double progress() const { return m_progress; }
    void setProgress(double progress);
    QString error() const { return m_error; }
    void setError(const QString& error);

    TabView* tabView() const;
    // The item's page in the tab widget (holds the view).
    QWidget* page() const { return m_page; }
    // Redraws the item's view.
    void display();

private:
    friend class TabView;
    void changed();

    QPointer<QObject> m_identifier;
    QPointer<QWidget> m_page;
    QStackedLayout* m_layout = nullptr;
    QPointer<QWidget> m_view;
    QPointer<TabView> m_tabView;
    QString m_label;
    QIcon m_icon;
    QString m_toolTip;
    QString m_error;
    double m_progress = 1.0;
};

class TabViewDelegate {
public:
    virtual ~TabViewDelegate() = default;
    virtual void tabViewDidSelectTabViewItem(TabView* tabView, TabViewItem* item)
    {
        (void)tabView;
        (void)item;
    }
    virtual void tabViewDidChangeNumberOfTabViewItems(TabView* tabView) { (void)tabView; }
    // The user asked to close the item's tab (its close button).
    virtual void tabViewCloseRequested(TabView* tabView, TabViewItem* item)
    {
        (void)tabView;
        (void)item;
    }
};

class TabView : public QTabWidget {
    Q_OBJECT
public:
    enum TabViewType {
        TopTabsBezelBorder = 0,
        LeftTabsBezelBorder = 1,
        BottomTabsBezelBorder = 2,
        RightTabsBezelBorder = 3,
        NoTabsBezelBorder = 4,
        NoTabsLineBorder = 5,
        NoTabsNoBorder = 6,
    };

    explicit TabView(QWidget* parent = nullptr);
    ~TabView() override;

    // Items in tab order.
    QList<TabViewItem*> tabViewItems() const;
    int numberOfTabViewItems() const { return count(); }
    TabViewItem* tabViewItemAtIndex(int index) const;
    int indexOfTabViewItem(const TabViewItem* item) const;
    int indexOfTabViewItemWithIdentifier(const QObject* identifier) const;
    // The item is owned by the tab view while it is in it.
    void addTabViewItem(TabViewItem* item);
    void insertTabViewItem(TabViewItem* item, int index);
    // The item leaves the view (its page goes with it) and is handed back.
    void removeTabViewItem(TabViewItem* item);
    void removeTabViewItems();
    TabViewItem* selectedTabViewItem() const;
    void selectTabViewItem(TabViewItem* item);

    // The rectangle of the content area, in the tab view's coordinates.
    QRect contentRect() const;

    int tabViewType() const { return m_type; }
    void setTabViewType(int type);
    int appearance() const { return m_appearance; }
    void setAppearance(int appearance);

    TabViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(TabViewDelegate* delegate) { m_delegate = delegate; }

    // Sends selector ("name" or "name:") to every item's identifier that
    // answers it, in tab order; the number of identifiers it reached.
    int makeTabsPerformSelector(const QString& selector);

    // Drawing: drawRect is what subclasses override; _drawRect is the tab
    // view's own (the frame around the pages).
    virtual void drawRect(QPainter& painter, const QRect& dirty);
    void _drawRect(QPainter& painter, const QRect& dirty);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateItem(TabViewItem* item);
    void applyType();

    friend class TabViewItem;
    TabViewDelegate* m_delegate = nullptr;
    int m_type = TopTabsBezelBorder;
    int m_appearance = 0;
};
