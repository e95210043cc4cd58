// Replicants and duplicates: the record's instances counted over its parent
// links, the tree of groups above them, and the records that share the
// value node of one of its fields.

#include "Zaro/record/KRecord.h"

#include "Zaro/record/KRecordBase.h"
#include "frameworks/kernel/Net.h"

#include <QtCore/QVariantList>

namespace {

// Counts how often a record is filed, builds the tree of groups above it, and finds other records
// that hold the same content. Replicants rest on the counted instances of the record's parent
// links. Duplicates rest on a value node, such as a text or a URL, that several records link to.
// One method picks the field that serves as evidence and counts the matches; the listing method
// calls it first and then repeats the same tests over the node's parents to collect the records.
constexpr quint32 kURLNet = 2;
constexpr quint32 kPathNet = 3;
constexpr quint32 kTextNet = 4;
constexpr quint32 kImageCharacteristicNet = 7;
constexpr quint32 kThumbnailNet = 8;

KRecord* asRecord(kernel::Node* node)
{
    return node && node->isRecord() ? dynamic_cast<KRecord*>(node) : nullptr;
}

const QString kChilds = QStringLiteral("Childs");

// Appends one chain per path from a top group down to group, with below
// (when there is one) as the chain's lowest node. The path keeps a damaged
// tree with a cycle from being walked for ever.
void addBranch(KRecord* group, const QVariantMap* below, KRecord* tags, QSet<KRecord*>& path,
               QVariantList& top)
{
    // Chains grow from the bottom: each level wraps the one below it, so a group with two parents
    // ends up in two separate chains.
    QVariantMap node;
    node.insert(QString(), QVariant::fromValue(group));
    node.insert(kChilds, below ? QVariantList{*below} : QVariantList());
    const QList<KRecord*> parents = group->parentContainers();
    if (parents.isEmpty()) {
        top << node;
        return;
    }
    // The path holds the groups on the current way up, and the group is taken out again at the
    // end, so another branch may still pass through it. A group whose parents are all tags or
    // already on the path adds no chain.
    path.insert(group);
    for (KRecord* parent : parents)
        if (parent != tags && !path.contains(parent)) addBranch(parent, &node, tags, path, top);
    path.remove(group);
}

} // namespace

// ---------------------------------------------------------------- replicants

quint32 KRecord::numberOfReplicants()
{
    // Guards the unsigned subtraction: 3 instances give 2 replicants, and none give 0 instead of
    // wrapping round.
    const quint32 instances = numberOfCountedInstances();
    return instances ? instances - 1 : 0;
}

bool KRecord::isReplicated()
{
    const quint32 instances = numberOfCountedInstances();
    return instances != 0 && instances != 1;
}

QVariantMap KRecord::replicantsTree()
{
    KRecordBase* base = recordBase();
    KRecord* tags = base ? base->tagsGroup() : nullptr;
    QVariantList top;
    QSet<KRecord*> path{this};
    for (KRecord* group : parentContainers())
        if (group != tags) addBranch(group, nullptr, tags, path, top);
    QVariantMap tree;
    tree.insert(kChilds, top);
    return tree;
}

// ---------------------------------------------------------------- duplicates

namespace {

struct DuplicateSearch {
    KRecord* record = nullptr;
    KRecord* trash = nullptr;
    kernel::Node* node = nullptr;
    quint32 net = 0;
    QString comparison;
    bool hasComparison = false;

    bool qualifies(kernel::Node* linked) const
    {
        KRecord* candidate = asRecord(linked);
        if (!candidate || candidate == record) return false;
        const unsigned type = record->contentType();
        const unsigned otherType = candidate->contentType();
        bool sameKind = type == otherType;
        if (record->isLink()) {
            // Their types are not compared: a bookmark and a feed match.
            if (!candidate->isLink()) return false;
            sameKind = true;
        } else if (!sameKind) {
            // Different types with the same URL or thumbnail do not match, while the same text
            // does match across types as long as both are known.
            if (net == kURLNet || net == kThumbnailNet) return false;
            if (net == kTextNet && (type == UnknownType || otherType == UnknownType)) return false;
        }
        // A few words of an unknown kind say little: the files must be of
        // one size too.
        if (sameKind && net == kTextNet && type == UnknownType && record->numberOfWords() <= 10 &&
            candidate->fileSize() != record->fileSize())
            return false;
        if (net == kThumbnailNet && candidate->numberOfPages() != record->numberOfPages())
            return false;
        if (net == kTextNet && type == PDFType && otherType == PDFType &&
            candidate->numberOfPages() != record->numberOfPages())
            return false;
        if (candidate->isInTrash(trash)) return false;
        // Sharing the value node is not enough for the URL and path nets: the candidate's own
        // string has to equal the record's too.
        if (hasComparison) {
            if (net == kURLNet && !candidate->URLIsEqualToString(comparison)) return false;
            if (net == kPathNet && !candidate->pathIsEqualToString(comparison)) return false;
        }
        return true;
    }

    quint32 count() const
    {
        quint32 n = 0;
        for (const kernel::Synapse& link : node->parents())
            if (qualifies(link.neuron())) ++n;
        return n;
    }
};

} // namespace

// Picks the field that serves as evidence by the kind of record and counts the other records that
// qualify on it. Both out parameters may be null; they are filled even when the answer is 0, so a
// caller must look at the count first.
quint32 KRecord::collectDuplicateCandidates(KRecord* trash, kernel::Node** valueNode,
                                            QString* comparison)
{
    DuplicateSearch search;
    search.record = this;
    search.trash = trash;
    // A value node counts when more records than this one link to it.
    auto usable = [&](kernel::Node* node) {
        // A record that is itself in the trash has no usable node, so its count is 0.
        return node && node->count() > 1 && !isInTrash(trash);
    };
    auto use = [&](kernel::Node* node, quint32 net, const QString* string) {
        search.node = node;
        search.net = node ? node->netID() : net;
        search.hasComparison = string != nullptr;
        search.comparison = string ? *string : QString();
    };
    auto answer = [&](quint32 count) {
        if (valueNode) *valueNode = search.node;
        if (comparison) *comparison = search.comparison;
        return count;
    };
    const QString url = stringURL();

    if (isLink()) {
        kernel::Node* node = URLField();
        use(node, kURLNet, &url);
        return answer(usable(node) ? search.count() : 0);
    }
    if (kernel::Node* text = textField()) {
        use(text, kTextNet, nullptr);
        if (!usable(text)) return answer(0);
        const quint32 textCount = search.count();
        // No match by text ends the search; the image is not tried instead, as it serves to narrow
        // a text match.
        if (textCount == 0) return answer(0);
        if (kernel::Node* image = imageCharacteristicField()) {
            if (!usable(image)) {
                use(image, kImageCharacteristicNet, nullptr);
                return answer(0);
            }
            DuplicateSearch byImage = search;
            byImage.node = image;
            byImage.net = image->netID();
            const quint32 imageCount = byImage.count();
            // The image takes over with the smaller count: 5 by text and 2 by image give 2 and the
            // image node, while 3 and 3 keep the text.
            if (imageCount < textCount) {
                search = byImage;
                return answer(imageCount);
            }
        }
        return answer(textCount);
    }
    if (kernel::Node* image = imageCharacteristicField()) {
        use(image, kImageCharacteristicNet, nullptr);
        return answer(usable(image) ? search.count() : 0);
    }
    // Unlike the branches above, a count of 0 falls through here: from the URL to the thumbnail,
    // and then to the path of an indexed record.
    if (isQuickTime()) {
        kernel::Node* node = URLField();
        use(node, kURLNet, &url);
        if (usable(node))
            if (const quint32 count = search.count()) return answer(count);
        kernel::Node* thumbnail = imageThumbnailField();
        use(thumbnail, kThumbnailNet, nullptr);
        if (usable(thumbnail))
            if (const quint32 count = search.count()) return answer(count);
    }
    if (indexed()) {
        kernel::Node* node = pathField();
        const QString stored = normalizedPath();
        use(node, kPathNet, &stored);
        return answer(usable(node) ? search.count() : 0);
    }
    use(nullptr, 0, nullptr);
    return answer(0);
}

quint32 KRecord::numberOfDuplicates()
{
    KRecordBase* base = recordBase();
    return collectDuplicateCandidates(base ? base->trashGroup() : nullptr);
}

QList<KRecord*> KRecord::duplicates()
{
    KRecordBase* base = recordBase();
    KRecord* trash = base ? base->trashGroup() : nullptr;
    kernel::Node* node = nullptr;
    QString comparison;
    const quint32 count = collectDuplicateCandidates(trash, &node, &comparison);
    if (count == 0 || !node || isInTrash(trash)) return {};
    DuplicateSearch search;
    search.record = this;
    search.trash = trash;
    search.node = node;
    // The search is set up again from the node and string that the count used, so both passes
    // apply the same tests and the list holds what was counted.
    search.net = node->netID();
    search.comparison = comparison;
    // Only the URL and path nets compare strings.
    search.hasComparison = search.net == kURLNet || search.net == kPathNet;
    const QList<kernel::Synapse> links = node->parents();
    QList<KRecord*> found;
    found.reserve(links.size());
    for (const kernel::Synapse& link : links)
        if (search.qualifies(link.neuron())) found << asRecord(link.neuron());
    return found;
}
