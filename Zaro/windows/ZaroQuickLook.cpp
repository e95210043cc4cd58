/*
 * Sends files opened from the preview panel back into the program: the delegate registers itself
 * on the shared controller, and on each request looks through the databases for a content record
 * with the file's path.
 */
#include "Zaro/windows/ZaroQuickLook.h"

#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/search/KBase2Find.h"
#include "Zaro/windows/ZaroWindowServices.h"

#include <QtCore/QUrl>

ZaroQuickLookDelegate::ZaroQuickLookDelegate()
{
    QuickLookController::sharedController()->setDelegate(this);
}

ZaroQuickLookDelegate::~ZaroQuickLookDelegate()
{
    // Another delegate may have taken over since, so this object clears the slot only if it still
    // holds it.
    if (QuickLookController* controller = QuickLookController::currentController())
        if (controller->delegate() == this) controller->setDelegate(nullptr);
}

bool ZaroQuickLookDelegate::previewPanelShouldOpenURL(const QUrl& url)
{
    if (url.isEmpty() || !url.isLocalFile()) return true;
    const QList<KBase2*>* kbases = KBase2::KBases();
    if (!kbases) return true;
    const QString path = url.toLocalFile();
    for (KBase2* kbase : *kbases) {
        KRecord* record = kbase->existsRecordWithPath(path, nullptr);
        if (!record || !record->isContent()) continue;
        ZaroWindowServices* services = ZaroWindowServices::shared();
        if (services->shouldOpenDoubleClickedRecord(record, true)) services->openRecord(record);
        if (QuickLookController* controller = QuickLookController::currentController())
            controller->closePanel();
        // False keeps the panel from opening the file, even when shouldOpenDoubleClickedRecord()
        // declined.
        return false;
    }
    return true;
}
