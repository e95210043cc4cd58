#pragma once
// Capture of a pasteboard into one database: the pasteboard's usable
// contents are gathered into a request (Pboard) in a fixed order of
// preference, then the request becomes one new record (or an appended note,
// a list of bookmarks, or an import of files), at once or after a delay,
// under the database's brain lock. Also the entry points that fill the
// options (the clipboard, Services, drops, web views), the group new
// records go to, proposed titles and the commit of a new note.
//
// Main thread only.

#include "Zaro/database/KBase2.h"
#include "Zaro/exchange/capture/DraggingInfo.h"
#include "Zaro/exchange/capture/Pboard.h"

#include <QtCore/QVariantMap>

#include <memory>

class QTextDocument;
namespace platform {
class Pasteboard;
}

class KBase2Capture {
public:
    explicit KBase2Capture(KBase2& kbase) : m_kbase(kbase) {}
    KBase2& kbase() const { return m_kbase; }

    // --- The pipeline ------------------------------------------------------------------
    struct CaptureOptions {
        const DraggingInfo* info = nullptr; // null: not a drop
        QString title;
        QVariantMap activeApplication;
        bool link = false;
        bool plain = false;
        bool useWebArchive = false;
        bool serviceNote = false;
        KRecord* appendTo = nullptr;
        KRecord* group = nullptr;
        QVariant tags;
        bool classify = false;
        double delay = 0.0;
        bool open = false;
        bool select = false;
        bool feedback = false;
        // When given: set when the pasteboard held something to capture and
        // the capture ran or was scheduled (a drop's answer).
        bool* accepted = nullptr;
    };
    // The new record when the capture ran at once and made one, else null.
    KRecord* capturePasteboard(platform::Pasteboard& pasteboard, const CaptureOptions& options);
    // Performs a request under the brain lock: the new or appended record,
    // or null (bookmark lists, file imports, delayed retries, failures).
    KRecord* capturePboard(const std::shared_ptr<Pboard>& pboard);
    // One record per web-agent item; NO for no request or a read-only database.
    bool capturePboardFromTarnwick(const Pboard* pboard);

    // --- Entry points ----------------------------------------------------------------------
    KRecord* captureGeneralPasteboardToGroup(KRecord* group, bool open);
    KRecord* capturePasteboard(platform::Pasteboard& pasteboard, const DraggingInfo* info,
                               const QString& title, bool link, KRecord* group, bool classify,
                               double delay, bool open, bool select, bool feedback);
    KRecord* appendServicePasteboard(platform::Pasteboard& pasteboard, KRecord* note, bool plain,
                                     const QVariantMap& activeApplication);
    KRecord* captureServicePasteboard(platform::Pasteboard& pasteboard, KRecord* group,
                                      const QVariant& tags, const QString& title, bool plain,
                                      bool useWebArchive, const QVariantMap& activeApplication);

    // Direct captures into the capture group; YES when a record was made.
    bool captureTitle(const QString& title, const QTextDocument* note, const QString& URL,
                      bool select);
    bool captureTitle(const QString& title, const QString& URL, bool select);
    bool captureTitle(const QString& title, const KBase2::WebDataSource* dataSource,
                      const KBase2::WebFrame* frame, const QString& URL, bool select);
    bool captureTitle(const QString& title, const QByteArray& imageData, const QString& URL,
                      const QString& MIMEType, bool select);

    // --- Groups --------------------------------------------------------------------------------
    // The front browser's current group when it shows kbase (any for null),
    // else with root the root group of kbase (of the current database).
    static KRecord* _getCurrentGroupForNewGroup(bool newGroup, bool grouping, bool expand,
                                                KBase2* kbase, bool root);
    static KRecord* getCurrentGroupForNewGroup(bool newGroup, bool grouping, bool expand,
                                               KBase2* kbase)
    {
        return _getCurrentGroupForNewGroup(newGroup, grouping, expand, kbase, true);
    }
    static KRecord* currentGroupOfAnyKBase()
    {
        return _getCurrentGroupForNewGroup(false, false, false, nullptr, true);
    }
    KRecord* currentGroup() const { return getCurrentGroupForNewGroup(false, false); }
    KRecord* getCurrentGroupForNewGroup(bool newGroup, bool grouping) const
    {
        return _getCurrentGroupForNewGroup(newGroup, grouping, true, &m_kbase, true);
    }
    // The front browser's group of this database, else the incoming group,
    // else the root.
    KRecord* groupForEditing() const;
    KRecord* groupForCapture() const { return groupForEditing(); }

    // --- New-note commit -----------------------------------------------------------------------
    bool unlockBrainAndCommitNewNote(KRecord* record, const QVariant& tags, bool autoClassify,
                                     bool select);
    bool unlockBrainAndCommitNewNote(KRecord* record, const QVariant& tags, bool select);
    bool unlockBrainAndCommitNewNote(KRecord* record, const QVariant& tags);
    bool unlockBrainAndCommitNewNote(KRecord* record);
    void addedNewNote(KRecord* record, const QVariant& tags, bool autoClassify);

    // --- Titles and Services notes -----------------------------------------------------------
    static QString proposedCaptureTitle(platform::Pasteboard& pasteboard);
    static QString proposedNameForServicePasteboard(platform::Pasteboard& pasteboard);
    // The note the last Services capture made (plain or rich), while it
    // exists, is text and is not in the trash.
    static KRecord* appendServiceNoteToRecord(bool plain);
    // The first line rule of proposed titles.
    static QString firstLineOfText(const QString& text);

    // The settings the entry points read ("SelectNotes"; classification of
    // notes is always off).
    static bool shouldSelectNewNotes();
    static bool autoclassifyNotes() { return false; }

private:
    void adoptURL(KRecord* record, const QString& url);
    KRecord* finishCapture(const std::shared_ptr<Pboard>& pboard, KRecord* record);
    void scheduleCapture(const std::shared_ptr<Pboard>& pboard, double delay);

    KBase2& m_kbase;
};
