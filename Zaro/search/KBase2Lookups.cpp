// KBase2(Find), the enumeration of records and the exact look-ups: by URL,
// title, comment and path through the one string atom of the key and its
// parents, and by file name through a phrase search of the path net.
//
// The look-ups filter a copy of the atom's parents: the kernel's own list is
// its index of who holds the string and is never changed here.

#include "Zaro/search/KBase2Find.h"

#include "Classes/text/Paths.h"
#include "Classes/text/StringComparison.h"
#include "Classes/text/StringTrimming.h"
#include "Classes/urls/URLComponents.h"
#include "Classes/urls/URLStrings.h"
#include "Zaro/record/KRecord.h"
#include "frameworks/kernel/Brain.h"
#include "frameworks/kernel/QueryTerms.h"
#include "frameworks/kernel/Search.h"

#include <QtCore/QSet>

#include <vector>

namespace {

KRecord* asRecord(kernel::Node* node)
{
    return dynamic_cast<KRecord*>(node);
}

// The brain lock for the span of a look-up, released on every path.
class BrainLock {
public:
    explicit BrainLock(KBase2& kbase) : m_kbase(kbase) { m_kbase.lockBrain(); }
    ~BrainLock() { m_kbase.unlockBrain(); }
    BrainLock(const BrainLock&) = delete;
    BrainLock& operator=(const BrainLock&) = delete;

private:
    KBase2& m_kbase;
};

} // namespace

// ---------------------------------------------------------------- enumeration

namespace {

// Every live record but the root, in the kernel's order.
template <class Visit> void forEachRecord(const KBase2& kbase, Visit visit)
{
    kernel::Brain* brain = kbase.brain();
    if (!brain) return;
    const KRecord* root = kbase.rootGroup();
    for (kernel::Node* node = brain->firstNeuronOfType(kernel::RowType); node;
         node = node->nextNeuron()) {
        if (!(node->flags() & kernel::kRecordFlag) || node == root) continue;
        KRecord* record = asRecord(node);
        if (!record || record->ID() == KBase2::kRootID) continue;
        if (!visit(record)) return;
    }
}

template <class Accept> std::optional<kernel::NodeArray> collect(const KBase2& kbase, Accept accept)
{
    if (!kbase.brain()) return std::nullopt;
    kernel::NodeArray out(kbase.brain()->numberOfAtomicsOfType(kernel::RowType));
    forEachRecord(kbase, [&](KRecord* record) {
        if (accept(record)) out.addObject(record);
        return true;
    });
    return out;
}

} // namespace

std::optional<kernel::NodeArray> KBase2::krecords() const
{
    return collect(*this, [](KRecord*) { return true; });
}

quint32 KBase2::numberOfKRecords() const
{
    quint32 n = 0;
    forEachRecord(*this, [&](KRecord*) {
        ++n;
        return true;
    });
    return n;
}

std::optional<kernel::NodeArray> KBase2::images() const
{
    return collect(*this, [](KRecord* r) { return r->isImage() && r->imageCharacteristicField(); });
}

std::optional<kernel::NodeArray> KBase2::contents() const
{
    return collect(*this, [](KRecord* r) { return r->isContent(); });
}

std::optional<kernel::NodeArray> KBase2::groups() const
{
    return collect(*this, [](KRecord* r) { return r->isGroup(); });
}

std::optional<kernel::NodeArray> KBase2::containers() const
{
    return collect(*this, [](KRecord* r) { return r->isContainer(); });
}

std::optional<kernel::NodeArray> KBase2::nodes() const
{
    return collect(*this, [](KRecord* r) { return r->isNode(); });
}

std::optional<kernel::NodeArray> KBase2::krecordsUsingHandler(KRecordHandler handler,
                                                              void* context) const
{
    if (!handler) return std::nullopt;
    return collect(*this, [&](KRecord* r) { return handler(r, context); });
}

std::optional<kernel::NodeArray> KBase2::krecordsUsingFindHandler(KRecordFindHandler handler,
                                                                  void* context) const
{
    if (!handler) return std::nullopt;
    return collect(*this, [&](KRecord* r) { return handler(r, nullptr, context); });
}

quint32 KBase2::numberOfKRecordsUsingHandler(KRecordHandler handler, void* context) const
{
    if (!handler) return 0;
    quint32 n = 0;
    forEachRecord(*this, [&](KRecord* r) {
        if (handler(r, context)) ++n;
        return true;
    });
    return n;
}

KRecord* KBase2::krecordUsingHandler(KRecordHandler handler, void* context) const
{
    if (!handler) return nullptr;
    KRecord* found = nullptr;
    forEachRecord(*this, [&](KRecord* r) {
        if (!handler(r, context)) return true;
        found = r;
        return false;
    });
    return found;
}

quint32 KBase2::numberOfWords() const
{
    return _textNet ? _textNet->numberOfStringNeurons() : 0;
}

kernel::Node* KBase2::firstWord() const
{
    return _textNet ? _textNet->firstStringNeuron() : nullptr;
}

// ---------------------------------------------------------------- membership

bool KBase2::isInsideGroup(KRecord* record, KRecord* group)
{
    if (!record || !group) return false;
    // Depth first through every parent, in list order; each node once, so
    // that a damaged tree with a cycle ends.
    QSet<kernel::Node*> seen{record};
    std::vector<kernel::Node*> pending{record};
    while (!pending.empty()) {
        kernel::Node* node = pending.back();
        pending.pop_back();
        if (node->isSwappedOut()) ::swapIn(node);
        const QList<kernel::Synapse> parents = node->parents();
        for (auto it = parents.crbegin(); it != parents.crend(); ++it) {
            kernel::Node* parent = it->neuron();
            if (parent == group) return true;
            if (!parent || seen.contains(parent)) continue;
            seen.insert(parent);
            pending.push_back(parent);
        }
    }
    return false;
}

// ---------------------------------------------------------------- look-ups

namespace {

enum class Walk { First, All };

// The records whose field of the net is the key's one string atom, from a
// copy of the atom's parents. exists: the first in list order; lookup: all
// that qualify, in list order. extra: a further test (the URL's links rule).
template <class Extra>
std::optional<kernel::NodeArray> lookupByKey(KBase2& kbase, kernel::Net* net, quint32 netID,
                                             const QString& key, KRecord* group, Walk walk,
                                             Extra extra)
{
    if (key.isEmpty()) return std::nullopt;
    BrainLock lock(kbase);
    if (!net || !kbase.brain()) return std::nullopt;
    if (group && !group->isNode()) return std::nullopt;
    kernel::Node* atom = net->lookupString(key, std::nullopt, !net->indexed(), 1);
    if (!atom || atom->numberOfParents() == 0 || !(atom->userFlags() & kernel::kStringMark))
        return std::nullopt;
    const quint32 id = netID;
    auto qualifies = [&](kernel::Node* node) {
        KRecord* record = asRecord(node);
        if (!record || !(record->flags() & kernel::kRecordFlag)) return false;
        if (!record->fieldWithNetID(id, atom, key)) return false;
        if (group && !KBase2::isInsideGroup(record, group)) return false;
        return extra(record);
    };
    const QList<kernel::Synapse> parents = atom->parents(); // a copy, never the kernel's list
    kernel::NodeArray out(walk == Walk::First ? 1 : parents.size());
    if (walk == Walk::First) {
        for (const kernel::Synapse& parent : parents)
            if (qualifies(parent.neuron())) {
                out.addObject(parent.neuron());
                break;
            }
        return out;
    }
    for (const kernel::Synapse& parent : parents)
        if (qualifies(parent.neuron())) out.addObject(parent.neuron());
    return out;
}

KRecord* firstOf(const std::optional<kernel::NodeArray>& found)
{
    return found && !found->isEmpty() ? asRecord(found->firstObject()) : nullptr;
}

bool anyRecord(KRecord*)
{
    return true;
}

QString titleKey(const QString& title)
{
    QString key = title;
    varno::removeFeeds(key);
    varno::trimWhiteSpaces(key);
    return varno::normalizedString(key);
}

} // namespace

std::optional<kernel::NodeArray> KBase2::lookupRecordsWithStringURL(const QString& url)
{
    return lookupByKey(*this, _urlNet, KURLNetID, varno::stringByFormattingURL(url), nullptr,
                       Walk::All, anyRecord);
}

std::optional<kernel::NodeArray> KBase2::lookupRecordsWithURL(const varno::URLValue& url)
{
    return lookupRecordsWithStringURL(varno::absoluteStringWithoutUserAndPassword(url));
}

KRecord* KBase2::existsRecordWithStringURL(const QString& url, bool includingLinks, KRecord* group)
{
    return firstOf(lookupByKey(*this, _urlNet, KURLNetID, varno::stringByFormattingURL(url), group,
                               Walk::First,
                               [&](KRecord* r) { return includingLinks || !r->isLink(); }));
}

KRecord* KBase2::existsRecordWithURL(const varno::URLValue& url, bool includingLinks,
                                     KRecord* group)
{
    return existsRecordWithStringURL(varno::absoluteStringWithoutUserAndPassword(url),
                                     includingLinks, group);
}

std::optional<kernel::NodeArray> KBase2::lookupRecordsWithTitle(const QString& title,
                                                                KRecord* group)
{
    return lookupByKey(*this, _titleNet, KTitleNetID, titleKey(title), group, Walk::All, anyRecord);
}

KRecord* KBase2::existsRecordWithTitle(const QString& title, KRecord* group)
{
    return firstOf(
        lookupByKey(*this, _titleNet, KTitleNetID, titleKey(title), group, Walk::First, anyRecord));
}

std::optional<kernel::NodeArray> KBase2::lookupRecordsWithComment(const QString& comment,
                                                                  KRecord* group)
{
    return lookupByKey(*this, _commentsNet, KCommentsNetID, varno::normalizedString(comment), group,
                       Walk::All, anyRecord);
}

KRecord* KBase2::existsRecordWithComment(const QString& comment, KRecord* group)
{
    return firstOf(lookupByKey(*this, _commentsNet, KCommentsNetID,
                               varno::normalizedString(comment), group, Walk::First, anyRecord));
}

namespace {

// The keys of a path: its stored form ("./" and the part below the files
// folder, else "~" for the home folder), and, for a path whose files folder
// is typed in other letter case, the "./" form too, tried when the first
// finds nothing.
QStringList pathKeys(const QString& path, const QString& filesPath)
{
    const QString normalized = varno::normalizedString(path);
    QStringList keys{KRecord::storedFormOfPath(normalized, filesPath)};
    const QString folder = varno::normalizedString(filesPath);
    if (!folder.isEmpty() && !keys.front().startsWith(QLatin1String("./"))) {
        const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
        if (normalized.size() > prefix.size() && varno::hasPrefixNoCase(normalized, prefix))
            keys.append(QStringLiteral("./") + normalized.mid(prefix.size()));
    }
    return keys;
}

} // namespace

std::optional<kernel::NodeArray> KBase2::lookupRecordsWithPath(const QString& path, KRecord* group)
{
    if (path.isEmpty()) return std::nullopt;
    std::optional<kernel::NodeArray> found;
    for (const QString& key : pathKeys(path, filesPath())) {
        found = lookupByKey(*this, _pathNet, KPathNetID, key, group, Walk::All, anyRecord);
        if (found && !found->isEmpty()) break;
    }
    return found;
}

KRecord* KBase2::existsRecordWithPath(const QString& path, KRecord* group)
{
    if (path.isEmpty()) return nullptr;
    for (const QString& key : pathKeys(path, filesPath()))
        if (KRecord* record = firstOf(
                lookupByKey(*this, _pathNet, KPathNetID, key, group, Walk::First, anyRecord)))
            return record;
    return nullptr;
}

// The records whose path's last component is the name: the words of the
// name as a phrase of the path net (built from the words themselves, so that
// nothing in a name changes the query), then the component compared.
std::optional<kernel::NodeArray> KBase2::lookupRecordsWithFile(const QString& name, KRecord* group)
{
    if (name.isEmpty()) return std::nullopt;
    BrainLock lock(*this);
    if (!_brain || !_pathNet) return std::nullopt;
    if (group && !group->isNode()) return std::nullopt;
    const QString normalized = varno::normalizedString(name);
    const kernel::QueryTerms query = kernel::QueryTerms::phraseOfText(normalized);
    if (!query.isValid()) return std::nullopt;
    resetSearchKeys(KFindPath);
    kernel::NodeArray selection;
    if (group) selection.addObject(group);
    kernel::FindQueryTermOptions options;
    options.stimulate = false;
    options.selection = group ? &selection : nullptr;
    options.isContainer = [](kernel::Node* node, void*) {
        const KRecord* record = asRecord(node);
        return record && record->isContainer();
    };
    options.comparison = 1;
    options.minCharacters = 1;
    options.wordFlags = kernel::kWordUserFlag;
    options.brainKey = &_searchKey1;
    options.netKey = &_searchKey2;
    const kernel::NodeArray hits = _pathNet->findQueryTerm(query, options);
    kernel::NodeArray out(hits.count());
    for (kernel::Node* node : hits) {
        KRecord* record = asRecord(node);
        if (record && record->lastPathComponentIsEqualToString(normalized)) out.addObject(record);
    }
    return out;
}

KRecord* KBase2::existsRecordWithFile(const QString& name, KRecord* group)
{
    return firstOf(lookupRecordsWithFile(name, group));
}
