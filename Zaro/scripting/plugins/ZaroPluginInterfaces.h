#pragma once
// The nine plug-in interfaces. A plug-in module is a Qt plugin whose root
// object is its principal class; every object a module hands out stands for
// one plug-in class, and the host never makes one itself. A class adopts an
// interface by deriving from it and naming it in Q_INTERFACES; the host
// files classes by that declaration, never by testing their operations.
//
// Optional operations are virtuals with a default; a class that implements
// one says so in answeredOperations() (ZaroPluginClass), and the host asks
// that before calling it. Records and databases reach plug-ins only as the
// proxies ZRRecord and ZRDatabase; a plug-in may keep the shared ones it
// receives, the plain pointers live for the length of the call.
//
// Any operation may throw: the host catches what escapes at its boundary,
// logs it and goes on.

#include <QtCore/QFlags>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtCore/QtPlugin>
#include <QtGui/QImage>

#include <memory>

class ZRRecord;
class ZRDatabase;
class QAction;
class QMenu;
class QTextDocument;
class QWidget;

using ZRRecordPtr = std::shared_ptr<ZRRecord>;
using ZRDatabasePtr = std::shared_ptr<ZRDatabase>;
using ZRRecordList = QList<ZRRecordPtr>;

// A file's four-character type code; files on Linux have none (0).
using PluginHFSType = quint32;
// The four-character script code of a content type ("pdf ", "ctxt", ...).
using PluginRecordType = qint32;

// The optional operations a plug-in class may answer.
enum class PluginOperation : quint32 {
    IsAvailable = 1u << 0,
    DidCreateMenuItem = 1u << 1,
    PluginMenu = 1u << 2,
    DidImportRecord = 1u << 3,
    Priority = 1u << 4,
    ConvertRecordToString = 1u << 5,
    ConvertRecordToAttributedString = 1u << 6,
    ConvertRecordToHTML = 1u << 7,
    SupportsHFSType = 1u << 8,
    SupportsPathExtension = 1u << 9,
    SupportsRecord = 1u << 10,
    AccessoryView = 1u << 11,
    ValidateToolbarItem = 1u << 12,
    ValidateMenuItem = 1u << 13,
    PaletteLabel = 1u << 14,
    ToolTip = 1u << 15,
    Identifier = 1u << 16,
    Image = 1u << 17,
    AcceptsRecordType = 1u << 18,
};
Q_DECLARE_FLAGS(PluginOperations, PluginOperation)
Q_DECLARE_OPERATORS_FOR_FLAGS(PluginOperations)

// What a plug-in class answers outside the interfaces.
class ZaroPluginClass {
public:
    virtual ~ZaroPluginClass() = default;
    // The optional operations this class implements; the required ones of
    // the interfaces it adopts need no mention.
    virtual PluginOperations answeredOperations() const { return {}; }
    // Asked once by the loader; NO loads nothing of the bundle.
    virtual bool isAvailable() { return true; }
    // Told about each menu item made for the class.
    virtual void didCreateMenuItem(QAction* item) { (void)item; }
    // A ready-made menu for the import menu (owned by the class), or null.
    virtual QMenu* pluginMenu() { return nullptr; }
};

// A container: contributes the classes it lists instead of itself.
class ZaroPlugins {
public:
    virtual ~ZaroPlugins() = default;
    virtual QList<QObject*> zaroPlugins() = 0;
};

class ZaroImportFilePlugin {
public:
    virtual ~ZaroImportFilePlugin() = default;
    virtual ZRRecordPtr importFile(const QString& path, const QString& title, ZRRecord* group) = 0;
    virtual bool supportsHFSType(PluginHFSType type) = 0;
    virtual bool supportsPathExtension(const QString& extension) = 0;
};

class ZaroImportMultipleDataPlugin {
public:
    virtual ~ZaroImportMultipleDataPlugin() = default;
    // One description per kind of data; "A/B" puts B into a submenu A.
    virtual QStringList dataDescriptions() = 0;
    virtual ZRRecordPtr importData(qint32 index) = 0;
};

class ZaroImportMetaDataPlugin {
public:
    virtual ~ZaroImportMetaDataPlugin() = default;
    // Metadata under the desktop-search attribute names ("kMDItemTextContent").
    virtual QVariantMap metaDataForFile(const QString& path) = 0;
    virtual bool supportsHFSType(PluginHFSType type) = 0;
    virtual bool supportsPathExtension(const QString& extension) = 0;
    // Optional.
    virtual void didImportRecord(ZRRecord* record) { (void)record; }
    virtual quint32 priority() { return 0; }
};

class ZaroConvertRecordPlugin {
public:
    virtual ~ZaroConvertRecordPlugin() = default;
    virtual bool supportsRecordType(PluginRecordType type) = 0;
    // Optional.
    virtual QString convertRecordToString(ZRRecord* record)
    {
        (void)record;
        return {};
    }
    virtual std::shared_ptr<QTextDocument> convertRecordToAttributedString(ZRRecord* record)
    {
        (void)record;
        return nullptr;
    }
    virtual QString convertRecordToHTML(ZRRecord* record)
    {
        (void)record;
        return {};
    }
    virtual bool supportsHFSType(PluginHFSType type)
    {
        (void)type;
        return false;
    }
    virtual bool supportsPathExtension(const QString& extension)
    {
        (void)extension;
        return false;
    }
    virtual bool supportsRecord(ZRRecord* record)
    {
        (void)record;
        return false;
    }
};

class ZaroExportFilePlugin {
public:
    virtual ~ZaroExportFilePlugin() = default;
    virtual bool exportRecords(const ZRRecordList& records, ZRDatabase* database,
                               const QString& path) = 0;
    // The file type the save panel requires.
    virtual QString pathExtension() = 0;
    // Shown in the export menu as "as %@...".
    virtual QString formatDescription() = 0;
    // Optional: placed in the save panel (owned by the class).
    virtual QWidget* accessoryView() { return nullptr; }
};

class ZaroExportDataPlugin {
public:
    virtual ~ZaroExportDataPlugin() = default;
    virtual bool exportRecords(const ZRRecordList& records, ZRDatabase* database) = 0;
    // The export menu's item title.
    virtual QString dataDescription() = 0;
};

class ZaroExtensionPlugin {
public:
    virtual ~ZaroExtensionPlugin() = default;
    // The class's one-time set-up; the host never calls it.
    virtual void initialize() = 0;
    virtual void reinitialize(int reason, ZRDatabase* database) = 0;
    virtual void deinitialize() = 0;
};

class ZaroMenuCommandPlugin {
public:
    virtual ~ZaroMenuCommandPlugin() = default;
    virtual bool performCommandOnRecords(const ZRRecordList& records, ZRDatabase* database) = 0;
    virtual bool supportsMultipleSelection() = 0;
    virtual bool requiresSelection() = 0;
    // Low byte: the host menu (1 File ... 10 Export); 0x100: the contextual
    // menus, 0x104 their convert submenu.
    virtual quint32 preferredMenu() = 0;
    virtual QString commandDescription() = 0;
    // Optional. extensions: the path extensions of the selection, or an
    // empty list when no selection is asked for.
    virtual bool validateToolbarItem(QObject* item, const QStringList& extensions)
    {
        (void)item;
        (void)extensions;
        return true;
    }
    virtual bool validateMenuItem(QObject* item, const QStringList& extensions)
    {
        (void)item;
        (void)extensions;
        return true;
    }
    virtual QString paletteLabel() { return {}; }
    virtual QString toolTip() { return {}; }
    virtual QString identifier() { return {}; }
    virtual QImage image() { return {}; }
    virtual bool acceptsRecordType(PluginRecordType type)
    {
        (void)type;
        return true;
    }
};

#define ZaroPluginClass_iid "org.zaro.ZaroPluginClass/2"
#define ZaroPlugins_iid "org.zaro.ZaroPlugins/2"
#define ZaroImportFilePlugin_iid "org.zaro.ZaroImportFilePlugin/2"
#define ZaroImportMultipleDataPlugin_iid "org.zaro.ZaroImportMultipleDataPlugin/2"
#define ZaroImportMetaDataPlugin_iid "org.zaro.ZaroImportMetaDataPlugin/2"
#define ZaroConvertRecordPlugin_iid "org.zaro.ZaroConvertRecordPlugin/2"
#define ZaroExportFilePlugin_iid "org.zaro.ZaroExportFilePlugin/2"
#define ZaroExportDataPlugin_iid "org.zaro.ZaroExportDataPlugin/2"
#define ZaroExtensionPlugin_iid "org.zaro.ZaroExtensionPlugin/2"
#define ZaroMenuCommandPlugin_iid "org.zaro.ZaroMenuCommandPlugin/2"

Q_DECLARE_INTERFACE(ZaroPluginClass, ZaroPluginClass_iid)
Q_DECLARE_INTERFACE(ZaroPlugins, ZaroPlugins_iid)
Q_DECLARE_INTERFACE(ZaroImportFilePlugin, ZaroImportFilePlugin_iid)
Q_DECLARE_INTERFACE(ZaroImportMultipleDataPlugin, ZaroImportMultipleDataPlugin_iid)
Q_DECLARE_INTERFACE(ZaroImportMetaDataPlugin, ZaroImportMetaDataPlugin_iid)
Q_DECLARE_INTERFACE(ZaroConvertRecordPlugin, ZaroConvertRecordPlugin_iid)
Q_DECLARE_INTERFACE(ZaroExportFilePlugin, ZaroExportFilePlugin_iid)
Q_DECLARE_INTERFACE(ZaroExportDataPlugin, ZaroExportDataPlugin_iid)
Q_DECLARE_INTERFACE(ZaroExtensionPlugin, ZaroExtensionPlugin_iid)
Q_DECLARE_INTERFACE(ZaroMenuCommandPlugin, ZaroMenuCommandPlugin_iid)

// The operations the class answers (none for a class without ZaroPluginClass).
PluginOperations answeredOperationsOfPlugin(QObject* plugin);
inline bool pluginAnswers(QObject* plugin, PluginOperation operation)
{
    return answeredOperationsOfPlugin(plugin).testFlag(operation);
}
