// A record in words: titles with names for the special groups, its location
// as a path of groups, its kind, the information lines of pictures and
// movies, its raw text, markup source and plain text, its item link, its
// tags, and its aliases as the names wiki links resolve.

#include "Zaro/record/KRecord.h"

#include "Classes/files/FileAttributes.h"
#include "Classes/images/ImageFileTypes.h"
#include "Classes/markup/HtmlToText.h"
#include "Classes/markup/MarkupData.h"
#include "Classes/markup/MarkupFileTypes.h"
#include "Classes/text/Paths.h"
#include "Classes/text/StringEncodings.h"
#include "Classes/text/StringTrimming.h"
#include "Classes/urls/URLStringTests.h"
#include "Classes/urls/URLStrings.h"
#include "Zaro/record/KRecordBase.h"
#include "Zaro/record/KRecordServices.h"
#include "Zaro/record/RecordFileKinds.h"
#include "frameworks/foundation/WikiLinks.h"
#include "frameworks/kernel/Tokenizer.h"
#include "platform/Localization.h"
#include "platform/Log.h"

#include <QtCore/QLocale>
#include <QtCore/QMimeDatabase>

#include <cmath>
#include <limits>

namespace {

// Builds the strings that show, link and search a record, from its fields, its place among the
// groups and its file. Titles, kinds and information lines go through the string table, and number
// patterns are filled by formatted(). The text methods choose a reader by content type and
// extension, and plainText() builds on source() and rawText(). The tag methods resolve their input
// through the record's database and then change which groups hold the record, so unlike most of
// the others they alter it.
QString localized(const char* english)
{
    return platform::localizedString("Localizable", QString::fromLatin1(english));
}

// The format from the default string table, its "%d" and "%02d" filled with
// the values in order ("%%" is a percent sign). A translated format is never
// handed to printf: a stray conversion there would read what was not passed.
QString formatted(const char* format, std::initializer_list<qint64> values)
{
    const QString pattern = localized(format);
    QString text;
    text.reserve(pattern.size() + 16);
    // The values are used up from left to right. With an untranslated pattern, "%d x %d,
    // %02d:%02d:%02d" and {640, 480, 0, 1, 5} give "640 x 480, 00:01:05".
    auto next = values.begin();
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // A percent sign at the very end has no conversion after it and is copied as text.
        if (c != QLatin1Char('%') || i + 1 >= pattern.size()) {
            text.append(c);
            continue;
        }
        if (pattern.at(i + 1) == QLatin1Char('%')) {
            text.append(QLatin1Char('%'));
            ++i;
            continue;
        }
        // mid() returns fewer characters near the end of the pattern, so the comparison fails
        // there and reads nothing beyond it.
        const bool padded = pattern.mid(i + 1, 3) == QLatin1String("02d");
        // An unknown conversion such as "%s" uses up no value: the percent sign is copied here and
        // the letter follows as ordinary text in the next round.
        if (!padded && pattern.at(i + 1) != QLatin1Char('d')) {
            text.append(c);
            continue;
        }
        // A pattern that asks for more values than were given gets zeros, and one that asks for
        // fewer leaves the rest unused. A mistaken translation can show wrong numbers but cannot
        // read past the list.
        const qint64 value = next != values.end() ? *next++ : 0;
        text.append(padded ? QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'))
                           : QString::number(value));
        // Moves to the final "d" of the conversion, and the loop's own step then passes it.
        i += padded ? 3 : 1;
    }
    return text;
}

// Truncation toward zero that stays defined for NaN and huge values.
qint64 truncated(double value)
{
    // Converting NaN or an out-of-range double to an integer is undefined in C++, so these cases
    // are settled before the cast. NaN and both infinities give 0. Other values are held within
    // 9.0e15, which lies below 2^53 and is therefore exact as a double.
    if (!std::isfinite(value)) return 0;
    constexpr double limit = 9.0e15;
    if (value >= limit) return qint64(limit);
    if (value <= -limit) return -qint64(limit);
    return qint64(value);
}

qint64 rounded(double value)
{
    // Holds for values from zero up: 71.6 becomes 72.1 and then 72. A negative value would be cut
    // toward zero, -1.6 giving -1.
    return truncated(value + 0.5);
}

// Indexed by content type; unknown files and pictures are named by their
// files' extensions.
const char* const kKindNames[] = {
    nullptr,         // 0
    "Group",         // 1
    "Smart Group",   // 2
    "Plain",         // 3
    "RTF",           // 4
    "RTFD",          // 5
    "Script",        // 6
    "HTML",          // 7
    "Web Archive",   // 8
    "XML",           // 9
    "Property List", // 10
    nullptr,         // 11
    "PDF",           // 12
    "QuickTime",     // 13
    "Bookmark",      // 14
    "Feed",          // 15
    "Table",         // 16
};
// The table is indexed by content type, so a new type without an entry stops the build. The count
// is all it checks: the order must follow the type numbers by hand.
static_assert(sizeof(kKindNames) / sizeof(kKindNames[0]) == kLastContentType + 1);

// The kind names, localised once per process.
QString kindName(unsigned type)
{
    static QString names[kLastContentType + 1];
    static bool made = false;
    if (!made) {
        for (unsigned i = 0; i <= kLastContentType; ++i)
            if (kKindNames[i]) names[i] = localized(kKindNames[i]);
        made = true;
    }
    // A number past the last type gives a null string instead of an index beyond the array. The
    // two entries without a name give a null string as well.
    return type <= kLastContentType ? names[type] : QString();
}

// Word-processor documents the rich-text readers may open.
bool isAttributedTextFile(const QString& extension)
{
    return zaro::isListedExtension(extension, {"rtf", "rtfd", "doc", "dot", "docx", "dotx", "docm",
                                               "odt", "ott", "sxw", "stw", "wordml"});
}

bool isTextFile(const QString& path)
{
    // MatchExtension keeps the lookup to the name, without opening the file. inherits() also
    // accepts types derived from text/plain, such as program sources.
    static const QMimeDatabase database;
    const QMimeType mime = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    return mime.isValid() && mime.inherits(QStringLiteral("text/plain"));
}

// The encoding a record stored for its file; 0 finds it.
QString readText(const QString& path, quint32 encoding)
{
    return varno::stringWithContentsOfFile(path, varno::StringEncoding(encoding));
}

QVariant recordsAsTags(const QList<KRecord*>& records)
{
    // The list carries the record pointers themselves and not their titles, and takes no ownership
    // of them.
    QVariantList list;
    list.reserve(records.size());
    for (KRecord* record : records)
        list << QVariant::fromValue(record);
    return list;
}

// The words between separators, trimmed, of alias length.
QStringList aliasWords(const QString& aliases, const QString& separators)
{
    QStringList words;
    if (aliases.isEmpty()) return words;
    const QList<kernel::Token> tokens =
        kernel::Tokenizer::tokenize(aliases, std::optional<QString>(separators));
    for (const kernel::Token& token : tokens) {
        // The length is tested twice because trimming can shorten a word: "ab " has three
        // characters and passes here, but only two are left for the test below.
        if (!token.isWord || token.text.size() < 3) continue;
        const QString word = varno::stringByTrimmingWhiteSpaces(token.text);
        if (word.size() >= 3 && word.size() <= 256) words << word;
    }
    return words;
}

} // namespace

// ---------------------------------------------------------------- titles

QString KRecord::title() const
{
    // A title of the record's own goes before the names of the special groups, so a renamed inbox
    // shows its new name. An untitled record without a special role gives emptyString.
    if (!_title.isEmpty()) return _title;
    // The roles read the child table, which may have to be paged in.
    auto* self = const_cast<KRecord*>(this);
    if (self->isRoot()) return localized("Home");
    if (self->isIncoming()) return localized("Inbox");
    if (self->isTags()) return localized("Tags");
    if (self->isTrash()) return localized("Trash");
    return emptyString;
}

QString KRecord::locationTitle() const
{
    if (!_title.isEmpty()) return _title;
    auto* self = const_cast<KRecord*>(this);
    if (self->isRoot()) {
        // The one difference from title(): an untitled root goes by its database's display name
        // instead of "Home". location() shows it when asked for the root itself in mode 3 or 5.
        const KRecordBase* base = recordBase();
        const QString name = base ? base->displayName() : QString();
        return name.isNull() ? emptyString : name;
    }
    if (self->isIncoming()) return localized("Inbox");
    if (self->isTags()) return localized("Tags");
    if (self->isTrash()) return localized("Trash");
    return emptyString;
}

bool KRecord::resetTitle()
{
    // Tests for null and not for empty: a title that is set but empty is still cleared and
    // reported as a change. A second call finds null and returns false without touching anything.
    if (_title.isNull()) return false;
    setField(nullptr, 1);
    _title = QString();
    needsSpotlightFlush();
    return true;
}

// Modes 2 to 5 join the titles from the top group down with " > ", and 3 and 5 add this record's
// own title at the end. Mode 1 gives a path with slashes in which the slashes inside titles are
// escaped. Any other mode gives the same path unescaped.
QString KRecord::location(unsigned mode)
{
    // Up through the first parents; the topmost node (the root) is left out.
    QList<kernel::Node*> chain;
    QSet<kernel::Node*> seen{this};
    for (kernel::Node* node = this;;) {
        // A swapped-out node is read in before its parent is asked for, so this walk may load each
        // group on the way up.
        if (node->isSwappedOut()) ::swapIn(node);
        kernel::Node* parent = node->firstParent();
        // A damaged tree that leads back ends the walk where it closes.
        if (!parent || seen.contains(parent)) break;
        seen.insert(parent);
        chain << parent;
        node = parent;
    }
    // removeLast() must not be called on an empty list, and the list is empty for the root itself
    // and for a record in no group.
    if (!chain.isEmpty()) chain.removeLast();
    QList<KRecord*> ancestors; // nearest first
    for (kernel::Node* node : std::as_const(chain))
        if (auto* record = node->isRecord() ? dynamic_cast<KRecord*>(node) : nullptr)
            ancestors << record;

    QString text;
    text.reserve(128);
    if (mode >= 2 && mode <= 5) {
        QStringList titles;
        for (auto it = ancestors.crbegin(); it != ancestors.crend(); ++it)
            titles << (*it)->locationTitle();
        if (mode == 3 || mode == 5) titles << locationTitle();
        text += titles.join(QLatin1String(" > "));
        return text;
    }
    const bool escaped = mode == 1;
    // Built from the nearest group outward by prepending. For a record in B inside A the text goes
    // from "/" to "/B/" to "/A/B/". With escaping, a group called "A/1" appears as "A\/1". A
    // record directly in the root gives "/".
    text = QStringLiteral("/");
    for (KRecord* ancestor : std::as_const(ancestors)) {
        QString title = ancestor->locationTitle();
        if (escaped) title.replace(QLatin1Char('/'), QLatin1String("\\/"));
        text.prepend(title);
        text.prepend(QLatin1Char('/'));
    }
    return text;
}

// ---------------------------------------------------------------- kind

QString KRecord::kind()
{
    // A null _kind means not worked out yet. Once stored, the value is returned until the field is
    // made null again, even if the extension changes meanwhile.
    if (!_kind.isNull()) return _kind;
    const QString kind =
        KRecordServices::shared()->isQuickLook(*this) ? pathExtension() : internalKind();
    // Nothing to tell yet (no path, say) is asked again next time.
    if (kind.isEmpty()) return emptyString;
    _kind = kind;
    return _kind;
}

QString KRecord::internalKind()
{
    const unsigned type = contentType();
    if (type > kLastContentType) return QString();
    // Asked before the table of names, whose entry for PDFs is just "PDF".
    if (isPDFText()) return localized("PDF+Text");
    if (type == UnknownType || type == PictureType) {
        const QString extension = pathExtension();
        // An unknown file without an extension gives an empty string, which kind() does not store.
        // A picture without one is still called "Image".
        if (!extension.isEmpty() || type == UnknownType) return extension;
        return localized("Image");
    }
    return kindName(type);
}

// ---------------------------------------------------------------- information lines

QString KRecord::infoStringForSize(const KRecordSize& size, const KRecordSize& pixelSize)
{
    // Written as a negated comparison so that NaN is rejected along with zero and negative sizes.
    if (!(size.width > 0.0f) || !(size.height > 0.0f)) return emptyString;
    if (!(pixelSize.width > 0.0f) || !(pixelSize.height > 0.0f))
        return formatted("%d x %d", {truncated(size.width), truncated(size.height)});
    // Sizes are in points, 72 to the inch. A page 612 points wide with 2550 pixels gives 2550 /
    // 612 * 72 = 300 dpi.
    const qint64 rx = rounded(pixelSize.width / size.width * 72.0f);
    const qint64 ry = rounded(pixelSize.height / size.height * 72.0f);
    const qint64 w = truncated(pixelSize.width);
    const qint64 h = truncated(pixelSize.height);
    // The rounded values are compared, so 299.8 and 300.1 show as a single 300 dpi and not as a
    // pair.
    if (rx == ry) return formatted("%d x %d, %d dpi", {w, h, rx});
    return formatted("%d x %d, %d/%d dpi", {w, h, rx, ry});
}

QString KRecord::infoString()
{
    if (isPicture() || isPDF()) return infoStringForSize(_size, _pixelSize);
    if (!isQuickTime()) return QString();
    // A movie file without a picture size, such as a sound, shows its duration alone.
    if (!hasSize()) return durationString();
    const qint64 seconds = rounded(_duration);
    return formatted("%d x %d, %02d:%02d:%02d", {truncated(_size.width), truncated(_size.height),
                                                 seconds / 3600, seconds / 60 % 60, seconds % 60});
}

QString KRecord::durationString() const
{
    if (!(_duration > 0.0)) return localized("-");
    // Rounded once, before the split, so no part can come out as 60. 3725.4 seconds become 3725:
    // 3725 / 3600 = 1, 3725 / 60 % 60 = 2 and 3725 % 60 = 5, shown as "01:02:05". Hours are not
    // wrapped at 24.
    const qint64 seconds = rounded(_duration);
    return formatted("%02d:%02d:%02d", {seconds / 3600, seconds / 60 % 60, seconds % 60});
}

QString KRecord::sizeString() const
{
    if (!hasSize()) return localized("-");
    return formatted("%d x %d", {truncated(_size.width), truncated(_size.height)});
}

QString KRecord::fileSizeString()
{
    qint64 size = 0;
    if (isContent()) {
        // The minimum is taken in unsigned arithmetic before the cast, so a size beyond the signed
        // range is capped and does not turn negative.
        size = qint64(qMin<quint64>(_fileSize, std::numeric_limits<qint64>::max()));
    } else {
        size = deepFileSize();
        // A group whose contents add up to nothing shows a dash, while an empty file above keeps
        // its size of zero.
        if (size == 0) return localized("-");
    }
    // The traditional format divides by 1024 but writes the units in the usual way, so 1536 bytes
    // read as 1.5 kB.
    return QLocale().formattedDataSize(size, 1, QLocale::DataSizeTraditionalFormat);
}

// ---------------------------------------------------------------- text

QString KRecord::rawText()
{
    const QString path = existingPath();
    if (path.isEmpty()) return emptyString;
    const QString extension = varno::pathExtension(path);
    const QString type = varno::HFSTypeOfFile(path);
    const KRecordServices* services = KRecordServices::shared();
    const unsigned contentType = this->contentType();
    // The first branch that matches decides. Those left without a statement claim their files on
    // purpose, so that the later, more general tests do not read archived or binary data as text.
    // The text then stays null and is returned as emptyString.
    QString text;
    if (varno::isPDFExtension(extension, type) || varno::isPDFBundleExtension(extension) ||
        zaro::isFileOfKind(zaro::FileKind::WebArchive, extension)) {
        // Their text comes from the PDF and web-archive readers.
    } else if (zaro::isFileOfKind(zaro::FileKind::WordPerfect, extension, type)) {
        text = services->attributedTextOfFile(path);
    } else if (contentType == HTMLType || contentType == XMLType ||
               varno::isMarkupExtension(extension)) {
        const bool html = contentType == HTMLType || varno::isHTMLExtension(extension);
        // A stored encoding goes before the markup reader's own choice. Without one the reader is
        // handed Latin-1 for HTML and UTF-8 for other markup, which is also the default of XML.
        text = _encoding ? readText(path, _encoding)
                         : varno::stringWithMarkupContentsOfFile(
                               path, html ? kStringEncodingISOLatin1 : kStringEncodingUTF8);
    } else if (isAttributedTextFile(extension) && contentType != PlainTextType) {
        // (A plain-text record under such a name holds text: a ".dot" graph.)
        text = services->attributedTextOfFile(path);
    } else if (zaro::isFileOfKind(zaro::FileKind::TextClipping, extension, type) ||
               zaro::isFileOfKind(zaro::FileKind::ChatTranscript, extension, type)) {
        // Kept in the platform's archived forms, which nothing here reads.
    } else if (contentType == ScriptType ||
               zaro::isFileOfKind(zaro::FileKind::Script, extension, type)) {
        // A compiled script is binary, so it gives no text.
        if (!zaro::isFileOfKind(zaro::FileKind::CompiledScript, extension, type))
            text = readText(path, _encoding);
    } else if (contentType == PlainTextType || contentType == SheetType || isTextFile(path) ||
               zaro::isFileOfKind(zaro::FileKind::Sheet, extension)) {
        text = readText(path, _encoding);
    }
    return text.isNull() ? emptyString : text;
}

QString KRecord::source()
{
    const unsigned type = contentType();
    // Relies on the numbering of the content types: HTML, web archive, XML and property list are 7
    // to 10 without a gap. A type inserted among them would be let through here.
    if (type < HTMLType || type > PropertyListType) return emptyString;
    const QString path = existingPath();
    if (path.isEmpty()) return emptyString;
    QString text;
    if (type == WebArchiveType)
        text = KRecordServices::shared()->documentSourceOfFile(path);
    else if (type == HTMLType && _encoding)
        text = readText(path, _encoding);
    else
        text = varno::stringWithMarkupContentsOfFile(
            path, type == HTMLType ? kStringEncodingISOLatin1 : kStringEncodingUTF8);
    return text.isNull() ? emptyString : text;
}

QString KRecord::plainText()
{
    const KRecordServices* services = KRecordServices::shared();
    QString text;
    // Sheets, web archives and HTML are asked about before isText(), whose branch returns the
    // file's text unprocessed. Web archives need their own reader also because rawText() gives
    // nothing for them.
    if (isSheet()) {
        text = services->valuesSeparatedBy(*this, QStringLiteral("\t"), true);
    } else if (isWebArchive()) {
        const QString path = existingPath();
        if (!path.isEmpty()) text = services->searchableTextOfWebArchive(path);
    } else if (contentType() == HTMLType) {
        varno::Html2PlainTextOptions options;
        options.nonUmlauted = false;
        options.reformat = true;
        options.onlyBody = true;
        options.googleTags = false;
        // source() gives an empty string when the file is missing, so the converter is never
        // handed a null string.
        text = varno::stringByConvertingHtml2PlainTextNonUmlauted(source(), options);
    } else if (isText()) {
        text = rawText();
    } else if (isPDFText()) {
        const QString path = existingPath();
        if (!path.isEmpty()) text = services->openCopyOfPDF(path);
    } else {
        // A record no plug-in can convert may come back as an invalid variant. toString() makes
        // that a null string, which the return turns into emptyString.
        text = services->convertRecord(*this, 0).toString();
    }
    return text.isNull() ? emptyString : text;
}

// ---------------------------------------------------------------- item link

varno::URLValue KRecord::referenceURLWithQuery(const QString& query)
{
    if (_uuid.isEmpty()) return varno::URLValue();
    const QString scheme = varnoWikiScheme();
    // The query follows the identifier with nothing in between, so the caller must bring the "?"
    // along: "?page=2" after the identifier AB ends the link in "AB?page=2".
    const QString tail = query.isNull() ? emptyString : query;
    varno::URLValue url = varno::URLWithFormat(QStringLiteral("%1://%2%3"), scheme, _uuid, tail);
    // The identifier is tried as it stands, and is percent-escaped only when no URL can be made of
    // it. The query is not escaped in either attempt.
    if (url.isNull()) {
        const QString escaped =
            varno::stringByAddingPercentEscapesToURL(_uuid, kStringEncodingASCII);
        if (!escaped.isNull())
            url = varno::URLWithFormat(QStringLiteral("%1://%2%3"), scheme, escaped, tail);
    }
    return url;
}

// ---------------------------------------------------------------- tags

QList<KRecord*> KRecord::tagParentContainers()
{
    QList<KRecord*> tags;
    for (KRecord* group : allParentContainers())
        if (group->isTag()) tags << group;
    return tags;
}

QString KRecord::tags()
{
    if (parentContainers().isEmpty()) return emptyString;
    QStringList titles;
    for (KRecord* tag : tagParentContainers())
        titles << tag->title();
    // Joined by the character that tokenizingCharacterSet() returns, so a caller can split the
    // text into titles again. The two must change together.
    return titles.join(QChar(13));
}

std::optional<QStringList> KRecord::tagList()
{
    // No value means the record is in no group, while an empty list means it is in groups of which
    // none is a tag.
    if (parentContainers().isEmpty()) return std::nullopt;
    QStringList titles;
    for (KRecord* tag : tagParentContainers())
        titles << tag->title();
    return titles;
}

QString KRecord::tokenizingCharacterSet()
{
    return QString(QChar(13));
}

bool KRecord::setTags(const QVariant& tags)
{
    KRecordBase* base = recordBase();
    if (!base) return false;
    const std::optional<QList<KRecord*>> groups = base->prepareTags(tags, this, false, true);
    if (groups && !groups->isEmpty()) {
        // Tags not asked for go first, then the copy is reduced to those the record does not have
        // yet. With blue and green held and red and blue wanted, green goes, blue stays and only
        // red is added. The copy is needed because the full list says what to keep.
        removeFromTagsExcept(&*groups);
        QList<KRecord*> missing = *groups;
        removeParentTagsFromArray(&missing);
        if (!missing.isEmpty()) replicateToGroups(missing);
        return true;
    }
    // Reached both for an empty list and for input that could not be resolved; either way the
    // record loses its tags.
    removeFromTagsExcept(nullptr);
    // Taking the last tag away must not leave the record in no group at all.
    if (parentContainers().isEmpty()) {
        // The result stays true even if the root group cannot take the record, and only the log
        // tells of it.
        KRecord* root = base->rootGroup();
        if (!root || !root->addChild(this))
            platform::log(
                QStringLiteral("KRecord %1: without tags, and not put into the root group.")
                    .arg(ID()));
    }
    return true;
}

bool KRecord::addTags(const QVariant& tags)
{
    KRecordBase* base = recordBase();
    if (!base) return false;
    // Tags the record already has are left in place. False means that there is no database, that
    // the input could not be resolved or that the groups did not take the record.
    const std::optional<QList<KRecord*>> groups = base->prepareTags(tags, this, false, false);
    return groups && replicateToGroups(*groups);
}

bool KRecord::addTagsFrom(KRecord* other, bool replicants)
{
    KRecordBase* base = recordBase();
    if (!base || !other) return false;
    QVariant tags;
    bool replicate = false;
    // Records of one brain share their group objects, so the groups themselves are passed on: all
    // parents when replicants are wanted, otherwise only tags. Groups of another brain have no
    // place here, so tags cross over by title and replicate stays false whatever the caller asked.
    if (other->brain() == brain()) {
        replicate = replicants;
        tags = recordsAsTags(replicants ? other->parentContainers() : other->tagParentContainers());
    } else if (const std::optional<QStringList> names = other->tagList()) {
        tags = *names;
    }
    const std::optional<QList<KRecord*>> groups = base->prepareTags(tags, this, replicate, false);
    return groups && replicateToGroups(*groups);
}

// ---------------------------------------------------------------- wiki strings

void KRecord::addAliasesAndName(bool withName, QSet<QString>* wikiStrings)
{
    if (!wikiStrings) return;
    for (const QString& alias : aliasWords(_aliases, KRecordBase::aliasesSeparators()))
        wikiStrings->insert(alias);
    if (withName && !_title.isEmpty()) wikiStrings->insert(_title);
}

// Splits the aliases just as addAliasesAndName() does, so it takes out the same strings as long as
// aliases and title have not changed in between. Call it before changing them. The set keeps no
// counts, so a name that another record also put in goes as well.
void KRecord::removeAliasesAndName(bool withName, QSet<QString>* wikiStrings)
{
    if (!wikiStrings) return;
    for (const QString& alias : aliasWords(_aliases, KRecordBase::aliasesSeparators()))
        wikiStrings->remove(alias);
    if (withName && !_title.isEmpty()) wikiStrings->remove(_title);
}

bool KRecord::aliasesMatchString(const QString& string, const QString& separators) const
{
    if (string.isEmpty() || _aliases.isEmpty()) return false;
    // A quick test before the costly splitting: a word can match only if its characters occur
    // somewhere in the alias text.
    if (!_aliases.contains(string, Qt::CaseSensitive)) return false;
    const QList<kernel::Token> tokens =
        kernel::Tokenizer::tokenize(_aliases, std::optional<QString>(separators));
    for (const kernel::Token& token : tokens) {
        if (!token.isWord || token.text.size() < 3) continue;
        const QString word = varno::stringByTrimmingWhiteSpaces(token.text);
        // The whole word must match, with the same case. With a comma as separator, "art" is
        // contained in "smart, art work" but equals neither word, so the answer is no.
        if (word.size() == string.size() && word == string) return true;
    }
    return false;
}
