// The tab's own back and forward history: the records it showed, by UUID,
// each with the visible rectangle at which it was left. At most one entry
// per record; walking through the history loads entries with recording
// blocked, so the list keeps its order until a new visit.
#include "Zaro/record/KRecord.h"
#include "Zaro/windows/ZaroTab.h"
#include "Zaro/windows/ZaroWindow.h"

void ZaroTab::addRecordToHistory(KRecord* record)
{
    if (!record || _blockHistory) return;
    if (_historyIndex != kHistoryEnd) {
        // A visit from the middle drops the forward part.
        if (qsizetype(_historyIndex) + 1 < _history.size())
            _history.erase(_history.begin() + qsizetype(_historyIndex) + 1, _history.end());
        _historyIndex = kHistoryEnd;
    }
    removeRecordFromHistory(record);
    _history.append(HistoryEntry{record->UUID(), QRect()});
}

void ZaroTab::removeRecordFromHistory(KRecord* record)
{
    if (!record || _blockHistory) return;
    const QString uuid = record->UUID();
    bool removed = false;
    for (qsizetype i = _history.size() - 1; i >= 0; --i) {
        if (_history[i].uuid == uuid) {
            _history.removeAt(i);
            removed = true;
        }
    }
    if (removed) _historyIndex = kHistoryEnd;
}

void ZaroTab::setVisibleRectForRecord(const QRect& rect, KRecord* record)
{
    if (!record || _blockHistory) return;
    const QString uuid = record->UUID();
    for (HistoryEntry& entry : _history) {
        if (entry.uuid != uuid) continue;
        // The zero rectangle forgets the position.
        entry.rect = rect == QRect(0, 0, 0, 0) ? QRect() : rect;
        return;
    }
}

quint32 ZaroTab::historyIndex() const
{
    const quint32 count = quint32(_history.size());
    if (!_record) return count;
    const QString uuid = _record->UUID();
    for (qsizetype i = 0; i < _history.size(); ++i)
        if (_history[i].uuid == uuid) return quint32(i);
    return count;
}

bool ZaroTab::canGoBackInHistory() const
{
    const quint32 index = historyIndex();
    return index != kHistoryEnd && index != 0;
}

bool ZaroTab::canGoForwardInHistory() const
{
    const quint32 index = historyIndex();
    return index != kHistoryEnd && qsizetype(index) + 1 < _history.size();
}

bool ZaroTab::goBackInHistory()
{
    if (!canGoBackInHistory()) return false;
    loadHistoryAtIndex(historyIndex() - 1);
    return true;
}

bool ZaroTab::goForwardInHistory()
{
    if (!canGoForwardInHistory()) return false;
    loadHistoryAtIndex(historyIndex() + 1);
    return true;
}

void ZaroTab::clearHistory()
{
    _history.clear();
    _historyIndex = kHistoryEnd;
}

QVariantMap ZaroTab::historyEntrySender(const HistoryEntry& entry)
{
    QVariantMap sender{{QString(""), entry.uuid}};
    if (!entry.rect.isNull()) sender.insert(QStringLiteral("Rect"), entry.rect);
    return sender;
}

void ZaroTab::loadHistoryAtIndex(quint32 index)
{
    if (qsizetype(index) >= _history.size()) return;
    const HistoryEntry entry = _history[qsizetype(index)];
    ++_blockHistory;
    ZaroWindow* window = zaroWindow();
    if (QWidget* view = responderView()) view->setFocus(Qt::OtherFocusReason);
    _historyIndex = index;
    if (window) window->openContentInSameWindow(historyEntrySender(entry));
    // The window may have shown the record in another tab object; this one
    // scrolls only when it shows it.
    if (!entry.rect.isNull() && _record && _record->UUID() == entry.uuid) scrollRectToVisible(entry.rect);
    if (window) window->makeSelectionResponder(responderView());
    --_blockHistory;
}
