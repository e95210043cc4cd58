/*
 * Declares plug-ins that a test controls through one public Behaviour value and observes through
 * one shared call list. Each plug-in class combines TestPlugin, which holds the name, the
 * behaviour and the recording, with the abstract interface through which the host calls it.
 * Behaviour is a single struct for all of them, so a class reads only the fields that concern it.
 * Because the fields are read when a method is called, a test may change an answer between two
 * host calls.
 */
#pragma once
// Plug-in classes whose answers each test sets: every class adopts one
// interface (or a pair) and reports each call it receives, in order, to one
// call list. Records and databases arrive as the tests' stand-in proxies,
// which name a record by its ID and its database's ID.

#include "Zaro/scripting/plugins/ZaroPluginInterfaces.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QStringList>

// The tests' stand-ins for the scripting layer's proxies.
class ZRRecord {
public:
    // The members are initialized from parameters of the same names, record ID first. Swapping the
    // two arguments compiles without complaint.
    ZRRecord(quint32 recordID, quint32 dbID) : recordID(recordID), dbID(dbID) {}
    quint32 recordID;
    quint32 dbID;
};
// Carries just the ID that describe() prints.
class ZRDatabase {
public:
    explicit ZRDatabase(quint32 dbID) : dbID(dbID) {}
    quint32 dbID;
};

namespace testplugins {

// Every call any test plug-in received: "<name>.<operation>[(arguments)]".
QStringList& calls();
// "r<record>@<database>", "-" for null.
QString describe(const ZRRecord* record);
// "db<database>", or "-" for null.
QString describe(const ZRDatabase* database);
// The records in list order, separated by spaces, in square brackets.
QString describe(const ZRRecordList& records);

// What a class answers.
struct Behaviour {
    // Returned unchanged by answeredOperations(). Overriding an optional method is not the same as
    // declaring it here; the toolbar test sets Identifier, Image and ToolTip for its plug-in.
    PluginOperations answers;
    bool available = true;
    // Operations that throw a std::runtime_error ("*": every one), and the
    // ones that throw something not derived from std::exception.
    QSet<QString> throwIn;
    // Here the operations must be named one by one, as "*" has no special meaning.
    QSet<QString> throwOther;
    // Compared exactly, with case: "txt" matches neither "TXT" nor ".txt". An empty list supports
    // nothing.
    QStringList extensions;
    QList<PluginHFSType> hfsTypes;
    // Read by Convert::supportsRecordType() and Command::acceptsRecordType(). Empty means that
    // both answer false.
    QList<PluginRecordType> recordTypes;
    bool supportsRecord = true;
    quint32 priority = 0;
    QVariantMap metadata;
    QString text; // the conversions' answer
    // Command plug-ins.
    quint32 preferredMenu = 6;
    // Serves as command title, export format or data description, depending on the class.
    // ImportData splits it at semicolons into several entries.
    QString description;
    bool requiresSelection = true;
    bool multipleSelection = true;
    bool validatorAnswer = true;
    QString identifier;
    // Containers.
    QList<QObject*> contents;
};

// Common base of the plug-ins. It is their only QObject base, because moc classes cannot inherit
// QObject twice; the interfaces are added as plain second bases.
class TestPlugin : public QObject, public ZaroPluginClass {
    Q_OBJECT
    Q_INTERFACES(ZaroPluginClass)
public:
    // With a parent, the plug-in is deleted by it; without one, the creator owns it.
    explicit TestPlugin(const QString& name, QObject* parent = nullptr);
    // Public, so that tests and module constructors can set it directly.
    Behaviour behaviour;

    PluginOperations answeredOperations() const override;
    bool isAvailable() override;
    void didCreateMenuItem(QAction* item) override;

protected:
    // Records the call, then throws when the test asked for it.
    void called(const QString& operation, const QString& arguments = QString()) const;
};

// As in the classes below, Q_INTERFACES is what lets qobject_cast find the interface from a plain
// QObject pointer. Without it the cast gives null.
class ImportFile : public TestPlugin, public ZaroImportFilePlugin {
    Q_OBJECT
    Q_INTERFACES(ZaroImportFilePlugin)
public:
    using TestPlugin::TestPlugin;
    ZRRecordPtr importFile(const QString& path, const QString& title, ZRRecord* group) override;
    bool supportsHFSType(PluginHFSType type) override;
    bool supportsPathExtension(const QString& extension) override;
};

// Offers several data sources by index. Their names come from the description, and the import
// itself yields no record.
class ImportData : public TestPlugin, public ZaroImportMultipleDataPlugin {
    Q_OBJECT
    Q_INTERFACES(ZaroImportMultipleDataPlugin)
public:
    using TestPlugin::TestPlugin;
    QStringList dataDescriptions() override;
    ZRRecordPtr importData(qint32 index) override;
};

class MetaData : public TestPlugin, public ZaroImportMetaDataPlugin {
    Q_OBJECT
    Q_INTERFACES(ZaroImportMetaDataPlugin)
public:
    using TestPlugin::TestPlugin;
    QVariantMap metaDataForFile(const QString& path) override;
    bool supportsHFSType(PluginHFSType type) override;
    bool supportsPathExtension(const QString& extension) override;
    void didImportRecord(ZRRecord* record) override;
    quint32 priority() override;
};

// All three conversions draw on the same text, so one field sets the string, document and HTML
// answers together.
class Convert : public TestPlugin, public ZaroConvertRecordPlugin {
    Q_OBJECT
    Q_INTERFACES(ZaroConvertRecordPlugin)
public:
    using TestPlugin::TestPlugin;
    bool supportsRecordType(PluginRecordType type) override;
    QString convertRecordToString(ZRRecord* record) override;
    std::shared_ptr<QTextDocument> convertRecordToAttributedString(ZRRecord* record) override;
    QString convertRecordToHTML(ZRRecord* record) override;
    bool supportsHFSType(PluginHFSType type) override;
    bool supportsPathExtension(const QString& extension) override;
    bool supportsRecord(ZRRecord* record) override;
};

// Also the base of ExportCommand, which adds the command interface to it.
class ExportFile : public TestPlugin, public ZaroExportFilePlugin {
    Q_OBJECT
    Q_INTERFACES(ZaroExportFilePlugin)
public:
    using TestPlugin::TestPlugin;
    bool exportRecords(const ZRRecordList& records, ZRDatabase* database,
                       const QString& path) override;
    QString pathExtension() override;
    QString formatDescription() override;
};

class ExportData : public TestPlugin, public ZaroExportDataPlugin {
    Q_OBJECT
    Q_INTERFACES(ZaroExportDataPlugin)
public:
    using TestPlugin::TestPlugin;
    bool exportRecords(const ZRRecordList& records, ZRDatabase* database) override;
    QString dataDescription() override;
};

class Extension : public TestPlugin, public ZaroExtensionPlugin {
    Q_OBJECT
    Q_INTERFACES(ZaroExtensionPlugin)
public:
    using TestPlugin::TestPlugin;
    void initialize() override;
    void reinitialize(int reason, ZRDatabase* database) override;
    void deinitialize() override;
};

// The recording version of a command: each operation of the interface overridden here leaves an
// entry in the call list.
class Command : public TestPlugin, public ZaroMenuCommandPlugin {
    Q_OBJECT
    Q_INTERFACES(ZaroMenuCommandPlugin)
public:
    using TestPlugin::TestPlugin;
    bool performCommandOnRecords(const ZRRecordList& records, ZRDatabase* database) override;
    bool supportsMultipleSelection() override;
    bool requiresSelection() override;
    quint32 preferredMenu() override;
    QString commandDescription() override;
    bool validateToolbarItem(QObject* item, const QStringList& extensions) override;
    bool validateMenuItem(QObject* item, const QStringList& extensions) override;
    QString paletteLabel() override;
    QString toolTip() override;
    QString identifier() override;
    QImage image() override;
    bool acceptsRecordType(PluginRecordType type) override;
};

// Both an export-file and a command plug-in.
class ExportCommand : public ExportFile, public ZaroMenuCommandPlugin {
    Q_OBJECT
    Q_INTERFACES(ZaroMenuCommandPlugin)
public:
    using ExportFile::ExportFile;
    bool performCommandOnRecords(const ZRRecordList& records, ZRDatabase* database) override;
    // These four answers bypass called(), so they leave no entry and cannot be made to throw. Only
    // performing the command is recorded, next to the calls inherited from ExportFile.
    bool supportsMultipleSelection() override { return behaviour.multipleSelection; }
    bool requiresSelection() override { return behaviour.requiresSelection; }
    quint32 preferredMenu() override { return behaviour.preferredMenu; }
    QString commandDescription() override { return behaviour.description; }
};

// Holds other plug-ins and offers no feature of its own. Tests and modules fill
// behaviour.contents.
class Container : public TestPlugin, public ZaroPlugins {
    Q_OBJECT
    Q_INTERFACES(ZaroPlugins)
public:
    using TestPlugin::TestPlugin;
    QList<QObject*> zaroPlugins() override;
};

} // namespace testplugins
