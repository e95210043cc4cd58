// Contexts that keep a document's atoms in order, repeats and all, so that
// the document can be rebuilt from them.

#include "frameworks/kernel/Brain.h"
#include "frameworks/kernel/Net.h"

namespace kernel {

TreeNode* Net::createContextWithNeurons(Node* const* nodes, quint32 count)
{
    if (!count || !nodes) return nullptr;
    QList<Synapse> expected;
    for (quint32 i = 0; i < count; ++i) {
        Node* node = nodes[i];
        if (!canBeLinkedFromContext(node)) return nullptr;
        // A run longer than one entry counts goes on in the next.
        if (!expected.isEmpty() && expected.last().m_node == node &&
            expected.last().m_count < 0xFFFF)
            ++expected.last().m_count;
        else
            expected.append(Synapse(node, 1));
    }
    return contextWithLinks(expected, true);
}

} // namespace kernel
