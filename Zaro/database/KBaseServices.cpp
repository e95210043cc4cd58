#include "Zaro/database/KBaseServices.h"

namespace {
KBaseServices* installed = nullptr;
}

KBaseServices::~KBaseServices() = default;

void KBaseServices::reloadAfterOperation(KBase2&, quint32, const QList<KRecord*>&, double) {}

void KBaseServices::reloadImmediatelyAfterOperation(KBase2&, quint32, const QList<KRecord*>&,
                                                    const QList<KRecord*>&)
{
}

KBaseServices* KBaseServices::shared()
{
    static KBaseServices defaults;
    return installed ? installed : &defaults;
}

void KBaseServices::setShared(KBaseServices* services)
{
    installed = services;
}
