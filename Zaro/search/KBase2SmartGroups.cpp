// KBase2(Find), smart groups: the records a smart group's conditions collect.
// Text terms are searched by the kernel's term search over the field nets
// (the same search and search keys as findTerm); attribute conditions by
// the record matchers; metadata keys, tags, the scope and the clean-up
// follow. Any mode joins the partial results as a union, all mode as an
// intersection, and all mode stops as soon as nothing is left.
//
// Evaluations nest when a smart group is bounded by another smart group
// (its scope is that group's results): a smart group met again while it is
// being evaluated, or nesting deeper than SmartGroup::kMaxChainDepth, gives
// an empty result and a log line.
//
// This file also installs SmartGroupDatabases, through which smart groups
// and the database's tag preparation reach the databases and this search.

#include "Zaro/record/KNet.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/record/SmartGroup.h"
#include "Zaro/search/KBase2Find.h"
#include "Zaro/search/KBase2Tagging.h"

#include "Classes/text/StringTrimming.h"
#include "frameworks/kernel/Brain.h"
#include "frameworks/kernel/Net.h"
#include "frameworks/kernel/QueryTerms.h"
#include "frameworks/kernel/Search.h"
#include "frameworks/kernel/Tokenizer.h"
#include "platform/Log.h"

#include <QtCore/QSet>

// "Every field" is the term search's set of text fields, in the model too.
static_assert(SmartGroup::kTextFields == KFindSearchable);

namespace {

KRecord* asRecord(kernel::Node* node)
{
    return dynamic_cast<KRecord*>(node);
}

// What the smart-group handlers see.
struct SmartContext {
    SmartGroup* group = nullptr;
    KRecord* scope = nullptr;
    // A smart group as scope: its results.
    const QSet<kernel::Node*>* scopeSet = nullptr;
    // The metadata key searched, and its node in the keys net.
    QString key;
    kernel::Node* keyNode = nullptr;
};

bool inScope(KRecord* record, const SmartContext& c)
{
    if (record->isSmartGroup() || record->excludeFromSearch() || record->isObsoleteContainer())
        return false;
    if (c.scopeSet) return c.scopeSet->contains(record);
    return !c.scope || KBase2::isInsideGroup(record, c.scope);
}

bool scopeHandler(KRecord* record, void*, void* context)
{
    return inScope(record, *static_cast<SmartContext*>(context));
}

bool attributesHandler(KRecord* record, void*, void* context)
{
    auto* c = static_cast<SmartContext*>(context);
    return record->matchesSmartGroupAttributes(c->group) && inScope(record, *c);
}

// The words of a value, folded as the query's words are.
QStringList foldedWords(const QString& value, bool plain)
{
    QStringList words = kernel::Tokenizer::words(value.normalized(QString::NormalizationForm_C));
    for (QString& word : words)
        word = plain ? kernel::Tokenizer::plainFold(word) : kernel::Tokenizer::fold(word);
    return words;
}

bool wordMatches(const kernel::QueryTerms::Term& term, const QString& word, bool plain)
{
    const QString pattern = plain ? kernel::Tokenizer::withoutDiacritics(term.folded) : term.folded;
    return term.wildcard ? kernel::QueryTerms::matchesPattern(pattern, word) : pattern == word;
}

// Whether the query holds on one value's words.
bool termMatches(const kernel::QueryTerms::Term& term, const QStringList& words, bool plain)
{
    using Kind = kernel::QueryTerms::Kind;
    switch (term.kind) {
    case Kind::Word:
        for (const QString& word : words)
            if (wordMatches(term, word, plain)) return true;
        return false;
    case Kind::Phrase: {
        const qsizetype n = qsizetype(term.children.size());
        for (qsizetype start = 0; start + n <= words.size(); ++start) {
            bool all = true;
            for (qsizetype i = 0; i < n && all; ++i)
                all = wordMatches(term.children[size_t(i)], words.at(start + i), plain);
            if (all) return true;
        }
        return false;
    }
    case Kind::All:
        for (const auto& child : term.children)
            if (!termMatches(child, words, plain)) return false;
        return true;
    case Kind::Any:
        for (const auto& child : term.children)
            if (termMatches(child, words, plain)) return true;
        return false;
    case Kind::Not:
        return term.children.empty() || !termMatches(term.children.front(), words, plain);
    }
    return false;
}

struct MetaDataContext {
    SmartContext smart;
    const kernel::QueryTerms* query = nullptr;
    quint32 comparison = 1;
};

// The record must carry the key (a keys-net field whose first link is the
// key's node), and the query must hold on that key's own value.
bool metaDataHandler(KRecord* record, void*, void* context)
{
    auto* c = static_cast<MetaDataContext*>(context);
    if (!inScope(record, c->smart)) return false;
    bool hasKey = false;
    for (qsizetype i = 0, n = record->numberOfLinks(); i < n && !hasKey; ++i) {
        auto* field = dynamic_cast<kernel::TreeNode*>(record->linkAt(i).neuron());
        if (!field || field->netID() != KKeysNetID || field->numberOfLinks() == 0) continue;
        const kernel::Node* key = field->linkAt(0).neuron();
        hasKey =
            key && (key == c->smart.keyNode || (key->hasString() && key->string() == c->smart.key));
    }
    if (!hasKey) return false;
    // A fuzzy comparison is taken as one that ignores diacritics here.
    const bool plain =
        c->comparison & (kernel::kComparisonIgnoreDiacritics | kernel::kComparisonFuzzy);
    return termMatches(c->query->root(), foldedWords(record->metaDataForKey(c->smart.key), plain),
                       plain);
}

template <bool (*Handler)(KRecord*, void*, void*)>
bool kernelHandler(kernel::Node* node, void* second, void* context)
{
    KRecord* record = asRecord(node);
    return record && Handler(record, second, context);
}

// A term as the term search prepares it; nullopt when it is no valid query.
std::optional<kernel::QueryTerms> preparedQuery(const QString& term, QString* prepared = nullptr)
{
    if (term.isEmpty()) return std::nullopt;
    QString text = term.normalized(QString::NormalizationForm_C);
    varno::trimWhiteSpaces(text);
    varno::removeMultipleSpacesAndFeeds(text, true);
    if (text.isEmpty()) return std::nullopt;
    kernel::QueryTerms query(text);
    if (!query.isValid()) return std::nullopt;
    if (prepared) *prepared = text;
    return query;
}

void join(std::optional<kernel::NodeArray>& result, const kernel::NodeArray& other, bool any)
{
    if (!result)
        result = other;
    else
        result->joinWithNeuronArray(other, any);
}

// The smart groups being evaluated now, outermost first.
QList<const SmartGroup*>& evaluating()
{
    static QList<const SmartGroup*> stack;
    return stack;
}

class EvaluationGuard {
public:
    explicit EvaluationGuard(const SmartGroup* group)
    {
        QList<const SmartGroup*>& stack = evaluating();
        m_refused = stack.contains(group) || stack.size() >= SmartGroup::kMaxChainDepth;
        if (!m_refused) stack.append(group);
    }
    ~EvaluationGuard()
    {
        if (!m_refused) evaluating().removeLast();
    }
    EvaluationGuard(const EvaluationGuard&) = delete;
    EvaluationGuard& operator=(const EvaluationGuard&) = delete;
    bool refused() const { return m_refused; }

private:
    bool m_refused = false;
};

} // namespace

std::optional<kernel::NodeArray> KBase2::findSmartGroup(SmartGroup* smartGroup, KRecord* record,
                                                        KRecord* scope)
{
    if (!smartGroup || !smartGroup->isValid() || !_brain) return std::nullopt;
    const EvaluationGuard guard(smartGroup);
    if (guard.refused() || !smartGroup->chainIsSound()) {
        platform::log(QStringLiteral("The smart group \"%1\" refers to itself or nests too deeply; "
                                     "it collects nothing.")
                          .arg(record ? record->title() : smartGroup->name()));
        return kernel::NodeArray();
    }
    const bool terms = smartGroup->hasValidTerms();
    const bool attributes = smartGroup->hasValidAttributes();
    const bool any = smartGroup->condition() == 0;
    const quint32 comparison = smartGroup->comparison();

    smartGroup->prepareForSearchingInGroup(scope);
    SmartContext context;
    context.group = smartGroup;
    context.scope = smartGroup->temporary().group;
    // A smart group bounds the search by its own results.
    QSet<kernel::Node*> scopeSet;
    if (context.scope && context.scope->isSmartGroup()) {
        if (const std::optional<kernel::NodeArray> within = context.scope->smartGroupChildren())
            scopeSet = QSet<kernel::Node*>(within->begin(), within->end());
        context.scopeSet = &scopeSet;
        smartGroup->prepareForSearchingInGroup(scope); // the nested evaluation used the scratch
    }
    lockBrain();

    kernel::FindQueryTermOptions search;
    search.stimulate = false;
    search.comparison = comparison;
    search.minCharacters = 1;
    search.wordFlags = kernel::kWordUserFlag;
    search.brainKey = &_searchKey1;
    search.netKey = &_searchKey2;
    search.context = &context;

    std::optional<kernel::NodeArray> result;
    if (terms) {
        search.handler =
            !any && attributes ? kernelHandler<attributesHandler> : kernelHandler<scopeHandler>;
        const struct {
            quint32 bit;
            kernel::Net* net;
            QString term;
        } fields[] = {{KFindTitle, _titleNet, smartGroup->title()},
                      {KFindURL, _urlNet, smartGroup->stringURL()},
                      {KFindComment, _commentsNet, smartGroup->comment()},
                      {KFindMetaData, _mdNet, smartGroup->metaData()},
                      {KFindText, _textNet, smartGroup->text()}};
        QList<kernel::Net*> nets;
        QList<kernel::QueryTerms> queries;
        QStringList prepared;
        quint32 mask = 0;
        for (const auto& field : fields) {
            QString text;
            std::optional<kernel::QueryTerms> query = preparedQuery(field.term, &text);
            if (!query || !field.net || nets.size() >= 10) continue;
            nets << field.net;
            queries << std::move(*query);
            prepared << text;
            mask |= field.bit;
        }
        if (!nets.isEmpty()) {
            resetSearchKeys(mask);
            // One term in several fields is a search of those fields (what the
            // term search it was saved from does): one kernel call over them.
            if (prepared.count(prepared.first()) == prepared.size()) {
                result = kernel::Brain::neuralNets(nets, queries.first(), search);
            } else {
                for (qsizetype i = 0; i < nets.size(); ++i) {
                    join(result, nets.at(i)->findQueryTerm(queries.at(i), search), any);
                    if (!any && result->isEmpty()) break;
                }
            }
        }
        if (const std::optional<kernel::QueryTerms> all = preparedQuery(smartGroup->all())) {
            resetSearchKeys(KFindSearchable);
            QList<kernel::Net*> every;
            for (kernel::Net* net : {_titleNet, _urlNet, _commentsNet, _mdNet, _textNet})
                if (net) every << net;
            // Every condition must hold in all mode: the hits of the term of
            // every field and those of the field terms intersect.
            join(result, kernel::Brain::neuralNets(every, *all, search), any);
        }
    }

    if (attributes && (any || !terms)) {
        if (std::optional<kernel::NodeArray> matched =
                krecordsUsingFindHandler(attributesHandler, &context))
            join(result, *matched, true);
    }

    const bool stop = !any && (terms || attributes) && (!result || result->isEmpty());
    if (!stop && smartGroup->hasValidMetaDataDictionary()) {
        // A key's values hang below the keys net's (key, value) contexts,
        // which the term search of the metadata field does not walk through:
        // each record's own value of the key is tested with the parsed term.
        kernel::Net* keysNet = netAtIndex(int(KKeysNetID));
        std::optional<kernel::NodeArray> hits;
        const QVariantMap& dictionary = smartGroup->metaDataDictionary();
        for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
            if (it.value().metaType().id() != QMetaType::QString) continue;
            const std::optional<kernel::QueryTerms> query = preparedQuery(it.value().toString());
            if (!query || !keysNet || it.key().isEmpty()) continue;
            MetaDataContext metaData;
            metaData.smart = context;
            metaData.smart.key = it.key();
            metaData.smart.keyNode = keysNet->lookupWord(it.key());
            metaData.query = &*query;
            metaData.comparison = comparison;
            if (std::optional<kernel::NodeArray> keyHits =
                    krecordsUsingFindHandler(metaDataHandler, &metaData))
                join(hits, *keyHits, any);
        }
        if (hits) join(result, *hits, any);
    }

    const bool stopped =
        stop || (!any && result && result->isEmpty() && smartGroup->hasValidMetaDataDictionary());
    if (!stopped) {
        if (const std::optional<QStringList> tags = smartGroup->separatedTags()) {
            std::optional<kernel::NodeArray> tagged = lookupRecordsWithTags(*tags, any);
            if (tagged) {
                if (any || !result) {
                    for (qsizetype i = tagged->count() - 1; i >= 0; --i) {
                        KRecord* r = asRecord(tagged->objectAtIndex(i));
                        if (!r || !inScope(r, context)) tagged->removeObjectAtIndex(i);
                    }
                }
                join(result, *tagged, any);
            } else if (!any) {
                result = kernel::NodeArray(); // a required tag that does not exist
            }
        }
    }
    unlockBrain();

    if (!result) return result;
    const bool trashHolds = numberOfItemsInTrash() > 0;
    KRecord* trash = trashGroup();
    const bool ofRecord = record && record->isSmartGroup();
    for (qsizetype i = result->count() - 1; i >= 0; --i) {
        KRecord* hit = asRecord(result->objectAtIndex(i));
        bool drop = !hit;
        if (!drop && ofRecord) drop = hit == record || record->isDescendantOf({hit});
        if (!drop && trashHolds && trash) drop = hit->isInTrash(trash);
        if (drop) result->removeObjectAtIndex(i);
    }
    return result;
}

std::optional<kernel::NodeArray> KBase2::findSmartGroup(SmartGroup* smartGroup)
{
    if (!smartGroup || !smartGroup->isValid() || !KBases()) return std::nullopt;
    std::optional<kernel::NodeArray> result;
    for (KBase2* kbase : *KBases()) {
        std::optional<kernel::NodeArray> found =
            kbase->findSmartGroup(smartGroup, nullptr, nullptr);
        if (!found) continue;
        if (!result)
            result = std::move(found);
        else
            result->addObjectsFromArray(*found);
    }
    return result;
}

// ---------------------------------------------------------------- the installed link

namespace {

class Databases final : public SmartGroupDatabases {
public:
    KBase2* kbaseWithUUID(const QString& uuid) const override
    {
        return KBase2::kbaseWithUUID(uuid, false);
    }
    KBase2* kbaseOfRecord(const KRecord* record) const override
    {
        return record ? KBase2::kbaseOfNode(record) : nullptr;
    }
    QString UUIDOfKBase(const KBase2* kbase) const override
    {
        return kbase && kbase->rootGroup() ? kbase->rootGroup()->UUID() : QString();
    }
    KRecord* recordWithUUID(KBase2* kbase, const QString& uuid) const override
    {
        return kbase ? kbase->recordWithUUID(uuid) : nullptr;
    }
    std::optional<kernel::NodeArray> findSmartGroup(KBase2* kbase, SmartGroup& group,
                                                    KRecord* record, KRecord* scope) override
    {
        return kbase ? kbase->findSmartGroup(&group, record, scope)
                     : KBase2::findSmartGroup(&group);
    }
    std::optional<QList<KRecord*>> prepareTags(KBase2& kbase, const QVariant& tags, KRecord* record,
                                               bool replicate, bool move) override
    {
        return prepareTagGroups(kbase, tags, record, replicate, move);
    }
};

Databases databases;
[[maybe_unused]] const bool installed = [] {
    SmartGroupDatabases::setShared(&databases);
    return true;
}();

} // namespace
