#pragma once
// The term search: which rows of the record net (net 0) hold words of a
// parsed query (QueryTerms) in a set of field nets, ranked. Brain::neuralNets
// and Net::findQueryTerm take the options below; docs/kernel.md ("Term
// search") describes the matching, the ranking, the marks and the keys.

#include "frameworks/kernel/Kernel.h"
#include "frameworks/kernel/QueryTerms.h"

namespace kernel {

// A find handler: the candidate record, a second pointer (the kernel passes
// none, nullptr) and the caller's context; YES keeps the record.
using FindHandler = bool (*)(Node* record, void* second, void* context);

// Comparison bits. Every caller sets 0x1; case is always ignored.
inline constexpr quint32 kComparisonWords = 0x1;
inline constexpr quint32 kComparisonIgnoreDiacritics = 0x2; // "cafe" finds "café"
inline constexpr quint32 kComparisonFuzzy = 0x4;            // "alpah" finds "alpha"

// Keys at or above this value are the kernel's own, for searches that pass
// none; the program's keys stay below it.
inline constexpr quint32 kFirstOwnSearchKey = 0x80000000u;

// The keywords of findQueryTerm:stimulate:selection:comparison:
// minCharacters:wordFlags:keys::handler:context:.
struct FindQueryTermOptions {
    // YES: every hit's signal() becomes its score (the answer is best first
    // either way).
    bool stimulate = true;
    // The restricting set (none: every record): a hit must be one of these
    // rows, or lie at any depth in the tables of one of them that
    // isContainer accepts.
    const NodeArray* selection = nullptr;
    // Which rows of the selection stand for the rows below them; none: every
    // row that links a table.
    NodeHandler isContainer = nullptr;
    quint32 comparison = kComparisonWords;
    // Query words with fewer characters match nothing.
    quint32 minCharacters = 1;
    // The user flags that make an atom a word (atomizing gives 0x4000).
    quint16 wordFlags = kWordUserFlag;
    // The brain key and the net key, advanced by one each per search (the
    // kernel never resets them; the caller does, with resetSearchKeys, before
    // they run out). None: the kernel's own keys.
    quint32* brainKey = nullptr;
    quint32* netKey = nullptr;
    // Called once per candidate record, best first, after the selection; NO
    // drops the record.
    FindHandler handler = nullptr;
    void* context = nullptr;
    // At most this many hits, the best ones (0: every hit). The handler is
    // then called for the candidates in the order of their scores until
    // enough are kept.
    qsizetype maximumHits = 0;
};

} // namespace kernel
