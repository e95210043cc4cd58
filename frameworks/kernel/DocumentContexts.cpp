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
        const bool foreign =
            !node || !node->m_net || node->brain() != m_brain || (!m_brain && node->m_net != this);
        const bool dead =
            node && node->m_obsolete && !node->isAtom() && node->m_type != ContextType;
        if (foreign || dead || (node && node->isTable())) {
            platform::log(
                QStringLiteral("createContextWithNeurons: Invalid argument '%1'.")
                    .arg(node ? QStringLiteral("node %1").arg(node->m_id) : QStringLiteral("nil")));
            return nullptr;
        }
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
    for (const Synapse& parent : expected.first().m_node->m_parents) {
        auto* candidate = dynamic_cast<TreeNode*>(parent.m_node);
        if (candidate && candidate->m_type == ContextType && candidate->m_net == this &&
            !candidate->m_obsolete && candidate->m_links == expected)
            return candidate;
    }
    const quint32 id = takeID();
    if (!id) return nullptr;
    auto* context = static_cast<TreeNode*>(makeNode(ContextType, id, true));
    if (!context) return nullptr;
    adopt(context, true);
    for (const Synapse& entry : std::as_const(expected))
        if (!context->appendLink(entry.m_node, quint16(entry.m_count)))
            platform::log(QStringLiteral("createContextWithNeurons: node %1 was not linked.")
                              .arg(entry.m_node->m_id));
    return context;
}

} // namespace kernel
