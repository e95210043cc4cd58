/*
 * Walks the nets by index, giving each its storage mode first and its indexing after.
 */
#include "frameworks/kernel/DatabaseNets.h"

#include "frameworks/kernel/Brain.h"
#include "frameworks/kernel/Kernel.h"
#include "frameworks/kernel/Net.h"

namespace kernel {

void configureDatabaseNets(Brain& brain)
{
    for (int i = 0; i < brain.numberOfNets(); ++i) {
        Net* net = brain.neuralNetAtIndex(i);
        if (!net) continue;
        if (i == 7) {
            net->optimizeForImages(0, 65536, 0.0f);
        } else if (i == 8) {
            net->optimizeForBLOBsDefaultThreshhold(0.0f);
        } else {
            net->setAtomizeWords2Strings(true);
            net->setAtomizeCaseInsensitive(i != 0);
            net->initHashForStrings();
        }
        // Nets 1 to 5 and 9 pass true and net 6 false; nets 0, 7 and 8 get no setIndexed call
        // here.
        if ((i >= 1 && i <= 6) || i == 9) net->setIndexed(i != 6, kStringMark);
    }
}

} // namespace kernel
