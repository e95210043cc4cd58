// KRecord(SmartGroup): the attribute matchers of the smart-group evaluation
// and the results of a smart-group record.

#include "Zaro/record/KRecord.h"

#include "Zaro/record/SmartGroup.h"

namespace {

// Decides whether a record meets a smart group's attribute conditions and passes on the group's
// results. Small helpers reduce each condition to Unset, Pass or Fail; matchAttributes runs them
// in a fixed order, stops as soon as one settles the outcome, and otherwise goes on into the
// chained group. Unset is kept apart from Pass because the two modes treat a group without
// conditions differently: matchesSmartGroupAttributes accepts the record in all-mode and rejects
// it in any-mode.
enum class Test { Unset, Pass, Fail };

// The code only tells whether the condition is set; the range itself comes from bounds and
// includes both ends. With bounds 100 and 200, a date of 200 passes and 200.5 fails.
Test within(qint8 code, double date, const double bounds[2])
{
    if (code == 0) return Test::Unset;
    return bounds[0] <= date && date <= bounds[1] ? Test::Pass : Test::Fail;
}

// A two-valued condition: 1 must be set, 0 must be clear; any other stored
// value is read as 0 by the all-matcher and as 1 by the any-matcher.
Test twoValued(qint8 condition, bool value, bool anyMode)
{
    // Must be tested before the next line, which would read -1 as a wanted value in any-mode.
    if (condition == -1) return Test::Unset;
    const bool wanted = condition == 1 || (condition != 0 && anyMode);
    return value == wanted ? Test::Pass : Test::Fail;
}

// Callers name T explicitly, so value and condition are converted to one type before they are
// compared and signed and unsigned operands never mix.
template <class T> Test compared(qint8 op, T value, T condition)
{
    switch (op) {
    case -1:
        return Test::Unset;
    case 0:
        return value < condition ? Test::Pass : Test::Fail;
    case 1:
        return value <= condition ? Test::Pass : Test::Fail;
    case 2:
        return value > condition ? Test::Pass : Test::Fail;
    case 3:
        return value >= condition ? Test::Pass : Test::Fail;
    case 4:
        return value == condition ? Test::Pass : Test::Fail;
    case 5:
        return value != condition ? Test::Pass : Test::Fail;
    // An unknown operator rejects the record in all-mode and contributes nothing in any-mode.
    default:
        return Test::Fail;
    }
}

bool kindMatches(KRecord& record, qint8 kind)
{
    switch (kind) {
    case SmartGroup::kMovieKind:
        return record.isQuickTimeMovie();
    case SmartGroup::kSoundKind:
        return record.isQuickTimeSound();
    case SmartGroup::kEmailKind:
        return record.isEmail();
    case SmartGroup::kAnyDocumentKind:
        // Smart-group records would pass here, but matchesSmartGroupAttributes has already turned
        // them away.
        return record.contentType() != GroupType && record.contentType() != FeedType;
    case RTFType:
    case RTFDType:
        // The two rich text types stand for each other: a condition on either accepts both.
        return record.contentType() == RTFType || record.contentType() == RTFDType;
    default:
        return record.contentType() == unsigned(kind);
    }
}

// Runs the tests in their order; the all-matcher stops at the first failure,
// the any-matcher at the first pass. Unset: no test was set.
Test matchAttributes(KRecord& record, const SmartGroup& g, bool anyMode, int depth)
{
    const SmartGroup::Temporary& t = g.temporary();
    bool anySet = false;
    auto step = [&](Test result) -> std::optional<Test> {
        // No value means "go on with the next test"; a value is the final answer.
        if (result == Test::Unset) return std::nullopt;
        anySet = true;
        if (anyMode && result == Test::Pass) return Test::Pass;
        if (!anyMode && result == Test::Fail) return Test::Fail;
        return std::nullopt;
    };
// A macro because the return has to leave matchAttributes, which a lambda cannot do. It expands to
// an if without an else, so an else written after a use would bind to that hidden if.
#define ZARO_SMART_STEP(test)                                                                      \
    if (const std::optional<Test> decided = step(test)) return *decided;

    // For label and kind, the Not flag inverts the comparison: record label 2 against condition 2
    // with labelNot gives true != true, hence Fail.
    ZARO_SMART_STEP(within(g.modification(), record.modification(), t.modification))
    ZARO_SMART_STEP(within(g.addition(), record.addition(), t.addition))
    ZARO_SMART_STEP(within(g.creation(), record.creation(), t.creation))
    ZARO_SMART_STEP(within(g.opening(), record.opening(), t.opening))
    ZARO_SMART_STEP(twoValued(g.locked(), record.locked(), anyMode))
    ZARO_SMART_STEP(twoValued(g.unread(), record.isUnread(), anyMode))
    if (g.label() <= 7)
        ZARO_SMART_STEP((record.label() == g.label()) != g.labelNot() ? Test::Pass : Test::Fail)
    if (g.contentType() != SmartGroup::kAnyKind)
        ZARO_SMART_STEP(kindMatches(record, g.contentType()) != g.contentTypeNot() ? Test::Pass
                                                                                   : Test::Fail)
    ZARO_SMART_STEP(compared<quint32>(g.wordCountOperator(), record.numberOfWords(), g.wordCount()))
    ZARO_SMART_STEP(
        compared<qint64>(g.durationOperator(), qint64(record.duration()), qint64(g.duration())))
    ZARO_SMART_STEP(compared<quint64>(g.sizeOperator(), record.fileSize(), g.size()))
    ZARO_SMART_STEP(compared<qint64>(g.widthOperator(), record.width(), qint64(g.width())))
    ZARO_SMART_STEP(compared<qint64>(g.heightOperator(), record.height(), qint64(g.height())))
    if (g.checked() != -1) ZARO_SMART_STEP(record.state() == g.checked() ? Test::Pass : Test::Fail)
    ZARO_SMART_STEP(twoValued(g.replicant(), record.isReplicated(), anyMode))
    ZARO_SMART_STEP(twoValued(g.duplicate(), record.isDuplicated(), anyMode))
    ZARO_SMART_STEP(twoValued(g.indexed(), record.indexed(), anyMode))
    ZARO_SMART_STEP(twoValued(g.containsAliases(), record.hasAliases(), anyMode))
    ZARO_SMART_STEP(twoValued(g.containsComment(), record.hasComment(), anyMode))
    ZARO_SMART_STEP(twoValued(g.containsMetaData(), record.hasMetaData(), anyMode))
    ZARO_SMART_STEP(twoValued(g.containsScript(), record.hasScript(), anyMode))
#undef ZARO_SMART_STEP

    if (const SmartGroup* chained = g.smartGroup().get();
        chained && depth + 1 < SmartGroup::kMaxChainDepth) {
        // The chained group is judged in the mode of the outermost group, not by its own
        // condition. The depth limit also ends a chain that leads back to itself.
        const Test result = matchAttributes(record, *chained, anyMode, depth + 1);
        if (result != Test::Unset) return result;
    }
    if (anyMode) return Test::Fail;
    return anySet ? Test::Pass : Test::Unset;
}

} // namespace

bool KRecord::matchesSmartGroupAttributes(const SmartGroup* smartGroup)
{
    if (!smartGroup || isSmartGroup()) return false;
    const bool anyMode = smartGroup->condition() == 0;
    const Test result = matchAttributes(*this, *smartGroup, anyMode, 0);
    // In all-mode Unset counts as a match.
    return anyMode ? result == Test::Pass : result != Test::Fail;
}

std::optional<kernel::NodeArray> KRecord::smartGroupChildren()
{
    // The cast gives null for any other private form, such as kept bytes, and the record then has
    // no children to offer.
    auto group = std::dynamic_pointer_cast<SmartGroup>(smartGroup());
    if (!group) return std::nullopt;
    return group->childrenForRecord(this);
}

qint32 KRecord::smartGroupNumberOfResults()
{
    auto group = std::dynamic_pointer_cast<SmartGroup>(smartGroup());
    return group ? group->numberOfResults() : 0;
}
