#include "Zaro/scripting/bridge/ServicesProvider.h"

#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/scripting/bridge/BridgeServices.h"

#include <QtCore/QMimeData>
#include <QtGui/QTextDocument>

#include <memory>

namespace {

KBase2* kbaseOfGroup(KRecord* group)
{
    return group ? dynamic_cast<KBase2*>(group->recordBase()) : nullptr;
}

// The pasteboard's text as a document: its HTML when it has some, else its
// plain text; null when it has neither.
std::unique_ptr<QTextDocument> documentOfPasteboard(const QMimeData* pasteboard)
{
    if (!pasteboard) return nullptr;
    auto document = std::make_unique<QTextDocument>();
    if (pasteboard->hasHtml())
        document->setHtml(pasteboard->html());
    else if (pasteboard->hasText())
        document->setPlainText(pasteboard->text());
    else
        return nullptr;
    return document;
}

} // namespace

void ServicesProvider::takeRichNoteService(const QMimeData* pasteboard, const QString&)
{
    takeNoteService(pasteboard, false, false, false);
}

void ServicesProvider::takePlainNoteService(const QMimeData* pasteboard, const QString&)
{
    takeNoteService(pasteboard, false, true, false);
}

void ServicesProvider::takeWebArchiveService(const QMimeData* pasteboard, const QString&)
{
    takeNoteService(pasteboard, false, false, true);
}

void ServicesProvider::appendRichNoteService(const QMimeData* pasteboard, const QString&)
{
    takeNoteService(pasteboard, true, false, false);
}

void ServicesProvider::appendPlainNoteService(const QMimeData* pasteboard, const QString&)
{
    takeNoteService(pasteboard, true, true, false);
}

bool ServicesProvider::takeNoteService(const QMimeData* pasteboard, bool append, bool plain,
                                       bool useWebArchive)
{
    BridgeServices& services = BridgeServices::shared();
    if (!pasteboard) return false;
    if (useWebArchive && !pasteboard->hasFormat(QLatin1String(kWebArchiveType))) {
        services.beep();
        return false;
    }
    if (append) {
        if (KRecord* note = services.appendServiceNoteToRecord(plain)) {
            KBase2* kbase = kbaseOfGroup(note);
            const bool appended =
                kbase && services.appendServicePasteboard(*kbase, pasteboard, note, plain);
            if (!appended) services.beep();
            return appended;
        }
    }
    QString title = services.proposedCaptureTitle(pasteboard);
    QStringList tags;
    KRecord* group = KBase2::destinationForServices(true, nullptr, &title, &tags);
    if (!group) return false;
    if (!services.captureServicePasteboard(pasteboard, group, tags, title, plain, useWebArchive))
        return false;
    services.recordArrived();
    return true;
}

void ServicesProvider::summarizeService(const QMimeData* pasteboard, const QString&)
{
    BridgeServices& services = BridgeServices::shared();
    QStringList tags;
    KRecord* group = KBase2::destinationForServices(true, nullptr, nullptr, &tags);
    KBase2* kbase = kbaseOfGroup(group);
    if (!group || !kbase) {
        services.beep();
        return;
    }
    const std::unique_ptr<QTextDocument> document = documentOfPasteboard(pasteboard);
    if (!document) return;
    const QString text = document->toPlainText();
    QString summary = KBase2::summarizeText(text);
    if (summary.isEmpty()) summary = text;
    if (summary.trimmed().isEmpty()) return;
    // The summary in the font of the text it was made from.
    QTextDocument rich;
    rich.setDefaultFont(document->defaultFont());
    rich.setPlainText(summary);
    kbase->lockBrain();
    KBase2::CreateOptions options;
    options.group = group;
    KRecord* record = kbase->createRichText(&rich, QVariantMap(), options);
    if (services.commitNewNote(*kbase, record, tags.isEmpty() ? QVariant() : QVariant(tags)))
        services.recordArrived();
}

void ServicesProvider::lookupService(const QMimeData* pasteboard, const QString&)
{
    if (!pasteboard || !pasteboard->hasText()) return;
    BridgeServices::shared().orderFrontSearchPanelWithString(pasteboard->text());
}
