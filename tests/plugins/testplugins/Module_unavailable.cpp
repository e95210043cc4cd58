// A module whose principal class answers NO when asked whether it is available.
#include "tests/plugins/testplugins/TestPlugins.h"

using namespace testplugins;

class UnavailablePlugin : public Extension {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZaroExtensionPlugin_iid)
public:
    UnavailablePlugin() : Extension(QStringLiteral("Unavailable"))
    {
        behaviour.answers = PluginOperation::IsAvailable;
        behaviour.available = false;
    }
};

#include "Module_unavailable.moc"
