/*
 * Gives a net its own mark of unwritten changes on top of the kernel's bookkeeping, set by
 * needsFlush, cleared by reInit, didWrite and didFlush and consulted by flushContents, and finds
 * the database behind a node through its net.
 */
#include "Zaro/record/KNet.h"

#include "Zaro/record/KRecord.h"
#include "Zaro/record/KRecordBase.h"
#include "frameworks/kernel/Brain.h"

KNet::KNet(const kernel::NetInit& init) : kernel::Net(init) {}

KNet::~KNet() = default;

void KNet::needsFlush()
{
    kernel::Net::needsFlush();
    // The kernel has already been told of this change; only the first one since the mark was
    // cleared goes on to the metadata net.
    if (_needsFlush) return;
    _needsFlush = true;
    // Index 9 is asked for only when the brain has at least ten nets.
    if (netID() == KKeysNetID && brain() && brain()->numberOfNets() > int(KMetadataNetID))
        if (kernel::Net* metadata = brain()->neuralNetAtIndex(int(KMetadataNetID)))
            metadata->needsFlush();
}

void KNet::reInit()
{
    _needsFlush = false;
    _kbase = nullptr;
    kernel::Net::reInit();
}

void KNet::didWrite()
{
    _needsFlush = false;
    kernel::Net::didWrite();
}

void KNet::didFlush()
{
    _needsFlush = false;
    kernel::Net::didFlush();
}

bool KNet::flushContents(bool* wrote)
{
    if (!_needsFlush && !shouldDeleteBlocks()) {
        if (wrote) *wrote = false;
        return true;
    }
    return kernel::Net::flushContents(wrote);
}

KRecordBase* kbase(const kernel::Node* node)
{
    const auto* net = node ? dynamic_cast<const KNet*>(node->net()) : nullptr;
    return net ? net->kbase() : nullptr;
}

quint32 kbaseID(const kernel::Node* node)
{
    const KRecordBase* database = kbase(node);
    return database ? database->kbaseID() : 0;
}

bool kbaseReadOnly(const kernel::Node* node)
{
    const KRecordBase* database = kbase(node);
    return !database || database->readOnly();
}

KRecord* record(const kernel::Synapse& synapse)
{
    return dynamic_cast<KRecord*>(synapse.record());
}
