#pragma once
// What the database's analysis hands out and takes in beside KBase2: the
// concordance's data source and the stimulations it asks of the kernel.

#include "frameworks/kernel/Analysis.h"

#include <QtCore/QChar>
#include <QtCore/QList>

#include <optional>

// The caller's word list of a concordance.
class ConcordanceDataSource {
public:
    virtual ~ConcordanceDataSource();
    virtual void removeAll() = 0;
    // One word: its characters, its occurrences in the content and in the
    // database, the number of fields holding it, its weight.
    virtual void addWord(const QChar* characters, quint32 length, quint32 local, quint32 global,
                         quint32 group, float weight) = 0;
    virtual quint32 count() const = 0;
};

// The stimulations of see-also, classification and grouping. The default
// is the kernel's analysis class; tests hand in fixed signals.
class AnalysisKernel {
public:
    virtual ~AnalysisKernel();
    virtual std::optional<kernel::SignalList>
    stimulateAndFireSymbolsOfContainer(kernel::Node* container, kernel::Net* textNet,
                                       kernel::Net* databaseNet);
    virtual void stimulateImageCharacteristics(kernel::Node* characteristic,
                                               const QList<kernel::Node*>& others, bool normalize);
};
