#pragma once
// The file kinds told apart by extension (and, where one is given, by the
// file's type code): one table that the record icons, the content
// conversions and the import's kind decision all read. Extensions are
// compared ignoring case, type codes exactly; a null or empty extension is
// never of a kind.

#include <QtCore/QFlags>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <initializer_list>

namespace zaro {

// An extension may be of several kinds ("scpt" is a script and a compiled
// one; "csv" a sheet and text).
enum class FileKind : quint32 {
    // Plain text: the listed extensions and those of the MIME database's
    // text family ("py", "md", "csv").
    Text = 0x1,
    RTF = 0x2,
    // Documents the rich-text readers understand beside RTF (Word,
    // OpenOffice and the like), and RTFD packages.
    AttributedText = 0x4,
    WebArchive = 0x8,
    // Text clippings and chat transcripts, kept in forms nothing here reads.
    TextClipping = 0x10,
    ChatTranscript = 0x20,
    WordPerfect = 0x40,
    // Script sources and compiled scripts; compiled ones keep their source
    // in a form only the platform's script system reads.
    Script = 0x80,
    CompiledScript = 0x100,
    // Tab- and comma-separated sheets.
    Sheet = 0x200,
    // Form data files ("fdf", "xfdf"), which the thumbnailer shows as they are.
    Form = 0x400,
    PropertyList = 0x800,
    XML = 0x1000,
    // Mail messages.
    Mail = 0x2000,
    // The database's own and older formats, never imported.
    DatabaseFile = 0x4000,
};
Q_DECLARE_FLAGS(FileKinds, FileKind)

// Every kind of the extension and type code, from one pass over the table.
FileKinds fileKindsOf(const QString& extension, const QString& type = QString());
// Whether the extension or type code is of the kind.
bool isFileOfKind(FileKind kind, const QString& extension, const QString& type = QString());
// The extensions, then the type codes, of the kinds' rows in table order (the
// text kind without the MIME database's), each once.
QStringList fileTypesOfKinds(std::initializer_list<FileKind> kinds);

// The extension is one of list.
bool isListedExtension(const QString& extension, std::initializer_list<const char*> list);

// A word-processor document of the Word formats (97-2003 and Office Open
// XML), told by its content (libmagic), whatever its name says.
bool isWordFile(const QString& path);

} // namespace zaro

Q_DECLARE_OPERATORS_FOR_FLAGS(zaro::FileKinds)
