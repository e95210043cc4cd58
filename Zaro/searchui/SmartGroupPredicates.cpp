/*
 * Converts between a smart group's conditions and a flat list of predicate rows of key, value and
 * operator, and also renders a group as readable text. compoundPredicate() turns a group into
 * rows, setCompoundPredicate() reads rows back into a group, and smartGroupFromPredicate() builds
 * a new group from rows while carrying over from an original what rows cannot express. Both
 * directions walk the same static tables of keys and member pointers, so a condition is written
 * and read under one key. The functions hold no state between calls; apart from fixed tables and
 * lists, they work on their arguments alone.
 */
#include "Zaro/searchui/SmartGroupPredicates.h"

#include "Zaro/record/KRecord.h"

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>

void addPredicateOfConstantType(QList<PredicateRow>& rows, const QString& key,
                                const QString& value, int operatorType)
{
    // The value travels as text whatever its kind, so the reader has to parse numbers and sizes
    // again. No check for duplicates is made here: two rows with the same key are legal and are
    // merged or overwritten on reading.
    rows.append({key, value, operatorType});
}

void addPredicateOfConstantTypeMatchesValue(QList<PredicateRow>& rows, const QString& key,
                                            const QString& value)
{
    addPredicateOfConstantType(rows, key, value, PredicateMatches);
}

void addPredicateOfConstantTypeIsConstantValue(QList<PredicateRow>& rows, const QString& key,
                                               const QString& value)
{
    addPredicateOfConstantType(rows, key, value, PredicateEqual);
}

void addPredicateOfConstantTypeIsNot(QList<PredicateRow>& rows, const QString& key, bool isNot,
                                     int value)
{
    // The negation lives in the operator, not in the value: label 3 negated becomes value "3" with
    // PredicateNotEqual, and the reader gets the flag back by testing for that operator.
    addPredicateOfConstantType(rows, key, QString::number(value),
                               isNot ? PredicateNotEqual : PredicateEqual);
}

void addPredicateOfConstantTypeIsCellStateValue(QList<PredicateRow>& rows, const QString& key,
                                                bool on)
{
    addPredicateOfConstantTypeIsConstantValue(rows, key,
                                              on ? QStringLiteral("On") : QStringLiteral("Off"));
}

namespace SmartGroupPredicates {

namespace {

// These texts are the row keys, compared whole and with case in setCompoundPredicate(). A row
// whose key is none of them and does not start with "kMD" changes nothing there.
const QString kAll = QStringLiteral("All");
const QString kContent = QStringLiteral("Content");
const QString kName = QStringLiteral("Name");
const QString kURL = QStringLiteral("URL");
const QString kPath = QStringLiteral("Path");
const QString kComment = QStringLiteral("Comment");
const QString kMetadata = QStringLiteral("Metadata");
const QString kLabel = QStringLiteral("Label");
const QString kState = QStringLiteral("State");
const QString kUnread = QStringLiteral("Unread");
const QString kLocking = QStringLiteral("Locking");
const QString kCreation = QStringLiteral("Creation");
const QString kModification = QStringLiteral("Modification");
const QString kAddition = QStringLiteral("Addition");
const QString kOpening = QStringLiteral("Opening");
const QString kType = QStringLiteral("Type");
const QString kWidth = QStringLiteral("Width");
const QString kHeight = QStringLiteral("Height");
const QString kWordCount = QStringLiteral("Word Count");
const QString kSize = QStringLiteral("Size");
const QString kDuration = QStringLiteral("Duration");
const QString kInstance = QStringLiteral("Instance");
const QString kRecord = QStringLiteral("Record");
const QString kTag = QStringLiteral("Tag");

// The leading integer of a text, as the platform's integer value reads it:
// white space, a sign, digits; 0 without digits.
qint64 leadingInteger(const QString& text)
{
    // The pattern is anchored at the start only, so trailing text is ignored: "120 words" gives
    // 120 and "12 KB" gives 12, which sizeFromString() relies on.
    static const QRegularExpression re(QStringLiteral("^\\s*([+-]?\\d+)"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return 0;
    bool ok = false;
    const qint64 value = m.captured(1).toLongLong(&ok);
    // A run of digits too long for 64 bits fails the conversion and counts as 0, not as the
    // nearest limit.
    return ok ? value : 0;
}

// Like leadingInteger(), but with a fraction and an exponent: ".5" gives 0.5 and "1.5e3 s" gives
// 1500. Text that does not start with a number gives 0.
double leadingDouble(const QString& text)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*([+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?)"));
    const auto m = re.match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
}

bool isOn(const QString& value) { return value == QLatin1String("On"); }

// Words of a value, wildcards counting as part of a word.
int wordCount(const QString& value)
{
    // Empty parts are skipped, so blanks around or between words do not raise the count: " red
    // car " has 2 words.
    return int(value.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size());
}

QString operatorSymbol(int op)
{
    switch (op) {
    case PredicateLessThan: return QStringLiteral("<");
    case PredicateAtMost: return QStringLiteral("<=");
    case PredicateGreaterThan: return QStringLiteral(">");
    case PredicateAtLeast: return QStringLiteral(">=");
    case PredicateEqual: return QStringLiteral("==");
    case PredicateNotEqual: return QStringLiteral("!=");
    // An operator outside the six comparisons shows as its number, so the description still tells
    // such operators apart.
    default: return QString::number(op);
    }
}

QString dateName(qint8 code)
{
    const QStringList& names = dateNames();
    // Codes are one-based positions in dateNames(): 1 is "Today", 4 is "Last Week", 8 is "Last
    // Year". For 0 or a code outside the list the result is empty, which callers take as "no row"
    // or as an interval.
    return code >= 1 && code <= names.size() ? names.at(code - 1) : QString();
}

// Ties a row key to the getter and setter of one date. An entry in the table below is enough for a
// date to be written, read and carried into a copy; description() lists its dates separately and
// needs its own entry.
struct DateField {
    const QString& key;
    qint8 (SmartGroup::*get)() const;
    void (SmartGroup::*set)(qint8);
};

const DateField kDateFields[] = {
    {kCreation, &SmartGroup::creation, &SmartGroup::setCreation},
    {kModification, &SmartGroup::modification, &SmartGroup::setModification},
    {kAddition, &SmartGroup::addition, &SmartGroup::setAddition},
    {kOpening, &SmartGroup::opening, &SmartGroup::setOpening},
};

// A flag with three states: -1 means no condition, 1 is written as "On" and other values as "Off".
struct FlagField {
    const QString& key;
    qint8 (SmartGroup::*get)() const;
    void (SmartGroup::*set)(qint8);
};

const FlagField kStateFields[] = {
    {kState, &SmartGroup::checked, &SmartGroup::setChecked},
    {kUnread, &SmartGroup::unread, &SmartGroup::setUnread},
    {kLocking, &SmartGroup::locked, &SmartGroup::setLocked},
};

// Several flags share one row key here (kInstance or kRecord), so the row's value, not its key,
// picks the flag. The order of the two tables below matters too: description() pairs them by index
// with its own lists of names.
struct NamedFlag {
    const char* value;
    qint8 (SmartGroup::*get)() const;
    void (SmartGroup::*set)(qint8);
};

const NamedFlag kInstanceFields[] = {
    {"Replicant", &SmartGroup::replicant, &SmartGroup::setReplicant},
    {"Duplicate", &SmartGroup::duplicate, &SmartGroup::setDuplicate},
    {"Indexed", &SmartGroup::indexed, &SmartGroup::setIndexed},
};

const NamedFlag kContainsFields[] = {
    {"Aliases", &SmartGroup::containsAliases, &SmartGroup::setContainsAliases},
    {"Comment", &SmartGroup::containsComment, &SmartGroup::setContainsComment},
    {"Meta Data", &SmartGroup::containsMetaData, &SmartGroup::setContainsMetaData},
    {"Script", &SmartGroup::containsScript, &SmartGroup::setContainsScript},
};

// The keys here and those in termKeys() have to stay the same set: setCompoundPredicate() collects
// a term by termKeys() but stores it by this table, so a key found only in termKeys() would be
// collected and then dropped.
struct TermField {
    const QString& key;
    QString (SmartGroup::*get)() const;
    void (SmartGroup::*set)(const QString&);
};

// In the order compoundPredicate writes them.
const TermField kTermFields[] = {
    {kAll, &SmartGroup::all, &SmartGroup::setAll},
    {kContent, &SmartGroup::text, &SmartGroup::setText},
    {kName, &SmartGroup::title, &SmartGroup::setTitle},
    {kURL, &SmartGroup::stringURL, &SmartGroup::setStringURL},
    {kPath, &SmartGroup::path, &SmartGroup::setPath},
    {kComment, &SmartGroup::comment, &SmartGroup::setComment},
    {kMetadata, &SmartGroup::metaData, &SmartGroup::setMetaData},
};

} // namespace

// The position in the list defines the date code, as both dateName() and the reader in
// setCompoundPredicate() count from it. Inserting or reordering names would change the meaning of
// codes that groups already hold.
const QStringList& dateNames()
{
    static const QStringList names = {
        QStringLiteral("Today"),      QStringLiteral("Yesterday"), QStringLiteral("This Week"),
        QStringLiteral("Last Week"),  QStringLiteral("This Month"), QStringLiteral("Last Month"),
        QStringLiteral("This Year"),  QStringLiteral("Last Year")};
    return names;
}

const QStringList& termKeys()
{
    // The list copies the key constants on the first call, so that call must come after this
    // file's static objects are built, not from another static initializer that may run earlier.
    static const QStringList keys = {kAll, kContent, kName, kURL, kPath, kComment, kMetadata};
    return keys;
}

// Picks the largest unit that divides the size without remainder, so nothing is rounded: 1048576
// gives "1 MB", 1572864 gives "1536 KB" rather than 1.5 MB, and 1500 stays "1500".
QString sizeString(quint64 bytes)
{
    // Zero is divisible by every step and would otherwise come out as "0 GB".
    if (bytes == 0) return QStringLiteral("0");
    static const struct {
        int shift;
        const char* unit;
    } units[] = {{30, " GB"}, {20, " MB"}, {10, " KB"}};
    // The units run from large to small, as the first match wins; the other way round 1 GB would
    // be written as "1048576 KB".
    for (const auto& u : units) {
        const quint64 step = quint64(1) << u.shift;
        if (bytes % step == 0)
            return QString::number(bytes / step) + QString::fromLatin1(u.unit);
    }
    return QString::number(bytes);
}

// Reads back what sizeString() writes: "1536 KB" becomes 1536 << 10, which is 1572864. Only the
// leading whole number counts, so a fraction before the unit is dropped, and a text without a
// known unit is taken as bytes.
quint64 sizeFromString(const QString& text)
{
    const quint64 value = quint64(leadingInteger(text));
    // Trimmed so that blanks after the unit do not hide it from the suffix tests.
    const QString trimmed = text.trimmed();
    if (trimmed.endsWith(QLatin1String("GB"), Qt::CaseInsensitive)) return value << 30;
    if (trimmed.endsWith(QLatin1String("MB"), Qt::CaseInsensitive)) return value << 20;
    if (trimmed.endsWith(QLatin1String("KB"), Qt::CaseInsensitive)) return value << 10;
    return value;
}

// Merges the values of several rows with the same key into one search term. "red car" and "bike"
// give "(red car) OR bike" in Or mode and "(red car) bike" otherwise, where the blank stands for
// "and".
QString joinTerms(const QStringList& values, bool orMode)
{
    QStringList kept;
    for (const QString& value : values) {
        const QString trimmed = value.trimmed();
        if (!trimmed.isEmpty()) kept << trimmed;
    }
    if (kept.isEmpty()) return QString();
    // Brackets keep a value of several words together once others are joined to it. A single value
    // stays as it is, so a joined term that was written as one row and read back gains no new
    // brackets.
    if (kept.size() > 1)
        for (QString& value : kept)
            if (wordCount(value) > 1
                && !(value.startsWith(QLatin1Char('(')) && value.endsWith(QLatin1Char(')'))))
                value = QLatin1Char('(') + value + QLatin1Char(')');
    return kept.join(orMode ? QStringLiteral(" OR ") : QStringLiteral(" "));
}

// Lists the conditions that are set and leaves the group unchanged. Two kinds of condition get no
// row: a date whose code has no name, and a "does not contain" flag (0). smartGroupFromPredicate()
// takes those from the original group instead.
CompoundPredicate compoundPredicate(const SmartGroup& group)
{
    CompoundPredicate out;
    out.type = group.condition() == 0 ? CompoundPredicate::Or : CompoundPredicate::And;
    QList<PredicateRow>& rows = out.subpredicates;

    // A term is written as one row even if it was joined from several: "(red car) OR bike" is not
    // split up again.
    for (const TermField& field : kTermFields) {
        const QString term = (group.*field.get)();
        if (!term.isEmpty()) addPredicateOfConstantTypeMatchesValue(rows, field.key, term);
    }
    // Labels 0 to 7 are conditions, 0 included; a greater number means that no label is asked for.
    if (group.label() <= 7)
        addPredicateOfConstantTypeIsNot(rows, kLabel, group.labelNot(), int(group.label()));
    for (const FlagField& field : kStateFields) {
        const qint8 value = (group.*field.get)();
        if (value != -1) addPredicateOfConstantTypeIsCellStateValue(rows, field.key, value == 1);
    }
    // dateName() is empty both for 0 and for an interval code, so neither gets a row.
    for (const DateField& field : kDateFields) {
        const QString name = dateName((group.*field.get)());
        if (!name.isEmpty()) addPredicateOfConstantTypeIsConstantValue(rows, field.key, name);
    }
    if (group.contentType() != SmartGroup::kAnyKind)
        addPredicateOfConstantTypeIsNot(rows, kType, group.contentTypeNot(),
                                        int(group.contentType()));
    // An operator of -1 marks the condition as unset, here and for the height, word count, size
    // and duration below. The number alone does not tell, as 0 can be a real bound.
    if (group.widthOperator() != -1)
        addPredicateOfConstantType(rows, kWidth, QString::number(group.width()),
                                   group.widthOperator());
    if (group.heightOperator() != -1)
        addPredicateOfConstantType(rows, kHeight, QString::number(group.height()),
                                   group.heightOperator());
    if (group.wordCountOperator() != -1)
        addPredicateOfConstantType(rows, kWordCount, QString::number(group.wordCount()),
                                   group.wordCountOperator());
    if (group.sizeOperator() != -1)
        addPredicateOfConstantType(rows, kSize, sizeString(group.size()), group.sizeOperator());
    // The text has six decimals, so a finer part of the duration does not survive the way through
    // a row.
    if (group.durationOperator() != -1)
        addPredicateOfConstantType(rows, kDuration, QString::asprintf("%f", group.duration()),
                                   group.durationOperator());
    // Both states of an instance flag have a row: 1 gives "Instance equals Replicant", 0 gives
    // "Instance does not equal Replicant", and only -1 gives none.
    for (const NamedFlag& field : kInstanceFields) {
        const qint8 value = (group.*field.get)();
        if (value != -1)
            addPredicateOfConstantType(rows, kInstance, QString::fromLatin1(field.value),
                                       value != 0 ? PredicateEqual : PredicateNotEqual);
    }
    for (const NamedFlag& field : kContainsFields)
        if ((group.*field.get)() == 1)
            addPredicateOfConstantType(rows, kRecord, QString::fromLatin1(field.value),
                                       PredicateContains);
    const QVariantMap& md = group.metaDataDictionary();
    // Of the metadata, only keys with the prefix "kMD" become rows; the reader recognises metadata
    // rows by the same prefix.
    for (auto it = md.constBegin(); it != md.constEnd(); ++it)
        if (it.key().startsWith(QLatin1String("kMD")))
            addPredicateOfConstantTypeMatchesValue(rows, it.key(), it.value().toString());
    // The result is kept in a named variable so that the tag list outlives the loop over it. One
    // row is written per tag.
    if (const auto tags = group.separatedTags())
        for (const QString& tag : *tags)
            addPredicateOfConstantTypeIsConstantValue(rows, kTag, tag);
    return out;
}

// Terms, metadata, tags and the condition are replaced outright, but the other fields are touched
// only if a row names them. To get exactly the conditions of the rows, pass a new group, as
// smartGroupFromPredicate() does.
void setCompoundPredicate(SmartGroup& group, const CompoundPredicate& compound)
{
    const bool orMode = compound.type == CompoundPredicate::Or;
    group.setCondition(orMode ? 0 : 1);

    QHash<QString, QStringList> terms;
    QStringList metaKeys; // first-seen order
    QHash<QString, QStringList> metaValues;
    QStringList tags;

    // Terms, metadata and tags are only collected in this loop, since their rows may repeat and
    // are joined afterwards. The other conditions go straight into the group, so with repeated
    // rows the last one wins.
    for (const PredicateRow& row : compound.subpredicates) {
        const QString& key = row.key;
        const QString& value = row.value;
        const int op = row.operatorType;
        if (termKeys().contains(key)) {
            terms[key] << value;
        } else if (key.startsWith(QLatin1String("kMD"))) {
            if (!metaValues.contains(key)) metaKeys << key;
            metaValues[key] << value;
        } else if (key == kLabel) {
            // Any operator other than PredicateNotEqual reads as "is". A value without a leading
            // number becomes label 0.
            group.setLabel(quint32(leadingInteger(value)), op == PredicateNotEqual);
        } else if (key == kType) {
            group.setContentType(qint8(leadingInteger(value)), op == PredicateNotEqual);
        } else if (key == kWidth) {
            // The row's operator is stored unchanged, as compoundPredicate() wrote the group's
            // operator unchanged into the row.
            group.setWidth(quint32(leadingInteger(value)), qint8(op));
        } else if (key == kHeight) {
            group.setHeight(quint32(leadingInteger(value)), qint8(op));
        } else if (key == kWordCount) {
            group.setWordCount(quint32(leadingInteger(value)), qint8(op));
        } else if (key == kSize) {
            group.setSize(sizeFromString(value), qint8(op));
        } else if (key == kDuration) {
            group.setDuration(leadingDouble(value), qint8(op));
        } else if (key == kTag) {
            tags << value;
        } else if (key == kInstance) {
            // PredicateEqual sets the flag and any other operator sets it to 0, which means "is
            // not". A value that names none of the flags changes nothing.
            for (const NamedFlag& field : kInstanceFields)
                if (value == QLatin1String(field.value))
                    (group.*field.set)(op == PredicateEqual ? 1 : 0);
        } else if (key == kRecord) {
            // Unlike an instance flag, another operator here gives -1, no condition, and not 0. A
            // row therefore cannot produce "does not contain".
            for (const NamedFlag& field : kContainsFields)
                if (value == QLatin1String(field.value))
                    (group.*field.set)(op == PredicateContains ? 1 : -1);
        } else {
            // State keys are tried first and dates only if none matched. A key unknown to both
            // tables passes through without effect.
            bool handled = false;
            for (const FlagField& field : kStateFields)
                if (key == field.key) {
                    (group.*field.set)(isOn(value) ? 1 : 0);
                    handled = true;
                }
            // indexOf() counts from 0 and gives -1 for an unknown name, so adding 1 yields the
            // date code: "Last Week" at index 3 becomes 4, and an unknown name becomes 0, no date.
            if (!handled)
                for (const DateField& field : kDateFields)
                    if (key == field.key) (group.*field.set)(qint8(dateNames().indexOf(value) + 1));
        }
    }

    // All term fields are written, also those without a row, so that a term whose row was removed
    // is cleared in a group that had it.
    for (const TermField& field : kTermFields) {
        const QString joined = joinTerms(terms.value(field.key), orMode);
        (group.*field.set)(joined.isEmpty() ? QString() : joined);
    }
    QVariantMap md;
    for (const QString& key : metaKeys) {
        const QString joined = joinTerms(metaValues.value(key), orMode);
        // A key whose values were all blank is left out instead of being stored with an empty
        // text.
        if (!joined.isEmpty()) md.insert(key, joined);
    }
    group.setMetaDataDictionary(md);
    // Tags are joined with the group's own separator whatever the mode; Or and And do not change
    // this text. Blank tags are dropped so that no empty entry arises between separators.
    QStringList keptTags;
    for (const QString& tag : tags)
        if (!tag.trimmed().isEmpty()) keptTags << tag.trimmed();
    group.setTags(keptTags.isEmpty() ? QString() : keptTags.join(SmartGroup::tagsSeparator()));
}

// Reads the rows into a new group first, then moves the result field by field onto a copy of the
// original. The original itself stays unchanged. Without an original, or if the copy fails, the
// new group is returned as it is.
SmartGroupRef smartGroupFromPredicate(const CompoundPredicate& compound,
                                      const SmartGroup* original)
{
    auto fresh = std::make_shared<SmartGroup>();
    setCompoundPredicate(*fresh, compound);
    if (!original) return fresh;

    // The copy keeps the chain, the interval, the database and group; the
    // shown conditions come from the rows.
    SmartGroupRef out = original->copy();
    if (!out) return fresh;
    out->setName(original->name());
    // settings() is called only if there are settings to take over; the cast is there to call it
    // through the const pointer.
    if (original->hasSettings())
        out->setSettings(const_cast<SmartGroup*>(original)->settings());
    out->setComparison(original->comparison());
    out->setCondition(fresh->condition());
    for (const TermField& field : kTermFields)
        ((*out).*field.set)(((*fresh).*field.get)());
    out->setMetaDataDictionary(fresh->metaDataDictionary());
    out->setTags(fresh->tags());
    out->setLabel(fresh->label(), fresh->labelNot());
    out->setContentType(fresh->contentType(), fresh->contentTypeNot());
    // State and instance flags can be copied without a test: their "off" and "is not" states have
    // rows of their own, so a missing row does mean that the condition was removed.
    for (const FlagField& field : kStateFields)
        ((*out).*field.set)(((*fresh).*field.get)());
    for (const NamedFlag& field : kInstanceFields)
        ((*out).*field.set)(((*fresh).*field.get)());
    // A date code without a name (an interval) has no row: it stays unless
    // a row set that date.
    for (const DateField& field : kDateFields) {
        // If the original had "Today" and its row was removed, shown is 0 but the old code has a
        // name, so the date is cleared. If the original held an interval, the old code has no name
        // and the copy's date is left alone. Setting it regardless would lose the interval.
        const qint8 shown = ((*fresh).*field.get)();
        if (shown != 0 || dateName((original->*field.get)()).size() > 0)
            ((*out).*field.set)(shown);
    }
    // "Does not contain" (0) has no row either.
    for (const NamedFlag& field : kContainsFields) {
        // With 1 in the original and the row removed, shown is -1 and clears the flag. With 0 in
        // the original and no row, the test fails and the copy's flag stays untouched.
        const qint8 shown = ((*fresh).*field.get)();
        if (shown != -1 || (original->*field.get)() != 0) ((*out).*field.set)(shown);
    }
    // Value and operator are set together, so where no row was given the defaults of a new group
    // replace the original's bound.
    out->setWidth(fresh->width(), fresh->widthOperator());
    out->setHeight(fresh->height(), fresh->heightOperator());
    out->setWordCount(fresh->wordCount(), fresh->wordCountOperator());
    out->setSize(fresh->size(), fresh->sizeOperator());
    out->setDuration(fresh->duration(), fresh->durationOperator());
    return out;
}

// Writes one line for each condition that is set, for reading only; nothing here parses it. It
// also names what has no row, such as intervals and "does not contain".
QString description(const SmartGroup& group)
{
    QString out = QStringLiteral("Smart Group (");
    const auto isText = [](bool negated) {
        return negated ? QStringLiteral("is not") : QStringLiteral("is");
    };
    const auto onOff = [](qint8 value) {
        return value == 1 ? QStringLiteral("on") : QStringLiteral("off");
    };
    // The kind is a signed byte and goes through quint8 first, so that a negative one becomes a
    // number from 128 to 255 instead of a huge unsigned value.
    if (group.contentType() != SmartGroup::kAnyKind)
        out += QStringLiteral("\nType %1 %2")
                   .arg(isText(group.contentTypeNot()),
                        KRecord::descriptionForContentType(unsigned(quint8(group.contentType()))));
    const struct {
        const char* format;
        QString value;
    } terms[] = {{"\nAll: %1", group.all()},       {"\nTitle: %1", group.title()},
                 {"\nText: %1", group.text()},     {"\nComment: %1", group.comment()},
                 {"\nPath: %1", group.path()},     {"\nURL: %1", group.stringURL()},
                 {"\nMetadata: %1", group.metaData()}};
    for (const auto& term : terms)
        if (!term.value.isEmpty()) out += QString::fromLatin1(term.format).arg(term.value);
    const QVariantMap& md = group.metaDataDictionary();
    if (!md.isEmpty()) {
        QStringList pairs;
        // Key and value are filled in by a single arg() call, so a "%2" inside the key is not
        // taken for a placeholder. All metadata is listed here, whatever its prefix.
        for (auto it = md.constBegin(); it != md.constEnd(); ++it)
            pairs << QStringLiteral("%1 = %2").arg(it.key(), it.value().toString());
        out += QStringLiteral("\nMetadata Dictionary: {%1}").arg(pairs.join(QStringLiteral("; ")));
    }
    if (!group.tags().isEmpty()) out += QStringLiteral("\nTags: %1").arg(group.tags());
    if (group.label() <= 7)
        out += QStringLiteral("\nLabel %1 %2").arg(isText(group.labelNot())).arg(group.label());
    if (group.locked() != -1) out += QStringLiteral("\nLocked is %1").arg(onOff(group.locked()));
    if (group.checked() != -1) out += QStringLiteral("\nChecked is %1").arg(onOff(group.checked()));
    if (group.unread() != -1) out += QStringLiteral("\nUnread is %1").arg(onOff(group.unread()));
    // Paired by index with kInstanceFields; the order and the loop's count of 3 have to follow
    // that table.
    const char* instanceNames[] = {"replicant", "duplicate", "indexed"};
    for (int i = 0; i < 3; ++i) {
        const qint8 value = (group.*kInstanceFields[i].get)();
        if (value != -1)
            out += QStringLiteral("\nInstance is %1%2")
                       .arg(value != 0 ? QString() : QStringLiteral("not "),
                            QString::fromLatin1(instanceNames[i]));
    }
    // Paired by index with kContainsFields in the same way, with a count of 4.
    const char* containsNames[] = {"aliases", "comment", "meta data", "script"};
    for (int i = 0; i < 4; ++i) {
        const qint8 value = (group.*kContainsFields[i].get)();
        if (value != -1)
            out += QStringLiteral("\nRecord %1 %2")
                       .arg(value == 1 ? QStringLiteral("contains")
                                       : QStringLiteral("does not contain"),
                            QString::fromLatin1(containsNames[i]));
    }
    const struct {
        const char* format;
        qint8 code;
    } dates[] = {{"\nAddition is %1", group.addition()},
                 {"\nCreation is %1", group.creation()},
                 {"\nModification is %1", group.modification()},
                 {"\nOpening is %1", group.opening()}};
    for (const auto& date : dates)
        if (date.code != 0) {
            // A code without a name is an interval and prints as "within N seconds". The group has
            // one interval, so two such dates show the same number.
            const QString name = dateName(date.code);
            out += QString::fromLatin1(date.format)
                       .arg(name.isEmpty() ? QStringLiteral("within %1 seconds")
                                                 .arg(group.interval())
                                           : name);
        }
    if (group.widthOperator() != -1)
        out += QStringLiteral("\nWidth %1 %2").arg(operatorSymbol(group.widthOperator())).arg(group.width());
    if (group.heightOperator() != -1)
        out += QStringLiteral("\nHeight %1 %2")
                   .arg(operatorSymbol(group.heightOperator()))
                   .arg(group.height());
    if (group.wordCountOperator() != -1)
        out += QStringLiteral("\nWord Count %1 %2")
                   .arg(operatorSymbol(group.wordCountOperator()))
                   .arg(group.wordCount());
    if (group.durationOperator() != -1)
        out += QStringLiteral("\nDuration %1 %2")
                   .arg(operatorSymbol(group.durationOperator()),
                        QString::asprintf("%f", group.duration()));
    if (group.sizeOperator() != -1)
        out += QStringLiteral("\nSize %1 %2")
                   .arg(operatorSymbol(group.sizeOperator()), sizeString(group.size()));
    return out + QStringLiteral("\n)");
}

} // namespace SmartGroupPredicates
