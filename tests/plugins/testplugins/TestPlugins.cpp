/*
 * Plug-in methods here mostly do two things: report themselves through TestPlugin::called(), then
 * return a value the test put into behaviour. called() appends a line to the one list behind
 * calls() and only then throws if the test asked for it, so a failing call is listed as well. The
 * describe() functions turn proxies into short texts, which lets tests compare arguments as
 * strings. The list is shared by all plug-in objects and keeps growing until a test empties it.
 */
#include "tests/plugins/testplugins/TestPlugins.h"

#include <QtGui/QTextDocument>

#include <stdexcept>

namespace testplugins {

// The list is created on first use and returned by reference, so callers append to it and clear it
// in place. It has no lock and outlives the single test.
QStringList& calls()
{
    static QStringList list;
    return list;
}

// Record 7 of database 3 becomes "r7@3".
QString describe(const ZRRecord* record)
{
    return record ? QStringLiteral("r%1@%2").arg(record->recordID).arg(record->dbID)
                  : QStringLiteral("-");
}

QString describe(const ZRDatabase* database)
{
    return database ? QStringLiteral("db%1").arg(database->dbID) : QStringLiteral("-");
}

// Joins the records with spaces inside brackets: an empty list gives "[]", and a null entry shows
// as "-", as in "[r7@3 -]".
QString describe(const ZRRecordList& records)
{
    QStringList parts;
    for (const ZRRecordPtr& record : records)
        parts << describe(record.get());
    return QLatin1Char('[') + parts.join(QLatin1Char(' ')) + QLatin1Char(']');
}

// The name becomes the Qt object name, which called() puts in front of each operation. It should
// be unique within a test, or calls of two plug-ins look alike.
TestPlugin::TestPlugin(const QString& name, QObject* parent) : QObject(parent)
{
    setObjectName(name);
}

void TestPlugin::called(const QString& operation, const QString& arguments) const
{
    // Recording comes before the throws below, so tests can see that a failing operation was
    // reached. A null argument string leaves out the parentheses, while an empty one that is not
    // null gives "()".
    calls() << objectName() + QLatin1Char('.') + operation +
                   (arguments.isNull() ? QString()
                                       : QLatin1Char('(') + arguments + QLatin1Char(')'));
    // Checked first, so an operation named in both sets throws the int. The "*" wildcard works
    // only for throwIn.
    if (behaviour.throwOther.contains(operation)) throw 42;
    // The message carries the operation's name, such as "dataDescriptions failed", which
    // ShellWiringTest looks for in the log.
    if (behaviour.throwIn.contains(operation) || behaviour.throwIn.contains(QStringLiteral("*")))
        throw std::runtime_error(QStringLiteral("%1 failed").arg(operation).toStdString());
}

// Does not go through called(), so asking for the flags leaves no entry in the list and cannot be
// made to throw.
PluginOperations TestPlugin::answeredOperations() const
{
    return behaviour.answers;
}

bool TestPlugin::isAvailable()
{
    called(QStringLiteral("isAvailable"));
    return behaviour.available;
}

void TestPlugin::didCreateMenuItem(QAction*)
{
    called(QStringLiteral("didCreateMenuItem"));
}

// --- Import -------------------------------------------------------------------------------------

ZRRecordPtr ImportFile::importFile(const QString& path, const QString& title, ZRRecord* group)
{
    called(QStringLiteral("importFile"),
           path + QLatin1Char(' ') + title + QLatin1Char(' ') + describe(group));
    // The record has ID 1 whatever the path. It takes its database from the group, or 0 when there
    // is no group.
    return std::make_shared<ZRRecord>(1, group ? group->dbID : 0);
}

bool ImportFile::supportsHFSType(PluginHFSType type)
{
    called(QStringLiteral("supportsHFSType"), QString::number(type));
    return behaviour.hfsTypes.contains(type);
}

bool ImportFile::supportsPathExtension(const QString& extension)
{
    called(QStringLiteral("supportsPathExtension"), extension);
    return behaviour.extensions.contains(extension);
}

QStringList ImportData::dataDescriptions()
{
    called(QStringLiteral("dataDescriptions"));
    // One description string holds several entries: "A;;B" gives A and B, since empty parts are
    // dropped, and the default empty description gives no entries.
    return behaviour.description.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

// Returns null for any index, so a test has to read the call list to learn which index arrived.
ZRRecordPtr ImportData::importData(qint32 index)
{
    called(QStringLiteral("importData"), QString::number(index));
    return nullptr;
}

QVariantMap MetaData::metaDataForFile(const QString& path)
{
    called(QStringLiteral("metaDataForFile"), path);
    return behaviour.metadata;
}

bool MetaData::supportsHFSType(PluginHFSType type)
{
    called(QStringLiteral("supportsHFSType"), QString::number(type));
    return behaviour.hfsTypes.contains(type);
}

bool MetaData::supportsPathExtension(const QString& extension)
{
    called(QStringLiteral("supportsPathExtension"), extension);
    return behaviour.extensions.contains(extension);
}

void MetaData::didImportRecord(ZRRecord* record)
{
    called(QStringLiteral("didImportRecord"), describe(record));
}

quint32 MetaData::priority()
{
    called(QStringLiteral("priority"));
    return behaviour.priority;
}

// --- Conversion --------------------------------------------------------------------------------

bool Convert::supportsRecordType(PluginRecordType type)
{
    // The type is left out of the recorded text, unlike in supportsHFSType(), so a test cannot
    // tell from the list which type was asked for.
    called(QStringLiteral("supportsRecordType"));
    return behaviour.recordTypes.contains(type);
}

QString Convert::convertRecordToString(ZRRecord* record)
{
    called(QStringLiteral("convertRecordToString"), describe(record));
    return behaviour.text;
}

std::shared_ptr<QTextDocument> Convert::convertRecordToAttributedString(ZRRecord* record)
{
    called(QStringLiteral("convertRecordToAttributedString"), describe(record));
    // Tests for null, not for empty: an unset text means no document, while an empty text that is
    // not null gives an empty document.
    if (behaviour.text.isNull()) return nullptr;
    auto document = std::make_shared<QTextDocument>();
    document->setPlainText(behaviour.text);
    return document;
}

QString Convert::convertRecordToHTML(ZRRecord* record)
{
    called(QStringLiteral("convertRecordToHTML"), describe(record));
    // A null text stays null, so "no conversion" can be told from an empty paragraph. The text "a"
    // gives "<p>a</p>".
    return behaviour.text.isNull() ? QString() : QStringLiteral("<p>%1</p>").arg(behaviour.text);
}

bool Convert::supportsHFSType(PluginHFSType type)
{
    called(QStringLiteral("supportsHFSType"), QString::number(type));
    return behaviour.hfsTypes.contains(type);
}

bool Convert::supportsPathExtension(const QString& extension)
{
    called(QStringLiteral("supportsPathExtension"), extension);
    return behaviour.extensions.contains(extension);
}

bool Convert::supportsRecord(ZRRecord* record)
{
    called(QStringLiteral("supportsRecord"), describe(record));
    return behaviour.supportsRecord;
}

// --- Export -------------------------------------------------------------------------------------

bool ExportFile::exportRecords(const ZRRecordList& records, ZRDatabase* database,
                               const QString& path)
{
    // A plug-in named File, given record 7 of database 3, records "File.exportRecords([r7@3] db3
    // /out/x.ext)".
    called(QStringLiteral("exportRecords"),
           describe(records) + QLatin1Char(' ') + describe(database) + QLatin1Char(' ') + path);
    return true;
}

// The answer is fixed and does not come from behaviour.
QString ExportFile::pathExtension()
{
    called(QStringLiteral("pathExtension"));
    return QStringLiteral("txt");
}

QString ExportFile::formatDescription()
{
    called(QStringLiteral("formatDescription"));
    return behaviour.description;
}

// Records the same operation name as ExportFile::exportRecords(), but without a path, so the two
// differ by plug-in name and by the missing last argument.
bool ExportData::exportRecords(const ZRRecordList& records, ZRDatabase* database)
{
    called(QStringLiteral("exportRecords"),
           describe(records) + QLatin1Char(' ') + describe(database));
    return true;
}

QString ExportData::dataDescription()
{
    called(QStringLiteral("dataDescription"));
    return behaviour.description;
}

// --- Extensions ----------------------------------------------------------------------------------

void Extension::initialize()
{
    called(QStringLiteral("initialize"));
}

// A null database is recorded as "-", giving "reinitialize(0 -)".
void Extension::reinitialize(int reason, ZRDatabase* database)
{
    called(QStringLiteral("reinitialize"),
           QString::number(reason) + QLatin1Char(' ') + describe(database));
}

void Extension::deinitialize()
{
    called(QStringLiteral("deinitialize"));
}

// --- Commands -----------------------------------------------------------------------------------

bool Command::performCommandOnRecords(const ZRRecordList& records, ZRDatabase* database)
{
    called(QStringLiteral("performCommandOnRecords"),
           describe(records) + QLatin1Char(' ') + describe(database));
    return true;
}

bool Command::supportsMultipleSelection()
{
    called(QStringLiteral("supportsMultipleSelection"));
    return behaviour.multipleSelection;
}

bool Command::requiresSelection()
{
    called(QStringLiteral("requiresSelection"));
    return behaviour.requiresSelection;
}

quint32 Command::preferredMenu()
{
    called(QStringLiteral("preferredMenu"));
    return behaviour.preferredMenu;
}

QString Command::commandDescription()
{
    called(QStringLiteral("commandDescription"));
    return behaviour.description;
}

// The item is neither used nor recorded. The extensions arrive in the list joined by commas, for
// example "txt,rtf".
bool Command::validateToolbarItem(QObject*, const QStringList& extensions)
{
    called(QStringLiteral("validateToolbarItem"), extensions.join(QLatin1Char(',')));
    return behaviour.validatorAnswer;
}

bool Command::validateMenuItem(QObject*, const QStringList& extensions)
{
    called(QStringLiteral("validateMenuItem"), extensions.join(QLatin1Char(',')));
    return behaviour.validatorAnswer;
}

// Built from the description with its own suffix, as the tool tip is, so a test can tell which of
// the three texts reached the interface: "Stamp", "Stamp (label)" or "Stamp (tip)".
QString Command::paletteLabel()
{
    called(QStringLiteral("paletteLabel"));
    return behaviour.description + QStringLiteral(" (label)");
}

QString Command::toolTip()
{
    called(QStringLiteral("toolTip"));
    return behaviour.description + QStringLiteral(" (tip)");
}

QString Command::identifier()
{
    called(QStringLiteral("identifier"));
    return behaviour.identifier;
}

QImage Command::image()
{
    called(QStringLiteral("image"));
    // A QImage of a given size starts with uninitialized pixels, so it is filled before it is
    // returned.
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::darkBlue);
    return picture;
}

bool Command::acceptsRecordType(PluginRecordType type)
{
    called(QStringLiteral("acceptsRecordType"));
    return behaviour.recordTypes.contains(type);
}

// Repeats the body of Command's method, because ExportCommand derives from ExportFile and not from
// Command.
bool ExportCommand::performCommandOnRecords(const ZRRecordList& records, ZRDatabase* database)
{
    called(QStringLiteral("performCommandOnRecords"),
           describe(records) + QLatin1Char(' ') + describe(database));
    return true;
}

// Hands out the stored pointers without creating or copying plug-ins. Ownership stays where it
// was.
QList<QObject*> Container::zaroPlugins()
{
    called(QStringLiteral("zaroPlugins"));
    return behaviour.contents;
}

} // namespace testplugins
