/*
 * Builds a segmented control from a row of tool buttons, where a segment is an index into two
 * parallel lists, buttons and tags. Only setSegmentCount changes their length, and it keeps them
 * equal, so an index valid for one is valid for the other. The selection is not stored apart: it
 * is the checked state of the buttons, which the tracking mode governs. A user's click goes
 * through clicked(), which settles the selection, then emits the signal and sends the action.
 */
#include "platform/gui/SegmentedControl.h"

#include "platform/gui/ActionRouter.h"
#include "platform/gui/Artwork.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QToolButton>

SegmentedControl::SegmentedControl(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

// Grows and shrinks at the end only, so the remaining segments keep label, tag and state, and the
// index captured by each button's click handler stays right. A negative count counts as 0.
void SegmentedControl::setSegmentCount(int count)
{
    count = std::max(0, count);
    while (m_buttons.size() > count) {
        delete m_buttons.takeLast();
        m_tags.removeLast();
    }
    while (m_buttons.size() < count) {
        auto* button = new QToolButton(this);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setIconSize(QSize(16, 16));
        button->setAutoRaise(false);
        const int segment = int(m_buttons.size());
        connect(button, &QToolButton::clicked, this, [this, segment] { clicked(segment); });
        layout()->addWidget(button);
        m_buttons << button;
        m_tags << 0;
    }
    updateCheckability();
}

void SegmentedControl::setTrackingMode(int mode)
{
    if (mode < SelectOne || mode > Momentary) return;
    m_mode = mode;
    updateCheckability();
}

// Changing to momentary drops the selection, as its buttons can't stay checked.
void SegmentedControl::updateCheckability()
{
    for (QToolButton* button : std::as_const(m_buttons)) {
        button->setCheckable(m_mode != Momentary);
        if (m_mode == Momentary) button->setChecked(false);
    }
}

QString SegmentedControl::labelForSegment(int segment) const
{
    QToolButton* b = m_buttons.value(segment);
    return b ? b->text() : QString();
}

void SegmentedControl::setLabel(const QString& label, int segment)
{
    // value() gives null for an index out of range, so setters ignore a bad segment and getters
    // return an empty or false result.
    QToolButton* b = m_buttons.value(segment);
    if (!b) return;
    b->setText(label);
    // The style follows what the segment has, so label and image can be set in either order and
    // both show.
    b->setToolButtonStyle(b->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
}

QIcon SegmentedControl::imageForSegment(int segment) const
{
    QToolButton* b = m_buttons.value(segment);
    return b ? b->icon() : QIcon();
}

void SegmentedControl::setImage(const QIcon& image, int segment)
{
    QToolButton* b = m_buttons.value(segment);
    if (!b) return;
    b->setIcon(image);
    b->setToolButtonStyle(b->text().isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
}

bool SegmentedControl::isEnabledForSegment(int segment) const
{
    QToolButton* b = m_buttons.value(segment);
    // Also false while the whole control is disabled, because Qt disables child widgets with their
    // parent.
    return b && b->isEnabled();
}

// This two-argument form hides QWidget::setEnabled, so disabling the whole control needs the
// qualified base call.
void SegmentedControl::setEnabled(bool enabled, int segment)
{
    if (QToolButton* b = m_buttons.value(segment)) b->setEnabled(enabled);
}

bool SegmentedControl::isSelectedForSegment(int segment) const
{
    QToolButton* b = m_buttons.value(segment);
    return b && b->isChecked();
}

// setChecked doesn't emit clicked, so selecting from code sends no action. Deselecting in
// select-one mode may leave nothing selected.
void SegmentedControl::setSelected(bool selected, int segment)
{
    QToolButton* b = m_buttons.value(segment);
    if (!b || m_mode == Momentary) return;
    if (selected && m_mode == SelectOne)
        for (QToolButton* other : std::as_const(m_buttons))
            other->setChecked(false);
    b->setChecked(selected);
}

// With several segments selected the lowest index wins: 1 and 3 give 1.
int SegmentedControl::selectedSegment() const
{
    for (int i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i]->isChecked()) return i;
    return -1;
}

// A negative segment clears the selection; one past the end leaves it alone.
void SegmentedControl::setSelectedSegment(int segment)
{
    if (segment < 0) {
        for (QToolButton* b : std::as_const(m_buttons))
            b->setChecked(false);
        return;
    }
    setSelected(true, segment);
}

QString SegmentedControl::toolTipForSegment(int segment) const
{
    QToolButton* b = m_buttons.value(segment);
    return b ? b->toolTip() : QString();
}

bool SegmentedControl::setToolTip(const QString& toolTip, int segment)
{
    QToolButton* b = m_buttons.value(segment);
    if (!b || b->toolTip() == toolTip) return false;
    b->setToolTip(toolTip);
    return true;
}

int SegmentedControl::tagForSegment(int segment) const
{
    return segment >= 0 && segment < m_tags.size() ? m_tags[segment] : -1;
}

void SegmentedControl::setTag(int tag, int segment)
{
    if (segment >= 0 && segment < m_tags.size()) m_tags[segment] = tag;
}

// The first match wins. New segments have tag 0, so looking up 0 finds the first one still
// untagged.
int SegmentedControl::segmentForTag(int tag) const
{
    return int(m_tags.indexOf(tag));
}

int SegmentedControl::selectedTag() const
{
    const int segment = selectedSegment();
    return segment < 0 ? -1 : m_tags[segment];
}

void SegmentedControl::setEnabledForTag(bool enabled, int tag)
{
    const int segment = segmentForTag(tag);
    if (segment >= 0) setEnabled(enabled, segment);
}

void SegmentedControl::setCachedImageNamed(const QString& name, int segment)
{
    setImage(platform::iconNamed(name), segment);
}

void SegmentedControl::setCachedImageNamedForTag(const QString& name, int tag)
{
    const int segment = segmentForTag(tag);
    if (segment >= 0) setCachedImageNamed(name, segment);
}

// The target is kept as a plain pointer and not owned, so it must stay alive while it is set here.
void SegmentedControl::setAction(const QString& selector, QObject* target)
{
    m_action = selector;
    m_target = target;
}

void SegmentedControl::clicked(int segment)
{
    // Recorded before the signal and the action, so their receivers can read clickedSegment().
    m_clicked = segment;
    // Qt has already toggled the button, so a click on the selected segment has just unchecked it;
    // this loop checks it again and clears the others. In select-any mode Qt's toggle stands.
    if (m_mode == SelectOne)
        for (int i = 0; i < m_buttons.size(); ++i)
            m_buttons[i]->setChecked(i == segment);
    if (m_mode == Momentary) m_buttons[segment]->setChecked(false);
    emit segmentClicked(segment);
    if (!m_action.isEmpty())
        platform::ActionRouter::shared().sendAction(m_action, m_target, this, window());
}
