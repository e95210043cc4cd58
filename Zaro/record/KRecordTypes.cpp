// The content types: class tests and the tables from a type to its type
// identifier, file extension, description and icon.

#include "Zaro/record/KRecord.h"
#include "Zaro/record/KRecordServices.h"

namespace {

struct TypeEntry {
    const char* description;
    const char* iconFileType;
    const char* uti;       // null: none
    const char* extension; // null: none
};

// Indexed by content type 0-16.
constexpr TypeEntry kTypes[] = {
    {"Unknown", "'\?\?\?\?'", nullptr, nullptr},
    {"Group", "'fldr'", "public.folder", nullptr},
    {"Smart Group", "savedSearch", "public.folder", nullptr},
    {"Text", "txt", "public.text", "txt"},
    {"RTF", "rtf", "public.rtf", "rtf"},
    {"RTFD", "rtfd", "com.apple.rtfd", "rtfd"},
    {"Script", "scpt", "public.text", "scpt"}, // "applescript" for a new record
    {"HTML", "html", "public.html", "html"},
    {"Web Archive", "webarchive", "com.apple.webarchive", "webarchive"},
    {"XML", "xml", "public.xml", "xml"},
    {"Property List", "plist", "public.xml", "plist"},
    {"Picture", "Image", "public.image", "jpeg"},
    {"PDF", "pdf", "com.adobe.pdf", "pdf"},
    {"QuickTime", "mov", "public.movie", "mov"},
    {"Bookmark", "Internet", "public.url", "webloc"},
    {"Feed", "RSS", "public.url", nullptr},
    {"Sheet", "Document Sheet", nullptr, "tsv"},
};
static_assert(sizeof(kTypes) / sizeof(kTypes[0]) == kLastContentType + 1);

const TypeEntry* entry(unsigned type)
{
    return type <= kLastContentType ? &kTypes[type] : nullptr;
}

QString latin1(const char* text)
{
    return text ? QString::fromLatin1(text) : QString();
}

} // namespace

bool KRecord::isSimpleData(unsigned type)
{
    return type == PlainTextType || type == ScriptType || type == HTMLType || type == XMLType ||
           type == PropertyListType || type == SheetType;
}

bool KRecord::isLink(unsigned type)
{
    return type == BookmarkType || type == FeedType;
}

bool KRecord::isImage(unsigned type)
{
    return type == PictureType || type == PDFType;
}

bool KRecord::isPlain(unsigned type)
{
    return type == PlainTextType;
}

bool KRecord::isPlainScript(unsigned type)
{
    return type == PlainTextType || type == ScriptType;
}

bool KRecord::isRich(unsigned type)
{
    return type == RTFType || type == RTFDType;
}

bool KRecord::isMarkup(unsigned type)
{
    return type >= HTMLType && type <= PropertyListType;
}

bool KRecord::isHTML(unsigned type)
{
    return type == HTMLType || type == WebArchiveType;
}

bool KRecord::isText(unsigned type)
{
    return isPlainScript(type) || isRich(type);
}

bool KRecord::isTextMarkup(unsigned type)
{
    return isText(type) || isMarkup(type);
}

bool KRecord::isMultimedia(unsigned type)
{
    return type == QuickTimeType || isImage(type) || isMarkup(type);
}

bool KRecord::isSupported(unsigned type)
{
    return type <= BookmarkType || type == VideoMenuType || type == AudioMenuType ||
           type == EmailMenuType || type == AnyContentMenuType;
}

QString KRecord::convertType2UTI(unsigned type)
{
    const TypeEntry* e = entry(type);
    return e ? latin1(e->uti) : QString();
}

QString KRecord::proposedPathExtensionForContentType(unsigned type, bool created)
{
    if (type == ScriptType && created) return QStringLiteral("applescript");
    const TypeEntry* e = entry(type);
    return e ? latin1(e->extension) : QString();
}

QString KRecord::descriptionForContentType(unsigned type)
{
    switch (type) {
    case VideoMenuType:
        return QStringLiteral("Video");
    case AudioMenuType:
        return QStringLiteral("Audio");
    case EmailMenuType:
        return QStringLiteral("Email");
    case AnyContentMenuType:
        return QStringLiteral("Any Content");
    default:
        break;
    }
    const TypeEntry* e = entry(type);
    return e ? latin1(e->description) : QString();
}

QString KRecord::iconFileTypeForContentType(unsigned type)
{
    const TypeEntry* e = entry(type);
    return e ? latin1(e->iconFileType) : QString();
}

varno::ImagePtr KRecord::iconForContentType(unsigned type, const QSizeF& size)
{
    const QString name = iconFileTypeForContentType(type);
    if (name.isNull()) return nullptr;
    return KRecordServices::shared()->iconForFileType(name, size);
}
