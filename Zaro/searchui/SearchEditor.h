#pragma once
// SearchEditor: a smart group's conditions as editable rows (a key, an
// operator and a value each) under an any/all choice, over the predicate
// model of SmartGroupPredicates. The row templates give each key its
// operators and its value control: query fields 260 wide, the supported
// record types, the labels with their names and colours.

#include "Zaro/searchui/SmartGroupPredicates.h"

#include <QtWidgets/QWidget>

#include <optional>

class QComboBox;
class QVBoxLayout;

class SearchEditorRow;

class SearchEditor : public QWidget {
    Q_OBJECT
public:
    explicit SearchEditor(QWidget* parent = nullptr);

    // The keys the rows offer, in menu order.
    static QStringList rowKeys();
    // The operators and the fixed values of a key (no values: free text).
    static QList<int> operatorsForKey(const QString& key);
    static QStringList valuesForKey(const QString& key);
    static QString titleForOperator(int op);
    static constexpr int kQueryWidth = 260;

    // The rows as a compound predicate; nullopt without rows.
    std::optional<CompoundPredicate> objectValue() const;
    // Shows the rows of compound (no row for an empty one).
    void setObjectValue(const CompoundPredicate& compound);

    // smartGroup: a new smart group from the rows (null without rows), laid
    // over the smart group last shown so that what has no row survives.
    SmartGroupRef smartGroup() const;
    void setSmartGroup(const SmartGroupRef& group);

    int numberOfRows() const { return int(m_rows.size()); }
    // The height one row adds.
    int rowHeight() const;
    void addRow(int after = -1);
    void removeRowAt(int index);
    SearchEditorRow* rowAt(int index) const { return m_rows.value(index); }
    QComboBox* compoundBox() const { return m_compound; }

signals:
    // predicateEditorChanged: any row added, removed or edited.
    void changed();

private:
    SearchEditorRow* makeRow(const PredicateRow& row);

    QComboBox* m_compound = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QList<SearchEditorRow*> m_rows;
    SmartGroupRef m_shown;
};

// One row: key, operator, value, and the remove and add buttons.
class SearchEditorRow : public QWidget {
    Q_OBJECT
public:
    explicit SearchEditorRow(QWidget* parent = nullptr);

    PredicateRow value() const;
    void setValue(const PredicateRow& row);
    QComboBox* keyBox() const { return m_key; }
    QComboBox* operatorBox() const { return m_operator; }
    // The value control: a combo box for fixed values, else a line edit.
    QWidget* valueWidget() const;

signals:
    void changed();
    void removeRequested(SearchEditorRow* row);
    void addRequested(SearchEditorRow* row);

private:
    void rebuildForKey(const QString& key);

    QComboBox* m_key = nullptr;
    QComboBox* m_operator = nullptr;
    QComboBox* m_values = nullptr;
    class QLineEdit* m_text = nullptr;
};
