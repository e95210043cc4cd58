#include "Zaro/browser/RecordContextMenu.h"

RecordContextMenu::~RecordContextMenu() = default;

void RecordContextMenu::prepareContextualMenuWithSelection(QMenu*, const QList<KRecord*>&, QMenu*,
                                                           KBase2*)
{
}

void RecordContextMenu::prepareContextualMenu(QMenu*) {}

namespace {
RecordContextMenu*& installed()
{
    static RecordContextMenu* preparer = nullptr;
    return preparer;
}
} // namespace

RecordContextMenu& RecordContextMenu::shared()
{
    static RecordContextMenu fallback;
    return installed() ? *installed() : fallback;
}

void RecordContextMenu::setShared(RecordContextMenu* preparer) { installed() = preparer; }
