// The calls into plug-ins: conversion, metadata, import notices,
// re-initialisation and de-initialisation.

#include "Zaro/scripting/plugins/KBase2Plugins.h"

#include "Zaro/scripting/plugins/PluginBoundary.h"

#include "Classes/files/FileManagerExtensions.h"
#include "Classes/text/Paths.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/database/KBaseServices.h"
#include "Zaro/record/KRecord.h"
#include "platform/Log.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QTextDocument>

namespace {

const QString kHostClass = QStringLiteral("KBase2");

} // namespace

// --- Conversion --------------------------------------------------------------------------------

bool KBase2Plugins::answersKind(QObject* plugin, int kind) const
{
    // Looks at what the plug-in implements, not at the record. kAnyString accepts plain or
    // attributed text but not HTML, so a plug-in that offers only HTML is passed over for it.
    const PluginOperations answers = answeredOperationsOfPlugin(plugin);
    switch (kind) {
    case kPlainString:
        return answers.testFlag(PluginOperation::ConvertRecordToString);
    case kAttributedString:
        return answers.testFlag(PluginOperation::ConvertRecordToAttributedString);
    case kHTMLString:
        return answers.testFlag(PluginOperation::ConvertRecordToHTML);
    case kAnyString:
        return answers.testFlag(PluginOperation::ConvertRecordToString) ||
               answers.testFlag(PluginOperation::ConvertRecordToAttributedString);
    default:
        return false;
    }
}

// Chooses in two passes: the first keeps plug-ins that implement the operation and support the
// record's type, the second asks those about the particular file. The first to accept wins, so
// filing order decides and a plug-in from the user's folder goes before a built-in one.
QObject* KBase2Plugins::pluginToConvertRecord(KRecord* record, int kind)
{
    const QList<QObject*>* plugins = conversionPlugins();
    if (!record || !record->isContent() || record->path().isEmpty() || !plugins ||
        plugins->isEmpty())
        return nullptr;
    const PluginRecordType type = recordTypeOfRecord(record);

    // The candidates: the record's type and the operation the kind needs.
    QList<QObject*> candidates;
    bool askHFSType = false;
    for (QObject* plugin : *plugins) {
        pluginboundary::callLogged(
            QStringLiteral("pluginToConvertRecord:to:"), classNameOfPlugin(plugin), [&] {
                // No null test is needed after the cast, because addPlugin files an object in this
                // list only if it has the interface.
                auto* converter = qobject_cast<ZaroConvertRecordPlugin*>(plugin);
                // This return leaves only the lambda; the loop goes on with the next plug-in. One
                // that throws here is not a candidate either.
                if (!answersKind(plugin, kind) || !converter->supportsRecordType(type)) return;
                candidates.append(plugin);
                if (pluginAnswers(plugin, PluginOperation::SupportsHFSType)) askHFSType = true;
            });
    }
    if (candidates.isEmpty()) return nullptr;
    // Looked up only once there is a candidate; without an existing file there is nothing to
    // convert.
    const QString path = record->existingPath();
    if (path.isEmpty()) return nullptr;
    const QString extension = varno::pathExtension(path);
    const PluginHFSType hfsType = askHFSType ? fileHFSTypeCode(path) : 0;
    // Made at most once if it comes out non-null, and only when a candidate wants to see the
    // record, then shared by the remaining candidates.
    ZRRecordPtr proxy;

    for (QObject* plugin : candidates) {
        // Starts as false for each plug-in, so one that throws before answering counts as a
        // refusal and the search continues.
        bool accepts = false;
        pluginboundary::callLogged(
            QStringLiteral("pluginToConvertRecord:to:"), classNameOfPlugin(plugin), [&] {
                auto* converter = qobject_cast<ZaroConvertRecordPlugin*>(plugin);
                const PluginOperations answers = answeredOperationsOfPlugin(plugin);
                // The most specific question a plug-in implements decides. If it answers
                // SupportsRecord, its extension and type code are not consulted, even when the
                // answer is no.
                if (answers.testFlag(PluginOperation::SupportsRecord)) {
                    if (!proxy) proxy = proxyOfRecord(record);
                    accepts = converter->supportsRecord(proxy.get());
                } else if (answers.testFlag(PluginOperation::SupportsPathExtension)) {
                    // With both operations present, either one is enough: a refused extension can
                    // still be accepted by type code.
                    accepts = converter->supportsPathExtension(extension) ||
                              (answers.testFlag(PluginOperation::SupportsHFSType) &&
                               converter->supportsHFSType(hfsType));
                } else if (answers.testFlag(PluginOperation::SupportsHFSType)) {
                    accepts = converter->supportsHFSType(hfsType);
                } else {
                    // A plug-in that implements none of the three questions takes every file of a
                    // record type it supports.
                    accepts = true;
                }
            });
        if (accepts) return plugin;
    }
    return nullptr;
}

bool KBase2Plugins::canConvertUnknownRecord(const KRecord* record, int kind)
{
    // Holds for kPlainString alone. The same record asked for with kAnyString gets no here and
    // depends on a conversion plug-in.
    return kind == kPlainString && record && record->contentType() == UnknownType &&
           record->containsWords();
}

bool KBase2Plugins::canConvertRecord(KRecord* record, int kind)
{
    return canConvertUnknownRecord(record, kind) || pluginToConvertRecord(record, kind) != nullptr;
}

// Tries the chosen conversion plug-in first and falls back to the text in the file's metadata only
// when none was chosen. Failure shows as a result whose isValid is false, with kind -1.
PluginConversion KBase2Plugins::convertRecord(KRecord* record, int kind)
{
    PluginConversion result;
    if (QObject* plugin = pluginToConvertRecord(record, kind)) {
        auto* converter = qobject_cast<ZaroConvertRecordPlugin*>(plugin);
        const ZRRecordPtr proxy = proxyOfRecord(record);
        // Caught here: a plug-in's exception would otherwise reach whatever
        // menu or script asked for the text.
        pluginboundary::callLogged(
            QStringLiteral("convertRecord:to:"), classNameOfPlugin(plugin), [&] {
                const PluginOperations answers = answeredOperationsOfPlugin(plugin);
                // For kAnyString plain text has precedence: a plug-in with both operations gives a
                // string, one with only the attributed operation gives a document. kind in the
                // result tells the caller which it was.
                const bool plain = kind == kPlainString ||
                                   (kind == kAnyString &&
                                    answers.testFlag(PluginOperation::ConvertRecordToString));
                if (plain) {
                    // The kind is set after the call returns, so an exception leaves it at -1 and
                    // the result invalid.
                    result.string = converter->convertRecordToString(proxy.get());
                    result.kind = kPlainString;
                } else if (kind == kHTMLString) {
                    result.string = converter->convertRecordToHTML(proxy.get());
                    result.kind = kHTMLString;
                } else {
                    result.document = converter->convertRecordToAttributedString(proxy.get());
                    result.kind = kAttributedString;
                }
            });
        // A chosen plug-in that fails ends the matter: neither the next candidate nor the metadata
        // below is tried.
        if (!result.isValid()) return {};
        return result;
    }
    if (canConvertUnknownRecord(record, kind)) {
        // An empty path is harmless here: metaDataForFile then finds no reader and answers
        // nullopt.
        const std::optional<QVariantMap> metadata = metaDataForFile(record->existingPath());
        const QVariant text =
            metadata ? metadata->value(QStringLiteral("kMDItemTextContent")) : QVariant();
        // Null and empty differ: a text that is present but empty is a valid conversion, a null
        // one leaves the result invalid.
        if (text.isValid() && !text.toString().isNull()) {
            result.kind = kPlainString;
            result.string = text.toString();
        }
    }
    return result;
}

// --- Metadata and import notices ---------------------------------------------------------------

std::optional<QVariantMap> KBase2Plugins::metaDataForFile(const QString& path, QObject** chosen)
{
    QObject* best = nullptr;
    quint32 bestPriority = 0;
    const QList<QObject*>* plugins = importMetaDataPlugins();
    if (!path.isEmpty() && plugins && !plugins->isEmpty()) {
        const QString extension = varno::pathExtension(path);
        const PluginHFSType hfsType = fileHFSTypeCode(path);
        for (QObject* plugin : *plugins) {
            pluginboundary::callLogged(
                QStringLiteral("metaDataForFile:plugin:"), classNameOfPlugin(plugin), [&] {
                    auto* reader = qobject_cast<ZaroImportMetaDataPlugin*>(plugin);
                    // One match suffices, and a reader that throws while being asked drops out
                    // without ending the search.
                    if (!reader->supportsPathExtension(extension) &&
                        !reader->supportsHFSType(hfsType))
                        return;
                    const quint32 priority =
                        pluginAnswers(plugin, PluginOperation::Priority) ? reader->priority() : 0;
                    // The first of the highest priority wins.
                    if (!best || priority > bestPriority) {
                        best = plugin;
                        bestPriority = priority;
                    }
                });
        }
    }
    // Set before the file is read, so the caller learns which plug-in was chosen even if reading
    // then fails; without a match it becomes null.
    if (chosen) *chosen = best;
    if (!best) return std::nullopt;
    QVariantMap metadata;
    const bool returned =
        pluginboundary::callLogged(QStringLiteral("metaDataForFile:plugin:"), kHostClass, [&] {
            metadata = qobject_cast<ZaroImportMetaDataPlugin*>(best)->metaDataForFile(path);
        });
    // nullopt means that the call threw. An empty map from a reader that returned normally is
    // passed on as a real answer.
    if (!returned) return std::nullopt;
    return metadata;
}

// True only if the plug-in implements the notice and returned from it normally. Asking and telling
// are two guarded calls, so the proxy is fetched only when it will be used.
bool KBase2Plugins::pluginDidImportRecord(QObject* plugin, KRecord* record)
{
    auto* reader = qobject_cast<ZaroImportMetaDataPlugin*>(plugin);
    if (!reader || !record) return false;
    bool answers = false;
    if (!pluginboundary::callLogged(
            QStringLiteral("plugin:didImportRecord:"), kHostClass,
            [&] { answers = pluginAnswers(plugin, PluginOperation::DidImportRecord); }) ||
        !answers)
        return false;
    const ZRRecordPtr proxy = proxyOfRecord(record);
    return pluginboundary::callLogged(QStringLiteral("plugin:didImportRecord:"), kHostClass,
                                      [&] { reader->didImportRecord(proxy.get()); });
}

// --- Extension plug-ins --------------------------------------------------------------------------

void KBase2Plugins::reinitialize(int reason, ZRDatabase* database)
{
    const QList<QObject*>* plugins = extensionPlugins();
    if (!plugins) return;
    // Each one on its own: one plug-in's failure must not keep the others
    // (or a closing database) from hearing of it.
    for (QObject* plugin : *plugins) {
        pluginboundary::callLogged(
            QStringLiteral("reinitialize:database:"), classNameOfPlugin(plugin),
            [&] { qobject_cast<ZaroExtensionPlugin*>(plugin)->reinitialize(reason, database); });
    }
}

void KBase2Plugins::reinitialize(KBase2& kbase, int reason)
{
    // Held in a local variable so that the pointer passed on stays valid until the last plug-in
    // has been told.
    const ZRDatabasePtr proxy = proxyOfKBase(&kbase);
    reinitialize(reason, proxy.get());
}

void KBase2Plugins::deinitialize()
{
    if (const QList<KBase2*>* registered = KBase2::KBases()) {
        // The registry puts the last opened (or made current) first.
        const QList<KBase2*> kbases = *registered;
        for (KBase2* kbase : kbases) {
            // The notice and the closing have separate boundaries, so a database still gets closed
            // when the notice throws.
            pluginboundary::callLogged(QStringLiteral("deinitialize"), kHostClass,
                                       [&] { kbase->willCloseDatabase(KBase2::kCloseAtQuit); });
            pluginboundary::callLogged(QStringLiteral("deinitialize"), kHostClass,
                                       [&] { kbase->closeAndInvalidateDatabase(false); });
        }
    }
    // Comes after the databases, so extension plug-ins are still initialised when they hear of
    // each closing.
    if (const QList<QObject*>* plugins = extensionPlugins()) {
        for (QObject* plugin : *plugins) {
            pluginboundary::callLogged(
                QStringLiteral("deinitialize"), classNameOfPlugin(plugin),
                [&] { qobject_cast<ZaroExtensionPlugin*>(plugin)->deinitialize(); });
        }
    }
    if (m_terminateHelpers) m_terminateHelpers();
}

void KBase2Plugins::didConvertLegacyRecord(KBase2& kbase, KRecord* record)
{
    (void)kbase;
    (void)record;
}

void KBase2Plugins::directoryRemoveFiles(const QString& folder,
                                         std::initializer_list<QString> names)
{
    for (const QString& name : names) {
        // An empty name would make filePath return the folder itself, which would then be removed.
        if (name.isEmpty()) continue;
        const QString path = QDir(folder).filePath(name);
        // exists follows links and says no for one whose target is gone; the second test lets such
        // a link be removed too.
        if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink()) continue;
        if (varno::removeFileAtPath(path))
            KBaseServices::shared()->addPathToLog(path, QStringLiteral("Removed"));
    }
}
