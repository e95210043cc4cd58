/*
 * Supplies the defaults for what the capture asks of its surroundings, and holds the one installed
 * implementation that replaces them.
 */
#include "Zaro/exchange/capture/CaptureServices.h"

#include "Classes/files/BundleExtensions.h"
#include "platform/gui/Keys.h"

CaptureServices::~CaptureServices() = default;

void CaptureServices::beep()
{
    platform::beep();
}

void CaptureServices::requestUserAttention(int) {}

QString CaptureServices::bundleIdentifier() const
{
    varno::Bundle* bundle = varno::Bundle::mainBundle();
    return bundle ? bundle->bundleIdentifier() : QString();
}

QString CaptureServices::temporaryDirectory() const
{
    return varno::temporaryDirectory();
}

namespace {

CaptureServices*& installed()
{
    static CaptureServices* services = nullptr;
    return services;
}

} // namespace

CaptureServices& CaptureServices::shared()
{
    static CaptureServices fallback;
    return installed() ? *installed() : fallback;
}

void CaptureServices::setShared(CaptureServices* services)
{
    // Only the pointer is kept, so the owner must pass null here before destroying the installed
    // object; shared() then answers with the fallback again.
    installed() = services;
}
