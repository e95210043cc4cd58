// A module whose principal class is one extension plug-in.
#include "tests/plugins/testplugins/TestPlugins.h"

using namespace testplugins;

class SinglePlugin : public Extension {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZaroExtensionPlugin_iid)
public:
    SinglePlugin() : Extension(QStringLiteral("Single"))
    {
        behaviour.answers = PluginOperation::IsAvailable;
    }
};

#include "Module_single.moc"
