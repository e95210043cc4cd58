/*
 * Turns a selection of records into one output file, or the current database into an archive. For
 * a file format, exportRecords reads the title option, lets rich() choose between the two
 * recursive walks, and hands the collected string or document to the subclass's write(). The title
 * option lives in one shared controller, reached through a file-level pointer that exists only
 * once an accessory view has been asked for. Both walks report progress to the application and
 * poll its stop state, and exportRecords polls it again before writing. The backup takes another
 * path: it runs its maintenance steps in a fixed order and carries the outcome in an error string
 * that stays empty on success.
 */
#include "plugins/FileExport/ExportFilesPlugins.h"

#include "Classes/text/Paths.h"
#include "Classes/text/StringComparison.h"
#include "Classes/text/StringEncodings.h"
#include "Classes/text/StringFinding.h"
#include "Zaro/scripting/proxies/ScriptingServices.h"
#include "Zaro/scripting/proxies/VarnoApplication.h"
#include "Zaro/scripting/proxies/ZRDatabase.h"
#include "Zaro/scripting/proxies/ZRRecord.h"
#include "platform/AttributedString.h"
#include "platform/ExceptionBoundary.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/RtfWriter.h"
#include "platform/Rtfd.h"
#include "platform/UserDefaults.h"
#include "platform/gui/Sheets.h"
#include "plugins/Common/DatabaseMaintenance.h"
#include "plugins/Common/ExportPanels.h"

#include "ui_ExportFile.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextDocumentFragment>
#include <QtWidgets/QCheckBox>

namespace {

// Read when the options view is built and written when the option is queried; both sides must use
// this same key, or the choice is not remembered.
const QString kTitlesKey = QStringLiteral("FileExportTitles");

// Set by sharedController() and cleared by the controller's destructor, so a null value means
// there is no check box to ask.
FileExportAccessoryViewController* gShared = nullptr;

// The application's own string table.
QString appText(const char* text)
{
    return QCoreApplication::translate("", text);
}

// Null and empty data differ here: null means the encoding failed and leaves the file system
// untouched, while empty data is written as an empty file. Either failure is logged with its
// reason and reported as false.
bool writeData(const QByteArray& data, const QString& path)
{
    QString error;
    if (data.isNull()) error = QStringLiteral("the text could not be encoded");
    if (data.isNull() || !platform::FileSystem::replaceFile(path, data, &error)) {
        platform::log(QStringLiteral("The export file %1 could not be written: %2").arg(path, error));
        return false;
    }
    return true;
}

// Appends the text with its own formats; its attachments get names of
// their own in the document, so two records' pictures never mix.
void appendDocument(QTextDocument& document, const QTextDocument& text)
{
    // The insertion point is kept as start, and the cursor stands behind the inserted fragment
    // afterwards; the two positions bound the search for pictures, so those of earlier records are
    // not handled again.
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    const int start = cursor.position();
    // The names the record's own attachments had are no clash: they are
    // replaced below.
    platform::TextAttachmentInserter inserter(document);
    cursor.insertFragment(QTextDocumentFragment(&text));
    const int end = cursor.position();
    struct Found {
        int position;
        QTextImageFormat format;
    };
    QList<Found> found;
    // findBlock returns the paragraph that contains start, which may begin before it. That is why
    // every position is tested against start and end again below.
    for (QTextBlock block = document.findBlock(start); block.isValid() && block.position() <= end;
         block = block.next())
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat()) continue;
            const QString chars = fragment.text();
            // Adjacent pictures with equal formats can share one fragment, so each character is
            // looked at by itself: a fragment at position 10 holding two attachment characters
            // yields positions 10 and 11.
            for (int i = 0; i < chars.size(); ++i) {
                const int position = fragment.position() + i;
                if (position < start || position >= end) continue;
                if (chars.at(i) == QChar(platform::kAttachmentCharacter))
                    found.append({position, fragment.charFormat().toImageFormat()});
            }
        }
    // Goes from the last picture to the first, because removing or inserting characters shifts
    // whatever lies behind them; the positions still to be handled lie before the change and stay
    // valid.
    for (qsizetype i = found.size() - 1; i >= 0; --i) {
        const Found& f = found[i];
        // The bytes are looked up in the source document, since the name in the format is the one
        // the attachment had there.
        const QByteArray data = platform::attachmentData(text, f.format.name());
        QTextCursor replace(&document);
        replace.setPosition(f.position);
        replace.setPosition(f.position + 1, QTextCursor::KeepAnchor);
        replace.removeSelectedText();
        // A picture without data has already been removed at this point, so it drops out of the
        // export and leaves no placeholder.
        if (data.isEmpty()) continue;
        // Keeps the picture's remaining format properties but not its old name, which belongs to
        // the source document.
        QTextCharFormat rest = f.format;
        rest.clearProperty(QTextFormat::ImageName);
        inserter.insert(replace, platform::attachmentFileName(f.format), data,
                        QSizeF(f.format.width(), f.format.height()), &rest);
    }
}

// The two line breaks after a record: plain paragraphs, so that a record
// that ends in a list or a table does not lend them its format.
void appendSeparator(QTextCursor& cursor)
{
    // After a document ending in "A", the first pass opens an empty paragraph and the second opens
    // the one where the next record starts, which leaves one blank line between them, like the two
    // newlines of the plain text walk.
    for (int i = 0; i < 2; ++i)
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
}

} // namespace

// --- The shared options view ---------------------------------------------------------------

FileExportAccessoryViewController::FileExportAccessoryViewController() = default;

// The comparison keeps a controller that is not the shared one from clearing the pointer. After
// the shared one is gone, sharedController() builds a new one. The view is held by a QPointer, so
// the delete does nothing if the view has been destroyed elsewhere.
FileExportAccessoryViewController::~FileExportAccessoryViewController()
{
    if (gShared == this) gShared = nullptr;
    delete m_accessoryView;
}

FileExportAccessoryViewController* FileExportAccessoryViewController::sharedController()
{
    if (!gShared) {
        gShared = new FileExportAccessoryViewController();
        gShared->awakeFromNib();
    }
    return gShared;
}

// Builds the form into a widget without a parent and presets the check box from the stored choice,
// off when nothing is stored. sharedController() calls it right after construction; until then
// accessoryView() and titles() return null.
void FileExportAccessoryViewController::awakeFromNib()
{
    auto* view = new QWidget();
    Ui::Export ui;
    ui.setupUi(view);
    m_accessoryView = view;
    m_titles = ui.titles;
    m_titles->setChecked(platform::UserDefaults::standardUserDefaults().boolForKey(kTitlesKey, false));
}

// Without a shared controller the stored choice is not consulted either, so an export for which
// the options view was never requested has no titles.
bool FileExportAccessoryViewController::shouldExportTitlesOfShared()
{
    return gShared ? gShared->shouldExportTitles() : false;
}

// Asking has a side effect: the current state is saved as the preset for the next time the view is
// built. Without a check box the answer, and the value saved, is false.
bool FileExportAccessoryViewController::shouldExportTitles()
{
    const bool titles = m_titles && m_titles->isChecked();
    platform::UserDefaults::standardUserDefaults().setBool(titles, kTitlesKey);
    return titles;
}

// --- Collecting ---------------------------------------------------------------------------------

void AddRecords2String(QString& string, const ZRRecordList& records, bool titles)
{
    VarnoApplication application;
    if (application.shouldStopProgressCmd()) return;
    for (const ZRRecordPtr& record : records) {
        if (!record) continue;
        if (record->isContent()) {
            const QString text = record->plaintext();
            // Text of nothing but white space counts as none, so it adds no blank lines of its
            // own.
            const bool hasText = !text.isNull() && !varno::isWhiteString(text);
            const QString name = record->name();
            // The underline has as many characters as the name: "Plan" with the text "Buy" becomes
            // "Plan", "====", an empty line, "Buy" and an empty line. Without text only the name
            // and an empty line are written, and without titles a record lacking text adds
            // nothing.
            if (titles && hasText)
                string += name + QLatin1Char('\n') + QString(name.size(), QLatin1Char('=')) +
                          QStringLiteral("\n\n") + text + QStringLiteral("\n\n");
            else if (titles)
                string += name + QStringLiteral("\n\n");
            else if (hasText)
                string += text + QStringLiteral("\n\n");
        }
        application.stepProgressCmdRecord(zrscript::value(record));
        // A record can be both content and node, so this is no alternative to the branch above;
        // its children follow its own text.
        if (record->isNode()) AddRecords2String(string, record->childs(), titles);
    }
}

// Same order and stop handling as the plain walk. The text test differs: isEmpty() is true only
// for a document without characters, so one holding just spaces is still copied.
void AddRecords2AttributedString(QTextDocument& document, const ZRRecordList& records, bool titles)
{
    VarnoApplication application;
    if (application.shouldStopProgressCmd()) return;
    for (const ZRRecordPtr& record : records) {
        if (!record) continue;
        if (record->isContent()) {
            std::unique_ptr<QTextDocument> text = record->richtext();
            const bool hasText = text && !text->isEmpty();
            QTextCursor cursor(&document);
            cursor.movePosition(QTextCursor::End);
            if (titles) {
                QTextCharFormat title;
                title.setUnderlineStyle(QTextCharFormat::SingleUnderline);
                title.setFontUnderline(true);
                if (hasText) {
                    // A cursor's charFormat() describes the character before it, so it has to step
                    // over the first character to read that character's format. The title then
                    // takes the font of the text it stands above, in bold.
                    QTextCursor first(text.get());
                    first.movePosition(QTextCursor::NextCharacter);
                    QFont font = first.charFormat().font();
                    font.setBold(true);
                    // Only properties the font really specifies are copied, so the title format is
                    // not filled with defaults. Weight, families and size are then set explicitly.
                    title.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
                    title.setFontWeight(QFont::Bold);
                    if (first.charFormat().hasProperty(QTextFormat::FontFamilies))
                        title.setProperty(QTextFormat::FontFamilies,
                                          first.charFormat().property(QTextFormat::FontFamilies));
                    // A size of 0 means the format names no point size; setting it would not give
                    // a usable title font.
                    if (first.charFormat().fontPointSize() > 0)
                        title.setFontPointSize(first.charFormat().fontPointSize());
                }
                cursor.insertText(record->name(), title);
                appendSeparator(cursor);
            }
            if (hasText) {
                appendDocument(document, *text);
                // appendDocument inserts through cursors of its own, so this one is sent to the
                // end again before the separator is added.
                cursor.movePosition(QTextCursor::End);
                appendSeparator(cursor);
            }
        }
        application.stepProgressCmdRecord(zrscript::value(record));
        if (record->isNode()) AddRecords2AttributedString(document, record->childs(), titles);
    }
}

// --- The formats ----------------------------------------------------------------------------------

bool FileFormatPlugin::exportRecords(const ZRRecordList& records, ZRDatabase*, const QString& path)
{
    const bool titles = FileExportAccessoryViewController::shouldExportTitlesOfShared();
    QString text;
    QTextDocument document;
    if (rich())
        AddRecords2AttributedString(document, records, titles);
    else
        AddRecords2String(text, records, titles);
    // A stopped walk leaves the text incomplete; returning here keeps a partial export from
    // replacing the file at the path.
    if (VarnoApplication().shouldStopProgressCmd()) return false;
    return write(text, document, path);
}

QWidget* FileFormatPlugin::accessoryView()
{
    return FileExportAccessoryViewController::sharedController()->accessoryView();
}

QString ExportTextPlugin::formatDescription()
{
    return QCoreApplication::translate("Export", "Text");
}

bool ExportTextPlugin::write(const QString& text, const QTextDocument&, const QString& path)
{
    // Records without text make an empty file; the encoding's null answer
    // means only that nothing could be encoded.
    if (text.isEmpty()) return writeData(QByteArray(""), path);
    // Picks the encoding from the text itself; if the conversion gives null, writeData logs the
    // failure and writes nothing.
    return writeData(varno::dataUsingEncoding(text, varno::smallestEncoding(text)), path);
}

QString ExportRTFPlugin::formatDescription()
{
    return QCoreApplication::translate("Export", "Rich Text (RTF)");
}

bool ExportRTFPlugin::write(const QString&, const QTextDocument& document, const QString& path)
{
    return writeData(platform::RtfWriter::write(document), path);
}

QString ExportRTFDPlugin::formatDescription()
{
    return QCoreApplication::translate("Export", "Rich Text (RTFD)");
}

bool ExportRTFDPlugin::write(const QString&, const QTextDocument& document, const QString& path)
{
    // The target is a package and not a single block of bytes, so this bypasses writeData and has
    // to log its own failure.
    if (!platform::Rtfd::writePackage(document, {}, path)) {
        platform::log(QStringLiteral("The export package %1 could not be written.").arg(path));
        return false;
    }
    return true;
}

QString ExportWordPlugin::formatDescription()
{
    return QCoreApplication::translate("Export", "Word Document");
}

bool ExportWordPlugin::write(const QString&, const QTextDocument& document, const QString& path)
{
    // Word processors read RTF under this name.
    return writeData(platform::RtfWriter::write(document), path);
}

// --- The backup ---------------------------------------------------------------------------------

QString ExportBackupPlugin::commandDescription()
{
    return appText("Database Backup...");
}

// Four characters is the length of ".zip": both "Notes.ZIP" and "Notes" become
// "Notes.zrBase2.zip".
QString ExportBackupPlugin::archivePath(const QString& chosen)
{
    QString path = chosen;
    if (varno::hasSuffixNoCase(path, QStringLiteral(".zip"))) path.chop(4);
    return path + QStringLiteral(".zrBase2.zip");
}

// Runs verification, optimisation and compression in that order, each only if the one before it
// succeeded, so a database that fails verification is neither optimised nor archived. Returns true
// only when the archive was made; a cancelled panel gives false without an alert.
bool ExportBackupPlugin::performCommandOnRecords(const ZRRecordList&, ZRDatabase*)
{
    VarnoApplication application;
    const ZRDatabasePtr database = application.currentdatabase();
    ExportPanels::Request request;
    request.title = appText("Export");
    request.prompt = appText("Save");
    request.requiredFileType = QStringLiteral("zip");
    request.fileName = database ? varno::stringByCreatingFilename(database->name()) : QString();
    const QString chosen = ExportPanels::shared().runSavePanel(request);
    if (!database || chosen.isEmpty()) return false;

    const bool readOnly = database->isReadOnly();
    // The step count must match the stepProgressCmd calls below: verification and zipping for a
    // read-only database, with optimisation as a third for a writable one.
    application.showProgressCmdTitle(database->name(), readOnly ? 2 : 3, true, false);
    DatabaseMaintenance& maintenance = DatabaseMaintenance::shared();
    QString error;
    bool zipping = false;
    try {
        application.stepProgressCmd(appText("Verification"), true);
        if (maintenance.verifyDatabase(database.get()) != 0) {
            error = QStringLiteral("Verification of database failed.");
        } else {
            if (!readOnly) {
                application.stepProgressCmd(appText("Optimizing data..."), true);
                if (!maintenance.optimizeDatabase(database.get()))
                    error = QStringLiteral("Optimization of database failed.");
            }
            if (error.isEmpty()) {
                application.stepProgressCmd(appText("Zipping"), true);
                // Set before the call so that the handler below can tell an exception during
                // compression from one in an earlier step.
                zipping = true;
                if (!maintenance.compressDatabase(database.get(), archivePath(chosen)))
                    error = QStringLiteral("Couldn't create Zip archive.");
            }
        }
    } catch (const std::exception& exception) {
        // A step that throws has failed: the backup must not read as made.
        platform::logException(QStringLiteral("performCommandOnRecords:database:"),
                               QStringLiteral("ExportBackupPlugin"),
                               platform::exceptionClassName(exception),
                               QString::fromUtf8(exception.what()));
        if (error.isEmpty())
            error = zipping ? QStringLiteral("Couldn't create Zip archive.")
                            : QStringLiteral("The database could not be backed up.");
    }
    // Reached after success, failure and a caught exception alike, so the progress display is
    // closed before an alert appears.
    application.hideProgressCmd();
    if (error.isEmpty()) return true;
    platform::AlertRequest alert;
    alert.title = ScriptingServices::shared().localizedBundleName();
    // The English error text doubles as the key into the string table; translate() returns it
    // unchanged if there is no entry. The temporary UTF-8 buffer lives until the call ends.
    alert.message = appText(error.toUtf8().constData());
    alert.defaultButton = appText("OK");
    alert.style = platform::AlertRequest::Critical;
    platform::beginAlertSheet(nullptr, alert, [](int) {});
    return false;
}

// --- The container ----------------------------------------------------------------------------

ExportFilesPlugins::ExportFilesPlugins()
{
    // The container is the parent of every plugin and deletes them with itself; the list holds
    // plain pointers and owns nothing.
    m_plugins = {new ExportTextPlugin(this), new ExportRTFPlugin(this), new ExportRTFDPlugin(this),
                 new ExportWordPlugin(this), new ExportBackupPlugin(this)};
}

QList<QObject*> ExportFilesPlugins::zaroPlugins()
{
    return m_plugins;
}
