#pragma once
// A split view of two (or more) panes whose first pane keeps its extent: it
// is given one size (stored under a key, or passed in), the last pane takes
// what is left, and a border keeps the last pane from shrinking below a
// minimum. A delegate may constrain the divider, decide what collapses and
// how the panes share a resize, as the platform's split-view delegate does.
//
// "Vertical" keeps the platform's meaning: vertical dividers, panes side by
// side (Qt's horizontal orientation). Extents are in points; stored sizes
// are whole points (truncated towards zero).
//
// Divider styles keep their numbers: 1 thick, 2 thin (one line), 3 pane
// splitter.

#include <QtCore/QPointer>
#include <QtWidgets/QSplitter>

class QAbstractItemView;
class CollapsableSplitView;

class CollapsableSplitViewDelegate {
public:
    virtual ~CollapsableSplitViewDelegate() = default;
    // Whether the user may collapse the pane at index by dragging.
    virtual bool splitViewCanCollapseSubview(CollapsableSplitView* view, int index)
    {
        (void)view;
        (void)index;
        return false;
    }
    // The pane a double click on the divider collapses; kNotFound for none.
    virtual int splitViewShouldCollapse(CollapsableSplitView* view);
    // Shares a change of the split view's size among the panes; the default
    // keeps the first pane's extent.
    virtual void splitViewResizeSubviewsWithOldSize(CollapsableSplitView* view, const QSize& old);
    // The divider at index (between pane index and index + 1): its lowest
    // and highest position and where it goes for a proposed position. The
    // defaults answer the proposal.
    virtual double splitViewConstrainMinCoordinate(CollapsableSplitView* view, double proposed,
                                                   int index)
    {
        (void)view;
        (void)index;
        return proposed;
    }
    virtual double splitViewConstrainMaxCoordinate(CollapsableSplitView* view, double proposed,
                                                   int index)
    {
        (void)view;
        (void)index;
        return proposed;
    }
    virtual double splitViewConstrainSplitPosition(CollapsableSplitView* view, double proposed,
                                                   int index)
    {
        (void)view;
        (void)index;
        return proposed;
    }
    // The table whose rows the divider snaps to; none by default.
    virtual QAbstractItemView* tableViewForSplitView(CollapsableSplitView* view)
    {
        (void)view;
        return nullptr;
    }
};

class CollapsableSplitView : public QSplitter {
    Q_OBJECT
public:
    enum DividerStyle { ThickDivider = 1, ThinDivider = 2, PaneSplitterDivider = 3 };
    static constexpr double kDefaultPaneSize = 180.0;

    explicit CollapsableSplitView(QWidget* parent = nullptr);
    ~CollapsableSplitView() override;

    bool isVertical() const { return orientation() == Qt::Horizontal; }
    // Orientation only; the first pane keeps its extent.
    void setVertical(bool vertical);
    // Orientation and the first pane's extent (not below 0).
    void setVertical(bool vertical, double size);
    // The first pane takes size, or defaultSize when size is 0 or less; the
    // last pane keeps at least border.
    void setVertical(bool vertical, double size, double border, double defaultSize);
    // The size stored under name (the default 180 when absent or 0 or less);
    // the view saves its first pane's extent under name from now on.
    void setVertical(bool vertical, const QString& name);

    // The key the first pane's extent is saved under; empty for none.
    QString sizeName() const { return m_sizeName; }
    void setSizeName(const QString& name) { m_sizeName = name; }
    // Writes the first pane's extent under sizeName (nothing without one).
    void saveSize() const;

    // The first pane's extent (what saveSize stores), and the rest.
    double firstPaneExtent() const;
    double border() const { return m_border; }
    void setBorder(double border);

    // Lays the panes out again for the wanted first extent.
    void adjustSubviews();

    int dividerStyle() const { return m_dividerStyle; }
    void setDividerStyle(int style);
    int dividerThickness() const { return handleWidth(); }
    void setDividerThickness(int thickness) { setHandleWidth(thickness); }

    CollapsableSplitViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(CollapsableSplitViewDelegate* delegate);

    // The two-pane resize: keeps the first pane's extent, or with maxMargin
    // the last pane's; the other pane takes the change.
    void resizeTwoSubviewsWithOldSize(const QSize& old, bool maxMargin);
    // The lowest divider position that leaves the table's pane room for the
    // header and rows whole rows.
    static double constrainMinCoordinate(double proposed, int rows, QAbstractItemView* table);
    // The position that shows whole rows of the table in the pane above the
    // divider (stacked panes only).
    double constrainSplitPosition(double proposed, QAbstractItemView* table) const;

    // Collapses the pane the delegate names (double click on the divider);
    // a second call brings it back. YES when something changed.
    bool toggleCollapse();
    bool isSubviewCollapsed(int index) const;

    // Moves the divider at index towards pos, through the constraints.
    void moveDivider(int pos, int index);

protected:
    QSplitterHandle* createHandle() override;
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int extent() const;
    void applyFirstExtent(double first);
    void updateCollapsible();

    CollapsableSplitViewDelegate* m_delegate = nullptr;
    QString m_sizeName;
    double m_wantedFirst = -1; // to apply once the view has an extent
    double m_border = 0;
    int m_dividerStyle = ThickDivider;
    int m_collapsedIndex = -1;
    double m_sizeBeforeCollapse = 0;
    bool m_layingOut = false;
    QList<int> m_sizesBeforeResize;

    friend class CollapsableSplitHandle;
};
