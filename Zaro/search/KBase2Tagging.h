#pragma once
// The tag groups a tags operand names for a record (KRecordBase::prepareTags,
// which the database answers through SmartGroupDatabases): KBase2Tags.cpp.

#include <QtCore/QList>
#include <QtCore/QVariant>

#include <optional>

class KBase2;
class KRecord;

std::optional<QList<KRecord*>> prepareTagGroups(KBase2& kbase, const QVariant& tags,
                                                KRecord* record, bool replicate, bool move);
