#pragma once
// What a file is to the import: its import kind (one bit, or the plug-in
// value), decided by a fixed order of tests; the user's choice of what to
// import is a mask of these bits (the setting "WhatFilesPref"). Also the
// rule that turns a file name into a record title, the label a file
// carries, and the list of every type the import understands.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

class ImportFilePlugin;

enum KImportKind : quint32 {
    KImportKindText = 0x1,
    KImportKindScript = 0x2,
    KImportKindRichText = 0x4,
    KImportKindClipping = 0x8,
    KImportKindChat = 0x10,
    KImportKindXML = 0x20,
    KImportKindPropertyList = 0x40,
    KImportKindHTML = 0x80,
    KImportKindWebArchive = 0x100,
    KImportKindImage = 0x200,
    KImportKindPDF = 0x400,
    KImportKindLink = 0x800,
    KImportKindQuickTime = 0x1000,
    KImportKindSheet = 0x2000,
    KImportKindOther = 0x4000,
    KImportKindDummy = 0x8000,
    // Bits 24 to 31 hold the plug-in's index in the import-file plug-ins.
    KImportKindPlugin = 0x800000,
};

// Every kind, whatever the user chose.
inline constexpr quint32 kImportEveryKind = 0x7FFFFFFF;

constexpr bool isPluginImportKind(quint32 kind)
{
    return (kind & KImportKindPlugin) != 0;
}
constexpr quint32 pluginImportKind(int index)
{
    return KImportKindPlugin + (quint32(index) << 24);
}
constexpr int pluginIndexOfImportKind(quint32 kind)
{
    return int(kind >> 24);
}

// What the decision needs to know of the database doing the import.
struct ImportKindContext {
    bool rebuilding = false;
    // A plug-in runs an import of its own: no file goes to a plug-in.
    bool pluginsLocked = false;
    // The import-file plug-ins, in list order (not owned).
    QList<ImportFilePlugin*> plugins;
};

// The import kind of the file at path, 0 to skip it. What the name and type
// code are is read once from the record model's table of file kinds
// (RecordFileKinds.h), the database's own formats among them. The first
// test that matches decides, and its kind is ANDed with mask, so a kind the mask
// excludes is skipped and never falls through to a later test. Plug-ins,
// dummies and print jobs ignore the mask.
quint32 importKindForFile(const QString& path, quint32 mask, bool indexOnly,
                          const ImportKindContext& context);

// A print job's temporary file, a PDF whatever it is called.
bool isPrintJobPath(const QString& path);
// "named pipe", "socket" or "device" for a file mode of such a kind, else
// null: kinds the import never opens, since an open or a read could wait
// for ever.
const char* specialFileKind(unsigned mode);

// The record title for a file or folder by the "FilenameMode" setting: 0 the
// name; 1 the name without its extension for files, the whole name for
// folders; any other value the name as the desktop shows it. For 0 and 1
// every ":" becomes "/".
QString importTitleForFile(const QString& path, bool isFolder, int filenameMode);

// The label (0 to 7) the file carries; 0 for none or a number out of range.
unsigned labelForFile(const QString& path);

// Every extension and type the import understands, for the open panel of
// the Import action; built once.
const QStringList& knownFileTypes();
