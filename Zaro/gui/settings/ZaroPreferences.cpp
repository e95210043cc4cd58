/*
 * Gives typed access to the program's settings in the user defaults and announces the changes that
 * views must follow. Most getters read the store at once, with a default for a missing key, while
 * label names, label colours and the rich-text tab stops are kept in members after their first
 * use. Setters write to the store, and some also emit a signal or post a notification so that open
 * windows catch up. Key strings and defaults are the stored format: renaming a key drops the
 * user's value, and a new default changes what users without a stored value see. Fonts, colours
 * and scales are checked or limited here, so callers needn't repeat it.
 */
#include "Zaro/gui/settings/ZaroPreferences.h"

#include "Classes/text/StringFinding.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/gui/StringTables.h"
#include "platform/gui/WindowSettings.h"

#include <QtCore/QLocale>
#include <QtGui/QFontDatabase>
#include <QtGui/QTextOption>

#include <cmath>

namespace {

// Stands for "no label": labelDescription() gives it for a number out of range, and labels() puts
// it first, so that an index in that list is also the label number.
const QString kNoLabel = QStringLiteral("--");
const QString kSearchHistoryKey = QStringLiteral("SearchHistory");

// Document units per point (our rich text draws at 96 dpi).
constexpr qreal kUnitsPerPoint = 96.0 / 72.0;

QString localized(const QString& text)
{
    return platform::localizedStringInTable(nullptr, text);
}

// A size of zero or less keeps the system font's own size, since Qt refuses to set a point size
// that isn't positive.
QFont systemFontAt(QFontDatabase::SystemFont which, qreal size)
{
    QFont font = QFontDatabase::systemFont(which);
    if (size > 0) font.setPointSizeF(size);
    return font;
}

// Qt reports a point size of -1 for a font sized in pixels. The 9 points replace that, so the
// column and list fonts have a usable default size.
qreal smallFontSize()
{
    const QFont small = QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont);
    return small.pointSizeF() > 0 ? small.pointSizeF() : 9.0;
}

} // namespace

// An invalid foreground colour is left out of the format, so the text takes the colour of whatever
// draws it rather than a fixed one.
QTextCharFormat TextAttributes::charFormat() const
{
    QTextCharFormat format;
    format.setFont(font);
    if (foregroundColor.isValid()) format.setForeground(foregroundColor);
    return format;
}

// With defaultParagraph set, the result is an empty format and the tab stops are ignored.
// Otherwise the stops, held in points, are converted to document units: a stop at 36 points lands
// at 36 * 96 / 72 = 48.
QTextBlockFormat TextAttributes::blockFormat() const
{
    QTextBlockFormat format;
    if (defaultParagraph) return format;
    QList<QTextOption::Tab> tabs;
    for (qreal stop : tabStops) tabs << QTextOption::Tab(stop * kUnitsPerPoint, QTextOption::LeftTab);
    format.setTabPositions(tabs);
    return format;
}

ZaroPreferences::ZaroPreferences(platform::UserDefaults& defaults) : m_defaults(defaults) {}

ZaroPreferences::~ZaroPreferences() = default;

// The object is created on the first call and never deleted, so code that runs while other statics
// are destroyed at exit can still use it.
ZaroPreferences& ZaroPreferences::standardPreferences()
{
    static ZaroPreferences* shared =
        new ZaroPreferences(platform::UserDefaults::standardUserDefaults()); // for the process
    return *shared;
}

// Sends the current values out through the signals so that the interface starts in the stored
// state; receivers must be connected before this runs. The stripes are only announced, but the
// other two go through their setters, which also write the value read. With an empty store,
// HighlightColor is therefore stored as 3 and yellow is announced.
void ZaroPreferences::initPreferences()
{
    initStripes(usesStripes());
    setDisplayPDFDocuments(displayPDFDocuments());
    setHighlightColor(highlightColor());
}

// --- Typed reads ---------------------------------------------------------------------------

bool ZaroPreferences::flag(const QString& key, bool def) const
{
    return m_defaults.boolForKey(key, def);
}

// Reads 64 bits first, because a plain cast could turn a stored number into a different,
// valid-looking one: 4294967296 would become 0. A value that doesn't fit an int is logged and
// replaced by the default, and the store keeps it.
int ZaroPreferences::integer(const QString& key, int def) const
{
    const qint64 value = m_defaults.integerForKey(key, def);
    if (value < INT_MIN || value > INT_MAX) {
        platform::log(QStringLiteral("Setting %1 out of range: %2").arg(key).arg(value));
        return def;
    }
    return int(value);
}

// NaN and infinity give the default, so callers can do arithmetic and comparisons on the result.
// Ranges are left to the callers.
double ZaroPreferences::real(const QString& key, double def) const
{
    const double value = m_defaults.doubleForKey(key, def);
    return std::isfinite(value) ? value : def;
}

// The default passed in must be the one the matching getter uses, because the comparison decides
// whether anything happens. For a flag that defaults to true, setting true on an empty store
// writes nothing and redraws nothing; with false passed here instead, it would do both.
void ZaroPreferences::setFlagRedisplaying(const QString& key, bool value, bool def)
{
    if (flag(key, def) == value) return;
    m_defaults.setBool(value, key);
    emit windowsNeedDisplay();
}

// Works like setFlagRedisplaying(), with the same need for a matching default, but announces a
// change of the wiki settings. An unchanged value is dropped so that listeners aren't made to
// react for nothing.
void ZaroPreferences::setFlagChangingWiki(const QString& key, bool value, bool def)
{
    if (flag(key, def) == value) return;
    m_defaults.setBool(value, key);
    didChangeWikiSettings();
}

// --- Browsing ------------------------------------------------------------------------------

bool ZaroPreferences::useTabs() const
{
    return flag(QStringLiteral("UseTabs"), true);
}

// The value is stored before either announcement, so a listener that calls useTabs() gets the new
// state. The change goes out twice, as a Qt signal and through the notification center, and a
// listener connected to both hears of it twice.
void ZaroPreferences::setUsesTabs(bool uses)
{
    if (useTabs() == uses) return;
    m_defaults.setBool(uses, QStringLiteral("UseTabs"));
    emit tabbedBrowsingDidChange();
    platform::NotificationCenter::defaultCenter().postNotificationName(
        kTabbedBrowsingDidChangeNotification);
}

bool ZaroPreferences::sortingIgnoresUmlauts() const
{
    return flag(QStringLiteral("SortingIgnoresUmlauts"), true);
}
void ZaroPreferences::setSortingIgnoresUmlauts(bool ignores)
{
    m_defaults.setBool(ignores, QStringLiteral("SortingIgnoresUmlauts"));
}
int ZaroPreferences::sorting() const
{
    return integer(QStringLiteral("Sorting"), 0);
}
bool ZaroPreferences::reverseSorting() const
{
    return flag(QStringLiteral("ReverseSorting"), false);
}
// The sort key and its direction are stored as a pair and nothing is announced, so the caller has
// to sort its own view again.
void ZaroPreferences::setSorting(int sorting, bool reverse)
{
    m_defaults.setInteger(sorting, QStringLiteral("Sorting"));
    m_defaults.setBool(reverse, QStringLiteral("ReverseSorting"));
}
bool ZaroPreferences::detailedIconView() const
{
    return flag(QStringLiteral("DetailedIconView"), false);
}
void ZaroPreferences::setDetailedIconView(bool detailed)
{
    m_defaults.setBool(detailed, QStringLiteral("DetailedIconView"));
}

// The size is stored as a real number but used as a whole, square edge: 128.7 gives 128 by 128.
// Zero or a negative value gives an empty size, and the upper bound keeps the edge within what an
// unsigned number can hold.
QSizeF ZaroPreferences::thumbSizeForInfo(bool info) const
{
    const double stored =
        real(info ? QStringLiteral("ThumbInfoSize") : QStringLiteral("ThumbSize"), 128.0);
    // Truncated to a whole, unsigned number.
    const double edge = stored > 0 ? std::trunc(std::min(stored, double(UINT_MAX))) : 0.0;
    return QSizeF(edge, edge);
}
void ZaroPreferences::setThumbSize(unsigned size, bool forInfo)
{
    m_defaults.setDouble(size, forInfo ? QStringLiteral("ThumbInfoSize")
                                       : QStringLiteral("ThumbSize"));
}
int ZaroPreferences::browserView() const
{
    return integer(QStringLiteral("BrowserView"), 5);
}
void ZaroPreferences::setBrowserView(int view)
{
    m_defaults.setInteger(view, QStringLiteral("BrowserView"));
}
bool ZaroPreferences::retainView() const
{
    return flag(QStringLiteral("RetainView"), false);
}
void ZaroPreferences::setRetainView(bool retain)
{
    m_defaults.setBool(retain, QStringLiteral("RetainView"));
}
bool ZaroPreferences::browseInPlace() const
{
    return flag(QStringLiteral("BrowseInPlace"), false);
}
void ZaroPreferences::setBrowseInPlace(bool browse)
{
    m_defaults.setBool(browse, QStringLiteral("BrowseInPlace"));
}
bool ZaroPreferences::colorizeIconsWithLabel() const
{
    return flag(QStringLiteral("ColorizeIconsWithLabel"), false);
}
void ZaroPreferences::setColorizeIconsWithLabel(bool colorize)
{
    setFlagRedisplaying(QStringLiteral("ColorizeIconsWithLabel"), colorize, false);
}
bool ZaroPreferences::colorizeInstances() const
{
    return flag(QStringLiteral("ColorizeInstancesPrefs"), false);
}
void ZaroPreferences::setColorizeInstances(bool colorize)
{
    setFlagRedisplaying(QStringLiteral("ColorizeInstancesPrefs"), colorize, false);
}
bool ZaroPreferences::highlightLinks() const
{
    return flag(QStringLiteral("HighlightLinksPrefs"), true);
}
void ZaroPreferences::setHighlightLinks(bool highlight)
{
    setFlagRedisplaying(QStringLiteral("HighlightLinksPrefs"), highlight, true);
}
bool ZaroPreferences::displayNumberOfChilds() const
{
    return flag(QStringLiteral("DisplayNumberOfChildsPref"), true);
}
void ZaroPreferences::setDisplayNumberOfChilds(bool display)
{
    setFlagRedisplaying(QStringLiteral("DisplayNumberOfChildsPref"), display, true);
}
bool ZaroPreferences::wideScreenSearch() const
{
    return flag(QStringLiteral("WideScreenSearchPref"), false);
}
void ZaroPreferences::setWideScreenSearch(bool wide)
{
    m_defaults.setBool(wide, QStringLiteral("WideScreenSearchPref"));
}
bool ZaroPreferences::hidesGroupsPanel() const
{
    return flag(QStringLiteral("HidesGroupsPanelPref"), false);
}
// Unlike setUsesTabs(), this announces even when the value is the same as before, so listeners
// must cope with a repeated state.
void ZaroPreferences::setHidesGroupsPanel(bool hides)
{
    m_defaults.setBool(hides, QStringLiteral("HidesGroupsPanelPref"));
    emit hidesGroupsPanelDidChange();
    platform::NotificationCenter::defaultCenter().postNotificationName(
        kHidesGroupsPanelDidChangeNotification);
}
bool ZaroPreferences::usesStripes() const
{
    return flag(QStringLiteral("StripesPref"), false);
}
void ZaroPreferences::setUsesStripes(bool uses)
{
    m_defaults.setBool(uses, QStringLiteral("StripesPref"));
    initStripes(uses);
}
// Announces without storing. That lets initPreferences() send the stored state at the start, while
// setUsesStripes() stores first and then calls this.
void ZaroPreferences::initStripes(bool uses)
{
    emit stripesDidChange(uses);
}
int ZaroPreferences::startupMode() const
{
    return integer(QStringLiteral("StartupPref"), 1);
}
void ZaroPreferences::setStartupMode(int mode)
{
    m_defaults.setInteger(mode, QStringLiteral("StartupPref"));
}
bool ZaroPreferences::deleteCookiesOnQuit() const
{
    return m_defaults.boolForKey(QStringLiteral("DeleteCookiesOnQuit"), false);
}
void ZaroPreferences::setDeleteCookiesOnQuit(bool deletes)
{
    m_defaults.setBool(deletes, QStringLiteral("DeleteCookiesOnQuit"));
}
int ZaroPreferences::highlightColor() const
{
    return integer(QStringLiteral("HighlightColor"), 3);
}
// The tag is stored as given. A tag outside 0 to 6 has no colour in highlightColorForTag(), so the
// signal then carries an invalid QColor and receivers must be ready for that.
void ZaroPreferences::setHighlightColor(int tag)
{
    m_defaults.setInteger(tag, QStringLiteral("HighlightColor"));
    emit highlightColorDidChange(highlightColorForTag(tag));
}
bool ZaroPreferences::shouldOpenPastedContent() const
{
    return flag(QStringLiteral("OpenPasted"), true);
}
void ZaroPreferences::setShouldOpenPastedContent(bool open)
{
    m_defaults.setBool(open, QStringLiteral("OpenPasted"));
}

// --- Editing -------------------------------------------------------------------------------

QString ZaroPreferences::wikiTemplate() const
{
    // The default is translated at each read, so it follows the language until a template is
    // stored. The %@ is returned as it stands; nothing here fills it in.
    return m_defaults.stringForKey(QStringLiteral("WikiTemplate"), localized(QStringLiteral("Write about %@ here!")));
}
void ZaroPreferences::setWikiTemplate(const QString& text)
{
    m_defaults.setObject(text.isNull() ? QStringLiteral("") : text, QStringLiteral("WikiTemplate"));
}
bool ZaroPreferences::openCreatedLinks() const
{
    return flag(QStringLiteral("OpenCreatedLinks"), true);
}
void ZaroPreferences::setOpenCreatedLinks(bool open)
{
    m_defaults.setBool(open, QStringLiteral("OpenCreatedLinks"));
}
bool ZaroPreferences::dontLinkToGroups() const
{
    return flag(QStringLiteral("DontLinkToGroups"), true);
}
void ZaroPreferences::setDontLinkToGroups(bool dont)
{
    setFlagChangingWiki(QStringLiteral("DontLinkToGroups"), dont, true);
}
bool ZaroPreferences::onlyMashedWords() const
{
    return flag(QStringLiteral("OnlyMashedWords"), false);
}
void ZaroPreferences::setOnlyMashedWords(bool only)
{
    setFlagChangingWiki(QStringLiteral("OnlyMashedWords"), only, false);
}
bool ZaroPreferences::automaticWikiLinks() const
{
    return flag(QStringLiteral("AutomaticWikiLinks"), false);
}
void ZaroPreferences::setAutomaticWikiLinks(bool automatic)
{
    setFlagChangingWiki(QStringLiteral("AutomaticWikiLinks"), automatic, false);
}
void ZaroPreferences::didChangeWikiSettings()
{
    emit wikiSettingsDidChange();
}
bool ZaroPreferences::displayPDFDocuments() const
{
    return flag(QStringLiteral("DisplayPDFinRTF"), false);
}
// The signal goes out before the value is stored. A directly connected slot must use the signal's
// argument, because displayPDFDocuments() still returns the previous value at that moment.
void ZaroPreferences::setDisplayPDFDocuments(bool display)
{
    emit displayPDFDocumentsDidChange(display);
    m_defaults.setBool(display, QStringLiteral("DisplayPDFinRTF"));
}
bool ZaroPreferences::checkSpelling() const
{
    return flag(QStringLiteral("CheckSpellingPref"), false);
}
void ZaroPreferences::setCheckSpelling(bool check)
{
    m_defaults.setBool(check, QStringLiteral("CheckSpellingPref"));
}
bool ZaroPreferences::usesSmartQuotes() const
{
    return flag(QStringLiteral("SmartQuotesPref"), false);
}
void ZaroPreferences::setUsesSmartQuotes(bool uses)
{
    m_defaults.setBool(uses, QStringLiteral("SmartQuotesPref"));
}
bool ZaroPreferences::textRulerVisible() const
{
    return flag(QStringLiteral("TextRulerVisiblePref"), false);
}
void ZaroPreferences::setTextRulerVisible(bool visible)
{
    m_defaults.setBool(visible, QStringLiteral("TextRulerVisiblePref"));
}
int ZaroPreferences::rulerUnits() const
{
    return integer(QStringLiteral("RulerUnitsPref"), 1);
}
void ZaroPreferences::setRulerUnits(int units)
{
    m_defaults.setInteger(units, QStringLiteral("RulerUnitsPref"));
}
bool ZaroPreferences::summarizeParagraphs() const
{
    return flag(QStringLiteral("SummarizeParagraphsPref"), true);
}
void ZaroPreferences::setSummarizeParagraphs(bool summarize)
{
    m_defaults.setBool(summarize, QStringLiteral("SummarizeParagraphsPref"));
}
double ZaroPreferences::fullScreenTextWidth() const
{
    return real(QStringLiteral("FullScreenTextWidth"), 1.0);
}
// The width is a fraction, kept between a tenth and the whole: 0.05 is stored as 0.1 and 1.5 as
// 1.0. NaN has to be turned away first, because it fails every comparison and std::clamp would
// pass it through.
void ZaroPreferences::setFullScreenTextWidth(double width)
{
    if (!std::isfinite(width)) return;
    m_defaults.setDouble(std::clamp(width, 0.1, 1.0), QStringLiteral("FullScreenTextWidth"));
}

namespace {
// Pulls a scale that is nearly 100 percent to exactly 100, both ends included: 99.4 and 101 become
// 100, while 98.9 stays. NaN passes through unchanged, so setScalePercent() checks for it
// afterwards.
double snappedScale(double v)
{
    return v >= 99.0 && v <= 101.0 ? 100.0 : v;
}
} // namespace

// Each type number has its own stored scale: type 2 uses the key ScalePercentPref2. The numbers
// are part of the stored format, so changing them would swap or lose users' scales.
QString ZaroPreferences::scalePercentKey(int type)
{
    return QStringLiteral("ScalePercentPref%1").arg(type);
}
double ZaroPreferences::scalePercentForType(int type) const
{
    return snappedScale(real(scalePercentKey(type), 100.0));
}
// Returns the scale now in force, which may differ from the one asked for: 100.6 stores and
// returns 100. A NaN or infinite percent stores nothing and returns the scale already held, so the
// caller can apply the result either way.
double ZaroPreferences::setScalePercent(double percent, int forType)
{
    const double value = snappedScale(percent);
    if (!std::isfinite(value)) return scalePercentForType(forType);
    m_defaults.setDouble(value, scalePercentKey(forType));
    return value;
}

// --- Import and backups ----------------------------------------------------------------------

bool ZaroPreferences::shouldSelectNewNotes() const
{
    return flag(QStringLiteral("SelectNotes"), false);
}
void ZaroPreferences::setShouldSelectNewNotes(bool select)
{
    m_defaults.setBool(select, QStringLiteral("SelectNotes"));
}
// Only 0 and 2 ever come out. A stored 1, or any other number, reads as 2, so callers need to
// handle just two cases.
int ZaroPreferences::destinationMode() const
{
    return integer(QStringLiteral("DefaultDestination"), 2) == 0 ? 0 : 2;
}
void ZaroPreferences::setDestinationMode(int mode)
{
    m_defaults.setInteger(mode, QStringLiteral("DefaultDestination"));
}
int ZaroPreferences::filenameMode() const
{
    return integer(QStringLiteral("FilenameMode"), 0);
}
void ZaroPreferences::setFilenameMode(int mode)
{
    m_defaults.setInteger(mode, QStringLiteral("FilenameMode"));
}
// Read straight from the store as 64 bits, without the int range check of integer(), so high bits
// of the mask survive. The default is 2^23 - 1, which has the lowest 23 bits set.
qint64 ZaroPreferences::whatFiles() const
{
    return m_defaults.integerForKey(QStringLiteral("WhatFilesPref"), 8388607);
}
void ZaroPreferences::setWhatFiles(qint64 mask)
{
    m_defaults.setInteger(mask, QStringLiteral("WhatFilesPref"));
}
int ZaroPreferences::encoding() const
{
    return integer(QStringLiteral("EncodingPref"), -1);
}
void ZaroPreferences::setEncoding(int encoding)
{
    m_defaults.setInteger(encoding, QStringLiteral("EncodingPref"));
}
// Limited at the read, so a number put into the store by other means is covered too: 0 reads as 1
// and 5000 as 1024.
int ZaroPreferences::indexedTextLimit() const
{
    return std::clamp(integer(QStringLiteral("IndexedTextLimitPref"), 64), 1, 1024);
}
int ZaroPreferences::numberOfBackups() const
{
    return std::clamp(integer(QStringLiteral("NumberOfBackups"), 3), 0, kMaximumBackups);
}
// The comparison is unsigned, so a negative count becomes a very large number and is stored as
// kMaximumBackups, like one that is too high. Zero is kept as it is.
void ZaroPreferences::setNumberOfBackups(int count)
{
    const unsigned asUnsigned = unsigned(count);
    m_defaults.setInteger(asUnsigned > unsigned(kMaximumBackups) ? kMaximumBackups : count,
                          QStringLiteral("NumberOfBackups"));
}
// One of the backups isn't counted as archived: 3 backups give 2 archived ones, while 1 or 0 give
// none. The result can't be negative.
int ZaroPreferences::numberOfArchivedBackups() const
{
    const int count = numberOfBackups();
    return count >= 2 ? count - 1 : 0;
}
int ZaroPreferences::backupMode() const
{
    return integer(QStringLiteral("BackupMode"), 2);
}
void ZaroPreferences::setBackupMode(int mode)
{
    m_defaults.setInteger(mode, QStringLiteral("BackupMode"));
}

// --- Media ---------------------------------------------------------------------------------

bool ZaroPreferences::PDFThumbs() const
{
    return flag(QStringLiteral("PDFThumbsPref"), true);
}
void ZaroPreferences::setPDFThumbs(bool make)
{
    m_defaults.setBool(make, QStringLiteral("PDFThumbsPref"));
}
bool ZaroPreferences::imageThumbs() const
{
    return flag(QStringLiteral("ImageThumbsPref"), true);
}
void ZaroPreferences::setImageThumbs(bool make)
{
    m_defaults.setBool(make, QStringLiteral("ImageThumbsPref"));
}
bool ZaroPreferences::webArchiveThumbs() const
{
    return flag(QStringLiteral("WebArchiveThumbsPref"), true);
}
void ZaroPreferences::setWebArchiveThumbs(bool make)
{
    m_defaults.setBool(make, QStringLiteral("WebArchiveThumbsPref"));
}
bool ZaroPreferences::QuickTimeThumbs() const
{
    return flag(QStringLiteral("QuickTimeThumbsPref"), true);
}
void ZaroPreferences::setQuickTimeThumbs(bool make)
{
    m_defaults.setBool(make, QStringLiteral("QuickTimeThumbsPref"));
}
bool ZaroPreferences::otherThumbs() const
{
    return flag(QStringLiteral("OtherThumbsPref"), false);
}
void ZaroPreferences::setOtherThumbs(bool make)
{
    m_defaults.setBool(make, QStringLiteral("OtherThumbsPref"));
}
bool ZaroPreferences::QuickTimePlay() const
{
    return flag(QStringLiteral("QuickTimePlayPref"), false);
}
void ZaroPreferences::setQuickTimePlay(bool play)
{
    m_defaults.setBool(play, QStringLiteral("QuickTimePlayPref"));
}
bool ZaroPreferences::QuickTimeLoop() const
{
    return flag(QStringLiteral("QuickTimeLoopPref"), false);
}
void ZaroPreferences::setQuickTimeLoop(bool loop)
{
    m_defaults.setBool(loop, QStringLiteral("QuickTimeLoopPref"));
}

namespace {
// Zoom values 3 and 4 are treated as 2. This is applied at both the read and the write, so
// imageZoom() never returns them even if the store holds one.
int snappedZoom(int zoom)
{
    return zoom == 3 || zoom == 4 ? 2 : zoom;
}
} // namespace

int ZaroPreferences::imageZoom() const
{
    return snappedZoom(integer(QStringLiteral("ZoomPref"), 5));
}
void ZaroPreferences::setImageZoom(int zoom)
{
    m_defaults.setInteger(snappedZoom(zoom), QStringLiteral("ZoomPref"));
}
bool ZaroPreferences::PDFThumbnailViewVisible() const
{
    return flag(QStringLiteral("PDThumbnailViewVisible"), true);
}
void ZaroPreferences::setPDFThumbnailViewVisible(bool visible)
{
    m_defaults.setBool(visible, QStringLiteral("PDThumbnailViewVisible"));
}
int ZaroPreferences::PDFThumbnailViewWidth() const
{
    return integer(QStringLiteral("PDFThumbnailViewWidth"), 120);
}
void ZaroPreferences::setPDFThumbnailViewWidth(int width)
{
    m_defaults.setInteger(width, QStringLiteral("PDFThumbnailViewWidth"));
}
bool ZaroPreferences::autoScalesPDF() const
{
    return flag(QStringLiteral("AutoScalesPDF"), true);
}
void ZaroPreferences::setAutoScalesPDF(bool scales)
{
    m_defaults.setBool(scales, QStringLiteral("AutoScalesPDF"));
}
int ZaroPreferences::PDFDisplayMode() const
{
    return integer(QStringLiteral("PDFDisplayMode"), 1);
}
void ZaroPreferences::setPDFDisplayMode(int mode)
{
    m_defaults.setInteger(mode, QStringLiteral("PDFDisplayMode"));
}
bool ZaroPreferences::displaysAsBook() const
{
    return flag(QStringLiteral("DisplaysAsBook"), false);
}
void ZaroPreferences::setDisplaysAsBook(bool asBook)
{
    m_defaults.setBool(asBook, QStringLiteral("DisplaysAsBook"));
}
bool ZaroPreferences::displaysPageBreaks() const
{
    return flag(QStringLiteral("DisplaysPageBreaks"), true);
}
void ZaroPreferences::setDisplaysPageBreaks(bool displays)
{
    m_defaults.setBool(displays, QStringLiteral("DisplaysPageBreaks"));
}

// --- Search history ------------------------------------------------------------------------

QStringList ZaroPreferences::searchHistory() const
{
    return platform::stringArrayForKey(kSearchHistoryKey, QStringList(), &m_defaults);
}

// Puts the newest search first and keeps one entry for each text, ignoring case. With [birds, Foo]
// stored, adding "foo" gives [foo, birds], so the latest spelling wins. Null or blank text is
// ignored.
void ZaroPreferences::addStringToSearchHistory(const QString& string)
{
    if (string.isNull() || varno::isWhiteString(string)) return;
    // With nothing stored yet there is nothing to merge, so the list starts with this one entry.
    if (m_defaults.objectForKey(kSearchHistoryKey).isNull()) {
        platform::setStringArray({string}, kSearchHistoryKey, &m_defaults);
        return;
    }
    QStringList history = searchHistory();
    history.removeIf([&](const QString& entry) {
        return entry.compare(string, Qt::CaseInsensitive) == 0;
    });
    // Trims to one below the limit because the new entry is added just after; the oldest searches
    // at the end are dropped and the stored list never exceeds kMaximumSearchHistory.
    if (history.size() > kMaximumSearchHistory - 1) history.resize(kMaximumSearchHistory - 1);
    history.prepend(string);
    platform::setStringArray(history, kSearchHistoryKey, &m_defaults);
}

// Removes the key rather than storing an empty list, so the next addStringToSearchHistory() starts
// afresh.
void ZaroPreferences::clearHistory()
{
    m_defaults.removeObjectForKey(kSearchHistoryKey);
}

// --- Labels --------------------------------------------------------------------------------

QColor ZaroPreferences::highlightColorForTag(int tag)
{
    switch (tag) {
    case 0: return QColor(255, 0, 0);     // red
    case 1: return QColor(0, 255, 0);     // green
    case 2: return QColor(0, 0, 255);     // blue
    case 3: return QColor(255, 255, 0);   // yellow
    case 4: return QColor(255, 128, 0);   // orange
    case 5: return QColor(128, 0, 128);   // purple
    case 6: return QColor(255, 0, 255);   // magenta
    default: return QColor();
    }
}

// The name is read from the store once and then kept, so a later write to the store that bypasses
// setLabel() isn't noticed. The optional tells "not read yet" from a name that is empty. The label
// itself is the index, so slot 0 stays unused and the array needs kNumberOfLabels + 1 places.
// Without a stored name, label 1 shows the translation of "Label1".
QString ZaroPreferences::labelDescription(int label)
{
    if (label < 1 || label > kNumberOfLabels) return kNoLabel;
    std::optional<QString>& cached = m_labelNames[size_t(label)];
    if (!cached) {
        const QString def = localized(QStringLiteral("Label%1").arg(label));
        cached = m_defaults.stringForKey(QStringLiteral("LabelDescription-%1").arg(label), def);
    }
    return *cached;
}

// Cached in the same way as the names. Without a stored colour the label takes the one of the tag
// below it: label 3 uses tag 2, which is blue. A number out of range gives an invalid colour.
QColor ZaroPreferences::labelColor(int label)
{
    if (label < 1 || label > kNumberOfLabels) return QColor();
    std::optional<QColor>& cached = m_labelColors[size_t(label)];
    if (!cached)
        cached = color(QStringLiteral("LabelColor-%1").arg(label), highlightColorForTag(label - 1));
    return *cached;
}

QStringList ZaroPreferences::labels()
{
    QStringList names{kNoLabel};
    for (int label = 1; label <= kNumberOfLabels; ++label) names << labelDescription(label);
    return names;
}

// Returns the lowest label with exactly this colour, or 0 for none. QColor also compares the
// colour model, so an HSV colour doesn't match an RGB one that looks the same.
int ZaroPreferences::labelForColor(const QColor& color)
{
    if (!color.isValid()) return 0;
    for (int label = 1; label <= kNumberOfLabels; ++label)
        if (labelColor(label) == color) return label;
    return 0;
}

// The match is exact, including case, and the lowest number wins when two labels share a name.
// Empty text means no label, so a label with an empty name can't be found this way.
int ZaroPreferences::labelForDescription(const QString& description)
{
    if (description.isEmpty()) return 0;
    for (int label = 1; label <= kNumberOfLabels; ++label)
        if (labelDescription(label) == description) return label;
    return 0;
}

// Compares with the values in force, defaults included, and stores only what differs. A label
// saved with its default name therefore gets no entry and keeps following the translation. A
// number out of range is ignored.
void ZaroPreferences::setLabel(int label, const QString& description, const QColor& color)
{
    if (label < 1 || label > kNumberOfLabels) return;
    bool stored = false;
    if (description != labelDescription(label)) {
        m_defaults.setObject(description, QStringLiteral("LabelDescription-%1").arg(label));
        stored = true;
    }
    if (color != labelColor(label)) {
        storeColor(color, QStringLiteral("LabelColor-%1").arg(label));
        stored = true;
    }
    // The cache must be brought up to date before the signals below, since slots that ask for
    // names or colours are answered from it.
    m_labelNames[size_t(label)] = description;
    m_labelColors[size_t(label)] = color;
    // One pair of signals covers a change of name, colour or both; saving unchanged values causes
    // no redraw.
    if (stored) {
        emit labelsDidChange();
        emit windowsNeedDisplay();
    }
}

// --- Colours -------------------------------------------------------------------------------

QColor ZaroPreferences::color(const QString& key, const QColor& def) const
{
    return platform::colorForKey(key, def, &m_defaults);
}

// Storing an invalid colour means going back to the default: the key is removed, and color() then
// returns the default its caller gives.
void ZaroPreferences::storeColor(const QColor& color, const QString& key)
{
    if (color.isValid())
        platform::setColor(color, key, &m_defaults);
    else
        m_defaults.removeObjectForKey(key);
}

QColor ZaroPreferences::QuickTimeBackgroundColor() const
{
    return color(QStringLiteral("QuickTimeBackground"), Qt::black);
}
void ZaroPreferences::setQuickTimeBackgroundColor(const QColor& c)
{
    storeColor(c, QStringLiteral("QuickTimeBackground"));
}
QColor ZaroPreferences::PDFBackgroundColor() const
{
    return color(QStringLiteral("PDFBackground"), QColor(128, 128, 128));
}
void ZaroPreferences::setPDFBackgroundColor(const QColor& c)
{
    storeColor(c, QStringLiteral("PDFBackground"));
}
QColor ZaroPreferences::imageBackgroundColor() const
{
    return color(QStringLiteral("ImageBackground"), QColor(128, 128, 128));
}
void ZaroPreferences::setImageBackgroundColor(const QColor& c)
{
    storeColor(c, QStringLiteral("ImageBackground"));
}
QColor ZaroPreferences::plainForegroundColor() const
{
    return color(QStringLiteral("TextForeground"), Qt::black);
}
QColor ZaroPreferences::plainBackgroundColor() const
{
    return color(QStringLiteral("TextBackground"), Qt::white);
}
// Either colour may be left invalid to keep the stored one. The checks are needed because
// storeColor() would otherwise remove the key and bring back the default.
void ZaroPreferences::setPlainForegroundColor(const QColor& foreground, const QColor& backgroundColor)
{
    if (foreground.isValid()) storeColor(foreground, QStringLiteral("TextForeground"));
    if (backgroundColor.isValid()) storeColor(backgroundColor, QStringLiteral("TextBackground"));
}
QColor ZaroPreferences::plainScreenBackgroundColor() const
{
    return color(QStringLiteral("FullScreenBackgroundColor"), Qt::black);
}
void ZaroPreferences::setPlainScreenBackgroundColor(const QColor& c)
{
    storeColor(c, QStringLiteral("FullScreenBackgroundColor"));
}
QColor ZaroPreferences::plainScreenForegroundColor() const
{
    return color(QStringLiteral("FullScreenForegroundColor"), QColor(0, 255, 0));
}
void ZaroPreferences::setPlainScreenForegroundColor(const QColor& c)
{
    storeColor(c, QStringLiteral("FullScreenForegroundColor"));
}

// --- Fonts ---------------------------------------------------------------------------------

QFont ZaroPreferences::fontWithName(const QString& nameKey, const QString& sizeKey,
                                    qreal defaultSize, const QFont& defaultFont) const
{
    qreal size = defaultSize;
    if (!sizeKey.isEmpty()) {
        const double stored = real(sizeKey, defaultSize);
        if (stored > 0) size = stored;
    }
    const QString name = m_defaults.stringForKey(nameKey);
    if (name.isEmpty()) return defaultFont;
    QFont font(name);
    if (size > 0) font.setPointSizeF(size);
    return font;
}

// Only family and point size are kept, so bold, italic and other traits are lost. A font sized in
// pixels reports -1 points; that is stored, but fontWithName() ignores it and uses its default
// size.
void ZaroPreferences::setFont(const QFont& font, const QString& nameKey, const QString& sizeKey)
{
    m_defaults.setObject(font.family(), nameKey);
    if (!sizeKey.isEmpty()) m_defaults.setDouble(font.pointSizeF(), sizeKey);
}

// The two sizes serve different cases: 12 applies when a font name is stored without a usable
// size, 10 when no name is stored and the system font is used.
QFont ZaroPreferences::plainFont() const
{
    return fontWithName(QStringLiteral("TextFontName"), QStringLiteral("TextPointSize"), 12,
                        systemFontAt(QFontDatabase::GeneralFont, 10));
}
void ZaroPreferences::setPlainFont(const QFont& font)
{
    setFont(font, QStringLiteral("TextFontName"), QStringLiteral("TextPointSize"));
}
QFont ZaroPreferences::richFont() const
{
    QFont times(QStringLiteral("Times"));
    times.setPointSizeF(12);
    return fontWithName(QStringLiteral("RichFontName"), QStringLiteral("RichPointSize"), 12, times);
}
void ZaroPreferences::setRichFont(const QFont& font)
{
    setFont(font, QStringLiteral("RichFontName"), QStringLiteral("RichPointSize"));
}
// Gives the user's rich font at the size asked for, whatever size is stored. With a size of zero
// or less the font keeps Qt's default size.
QFont ZaroPreferences::richFontOfSize(qreal size) const
{
    QFont times(QStringLiteral("Times"));
    if (size > 0) times.setPointSizeF(size);
    return fontWithName(QStringLiteral("RichFontName"), QString(), size, times);
}
QFont ZaroPreferences::plainScreenFont() const
{
    return fontWithName(QStringLiteral("FullScreenFontName"), QStringLiteral("FullScreenPointSize"),
                        13, systemFontAt(QFontDatabase::GeneralFont, 13));
}
void ZaroPreferences::setPlainScreenFont(const QFont& font)
{
    setFont(font, QStringLiteral("FullScreenFontName"), QStringLiteral("FullScreenPointSize"));
}
// The default follows the system's smallest readable font and is worked out at each call, so it
// can change with the system until the user picks a font.
QFont ZaroPreferences::columnFont() const
{
    const qreal size = smallFontSize();
    return fontWithName(QStringLiteral("ColumnFontName"), QStringLiteral("ColumnPointSize"), size,
                        systemFontAt(QFontDatabase::GeneralFont, size));
}
void ZaroPreferences::setColumnFont(const QFont& font)
{
    setListLikeFont(font, QStringLiteral("ColumnFontName"), QStringLiteral("ColumnPointSize"));
}
QFont ZaroPreferences::listFont() const
{
    const qreal size = smallFontSize();
    return fontWithName(QStringLiteral("ListFontName"), QStringLiteral("ListPointSize"), size,
                        systemFontAt(QFontDatabase::GeneralFont, size));
}
void ZaroPreferences::setListFont(const QFont& font)
{
    setListLikeFont(font, QStringLiteral("ListFontName"), QStringLiteral("ListPointSize"));
}

// Cuts to whole points and holds them between 8 and 24: 12.8 gives 12, 30 gives 24 and 5 gives 8.
// A pixel-sized font (-1), NaN and infinity count as 0 and so give 8. The bound of 1000 keeps the
// conversion to int within range.
int ZaroPreferences::listFontPointSize(qreal size)
{
    const int whole = std::isfinite(size) && size > 0 ? int(std::min(size, 1000.0)) : 0;
    if (whole > 24) return 24;
    if (whole <= 7) return 8;
    return whole;
}

// Used for the column and list fonts, whose views must lay out again. Both values are stored
// before the signal and the notification, so a listener that reads the font gets the new one. The
// limited size is what is stored, not the size passed in.
void ZaroPreferences::setListLikeFont(const QFont& font, const QString& nameKey,
                                      const QString& sizeKey)
{
    m_defaults.setObject(font.family(), nameKey);
    m_defaults.setDouble(listFontPointSize(font.pointSizeF()), sizeKey);
    emit fontsDidChange();
    platform::NotificationCenter::defaultCenter().postNotificationName(kFontsDidChangeNotification);
}

// --- Default text attributes -----------------------------------------------------------------

bool ZaroPreferences::usesCentimeters() const
{
    // A stored text settles the question by itself, and any text but "Centimeters" means no.
    // Without one, the locale's measurement system decides.
    const QVariant stored = m_defaults.objectForKey(QStringLiteral("AppleMeasurementUnits"));
    if (stored.typeId() == QMetaType::QString)
        return stored.toString() == QLatin1String("Centimeters");
    return QLocale().measurementSystem() == QLocale::MetricSystem;
}

// Font and colours are read anew at each call, so new documents follow the settings; only the tab
// stops are kept. Rich text gets its own paragraph settings with those stops, while plain text
// gets the plain foreground colour.
TextAttributes ZaroPreferences::defaultTextAttributes(bool rich)
{
    TextAttributes attributes;
    if (rich) {
        if (!m_richTabStops) {
            // Built once: later changes of the units leave new rich text as it was.
            const qreal unit = usesCentimeters() ? 72.0 / 2.54 : 36.0;
            // Twelve stops in points: every centimetre (72 / 2.54, about 28.35) up to about 340,
            // or every 36 points, half an inch, up to 432.
            QList<qreal> stops;
            for (int i = 1; i <= 12; ++i) stops << i * unit;
            m_richTabStops = stops;
        }
        attributes.font = richFont();
        attributes.defaultParagraph = false;
        attributes.tabStops = *m_richTabStops;
    } else {
        attributes.font = plainFont();
        attributes.foregroundColor = plainForegroundColor();
    }
    return attributes;
}

// Tab stops separate the columns, so there is one fewer than columns: 3 columns give stops at 144
// and 288 points, and 0 or 1 give none. The bound of 4096 limits the list to 4095 stops however
// large the number passed in. A header differs only in its bold font.
TextAttributes ZaroPreferences::defaultSheetAttributes(bool header, unsigned columns) const
{
    TextAttributes attributes;
    attributes.font = plainFont();
    if (header) attributes.font.setBold(true);
    attributes.defaultParagraph = false;
    for (unsigned column = 1; column < columns && column < 4096; ++column)
        attributes.tabStops << qreal(column) * 144.0;
    return attributes;
}

// --- The preferences window ------------------------------------------------------------------

QStringList PreferencesPanel::orderedIdentifiers()
{
    QStringList ids;
    for (const char* suffix :
         {".general.prefPane", ".editing.prefPane", ".import.prefPane", ".zaro2.prefpane.TakeNote",
          ".media.prefPane", ".labels.prefPane", ".web.prefPane", ".backup.prefPane",
          ".update.prefPane"})
        ids << kVendorPrefix + QLatin1String(suffix);
    return ids;
}
