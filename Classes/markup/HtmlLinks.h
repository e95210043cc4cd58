#pragma once
// The references of an HTML page, each kind collected in one scan: anchor and
// image-map links, frame sources, pictures, embedded objects, style sheets
// and scripts. Links come back cleaned (normalizedStringURL) but unresolved,
// each once, in the order the page first gives them; the forms with a
// baseURL out-pointer hand the page's base URL (its last BASE tag) to the
// caller for resolving.

#include "Classes/markup/MarkupScanner.h"
#include "Classes/urls/URL.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

// Each link once, in the order the page gives them.
class LinkSet {
public:
    void insert(const QString& link)
    {
        if (!m_seen.contains(link)) {
            m_seen.insert(link);
            m_list.append(link);
        }
    }
    bool contains(const QString& link) const { return m_seen.contains(link); }
    qsizetype size() const { return m_list.size(); }
    const QStringList& list() const { return m_list; }

private:
    QSet<QString> m_seen;
    QStringList m_list;
};

// Context of RetrieveLinksHandler.
struct LinksContext {
    bool filter = false;         // drop links that filterLink rejects
    bool useRelNoFollow = false; // skip anchors whose REL holds "nofollow"
    QString anchorText;          // text of the open anchor (gathered only with containing)
    bool gathering = false;
    QString containing; // null: every anchor
    QString pendingHref;
    LinkSet links;
    varno::URLValue pageBaseURL;
};

// Context of RetrieveLinksAndFramesHandler. The slot pointers are null when
// the caller did not ask.
struct LinksAndFramesContext {
    bool includeLinks = false;
    // What the framesSet out-pointers receive: always false, as no tag rule
    // tells a frameset page apart; callers must not take it for a test.
    bool framesSet = false;
    bool isFeed = false;
    bool markupSeen = false;
    LinkSet links;
    QString* title = nullptr;
    QString* refresh = nullptr;
    QString* revisit = nullptr;
    QString* favIcon = nullptr;
    QString* robots = nullptr;
    varno::URLValue pageBaseURL;
};

extern "C" {

// They never stop the scan. The last three take a LinkSet*.
bool RetrieveLinksHandler(const QString* string, const unichar* characters, Range nameRange,
                          Range tagRange, qint64 textStart, MarkupTagKind kind, void* context);
bool RetrieveLinksAndFramesHandler(const QString* string, const unichar* characters,
                                   Range nameRange, Range tagRange, qint64 textStart,
                                   MarkupTagKind kind, void* context);
bool RetrieveImagesHandler(const QString* string, const unichar* characters, Range nameRange,
                           Range tagRange, qint64 textStart, MarkupTagKind kind, void* context);
bool RetrieveObjectsHandler(const QString* string, const unichar* characters, Range nameRange,
                            Range tagRange, qint64 textStart, MarkupTagKind kind, void* context);
bool RetrieveSheetsAndScriptsHandler(const QString* string, const unichar* characters,
                                     Range nameRange, Range tagRange, qint64 textStart,
                                     MarkupTagKind kind, void* context);

} // extern "C"

namespace varno {

// --- Anchors and areas -------------------------------------------------------------
// With containing (not null or empty) only anchors whose text, tags left out,
// holds it (case-sensitive) count, and AREA links are not read. With
// useRelNoFollow, anchors whose REL holds "nofollow" are skipped. The
// filtered forms drop what filterLink rejects. baseURL may be null.

QStringList htmlLinksContaining(const QString& self, const QString& containing, bool useRelNoFollow,
                                URLValue* baseURL = nullptr);
QStringList filteredHtmlLinksContaining(const QString& self, const QString& containing,
                                        bool useRelNoFollow, URLValue* baseURL = nullptr);
QStringList htmlLinksBaseURL(const QString& self, URLValue* baseURL = nullptr);
QStringList filteredHtmlLinksBaseURL(const QString& self, URLValue* baseURL = nullptr);

// --- Frames, with or without links, and page facts -----------------------------------
// FRAME and IFRAME sources; the LinksAndFrames forms add every anchor and
// area unfiltered. Every out-pointer may be null. framesSet always reads
// false. The long forms also give the last shortcut icon, the raw text of
// the last TITLE, the last refresh and revisit-after CONTENT (null when
// none), the robots directives joined by "," (empty when none), and whether
// the text is a feed (its FEED, RSS or rdf:RDF root before any HTML, HEAD
// or BODY tag).

QStringList htmlFramesBaseURL(const QString& self, URLValue* baseURL);
QStringList htmlFramesSet(const QString& self, bool* framesSet, URLValue* baseURL);
QStringList htmlFramesSet(const QString& self, bool* framesSet, URLValue* baseURL, QString* favIcon,
                          QString* title, QString* refresh, QString* robots, QString* revisit,
                          bool* isFeed);
QStringList htmlLinksAndFramesBaseURL(const QString& self, URLValue* baseURL);
QStringList htmlLinksAndFramesSet(const QString& self, bool* framesSet, URLValue* baseURL);
QStringList htmlLinksAndFramesSet(const QString& self, bool* framesSet, URLValue* baseURL,
                                  QString* favIcon, QString* title, QString* refresh,
                                  QString* robots, QString* revisit, bool* isFeed);

// --- Other references ---------------------------------------------------------------------

// IMG sources, BODY backgrounds and LINKs whose REL holds "icon" or "image"
// (site-relative).
QStringList htmlImages(const QString& self);
// The HREF of EMBED and OBJECT tags (their SRC and DATA are not read).
QStringList htmlEmbeddedObjects(const QString& self);
// SCRIPT and STYLE sources, else the first "@import" in double quotes of
// the element; LINKs whose REL holds "style", "sheet" or "script"
// (site-relative).
QStringList htmlStylesheetsAndScripts(const QString& self);

} // namespace varno
