#pragma once
// What a drop tells besides its pasteboard: the operations its source
// allows (the platform's values, platform/gui/Keys.h), whether the source
// lies in this program, the modifier keys held, and the source's way of
// writing promised files. Filled from Qt's drop events by the drag-and-drop
// layer (DragAndDrop::noteDropEvent); tests fill it themselves.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class KRecord;
namespace platform {
class Pasteboard;
}

// Modifier keys as the drop table reads them (Option, Command).
inline constexpr quint32 kAlternateKeyMask = 1u << 19;
inline constexpr quint32 kCommandKeyMask = 1u << 20;

struct DraggingInfo {
    platform::Pasteboard* pasteboard = nullptr;
    quint32 sourceMask = 0xFFFFFFFF;
    bool sourceInApplication = false;
    quint32 modifiers = 0; // kAlternateKeyMask | kCommandKeyMask
    // The records the drag source wrote (its pboardRecords); empty: read
    // them from the pasteboard.
    QList<KRecord*> sourceRecords;
    // Writes the promised files into the folder; the names written. Empty
    // when the source promises nothing.
    std::function<QStringList(const QString& folder)> namesOfPromisedFilesDroppedAtDestination;
};
