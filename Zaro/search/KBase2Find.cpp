// KBase2(Find), the term search: prepares the term, chooses the nets, keeps
// the search keys fresh, filters each candidate and ranks the answer.

#include "Zaro/search/KBase2Find.h"

#include "Classes/text/StringTrimming.h"
#include "Zaro/record/KRecord.h"
#include "frameworks/kernel/Brain.h"
#include "frameworks/kernel/QueryTerms.h"
#include "frameworks/kernel/Search.h"

#include <QtCore/QElapsedTimer>

namespace {

KRecord* asRecord(kernel::Node* node)
{
    // Gives null for a null node and for a node of another class, so callers have to test the
    // result.
    return dynamic_cast<KRecord*>(node);
}

// The states of a tri-state filter: -1 any, 1 set, anything else clear.
bool passesState(qint32 filter, bool state)
{
    // With filter 0, a record whose state is true fails and one whose state is false passes.
    if (filter == -1) return true;
    return filter == 1 ? state : !state;
}

// The plain handler, used when neither a filter nor the contents restriction applies; it drops
// only records excluded from search.
bool searchableFindHandler(KRecord* record, void*, void*)
{
    return !record->excludeFromSearch();
}

bool contentsOnlyFindHandler(KRecord* record, void*, void*)
{
    return record->isContent() && !record->excludeFromSearch();
}

// All conditions must hold together, and a condition at its neutral value is skipped. It covers
// onlyContents and the search exclusion too, so it can replace both simpler handlers.
bool findFilterHandler(KRecord* record, void*, void* context)
{
    const auto* c = static_cast<const FindFilterContext*>(context);
    // Labels 0 to 7 are compared, 0 included; a larger number switches the test off.
    if (c->label <= 7 && record->label() != c->label) return false;
    if (!passesState(c->checked, record->checked())) return false;
    if (!passesState(c->locked, record->locked())) return false;
    // Read and unread are two separate questions to the record, so passesState does not fit: 1
    // drops what is read, 0 drops what is unread, and -1 skips both tests.
    if (c->unread == 1 && record->isRead()) return false;
    if (c->unread != -1 && c->unread != 1 && record->isUnread()) return false;
    // An upper limit in the unit of modificationAge(): with 60, a record of age 60 stays and one
    // of 61 goes. Zero or less switches it off. With a limit set, records that are nodes are
    // dropped whatever their age.
    if (c->age > 0.0) {
        if (record->isNode()) return false;
        if (record->modificationAge() > c->age) return false;
    }
    if (c->onlyContents) return record->isContent() && !record->excludeFromSearch();
    return !record->excludeFromSearch();
}

// Serves the search without a usable term, where no kernel search applies the selection. A record
// passes if it was selected itself or lies inside a selected container.
bool selectionFindHandler(KRecord* record, void* second, void* context)
{
    // The simple filter tests run first, so the walk through the selection is made only for
    // records that could still pass.
    if (!findFilterHandler(record, second, context)) return false;
    const auto* c = static_cast<const FindFilterContext*>(context);
    if (!c->selection) return false;
    for (kernel::Node* node : *c->selection) {
        if (node == record) return true;
        KRecord* container = asRecord(node);
        if (container && container->isContainer() && KBase2::isInsideGroup(record, container))
            return true;
    }
    return false;
}

// The kernel's handlers take the node; the records of a database are KRecords.
template <bool (*Handler)(KRecord*, void*, void*)>
bool kernelHandler(kernel::Node* node, void* second, void* context)
{
    // Nodes that are no KRecords are rejected here, so the handlers can use their record without a
    // null test.
    KRecord* record = asRecord(node);
    return record && Handler(record, second, context);
}

// The kernel knows only nodes; through this callback it can ask which of them are containers.
bool isContainerRow(kernel::Node* node, void*)
{
    const KRecord* record = asRecord(node);
    return record && record->isContainer();
}

} // namespace

// ---------------------------------------------------------------- the answer

KFindResult KFindResult::ofRecords(kernel::NodeArray records)
{
    // Only the list that belongs to the kind is filled. Readers choose by m_kind first, since the
    // other list stays empty.
    FindResult out;
    out.m_kind = Records;
    out.m_records = std::move(records);
    return out;
}

KFindResult KFindResult::ofSignals(QList<kernel::Synapse> list)
{
    FindResult out;
    out.m_kind = Signals;
    out.m_signals = std::move(list);
    return out;
}

qsizetype KFindResult::count() const
{
    return m_kind == Signals ? m_signals.size() : m_records.count();
}

KRecord* KFindResult::recordAtIndex(qsizetype index) const
{
    if (index < 0 || index >= count()) return nullptr;
    // Can be null for a valid index too, when the node is not a KRecord.
    return asRecord(m_kind == Signals ? m_signals[index].record() : m_records[index]);
}

float KFindResult::signalAtIndex(qsizetype index) const
{
    if (index < 0 || index >= count()) return 0.0f;
    // A Signals entry carries its own strength, while a Records entry reads it from the node,
    // where a later search may have replaced it.
    return m_kind == Signals ? m_signals[index].signal() : m_records[index]->signal();
}

// Entries that are no KRecords are left out, so the list can be shorter than count() and its
// indexes need not match those of recordAtIndex.
QList<KRecord*> KFindResult::krecords() const
{
    QList<KRecord*> out;
    out.reserve(count());
    for (qsizetype i = 0; i < count(); ++i)
        if (KRecord* record = recordAtIndex(i)) out.append(record);
    return out;
}

void KFindResult::addObjectsFromArray(const FindResult& other)
{
    if (other.isNil()) return;
    // An empty result takes over the other one whole, including its kind. Otherwise the receiver
    // keeps its kind and the added entries are converted to it.
    if (isNil()) {
        *this = other;
        return;
    }
    if (m_kind == Signals && other.m_kind == Signals) {
        // Entries are appended without sorting or a search for duplicates, so the order within
        // each part survives.
        m_signals.append(other.m_signals);
    } else if (m_kind == Records && other.m_kind == Records) {
        m_records.addObjectsFromArray(other.m_records);
    } else if (m_kind == Signals) {
        // The strengths are copied from the nodes at this moment.
        m_signals.append(signalNeuronsWithStimulatedNeurons(other.m_records));
    } else {
        // Only the nodes are taken over; the strengths held in the entries are dropped.
        for (const kernel::Synapse& entry : other.m_signals)
            m_records.addObject(entry.record());
    }
}

// Copies each node's present signal into its entry, which makes the list independent of later
// changes to the nodes.
QList<kernel::Synapse> signalNeuronsWithStimulatedNeurons(const kernel::NodeArray& records)
{
    QList<kernel::Synapse> out;
    out.reserve(records.count());
    for (kernel::Node* node : records)
        out.append(kernel::Synapse(node, 1, node->signal()));
    return out;
}

// For answers without a ranking: every entry gets strength 0, whatever signal an earlier search
// left on the node.
QList<kernel::Synapse> signalNeuronsWithNeurons(const kernel::NodeArray& records)
{
    QList<kernel::Synapse> out;
    out.reserve(records.count());
    for (kernel::Node* node : records)
        out.append(kernel::Synapse(node, 1, 0.0f));
    return out;
}

// ---------------------------------------------------------------- the search

void KBase2::resetSearchKeys(quint32 mask)
{
    if (!_brain) return;
    // At 0x7FFFFFFF the counter starts again at 1, and the brain's stored keys are cleared along
    // with it.
    if (_searchKey1 > 0x7FFFFFFEu) {
        _brain->resetSearchKeys();
        _searchKey1 = 1;
    }
    // The net keys stay in use while the searched fields are the same and the counter has room.
    // The limit 0x7FFEFFFF lies 0x10000 below 0x7FFFFFFF. Going from titles to titles plus text
    // changes the mask and forces a reset.
    if (_searchKey2 <= 0x7FFEFFFFu && _searchWhat == mask) return;
    const struct {
        quint32 bit;
        kernel::Net* net;
    } nets[] = {{KFindTitle, _titleNet},      {KFindPath, _pathNet},   {KFindURL, _urlNet},
                {KFindComment, _commentsNet}, {KFindMetaData, _mdNet}, {KFindText, _textNet}};
    // Only the nets named in the mask are cleared, and a net that does not exist is skipped.
    for (const auto& entry : nets)
        if ((mask & entry.bit) && entry.net) entry.net->resetSearchKeys();
    _searchWhat = mask;
    _searchKey2 = 0x10000;
}

KFindResult KBase2::findTerm(const QString& term, const FindTermOptions& options)
{
    // Both outputs are cleared before the first return, so a caller never sees values of an
    // earlier search.
    if (options.duration) *options.duration = 0.0;
    if (options.strings) *options.strings = QStringList();
    if (!_brain) return {};

    const bool filter = options.label <= 7 || options.locked != -1 || options.checked != -1 ||
                        options.unread != -1 || options.age > 0.0;

    // The restricting set: the records of this database, smart groups by
    // their current results; the root means everything.
    bool restricted = !options.selection.isEmpty();
    kernel::NodeArray set(options.selection.size());
    for (KRecord* record : options.selection) {
        // Null entries and records of other databases are skipped, but the search stays
        // restricted. A selection made up only of such records finds nothing.
        if (!record || kbaseOfNode(record) != this) continue;
        // One root in the selection lifts the restriction altogether; whatever was collected
        // before is then ignored.
        if (record == _rootGroup || record->isRoot()) {
            restricted = false;
            break;
        }
        if (record->isSmartGroup()) {
            // A smart group is replaced by its results and never enters the set itself; without
            // results it adds nothing.
            if (const std::optional<kernel::NodeArray> children = smartGroupChildren(record))
                set.addObjectsFromArray(*children);
            continue;
        }
        set.addObject(record);
    }
    // Without this return, a selection that came out empty would run on with an empty set. The
    // brain is not locked yet, so leaving here is allowed.
    if (restricted && set.isEmpty()) return {};

    FindFilterContext context;
    // Null stands for the whole database. The set and the context are locals, used only by the
    // calls made before this method returns.
    context.selection = restricted ? &set : nullptr;
    context.age = options.age;
    context.checked = options.checked;
    context.locked = options.locked;
    context.unread = options.unread;
    context.onlyContents = options.onlyContents;
    context.label = options.label;
    // From here on there must be no return before unlockBrain() at the end, which is why both
    // branches only fill result.
    lockBrain();

    QString prepared;
    if (!term.isEmpty()) {
        // Composes characters, so an "e" followed by a combining acute accent becomes the single
        // "é" and both spellings search alike.
        prepared = term.normalized(QString::NormalizationForm_C);
        varno::trimWhiteSpaces(prepared);
        varno::removeMultipleSpacesAndFeeds(prepared, true);
    }
    const std::optional<kernel::QueryTerms> query =
        prepared.isEmpty() ? std::nullopt : std::optional<kernel::QueryTerms>(prepared);
    // Bits outside the searchable fields are removed. If none is left, the method goes on as if
    // there were no term.
    const quint32 within = options.within & KFindSearchable;

    KFindResult result;
    QElapsedTimer timer;
    if (query && query->isValid() && within) {
        const struct {
            quint32 bit;
            kernel::Net* net;
        } fields[] = {{KFindTitle, _titleNet},
                      {KFindURL, _urlNet},
                      {KFindComment, _commentsNet},
                      {KFindMetaData, _mdNet},
                      {KFindText, _textNet}};
        QList<kernel::Net*> nets;
        for (const auto& field : fields)
            if ((within & field.bit) && field.net) nets.append(field.net);
        timer.start();
        // Must come before the search, which gets the addresses of both key counters below. The
        // timer is already running, so a reset counts towards the duration.
        resetSearchKeys(within);

        kernel::FindQueryTermOptions search;
        search.stimulate = true;
        search.selection = context.selection;
        search.isContainer = isContainerRow;
        search.comparison = options.comparison;
        search.minCharacters = 1;
        search.wordFlags = kernel::kWordUserFlag;
        search.brainKey = &_searchKey1;
        search.netKey = &_searchKey2;
        // The filter handler comes first because it also applies onlyContents. A search in the
        // text alone skips the contents test and uses the plain handler; title plus text uses the
        // contents handler.
        if (filter)
            search.handler = kernelHandler<findFilterHandler>;
        else if (options.onlyContents && within != KFindText)
            search.handler = kernelHandler<contentsOnlyFindHandler>;
        else
            search.handler = kernelHandler<searchableFindHandler>;
        search.context = &context;
        kernel::NodeArray hits = kernel::Brain::neuralNets(nets, *query, search);

        // Nanoseconds to seconds: 2500000 becomes 0.0025. Sorting and normalising below are not
        // included.
        if (options.duration) *options.duration = double(timer.nsecsElapsed()) / 1e9;
        if (options.strings) *options.strings = query->plusWildcards();
        // Sorting comes first because the normalising step works on the sorted list. Signal
        // entries are built last, so they copy the normalised strengths.
        hits.sortStimulatedNeuronsDescending();
        hits.normalizeSortedStimulatedNeurons();
        result = options.signalNeurons
                     ? KFindResult::ofSignals(signalNeuronsWithStimulatedNeurons(hits))
                     : KFindResult::ofRecords(std::move(hits));
    } else {
        // Reached without a usable term or field. Only a filter lists records here; a selection or
        // onlyContents alone leaves the result empty.
        timer.start();
        std::optional<kernel::NodeArray> found;
        if (filter)
            found = krecordsUsingFindHandler(restricted ? selectionFindHandler : findFilterHandler,
                                             &context);
        if (options.duration) *options.duration = double(timer.nsecsElapsed()) / 1e9;
        if (found) {
            if (options.signalNeurons) {
                result = KFindResult::ofSignals(signalNeuronsWithNeurons(*found));
            } else {
                // A Records result reads its strengths from the nodes, so values left by an
                // earlier search are cleared; they would otherwise look like a ranking.
                for (kernel::Node* node : *found)
                    node->setSignal(0.0f);
                result = KFindResult::ofRecords(std::move(*found));
            }
        }
    }
    unlockBrain();
    return result;
}

KFindResult KBase2::findTerm(const QString& term, bool signalNeurons)
{
    FindTermOptions options;
    options.signalNeurons = signalNeurons;
    return findTerm(term, options);
}

KFindResult KBase2::findTerm(const QString& term, QStringList* strings)
{
    FindTermOptions options;
    options.strings = strings;
    options.signalNeurons = true;
    return findTerm(term, options);
}

KFindResult KBase2::findTerm(const QString& term)
{
    // The cast selects the overload with the string list, so this form also answers with signal
    // entries.
    return findTerm(term, static_cast<QStringList*>(nullptr));
}

KFindResult KBase2::findTermOnlyShared(const QString& term, const FindTermOptions& options)
{
    if (options.strings) *options.strings = QStringList();
    if (options.duration) *options.duration = 0.0;
    KFindResult all;
    double total = 0.0;
    bool haveStrings = false;
    if (const QList<KBase2*>* databases = KBases())
        for (KBase2* kbase : *databases) {
            // With onlyShared off, every database in the list is searched.
            if (!kbase || (options.onlyShared && !kbase->isShared())) continue;
            FindTermOptions one = options;
            // A selection belongs to one database; kept, it would make findTerm return nothing for
            // the databases its records do not belong to.
            one.selection.clear();
            QStringList strings;
            // The strings come from the first database that supplies some; later ones are not
            // asked.
            one.strings = options.strings && !haveStrings ? &strings : nullptr;
            double duration = 0.0;
            one.duration = &duration;
            const KFindResult found = kbase->findTerm(term, one);
            // Searches run one after another, so times add up: 0.02 and 0.03 seconds are reported
            // as 0.05.
            total += duration;
            if (one.strings && !strings.isEmpty()) {
                *options.strings = strings;
                haveStrings = true;
            }
            // Results are joined in the order of the databases and not ranked again. Each part was
            // normalised on its own, so strengths from different databases share no common scale.
            all.addObjectsFromArray(found);
        }
    if (options.duration) *options.duration = total;
    return all;
}
