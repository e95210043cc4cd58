#pragma once
// The Services entries: take a rich, plain or web-archive note, append a
// rich or plain note to the last one, summarise, look up. Other programs
// reach them over the session bus (BusInterface) and the command-line
// client; each receives the material as a pasteboard. Main thread only.

#include <QtCore/QString>

class QMimeData;

class ServicesProvider {
public:
    static constexpr char kWebArchiveType[] = "application/x-webarchive";

    void takeRichNoteService(const QMimeData* pasteboard, const QString& userData);
    void takePlainNoteService(const QMimeData* pasteboard, const QString& userData);
    void takeWebArchiveService(const QMimeData* pasteboard, const QString& userData);
    void appendRichNoteService(const QMimeData* pasteboard, const QString& userData);
    void appendPlainNoteService(const QMimeData* pasteboard, const QString& userData);
    void summarizeService(const QMimeData* pasteboard, const QString& userData);
    void lookupService(const QMimeData* pasteboard, const QString& userData);

    // YES when a note was made or appended to.
    bool takeNoteService(const QMimeData* pasteboard, bool append, bool plain, bool useWebArchive);
};
