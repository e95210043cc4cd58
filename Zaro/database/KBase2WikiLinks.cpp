// Wiki links and item links: resolving them to records, creating the record
// a wiki link misses, the wiki strings of a database, and finding records and
// databases by run-time ID, UUID and address.

#include "Zaro/database/KBase2.h"

#include "Classes/text/CalendarFormat.h"
#include "Classes/text/StringFinding.h"
#include "Classes/urls/URLStrings.h"
#include "Zaro/record/KRecord.h"
#include "frameworks/foundation/WikiLinks.h"
#include "frameworks/kernel/Brain.h"
#include "frameworks/kernel/Net.h"
#include "frameworks/kernel/Node.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>

namespace {

const QString kWikiTemplateKey = QStringLiteral("WikiTemplate");
const QString kOnlyMashedWordsKey = QStringLiteral("OnlyMashedWords");
const QString kDontLinkToGroupsKey = QStringLiteral("DontLinkToGroups");
constexpr qsizetype kWikiStringsCapacity = 16384;

// Every record of the net in the kernel's order, the root aside, until visit
// answers YES; that record is answered.
template <class Visit> KRecord* firstRecord(kernel::Net* net, const KRecord* root, Visit visit)
{
    if (!net) return nullptr;
    for (kernel::Node* node = net->firstNeuronOfType(kernel::RowType); node && node->net() == net;
         node = node->nextNeuron()) {
        // The root is passed over before visit sees it; a caller that must find the root has to
        // test for it beforehand, as recordWithAddress does.
        if (!node->isRecord() || node == root) continue;
        auto* record = dynamic_cast<KRecord*>(node);
        if (record && visit(record)) return record;
    }
    return nullptr;
}

} // namespace

// --- Linkability and the wiki strings ------------------------------------------

namespace {

// The one test for what a wiki link may lead to, shared by the string set and by name resolution,
// so both judge a record by the same rules. With dontLinkToGroups set, a record must also answer
// isContent.
struct Linkability {
    bool onlyMashedWords;
    bool dontLinkToGroups;
    bool operator()(KRecord* record) const
    {
        return record && record->isRecord() && !record->isInTrash() &&
               (!dontLinkToGroups || record->isContent());
    }
};

} // namespace

void KBase2::releaseWikiStrings()
{
    // Without a set, the next wikiLinksExcludingRecord walks the whole database and builds a new
    // one. A set already built is not filtered again when the two settings change, so it has to be
    // dropped for them to take effect on it.
    _wikiStrings.reset();
    _onlyMashedWords = _dontLinkToGroups = false;
}

void KBase2::releaseWikiStringsInKBases()
{
    if (const QList<KBase2*>* kbases = KBases())
        for (KBase2* kbase : *kbases)
            kbase->releaseWikiStrings();
}

// Answers the strings a record's text may link to, its own left out. The set is built once and
// kept; each call takes the record's strings out, copies the rest and puts them back. With "Alpha"
// and "Beta" in the set and names allowed, a record named "Beta" gets "Alpha" alone, and the set
// holds both again afterwards.
std::optional<QStringList> KBase2::wikiLinksExcludingRecord(KRecord* record)
{
    if (!record) return std::nullopt;
    _onlyMashedWords = prefs().boolForKey(kOnlyMashedWordsKey);
    _dontLinkToGroups = prefs().boolForKey(kDontLinkToGroupsKey);
    const Linkability linkable{_onlyMashedWords, _dontLinkToGroups};
    const bool withName = !_onlyMashedWords;
    if (!_wikiStrings) {
        _wikiStrings = std::make_unique<QSet<QString>>();
        _wikiStrings->reserve(kWikiStringsCapacity);
        // Answering false each time keeps firstRecord going to the last record; its null result is
        // of no interest.
        firstRecord(_databaseNet, _rootGroup, [&](KRecord* each) {
            if (linkable(each)) each->addAliasesAndName(withName, _wikiStrings.get());
            return false;
        });
    }
    // A record of another database has no names in this set to take out.
    const bool own = containsRecord(record) && linkable(record);
    // Only linkable records contributed strings, so only theirs are taken out; adding back the
    // names of an unlinkable record would make the set offer it as a target.
    if (own) record->removeAliasesAndName(withName, _wikiStrings.get());
    const QStringList strings(_wikiStrings->cbegin(), _wikiStrings->cend());
    if (own) record->addAliasesAndName(withName, _wikiStrings.get());
    return strings;
}

std::optional<QStringList> KBase2::wikiLinksExcludingRecordInKBases(KRecord* record)
{
    KBase2* kbase = record ? kbaseOfNode(record) : nullptr;
    if (!kbase) return std::nullopt;
    return kbase->wikiLinksExcludingRecord(record);
}

const CharacterSetRep* KBase2::aliasesSeparatorsRep()
{
    static const auto rep = [] {
        static CharacterSetRep bytes[kCharacterSetRepSize];
        const QString separators = KRecordBase::aliasesSeparators();
        fillCharacterSetRep(bytes, [&](unichar c) { return separators.contains(QChar(c)); });
        return static_cast<const CharacterSetRep*>(bytes);
    }();
    return rep;
}

// --- Resolving links --------------------------------------------------------------

KRecord* KBase2::destinationOfLinkNamed(const QString& name)
{
    if (name.isEmpty() || !_databaseNet) return nullptr;
    _onlyMashedWords = prefs().boolForKey(kOnlyMashedWordsKey);
    _dontLinkToGroups = prefs().boolForKey(kDontLinkToGroupsKey);
    const Linkability linkable{_onlyMashedWords, _dontLinkToGroups};
    KRecord* found = nullptr;
    // A count of 0 or 1 takes the look-up in the title net, which touches only the records under
    // one atom; 2 or more takes the scan of the whole database.
    if (varno::countNumbers(name) < 2) {
        // The title look-up: the title net's one atom of the key, whose
        // parents are the records titled so.
        const QString key = cleanedLocationTitle(name);
        kernel::Net* net = _titleNet;
        kernel::Node* atom = net && !key.isEmpty()
                                 ? net->lookupString(key, std::nullopt, !net->indexed(), 1)
                                 : nullptr;
        if (atom && (atom->userFlags() & kernel::kStringMark))
            for (const kernel::Synapse& parent : atom->parents()) {
                auto* record = dynamic_cast<KRecord*>(parent.neuron());
                // A parent that is in the trash, or a group while groups are excluded, is passed
                // over and the next one tried, so it does not hide a linkable record of the same
                // title.
                if (record && record->isRecord() && record != _rootGroup &&
                    record->fieldWithNetID(net->netID(), atom, key) && linkable(record)) {
                    found = record;
                    break;
                }
            }
    } else {
        // A date and the like: its title atom is no guide, every title is
        // compared.
        found = firstRecord(_databaseNet, _rootGroup, [&](KRecord* record) {
            return record->titleIsEqualToString(name) && linkable(record);
        });
    }
    // Aliases are tried only after no title matched, so a title wins over another record's equal
    // alias wherever the two stand in the net. A name whose cleaned key is empty also ends up
    // here.
    if (found) return found;
    const QString separators = KRecordBase::aliasesSeparators();
    return firstRecord(_databaseNet, _rootGroup, [&](KRecord* record) {
        return record->aliasesMatchString(name, separators) && linkable(record);
    });
}

// Takes one of two routes by the form of the link. An item ID is looked up by UUID and never
// creates a record; otherwise the target is the name in the options, which may be created when no
// record answers to it.
KRecord* KBase2::destinationOfLink(const QString& link, const DestinationOfLinkOptions& options)
{
    if (options.didCreate) *options.didCreate = false;
    if (!isVarnoWikiStringURL(link)) return nullptr;
    const QString itemID = varnoWikiID(link);
    // Null, not empty, marks a name link: an empty ID still counts as an item link and resolves to
    // nothing, since recordWithUUID refuses it.
    if (!itemID.isNull()) {
        // Item links resolve in this database only.
        if (KRecord* record = recordWithUUID(itemID)) return record;
        // The ID is tried as written first, then with its percent escapes decoded, so that "%2D"
        // in it can match a hyphen.
        return recordWithUUID(varno::stringByReplacingPercentEscapesOfURL(itemID));
    }
    const QString& name = options.named;
    if (name.isEmpty() || varno::isWhiteString(name)) return nullptr;
    if (KRecord* record = destinationOfLinkNamed(name)) return record;
    if (!options.createIfNecessary || _readOnly || !_brain) return nullptr;

    // The template's own placeholders are filled first and the name goes in
    // as it is: a name such as "100% done" is never read as a date format.
    const QString templateText = prefs().stringForKey(
        kWikiTemplateKey, QCoreApplication::translate("Localizable", "Write about %@ here!"));
    const QString text = varno::descriptionWithCalendarFormat(QDateTime::currentDateTime(),
                                                              templateText, QLocale(), name);
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(text, KBaseServices::shared()->defaultTextAttributes(true));

    CreateOptions creation;
    creation.name = name;
    creation.group = options.inGroup;
    // The lock spans the creation, and there is no return between here and unlockBrainAndFlush, so
    // a failed creation releases it as well. The failure is logged only after that.
    lockBrain();
    KRecord* record = createRichText(&document, QVariantMap(), creation);
    if (record && options.didCreate) *options.didCreate = true;
    unlockBrainAndFlush();
    if (!record)
        platform::log(QStringLiteral("The record \"%1\" of a wiki link could not be created in %2.")
                          .arg(name, path()));
    return record;
}

// --- Look-ups by UUID, address and ID --------------------------------------------

KRecord* KBase2::recordWithUUID(const QString& uuid) const
{
    if (!_databaseNet || uuid.isEmpty()) return nullptr;
    // Computed once for the whole walk. A differing checksum rules a record out cheaply; an equal
    // one proves nothing, as two UUIDs can share it, so the strings are compared then.
    const quint32 crc = KRecord::crcOfUUID(uuid);
    for (kernel::Node* node = _databaseNet->firstNeuronOfType(kernel::RowType);
         node && node->net() == _databaseNet; node = node->nextNeuron()) {
        if (!(node->flags() & kernel::kRecordFlag)) continue;
        auto* record = static_cast<KRecord*>(node);
        if (record->uuidCRC() == crc && record->UUIDIsEqualToString(uuid, crc)) return record;
    }
    return nullptr;
}

KRecord* KBase2::recordWithAddress(const KRecord* record) const
{
    if (!record || !_databaseNet) return nullptr;
    if (record == _rootGroup) return _rootGroup;
    // Compared with every live record, so that a stale pointer is never read.
    return firstRecord(_databaseNet, _rootGroup,
                       [record](KRecord* each) { return each == record; });
}

KBase2* KBase2::kbaseWithID(quint32 kbaseID)
{
    const QList<KBase2*>* kbases = KBases();
    if (!kbaseID || !kbases) return nullptr;
    for (KBase2* kbase : *kbases)
        if (kbase->kbaseID() == kbaseID) return kbase;
    return nullptr;
}

KBase2* KBase2::kbaseWithUUID(const QString& uuid, bool)
{
    const QList<KBase2*>* kbases = KBases();
    if (uuid.isEmpty() || !kbases) return nullptr;
    for (KBase2* kbase : *kbases) {
        // A database is identified by the UUID of its root group; one without a root group is
        // passed over.
        KRecord* root = kbase->rootGroup();
        if (root && root->UUIDIsEqualToString(uuid)) return kbase;
    }
    return nullptr;
}

KRecord* KBase2::recordWithUUIDInKBases(const QString& uuid, bool)
{
    const QList<KBase2*>* kbases = KBases();
    if (uuid.isEmpty() || !kbases) return nullptr;
    for (KBase2* kbase : *kbases)
        if (KRecord* record = kbase->recordWithUUID(uuid)) return record;
    return nullptr;
}

// The pointer may be stale, so it is only compared with the addresses of live records, database by
// database, and must not be read here.
KRecord* KBase2::recordWithAddressInKBases(const KRecord* record)
{
    const QList<KBase2*>* kbases = KBases();
    if (!record || !kbases) return nullptr;
    for (KBase2* kbase : *kbases)
        if (KRecord* found = kbase->recordWithAddress(record)) return found;
    return nullptr;
}

KRecord* KBase2::recordWithKBaseID(quint32 kbaseID, quint32 recordID)
{
    KBase2* kbase = kbaseWithID(kbaseID);
    return kbase ? kbase->recordWithID(recordID) : nullptr;
}
