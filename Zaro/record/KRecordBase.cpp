/*
 * Maps brains to their databases in one shared table, which registration fills, lookups read and
 * destruction clears, and splits alias strings into names.
 */
#include "Zaro/record/KRecordBase.h"

#include <QtCore/QHash>

namespace {

QHash<const kernel::Brain*, KRecordBase*>& registry()
{
    static QHash<const kernel::Brain*, KRecordBase*> bases;
    return bases;
}

} // namespace

KRecordBase::~KRecordBase()
{
    // A database that goes away must not stay registered.
    auto& bases = registry();
    // A base may be registered under several brains, so the whole table is searched by value.
    for (auto it = bases.begin(); it != bases.end();)
        it = it.value() == this ? bases.erase(it) : std::next(it);
}

KRecordBase* KRecordBase::baseOfBrain(const kernel::Brain* brain)
{
    return brain ? registry().value(brain, nullptr) : nullptr;
}

void KRecordBase::setBaseOfBrain(const kernel::Brain* brain, KRecordBase* base)
{
    if (!brain) return;
    // Inserting replaces any base already registered for this brain.
    if (base)
        registry().insert(brain, base);
    else
        registry().remove(brain);
}

QString KRecordBase::aliasesSeparators()
{
    return QStringLiteral(",;");
}

QStringList KRecordBase::namesSeparatedByAliasesSeparators(const QString& string)
{
    const QString separators = aliasesSeparators();
    QStringList names;
    QString current;
    for (QChar c : string) {
        if (separators.contains(c)) {
            names << current;
            current.clear();
        } else {
            current += c;
        }
    }
    // The last name has no separator after it: "a,;b" gives "a", "", "b", and an empty string
    // gives one empty name.
    names << current;
    return names;
}
