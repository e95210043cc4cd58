#pragma once
// ZRShareByMail: "Share by Mail", a command of the contextual menus and the
// toolbar that opens a new message of the desktop's mail program with one
// attachment per selected record's file, in selection order. The message
// is composed by xdg-email, started with an argument list (never through a
// shell), so a file name from a record's title reaches it as one argument
// whatever it holds.

#include "Zaro/scripting/plugins/ZaroPluginInterfaces.h"

#include <QtCore/QObject>

class ZRShareByMail : public QObject, public ZaroPluginClass, public ZaroMenuCommandPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZaroMenuCommandPlugin_iid)
    Q_INTERFACES(ZaroPluginClass ZaroMenuCommandPlugin)
public:
    // A class of that name in the process sends the selection itself.
    static inline const QString kSendControllerClassName = QStringLiteral("ZRMISendController");

    PluginOperations answeredOperations() const override
    {
        return PluginOperation::IsAvailable | PluginOperation::ToolTip |
               PluginOperation::Identifier | PluginOperation::Image;
    }
    bool isAvailable() override;

    bool performCommandOnRecords(const ZRRecordList& records, ZRDatabase* database) override;
    bool supportsMultipleSelection() override { return true; }
    bool requiresSelection() override { return true; }
    quint32 preferredMenu() override { return 256; }
    QString commandDescription() override;
    QString toolTip() override;
    QString identifier() override;
    QImage image() override;

    // Starts the composer with the files attached; NO when it cannot be
    // started (logged).
    static bool sendMail(const QStringList& paths);
};
