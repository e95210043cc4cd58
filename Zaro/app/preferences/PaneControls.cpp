/*
 * Supplies the building blocks of the preference panes: small value controls, conversions between
 * stored numbers and what a control shows, and the base class that builds a pane's view.
 * BasicPane::loadMainView stores the host and lets the subclass fill the view through buildView,
 * using the helper methods for labelled rows. A font button goes through changeFontAction to the
 * host, which runs the chooser. The host is forgotten when the view is destroyed, so a pane
 * without a view falls back to the standard settings.
 */
#include "Zaro/app/preferences/PaneControls.h"

#include "Classes/text/StringEncodings.h"
#include "Zaro/gui/settings/ZaroPreferences.h"

#include <QtGui/QPixmap>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QRadioButton>

#include <algorithm>
#include <cmath>

namespace prefwindow {

// --- Font fields ---------------------------------------------------------------------------

FontField::FontField(QWidget* parent) : QLineEdit(parent)
{
    // The text changes only through setChosenFont; typing would let it drift from the stored font.
    setReadOnly(true);
    setFocusPolicy(Qt::NoFocus);
}

// Keeps the real font in m_font and draws the field in a copy of limited size, so chosenFont() and
// the widget's font() can differ.
void FontField::setChosenFont(const QFont& font)
{
    m_font = font;
    setText(QStringLiteral("%1 %2 pt").arg(font.family(), QString::number(font.pointSizeF())));
    // The sample stays readable in the pane whatever the size.
    QFont sample = font;
    // A 24 pt font is drawn at 16 and a 6 pt one at 8. Qt reports -1 for a font sized in pixels,
    // and 12 is used then.
    sample.setPointSizeF(qBound(8.0, font.pointSizeF() > 0 ? font.pointSizeF() : 12.0, 16.0));
    setFont(sample);
}

// --- Colour wells --------------------------------------------------------------------------

ColorWell::ColorWell(QWidget* parent) : QPushButton(parent)
{
    setFixedSize(44, 24);
    connect(this, &QPushButton::clicked, this, &ColorWell::choose);
    setColor(Qt::black);
}

void ColorWell::setColor(const QColor& color)
{
    m_color = color;
    QPixmap swatch(28, 14);
    // An invalid colour is kept as it is and gives a transparent swatch without a tooltip.
    swatch.fill(color.isValid() ? color : QColor(Qt::transparent));
    setIcon(QIcon(swatch));
    setIconSize(swatch.size());
    setToolTip(color.isValid() ? color.name(QColor::HexArgb) : QString());
}

void ColorWell::choose()
{
    const QColor chosen =
        QColorDialog::getColor(m_color, this, QString(), QColorDialog::ShowAlphaChannel);
    // A cancelled dialog returns an invalid colour, so the old one stays.
    if (chosen.isValid()) setColor(chosen);
}

// --- Radio matrices ------------------------------------------------------------------------

RadioMatrix::RadioMatrix(QWidget* parent, bool horizontal)
    : QWidget(parent), m_group(new QButtonGroup(this))
{
    if (horizontal)
        m_layout = new QHBoxLayout(this);
    else
        m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
}

// A tag of -1 cannot be used: QButtonGroup takes it as a request to assign an id itself, and
// selectedTag() uses it for no selection.
void RadioMatrix::addCell(const QString& title, int tag)
{
    auto* button = new QRadioButton(title, this);
    button->setObjectName(QStringLiteral("cell%1").arg(tag));
    m_group->addButton(button, tag);
    m_layout->addWidget(button);
}

void RadioMatrix::selectCellWithTag(int tag)
{
    QAbstractButton* button = m_group->button(tag);
    if (button) {
        button->setChecked(true);
        return;
    }
    // An exclusive group keeps one button on: lift that to clear it.
    m_group->setExclusive(false);
    for (QAbstractButton* b : m_group->buttons())
        b->setChecked(false);
    // Must be switched back on, or later clicks could leave several cells selected.
    m_group->setExclusive(true);
}

int RadioMatrix::selectedTag() const
{
    return m_group->checkedButton() ? m_group->checkedId() : -1;
}

QList<int> RadioMatrix::tags() const
{
    QList<int> tags;
    for (QAbstractButton* b : m_group->buttons())
        tags << m_group->id(b);
    return tags;
}

// --- The encoding pop-up -------------------------------------------------------------------

namespace {

struct EncodingName {
    varno::StringEncoding encoding;
    const char* name;
};

// The order here is the order in the pop-up. The names are translated when the pop-up is filled,
// and encodings that are not available are left out.
const EncodingName kEncodings[] = {
    {kStringEncodingUTF8, "Unicode (UTF-8)"},
    {kStringEncodingUnicode, "Unicode (UTF-16)"},
    {kStringEncodingUTF16BigEndian, "Unicode (UTF-16BE)"},
    {kStringEncodingUTF16LittleEndian, "Unicode (UTF-16LE)"},
    {kStringEncodingUTF32, "Unicode (UTF-32)"},
    {kStringEncodingASCII, "Western (ASCII)"},
    {kStringEncodingISOLatin1, "Western (ISO Latin 1)"},
    {kStringEncodingWindowsCP1252, "Western (Windows Latin 1)"},
    {kStringEncodingMacOSRoman, "Western (Mac OS Roman)"},
    {kStringEncodingISOLatin2, "Central European (ISO Latin 2)"},
    {kStringEncodingWindowsCP1250, "Central European (Windows Latin 2)"},
    {kStringEncodingWindowsCP1251, "Cyrillic (Windows)"},
    {kStringEncodingWindowsCP1253, "Greek (Windows)"},
    {kStringEncodingWindowsCP1254, "Turkish (Windows)"},
    {kStringEncodingShiftJIS, "Japanese (Shift JIS)"},
    {kStringEncodingJapaneseEUC, "Japanese (EUC)"},
    {kStringEncodingISO2022JP, "Japanese (ISO 2022-JP)"},
};

} // namespace

// Rebuilds the whole pop-up; earlier items and the earlier selection are lost.
void setEncoding(QComboBox* popUp, int encoding, bool defaultEntry)
{
    popUp->clear();
    if (defaultEntry) popUp->addItem(QObject::tr("Default"), -1);
    for (const EncodingName& entry : kEncodings)
        if (varno::isStringEncodingAvailable(entry.encoding))
            popUp->addItem(QObject::tr(entry.name), int(entry.encoding));
    int index = popUp->findData(encoding);
    // Also reached by an encoding from the table that is not available here, and by -1 when there
    // is no Default entry.
    if (index < 0 && !(defaultEntry && encoding == -1)) {
        // The title shows the number unsigned, so -2 reads 4294967294, while the item data keeps
        // the int and selectedEncoding returns it unchanged.
        popUp->addItem(QObject::tr("Other (%1)").arg(quint32(encoding)), encoding);
        index = popUp->count() - 1;
    }
    popUp->setCurrentIndex(index < 0 ? 0 : index);
}

int selectedEncoding(const QComboBox* popUp)
{
    const QVariant data = popUp->currentData();
    return data.isValid() ? data.toInt() : -1;
}

// --- The full-screen width ----------------------------------------------------------------

int segmentForWidth(double width, int segmentCount)
{
    if (segmentCount <= 0) return -1;
    // Subtracting 4.5 instead of 5 puts each width from widthForSegment in the middle of its step,
    // so small rounding errors do no harm: 0.6 gives 1.5 and so segment 1, 1.0 gives 5.5 and so
    // segment 5.
    const double whole = std::trunc(width * 10.0 - 4.5);
    if (!(whole > 0)) return 0; // NaN too
    // Limited before the conversion, as a huge width would not fit an int. With 6 segments, a
    // width of 2.0 gives 15 and ends at 5.
    return int(std::min(whole, double(segmentCount - 1)));
}

// The inverse of segmentForWidth for segments in range: 0 gives 0.5 and 5 gives 1.0. The segment
// is not checked, so -1 would give 0.4.
double widthForSegment(int segment)
{
    return double(segment) / 10.0 + 0.5;
}

// --- The common pane -----------------------------------------------------------------------

QWidget* BasicPane::loadMainView(prefpanes::PreferencePaneHost* host)
{
    // Deleting the old view runs its destroyed handler, which clears m_host; the new host must
    // therefore be stored after this line.
    delete m_view.data();
    m_host = host;
    m_view = new QWidget;
    m_view->setObjectName(identifier());
    // Forgets the host when the current view goes, but not when an older view is destroyed after a
    // newer one has taken its place. The handler uses the pane, which must outlive the view.
    QObject::connect(m_view.data(), &QObject::destroyed, [this, view = m_view.data()] {
        if (m_view.isNull() || m_view.data() == view) m_host = nullptr;
    });
    auto* layout = new QVBoxLayout(m_view);
    // m_host and m_view are already set, so buildView may call prefs(), host() and view().
    buildView(m_view, layout);
    layout->addStretch(1);
    return m_view;
}

// Prefers the settings of the host's window; without a host, or with a host that has none, the
// standard ones are used.
ZaroPreferences& BasicPane::prefs() const
{
    ZaroPreferences* own = m_host ? m_host->preferences() : nullptr;
    return own ? *own : ZaroPreferences::standardPreferences();
}

QCheckBox* BasicPane::checkBox(QLayout* layout, const QString& outlet, const QString& title)
{
    auto* box = new QCheckBox(title);
    box->setObjectName(outlet);
    layout->addWidget(box);
    return box;
}

FontField* BasicPane::fontField(QLayout* layout, const QString& outlet, const QString& title,
                                int tag)
{
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(title));
    auto* field = new FontField;
    field->setObjectName(outlet);
    row->addWidget(field, 1);
    auto* button = new QPushButton(QObject::tr("Select…"));
    button->setObjectName(outlet + QStringLiteral("Button"));
    // The button is the context object, so the connection goes away with it when the view is
    // rebuilt.
    QObject::connect(button, &QPushButton::clicked, button, [this, tag] { changeFontAction(tag); });
    row->addWidget(button);
    if (auto* box = qobject_cast<QBoxLayout*>(layout)) box->addLayout(row);
    return field;
}

ColorWell* BasicPane::colorWell(QLayout* layout, const QString& outlet, const QString& title)
{
    auto* row = new QHBoxLayout;
    auto* well = new ColorWell;
    well->setObjectName(outlet);
    row->addWidget(well);
    // The label takes the spare width, which keeps the well at the left edge.
    row->addWidget(new QLabel(title), 1);
    if (auto* box = qobject_cast<QBoxLayout*>(layout)) box->addLayout(row);
    return well;
}

// Controls are to be added to the returned inner layout, not to the one passed in.
QVBoxLayout* BasicPane::section(QLayout* layout, const QString& title)
{
    auto* group = new QGroupBox(title);
    auto* inner = new QVBoxLayout(group);
    layout->addWidget(group);
    return inner;
}

// The host finds the pane that owns the field, changes the font and reports back through
// didChangeFontOfField. Without a loaded view there is no host and nothing happens.
void BasicPane::changeFontAction(int tag)
{
    QWidget* field = fontFieldForTag(tag);
    if (field && m_host) m_host->selectFontOfField(field);
}

} // namespace prefwindow
