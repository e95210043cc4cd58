// A container module: one class per interface, and one class of two.
#include "tests/plugins/testplugins/TestPlugins.h"

using namespace testplugins;

class AllPlugins : public Container {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZaroPlugins_iid)
public:
    // The plug-ins are made once, here, so repeated zaroPlugins() calls hand out the same objects.
    AllPlugins() : Container(QStringLiteral("All"))
    {
        // The container is each plug-in's parent and deletes them with itself. Keep ExportCommand
        // before Command: ShellWiringTest picks the host's command plug-ins by index in that
        // order.
        behaviour.contents = {new ImportFile(QStringLiteral("All.ImportFile"), this),
                              new ImportData(QStringLiteral("All.ImportData"), this),
                              new MetaData(QStringLiteral("All.MetaData"), this),
                              new ExportCommand(QStringLiteral("All.ExportCommand"), this),
                              new ExportData(QStringLiteral("All.ExportData"), this),
                              new Extension(QStringLiteral("All.Extension"), this),
                              new Convert(QStringLiteral("All.Convert"), this),
                              new Command(QStringLiteral("All.Command"), this)};
    }
};

#include "Module_all.moc"
