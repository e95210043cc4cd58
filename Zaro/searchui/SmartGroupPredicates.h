#pragma once
// A smart group's conditions as rows of constant predicates (key, value,
// operator) under one AND or OR compound, the form the search editor shows
// and edits, and back; and the readable description of a smart group.
// The model has no widgets, so it is tested on its own.

#include "Zaro/record/SmartGroup.h"

#include <QtCore/QList>
#include <QtCore/QString>

// The operators of a row; 0 to 5 are the smart group's own comparison codes.
enum PredicateOperator : int {
    PredicateLessThan = 0,
    PredicateAtMost = 1,
    PredicateGreaterThan = 2,
    PredicateAtLeast = 3,
    PredicateEqual = 4,
    PredicateNotEqual = 5,
    PredicateMatches = 6,
    PredicateContains = 99,
};

// One row: a constant key on the left, a constant value on the right.
struct PredicateRow {
    QString key;
    QString value;
    int operatorType = PredicateMatches;
    bool operator==(const PredicateRow&) const = default;
};

struct CompoundPredicate {
    enum Type { And, Or };
    Type type = And;
    QList<PredicateRow> subpredicates;
    bool operator==(const CompoundPredicate&) const = default;
};

// The row builders: each appends one row.
void addPredicateOfConstantType(QList<PredicateRow>& rows, const QString& key,
                                const QString& value, int operatorType);
void addPredicateOfConstantTypeMatchesValue(QList<PredicateRow>& rows, const QString& key,
                                            const QString& value);
void addPredicateOfConstantTypeIsConstantValue(QList<PredicateRow>& rows, const QString& key,
                                               const QString& value);
// The integer as a decimal; not equal when negated.
void addPredicateOfConstantTypeIsNot(QList<PredicateRow>& rows, const QString& key, bool isNot,
                                     int value);
// "On" or "Off".
void addPredicateOfConstantTypeIsCellStateValue(QList<PredicateRow>& rows, const QString& key,
                                                bool on);

namespace SmartGroupPredicates {

// The date names of the date codes 1 to 8.
const QStringList& dateNames();
// The row keys of the text fields, the attribute keys and the record kinds
// the editor offers.
const QStringList& termKeys();
// "%qu%@": 0 as "0", else in the largest unit that divides it exactly.
QString sizeString(quint64 bytes);
// The value of a "Size" row in bytes ("2 MB" is 2097152).
quint64 sizeFromString(const QString& text);
// The values of one text field as one query: multi-word values in
// parentheses when there is more than one value; " OR " or " " between them.
QString joinTerms(const QStringList& values, bool orMode);

// compoundPredicate: the rows of the set conditions. The chained smart group,
// a date code above 8 and a "does not contain" condition have no row.
CompoundPredicate compoundPredicate(const SmartGroup& group);
// setCompoundPredicate: reads the rows into group (meant for a fresh one).
void setCompoundPredicate(SmartGroup& group, const CompoundPredicate& compound);
// The smart group the rows make when they edit original: a copy of original
// whose shown conditions are replaced by the rows', so that what has no row
// (the chain, an interval date, "does not contain", its name, database and
// group, its view settings) survives an edit. Without original, a fresh one.
SmartGroupRef smartGroupFromPredicate(const CompoundPredicate& compound,
                                      const SmartGroup* original);
// "Smart Group (" one line per set condition "\n)".
QString description(const SmartGroup& group);

} // namespace SmartGroupPredicates
