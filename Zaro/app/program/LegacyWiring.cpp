/*
 * Connects the older format's services to the helper process and installs the legacy hooks in the
 * delegate.
 */
#include "Zaro/app/program/LegacyWiring.h"

#include "Zaro/app/shell/ZaroDelegate.h"
#include "Zaro/exchange/import/ZaroHelperClient.h"
#include "Zaro/exchange/legacy/KBase1.h"
#include "Zaro/app/shell/LegacyShellHooks.h"

namespace {

class HelperKBase1Services final : public KBase1Services {
public:
    bool writeRTFDData(const QByteArray& data, const QString& path) override
    {
        // The helper is fetched for each write; if there is none, the result is false and nothing
        // is written.
        std::unique_ptr<VarnoImExportProxy> helper = ZaroHelperClient::zaroHelper();
        return helper && helper->writeRTFDData(data, path);
    }
    void terminateHelper() override { ZaroHelperClient::killZaroHelper(); }
};

} // namespace

void wireLegacy(ZaroDelegate& delegate)
{
    static HelperKBase1Services services;
    KBase1Services::setShared(&services);
    installLegacyHooks(delegate.hooks());
}
