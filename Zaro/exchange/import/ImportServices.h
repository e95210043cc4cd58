#pragma once
// What the import asks of the parts of the program around it: the progress
// panel, the settings it reads, the import plug-ins, the storage lists an
// export left beside the files, template substitution, the desktop-search
// metadata files and the helper. The program installs one implementation;
// until then (and in tests that install none) the defaults below answer.

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <optional>

class KBase2;
class KRecord;
class QTextDocument;

// An import-file plug-in as the import sees it.
class ImportFilePlugin {
public:
    virtual ~ImportFilePlugin() = default;
    virtual bool supportsPathExtension(const QString& extension) = 0;
    virtual bool supportsHFSType(const QString& type) = 0;
    // The record the plug-in made of the file in group, or null.
    virtual KRecord* importFile(const QString& path, const QString& title, KRecord* group) = 0;
};

// The progress panel the walk steps.
class ImportProgress {
public:
    virtual ~ImportProgress() = default;
    virtual bool isProgressStarted() const = 0;
    virtual void beginProgress(const QString& title, int steps, bool cancel, bool show,
                               bool events) = 0;
    virtual void resetProgress(const QString& title, int steps, bool cancel) = 0;
    // YES to go on, NO once the user cancelled.
    virtual bool stepProgress(const QString& info, bool displayImmediately) = 0;
    // The same, drawn at most once per interval seconds.
    virtual bool stepProgressEveryInterval(const QString& info, double interval) = 0;
    virtual bool shouldStopProgress() const = 0;
    virtual void endProgress() = 0;
};

// Records made in one import, by their storage entry's key.
using ImportRecordMap = QHash<QString, KRecord*>;

class ImportServices {
public:
    virtual ~ImportServices();

    // --- Progress and settings --------------------------------------------------
    // The program's one progress panel (the shared ZaroProgressHandler).
    virtual ImportProgress* progress();
    // The settings (ZaroPreferences): "WhatFilesPref", the default text
    // encoding (-1 unset), "FilenameMode", the thumbnail switches.
    virtual quint32 whatFiles() const;
    virtual int encoding() const;
    virtual int filenameMode() const;
    virtual bool PDFThumbs() const;
    virtual bool imageThumbs() const;
    // Bytes of a file's text that are read and indexed ("IndexedTextLimitPref",
    // in megabytes); a larger file is kept whole in its record all the same.
    virtual qint64 indexedTextLimit() const;
    // The program's own install folder, never imported.
    virtual QString bundlePath() const;

    // --- Plug-ins ------------------------------------------------------------------
    // The import-file plug-ins in list order. Default: none.
    virtual QList<ImportFilePlugin*> importFilePlugins() { return {}; }
    // The desktop-search attributes of a file and, when a metadata plug-in
    // gave them, that plug-in (an opaque handle). Default: the helper's
    // importers, no plug-in.
    virtual std::optional<QVariantMap> metaDataForFile(const QString& path, void** plugin);
    virtual void didImportRecord(void* /*plugin*/, KRecord* /*record*/) {}
    virtual void didConvertLegacyRecord(KRecord* /*record*/) {}

    // --- Storage lists left by an export -----------------------------------------
    // The folder's storage list ("Kelvaro_storage"), null when it has none.
    // Default: none, so files come in with their own names and properties.
    virtual std::optional<QVariantMap> storageInDirectory(const QString& /*folder*/)
    {
        return std::nullopt;
    }
    // The list's entry for a name (or its precomposed spelling).
    virtual std::optional<QVariantMap> storageForLastPathComponent(const QVariantMap& storage,
                                                                   const QString& name);
    virtual QString storedTitle(const QVariantMap& entry) const;
    // The record made earlier in this import for the entry, or null.
    virtual KRecord* lookupRecordWithStorage(const QVariantMap& entry, const ImportRecordMap& map);
    // The group for a folder. Default (no entry): titled by the folder's
    // name (templates: substituted), with its comment, label and dates.
    // *replicated: an existing record was reused; its folder is not walked.
    virtual KRecord* createGroup(KBase2& kbase, const QString& path,
                                 const std::optional<QVariantMap>& entry, KRecord* parent,
                                 ImportRecordMap* map, bool* replicated, bool indexOnly,
                                 bool isTemplate);
    // Finishes a new record: the entry (when it applies), else the label;
    // templates get the moment they were added as their dates; the parent's
    // inheritable properties unless rebuilding.
    virtual void addRecord(KBase2& kbase, KRecord* record, KRecord* parent, const QString& path,
                           const std::optional<QVariantMap>& entry, unsigned label,
                           bool isTemplate, ImportRecordMap* map);

    // --- Templates -----------------------------------------------------------------
    // The title with the placeholders replaced. Default: the caller's
    // placeholders (exact strings, with case).
    virtual QString replaceTitle(const QString& title, const QVariantMap& placeholders);
    // Replaces the placeholders in text (entities: the replacements are
    // made safe for markup). Default: the caller's placeholders.
    virtual bool replaceTemplate(QString& text, const QVariantMap& placeholders, bool entities);
    // The same in rich text (replacements are never converted to entities).
    virtual bool replaceTemplateInDocument(QTextDocument& document,
                                           const QVariantMap& placeholders);

    // --- Desktop search ------------------------------------------------------------
    // Writes the record's desktop-search metadata file. Default: the
    // database's own (written only while its desktop search is on).
    virtual void writeMetaDataFileForRecord(KBase2& kbase, KRecord* record);

    // The installed services (never null: the defaults when none is set).
    static ImportServices* shared();
    // Installs services (null: the defaults again). Not owned.
    static void setShared(ImportServices* services);
};
