// The record's side of undo snapshots: its properties word, written into a
// snapshot and given back, and its parent groups.

#include "Zaro/record/KRecord.h"

#include "keyeddata/KeyedData.h"

void KRecord::setProperties(quint32 word)
{
    if (word == properties) return;
    const quint32 changedBits = word ^ properties;
    properties = word;
    _state = kStateNotComputed;
    if (changedBits & kCheckedBit) invalidateParentsState();
    if (changedBits & kUnreadBit) invalidateParentsUnreadChildren();
    needsFlush();
}

void KRecord::addPropertiesToKeyedData(QByteArray& keyedData) const
{
    keyeddata::addUnsigned(keyedData, properties, ID());
}

void KRecord::addParentsToKeyedData(QByteArray& keyedData)
{
    for (KRecord* parent : parentContainers())
        keyeddata::addUnsigned(keyedData, parent->ID(), ID());
}

void KRecord::addParentToKeyedData(KRecord* parent, QByteArray& keyedData) const
{
    if (parent) keyeddata::addUnsigned(keyedData, parent->ID(), ID());
}
