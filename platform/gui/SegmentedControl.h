#pragma once
// A row of segments, each with a label or picture, a tag, a tool tip and
// its enabled state, sending the control's action (through the action
// router, the control as sender) when one is clicked.
//
// Tracking modes keep the platform's numbers: 0 select one, 1 select any,
// 2 momentary (no segment stays selected).

#include <QtGui/QIcon>
#include <QtWidgets/QWidget>

class QToolButton;

class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    enum TrackingMode { SelectOne = 0, SelectAny = 1, Momentary = 2 };

    explicit SegmentedControl(QWidget* parent = nullptr);

    int segmentCount() const { return int(m_buttons.size()); }
    void setSegmentCount(int count);
    int trackingMode() const { return m_mode; }
    void setTrackingMode(int mode);

    QString labelForSegment(int segment) const;
    void setLabel(const QString& label, int segment);
    QIcon imageForSegment(int segment) const;
    void setImage(const QIcon& image, int segment);
    bool isEnabledForSegment(int segment) const;
    void setEnabled(bool enabled, int segment);
    bool isSelectedForSegment(int segment) const;
    void setSelected(bool selected, int segment);
    // -1 for none (and for the momentary mode).
    int selectedSegment() const;
    void setSelectedSegment(int segment);
    QString toolTipForSegment(int segment) const;
    // Only when it changed; YES then.
    bool setToolTip(const QString& toolTip, int segment);

    // Tags: -1 for a missing tag, where the tag forms do nothing.
    int tagForSegment(int segment) const;
    void setTag(int tag, int segment);
    int segmentForTag(int tag) const;
    int selectedTag() const;
    void setEnabledForTag(bool enabled, int tag);
    void setCachedImageNamed(const QString& name, int segment);
    void setCachedImageNamedForTag(const QString& name, int tag);

    QString action() const { return m_action; }
    void setAction(const QString& selector, QObject* target = nullptr);
    // The segment last clicked (-1 before any).
    int clickedSegment() const { return m_clicked; }

    QToolButton* buttonForSegment(int segment) const { return m_buttons.value(segment); }

signals:
    void segmentClicked(int segment);

private:
    void clicked(int segment);
    void updateCheckability();

    QList<QToolButton*> m_buttons;
    QList<int> m_tags;
    int m_mode = SelectOne;
    QString m_action;
    QObject* m_target = nullptr;
    int m_clicked = -1;
};
