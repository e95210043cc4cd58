/*
 * Turns numeric column tags into the columns of one table or list, and works out their order,
 * widths, titles and sort highlight. A tag is looked up in a fixed catalogue or among the metadata
 * keys of KRecord, and showColumn builds the column from that entry and inserts it. Loading a set
 * runs from the setColumns functions through showColumn, setupFont and updateHeaderView to the
 * stored widths. A user's toggle goes through showColumnWithTag, which also saves the identifiers
 * under autosaveName. The width methods share _columns, visibleWidth and the limits in each
 * column, so visibleWidth should be current before they run.
 */
#include "Zaro/browser/ColumnSets.h"

#include "Zaro/record/KRecord.h"
#include "platform/Localization.h"
#include "platform/UserDefaults.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QLocale>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetricsF>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>

#include <algorithm>
#include <cmath>

namespace {

// Not a real width: showColumn replaces it with the measured width of a short date and time, so it
// must stay negative to differ from the widths that are given outright.
constexpr int kDateWidth = -1;
// Tag 63 is metadata key 0, while sort mode 64 is the same key. Converting a sort mode to a tag
// therefore subtracts one, as setColumns does.
constexpr int kFirstMetadataTag = 63;
constexpr double kResizableMin = 60, kResizableMax = 1000;
constexpr double kDateMin = 60, kDateMax = 240;

struct Fixed {
    const char* identifier;
    int width;
    bool resizable;
    bool editableColumn;
    Qt::Alignment alignment;
};

// The position in this array is the tag, so "creation" is 0 and "location" is 13. Inserting or
// reordering rows changes what the tags passed by callers mean; saved sets hold identifiers and
// don't depend on it.
const Fixed kCatalogue[] = {
    {"creation", kDateWidth, false, false, Qt::AlignRight},
    {"modification", kDateWidth, false, false, Qt::AlignRight},
    {"kind", 80, false, false, Qt::AlignHCenter},
    {"label", 90, false, false, Qt::AlignHCenter},
    {"size", 65, false, false, Qt::AlignRight},
    {"wordcount", 60, false, false, Qt::AlignRight},
    {"url", 80, true, true, Qt::AlignLeft},
    {"path", 100, true, false, Qt::AlignLeft},
    {"comment", 100, true, true, Qt::AlignLeft},
    {"addition", kDateWidth, false, false, Qt::AlignRight},
    {"width_height", 90, false, false, Qt::AlignRight},
    {"duration", 60, false, false, Qt::AlignRight},
    {"flags", 20, false, false, Qt::AlignRight},
    {"location", kDateWidth, true, false, Qt::AlignLeft},
};
constexpr int kCatalogueCount = int(sizeof kCatalogue / sizeof kCatalogue[0]);

// Indexed directly by sort mode, 0 for "title" up to 16 for "duration". Mode 7 is empty on purpose
// of the lookup: it yields no identifier, so no column is highlighted.
const char* const kSortModes[] = {
    "title",  "kind",    "size",      "creation",     "modification", "url",
    "signal", "",        "wordcount", "state",        "location",     "path",
    "label",  "comment", "addition",  "width_height", "duration",
};

// The English titles of the catalogue's columns; others show their identifier.
QString englishTitle(const QString& identifier)
{
    static const QHash<QString, QString> titles{
        {"creation", "Created"},
        {"modification", "Modified"},
        {"kind", "Kind"},
        {"label", "Label"},
        {"size", "Size"},
        {"wordcount", "Words"},
        {"url", "URL"},
        {"path", "Path"},
        {"comment", "Comment"},
        {"addition", "Added"},
        {"width_height", "Dimensions"},
        {"duration", "Duration"},
        {"location", "Location"},
        {"flags", "Flags"},
        {"title", "Name"},
        {"state", "State"},
    };
    return titles.value(identifier, identifier);
}

// "location" shares the date width in the catalogue but is not a date: it keeps a text cell, and
// setupFont does not fix its width.
bool isDateColumn(const QString& identifier)
{
    return identifier == u"creation" || identifier == u"modification" || identifier == u"addition";
}

QFont smallSystemFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(11);
    return font;
}

} // namespace

// Modes 0 to 16 come from the table and 64 + i is metadata key i, so 66 gives key 2. Negative
// modes and 17 to 63 give an empty string, which updateColumnIndicator takes as nothing to
// highlight.
QString columnIdentifierForSorting(int sorting, SortModeTable table)
{
    if (sorting >= 0 && sorting <= 16) {
        if (sorting == 6 && table == SortModeTable::Results) return QString();
        return QString::fromLatin1(kSortModes[sorting]);
    }
    if (sorting >= 64) return KRecord::keyAtIndex(unsigned(sorting - 64));
    return QString();
}

ColumnSet::ColumnSet(Kind kind) : _kind(kind)
{
    listFont = smallSystemFont();
}

std::optional<ColumnCatalogueEntry> ColumnSet::catalogueEntry(int tag)
{
    ColumnCatalogueEntry entry;
    entry.tag = tag;
    if (tag >= 0 && tag < kCatalogueCount) {
        const Fixed& fixed = kCatalogue[tag];
        entry.identifier = QString::fromLatin1(fixed.identifier);
        entry.width = fixed.width;
        entry.resizable = fixed.resizable;
        entry.editableColumn = fixed.editableColumn;
        entry.alignment = fixed.alignment;
        return entry;
    }
    // The first test keeps the subtraction from going negative, which the unsigned cast would turn
    // into a huge index. With 5 keys, tags 63 to 67 pass and 68 is refused.
    if (tag >= kFirstMetadataTag && unsigned(tag - kFirstMetadataTag) < KRecord::numberOfKeys()) {
        entry.identifier = KRecord::keyAtIndex(unsigned(tag - kFirstMetadataTag));
        // A key without a name could not be found again in _columns, so it counts as no entry at
        // all.
        if (entry.identifier.isEmpty()) return std::nullopt;
        entry.width = 60;
        entry.resizable = true;
        entry.table = QStringLiteral("Metadata");
        return entry;
    }
    return std::nullopt;
}

QString ColumnSet::identifierForTag(int tag)
{
    auto entry = catalogueEntry(tag);
    return entry ? entry->identifier : QString();
}

QString ColumnSet::titleForIdentifier(const QString& identifier, const QString& table)
{
    if (identifier.isEmpty()) return identifier;
    // The second call passes a non-empty table, so this recursion goes one level deep at most.
    if (table.isEmpty() && identifier.startsWith(u"kMD"))
        return titleForIdentifier(identifier, QStringLiteral("Metadata"));
    QString translated;
    if (table.isEmpty())
        translated = platform::localizedString("Columns", englishTitle(identifier));
    else if (table == QLatin1String("Metadata"))
        translated = KRecord::displayNameForKey(identifier);
    else
        translated = platform::localizedString(table, identifier);
    return translated.isEmpty() ? identifier : translated;
}

QString ColumnSet::titleForTag(int tag)
{
    auto entry = catalogueEntry(tag);
    return entry ? titleForIdentifier(entry->identifier, entry->table) : QString();
}

const QStringList& ColumnSet::columnOrder()
{
    static const QStringList order{
        QStringLiteral("flags"),        QStringLiteral("addition"),  QStringLiteral("creation"),
        QStringLiteral("modification"), QStringLiteral("kind"),      QStringLiteral("label"),
        QStringLiteral("size"),         QStringLiteral("wordcount"), QStringLiteral("width_height"),
        QStringLiteral("duration"),     QStringLiteral("url"),       QStringLiteral("path"),
        QStringLiteral("location"),     QStringLiteral("comment")};
    return order;
}

// Between the two limits the result is the size plus 5, cut to a whole number: 13 gives 18 and
// 12.5 gives 17. From 24 up it is a flat 32, so 23 gives 28 and the next step is larger.
int ColumnSet::rowHeightForPointSize(double pointSize)
{
    if (pointSize <= 11) return 16;
    if (pointSize >= 24) return 32;
    return int(pointSize + 5);
}

static int widthForText(const QString& text, int margin, const QFont& font)
{
    // Item views draw a cell's text inside the style's focus margins.
    int textMargins = 0;
    // QApplication::style() needs a QApplication. With a plain core or GUI application, or none,
    // the width is measured without the style's margins.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        textMargins = 2 * (QApplication::style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    // Rounding up keeps the last glyph from being cut: an advance of 90.2 with margin 2 and a
    // focus margin of 2 gives 91 + 2 + 6 = 99.
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text))) + margin + textMargins;
}

int ColumnSet::widthForShortDateAndTime(int margin, const QFont& font)
{
    // A wide sample: two-digit day, month, hour and minute.
    const QDateTime sample(QDate(2026, 12, 28), QTime(22, 58));
    // The text follows the default locale's short format, so the same font can give different
    // widths under different locales.
    return widthForText(QLocale().toString(sample, QLocale::ShortFormat), margin, font);
}

int ColumnSet::widthForWidestValue(const QString& identifier, int margin, const QFont& font)
{
    // The catalogue's widths suit a small font; sizes are written as the
    // records write them.
    if (identifier == u"size")
        return widthForText(
            QLocale().formattedDataSize(1023, 1, QLocale::DataSizeTraditionalFormat), margin, font);
    // Callers take the larger of this and the catalogue width, so 0 leaves the catalogue width as
    // it is.
    return 0;
}

QStringList ColumnSet::defaultColumns()
{
    return {QStringLiteral("flags"), QStringLiteral("modification"), QStringLiteral("kind"),
            QStringLiteral("size"), QStringLiteral("url")};
}

QStringList ColumnSet::simpleDefaultColumns()
{
    return {QStringLiteral("flags"), QStringLiteral("kind")};
}

QStringList ColumnSet::defaultTagColumns()
{
    return {QStringLiteral("flags"), QStringLiteral("modification"), QStringLiteral("kind")};
}

QStringList ColumnSet::searchColumns(bool extended)
{
    if (extended)
        return {QStringLiteral("flags"), QStringLiteral("modification"), QStringLiteral("kind"),
                QStringLiteral("size")};
    return simpleDefaultColumns();
}

QStringList ColumnSet::identifiers() const
{
    QStringList out;
    for (const ColumnSet::Column& column : _columns)
        out << column.identifier;
    return out;
}

int ColumnSet::indexOfColumn(const QString& identifier) const
{
    for (int i = 0; i < _columns.size(); ++i)
        if (_columns[i].identifier == identifier) return i;
    return -1;
}

const ColumnSet::Column* ColumnSet::column(const QString& identifier) const
{
    const int index = indexOfColumn(identifier);
    return index < 0 ? nullptr : &_columns[index];
}

// The pointer leads into _columns. Appending, moving or removing a column can invalidate it or
// make it point at another column, so look it up again after such a change.
ColumnSet::Column* ColumnSet::mutableColumn(const QString& identifier)
{
    const int index = indexOfColumn(identifier);
    return index < 0 ? nullptr : &_columns[index];
}

bool ColumnSet::visibleColumnWithTag(int tag) const
{
    const QString identifier = identifierForTag(tag);
    return !identifier.isEmpty() && indexOfColumn(identifier) >= 0;
}

void ColumnSet::addColumn(const ColumnSet::Column& column)
{
    // Identifiers must stay unique, because each lookup goes by identifier and stops at the first
    // match.
    if (column.identifier.isEmpty() || indexOfColumn(column.identifier) >= 0) return;
    _columns.append(column);
}

void ColumnSet::moveColumn(int from, int to)
{
    if (from < 0 || from >= _columns.size() || to < 0 || to >= _columns.size()) return;
    _columns.move(from, to);
}

void ColumnSet::showColumn(bool show, bool editable, bool relativeDates, int tag)
{
    auto entry = catalogueEntry(tag);
    if (!entry) return;
    showColumn(show, editable, relativeDates, entry->identifier, entry->table, entry->resizable,
               entry->editableColumn, entry->width, entry->alignment);
}

// Builds the column completely, appends it and then moves it into place. A column that is already
// shown is left untouched, so its width and editable state survive a repeated call; hiding one
// drops them, and only a width kept in the defaults can come back.
void ColumnSet::showColumn(bool show, bool editable, bool relativeDates, const QString& identifier,
                           const QString& table, bool resizable, bool editableColumn, int width,
                           Qt::Alignment alignment)
{
    if (identifier.isEmpty()) return;
    const int existing = indexOfColumn(identifier);
    if (existing >= 0) {
        if (!show) _columns.removeAt(existing);
        return;
    }
    if (!show) return;

    ColumnSet::Column column;
    column.identifier = identifier;
    column.editable = editable && editableColumn;
    column.font = fontForColumnWithIdentifier(identifier);
    column.resizable = resizable;
    bool fixDateWidth = false;
    bool dateLimits = false;
    // Relative dates leave the width at 0 here, which skips the limits below, and the block at the
    // end fixes it. Otherwise the column starts at the measured width and can be resized between
    // 60 and 240.
    if (width == kDateWidth) {
        if (relativeDates) {
            fixDateWidth = true;
            width = 0;
        } else {
            width = widthForShortDateAndTime(2, column.font);
            column.resizable = true;
            dateLimits = true;
        }
    }
    column.title = titleForIdentifier(identifier, table);
    // Catalogue widths are minimums for the font in use: if the sample size text measures 78,
    // "size" gets 78 instead of 65.
    if (width > 0) width = std::max(width, widthForWidestValue(identifier, 2, column.font));
    if (width > 0) {
        column.width = width;
        if (column.resizable) {
            column.minWidth = dateLimits ? kDateMin : kResizableMin;
            column.maxWidth = dateLimits ? kDateMax : kResizableMax;
        } else {
            // Equal limits pin the column, since clampWidth brings any other width back to this
            // one.
            column.minWidth = column.maxWidth = width;
        }
    }
    if (isDateColumn(identifier)) {
        column.cell = ColumnCellKind::Date;
    } else if (identifier == u"flags") {
        column.cell = ColumnCellKind::Flags;
        // The flags header shows an image, so its text is cleared.
        column.title.clear();
        column.headerImage = QStringLiteral("flagged_header");
    } else if (identifier == u"url" || identifier == u"path") {
        column.truncation = Qt::ElideMiddle;
    } else if (identifier == u"comment") {
        column.truncation = Qt::ElideRight;
    } else if (identifier == u"label") {
        column.cell = ColumnCellKind::Label;
    }
    column.alignment = alignment;
    if (column.resizable) column.headerTruncation = Qt::ElideRight;

    _columns.append(column);

    // The target is the kind's base position plus the number of shown columns that come earlier in
    // columnOrder(). Adding "creation" to a list of flags, title, kind and size counts only flags,
    // so 1 + 1 = 2 puts it right after the title. Metadata keys are not in that order and stay at
    // the end.
    const int position = defaultPositionForColumnWithIdentifier(identifier);
    const qsizetype inOrder = columnOrder().indexOf(identifier);
    if (inOrder >= 0) {
        int target = position;
        for (qsizetype i = 0; i < inOrder; ++i)
            if (indexOfColumn(columnOrder()[i]) >= 0) ++target;
        const int last = int(_columns.size()) - 1;
        if (target < last) _columns.move(last, target);
    }

    if (fixDateWidth) {
        // The column may just have moved, so it is looked up again by identifier.
        ColumnSet::Column& shown = *mutableColumn(identifier);
        const int fixed = widthForShortDateAndTime(2, shown.font);
        shown.width = shown.minWidth = shown.maxWidth = fixed;
        shown.resizable = false;
    }
}

platform::UserDefaults& ColumnSet::userDefaults() const
{
    return defaults ? *defaults : platform::UserDefaults::standardUserDefaults();
}

void ColumnSet::moveFlagsFirst()
{
    const int flags = indexOfColumn(QStringLiteral("flags"));
    if (flags > 0) _columns.move(flags, 0);
}

// Refuses an unknown tag, and also an empty autosaveName, because the new set could not be saved.
// Editing ends before the columns change, while the edited cell's column still exists.
bool ColumnSet::showColumnWithTag(bool show, int tag, bool editable, SortModeTable table)
{
    if (autosaveName.isEmpty() || identifierForTag(tag).isEmpty()) return false;
    if (endEditing) endEditing();
    showColumn(show, editable, false, tag);
    moveFlagsFirst();
    // A true result leaves the fitting to the caller; in its other list cases updateHeaderView has
    // already sized the columns itself.
    if (updateHeaderView()) sizeToFit();
    // The sort indicator follows the data source; without one it stays.
    if (currentSorting) {
        const auto [sorting, reverse] = currentSorting();
        updateColumnIndicator(sorting, reverse, table);
    } else {
        updateColumnIndicator(_highlightSorting, _highlightDescending, table);
    }
    // The current order is saved, but setColumns only asks whether an identifier is in the set, so
    // placement after loading comes from showColumn. View columns such as "title" are saved too
    // and match nothing in the catalogue when read back.
    QVariantList saved;
    for (const QString& identifier : identifiers())
        saved << identifier;
    userDefaults().setObject(saved, autosaveName);
    return true;
}

bool ColumnSet::toggleColumnWithTag(int tag, bool editable, SortModeTable table)
{
    if (identifierForTag(tag).isEmpty()) return false;
    return showColumnWithTag(!visibleColumnWithTag(tag), tag, editable, table);
}

// Shows or hides every catalogue column and the metadata keys offered in the interface, while
// columns added through addColumn stay. The fonts must be set before the header is updated, since
// they change the widths the title is fitted around.
void ColumnSet::setColumns(const QStringList& wanted, bool editable, bool relativeDatesFlag,
                           const QString& key)
{
    // While this is off, setWidthOfColumn stores nothing, so a width set during the rebuild cannot
    // end up under the previous key.
    autosaveColumns = false;
    for (int tag = 0; tag < kCatalogueCount; ++tag)
        showColumn(wanted.contains(identifierForTag(tag)), editable, relativeDatesFlag, tag);
    for (const QString& metadataKey : KRecord::userInterfaceKeys()) {
        const int tag = int(KRecord::sortingForKey(metadataKey)) - 1;
        // Skips keys whose sort mode lies below the metadata range; their number would otherwise
        // name a catalogue column.
        if (tag < kFirstMetadataTag) continue;
        showColumn(wanted.contains(metadataKey), editable, relativeDatesFlag, tag);
    }
    setupFont();
    if (updateHeaderView()) {
        if (ColumnSet::Column* title = mutableColumn(QStringLiteral("title")))
            title->width = title->minWidth;
        autosaveName = key;
        autosaveColumns = !key.isEmpty();
        if (ColumnSet::Column* title = mutableColumn(QStringLiteral("title"))) {
            // The title takes what the other columns leave. Without a visible width that is 0, and
            // the clamp raises it to the minimum of 100 set by updateHeaderView.
            title->width = preferredWidthOfTitleColumn();
            clampWidth(*title);
        }
    } else {
        autosaveName = key;
        autosaveColumns = !key.isEmpty();
    }
    // Needs the new autosaveName, from which the key is made, and comes after the fitting so that
    // stored widths win over computed ones.
    restoreColumnWidths();
    moveFlagsFirst();
}

void ColumnSet::setColumnsForKey(const QString& key, const QStringList& defaultSet, bool editable)
{
    QStringList wanted = defaultSet;
    const QVariant stored = key.isEmpty() ? QVariant() : userDefaults().objectForKey(key);
    // A stored empty list is still valid and hides all the optional columns; the default set
    // applies only when nothing is stored.
    if (stored.isValid()) {
        wanted.clear();
        for (const QVariant& value : stored.toList())
            wanted << value.toString();
    }
    setColumns(wanted, editable, relativeDates, key);
}

void ColumnSet::setSearchColumnsForKeys(const QString& extendedKey, const QString& plainKey,
                                        bool extended)
{
    const QString& key = extended ? extendedKey : plainKey;
    QStringList wanted = searchColumns(extended);
    const QVariant stored = key.isEmpty() ? QVariant() : userDefaults().objectForKey(key);
    if (stored.isValid()) {
        wanted.clear();
        for (const QVariant& value : stored.toList())
            wanted << value.toString();
    }
    setColumns(wanted, false, false, key);
    // Runs after the stored widths are restored, so they act as starting widths and are then
    // stretched or shrunk to the visible width.
    sizeToFit();
}

int ColumnSet::defaultPositionForColumnWithIdentifier(const QString&) const
{
    return _kind == Kind::List ? 1 : 2;
}

// Lists have three outcomes. With only flags and title columns the header is hidden and the last
// column fills the view. With a metadata, date, path, URL or comment column the title gets a
// minimum of 100 and the result is true. Otherwise the columns are fitted here and the title's
// width becomes its minimum.
bool ColumnSet::updateHeaderView()
{
    if (_kind != Kind::List) return false;
    multipleResizableColumns = false;
    bool others = false;
    static const QStringList resizing{QStringLiteral("path"),         QStringLiteral("url"),
                                      QStringLiteral("comment"),      QStringLiteral("creation"),
                                      QStringLiteral("modification"), QStringLiteral("addition")};
    for (const ColumnSet::Column& column : _columns) {
        if (column.identifier.startsWith(u"kMD") || resizing.contains(column.identifier))
            multipleResizableColumns = true;
        if (column.identifier != u"flags" && !column.identifier.startsWith(u"title")) others = true;
    }
    ColumnSet::Column* title = mutableColumn(QStringLiteral("title"));
    if (!others) {
        headerVisible = false;
        if (title) title->minWidth = 0;
        sizeLastColumnToFit();
        return false;
    }
    headerVisible = true;
    if (multipleResizableColumns) {
        if (title) title->minWidth = 100;
        return true;
    }
    // The low minimum lets sizeToFit shrink the title freely; the call after it then raises the
    // minimum to the fitted width.
    if (title) title->minWidth = 1;
    sizeToFit();
    setMinWidthOfTitleColumn();
    return false;
}

QFont ColumnSet::fontForColumnWithIdentifier(const QString&) const
{
    if (_kind != Kind::List) return smallSystemFont();
    // New columns copy the title's font so that they match the rows already shown; listFont serves
    // until a title column exists.
    if (const ColumnSet::Column* title = column(QStringLiteral("title"))) return title->font;
    if (const ColumnSet::Column* title = column(QStringLiteral("titleLocation")))
        return title->font;
    return listFont;
}

void ColumnSet::setupFont()
{
    if (_kind != Kind::List) {
        const QFont font = smallSystemFont();
        for (ColumnSet::Column& column : _columns)
            column.font = font;
        return;
    }
    for (ColumnSet::Column& column : _columns) {
        column.font = listFont;
        if (relativeDates && isDateColumn(column.identifier)) {
            const int fixed = widthForShortDateAndTime(2, listFont);
            column.width = column.minWidth = column.maxWidth = fixed;
            column.resizable = false;
        } else if (!column.resizable) {
            const int widest = widthForWidestValue(column.identifier, 2, listFont);
            // Fixed columns only grow here. Going back to a smaller font keeps the wider size
            // until the column is hidden and shown again.
            if (widest > column.width) column.width = column.minWidth = column.maxWidth = widest;
        }
    }
    // Qt reports a point size of -1 for a font set in pixels, so the pixel size is used instead.
    const double size = listFont.pointSizeF() > 0 ? listFont.pointSizeF() : listFont.pixelSize();
    rowHeight = rowHeightForPointSize(size);
}

// Every column, the title included, costs one spacing. With 500 visible, spacing 3, flags at 20
// and kind at 80, the title gets 500 - 9 - 100 = 391. The result turns negative when the other
// columns need more than the view has.
double ColumnSet::preferredWidthOfTitleColumn() const
{
    if (visibleWidth < 0) return 0;
    double width = visibleWidth;
    for (const ColumnSet::Column& column : _columns) {
        width -= intercellSpacing;
        if (column.identifier != u"title") width -= std::round(column.width);
    }
    return width;
}

void ColumnSet::setMinWidthOfTitleColumn()
{
    if (multipleResizableColumns || _columns.size() <= 1) return;
    if (ColumnSet::Column* title = mutableColumn(QStringLiteral("title")))
        title->minWidth = std::min(preferredWidthOfTitleColumn(), std::round(title->width));
}

void ColumnSet::setWidthOfTitleColumn()
{
    sizeLastColumnToFit();
    if (ColumnSet::Column* title = mutableColumn(QStringLiteral("title")))
        title->width = title->minWidth;
}

namespace {
QString headerStateKey(const QString& name)
{
    return name + QStringLiteral("/HeaderState");
}
} // namespace

// Fixed columns are ignored, apart from those whose identifier starts with "title". The width
// applies even when it is not stored, and what is stored is the clamped value: 1200 for "url" is
// kept as 1000.
void ColumnSet::setWidthOfColumn(const QString& identifier, double width)
{
    ColumnSet::Column* column = mutableColumn(identifier);
    if (!column || !(column->resizable || identifier.startsWith(u"title"))) return;
    column->width = width;
    clampWidth(*column);
    if (!autosaveColumns || autosaveName.isEmpty()) return;
    // The stored map is read and extended rather than replaced, so widths of columns hidden at the
    // moment are kept for when they return.
    QVariantMap widths = userDefaults().objectForKey(headerStateKey(autosaveName)).toMap();
    widths.insert(identifier, std::round(column->width));
    userDefaults().setObject(widths, headerStateKey(autosaveName));
}

void ColumnSet::restoreColumnWidths()
{
    if (autosaveName.isEmpty()) return;
    const QVariantMap widths = userDefaults().objectForKey(headerStateKey(autosaveName)).toMap();
    for (ColumnSet::Column& column : _columns) {
        if (!(column.resizable || column.identifier.startsWith(u"title"))) continue;
        const QVariant width = widths.value(column.identifier);
        // A missing, zero or non-numeric entry leaves the current width alone.
        if (!width.isValid() || width.toDouble() <= 0) continue;
        column.width = width.toDouble();
        // The stored width may come from a time with other limits, so it is clamped again.
        clampWidth(column);
    }
}

// The maximum is applied last and so wins if it is below the minimum; a maximum of 0 sets no
// limit.
void ColumnSet::clampWidth(ColumnSet::Column& column) const
{
    if (column.width < column.minWidth) column.width = column.minWidth;
    if (column.maxWidth > 0 && column.width > column.maxWidth) column.width = column.maxWidth;
}

void ColumnSet::sizeLastColumnToFit()
{
    if (_columns.isEmpty() || visibleWidth < 0) return;
    double used = 0;
    for (int i = 0; i + 1 < _columns.size(); ++i)
        used += _columns[i].width + intercellSpacing;
    ColumnSet::Column& last = _columns.last();
    // With 300 visible, spacing 3 and one column of 20 before it, the last column gets 300 - 23 -
    // 3 = 274. A pinned last column keeps its width because of the clamp.
    last.width = visibleWidth - used - intercellSpacing;
    clampWidth(last);
}

void ColumnSet::sizeToFit()
{
    // Spreads the free width over the resizable columns, each within its limits.
    if (_columns.isEmpty() || visibleWidth < 0) return;
    // A column that hits its limit leaves part of its share over, which the next pass gives to the
    // others. With 100 free and two columns, each is offered 50; if one can take only 20, the
    // other gets the remaining 30 in the second pass. After three passes any rest stays.
    for (int pass = 0; pass < 3; ++pass) {
        double used = 0;
        QList<int> growable;
        for (int i = 0; i < _columns.size(); ++i) {
            used += _columns[i].width + intercellSpacing;
            const ColumnSet::Column& c = _columns[i];
            const bool free =
                c.resizable || c.identifier == u"title" || c.identifier == u"titleLocation";
            const double excess = visibleWidth - used;
            if (free &&
                (excess >= 0 ? (c.maxWidth <= 0 || c.width < c.maxWidth) : c.width > c.minWidth))
                growable << i;
        }
        const double delta = visibleWidth - used;
        if (std::abs(delta) < 0.5 || growable.isEmpty()) return;
        const double share = delta / double(growable.size());
        for (int i : growable) {
            _columns[i].width += share;
            clampWidth(_columns[i]);
        }
    }
}

void ColumnSet::updateColumnIndicator(int sorting, bool reverse, SortModeTable table)
{
    // Kept even if no shown column matches, so showColumnWithTag can apply the same sort again
    // once the column appears and no currentSorting is set.
    _highlightSorting = sorting;
    _highlightDescending = reverse;
    _highlighted.clear();
    const QString identifier = columnIdentifierForSorting(sorting, table);
    if (identifier.isEmpty()) return;
    if (indexOfColumn(identifier) >= 0) {
        _highlighted = identifier;
        return;
    }
    // "titleLocation" stands in for the title column in sets that lack one, so sorting by title
    // highlights it and names it accordingly.
    if (identifier == u"title" && indexOfColumn(QStringLiteral("titleLocation")) >= 0) {
        mutableColumn(QStringLiteral("titleLocation"))->title =
            platform::localizedString("Columns", QStringLiteral("Name"));
        _highlighted = QStringLiteral("titleLocation");
    }
}
