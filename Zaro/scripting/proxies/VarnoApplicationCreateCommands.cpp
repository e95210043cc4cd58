// The handlers that create, import, paste, convert, copy, move, delete and
// merge records.

#include "Zaro/scripting/proxies/VarnoApplication.h"

#include "Classes/text/Paths.h"
#include "Classes/urls/URLStringTests.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/scripting/proxies/ScriptingServices.h"
#include "Zaro/scripting/proxies/ZRDatabase.h"
#include "Zaro/scripting/proxies/ZRRecord.h"
#include "platform/Log.h"
#include "platform/Rtfd.h"
#include "platform/WebArchive.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <functional>
#include <QtCore/QMimeData>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>

using namespace zrscript;

namespace {

// Packs four Latin-1 characters into a number, the first in the top byte, so that "html" gives
// 0x68746D6C and can be compared with fourCharCode(). A string of any other length gives 0, which
// lands in the callers' default cases. Short codes therefore need their blank: "xml" gives 0, "xml
// " matches. A number is taken as the finished code, and any other class gives 0.
quint32 typeCodeOf(const QVariant& value)
{
    if (isString(value)) {
        const QByteArray code = value.toString().toLatin1();
        if (code.size() != 4) return 0;
        return (quint32(quint8(code[0])) << 24) | (quint32(quint8(code[1])) << 16) |
               (quint32(quint8(code[2])) << 8) | quint32(quint8(code[3]));
    }
    return isNumber(value) ? value.toUInt() : 0;
}

// The creating handlers' bracket: created in the group, queued reload with
// code 2.
void didCreate(KBase2* kbase, KRecord* record, KRecord* group, quint32 operation = KOperationCreate)
{
    // The record is used without a null test, so callers come here only after a creation that
    // succeeded. The group is the one getKBase() resolved, not the raw script argument.
    record->createdInGroup(group);
    KBaseServices::shared()->reloadAfterOperation(*kbase, operation, {record}, KBase2::kReloadDelay);
}

// Fills in and orders the two dates before they go into the options. A modification date alone
// also becomes the creation date; a creation date alone is left without a partner. With orderRule
// a modification before the creation is raised to it: created 10 May and modified 3 May gives 10
// May twice. Without the rule 3 May stays.
void applyDates(std::optional<QDateTime>& creation, std::optional<QDateTime>& modification,
                bool orderRule)
{
    if (!modification) return;
    if (!creation) creation = modification;
    else if (orderRule && *modification < *creation) modification = creation;
}

// Builds the document that createRichText() takes for plain strings, written in the default text
// format from the preferences. When the services have no preferences, a default QTextCharFormat is
// used. The caller owns the document and must keep it alive until createRichText() has returned,
// since only the raw pointer is passed there.
std::unique_ptr<QTextDocument> documentOfString(const QString& text)
{
    auto document = std::make_unique<QTextDocument>();
    QTextCursor cursor(document.get());
    QTextCharFormat format;
    if (ZaroPreferences* preferences = ScriptingServices::shared().preferences())
        format = preferences->defaultTextAttributes(true).charFormat();
    cursor.insertText(text, format);
    return document;
}

} // namespace

// Resolves the database and group, checks the arguments, then lets the type code choose one
// creating call under the brain lock. Label, aliases and script are set afterwards on whatever
// record came out, so the cases need not care about them. A name, path, comment or date of the
// wrong class is logged and counts as not given; it does not end the call.
ZRRecordPtr VarnoApplication::createRecordCmdType(const CreateRecordCmdType& a)
{
    static const char* selector =
        "createRecordCmdType:name:aliases:path:URL:comment:creation:modification:label:content:"
        "data:columns:cells:script:inGroup:";
    KBase2* kbase = nullptr;
    KRecord* group = nullptr;
    // Nothing is locked yet, so a failure here can return directly.
    if (!ZRDatabase::getKBase(&kbase, &group, a.inGroup, QStringLiteral("create record")))
        return nullptr;
    KBase2::CreateOptions o;
    o.name = checkedString(a.name, selector);
    const QString aliases = checkedString(a.aliases, selector);
    o.path = checkedString(a.path, selector);
    o.URL = checkedString(a.URL, selector);
    o.comment = checkedString(a.comment, selector);
    std::optional<QDateTime> creation = checkedDate(a.creation, selector);
    std::optional<QDateTime> modification = checkedDate(a.modification, selector);
    const std::optional<QByteArray> data = checkedData(a.data, selector);
    checkedArray(a.columns, selector);
    checkedArray(a.cells, selector);
    applyDates(creation, modification, true);
    // An invalid QDateTime in the options stands for a date that was not given.
    o.creation = creation.value_or(QDateTime());
    o.modification = modification.value_or(QDateTime());
    o.group = group;
    o.indexed = false;

    const quint32 code = typeCodeOf(a.type);
    const QVariant& content = a.content;
    // Gives the text and says separately whether the content could be used at all. Null content is
    // fine and yields a null string, so a script can make an empty note. A text document is
    // reduced to its plain text. Data, a number or a null document pointer sets ok to false, and
    // the text and markup cases then make no record.
    auto contentText = [&](bool* ok) -> QString {
        *ok = true;
        if (isString(content)) return content.toString();
        if (content.metaType() == QMetaType::fromType<QTextDocument*>() &&
            content.value<QTextDocument*>())
            return content.value<QTextDocument*>()->toPlainText();
        *ok = isNull(content);
        return QString();
    };

    // From here to the unlock the cases leave by break, not by return, because the lock has to be
    // given back when nothing was made as well. A new case must keep to this. Failures reach the
    // end with record still null, which skips the finishing steps.
    kbase->lockBrain();
    KRecord* record = nullptr;
    QString copiedPath;
    bool ok = true;
    switch (code) {
    case fourCharCode("ZRgr"):
        o.type = GroupType;
        record = kbase->createGroupNamed(o);
        break;
    case fourCharCode("ZRsg"):
        o.type = SmartGroupType;
        // A path the script passed is dropped here; createSmartGroupCmdName() does not take one in
        // the first place.
        o.path.clear();
        record = kbase->createSmartGroupNamed(o);
        break;
    case fourCharCode("ZRnx"):
    case fourCharCode("feed"):
        o.type = BookmarkType;
        // Both codes give the same type and the code itself is not passed on, so
        // createLinkOfType() sees no difference between a feed and a plain link beyond the
        // options, the URL among them.
        record = kbase->createLinkOfType(o);
        break;
    case fourCharCode("ctxt"):
    case fourCharCode("txt "):
    case fourCharCode("scpt"):
        o.text = contentText(&ok);
        if (!ok) break;
        o.type = code == fourCharCode("scpt") ? ScriptType : PlainTextType;
        // Data travels beside the text, so both can be set for these codes. The markup codes below
        // pass on the text only.
        if (data) o.data = *data;
        record = kbase->createTextOfType(o);
        break;
    case fourCharCode("html"):
    case fourCharCode("xml "):
    case fourCharCode("plis"):
        o.text = contentText(&ok);
        if (!ok) break;
        o.type = code == fourCharCode("html") ? HTMLType
                 : code == fourCharCode("xml ") ? XMLType
                                                : PropertyListType;
        record = kbase->createMarkupOfType(o);
        break;
    case fourCharCode("wbar"): {
        // Content that holds data is preferred to the data argument, even when it is empty. An
        // empty result is not an error: the record is then made by the markup call as a web
        // archive type, with the name, URL and other options but without archive bytes.
        const QByteArray archive = isData(content) ? content.toByteArray() : data.value_or(QByteArray());
        if (!archive.isEmpty()) {
            o.data = archive;
            record = kbase->createWebArchiveWithData(o);
        } else {
            o.type = WebArchiveType;
            record = kbase->createMarkupOfType(o);
        }
        break;
    }
    case fourCharCode("rtf "):
    case fourCharCode("rtfd"): {
        // Rich text comes from one of three sources: data is parsed, a string is set in the
        // default format, and a text document is used as it is. The data argument counts only in
        // the last branch, so content that is data or a string wins over it.
        if (isData(content)) {
            QTextDocument document;
            QVariantMap attributes;
            // Parsed before anything is created, so unreadable data leaves the record null and the
            // library without a half-made note. The bytes themselves are then passed on next to
            // the parsed document.
            if (!platform::Rtfd::readData(content.toByteArray(), &document, &attributes)) break;
            o.data = content.toByteArray();
            record = kbase->createRichText(&document, attributes, o);
        } else if (isString(content)) {
            std::unique_ptr<QTextDocument> document = documentOfString(content.toString());
            record = kbase->createRichText(document.get(), {}, o);
        } else {
            // Null content and content of other classes end here as a null document, and
            // createRichText() is called all the same, with the bytes of the data argument if
            // there are any.
            const QTextDocument* document = content.metaType() == QMetaType::fromType<QTextDocument*>()
                                                ? content.value<QTextDocument*>()
                                                : nullptr;
            if (data) o.data = *data;
            record = kbase->createRichText(document, {}, o);
        }
        break;
    }
    case fourCharCode("pict"):
    case fourCharCode("pdf "):
    case fourCharCode("pPDF"): {
        // Image and bytes are two separate options. An image value sets only the image, while data
        // sets the bytes and the image decoded from them.
        if (isImage(content)) o.image = content.value<varno::ImagePtr>();
        else if (isData(content)) {
            o.image = varno::initWithData(content.toByteArray());
            o.data = content.toByteArray();
        }
        // The data argument fills only what the content left open. With an image value as content
        // and data as well, the image stays and the data supplies the bytes; with data alone, it
        // supplies both.
        if (data) {
            if (!o.image) o.image = varno::initWithData(*data);
            if (o.data.isEmpty()) o.data = *data;
        }
        o.type = code == fourCharCode("pict") ? PictureType : PDFType;
        record = kbase->createImageOfType(o);
        break;
    }
    case fourCharCode("quti"):
        o.data = isData(content) ? content.toByteArray() : data.value_or(QByteArray());
        o.type = QuickTimeType;
        record = kbase->createMovieNamed(o, true);
        break;
    case fourCharCode("****"): {
        // Unknown content is made from a file. A path from the script is used as it is and the
        // bytes are ignored; without one the bytes are first written into the library and the copy
        // becomes the path. The data argument goes before the content here, the reverse of the
        // movie and web archive cases.
        if (o.path.isEmpty()) {
            const QByteArray bytes = data ? *data : (isData(content) ? content.toByteArray() : QByteArray());
            // Tests isNull() and not isEmpty(), so data that was given but has no bytes still goes
            // to copyData(), while missing data does not.
            if (!bytes.isNull()) {
                // The extension is what follows the last dot of the name: "scan.dat" gives "dat",
                // "backup.tar.gz" gives "gz", and a name without a dot gives an empty one.
                copiedPath = kbase->copyData(bytes, o.creation, o.modification,
                                             varno::stringByCreatingFilename(o.name),
                                             QFileInfo(o.name).suffix());
                o.path = copiedPath;
            }
        }
        o.type = UnknownType;
        record = kbase->createUnknownContentNamed(o);
        if (record) {
            ScriptingServices::shared().didCreateUnknownContent(*kbase, record, record->path());
        } else if (!copiedPath.isEmpty()) {
            // Removes only the copy made a few steps above. copiedPath stays empty when the script
            // named the file, so the user's own file is not touched when creation fails.
            kbase->removeFileFromLibrary(copiedPath);
        }
        break;
    }
    default:
        break; // "tabl" and unknown codes make nothing
    }
    // Done while the lock is still held, so that label, aliases and script are in place before the
    // flush is scheduled. Label 0 means none was asked for. Aliases are tested for null rather
    // than for emptiness, since null is what checkedString() gives for a missing argument.
    if (record) {
        if (a.label) record->setLabel(unsigned(a.label));
        if (!aliases.isNull()) record->setAliases(aliases);
        if (isString(a.script)) record->setScript(a.script.toString());
        didCreate(kbase, record, group);
    }
    kbase->unlockBrainAndFlushAfterDelay();
    return ZRRecord::recordWithKRecord(record);
}

// Translates the type identifier into a type code and leaves the rest to createRecordCmdType().
// The URL takes part in the translation too. The arguments are copied, so the caller's structure
// keeps its own type field, which is ignored here. A type whose code has no case there still
// answers null.
ZRRecordPtr VarnoApplication::createRecordCmdUTI(const QVariant& UTI,
                                                 const CreateRecordCmdType& arguments)
{
    const QString uti = checkedString(UTI, "createRecordCmdUTI:");
    // Tested quietly with isString(), because createRecordCmdType() checks the same URL again and
    // logs a wrong class there.
    const QString url = isString(arguments.URL) ? arguments.URL.toString() : QString();
    const unsigned type = KRecord::convertUTI2Type(uti, url);
    if (type == 63) return nullptr;
    CreateRecordCmdType typed = arguments;
    typed.type = scriptTypeCodeForContentType(type);
    return createRecordCmdType(typed);
}

ZRRecordPtr VarnoApplication::createLinkCmdName(const QVariant& name, const QVariant& aliases,
                                                const QVariant& path, const QVariant& URL,
                                                const QVariant& comment, const QVariant& creation,
                                                const QVariant& modification, int label,
                                                const QVariant& script, const QVariant& inGroup)
{
    CreateRecordCmdType a;
    // Feed or plain link is decided from the text of the URL alone. A URL of another class counts
    // as a plain link at this point; its class is checked, and logged, in createRecordCmdType().
    a.type = isString(URL) && varno::isFeedStringURL(URL.toString()) ? fourCharCode("feed")
                                                                      : fourCharCode("ZRnx");
    a.name = name;
    a.aliases = aliases;
    a.path = path;
    a.URL = URL;
    a.comment = comment;
    a.creation = creation;
    a.modification = modification;
    a.label = label;
    a.script = script;
    a.inGroup = inGroup;
    return createRecordCmdType(a);
}

ZRRecordPtr VarnoApplication::createLinkCmdName(const QVariant& name, const QVariant& URL,
                                                const QVariant& inGroup)
{
    // The null values count as not given, and label 0 leaves the label alone.
    return createLinkCmdName(name, {}, {}, URL, {}, {}, {}, 0, {}, inGroup);
}

// Common body of the named and the thread group handlers, with the same order as
// createRecordCmdType(): resolve, check, lock, create, finish, unlock. The command, table and
// exclude fields are plain C++ values set by the calling handler, so they get no class check; the
// command goes to getKBase() with the group argument.
ZRRecordPtr VarnoApplication::createGroupCmd(const CreateGroupCmd& a)
{
    static const char* selector =
        "createGroupCmd:name:table:exclude:aliases:path:URL:comment:creation:modification:label:"
        "script:inGroup:";
    KBase2* kbase = nullptr;
    KRecord* group = nullptr;
    if (!ZRDatabase::getKBase(&kbase, &group, a.inGroup, a.command)) return nullptr;
    KBase2::CreateOptions o;
    o.type = GroupType;
    o.name = checkedString(a.name, selector);
    const QString aliases = checkedString(a.aliases, selector);
    o.path = checkedString(a.path, selector);
    o.URL = checkedString(a.URL, selector);
    o.comment = checkedString(a.comment, selector);
    const QString script = checkedString(a.script, selector);
    std::optional<QDateTime> creation = checkedDate(a.creation, selector);
    std::optional<QDateTime> modification = checkedDate(a.modification, selector);
    // No order rule for groups: a modification date before the creation date is passed on as
    // given. A modification date alone still sets the creation date too.
    applyDates(creation, modification, false);
    o.creation = creation.value_or(QDateTime());
    o.modification = modification.value_or(QDateTime());
    o.table = a.table;
    o.group = group;
    kbase->lockBrain();
    KRecord* record = kbase->createGroupNamed(o);
    // Everything that touches the new group sits in this test, while the unlock below runs in
    // either case.
    if (record) {
        if (a.exclude) kbase->excludeStaticRecord(record);
        if (a.label) record->setLabel(unsigned(a.label));
        if (!aliases.isNull()) record->setAliases(aliases);
        if (!script.isNull()) record->setScript(script);
        didCreate(kbase, record, group);
    }
    kbase->unlockBrainAndFlushAfterDelay();
    return ZRRecord::recordWithKRecord(record);
}

ZRRecordPtr VarnoApplication::createGroupCmdName(const QVariant& name, const QVariant& inGroup)
{
    CreateGroupCmd a;
    a.command = QStringLiteral("create named group");
    a.name = name;
    a.inGroup = inGroup;
    return createGroupCmd(a);
}

ZRRecordPtr VarnoApplication::createThreadGroupCmdName(const QVariant& name,
                                                       const QVariant& inGroup)
{
    CreateGroupCmd a;
    a.command = QStringLiteral("create thread group");
    a.name = name;
    // "Thread" is one of the names createGroupCmdIdentifier() refuses, so a script gets a group of
    // this table through this handler and not through that one.
    a.table = QStringLiteral("Thread");
    a.exclude = true;
    a.inGroup = inGroup;
    return createGroupCmd(a);
}

// Takes the same steps as createGroupCmd(), but has no path, URL or script to set and calls
// createSmartGroupNamed(). The dates follow the group rule, without ordering, whereas a smart
// group made through createRecordCmdType() has its modification date raised to the creation date.
ZRRecordPtr VarnoApplication::createSmartGroupCmdName(const QVariant& name, const QVariant& aliases,
                                                      const QVariant& comment,
                                                      const QVariant& creation,
                                                      const QVariant& modification, int label,
                                                      const QVariant& inGroup)
{
    static const char* selector =
        "createSmartGroupCmdName:aliases:comment:creation:modification:label:inGroup:";
    KBase2* kbase = nullptr;
    KRecord* group = nullptr;
    if (!ZRDatabase::getKBase(&kbase, &group, inGroup, QStringLiteral("create smart group")))
        return nullptr;
    KBase2::CreateOptions o;
    o.type = SmartGroupType;
    o.name = checkedString(name, selector);
    const QString aliasText = checkedString(aliases, selector);
    o.comment = checkedString(comment, selector);
    std::optional<QDateTime> created = checkedDate(creation, selector);
    std::optional<QDateTime> modified = checkedDate(modification, selector);
    applyDates(created, modified, false);
    o.creation = created.value_or(QDateTime());
    o.modification = modified.value_or(QDateTime());
    o.group = group;
    kbase->lockBrain();
    KRecord* record = kbase->createSmartGroupNamed(o);
    if (record) {
        if (label) record->setLabel(unsigned(label));
        if (!aliasText.isNull()) record->setAliases(aliasText);
        didCreate(kbase, record, group);
    }
    kbase->unlockBrainAndFlushAfterDelay();
    return ZRRecord::recordWithKRecord(record);
}

ZRRecordPtr VarnoApplication::createSmartGroupCmdName(const QVariant& name, const QVariant& inGroup)
{
    return createSmartGroupCmdName(name, {}, {}, {}, {}, 0, inGroup);
}

namespace {

// Table names that a script may not claim as an identifier. The comparison is exact and minds the
// case: "Trash" is reserved, "trash" is not. The list is built once, on the first call.
bool isReservedTableName(const QString& name)
{
    static const QStringList reserved = {
        QStringLiteral("Root"),    QStringLiteral("Group"),  QStringLiteral("Feed"),
        QStringLiteral("Thread"),  QStringLiteral("Archive"), QStringLiteral("ComeIn"),
        QStringLiteral("Trash"),   QStringLiteral("Tags"),   QStringLiteral("Orphans")};
    return reserved.contains(name);
}

} // namespace

// Makes a group under an identifier chosen by the script, which becomes its table name. The
// identifier is required: null, empty and reserved ones answer null without a log line, one of
// another class is logged. This handler takes no lock and calls no didCreate() itself; the whole
// creation is the one call to createSharedGroupNamed().
ZRRecordPtr VarnoApplication::createGroupCmdIdentifier(const QVariant& identifier,
                                                       const QVariant& name,
                                                       const QVariant& inGroup)
{
    static const char* selector = "createGroupCmdIdentifier:name:inGroup:";
    if (isNull(identifier) || !isString(identifier)) {
        if (!isNull(identifier)) logInvalidArgument(identifier, selector);
        return nullptr;
    }
    const QString table = identifier.toString();
    if (table.isEmpty() || isReservedTableName(table)) return nullptr;
    const QString title = checkedString(name, selector);
    bool wrong = false;
    // Called for the class check alone. A group of the wrong class is logged here and then
    // replaced by the null value, so the call goes on as if no group had been given.
    checkedRecord(inGroup, selector, &wrong);
    KBase2* kbase = nullptr;
    KRecord* group = nullptr;
    if (!ZRDatabase::getKBase(&kbase, &group, wrong ? QVariant() : inGroup,
                              QStringLiteral("create identified group")))
        return nullptr;
    return ZRRecord::recordWithKRecord(kbase->createSharedGroupNamed(title, table, false, group));
}

namespace {

// Frame shared by the web and PDF document handlers: check the strings, resolve the group, lock,
// create, unlock, queue the reload. Only the creating call differs and comes in as a function. It
// runs with the brain locked, for as long as it takes, and may answer null, in which case no
// reload is queued.
ZRRecordPtr createFromURL(const QString& command, const char* selector, const QVariant& URL,
                          const QVariant& referrer, const QVariant& userAgent,
                          const QVariant& name, const QVariant& inGroup,
                          const std::function<KRecord*(KBase2*, const QString&, const QString&,
                                                       const QString&,
                                                       const KBase2::CreateOptions&)>& create)
{
    const QString url = checkedString(URL, selector);
    const QString referrerText = checkedString(referrer, selector);
    const QString agent = checkedString(userAgent, selector);
    // A missing, empty or wrong URL ends the call before a database is resolved or locked.
    if (url.isEmpty()) return nullptr;
    KBase2* kbase = nullptr;
    KRecord* group = nullptr;
    if (!ZRDatabase::getKBase(&kbase, &group, inGroup, command)) return nullptr;
    KBase2::CreateOptions o;
    o.name = checkedString(name, selector);
    o.group = group;
    kbase->lockBrain();
    KRecord* record = create(kbase, url, referrerText, agent, o);
    kbase->unlockBrainAndFlushAfterDelay();
    if (record) didCreate(kbase, record, group);
    return ZRRecord::recordWithKRecord(record);
}

} // namespace

ZRRecordPtr VarnoApplication::createWebDocumentCmdFrom(const QVariant& URL, const QVariant& referrer,
                                                       const QVariant& userAgent,
                                                       const QVariant& name,
                                                       const QVariant& inGroup)
{
    return createFromURL(QStringLiteral("create web document from"),
                         "createWebDocumentCmdFrom:referrer:userAgent:name:inGroup:", URL, referrer,
                         userAgent, name, inGroup,
                         [](KBase2* kbase, const QString& url, const QString& referrerText,
                            const QString& agent, const KBase2::CreateOptions& o) {
                             // The options carry only the name and group; URL, referrer and user
                             // agent go in as separate arguments.
                             return kbase->createWebDocumentFromURL(url, referrerText, agent, o);
                         });
}

ZRRecordPtr VarnoApplication::createPDFDocumentCmdFrom(const QVariant& URL, const QVariant& referrer,
                                                       const QVariant& userAgent,
                                                       const QVariant& name, bool paginated,
                                                       int width, const QVariant& inGroup)
{
    return createFromURL(
        QStringLiteral("create PDF document from"),
        "createPDFDocumentCmdFrom:referrer:userAgent:name:paginated:width:inGroup:", URL, referrer,
        userAgent, name, inGroup,
        [paginated, width](KBase2* kbase, const QString& url, const QString& referrerText,
                           const QString& agent, const KBase2::CreateOptions& o) {
            // Page mode and width travel in the capture, because the function type of
            // createFromURL() has no place for them. They are captured by value.
            return kbase->createPDFDocumentFromURL(url, referrerText, agent, paginated,
                                                   float(width), o);
        });
}

// Makes a web document from bytes the script already has. The URL is only stored in the options
// here. Null or empty data answers null silently, data of another class is logged, and both are
// settled before the database is resolved, so no lock is held on those paths.
ZRRecordPtr VarnoApplication::createWebDocumentCmdWith(const QVariant& data, const QVariant& name,
                                                       const QVariant& URL, const QVariant& inGroup)
{
    static const char* selector = "createWebDocumentCmdWith:name:URL:inGroup:";
    const QString url = checkedString(URL, selector);
    if (isNull(data)) return nullptr;
    if (!isData(data)) {
        logInvalidArgument(data, selector);
        return nullptr;
    }
    if (data.toByteArray().isEmpty()) return nullptr;
    KBase2* kbase = nullptr;
    KRecord* group = nullptr;
    if (!ZRDatabase::getKBase(&kbase, &group, inGroup, QStringLiteral("create web document with data")))
        return nullptr;
    KBase2::CreateOptions o;
    o.data = data.toByteArray();
    o.name = checkedString(name, selector);
    o.URL = url;
    o.group = group;
    kbase->lockBrain();
    KRecord* record = kbase->createWebDocumentWithData(o);
    kbase->unlockBrainAndFlushAfterDelay();
    if (record) didCreate(kbase, record, group);
    return ZRRecord::recordWithKRecord(record);
}

// Turns bytes into a record by way of a file: the contents are written into the library, the
// services open that file as a record in the group, and the record is then titled by the name.
// Name, extension and contents are all required, and an empty one answers null before anything is
// written.
ZRRecordPtr VarnoApplication::createRecordCmdName(const QVariant& name, const QVariant& fileContents,
                                                  const QVariant& pathExtension,
                                                  const QVariant& inGroup)
{
    static const char* selector = "createRecordCmdName:fileContents:pathExtension:inGroup:";
    const QString title = checkedString(name, selector);
    const QString extension = checkedString(pathExtension, selector);
    const std::optional<QByteArray> contents = checkedData(fileContents, selector);
    if (title.isEmpty() || extension.isEmpty() || !contents || contents->isEmpty()) return nullptr;
    KBase2* kbase = nullptr;
    KRecord* group = nullptr;
    if (!ZRDatabase::getKBase(&kbase, &group, inGroup,
                              QStringLiteral("create record with file contents")))
        return nullptr;
    // Written before the lock is taken, so a failed copy can simply return. From here on the copy
    // belongs to this handler until a record has been made from it.
    const QString copy = kbase->copyData(*contents, varno::stringByCreatingFilename(title), extension);
    if (copy.isEmpty()) return nullptr;
    kbase->lockBrain();
    // The default services answer null here, so until the program installs its own this handler
    // takes the failure path below.
    KRecord* record = ScriptingServices::shared().openFile(*kbase, copy, group);
    if (!record) {
        // Without a record nothing would refer to the copy, so it is removed while the lock is
        // still held. This path has its own unlock because it returns early.
        kbase->removeFileFromLibrary(copy);
        kbase->unlockBrainAndFlushAfterDelay();
        group->touch();
        return nullptr;
    }
    // Titled by the name, its file renamed to match.
    kbase->renameFileForTitle(record, title, true);
    kbase->unlockBrainAndFlushAfterDelay();
    group->touch();
    didCreate(kbase, record, group);
    return ZRRecord::recordWithKRecord(record);
}

// Answers the group at a location, or the root group when the location is null, empty, "/" or of
// the wrong class. A database argument of the wrong class is logged and the current database is
// used. A proper proxy whose kbase() is null ends the call instead; it does not fall back to the
// current database.
ZRRecordPtr VarnoApplication::createLocationCmd(const QVariant& location, const QVariant& inDatabase)
{
    static const char* selector = "createLocationCmd:inDatabase:";
    bool wrong = false;
    ZRDatabasePtr database = checkedDatabase(inDatabase, selector, &wrong);
    KBase2* kbase = database ? database->kbase() : KBase2::currentKBase();
    if (!kbase) return nullptr;
    const QString path = checkedString(location, selector);
    if (path.isEmpty() || path == QLatin1String("/"))
        return ZRRecord::recordWithKRecord(kbase->rootGroup());
    return ZRRecord::recordWithKRecord(kbase->createLocation(path, true, nullptr, false));
}

// Hands the pasteboard to the services and wraps the record they capture. The variant must hold
// exactly a const QMimeData*: one holding a QMimeData* has another meta type and is refused, as is
// a null pointer. The pasteboard is only borrowed.
ZRRecordPtr VarnoApplication::pasteCmd(const QVariant& pasteboard, const QVariant& name,
                                       const QVariant& to)
{
    const QMimeData* mime = pasteboard.metaType() == QMetaType::fromType<const QMimeData*>()
                                ? pasteboard.value<const QMimeData*>()
                                : nullptr;
    if (!mime) {
        logInvalidArgument(pasteboard, "pasteCmd:name:to:");
        return nullptr;
    }
    KBase2* kbase = nullptr;
    KRecord* group = nullptr;
    if (!ZRDatabase::getKBase(&kbase, &group, to, QStringLiteral("paste clipboard"))) return nullptr;
    ZaroPreferences* preferences = ScriptingServices::shared().preferences();
    // Without preferences the new record is not selected.
    const bool select = preferences && preferences->shouldSelectNewNotes();
    // There is no lock and no didCreate() here, because the capture locks and reloads by itself;
    // adding them would do the work twice.
    return ZRRecord::recordWithKRecord(ScriptingServices::shared().capturePasteboard(
        *kbase, mime, checkedString(name, "pasteCmd:name:to:"), group, select));
}

ZRRecordPtr VarnoApplication::pasteCmdTo(const QVariant& to)
{
    // generalPasteboard() returns a const QMimeData*, so the variant has just the type pasteCmd()
    // asks for. With no clipboard the type still fits but the pointer is null, and pasteCmd() logs
    // the argument and answers null.
    return pasteCmd(QVariant::fromValue(ScriptingServices::shared().generalPasteboard()), {}, to);
}

// Turns a kind code into the bits of ImportRequest::what. The named codes do not overlap and
// together cover 0x3FFF; some stand for several bits, as 0xC for 0x4 and 0x8. A missing, misspelt
// or unknown code gives 0x7FFFFF, the default of the request, so a wrong code widens the import
// and does not stop it.
quint32 VarnoApplication::importMaskForCode(const QVariant& what)
{
    switch (typeCodeOf(what)) {
    case fourCharCode("ctp1"): return 0x1;
    case fourCharCode("ipt4"): return 0x2;
    case fourCharCode("ctp2"): return 0xC;
    case fourCharCode("ipt3"): return 0x10;
    case fourCharCode("itp2"): return 0x1E0;
    case fourCharCode("imaA"): return 0x200;
    case fourCharCode("itp7"): return 0x400;
    case fourCharCode("ZRlo"): return 0x800;
    case fourCharCode("ipt5"): return 0x1000;
    case fourCharCode("tabl"): return 0x2000;
    default: return 0x7FFFFF;
    }
}

// Checks the path and options, packs them into an ImportRequest and leaves the work to
// importFiles() of the services, which by default imports nothing. Path problems are logged under
// the command's name and end the call before a database is resolved.
ZRRecordPtr VarnoApplication::importPathCmd(const QVariant& path, const QVariant& toGroup,
                                            const QVariant& what, int mode,
                                            const QVariant& placeholders, bool select)
{
    static const char* selector = "importPathCmd:toGroup:what:mode:placeholders:select:";
    const QString command = mode == 0 ? QStringLiteral("import") : QStringLiteral("indicate");
    const quint32 mask = importMaskForCode(what);
    const QString file = checkedString(path, selector);
    if (file.isEmpty()) {
        platform::log(QStringLiteral("%1: Invalid path '%2'.").arg(command, describe(path)));
        return nullptr;
    }
    std::optional<QVariantMap> values = checkedDictionary(placeholders, selector);
    // Asks whether placeholders were given, not whether there are any: an empty dictionary turns
    // the template on as well.
    const bool useTemplate = !isNull(placeholders);
    // Indexing in place passes no placeholder values on.
    if (mode == 1) values.reset();
    // Paths are standardised before anything looks at them.
    const QString standardized = QFileInfo(file).absoluteFilePath();
    // A relative path has been resolved against the working directory by now. Folders pass this
    // test too, while a symbolic link whose target is gone does not.
    if (!QFileInfo::exists(standardized)) {
        platform::log(QStringLiteral("%1: Path '%2' does not exist.").arg(command, file));
        return nullptr;
    }
    KBase2* kbase = nullptr;
    KRecord* group = nullptr;
    if (!ZRDatabase::getKBase(&kbase, &group, toGroup, command)) return nullptr;
    ScriptingServices::ImportRequest request;
    // Takes out ".", ".." and doubled slashes: "/a/b/../c.txt" becomes "/a/c.txt".
    request.path = QDir::cleanPath(standardized);
    request.group = group;
    request.select = select;
    request.what = mask;
    // Without preferences the encoding keeps the request's default of 0.
    if (ZaroPreferences* preferences = ScriptingServices::shared().preferences())
        request.encoding = preferences->encoding();
    request.indexOnly = mode == 1;
    request.useTemplate = useTemplate;
    request.placeholders = values.value_or(QVariantMap());
    const QList<KRecord*> records = ScriptingServices::shared().importFiles(*kbase, request);
    // An import can yield several top-level records or none, and only a single one is answered.
    // Null therefore does not prove that nothing was imported.
    return records.size() == 1 ? ZRRecord::recordWithKRecord(records.first()) : nullptr;
}

// --- Editing ---------------------------------------------------------------------------

ZRRecordPtr VarnoApplication::convertRecordCmd(const QVariant& record, const QVariant& to,
                                               const QVariant& inGroup)
{
    // Converts a copy and answers the first record that results. The proxy may no longer have a
    // record behind it, so krecord() is tested before its database is used.
    static const char* selector = "convertRecordCmd:to:inGroup:";
    if (isNull(record)) return nullptr;
    ZRRecordPtr proxy = checkedRecord(record, selector);
    KRecord* live = proxy ? proxy->krecord() : nullptr;
    if (!live) return nullptr;
    int kind = -1;
    // Only these three codes are accepted. Anything else, a null value included, answers null
    // without a log line, so -1 does not reach copyAndConvertRecords(). "ctp1" and "ctp2" select a
    // target kind here, not the import bits of importMaskForCode().
    switch (typeCodeOf(to)) {
    case fourCharCode("ctp1"): kind = 0; break;
    case fourCharCode("ctp2"): kind = 1; break;
    case fourCharCode("html"): kind = 2; break;
    default: return nullptr;
    }
    // The group is optional: without a usable one, null is passed on and the call continues.
    ZRRecordPtr groupProxy = checkedRecord(inGroup, selector);
    KRecord* group = groupProxy ? groupProxy->krecord() : nullptr;
    const QList<KRecord*> converted = proxy->kbase()->copyAndConvertRecords({live}, kind, group);
    return converted.isEmpty() ? nullptr : ZRRecord::recordWithKRecord(converted.first());
}

ZRRecordPtr VarnoApplication::replicateRecordCmd(const QVariant& record, const QVariant& toGroup)
{
    static const char* selector = "replicateRecordCmd:toGroup:";
    ZRRecordPtr proxy = checkedRecord(record, selector);
    ZRRecordPtr groupProxy = checkedRecord(toGroup, selector);
    KRecord* live = proxy ? proxy->krecord() : nullptr;
    KRecord* group = groupProxy ? groupProxy->validDestination() : nullptr;
    // Replication stays within one database, hence the comparison of the two IDs. The order
    // matters: a live record and a group imply that both proxies exist, so dbID() is reached only
    // with non-null ones.
    if (!live || !group || proxy->dbID() != groupProxy->dbID()) return nullptr;
    KBase2* kbase = proxy->kbase();
    // kAppend puts the replicant at the end of the group.
    KRecord* replicant = kbase->replicateRecord(live, QString(), group, kAppend);
    if (replicant)
        KBaseServices::shared()->reloadAfterOperation(*kbase, KOperationReplicate, {replicant},
                                                      KBase2::kReloadDelay);
    return ZRRecord::recordWithKRecord(replicant);
}

ZRRecordPtr VarnoApplication::duplicateRecordCmd(const QVariant& record, const QVariant& toGroup)
{
    static const char* selector = "duplicateRecordCmd:toGroup:";
    ZRRecordPtr proxy = checkedRecord(record, selector);
    ZRRecordPtr groupProxy = checkedRecord(toGroup, selector);
    KRecord* live = proxy ? proxy->krecord() : nullptr;
    KRecord* group = groupProxy ? groupProxy->validDestination() : nullptr;
    // The database IDs are not compared, unlike in replicateRecordCmd(). Both the copying and the
    // reload below belong to the group's database, not to the one the record came from.
    if (!live || !group) return nullptr;
    // The destination's database: a record may go into another database.
    KBase2* kbase = groupProxy->kbase();
    KRecord* duplicate = kbase->duplicateRecord(live, QString(), group, kAppend);
    if (duplicate)
        KBaseServices::shared()->reloadAfterOperation(*kbase, KOperationDuplicate, {duplicate},
                                                      KBase2::kReloadDelay);
    return ZRRecord::recordWithKRecord(duplicate);
}

// Moves a record to a group that validDestination() accepts. The source group is optional: without
// a usable one, null goes to moveRecord() in place of its child table. No reload is queued here,
// in contrast to replicating and duplicating; the operation code is handed to moveRecord()
// instead.
ZRRecordPtr VarnoApplication::moveRecordCmd(const QVariant& record, const QVariant& fromGroup,
                                            const QVariant& toGroup)
{
    static const char* selector = "moveRecordCmd:fromGroup:toGroup:";
    ZRRecordPtr proxy = checkedRecord(record, selector);
    ZRRecordPtr fromProxy = checkedRecord(fromGroup, selector);
    ZRRecordPtr toProxy = checkedRecord(toGroup, selector);
    KRecord* live = proxy ? proxy->krecord() : nullptr;
    KRecord* from = fromProxy ? fromProxy->krecord() : nullptr;
    KRecord* destination = toProxy ? toProxy->validDestination() : nullptr;
    if (!live || !destination) return nullptr;
    return ZRRecord::recordWithKRecord(KBase2::moveRecord(
        live, from ? from->childTable() : nullptr, destination, KOperationMove));
}

bool VarnoApplication::deleteRecordCmd(const QVariant& record, const QVariant& inGroup)
{
    static const char* selector = "deleteRecordCmd:inGroup:";
    ZRRecordPtr proxy = checkedRecord(record, selector);
    bool wrongGroup = false;
    ZRRecordPtr groupProxy = checkedRecord(inGroup, selector, &wrongGroup);
    KRecord* live = proxy ? proxy->krecord() : nullptr;
    KBase2* kbase = proxy ? proxy->kbase() : nullptr;
    if (!live || !kbase) return false;
    KRecord* container = nullptr;
    // With a group proxy the record must be a child of that very group and both must be of the
    // same database; otherwise the call is logged and nothing is deleted. The container is tested
    // first because containsChild() is called through it.
    if (groupProxy) {
        container = groupProxy->validContainer();
        if (!container || groupProxy->dbID() != proxy->dbID() || !container->containsChild(live)) {
            platform::log(QStringLiteral("delete record: Invalid argument %1").arg(describe(inGroup)));
            return false;
        }
    }
    // Scripts delete locked records too, as the program's own commands do.
    return kbase->deleteRecords({live}, container, true, false);
}

// Merges records of one database. An argument that is not an array becomes an empty list, and
// commonKBaseForSelection() decides whether the list has a database in common; without one the
// call ends. The group is optional and may reach mergeContents() as null.
ZRRecordPtr VarnoApplication::mergeRecordsCmd(const QVariant& records, const QVariant& inGroup)
{
    static const char* selector = "mergeRecordsCmd:inGroup:";
    const std::optional<QVariantList> list = checkedArray(records, selector);
    const QList<KRecord*> live = krecordsFromScriptObjects(list.value_or(QVariantList()));
    KBase2* kbase = KBase2::commonKBaseForSelection(live);
    if (!kbase) return nullptr;
    ZRRecordPtr groupProxy = checkedRecord(inGroup, selector);
    KRecord* group = groupProxy ? groupProxy->krecord() : nullptr;
    return ZRRecord::recordWithKRecord(kbase->mergeContents(live, group));
}

// Common body of the three thumbnail handlers, which pass 0 to create, 1 to update and 2 to
// delete. A null record answers NO silently, a value of another class is logged.
bool VarnoApplication::_thumbnailOperation(int operation, const QVariant& record)
{
    if (isNull(record)) return false;
    if (!isRecordProxy(record)) {
        logInvalidArgument(record, "_thumbnailOperation:record:");
        return false;
    }
    ZRRecordPtr proxy = record.value<ZRRecordPtr>();
    KBase2* kbase = proxy->kbase();
    if (!kbase) return false;
    KRecord* live = proxy->krecord();
    // A proxy that has a database but no record passes an empty list, so the answer in that case
    // is the one applyThumbnailOperation() gives.
    return kbase->applyThumbnailOperation(operation, live ? QList<KRecord*>{live} : QList<KRecord*>{});
}
