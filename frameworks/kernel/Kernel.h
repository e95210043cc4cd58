#pragma once
// The storage kernel's shared vocabulary: node types, flag bits, ID limits,
// open errors, the signal entry (Synapse) and the factory through which the
// program supplies its own net and node classes.
//
// Class names of the kernel's interface and ours:
//   _BRN_  -> kernel::Brain     (the storage object of one package)
//   _NNT_  -> kernel::Net       (one of its nets; the program derives KNet)
//   _NRN_  -> kernel::Node      (a node of a net)
//   _TNRN_ -> kernel::TreeNode  (a node with linked nodes; the program derives KRecord)
//   _SNR_  -> kernel::Synapse   (a link entry: a node, a count and a signal)
// Tables are kernel::Table, a kernel class the program never derives from.
// docs/kernel.md describes the design, the files and the invariants.

#include "frameworks/foundation/FastArray.h"

#include <QtCore/QString>
#include <QtCore/QtGlobal>

namespace kernel {

class Brain;
class Net;
class Node;
class TreeNode;
class Table;

// Node types; firstNeuronOfType() and numberOfAtomicsOfType() take them.
enum NodeType : quint8 {
    AtomType = 1,    // strings, words, blobs, image characteristics
    RowType = 2,     // rows of a net: records in the record net
    TableType = 3,   // tables of rows (a group's children)
    ContextType = 4, // contexts linking several atoms
};
inline constexpr int kNumberOfNodeTypes = 5;

// The 16-bit node flag word (flags()). Bits the kernel does not name belong
// to the caller and are stored as given.
inline constexpr quint16 kRecordFlag = 0x0008;     // a record (row in use)
inline constexpr quint16 kSwappedOutFlag = 0x0200; // payload not in memory; swapIn() loads it
inline constexpr quint16 kModifiedFlag = 0x2000;   // written at the next flush
// Flags that live only in memory and are never stored.
inline constexpr quint16 kRuntimeFlags = kSwappedOutFlag | kModifiedFlag;

// Values the program keeps in the first flag word (userFlags()).
inline constexpr quint16 kStringMark = 0x8000;   // whole-field value
inline constexpr quint16 kWordUserFlag = 0x4000; // words made by atomizing

// IDs: never 0, 1 or 2 (undo snapshots use those keys), unique per net, never
// reused within a package (but by Brain's renumbering), below the root's
// alias.
inline constexpr quint32 kFirstID = 16;
inline constexpr quint32 kRootAliasID = 0x7FFFFFFD;
inline constexpr quint32 kLastID = kRootAliasID - 1;

// The most nets a package holds (one SQLite file each, attached to one
// connection; SQLite attaches at most ten).
inline constexpr int kMaximumNets = 10;

// Errors of Brain::initWithContentsOfDirectory.
enum BrainError {
    NoError = 0,
    InvalidArgumentsError = 1,  // bad file name, extension or count
    CannotCreateError = 2,      // the package or its files cannot be created or opened
    InUseError = 3,             // held by a live process on this host
    InUseByOtherHostError = 4,  // held (or last left open) by another host
    NotClosedProperlyError = 5, // left open by a process that is gone
};

using NodeArray = FastArray<Node>;

// A walk handler: answers YES for a node it accepts.
using NodeHandler = bool (*)(Node* node, void* context);

// _SNR_: one entry of a node list or a signal list.
class Synapse {
public:
    Synapse() = default;
    Synapse(Node* node, quint32 count, float signal = 0.0f)
        : m_node(node), m_count(count), m_signal(signal)
    {
    }

    Node* neuron() const { return m_node; }
    // The record (node) the entry names.
    Node* record() const { return m_node; }
    // A linked-node entry counts at most 65535; a parent entry sums the
    // counts of every link from that parent.
    quint32 count() const { return m_count; }
    float signal() const { return m_signal; }
    void setSignal(float signal) { m_signal = signal; }

    friend bool operator==(const Synapse& a, const Synapse& b)
    {
        return a.m_node == b.m_node && a.m_count == b.m_count && a.m_signal == b.m_signal;
    }

private:
    friend class Node;
    friend class TreeNode;
    friend class Table;
    friend class Net;
    friend class Store;
    Node* m_node = nullptr;
    quint32 m_count = 0;
    float m_signal = 0.0f;
};

// What the kernel hands to a node's constructor; a subclass passes it on
// unchanged to its kernel base class.
struct NodeInit {
    Net* net = nullptr;
    quint32 id = 0;
    NodeType type = AtomType;
};

// What the kernel hands to a net's constructor.
struct NetInit {
    Brain* brain = nullptr;
    int index = 0;
};

// The program's classes for nets and nodes, asked when a brain opens and
// whenever it makes a node. The defaults: Net for every net; containers
// (rows, contexts) are TreeNode, in nets 7 and 8 plain Node; atoms are
// TreeNode, in nets 7 and 8 plain Node. A container must be a TreeNode to
// hold linked nodes; one that is not is refused.
class NodeFactory {
public:
    virtual ~NodeFactory();
    virtual Net* createNet(const NetInit& init);
    virtual Node* createContainer(const NodeInit& init);
    virtual Node* createAtomic(const NodeInit& init);

    // The factory used when none is given.
    static NodeFactory* defaultFactory();
};

// Receives a step for each net a brain loads.
class Progress {
public:
    virtual ~Progress();
    virtual void stepProgress(const QString& info) = 0;
};

} // namespace kernel
