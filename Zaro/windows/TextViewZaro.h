#pragma once
// ZaroTextView: the text editor of a document tab. On top of the text view
// of the window layer it treats links (stored links to web pages, files and
// records, automatic wiki links that mark the names of records on screen
// only), clicks on them, the status-line tool tips, links to records from
// menus and from drops, the contextual menu, the zoom per content type,
// rich/plain switching, splitting, the counts line, markup colouring and
// the edits that make the window modified.
//
// Links never run local programs: everything opened leaves through the
// window's openClickedURL, which refuses programs.

#include "platform/gui/TextView.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>
#include <QtGui/QSyntaxHighlighter>

#include <functional>

class KBase2;
class KRecord;
class QMenu;
class QMimeData;
class ZaroTab;
class ZaroWindow;

// Lines, words and characters of text ranges.
struct TextCounts {
    qint64 lines = 0;
    qint64 words = 0;
    qint64 characters = 0;
    friend bool operator==(const TextCounts&, const TextCounts&) = default;
};

// The counts line of a text view ("%d lines, %d words, %d characters") of
// its selection, or of the whole text without one.
QString textViewInfo(const QTextEdit* view);

// Colours markup source as it is shown: tags, first and second attribute
// parts, remarks and meta tags (display only).
class MarkupHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit MarkupHighlighter(QTextDocument* document);
    static QColor tagColor() { return QColor::fromRgbF(0.53725f, 0.07451f, 0.3137f); }
    static QColor firstAttributeColor() { return QColor::fromRgbF(0.608f, 0.267f, 0.0f); }
    static QColor secondAttributeColor() { return QColor::fromRgbF(0.1f, 0.1f, 0.65f); }
    static QColor remarkColor() { return QColor::fromRgbF(0.1372f, 0.4313f, 0.145f); }
    static QColor metaTagColor() { return QColor::fromRgbF(0.5f, 0.0f, 0.5f); }

protected:
    void highlightBlock(const QString& text) override;
};

class ZaroTextView : public TextView {
    Q_OBJECT
public:
    // The click dictionary's keys.
    static inline const QString kLinkKey = QStringLiteral("link");
    static inline const QString kIndexKey = QStringLiteral("index");
    static inline const QString kTemporaryKey = QStringLiteral("temporary");
    static inline const QString kFlagsKey = QStringLiteral("flags");
    static inline const QString kOpenKey = QStringLiteral("open");
    static inline const QString kUseTabsKey = QStringLiteral("useTabs");
    // The link object of an automatic wiki link.
    static inline const QString Varnowiki = QStringLiteral("x-zaro-item:");
    static constexpr int kClickDelayMilliseconds = 50;
    static constexpr int kMaxTitleLength = 256;

    explicit ZaroTextView(QWidget* parent = nullptr);
    ~ZaroTextView() override;

    // Opens a record in a window of its own (the application registers it;
    // without one the window is asked to reveal the record).
    using RecordOpener = std::function<void(KRecord* record)>;
    static void setRecordOpener(RecordOpener opener);
    static RecordOpener& recordOpener();

    // --- Where the view lives ---------------------------------------------------------
    ZaroWindow* zaroWindow() const;
    ZaroTab* zaroTab() const;
    KRecord* record() const;
    KBase2* kbase() const;
    // The window's current text view is this one.
    bool isCurrentTextView() const;

    // --- Editing ------------------------------------------------------------------------
    // Stores the zoom of the type (100 for 99 to 101), applies it, answers it.
    double setScalePercentForType(double percent, int type);
    Q_INVOKABLE void toggleRichText(QObject* sender = nullptr);
    void didEndToggleRichSheet(int returnCode);
    // Always beeps: the database's summariser gives no summary.
    Q_INVOKABLE void summarize(QObject* sender = nullptr);
    bool canSplitDocument() const;
    // The text from the insertion point on, deleted from the view (one undo
    // step): rich text as HTML of the fragment in "html", plain in "text".
    // Empty when the view cannot split.
    QVariantMap splitDocument();
    QString info() const;
    static TextCounts countsOfRanges(const QString& text, const QList<Range>& ranges);
    // 0 "Centimeters", 1 "Inches", 3 "Picas", any other "Points".
    static QString rulerUnitName(int units);
    void setRulerUnits();
    // PDF attachments drawn as their first page ("DisplayPDFinRTF"), else
    // as a document icon; for every text view at once. The setting's value
    // is taken by the first view and followed from then on.
    static void setDisplayPDFDocuments(bool display);
    static bool displaysPDFDocuments();
    // Draws the PDF attachments between the positions as the switch says
    // (display only: nothing of the document's content changes).
    void updateAttachmentPictures(int from = 0, int to = -1);
    // Colours markup source (for views showing a markup record's source).
    void setMarkupColoring(bool on);
    MarkupHighlighter* markupHighlighter() const { return m_markup; }

    // --- Automatic wiki links ------------------------------------------------------------
    bool shouldUpdateTemporaryLinkAttributes() const;
    bool usesSmartQuotes() const;
    // Full screen: the full-screen text colour laid over rich text.
    bool usesTemporaryAttributes() const;
    bool shouldUpdateTemporaryAttributes() const;
    // The last change of the document left the characters of a plain text
    // as they were (a colour given to it).
    bool lastChangeWasDisplayOnly() const { return m_displayOnlyChange; }
    void updateTemporaryAttributes(Range range);
    // Marks the names of records (other than the record) in the range.
    void updateTemporaryLinkAttributes(Range range);
    void highlightWikiLinksOfRecord(KRecord* record);
    // The names found in text: the ranges of whole-word occurrences.
    static QList<Range> wikiLinkRanges(const QString& text, const QStringList& names, bool mashedWords);
    bool isTemporaryLinkAtIndex(qint64 index) const;
    // The find indicator over "{location, length}".
    void showFindIndicatorForStringRange(const QString& range);
    QColor autoLinkColor() const;
    static QColor linkColor();

    // --- Clicks ---------------------------------------------------------------------------
    // Builds the click dictionary and handles it 0.05 s later.
    void clickedOnLink(const QVariant& link, qint64 index, bool temporary,
                       Qt::KeyboardModifiers flags = {});
    // The deferred click.
    void clickedOnLink(const QVariantMap& click);
    // The record a link leads to; title and flags are optional in/out.
    KRecord* recordForLink(const QString& link, qint64 index, bool lookup, bool temporary, bool create,
                           QString* title, quint32* flags);
    // "Go to "<location or text>"" for item and wiki links, the address for
    // others (temporary set); null for none.
    QString toolTipForLinkAtCharacterIndex(qint64 index, const QString& format, bool* temporary);

    // --- Links from menus -------------------------------------------------------------------
    Q_INVOKABLE void insertWikiLinkTo(QObject* sender);
    Q_INVOKABLE void wikiLinkTo(QObject* sender);
    Q_INVOKABLE void openLinkFromMenu(QObject* sender);
    Q_INVOKABLE void openTemporaryLinkFromMenu(QObject* sender);
    Q_INVOKABLE void toggleLink(QObject* sender);
    // Links the range to the address (link colour, single underline); the
    // text is kept as given (an item link's UUID keeps its case).
    void addLink(const QString& href, Range range, bool setSelection);

    // --- The contextual menu -------------------------------------------------------------------
    struct MenuState {
        bool editable = false;
        bool rich = false;
        qint64 selectionLength = 0;
        bool selectionInText = false;    // the selection starts inside the text
        bool linkAtStart = false;        // a stored link at the selection start
        bool openLinkItem = false;       // the base menu offers "open link"
        bool temporaryLinkAtStart = false;
        bool hasKBase = false;
        bool kbaseReadOnly = false;
        bool canSplit = false;
        bool seeDrawer = false;
        bool wordEqualsSelection = false;
        bool selectionBlank = false;
    };
    // The titles (keys) the view adds, in order; "-" for a separator.
    static QStringList menuItemsForState(const MenuState& state);
    MenuState menuStateAt(const QPoint& point) const;
    QMenu* menuForEvent(const QPoint& point);

    // --- Drops ------------------------------------------------------------------------------------
    static bool isRecordDrop(const QMimeData* mime);
    static bool isFileDrop(const QMimeData* mime);
    // A drop of records or files that becomes links: rich text, and the
    // source allows exactly link, or exactly copy and move.
    static bool qualifiesAsLinkDrop(const QMimeData* mime, bool rich, Qt::DropActions possible);
    bool performLinkOperation(const QMimeData* mime, const QPoint& position);
    bool hasPendingLinkDrop() const { return !s_pendingLinkDrop.isEmpty(); }

signals:
    // A click handled (after the delay), for those who follow it.
    void linkClicked(const QString& link);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // Smart quotes, when on.
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;

private:
    void contentsChange(int position, int removed, int added);
    void followDocument();
    void updateToolTipAt(const QPoint& point);
    void selectionDidChange();
    bool linkDropUpdate(QDropEvent* event);
    QString wordAt(const QPoint& point, Range* range) const;
    qint64 characterUnder(const QPoint& point) const;
    void beep();
    QString runTitleAt(qint64 index, bool temporary) const;

    static QString s_pendingLinkDrop;
    MarkupHighlighter* m_markup = nullptr;
    QString m_plainCache;
    QPointer<QTextDocument> m_document;
    bool m_toolTipShown = false;
    bool m_displayOnlyChange = false;
    bool m_updatingPictures = false;
    // The icons the PDF pages stand in for, by attachment.
    QHash<QString, QVariant> m_attachmentIcons;
};
