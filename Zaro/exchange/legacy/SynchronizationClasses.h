#pragma once
// The three disjoint classes of records relative to a date d (seconds
// since the reference date) that the synchronisation between databases
// carries over, and the records of a database it looks at.

#include <QtCore/QList>

class KBase2;
class KRecord;

namespace synchronization {

// addition >= d
bool addedSince(KRecord* record, double d);
// content, modification >= d, addition < d
bool modifiedSince(KRecord* record, double d);
// changing >= d, addition < d, and no content or modification < d
bool changedSince(KRecord* record, double d);

// The live records of the database, in the kernel's order, without its own
// root, trash and tags groups (which are no records of the user's to copy
// or delete).
QList<KRecord*> userRecords(KBase2& kbase);
// Whether the record is one of the database's own groups.
bool isOwnGroup(KBase2& kbase, KRecord* record);
// Whether the destination keeps the record whatever the source holds: its
// special and shared groups (incoming, downloads, ...), its smart groups,
// its tags (the groups in its tags group), and what lies in its trash.
bool isKeptByDestination(KBase2& kbase, KRecord* record);

} // namespace synchronization
