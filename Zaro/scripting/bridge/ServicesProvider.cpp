/*
 * Turns a pasteboard handed over by another program into a new note, an addition to an existing
 * note, a summary or a search. The take and append entries only choose flags for takeNoteService,
 * which checks the pasteboard, finds the destination and leaves the note making to the shared
 * BridgeServices. Summaries go their own way and create a record directly in the KBase2 that owns
 * the chosen group. No state is kept here between calls.
 */
#include "Zaro/scripting/bridge/ServicesProvider.h"

#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/scripting/bridge/BridgeServices.h"
#include "platform/Log.h"

#include <QtCore/QMimeData>
#include <QtGui/QTextDocument>

#include <memory>

namespace {

// Null for a null group and also when its record base is not a KBase2, so one check of the result
// covers both.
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

bool ServicesProvider::takeRichNoteService(const QMimeData* pasteboard, const QString&)
{
    return takeNoteService(pasteboard, false, false, false);
}

bool ServicesProvider::takePlainNoteService(const QMimeData* pasteboard, const QString&)
{
    return takeNoteService(pasteboard, false, true, false);
}

bool ServicesProvider::takeWebArchiveService(const QMimeData* pasteboard, const QString&)
{
    return takeNoteService(pasteboard, false, false, true);
}

bool ServicesProvider::appendRichNoteService(const QMimeData* pasteboard, const QString&)
{
    return takeNoteService(pasteboard, true, false, false);
}

bool ServicesProvider::appendPlainNoteService(const QMimeData* pasteboard, const QString&)
{
    return takeNoteService(pasteboard, true, true, false);
}

bool ServicesProvider::takeNoteService(const QMimeData* pasteboard, bool append, bool plain,
                                       bool useWebArchive)
{
    BridgeServices& services = BridgeServices::shared();
    const char* entry = useWebArchive ? "Take Web Archive"
                        : append      ? (plain ? "Append Plain Note" : "Append Rich Note")
                                      : (plain ? "Take Plain Note" : "Take Rich Note");
    // Returns false so that a refusal is logged and returned in one statement. The entry name
    // follows the flags, so it still says "Append" when a new note is made instead.
    auto refuse = [entry](const char* why) {
        platform::log(QStringLiteral("%1: %2").arg(QLatin1String(entry), QLatin1String(why)));
        return false;
    };
    if (!pasteboard) return refuse("no pasteboard");
    // Programs here put a page's markup where others put a web archive.
    if (useWebArchive && !pasteboard->hasFormat(QLatin1String(kWebArchiveType)) &&
        !pasteboard->hasHtml()) {
        services.beep();
        return refuse("the pasteboard holds neither a web archive nor a page");
    }
    if (append) {
        // With no note to append to, control falls through and a new note is made below with the
        // same plain setting. Once a note is found there is no such fallback: a failed append
        // beeps and ends the call.
        if (KRecord* note = services.appendServiceNoteToRecord(plain)) {
            KBase2* kbase = kbaseOfGroup(note);
            const bool appended =
                kbase && services.appendServicePasteboard(*kbase, pasteboard, note, plain);
            if (!appended) {
                services.beep();
                return refuse("nothing on the pasteboard could be appended to the note");
            }
            return true;
        }
    }
    QString title = services.proposedCaptureTitle(pasteboard);
    QStringList tags;
    // Title and tags go in by address, so the choice of a group can change both before the capture
    // uses them.
    KRecord* group = KBase2::destinationForServices(true, nullptr, &title, &tags);
    if (!group) return refuse("no group was chosen");
    if (!services.captureServicePasteboard(pasteboard, group, tags, title, plain, useWebArchive))
        return refuse("no note could be made of the pasteboard");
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
    // Text that yields no summary is stored whole; when that is blank too, no record is made.
    if (summary.isEmpty()) summary = text;
    if (summary.trimmed().isEmpty()) return;
    // The summary in the font of the text it was made from.
    QTextDocument rich;
    rich.setDefaultFont(document->defaultFont());
    rich.setPlainText(summary);
    // Keep this order: lockBrain, then the record's creation, then commitNewNote. The arrival is
    // announced only when the commit succeeds.
    kbase->lockBrain();
    KBase2::CreateOptions options;
    options.group = group;
    KRecord* record = kbase->createRichText(&rich, QVariantMap(), options);
    if (services.commitNewNote(*kbase, record, tags.isEmpty() ? QVariant() : QVariant(tags)))
        services.recordArrived();
}

void ServicesProvider::lookupService(const QMimeData* pasteboard, const QString&)
{
    // Only text can be looked up; a pasteboard without it is ignored, with no beep or log entry.
    if (!pasteboard || !pasteboard->hasText()) return;
    BridgeServices::shared().orderFrontSearchPanelWithString(pasteboard->text());
}
