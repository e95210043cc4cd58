// SmartGroup's part of the evaluation: the scratch (scope group and date
// bounds), which operations can change the results, the eager count and
// the view trees' question whether a smart group shows children.
//
// Date bounds are calendar days of the local time zone: yesterday is the
// local day before today however many hours it had, last year the whole
// previous year, leap day included.

#include "Zaro/record/SmartGroup.h"

#include "Zaro/record/KRecord.h"
#include "platform/Dates.h"

#include <QtCore/QLocale>
#include <QtCore/QTimeZone>

#include <limits>

namespace {

// startOfDay gives the first moment that exists on that date, so a zone that skips midnight at a
// clock change still gets a valid bound.
double startOf(const QDate& date)
{
    return platform::referenceSecondsFromDate(date.startOfDay(Qt::LocalTime));
}

} // namespace

// Codes 1 to 9 narrow the range; any other code leaves it at plus and minus the largest double, so
// it excludes no date. Codes that set only bounds[0] stay open towards the future.
void SmartGroup::dateBounds(qint8 code, double interval, double now, double bounds[2])
{
    const double unbounded = std::numeric_limits<double>::max();
    bounds[0] = -unbounded;
    bounds[1] = unbounded;
    if (code <= 0 || code > 9) return;
    const QDate today = platform::dateFromReferenceSeconds(now).toLocalTime().date();
    // Days since the week began in the user's locale. On a Wednesday (3) with weeks starting on
    // Sunday (7) this is (3 - 7 + 7) % 7 = 3; with Monday (1) it is 2. Adding 7 keeps the
    // remainder from going negative.
    const int back = (today.dayOfWeek() - int(QLocale().firstDayOfWeek()) + 7) % 7;
    const QDate week = today.addDays(-back);
    const QDate month(today.year(), today.month(), 1);
    const QDate year(today.year(), 1, 1);
    switch (code) {
    case 1:
        bounds[0] = startOf(today);
        break;
    case 2:
        bounds[0] = startOf(today.addDays(-1));
        bounds[1] = startOf(today);
        break;
    case 3:
        bounds[0] = startOf(week);
        break;
    case 4:
        bounds[0] = startOf(week.addDays(-7));
        bounds[1] = startOf(week);
        break;
    case 5:
        bounds[0] = startOf(month);
        break;
    case 6:
        // Counting from the first of the month avoids clamping: 1 March gives 1 February, whereas
        // 31 March minus a month would land on the last day of February.
        bounds[0] = startOf(month.addMonths(-1));
        bounds[1] = startOf(month);
        break;
    case 7:
        bounds[0] = startOf(year);
        break;
    case 8:
        bounds[0] = startOf(year.addYears(-1));
        bounds[1] = startOf(year);
        break;
    case 9:
        // A sliding window, not a calendar one: it starts interval seconds before now, so 86400
        // reaches back exactly 24 hours.
        bounds[0] = now - interval;
        break;
    }
}

void SmartGroup::prepareForSearchingInGroup(KRecord* group)
{
    prepareForSearchingInGroup(group, platform::referenceSecondsNow(), 0);
}

void SmartGroup::prepareForSearchingInGroup(KRecord* group, double now)
{
    prepareForSearchingInGroup(group, now, 0);
}

// Must run before matching, as it fills _temporary. A root or a record that is not a node gives no
// scope group. The whole chain gets the same now, so its bounds cannot fall on different days.
void SmartGroup::prepareForSearchingInGroup(KRecord* group, double now, int depth)
{
    _temporary.group = group && group->isNode() && !group->isRoot() ? group : nullptr;
    dateBounds(_creation, _interval, now, _temporary.creation);
    dateBounds(_modification, _interval, now, _temporary.modification);
    dateBounds(_addition, _interval, now, _temporary.addition);
    dateBounds(_opening, _interval, now, _temporary.opening);
    // At most kMaxChainDepth groups are prepared, this one included, which also ends a chain that
    // loops back on itself.
    if (_smartGroup && depth + 1 < kMaxChainDepth)
        _smartGroup->prepareForSearchingInGroup(group, now, depth + 1);
}

bool SmartGroup::shouldReloadAfterOperation(quint32 operation, bool deleting, bool unread) const
{
    const bool moves =
        operation == 3 || operation == 4 || operation == 5 || operation == 6 || operation == 25;
    if (_replicant != -1 && moves) return true;
    // Tested before the switch, which would answer operations 10, 11 and 12 more narrowly: 11, for
    // one, returns false there.
    if (_duplicate != -1 && (operation == 12 || operation == 2 || operation == 7 ||
                             operation == 9 || operation == 10 || operation == 11))
        return true;
    switch (operation) {
    case 1:
        return true;
    case 8:
        return !_all.isEmpty() || !_title.isEmpty() || !_tags.isEmpty();
    case 10:
        return deleting;
    case 11:
    case 13:
        return false;
    case 12:
        return isValid();
    case 14:
        return !_all.isEmpty() || !_url.isEmpty();
    case 15:
        return !_all.isEmpty() || !_comment.isEmpty() || _containsComment != -1;
    case 16:
        return hasValidDate();
    case 17:
        return hasValidAttributes();
    case 18:
        return _locked != -1;
    case 19:
        return unread && _unread != -1;
    case 20:
        return _checked != -1;
    case 21:
        return _label <= 7;
    case 23:
        return _containsScript != -1;
    case 24:
        return !_metaData.isEmpty();
    case 26:
        return !_tags.isEmpty();
    case 27:
        return true;
    default:
        break;
    }
    // Operations 2, 7 and 9 have no case above and arrive through default. The moving ones count
    // here only when deleting; whatever else is left changes nothing.
    if (operation == 2 || operation == 7 || operation == 9) return true;
    return deleting && moves;
}

// A count of -1 means none is held, so the result is true only for the call that dropped one. With
// kbase given, a group known to belong to another database keeps its count.
bool SmartGroup::invalidateNumberOfResultsAfterOperation(quint32 operation, KBase2* kbase)
{
    if (_numberOfResults == -1) return false;
    if (kbase) {
        KBase2* own = this->kbase();
        if (own && own != kbase) return false;
    }
    // Passing true for both flags takes the widest answer, so a count is dropped rather than kept
    // in doubt.
    if (!shouldReloadAfterOperation(operation, true, true)) return false;
    _numberOfResults = -1;
    return true;
}

bool SmartGroup::isFastSearch() const
{
    return !_smartGroup && _tags.isEmpty() && !hasValidTerms() && !hasValidMetaDataDictionary();
}

bool SmartGroup::canContainChildren(int itemKind) const
{
    if (itemKind == 0) return true;
    if (_contentType == SmartGroupType) return false;
    const bool negated = _contentTypeNot != 0;
    if (itemKind == 2) {
        if (_contentType == GroupType || _contentType == FeedType) return negated;
        return !negated;
    }
    // For these three content types the exclusions come first: a title term together with a size
    // operator still gives false. Without them a text term or a valid attribute is needed.
    if (itemKind == 1) {
        if (_contentType == FeedType || _contentType == kAnyKind || _contentType == GroupType) {
            if (negated || _sizeOperator != -1 || _unread != -1 || _duplicate != -1) return false;
            if (!_all.isEmpty() || !_title.isEmpty() || !_comment.isEmpty() || !_url.isEmpty() ||
                !_tags.isEmpty())
                return true;
            return hasValidAttributes();
        }
        return negated;
    }
    return false;
}
