#pragma once
// KNet: the program's net class (a kernel::Net). It knows the database that
// owns it (the database hands itself to its nets when it opens), keeps its own mark of changes to
// write, and the divisor of the child weight. Also the small additions the program makes to every
// kernel node: the owning database, its ID and whether it is read-only.

#include "frameworks/kernel/Net.h"

#include <memory>
#include <optional>

class KRecord;
class KRecordBase;

// The field nets by net ID.
enum KNetID : quint32 {
    KDatabaseNetID = 0, // the records
    KTitleNetID = 1,    // titles
    KURLNetID = 2,      // URLs
    KPathNetID = 3,     // paths
    KTextNetID = 4,     // words of the text
    KCommentsNetID = 5, // comments
    KKeysNetID = 6,     // metadata keys
    KImageCharacteristicNetID = 7,
    KImageThumbnailNetID = 8,
    KMetadataNetID = 9,
};

class KNet : public kernel::Net {
public:
    // initWithHash: the kernel's part first, then no database, no changes
    // and the multiplier 1.0.
    explicit KNet(const kernel::NetInit& init);
    ~KNet() override;

    KRecordBase* kbase() const { return _kbase; }
    void setKBase(KRecordBase* kbase) { _kbase = kbase; }
    float multiplier() const override { return _multiplier; }
    void setMultiplier(float multiplier) { _multiplier = multiplier; }
    // The net has changes the next flush must write.
    bool isMarkedForFlush() const { return _needsFlush; }

    // Marks the net; a change of keys (net 6) always marks the metadata net
    // (net 9) of the same brain too.
    void needsFlush() override;
    void reInit() override;
    void didWrite() override;
    void didFlush() override;
    // Writes nothing (and says so through wrote) when neither the net is
    // marked nor the kernel holds changes of it.
    bool flushContents(bool* wrote) override;

    // --- Temporary nets (KNetAnalysis.cpp) -----------------------------------
    // A net of no brain, in memory only, for splitting strings into atoms.
    static std::unique_ptr<KNet> neuralNetAtomizingWords2Strings(bool words2Strings,
                                                                 bool caseInsensitive);
    // The word atoms of string in this net, in text order (a repeated word
    // once per occurrence); words shorter than minWordLen are left out.
    // wordMode as for atomizing (0x04 fold case, 0x10 form C first).
    QList<kernel::Node*> atomicsOfString(const QString& string,
                                         const std::optional<QString>& separators,
                                         bool withSeparators, quint32 minWordLen,
                                         quint32 wordMode);

private:
    KRecordBase* _kbase = nullptr;
    bool _needsFlush = false;
    float _multiplier = 1.0f;
};

// The program's additions to every kernel node (the node's net's database).
// A node needs no addition to mark its net: Node::needsFlush tells the net.
KRecordBase* kbase(const kernel::Node* node);
// The owning database's ID; 0 without one.
quint32 kbaseID(const kernel::Node* node);
// YES when the node's net has no database or the database is read-only.
bool kbaseReadOnly(const kernel::Node* node);
// The record a link names; null when it names no record.
KRecord* record(const kernel::Synapse& synapse);
