// Record creation: the one creator every new record goes through, the name
// counters, and the entry points for groups, smart groups, links, texts,
// markup and the "new" commands.
//
// The creator never locks and never commits; its callers bracket it. A file
// it placed for a request that then fails is removed again, and a request
// whose data, text or file could not be stored creates nothing: a record
// that names no stored content would report a save that never happened.

#include "Zaro/database/KBase2.h"

#include "Classes/files/FileAttributes.h"
#include "Classes/markup/Entities.h"
#include "Classes/markup/HtmlMetaData.h"
#include "Classes/markup/HtmlToText.h"
#include "Classes/markup/TagStripping.h"
#include "Classes/text/CharsetNames.h"
#include "Classes/text/Paths.h"
#include "Classes/text/StringComparison.h"
#include "Classes/text/StringEncodings.h"
#include "Classes/text/StringFinding.h"
#include "Classes/text/StringTrimming.h"
#include "Classes/urls/URLStringTests.h"
#include "Classes/urls/URLStrings.h"
#include "Zaro/database/KBase2CreatePrivate.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/record/KRecordServices.h"
#include "Zaro/record/MetaDataDictionary.h"
#include "frameworks/kernel/Net.h"
#include "platform/Dates.h"
#include "platform/Localization.h"
#include "platform/Log.h"

#include <array>

namespace {

// The default names: counter set A names records the creator titles
// itself, set B the "new" commands. Process-wide, never stored; each is
// raised before it is used, so the first name of a kind ends in 1.
std::array<int, kLastContentType + 1> derivedNameCounters{};
std::array<int, kLastContentType + 1> newContentCounters{};

const char* const derivedNames[kLastContentType + 1] = {
    nullptr,           "Group %d",           "Smart Group %d",   "Plain Text %d",
    "Rich Text %d",    "Rich Text %d",       "Script %d",        "HTML Page %d",
    "Web Archive %d",  "XML File %d",        "Property List %d", "Picture %d",
    "PDF Document %d", "QuickTime Movie %d", "Bookmark %d",      "Feed %d",
    "Table %d",
};

const char* const newContentNames[kLastContentType + 1] = {
    nullptr,
    "New Group",
    "New Smart Group",
    "New Plain Text",
    "New Rich Text",
    "New Rich Text",
    "New Script",
    "New HTML Page",
    "New Web Archive",
    "New XML File",
    "New Property List",
    "New Picture",
    "New PDF Document",
    "New QuickTime Movie",
    "New Bookmark",
    "New Feed",
    "New Table",
};

QString localized(const char* english)
{
    return platform::localizedString("Localizable", QString::fromLatin1(english));
}

// The name a file of the kind takes when its title makes none ("." or
// "/"): the kind's default name without its number, as pictures take
// "Picture".
QString fileNameOfKind(unsigned type)
{
    if (type == 0 || type > kLastContentType) return localized("Untitled");
    return localized(derivedNames[type]).remove(QLatin1String(" %d")).remove(QLatin1String("%d"));
}

bool isSpecialTable(const QString& table)
{
    return table == QLatin1String("Trash") || table == QLatin1String("Tags") ||
           table == QLatin1String("ComeIn");
}

bool isWhite(const QString& text)
{
    return varno::isWhiteString(text);
}

// The atom of a whole field value: the string atomizing of the record
// fields, marked as a whole-field value.
kernel::Node* fieldAtom(kernel::Net* net, const QString& string)
{
    if (!net || string.isEmpty()) return nullptr;
    kernel::Net::AtomizeOptions options; // no separators, not kept, 1, 0x4000, 0x4000, 1
    options.wordMode = 0x94;
    options.stringMode = 0x94;
    kernel::Node* atom = net->atomizeString(string, options);
    if (atom && !(atom->userFlags() & kernel::kStringMark)) {
        atom->setUserFlags(quint16(atom->userFlags() | kernel::kStringMark));
        atom->setFlags(quint16(atom->flags() | kernel::kModifiedFlag));
    }
    return atom;
}

} // namespace

QString zarocreate::textForIndex(unsigned type, const QString& text)
{
    switch (type) {
    case HTMLType: {
        varno::Html2PlainTextOptions options; // NO, NO, YES, YES
        options.onlyBody = true;
        options.googleTags = true;
        return varno::stringByConvertingHtml2PlainTextNonUmlauted(text, options);
    }
    case XMLType:
        return varno::stringByConvertingStandardEntitiesToCharacters(text);
    case PropertyListType:
        return varno::stringByConvertingStandardEntitiesToCharacters(varno::stripTags(text));
    default:
        return text;
    }
}

// ---------------------------------------------------------------- names

QString KBase2::nameForNewContentOfType(unsigned type)
{
    if (type == 0 || type > kLastContentType) return QString();
    return localized(newContentNames[type]);
}

QString KBase2::numberedNameForNewContentOfType(unsigned type)
{
    const QString name = nameForNewContentOfType(type);
    if (name.isEmpty()) return QString();
    return QStringLiteral("%1 %2").arg(name).arg(++newContentCounters[type]);
}

QString KBase2::defaultNameForContentType(unsigned type)
{
    if (type == 0 || type > kLastContentType) return emptyString;
    return localized(derivedNames[type])
        .replace(QLatin1String("%d"), QString::number(++derivedNameCounters[type]));
}

namespace {

// The title a text's first line gives: trimmed at the left, up to its first
// line break, cut before a bracket that does not open it, runs of blanks and
// breaks as one space, at most 256 units and never half a surrogate pair.
// For a part that starts the text, decided says whether the rest of the
// text can still change the answer: it cannot once the line ended in the
// part, or more than 256 units of it are there (collapsing runs never
// changes what it wrote before).
QString firstLineOf(const QString& text, bool* decided)
{
    QString line = varno::stringByTrimmingSpacesOfLeftSideAndFeeds(text, true);
    bool ended = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            line.truncate(i);
            ended = true;
            break;
        }
    }
    // A line that starts with a bracket keeps it (and what follows).
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('[') || c == QLatin1Char(']')) {
            if (i > 0) {
                line.truncate(i);
                ended = true;
            }
            break;
        }
    }
    // A part of blanks alone says nothing of where the line starts.
    if (decided) *decided = !line.isEmpty() && ended;
    varno::removeMultipleSpacesAndFeeds(line, true);
    if (line.size() > 256) {
        if (decided) *decided = true;
        qsizetype end = 256;
        // Never half a surrogate pair.
        if (line.at(end - 1).isHighSurrogate()) --end;
        line.truncate(end);
    }
    return line;
}

} // namespace

QString KBase2::firstLineOfText(const QString& text)
{
    // Only the start of a long text can reach the title: a window of it is
    // read, widened while the rest could still change the answer.
    for (qsizetype window = 512; window < text.size(); window *= 4) {
        bool decided = false;
        const QString line = firstLineOf(text.left(window), &decided);
        if (decided) return line;
    }
    return firstLineOf(text, nullptr);
}

namespace zarocreate {

QString titleWish(const QString& name, const QString& text, const QString& url, unsigned type)
{
    if (!isWhite(name)) return name;
    const QString line = KBase2::firstLineOfText(text);
    if (!isWhite(line)) return line;
    if (url.contains(QLatin1String("://"))) {
        const QString last = varno::lastPathComponent(url);
        if (!isWhite(last)) return last;
    }
    if (!url.isEmpty()) {
        const QString withoutScheme = varno::stringURLWithoutScheme(url);
        if (!isWhite(withoutScheme)) return withoutScheme;
    }
    return KBase2::defaultNameForContentType(type);
}

} // namespace zarocreate

// ---------------------------------------------------------------- the creator

KRecord* KBase2::createContentOfType(const CreateOptions& options)
{
    return createContent(options, false);
}

KRecord* KBase2::createContent(const CreateOptions& options, bool placedByCaller)
{
    // A file placed for this request goes again when the request fails; a
    // file the caller gave by path never does.
    QString createdPath = placedByCaller ? options.path : QString();
    auto fail = [&]() -> KRecord* {
        if (!createdPath.isEmpty()) removeFileFromLibrary(createdPath);
        return nullptr;
    };

    if (_readOnly || !_brain || options.type > kLastContentType) return fail();
    const unsigned type = options.type == FeedType ? unsigned(BookmarkType) : options.type;

    // Table and group rules: a request that breaks them is the caller's
    // mistake and is refused.
    QString table = options.table;
    KRecord* group = options.group;
    bool special = false;
    if (table == QLatin1String("Root")) {
        if (type != GroupType) return fail();
        group = nullptr;
        special = true;
    } else if (isSpecialTable(table)) {
        if (!group || type != GroupType) return fail();
        special = true;
    } else {
        if (!group) return fail();
        if (type == GroupType) {
            if (table.isEmpty()) table = QStringLiteral("Group");
        } else if (!table.isEmpty()) {
            return fail();
        }
    }

    const QString& text = options.text;
    const QString formattedURL =
        options.URL.isEmpty() ? QString() : varno::stringByFormattingURL(options.URL);
    const QString wish =
        special ? QString() : zarocreate::titleWish(options.name, text, options.URL, type);
    // The title: the wish without line and control characters, trimmed, in
    // composed form. Files are named by it too, so that no name holds a line
    // feed or ends in a blank.
    QString title = wish;
    varno::removeFeeds(title);
    title = varno::normalizedString(varno::stringByTrimmingWhiteSpaces(title));

    // The file.
    QString path = special ? QString() : options.path;
    bool indexed = !special && options.indexed;
    bool writtenFromText = false;
    qint64 writtenSize = -1;
    if (!special && !placedByCaller && (indexed || type != GroupType)) {
        QString fileName = varno::stringByCreatingFilename(title.isEmpty() ? wish : title);
        if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String(".."))
            fileName = fileNameOfKind(type);
        // A file already in the files folder stays, wherever the database lies.
        const bool inFilesFolder =
            !path.isEmpty() && KRecord::storedFormOfPath(path, filesPath_).startsWith(u"./");
        if (!path.isEmpty() && !inFilesFolder && varno::isTemporaryPath(path)) {
            // A temporary file would go away: the database keeps a copy.
            path = copyFileToLibrary(path);
            if (path.isEmpty()) return fail();
            createdPath = path;
            indexed = false;
        } else if (indexed || !path.isEmpty()) {
            // Kept where it is (an import that copies has placed it already).
        } else if (type == UnknownType) {
        } else if (type == BookmarkType) {
            if (canCopyFiles() && !formattedURL.isEmpty()) {
                path = copyURL(formattedURL, fileName);
                createdPath = path;
            }
        } else if (!options.data.isNull()) {
            path = copyData(options.data, fileName,
                            KRecord::proposedPathExtensionForContentType(type, true));
            if (path.isEmpty()) return fail();
            createdPath = path;
        } else if (!text.isEmpty() && KRecord::isSimpleData(type)) {
            path = copyString(text, kStringEncodingUTF8, fileName,
                              KRecord::proposedPathExtensionForContentType(type, true),
                              &writtenSize);
            if (path.isEmpty()) return fail();
            createdPath = path;
            writtenFromText = true;
        }
    }
    if (placedByCaller) indexed = false;

    if (group &&
        (!group->canContainChildren() || group->brain() != _brain.get() || !group->isRecord()))
        return fail();

    // The text by kind.
    QVariantMap htmlMetaData;
    QString indexedText = text;
    if (type == HTMLType && !text.isEmpty())
        htmlMetaData = zaro::htmlMetaData(text).value_or(QVariantMap());
    if (!text.isEmpty()) indexedText = zarocreate::textForIndex(type, text);

    kernel::Node* textAtom =
        indexedText.isEmpty() ? nullptr : fieldAtom(_textNet, varno::normalizedString(indexedText));
    // Feed items already stored are not stored twice, when the user asks so.
    if (textAtom && textAtom->count() != 0 && !_rebuilding && group && group->isFeed() &&
        KBaseServices::shared()->skipsDuplicateFeedItems())
        return fail();

    QList<kernel::Node*> atoms;
    if (!table.isEmpty())
        if (kernel::Table* node = _databaseNet->createFreeTableWithName(table)) atoms << node;

    if (kernel::Node* atom = fieldAtom(_titleNet, title)) atoms << atom;
    if (kernel::Node* atom = fieldAtom(_urlNet, formattedURL)) atoms << atom;

    const QString storedPath = KRecord::storedFormOfPath(path, filesPath_);
    if (kernel::Node* atom = fieldAtom(_pathNet, storedPath)) atoms << atom;
    if (indexed && storedPath.startsWith(QLatin1String("./")) && storedPath.size() > 2) {
        platform::log(QStringLiteral("Internal path %1 not indexed.").arg(storedPath));
        indexed = false;
    }
    if (textAtom) atoms << textAtom;

    const QString comment =
        options.comment.isEmpty() ? options.comment : varno::normalizedString(options.comment);
    if (kernel::Node* atom = fieldAtom(_commentsNet, comment)) atoms << atom;

    if (options.image) {
        options.image->setScalesWhenResized(true);
        if (kernel::Node* atom = imageCharacteristicNodeForImage(options.image)) atoms << atom;
    }
    kernel::Node* thumbnailAtom = nullptr;
    if (options.thumbnail) {
        thumbnailAtom = thumbnailNodeForImage(options.thumbnail, options.thumbnailMayHaveAlpha);
        if (thumbnailAtom) atoms << thumbnailAtom;
    }

    if (atoms.isEmpty()) return fail();
    auto* record = dynamic_cast<KRecord*>(_databaseNet->createRow(atoms));
    if (!record) return fail();

    // Fill the record.
    record->setUUID();
    record->setContentType(type);
    if (indexed) {
        record->setIndexed(true);
        record->excludeStaticRecord();
    }
    if (!text.isEmpty()) {
        const quint32 words = !textAtom ? 0 : textAtom->isMeta() ? textAtom->numberOfSymbols() : 1;
        record->setNumberOfWords(words, quint32(indexedText.size()));
    }
    if (writtenFromText) record->setEncoding(kStringEncodingUTF8);
    if (!title.isEmpty()) record->setTitle(title);
    if (!comment.isEmpty()) record->setComment(comment);
    if (!options.MIMEType.isEmpty()) record->setMIMEType(options.MIMEType);
    if (!formattedURL.isEmpty()) record->setStringURL(formattedURL);
    if (!storedPath.isEmpty()) record->setPath(storedPath);
    // The file just written holds what was written: no need to look.
    if (writtenSize >= 0 && record->isContent())
        record->setFileSize(quint64(writtenSize));
    else
        record->getFileSizeAtPath(path);

    // Dates: a creation date alone stands for both.
    if (options.creation.isValid()) {
        const QDateTime modification =
            options.modification.isValid() ? options.modification : options.creation;
        if (!createdPath.isEmpty()) {
            varno::setFileModificationDate(modification, createdPath);
            varno::setFileCreationDate(options.creation, createdPath);
        }
        record->setCreationDate(options.creation);
        record->setModificationDate(modification);
    } else {
        const double now = platform::referenceSecondsNow();
        record->setCreation(now);
        record->setModification(now);
    }

    // A sheet's sort key keeps the low eleven bits of the largest value.
    if (type == SheetType) record->setSorting(2147483647u, false);
    if (!htmlMetaData.isEmpty()) record->setMetaData(htmlMetaData);

    if (group) {
        if (record->isNode()) {
            record->setBrowserView(group->browserView());
            record->setSorting(group->sorting(), group->reverseSorting());
            if (group->excludeFromTagging() && group != _tagsGroup && !group->isTags())
                record->setExcludeFromTagging(true);
            record->setExcludeFromClassification(group->excludeFromClassification());
        }
        if (options.touch) record->applyPropertiesFrom(group);
        if (!group->addChild(record, options.touch)) {
            record->destroyRow();
            return fail();
        }
    }

    // Wiki strings.
    if (!record->isInTrash() && !(record->isNode() && _dontLinkToGroups)) {
        QSet<QString>* wikiStrings = KBaseServices::shared()->wikiStrings(*this);
        if (wikiStrings) {
            record->addAliasesAndName(!_onlyMashedWords, wikiStrings);
            _wikiStringsModification = platform::referenceSecondsNow();
        }
    }

    if (thumbnailAtom) thumbnailAtom->writeTemporaryBlob();
    record->created();
    return record;
}

// ---------------------------------------------------------------- entry points

KRecord* KBase2::createUnknownContentNamed(const CreateOptions& options)
{
    CreateOptions o = options;
    o.type = UnknownType;
    return createContentOfType(o);
}

KRecord* KBase2::createUnknownContentNamed(const QString& name, const QString& path,
                                           const QString& URL, KRecord* group)
{
    CreateOptions o;
    o.name = name;
    o.path = path;
    o.URL = URL;
    o.group = group;
    return createUnknownContentNamed(o);
}

KRecord* KBase2::createGroupNamed(const CreateOptions& options)
{
    CreateOptions o = options;
    o.type = GroupType;
    return createContentOfType(o);
}

KRecord* KBase2::createGroupNamed(const QString& name, const QString& path, const QString& URL,
                                  KRecord* group)
{
    CreateOptions o;
    o.name = name;
    o.path = path;
    o.URL = URL;
    o.group = group;
    return createGroupNamed(o);
}

KRecord* KBase2::createSmartGroupNamed(const CreateOptions& options)
{
    CreateOptions o = options;
    o.type = SmartGroupType;
    o.table = QString();
    o.text = QString();
    o.data = QByteArray();
    o.path = QString();
    o.indexed = false;
    return createContentOfType(o);
}

KRecord* KBase2::createSmartGroupNamed(const QString& name, KRecord* group)
{
    CreateOptions o;
    o.name = name;
    o.group = group;
    return createSmartGroupNamed(o);
}

KRecord* KBase2::createSmartGroupNamed(const QString& name,
                                       const KBaseServices::NewSmartGroup& conditions,
                                       KRecord* group)
{
    if (_readOnly || !_brain) return nullptr;
    // Without conditions a smart group would collect nothing: none is made.
    const SmartGroupPtr smartGroup =
        KBaseServices::shared()->smartGroupWithConditions(*this, conditions);
    if (!smartGroup) return nullptr;
    KRecord* record = createSmartGroupNamed(name, group);
    if (!record) return nullptr;
    record->setSmartGroup(smartGroup);
    if (conditions.kind == KBaseServices::NewSmartGroup::Modification) record->setSorting(4, true);
    return record;
}

KRecord* KBaseServices::createSmartGroup(KBase2& kbase, const KBaseSmartGroupConditions& conditions,
                                         KRecord* parent)
{
    NewSmartGroup request;
    request.contentType = conditions.contentType;
    if (conditions.duplicatesOnly) {
        request.kind = NewSmartGroup::Replicants;
        request.duplicate = 1;
    } else if (conditions.modificationAge != 0) {
        request.kind = NewSmartGroup::Modification;
        request.modification = conditions.modificationAge;
    } else {
        request.label = conditions.label;
        request.checked = conditions.checked;
        request.locked = conditions.locked;
        request.unread = conditions.unread;
    }
    return kbase.createSmartGroupNamed(conditions.name, request, parent);
}

KRecord* KBase2::createLinkOfType(const CreateOptions& options)
{
    if (!KRecord::isLink(options.type)) return nullptr;
    CreateOptions o = options;
    o.text = QString();
    o.data = QByteArray();
    return createContentOfType(o);
}

KRecord* KBase2::createLinkOfType(unsigned type, const QString& name, const QString& path,
                                  const QString& URL, KRecord* group)
{
    CreateOptions o;
    o.type = type;
    o.name = name;
    o.path = path;
    o.URL = URL;
    o.group = group;
    return createLinkOfType(o);
}

KRecord* KBase2::createLinkNamed(const CreateOptions& options)
{
    CreateOptions o = options;
    o.type = varno::isFeedStringURL(options.URL) ? unsigned(FeedType) : unsigned(BookmarkType);
    return createLinkOfType(o);
}

KRecord* KBase2::createLinkNamed(const QString& name, const QString& path, const QString& URL,
                                 const QString& comment, KRecord* group)
{
    CreateOptions o;
    o.name = name;
    o.path = path;
    o.URL = URL;
    o.comment = comment;
    o.group = group;
    return createLinkNamed(o);
}

KRecord* KBase2::createLinkNamed(const QString& name, const QString& path, const QString& URL,
                                 KRecord* group)
{
    return createLinkNamed(name, path, URL, QString(), group);
}

KRecord* KBase2::createTextOfType(const CreateOptions& options)
{
    if (!KRecord::isTextMarkup(options.type)) return nullptr;
    return createContentOfType(options);
}

KRecord* KBase2::createMarkupOfType(const CreateOptions& options)
{
    if (!KRecord::isMarkup(options.type)) return nullptr;
    CreateOptions o = options;
    if (isWhite(o.name)) {
        const QString title = varno::normalizedHtmlTitle(o.text);
        if (!isWhite(title)) {
            o.name = title;
        } else if (o.URL.contains(QLatin1String("://")) &&
                   !isWhite(varno::lastPathComponent(o.URL))) {
            o.name = varno::lastPathComponent(o.URL);
        } else if (!o.URL.isEmpty()) {
            o.name = varno::stringURLWithoutScheme(o.URL);
        }
    }
    return createContentOfType(o);
}

KRecord* KBase2::createHTMLWithDataSource(const WebDataSource* dataSource, const QString& name,
                                          const QString& path, const QString& URL, KRecord* group)
{
    if (!dataSource) return nullptr;
    CreateOptions o;
    o.type = HTMLType;
    o.text = dataSource->source;
    // The raw bytes only where the page says how to read them.
    if (!dataSource->textEncodingName.isEmpty()) o.data = dataSource->data;
    o.name = name;
    o.path = path;
    o.URL = URL;
    o.group = group;
    KRecord* record = createMarkupOfType(o);
    if (record && record->encoding() == 0 && !dataSource->textEncodingName.isEmpty())
        record->setEncoding(varno::NSEncodingFromName(dataSource->textEncodingName));
    return record;
}

KRecord* KBase2::createNewContentOfType(unsigned type, const QString& name, KRecord* group)
{
    CreateOptions o;
    o.type = type;
    o.name = name.isEmpty() ? numberedNameForNewContentOfType(type) : name;
    if (o.name.isNull()) return nullptr;
    o.group = group;
    return createContentOfType(o);
}

KRecord* KBase2::createNewSheetWithColumns(const QStringList& columns, KRecord* group)
{
    CreateOptions o;
    o.type = SheetType;
    o.name = numberedNameForNewContentOfType(SheetType);
    o.group = group;
    // The header line of the sheet's tab-separated file.
    o.text = tabSeparatedColumns(columns, {}, nullptr);
    KRecord* record = createContentOfType(o);
    if (record && !columns.isEmpty()) record->setColumns(columns);
    return record;
}
