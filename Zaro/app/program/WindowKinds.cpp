#include "Zaro/app/program/WindowKinds.h"

#include "Zaro/app/shell/ZaroDelegate.h"

void registerWindowKinds(ZaroDelegate& delegate)
{
    (void)delegate;
}
