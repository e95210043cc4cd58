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

    // Each answers whether a note was made or appended to; a refusal is
    // logged with its reason.
    bool takeRichNoteService(const QMimeData* pasteboard, const QString& userData);
    bool takePlainNoteService(const QMimeData* pasteboard, const QString& userData);
    // A web archive on the pasteboard, else the page made of its markup.
    bool takeWebArchiveService(const QMimeData* pasteboard, const QString& userData);
    bool appendRichNoteService(const QMimeData* pasteboard, const QString& userData);
    bool appendPlainNoteService(const QMimeData* pasteboard, const QString& userData);
    void summarizeService(const QMimeData* pasteboard, const QString& userData);
    void lookupService(const QMimeData* pasteboard, const QString& userData);

    // YES when a note was made or appended to.
    bool takeNoteService(const QMimeData* pasteboard, bool append, bool plain, bool useWebArchive);
};
