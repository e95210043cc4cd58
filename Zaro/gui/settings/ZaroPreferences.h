#pragma once
// The application's own settings: one accessor per key, each with its key
// and its default in code, over the user defaults. Nothing else reads or
// writes these keys. A stored value of the wrong type reads as the default.
//
// Setters that change how running views look say so through the signals
// below; the shell connects them to its windows and classes (the settings
// layer knows no window). The three notifications of this layer are also
// posted by name on the default notification centre, without an object.
//
// Labels, colours and fonts: colours are stored as "#aarrggbb", fonts as a
// family name and a point size under two keys. Label names and colours are
// cached by the instance once read (the shared instance lives for the
// process); only setLabel() replaces a cached value.

#include "platform/UserDefaults.h"

#include <QtCore/QObject>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QTextBlockFormat>
#include <QtGui/QTextCharFormat>

#include <array>
#include <optional>

inline const QString kTabbedBrowsingDidChangeNotification =
    QStringLiteral("TabbedBrowsingDidChangeNotification");
inline const QString kHidesGroupsPanelDidChangeNotification =
    QStringLiteral("HidesGroupsPanelDidChangeNotification");
inline const QString kFontsDidChangeNotification = QStringLiteral("FontsDidChangeNotification");

// Attributes of new text: the font, an optional colour and the paragraph's
// tab stops in points (left-aligned). defaultParagraph: the text takes the
// default paragraph style (no tab stops of its own).
struct TextAttributes {
    QFont font;
    QColor foregroundColor; // invalid: none
    bool defaultParagraph = true;
    QList<qreal> tabStops; // points

    QTextCharFormat charFormat() const;
    // Tab positions in document units (pixels at 96 dpi, as our rich text).
    QTextBlockFormat blockFormat() const;
};

class ZaroPreferences : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaximumSearchHistory = 25;
    static constexpr int kMaximumBackups = 10;
    static constexpr int kNumberOfLabels = 7;

    // Over the given store (not owned; it must outlive this object).
    explicit ZaroPreferences(platform::UserDefaults& defaults);
    ~ZaroPreferences() override;

    // Over the standard user defaults, for the process.
    static ZaroPreferences& standardPreferences();

    platform::UserDefaults& userDefaults() const { return m_defaults; }

    // Pushes the stored values into the classes that hold them while the
    // program runs (stripes, PDF attachments, highlight colour), by the
    // signals below, in that order.
    void initPreferences();

    // --- Browsing ------------------------------------------------------------------------
    bool useTabs() const;
    // Nothing when unchanged; else stores and posts the tabs notification.
    void setUsesTabs(bool uses);
    bool sortingIgnoresUmlauts() const;
    void setSortingIgnoresUmlauts(bool ignores);
    int sorting() const;
    bool reverseSorting() const;
    void setSorting(int sorting, bool reverse);
    bool detailedIconView() const;
    void setDetailedIconView(bool detailed);
    // A square of the stored edge, truncated to a whole number.
    QSizeF thumbSizeForInfo(bool info) const;
    void setThumbSize(unsigned size, bool forInfo);
    int browserView() const;
    void setBrowserView(int view);
    bool retainView() const;
    void setRetainView(bool retain);
    bool browseInPlace() const;
    void setBrowseInPlace(bool browse);
    // These four redisplay the database windows when they change.
    bool colorizeIconsWithLabel() const;
    void setColorizeIconsWithLabel(bool colorize);
    bool colorizeInstances() const;
    void setColorizeInstances(bool colorize);
    bool highlightLinks() const;
    void setHighlightLinks(bool highlight);
    bool displayNumberOfChilds() const;
    void setDisplayNumberOfChilds(bool display);
    bool wideScreenSearch() const;
    void setWideScreenSearch(bool wide);
    bool hidesGroupsPanel() const;
    // Stores and always posts the groups-panel notification.
    void setHidesGroupsPanel(bool hides);
    bool usesStripes() const;
    void setUsesStripes(bool uses);
    // Switches the striped lists of the program (stripesDidChange).
    void initStripes(bool uses);
    int startupMode() const;
    void setStartupMode(int mode);
    // The web views' cookies are deleted when the program ends.
    bool deleteCookiesOnQuit() const;
    void setDeleteCookiesOnQuit(bool deletes);
    int highlightColor() const;
    // Stores the tag and hands its colour to the text views.
    void setHighlightColor(int tag);
    bool shouldOpenPastedContent() const;
    void setShouldOpenPastedContent(bool open);

    // --- Editing -------------------------------------------------------------------------
    QString wikiTemplate() const;
    // A null template is stored as the empty string.
    void setWikiTemplate(const QString& text);
    bool openCreatedLinks() const;
    void setOpenCreatedLinks(bool open);
    // These three drop the databases' wiki strings when they change.
    bool dontLinkToGroups() const;
    void setDontLinkToGroups(bool dont);
    bool onlyMashedWords() const;
    void setOnlyMashedWords(bool only);
    bool automaticWikiLinks() const;
    void setAutomaticWikiLinks(bool automatic);
    void didChangeWikiSettings();
    bool displayPDFDocuments() const;
    // Switches the text attachments first, then stores.
    void setDisplayPDFDocuments(bool display);
    bool checkSpelling() const;
    void setCheckSpelling(bool check);
    bool usesSmartQuotes() const;
    void setUsesSmartQuotes(bool uses);
    bool textRulerVisible() const;
    void setTextRulerVisible(bool visible);
    int rulerUnits() const;
    void setRulerUnits(int units);
    bool summarizeParagraphs() const;
    void setSummarizeParagraphs(bool summarize);
    // Not clamped on reading.
    double fullScreenTextWidth() const;
    // Stored within 0.1 to 1.0.
    void setFullScreenTextWidth(double width);
    // 99 to 101 read and store as 100.
    double scalePercentForType(int type) const;
    // The value stored.
    double setScalePercent(double percent, int forType);
    static QString scalePercentKey(int type);

    // --- Import and backups --------------------------------------------------------------
    bool shouldSelectNewNotes() const;
    void setShouldSelectNewNotes(bool select);
    // 0 when 0 is stored, else 2.
    int destinationMode() const;
    void setDestinationMode(int mode);
    int filenameMode() const;
    void setFilenameMode(int mode);
    qint64 whatFiles() const;
    void setWhatFiles(qint64 mask);
    int encoding() const;
    void setEncoding(int encoding);
    // Megabytes of a file's text the import indexes, 1 to 1024 (64); the rest
    // of a larger file is kept in its file only.
    int indexedTextLimit() const;
    // 0 to 10.
    int numberOfBackups() const;
    // Anything above 10 read as unsigned (negative numbers too) stores 10.
    void setNumberOfBackups(int count);
    int numberOfArchivedBackups() const;
    int backupMode() const;
    void setBackupMode(int mode);
    bool autoclassifyNotes() const { return false; }
    void setAutoclassifyNotes(bool) {}

    // --- Media ---------------------------------------------------------------------------
    bool PDFThumbs() const;
    void setPDFThumbs(bool make);
    bool imageThumbs() const;
    void setImageThumbs(bool make);
    bool webArchiveThumbs() const;
    void setWebArchiveThumbs(bool make);
    bool QuickTimeThumbs() const;
    void setQuickTimeThumbs(bool make);
    bool otherThumbs() const;
    void setOtherThumbs(bool make);
    bool QuickTimePlay() const;
    void setQuickTimePlay(bool play);
    bool QuickTimeLoop() const;
    void setQuickTimeLoop(bool loop);
    // 3 and 4 read and store as 2.
    int imageZoom() const;
    void setImageZoom(int zoom);
    bool PDFThumbnailViewVisible() const;
    void setPDFThumbnailViewVisible(bool visible);
    int PDFThumbnailViewWidth() const;
    void setPDFThumbnailViewWidth(int width);
    bool autoScalesPDF() const;
    void setAutoScalesPDF(bool scales);
    int PDFDisplayMode() const;
    void setPDFDisplayMode(int mode);
    bool displaysAsBook() const;
    void setDisplaysAsBook(bool asBook);
    bool displaysPageBreaks() const;
    void setDisplaysPageBreaks(bool displays);

    // --- Windows -------------------------------------------------------------------------
    bool floatingWindows() const { return false; }
    void setFloatingWindows(bool) {}
    // Normal windows: no flags beyond a window's own.
    Qt::WindowFlags floatingWindowLevel() const { return Qt::Widget; }

    // --- Search history ------------------------------------------------------------------
    // Newest first, at most 25.
    QStringList searchHistory() const;
    // Blank strings are ignored; equal entries (ignoring case) go.
    void addStringToSearchHistory(const QString& string);
    void clearHistory();

    // --- Labels --------------------------------------------------------------------------
    // "--" outside 1 to 7.
    QString labelDescription(int label);
    // Invalid outside 1 to 7.
    QColor labelColor(int label);
    // Eight names; index 0 is "--".
    QStringList labels();
    // The first label 1 to 7 with that colour, else 0.
    int labelForColor(const QColor& color);
    int labelForDescription(const QString& description);
    // Stores what differs from the current values; both caches take the new
    // values. Anything stored rebuilds the label menu and redisplays the
    // database windows.
    void setLabel(int label, const QString& description, const QColor& color);
    // 0 red, 1 green, 2 blue, 3 yellow, 4 orange, 5 purple, 6 magenta; else
    // invalid.
    static QColor highlightColorForTag(int tag);

    // --- Colours -------------------------------------------------------------------------
    QColor QuickTimeBackgroundColor() const;
    void setQuickTimeBackgroundColor(const QColor& color);
    QColor PDFBackgroundColor() const;
    void setPDFBackgroundColor(const QColor& color);
    QColor imageBackgroundColor() const;
    void setImageBackgroundColor(const QColor& color);
    QColor plainForegroundColor() const;
    QColor plainBackgroundColor() const;
    // Each colour is stored only when valid.
    void setPlainForegroundColor(const QColor& foreground, const QColor& backgroundColor);
    QColor plainScreenBackgroundColor() const;
    void setPlainScreenBackgroundColor(const QColor& color);
    QColor plainScreenForegroundColor() const;
    void setPlainScreenForegroundColor(const QColor& color);

    // --- Fonts ---------------------------------------------------------------------------
    // The font under a name key and a size key (null: the default size).
    QFont fontWithName(const QString& nameKey, const QString& sizeKey, qreal defaultSize,
                       const QFont& defaultFont) const;
    void setFont(const QFont& font, const QString& nameKey, const QString& sizeKey);
    QFont plainFont() const;
    void setPlainFont(const QFont& font);
    QFont richFont() const;
    void setRichFont(const QFont& font);
    // The rich font's family at size.
    QFont richFontOfSize(qreal size) const;
    QFont plainScreenFont() const;
    void setPlainScreenFont(const QFont& font);
    QFont columnFont() const;
    // Whole points, 8 to 24; posts the fonts notification.
    void setColumnFont(const QFont& font);
    QFont listFont() const;
    void setListFont(const QFont& font);
    // The point size the column and list fonts take for a font of size.
    static int listFontPointSize(qreal size);

    // --- Default text attributes ---------------------------------------------------------
    // Rich: the rich font and twelve tab stops of one unit each (1 cm where
    // the measurement units are centimetres, else half an inch), the stops
    // fixed at the first call. Plain: the plain font and colour.
    TextAttributes defaultTextAttributes(bool rich);
    // The plain font (bold for a header) and a tab stop every 144 points
    // for each column after the first.
    TextAttributes defaultSheetAttributes(bool header, unsigned columns) const;
    // "AppleMeasurementUnits" when stored, else the locale's measurement system.
    bool usesCentimeters() const;

signals:
    void tabbedBrowsingDidChange();
    void hidesGroupsPanelDidChange();
    void fontsDidChange();
    // The database windows should draw again (records look different).
    void windowsNeedDisplay();
    // The databases' wiki strings must be built again.
    void wikiSettingsDidChange();
    void stripesDidChange(bool uses);
    void highlightColorDidChange(const QColor& color);
    void displayPDFDocumentsDidChange(bool display);
    // The label menu must be rebuilt.
    void labelsDidChange();

private:
    bool flag(const QString& key, bool def) const;
    int integer(const QString& key, int def) const;
    double real(const QString& key, double def) const;
    void setFlagRedisplaying(const QString& key, bool value, bool def);
    void setFlagChangingWiki(const QString& key, bool value, bool def);
    QColor color(const QString& key, const QColor& def) const;
    void storeColor(const QColor& color, const QString& key);
    void setListLikeFont(const QFont& font, const QString& nameKey, const QString& sizeKey);

    platform::UserDefaults& m_defaults;
    std::array<std::optional<QString>, 8> m_labelNames;
    std::array<std::optional<QColor>, 8> m_labelColors;
    std::optional<QList<qreal>> m_richTabStops;
};

// The answers the preferences window asks of the program.
namespace PreferencesPanel {
inline const QString kVendorPrefix = QStringLiteral("kelvaro");
// The panes in order; the backup pane's place stays empty (none is delivered).
QStringList orderedIdentifiers();
// Panes not in the list are not shown.
inline bool useUnknownIdentifiers() { return false; }
inline int fixedFrameWidth() { return 620; }
} // namespace PreferencesPanel
