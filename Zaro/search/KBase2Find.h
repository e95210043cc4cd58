#pragma once
// The search concern of the database object, KBase2(Find): the term search
// with filters over the field nets (KBase2Find.cpp), the enumeration of
// records and the exact look-ups by URL, title, comment, path and file name
// (KBase2Lookups.cpp). docs/database.md ("Finding records") describes them;
// the matching itself is the kernel's (docs/kernel.md, "Term search").

#include "Zaro/database/KBase2.h"
#include "frameworks/kernel/Kernel.h"

#include <QtCore/QList>
#include <QtCore/QStringList>

using KRecordHandler = KBase2::KRecordHandler;
using KRecordFindHandler = KBase2::KRecordFindHandler;

// The field mask of a term search (the within argument).
enum KFindField : quint32 {
    KFindTitle = 0x01,
    KFindPath = 0x02, // only the file look-ups search it
    KFindURL = 0x04,
    KFindComment = 0x08,
    KFindMetaData = 0x10,
    KFindText = 0x20,
    // What the term search looks in.
    KFindSearchable = 0x3D,
};

// The arguments of findTerm:comparison:within:selection:label:checked:
// locked:unread:age:strings:duration:signalNeurons:onlyContents: (and of the
// class form, which takes onlyShared and no selection).
struct KBase2::FindTermOptions {
    // 0x1 always; 0x2 ignores diacritics, 0x4 matches fuzzily.
    quint32 comparison = 0x1;
    // The fields (KFindField); the path is never searched by words.
    quint32 within = KFindText;
    // Records and groups to search in (empty: the whole database). The root
    // group searches the whole database; a smart group its current results.
    QList<KRecord*> selection;
    // 0 to 7: that label (0: none); anything larger: any label.
    quint32 label = 0x7FFFFFFF;
    // -1 any; 1 the state must be set; any other value it must be clear.
    qint32 checked = -1;
    qint32 locked = -1;
    qint32 unread = -1;
    // Seconds: only records modified at most that long ago (no groups, smart
    // groups or feeds then); 0 or less: no age filter.
    double age = 0.0;
    // Out: the words to highlight (null: not wanted).
    QStringList* strings = nullptr;
    // Out: the seconds the search took (null: not wanted).
    double* duration = nullptr;
    // The answer as (record, signal) pairs rather than records.
    bool signalNeurons = false;
    // Only records with contents: no groups, smart groups or feeds.
    bool onlyContents = false;
    // Class form only: only the databases that are shared.
    bool onlyShared = false;
};

// What a term search answers: nil, the records best first (each record's
// signal() its score, the best 1.0), or, when signal neurons were asked for,
// the same as (record, signal) pairs.
class KBase2::FindResult {
public:
    FindResult() = default;
    static FindResult ofRecords(kernel::NodeArray records);
    static FindResult ofSignals(QList<kernel::Synapse> list);

    bool isNil() const { return m_kind == Nil; }
    explicit operator bool() const { return !isNil(); }
    bool isSignalList() const { return m_kind == Signals; }
    qsizetype count() const;
    bool isEmpty() const { return count() == 0; }
    // Either form.
    KRecord* recordAtIndex(qsizetype index) const;
    float signalAtIndex(qsizetype index) const;
    QList<KRecord*> krecords() const;
    // The plain form (empty for a signal list) and the signal list (empty
    // for the plain form).
    const kernel::NodeArray& records() const { return m_records; }
    const QList<kernel::Synapse>& signalNeurons() const { return m_signals; }
    // addObjectsFromArray: other's entries behind these; a nil answer takes
    // other's form.
    void addObjectsFromArray(const FindResult& other);

private:
    enum Kind { Nil, Records, Signals };
    Kind m_kind = Nil;
    kernel::NodeArray m_records;
    QList<kernel::Synapse> m_signals;
};

using KFindResult = KBase2::FindResult;

// What the filters of one search see: the restricting set (or none), the age,
// the three states, the contents-only switch and the label.
struct FindFilterContext {
    const kernel::NodeArray* selection = nullptr;
    double age = 0.0;
    qint32 checked = -1;
    qint32 locked = -1;
    qint32 unread = -1;
    bool onlyContents = false;
    quint32 label = 0x7FFFFFFF;
};

// The signal lists of the hit arrays: each record with its stimulation value
// (count 1), or with signal 0 for records that were not stimulated.
QList<kernel::Synapse> signalNeuronsWithStimulatedNeurons(const kernel::NodeArray& records);
QList<kernel::Synapse> signalNeuronsWithNeurons(const kernel::NodeArray& records);
