/*
 * Draws a record's metadata as label and value pairs, and lets the properties of an open document
 * be edited in a floating panel. The view keeps only IDs and finds its record anew on each use;
 * measuring and painting share the same width and text attributes so that the height fits. In the
 * panel, setProperties picks the record or tab and fills the fields, typing sets a changed flag,
 * and getProperties writes the fields back to the tab. Pending typing must be written before
 * another tab is picked or the state is invalidated, or it is lost.
 */
#include "Zaro/searchui/MetaDataView.h"

#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/record/MetaDataDictionary.h"
#include "Zaro/gui/KBaseWindow.h"
#include "Zaro/windows/ZaroWindow.h"
#include "platform/gui/ActionRouter.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QCloseEvent>
#include <QtGui/QPainter>
#include <cmath>

#include <QtWidgets/QApplication>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

namespace {

QString localized(const char* text) { return QCoreApplication::translate("Metadata", text); }

// Null both for no record and for a record whose base is not a KBase2; setRecord treats the two
// alike.
KBase2* kbaseOf(KRecord* record)
{
    return record ? dynamic_cast<KBase2*>(record->recordBase()) : nullptr;
}

QFont smallFont(bool bold)
{
    QFont font = QApplication::font();
    // A font sized in pixels reports -1 points, which would give -2 here; the lower bound turns
    // that into 6. A 13 point font becomes 12.
    font.setPointSizeF(qMax(6.0, font.pointSizeF() - 1.0));
    font.setBold(bold);
    return font;
}

} // namespace

// ------------------------------------------------------------------ the view

MetaDataView::MetaDataView(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

const KRecordTextAttributes& MetaDataView::labelAttributes()
{
    // Built on the first call, when the application font can be read, and kept from then on: a
    // later change of that font is not followed.
    static const KRecordTextAttributes attributes{smallFont(true), QColor(Qt::black)};
    return attributes;
}

const KRecordTextAttributes& MetaDataView::valueAttributes()
{
    static const KRecordTextAttributes attributes{smallFont(false), QColor(Qt::black)};
    return attributes;
}

KRecord* MetaDataView::record() const
{
    // Resolved from the IDs on each call, so no pointer is held that a deleted record would leave
    // dangling.
    return m_hasRecord ? KBase2::recordWithKBaseID(m_kbaseID, m_recordID) : nullptr;
}

void MetaDataView::setRecord(KRecord* record)
{
    // The second test matters when the shown record has gone: record() is then null although
    // m_hasRecord is still true, and setRecord(nullptr) must go on to clear the state.
    if (record == this->record() && m_hasRecord == (record != nullptr)) return;
    KBase2* kbase = kbaseOf(record);
    m_hasRecord = record && kbase;
    m_kbaseID = kbase ? kbase->kbaseID() : 0;
    m_recordID = record ? record->ID() : 0;
    update();
}

QSize MetaDataView::sizeToFit()
{
    // Leaves kX, 8 points, free on either side. paintEvent must use the same width, or lines would
    // break differently from how they were measured.
    const float width = float(this->width()) - 16.0f;
    double height;
    if (KRecord* shown = record()) {
        height = shown->heightOfMetaDataWithWidth(width, kInset, labelAttributes(),
                                                  valueAttributes(), true);
    } else {
        // The placeholder is painted 8 points down, so the 16 added here leave 8 above and 8 below
        // it.
        height = KRecordServices::shared()->heightOfString(QString(), QStringLiteral("-"), kInset,
                                                            width, labelAttributes(),
                                                            valueAttributes())
                 + 16.0;
    }
    // Rounded up, so that 41.2 becomes 42 and the last line is not cut.
    const int newHeight = int(std::ceil(height));
    // Qt's origin is the top edge, which so stays in place.
    QRect frame = geometry();
    frame.setHeight(newHeight);
    setGeometry(frame);
    // Limits fixed by an earlier call still bound setGeometry above; this call replaces them and
    // so brings the new height into force.
    setFixedHeight(newHeight);
    return frame.size();
}

void MetaDataView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    const float width = float(this->width()) - 16.0f;
    const QRectF frame = rect();
    if (KRecord* shown = record()) {
        shown->drawMetaDataAtPoint(&p, QPointF(kX, 0.0), kInset, frame, width, labelAttributes(),
                                   valueAttributes(), true);
    } else {
        KRecordServices::shared()->drawString(&p, QString(), QStringLiteral("-"), kInset,
                                              QPointF(kX, 8.0), frame, width, labelAttributes(),
                                              valueAttributes(), nullptr);
    }
}

// ----------------------------------------------------------------- the panel

namespace {
// Does not own the panel. The constructor sets it; closing or destroying the panel clears it.
DocumentPropertiesPanel* g_shared = nullptr;
std::function<QWidget*()> g_mainWindow;
} // namespace

const QStringList& DocumentPropertiesPanel::fieldKeys()
{
    // The index of a key is also the index of its field in m_fields and of its name and label in
    // the constructor. metaData() picks the list fields by index as well, so a new order has to be
    // carried through all of these.
    static const QStringList keys = {
        QStringLiteral("kMDItemAuthors"),   QStringLiteral("kMDItemOrganizations"),
        QStringLiteral("kMDItemCopyright"), QStringLiteral("kMDItemKeywords"),
        QStringLiteral("kMDItemTitle"),     QStringLiteral("kMDItemSubject"),
        QStringLiteral("kMDItemComment")};
    return keys;
}

DocumentPropertiesPanel::DocumentPropertiesPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("DocumentProperties"));
    setWindowTitle(localized("Document Properties"));
    static const char* names[] = {"propAuthor",   "propCompany", "propCopyright", "propKeywords",
                                  "propTitle",    "propSubject", "propComment"};
    static const char* labels[] = {"Author:", "Company:", "Copyright:", "Keywords:",
                                   "Title:",  "Subject:", "Comment:"};
    auto* layout = new QFormLayout(this);
    // Title first, as a reader looks for it; the outlets keep their order.
    const int order[] = {4, 0, 1, 5, 3, 2, 6};
    for (int i = 0; i < 7; ++i) {
        m_fields[i] = new QLineEdit(this);
        m_fields[i]->setObjectName(QString::fromLatin1(names[i]));
        m_fields[i]->setMinimumWidth(260);
    }
    // Only the rows are reordered: the first one is i = 4, which pairs the label "Title:" with
    // propTitle.
    for (int i : order)
        layout->addRow(localized(labels[i]), m_fields[i]);
    for (QLineEdit* field : m_fields) {
        // textEdited comes from typing and not from setText, so filling the fields in setMetaData
        // does not mark them as changed.
        connect(field, &QLineEdit::textEdited, this, [this] { _changed = true; });
        connect(field, &QLineEdit::editingFinished, this, [this] { getProperties(); });
    }
    // awakeFromNib
    invalidate();
    // invalidate resets only the state; this call is what makes the fields themselves read-only
    // and grey.
    setEnabled(false, false);
    g_shared = this;
}

DocumentPropertiesPanel::~DocumentPropertiesPanel()
{
    // A newer panel may have taken the place already, so only this panel's own entry is cleared.
    if (g_shared == this) g_shared = nullptr;
    invalidate();
}

DocumentPropertiesPanel* DocumentPropertiesPanel::sharedInstance() { return g_shared; }

void DocumentPropertiesPanel::setMainWindowProvider(std::function<QWidget*()> provider)
{
    g_mainWindow = std::move(provider);
}

DocumentPropertiesPanel* DocumentPropertiesPanel::orderFrontDocumentPropertiesPanel()
{
    if (!g_shared) {
        // The constructor enters the panel in g_shared, which the lines below rely on. A panel
        // that already exists is only brought to the front, not filled again.
        auto* panel = new DocumentPropertiesPanel;
        panel->setAttribute(Qt::WA_DeleteOnClose);
        panel->setProperties();
    }
    g_shared->show();
    g_shared->raise();
    g_shared->activateWindow();
    return g_shared;
}

void DocumentPropertiesPanel::setProperties()
{
    QWidget* main = g_mainWindow ? g_mainWindow() : platform::ActionRouter::shared().mainWindow();
    KRecord* record = nullptr;
    ZaroTab* candidate = nullptr;
    if (auto* window = qobject_cast<ZaroWindow*>(main)) {
        const QList<KRecord*> selected = window->selectedFocusedRecordsForSender(this);
        if (selected.size() == 1) record = selected.first();
        ZaroTab* tab = window->currentZaroTab();
        // The tab counts only when it shows the one selected record; otherwise the fields would
        // describe a different document from the selection.
        if (record && tab && tab->record() == record) candidate = tab;
    } else if (auto* other = dynamic_cast<KBaseWindow*>(main)) {
        const QList<KRecord*> selected = other->selectedRecordsForView();
        if (selected.size() == 1) record = selected.first();
    }
    // Dropped before the fields are touched and set again last. Disabling the field that has the
    // focus can end its editing and call getProperties, which must not write to a tab in the
    // middle of the exchange.
    _tab = nullptr;
    if (record && candidate && candidate->hasDocumentMetaData()) {
        setEnabled(candidate->isEditable(), candidate->textView() != nullptr);
        setMetaData(candidate->documentMetaData());
        _tab = candidate;
    } else {
        setEnabled(false, false);
        setMetaData(record ? record->metaData().value_or(QVariantMap()) : QVariantMap());
    }
}

void DocumentPropertiesPanel::getProperties()
{
    // A tab that closed meanwhile is gone from the pointer.
    if (_tab && _enabled && _changed) _tab->setDocumentMetaData(metaData());
    // One edit can lead here more than once, for instance when a field is left and the panel then
    // closes; with the flag cleared, the later call writes nothing.
    _changed = false;
}

void DocumentPropertiesPanel::updateProperties()
{
    if (isVisible()) {
        // The order matters: typing goes to the tab it was meant for before setProperties chooses
        // another.
        getProperties();
        setProperties();
    } else {
        invalidate();
    }
}

void DocumentPropertiesPanel::setMetaData(const QVariantMap& metaData)
{
    // Spares the fields a refill, and with it the loss of the cursor position, when the data is
    // the same. After invalidate the stored map is empty and would equal an empty new one, so
    // m_hasMetaData is needed to have the old texts cleared.
    if (m_hasMetaData && metaData == _metaData) return;
    _metaData = metaData;
    m_hasMetaData = true;
    for (int i = 0; i < 7; ++i) {
        const QVariant value = metaData.value(fieldKeys()[i]);
        QString text;
        if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList)
            text = value.toStringList().join(zaro::kMetaDataListSeparator);
        else
            text = value.toString();
        m_fields[i]->setText(text);
        // Shows the beginning of a long text instead of its end.
        m_fields[i]->setCursorPosition(0);
    }
    _changed = false;
}

QVariantMap DocumentPropertiesPanel::metaData() const
{
    QVariantMap out;
    for (int i = 0; i < 7; ++i) {
        const QString text = m_fields[i]->text();
        // An emptied field drops its key from the map instead of storing an empty text.
        if (text.isEmpty()) continue;
        // Authors (0), organizations (1) and keywords (3) go back as lists, the reverse of the
        // join in setMetaData. A single author still becomes a list of one.
        const bool list = i == 0 || i == 1 || i == 3;
        if (list)
            out.insert(fieldKeys()[i], text.split(zaro::kMetaDataListSeparator));
        else
            out.insert(fieldKeys()[i], text);
    }
    return out;
}

void DocumentPropertiesPanel::setFieldEnabled(QLineEdit* field, bool enabled)
{
    field->setReadOnly(!enabled);
    field->setEnabled(enabled);
}

void DocumentPropertiesPanel::setEnabled(bool enabled, bool all)
{
    // getProperties checks this flag before writing. Only the fields are switched, so the panel
    // itself can still be moved and closed.
    _enabled = enabled;
    setFieldEnabled(propAuthor(), enabled);
    setFieldEnabled(propTitle(), enabled);
    setFieldEnabled(propSubject(), enabled);
    setFieldEnabled(propKeywords(), enabled);
    // Company, copyright and comment exist only for text documents.
    setFieldEnabled(propCompany(), enabled && all);
    setFieldEnabled(propCopyright(), enabled && all);
    setFieldEnabled(propComment(), enabled && all);
}

// Writes nothing and leaves the texts in the fields, so a caller that wants pending typing kept
// has to call getProperties first.
void DocumentPropertiesPanel::invalidate()
{
    _tab = nullptr;
    _metaData.clear();
    m_hasMetaData = false;
    _changed = false;
    _enabled = false;
}

// Saves typing when the panel loses activation. The same event also arrives when the panel becomes
// active, hence the second test.
void DocumentPropertiesPanel::changeEvent(QEvent* event)
{
    // resignKeyWindow
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) getProperties();
    QWidget::changeEvent(event);
}

void DocumentPropertiesPanel::closeEvent(QCloseEvent* event)
{
    // Has to happen here, while the tab is still known; the destructor only invalidates.
    getProperties();
    // WA_DeleteOnClose destroys the panel somewhat later. With the pointer cleared now, opening
    // the panel again in between makes a new one instead of raising the one about to go.
    if (g_shared == this) g_shared = nullptr;
    QWidget::closeEvent(event);
}
