// Contexts that keep a document's atoms in order, repeats and all, so that
// the document can be rebuilt from them.

#include "frameworks/kernel/Brain.h"
#include "frameworks/kernel/Net.h"
#include "platform/Log.h"

#include <QtCore/QHash>

namespace kernel {

TreeNode* Net::createContextWithNeurons(Node* const* nodes, quint32 count)
{
    if (!count || !nodes) return nullptr;
    QList<Synapse> expected;
    QHash<const Node*, quint32> totals;
    for (quint32 i = 0; i < count; ++i) {
        Node* node = nodes[i];
        if (!canBeLinkedFromContext(node)) return nullptr;
        // The kernel keeps at most 65535 links from one container to a node.
        quint32& total = totals[node];
        if (++total > 0xFFFF) {
            platform::log(QStringLiteral("createContextWithNeurons: node %1 occurs more than "
                                         "65535 times.")
                              .arg(node->m_id));
            return nullptr;
        }
        if (!expected.isEmpty() && expected.last().m_node == node)
            ++expected.last().m_count;
        else
            expected.append(Synapse(node, 1));
    }
    return contextWithLinks(expected, true);
}

} // namespace kernel
