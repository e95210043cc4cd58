#pragma once
// The kernel's analysis: signal lists and the analysis class Zaro, which
// stimulates the words of a text through a text net and answers the records
// that share them, weighs pictures by their characteristics, finds words
// spelled like a word or used in its context, and picks the topics of a text.
// docs/kernel.md ("Analysis") writes the scoring model down.
//
// Everything here reads the nets through the public interface of Net, Node
// and Brain; the per-node scratch values (scratchSignal, scratchCount,
// scratchMaximum) carry results to the caller.

#include "frameworks/kernel/Kernel.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace kernel {

// A list of signal entries (Synapse: a node, a count and a float signal).
// The operations are the kernel's array operations on signal lists.
class SignalList {
public:
    using Entries = QList<Synapse>;

    SignalList() = default;
    explicit SignalList(Entries entries) : m_entries(std::move(entries)) {}

    qsizetype size() const { return m_entries.size(); }
    qsizetype count() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    const Synapse& at(qsizetype i) const { return m_entries.at(i); }
    Synapse& operator[](qsizetype i) { return m_entries[i]; }
    void removeAt(qsizetype i) { m_entries.removeAt(i); }
    void append(const Synapse& entry) { m_entries.append(entry); }
    const Entries& entries() const { return m_entries; }
    Entries::const_iterator begin() const { return m_entries.cbegin(); }
    Entries::const_iterator end() const { return m_entries.cend(); }

    // A new entry for node with that signal (and count) at the end.
    void addNeuron(Node* node, float signal, quint32 count = 0);
    // Appends the entries of other, as they are.
    void joinWithSignalNeurons(const SignalList& other);
    // Keeps the entries whose signal is at least signal, best first. minimum
    // is the least number of entries kept: when fewer reach the signal, the
    // best of the others (those above 0.0) fill up to it. maximum (0: no
    // bound) is the most kept, and wins over minimum. Equal signals keep
    // their order.
    void limitSignalNeuronsToSignal(float signal, quint32 minimum, quint32 maximum);
    // Best first; equal signals keep their order.
    void sortSignalNeuronsDescending();
    // Every signal s in [0, 1] becomes its square root: weak resemblances
    // spread out, 0 and 1 stay.
    void makeNonLinearSignalNeurons();
    // Every signal divided by factor (a factor of 0 changes nothing).
    void divSignalNeurons(float factor);
    // How much the list can be trusted, in [0, 1] (0 for an empty list);
    // signals are taken clamped to [0, 1]. For proposals, where one answer
    // is picked, a clear winner counts: the best signal less half the
    // second best. For a list shown whole (proposals NO), the mean signal
    // of its three best entries.
    float evaluateQualityOfSignals(bool proposals) const;

private:
    Entries m_entries;
};

// The analysis class. All of it is static: the nets and nodes are the state.
class Zaro {
public:
    // The most words of a text that a stimulation sends through the net:
    // those that tell the text best ((1 + ln tf) x idf^2).
    static constexpr int kMaximumStimulatedWords = 30;

    // Answers a weight for a symbol of a stimulation (the computed weight
    // given); 0 leaves the symbol out.
    using SymbolHandler = float (*)(Node* symbol, float weight, void* context);
    // The number of symbols (words) of a record, for the length factor.
    using NumberOfSymbolsHandler = quint32 (*)(Node* record, void* context);

    // Stimulates the words of container (a field atom of textNet) through
    // textNet. Every record (row of databaseNet) that holds one of them is
    // answered, in the order first reached, with its raw signal sigma (the
    // sum over shared words of idf x the smaller of both counts) and its
    // count kappa (the shared distinct words); both are also left in the
    // record's scratchSignal and scratchCount. Records reached by nothing
    // keep their scratch values. limit drops records whose sigma is below
    // limit times the container's own sigma (0: none). nullopt for a missing
    // container or net.
    static std::optional<SignalList>
    stimulateAndFireSymbolsOfContainer(Node* container, Net* textNet, Net* databaseNet,
                                       SymbolHandler handler, void* context, float limit);

    // The same for a text that need not be stored: its words are looked up
    // in textNet (words of fewer than minSymbolLen characters are left out).
    // reference receives the number of words of the text, used the number
    // of them that textNet knows, maxSignal the sigma the text gives itself.
    static std::optional<SignalList>
    stimulateAndFireText(const QString& text, quint32 minSymbolLen, Net* textNet,
                         Net* databaseNet, float limit, quint32* reference, quint32* used,
                         float* maxSignal);

    // Signals in [0, 1] from stimulated rows: sigma over the reference's own
    // sigma (its scratchSignal; the largest sigma of the rows when it has
    // none), times the fourth root of the shorter length over the longer
    // (lengths from the handler; a length of 0 does not count); the
    // reference itself scores 1.0. nonLinear reshapes the list
    // (makeNonLinearSignalNeurons). The order of the rows is kept.
    static SignalList normalizedSignalNeuronsWithStimulatedRows(const SignalList& rows,
                                                                Node* reference,
                                                                NumberOfSymbolsHandler handler,
                                                                void* context, bool nonLinear);
    // The same for a text: reference is its number of words, maxSignal its
    // own sigma.
    static SignalList normalizedSignalNeuronsWithStimulatedRows(const SignalList& rows,
                                                                quint32 reference, float maxSignal,
                                                                NumberOfSymbolsHandler handler,
                                                                void* context, bool nonLinear);

    // Picture resemblance: each node of others receives in scratchSignal
    // its resemblance to characteristic, (1 - d)^3 with d the mean absolute
    // difference of their 32 x 32 RGB pixels over 255 (1.0 for equal
    // pixels, 0.0 for black against white, 0.0 for a node without a valid
    // characteristic). normalize divides them by the largest.
    static void stimulateImageCharacteristics(Node* characteristic, const QList<Node*>& others,
                                              bool normalize);
    // The resemblance of two characteristic payloads (above).
    static float imageCharacteristicAnalogy(const QByteArray& a, const QByteArray& b);

    // Context words: the words of net that share records with neuron, as
    // signals analogyHandler(a) with a = shared records / sqrt(records of
    // neuron x fields of the word) (weightHandler may reshape them), above
    // isAbove, best first. Words must carry userFlags; records for which
    // rowFlags answers a word with parentFlags set are left out. continuous
    // counts a word once per occurrence rather than once per record. At most
    // kMaximumContextRecords records of neuron are read.
    static constexpr int kMaximumContextRecords = 2000;
    using AnalogyHandler = float (*)(float analogy);
    using WeightHandler = float (*)(Node* word, float weight, void* context);
    using RowFlagsHandler = quint32 (*)(Node* row, void* context);
    static SignalList neuronsWithUserFlags(Net* net, quint16 userFlags, quint32 parentFlags,
                                           bool continuous, Node* neuron, float isAbove,
                                           AnalogyHandler analogyHandler,
                                           WeightHandler weightHandler, RowFlagsHandler rowFlags,
                                           void* context);

    // Words of net spelled like string: analogy 1 - (edit distance / the
    // longer length), at least isAbove, best first (then by the word's
    // string). Option bits: kAnalogyIgnoreCase (the default of the callers),
    // kAnalogyIgnoreDiacritics. Words must carry userFlags (0: any string).
    static constexpr quint32 kAnalogyIgnoreCase = 0x1;
    static constexpr quint32 kAnalogyIgnoreDiacritics = 0x8;
    static SignalList lookupStringsWithAnalogyToString(Net* net, const QString& string,
                                                       quint32 options, float isAbove,
                                                       quint16 userFlags);
    // The spelling analogy of two words (above), case and diacritics as given.
    static float stringAnalogy(QStringView a, QStringView b);

    // Topics of a field atom: its words weighed tf x idf (idf over the
    // records of the brain's record net), each weight handed to handler
    // (with the word's length) that answers the weight to use (0: not a
    // topic). Words whose spelling analogy is above combineIfAnalogyIsAbove
    // are joined into the heavier one (at 1.0 or more, none). Best first,
    // at most maxCount, signals divided by the best (the best is 1.0).
    using TopicHandler = float (*)(Node* word, quint32 length, float weight, void* context);
    static SignalList getTopicsOfContainer(Node* container, TopicHandler handler, void* context,
                                           float combineIfAnalogyIsAbove, quint32 maxCount);

    // The weight of a word of a text that holds it occurrences times, at
    // relativePos (0 at the start) of the text: occurrences x idf, a little
    // more near the start. global receives its occurrences in every field
    // of its net, inParents the number of fields holding it, length its
    // length in UTF-16 units. key marks the word (scratchIndex) so that the
    // caller can tell which words were weighed under it.
    static float localSymbolWeight(Node* word, quint32 occurrences, double relativePos,
                                   quint32* global, quint32* inParents, quint32* length,
                                   quint32 key);

    // Forgets the temporary keys (scratchIndex and scratchCounter) of the
    // net's nodes and, for a net of a brain, of every row and table.
    static void resetTempKeys(Net* net);

    // The idf of a word: ln(1 + records / fields holding it).
    static float idf(Node* word, quint32 records);
};

} // namespace kernel
