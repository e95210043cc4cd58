/*
 * Edits the conditions of a smart group as rows of key, operator and value under an all/any
 * choice. Static tables say which operators and values a key offers, and each row builds its menus
 * from them; the menus show translated titles but carry the raw keys, numbers and values as item
 * data, which is what gets read back. Loading runs from setSmartGroup through a compound predicate
 * to the rows, and smartGroup() goes the opposite way with the help of the copy kept at loading.
 * Edits by the user travel up as changed(), while loading is silent.
 */
#include "Zaro/searchui/SearchEditor.h"

#include "Zaro/record/KRecord.h"
#include "Zaro/record/KRecordServices.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

QString localized(const char* text) { return QCoreApplication::translate("Search", text); }

const QStringList kFlagKeys = {QStringLiteral("State"), QStringLiteral("Unread"),
                               QStringLiteral("Locking")};
const QStringList kDateKeys = {QStringLiteral("Creation"), QStringLiteral("Modification"),
                               QStringLiteral("Addition"), QStringLiteral("Opening")};
const QStringList kNumberKeys = {QStringLiteral("Width"), QStringLiteral("Height"),
                                 QStringLiteral("Word Count"), QStringLiteral("Size"),
                                 QStringLiteral("Duration")};

// The round colour image of a label.
QIcon labelIcon(unsigned label)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    const QColor colour = KRecordServices::shared()->labelColor(label);
    // Label 0, or one without a valid colour, still gets a transparent icon of the same size,
    // which keeps the menu texts aligned.
    if (label != 0 && colour.isValid()) {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(colour.darker(130));
        p.setBrush(colour);
        // The half-point inset leaves room for the outline: the circle runs from 0.5 to 11.5, and
        // a pen one wide then just fills the 12 pixels.
        p.drawEllipse(QRectF(0.5, 0.5, 11, 11));
    }
    return QIcon(pixmap);
}

QString keyTitle(const QString& key)
{
    // Cuts the seven letters of the prefix, so kMDItemAuthors is looked up for translation as
    // Authors.
    if (key.startsWith(QLatin1String("kMDItem"))) return localized(qPrintable(key.mid(7)));
    return localized(qPrintable(key));
}

// The text a fixed value shows.
QString valueTitle(const QString& key, const QString& value)
{
    if (key == u"Label") {
        // Labels and types are stored as numbers in text form. Text that is no number converts to
        // 0 and is shown as label 0.
        const QString name = KRecordServices::shared()->labelDescription(value.toUInt());
        return name.isEmpty() ? localized("None") : name;
    }
    if (key == u"Type") return KRecord::descriptionForContentType(value.toUInt());
    return localized(qPrintable(value));
}

} // namespace

// ------------------------------------------------------------- the templates

QStringList SearchEditor::rowKeys()
{
    // The order built here is the order of the key menu in each row.
    QStringList keys = SmartGroupPredicates::termKeys();
    keys << QStringLiteral("Label") << kFlagKeys << kDateKeys << QStringLiteral("Type")
         << kNumberKeys << QStringLiteral("Instance") << QStringLiteral("Record");
    // Of the interface keys only the metadata ones are taken.
    for (const QString& key : KRecord::userInterfaceKeys())
        if (key.startsWith(QLatin1String("kMD"))) keys << key;
    keys << QStringLiteral("Tag");
    return keys;
}

QList<int> SearchEditor::operatorsForKey(const QString& key)
{
    if (SmartGroupPredicates::termKeys().contains(key) || key.startsWith(QLatin1String("kMD")))
        return {PredicateMatches};
    if (key == u"Label" || key == u"Type" || key == u"Instance")
        return {PredicateEqual, PredicateNotEqual};
    if (kNumberKeys.contains(key))
        return {PredicateLessThan, PredicateAtMost,  PredicateGreaterThan,
                PredicateAtLeast,  PredicateEqual,   PredicateNotEqual};
    // "Does not contain" would read back as no condition: not offered.
    if (key == u"Record") return {PredicateContains};
    // Flags, dates and Tag end up here: the choice lies in the value alone, as in "Unread is Off".
    return {PredicateEqual};
}

QStringList SearchEditor::valuesForKey(const QString& key)
{
    if (key == u"Label") {
        QStringList out;
        for (int label = 0; label <= 7; ++label)
            out << QString::number(label);
        return out;
    }
    if (kFlagKeys.contains(key)) return {QStringLiteral("On"), QStringLiteral("Off")};
    if (kDateKeys.contains(key)) return SmartGroupPredicates::dateNames();
    if (key == u"Type") {
        QStringList out;
        // Unsupported types are left out, so the position in the menu is not the type number; the
        // number has to be read from the item data.
        for (unsigned type = 1; type <= 16; ++type)
            if (KRecord::isSupported(type)) out << QString::number(type);
        return out;
    }
    if (key == u"Instance")
        return {QStringLiteral("Replicant"), QStringLiteral("Duplicate"), QStringLiteral("Indexed")};
    if (key == u"Record")
        return {QStringLiteral("Aliases"), QStringLiteral("Comment"), QStringLiteral("Meta Data"),
                QStringLiteral("Script")};
    // An empty list means that the key takes free text; rebuildForKey then shows the line edit
    // instead of the menu.
    return {};
}

QString SearchEditor::titleForOperator(int op)
{
    switch (op) {
    case PredicateLessThan: return localized("is less than");
    case PredicateAtMost: return localized("is at most");
    case PredicateGreaterThan: return localized("is greater than");
    case PredicateAtLeast: return localized("is at least");
    case PredicateEqual: return localized("is");
    case PredicateNotEqual: return localized("is not");
    case PredicateMatches: return localized("matches");
    case PredicateContains: return localized("contains");
    // A loaded group may bring an operator without a title; its number is shown so that the entry
    // is not blank.
    default: return QString::number(op);
    }
}

// -------------------------------------------------------------------- a row

SearchEditorRow::SearchEditorRow(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    m_key = new QComboBox(this);
    for (const QString& key : SearchEditor::rowKeys())
        m_key->addItem(keyTitle(key), key);
    m_operator = new QComboBox(this);
    // The operator column lines up from row to row.
    m_operator->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_operator->setMinimumContentsLength(14);
    m_values = new QComboBox(this);
    m_text = new QLineEdit(this);
    m_text->setMinimumWidth(SearchEditor::kQueryWidth);
    auto* remove = new QToolButton(this);
    remove->setText(QStringLiteral("−"));
    remove->setObjectName(QStringLiteral("removeRow"));
    auto* add = new QToolButton(this);
    add->setText(QStringLiteral("+"));
    add->setObjectName(QStringLiteral("addRow"));
    layout->addWidget(m_key);
    layout->addWidget(m_operator);
    layout->addWidget(m_values);
    layout->addWidget(m_text, 1);
    layout->addStretch(0);
    layout->addWidget(remove);
    layout->addWidget(add);

    connect(m_key, &QComboBox::currentIndexChanged, this, [this] {
        // The menus are rebuilt before the signal goes out, so that a listener calling value()
        // gets an operator and a value that fit the new key.
        rebuildForKey(m_key->currentData().toString());
        emit changed();
    });
    connect(m_operator, &QComboBox::currentIndexChanged, this, &SearchEditorRow::changed);
    connect(m_values, &QComboBox::currentIndexChanged, this, &SearchEditorRow::changed);
    // Typing only; the setText in setValue does not pass through here.
    connect(m_text, &QLineEdit::textEdited, this, &SearchEditorRow::changed);
    // The row hands over itself and not an index, since its place shifts as other rows come and
    // go; the editor looks the index up at the click.
    connect(remove, &QToolButton::clicked, this, [this] { emit removeRequested(this); });
    connect(add, &QToolButton::clicked, this, [this] { emit addRequested(this); });
    // The first key was selected while the menu was being filled, before the connection above
    // existed, so its operators and values are built by hand.
    rebuildForKey(m_key->currentData().toString());
}

void SearchEditorRow::rebuildForKey(const QString& key)
{
    // Clearing and refilling move the current index several times. Unblocked, one change of key
    // would send several changed() signals while the menus are half filled.
    const QSignalBlocker blockOps(m_operator);
    const QSignalBlocker blockValues(m_values);
    m_operator->clear();
    for (int op : SearchEditor::operatorsForKey(key))
        m_operator->addItem(SearchEditor::titleForOperator(op), op);
    m_values->clear();
    const QStringList values = SearchEditor::valuesForKey(key);
    for (const QString& value : values) {
        if (key == u"Label")
            m_values->addItem(labelIcon(value.toUInt()), valueTitle(key, value), value);
        else
            m_values->addItem(valueTitle(key, value), value);
    }
    // Exactly one of the two value widgets shows, depending on whether the key has fixed values.
    m_values->setVisible(!values.isEmpty());
    m_text->setVisible(values.isEmpty());
}

QWidget* SearchEditorRow::valueWidget() const
{
    // Decided by the number of entries and not by visibility, because isVisible() is false for as
    // long as the window is not shown. value() and setValue use the same rule.
    return m_values->count() > 0 ? static_cast<QWidget*>(m_values) : m_text;
}

PredicateRow SearchEditorRow::value() const
{
    PredicateRow row;
    row.key = m_key->currentData().toString();
    row.operatorType = m_operator->currentData().toInt();
    row.value = m_values->count() > 0 ? m_values->currentData().toString() : m_text->text();
    return row;
}

void SearchEditorRow::setValue(const PredicateRow& row)
{
    // Silences only this row's own signals; the child widgets still send theirs.
    const QSignalBlocker block(this);
    int keyIndex = m_key->findData(row.key);
    if (keyIndex < 0) {
        // A metadata key the menu does not list still shows.
        m_key->addItem(keyTitle(row.key), row.key);
        keyIndex = m_key->count() - 1;
    }
    {
        // The key menu needs a blocker of its own, since its handler would otherwise rebuild the
        // menus a first time, just before the call below does it.
        const QSignalBlocker blockKey(m_key);
        m_key->setCurrentIndex(keyIndex);
    }
    // Must come before the operator and value are chosen, because it clears both menus. It is
    // called directly, as the key menu is blocked and would send nothing anyway if its index
    // stayed the same.
    rebuildForKey(row.key);
    int opIndex = m_operator->findData(row.operatorType);
    // An operator the key does not offer is appended, so the row reads back as it was loaded.
    // "Less than" on Label, which offers two operators, makes three entries and index 2.
    if (opIndex < 0) {
        m_operator->addItem(SearchEditor::titleForOperator(row.operatorType), row.operatorType);
        opIndex = m_operator->count() - 1;
    }
    m_operator->setCurrentIndex(opIndex);
    if (m_values->count() > 0) {
        int valueIndex = m_values->findData(row.value);
        // A value outside the fixed list is kept in the same way, and value() returns it
        // unchanged.
        if (valueIndex < 0) {
            m_values->addItem(valueTitle(row.key, row.value), row.value);
            valueIndex = m_values->count() - 1;
        }
        m_values->setCurrentIndex(valueIndex);
    } else {
        m_text->setText(row.value);
    }
}

// ----------------------------------------------------------------- the editor

SearchEditor::SearchEditor(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(4, 2, 4, 2);
    header->addWidget(new QLabel(localized("Match"), this));
    m_compound = new QComboBox(this);
    m_compound->addItem(localized("all"), int(CompoundPredicate::And));
    m_compound->addItem(localized("any"), int(CompoundPredicate::Or));
    header->addWidget(m_compound);
    header->addWidget(new QLabel(localized("of the following conditions:"), this));
    header->addStretch(1);
    layout->addLayout(header);
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(0);
    layout->addLayout(m_rowsLayout);
    layout->addStretch(1);
    connect(m_compound, &QComboBox::currentIndexChanged, this, &SearchEditor::changed);
}

int SearchEditor::rowHeight() const
{
    // Without rows, a temporary one is built just to be measured and is gone at the end of the
    // statement.
    return m_rows.isEmpty() ? SearchEditorRow().sizeHint().height()
                            : m_rows.first()->sizeHint().height();
}

SearchEditorRow* SearchEditor::makeRow(const PredicateRow& value)
{
    // The row is neither in m_rows nor in the layout yet. The caller must add it to both at the
    // same position, as removal and insertion rely on the two being in step.
    auto* row = new SearchEditorRow(this);
    row->setValue(value);
    connect(row, &SearchEditorRow::changed, this, &SearchEditor::changed);
    connect(row, &SearchEditorRow::removeRequested, this,
            [this](SearchEditorRow* r) { removeRowAt(int(m_rows.indexOf(r))); });
    connect(row, &SearchEditorRow::addRequested, this,
            [this](SearchEditorRow* r) { addRow(int(m_rows.indexOf(r))); });
    return row;
}

void SearchEditor::addRow(int after)
{
    // With three rows, after = 0 inserts at 1 and after = 2 at 3; -1 or anything from 3 upwards
    // appends at 3.
    const int at = after < 0 || after >= m_rows.size() ? int(m_rows.size()) : after + 1;
    PredicateRow value{QStringLiteral("Name"), QString(), PredicateMatches};
    SearchEditorRow* row = makeRow(value);
    m_rows.insert(at, row);
    m_rowsLayout->insertWidget(at, row);
    emit changed();
}

void SearchEditor::removeRowAt(int index)
{
    if (index < 0 || index >= m_rows.size()) return;
    SearchEditorRow* row = m_rows.takeAt(index);
    m_rowsLayout->removeWidget(row);
    // This can run inside a click on the row's own button, so deleting the row at once would
    // destroy the sender during its signal. It is hidden right away, because it remains a child of
    // the editor until the deferred deletion.
    row->deleteLater();
    row->hide();
    emit changed();
}

std::optional<CompoundPredicate> SearchEditor::objectValue() const
{
    // No rows gives nullopt and not an empty compound, and smartGroup() turns that into null.
    if (m_rows.isEmpty()) return std::nullopt;
    CompoundPredicate out;
    out.type = CompoundPredicate::Type(m_compound->currentData().toInt());
    for (const SearchEditorRow* row : m_rows)
        out.subpredicates << row->value();
    return out;
}

void SearchEditor::setObjectValue(const CompoundPredicate& compound)
{
    // Removing the old rows and setting the all/any menu would otherwise each send changed(),
    // though the user has edited nothing.
    const QSignalBlocker block(this);
    while (!m_rows.isEmpty())
        removeRowAt(int(m_rows.size()) - 1);
    m_compound->setCurrentIndex(m_compound->findData(int(compound.type)));
    for (const PredicateRow& value : compound.subpredicates) {
        SearchEditorRow* row = makeRow(value);
        m_rows << row;
        m_rowsLayout->addWidget(row);
    }
}

SmartGroupRef SearchEditor::smartGroup() const
{
    const auto compound = objectValue();
    if (!compound) return nullptr;
    return SmartGroupPredicates::smartGroupFromPredicate(*compound, m_shown.get());
}

void SearchEditor::setSmartGroup(const SmartGroupRef& group)
{
    // A copy, so that the caller's group and the one kept here can change apart from each other.
    // It is later passed to smartGroupFromPredicate, and is null when no group was set.
    m_shown = group ? group->copy() : nullptr;
    if (m_shown && group) {
        m_shown->setName(group->name());
        // Carried over only if there are settings, so that a group without them does not gain an
        // empty set.
        if (group->hasSettings()) m_shown->setSettings(group->settings());
    }
    // Without a group a default compound is loaded, which replaces the rows of the group shown
    // before.
    setObjectValue(group ? SmartGroupPredicates::compoundPredicate(*group) : CompoundPredicate());
}
