#pragma once
// The column catalogue every record list and table chooses from, and the
// column set of one table: which columns it shows in which order, their
// widths and limits, where a newly shown column goes, applying and saving a
// whole set, the header of lists, title-column widths, row heights and the
// sort indicator. Logic only; the view adaptors copy it into a QHeaderView.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QFont>

#include <functional>
#include <optional>
#include <utility>

namespace platform {
class UserDefaults;
}

enum class ColumnCellKind { Text, Date, Label, Flags };

struct ColumnCatalogueEntry {
    int tag = -1;
    QString identifier;
    int width = 0; // -1: the width of a short date and time
    bool resizable = false;
    bool editableColumn = false;
    Qt::Alignment alignment = Qt::AlignLeft;
    QString table; // string table of the title (null: default)
};

// Sort modes to column identifiers: the standard table, and the one of the
// results tables' column toggles (relevance has no column there).
enum class SortModeTable { Standard, Results };
QString columnIdentifierForSorting(int sorting, SortModeTable table = SortModeTable::Standard);

class ColumnSet {
public:
    // One column a record list or table shows, as the view adaptors copy it
    // into their header (values only: the platform's own list views keep
    // TableColumn objects that apply each change at once).
    struct Column {
        QString identifier;
        QString title;
        QString headerImage; // "flagged_header" for the flags column
        double width = 0;    // 0: none given (the view's default)
        double minWidth = 0;
        double maxWidth = 0; // 0: no limit
        bool resizable = false;
        bool editable = false;
        Qt::Alignment alignment = Qt::AlignLeft;
        ColumnCellKind cell = ColumnCellKind::Text;
        Qt::TextElideMode truncation = Qt::ElideRight;
        Qt::TextElideMode headerTruncation = Qt::ElideNone;
        QFont font;
    };

    enum class Kind { Table, List };
    explicit ColumnSet(Kind kind = Kind::Table);
    virtual ~ColumnSet() = default;

    // The catalogue: tags 0-13, and 63 + i for metadata key i.
    static QString identifierForTag(int tag);
    static std::optional<ColumnCatalogueEntry> catalogueEntry(int tag);
    // The title a column goes by in headers and menus: a catalogue column's
    // translated title ("Columns"), a metadata key's name ("kMDItemAuthors":
    // "Authors", from the "Metadata" table, which an empty table means for
    // a "kMD" key); the identifier itself for anything else.
    static QString titleForIdentifier(const QString& identifier, const QString& table = {});
    static QString titleForTag(int tag);
    // The fixed placement order of newly shown catalogue columns.
    static const QStringList& columnOrder();
    static int rowHeightForPointSize(double pointSize);
    // A short date and time in the font plus the margin, in whole points.
    static int widthForShortDateAndTime(int margin, const QFont& font);
    // The widest value a fixed column commonly shows ("1023 bytes" for the
    // size) in the font plus the margin; 0 for columns without such a value.
    static int widthForWidestValue(const QString& identifier, int margin, const QFont& font);

    static QStringList defaultColumns();
    static QStringList simpleDefaultColumns();
    static QStringList defaultTagColumns();
    static QStringList searchColumns(bool extended);

    Kind kind() const { return _kind; }
    const QList<Column>& columns() const { return _columns; }
    QStringList identifiers() const;
    int indexOfColumn(const QString& identifier) const;
    const Column* column(const QString& identifier) const;
    bool visibleColumnWithTag(int tag) const;

    // Columns from the view's own set-up ("title", "titleLocation", "signal").
    void addColumn(const Column& column);
    void moveColumn(int from, int to);

    // A width the user gave a resizable column (limits apply); kept under
    // "<autosave name>/HeaderState" while autosaving is on.
    void setWidthOfColumn(const QString& identifier, double width);
    // The kept widths of the shown resizable columns.
    void restoreColumnWidths();

    void showColumn(bool show, bool editable, bool relativeDates, int tag);
    void showColumn(bool show, bool editable, bool relativeDates, const QString& identifier,
                    const QString& table, bool resizable, bool editableColumn, int width,
                    Qt::Alignment alignment);
    // A user's toggle: shows or hides, puts "flags" first and saves the set.
    bool showColumnWithTag(bool show, int tag, bool editable, SortModeTable table);
    bool toggleColumnWithTag(int tag, bool editable, SortModeTable table);

    void setColumns(const QStringList& identifiers, bool editable, bool relativeDates,
                    const QString& key);
    // Lists: the saved set under the key, else the default.
    void setColumnsForKey(const QString& key, const QStringList& defaultSet, bool editable);
    // Results tables: the first key when extended, the second otherwise.
    void setSearchColumnsForKeys(const QString& extendedKey, const QString& plainKey,
                                 bool extended);

    int defaultPositionForColumnWithIdentifier(const QString& identifier) const;
    // Lists decide whether the header shows and how the title column sizes;
    // YES when the columns should be sized to fit.
    bool updateHeaderView();
    QFont fontForColumnWithIdentifier(const QString& identifier) const;
    void setupFont();

    double preferredWidthOfTitleColumn() const;
    void setMinWidthOfTitleColumn();
    void setWidthOfTitleColumn();
    void sizeLastColumnToFit();
    void sizeToFit();

    // The data source's sort mode and direction shown in the header.
    void updateColumnIndicator(int sorting, bool reverse,
                               SortModeTable table = SortModeTable::Standard);
    const QString& highlightedColumn() const { return _highlighted; }
    bool highlightDescending() const { return _highlightDescending; }

    // What the view around the set supplies.
    platform::UserDefaults* defaults = nullptr; // null: the standard ones
    double visibleWidth = -1;                   // below 0: no scroll view
    double intercellSpacing = 3;
    QFont listFont;                                       // lists' font (the user's)
    bool relativeDates = false;                           // lists' own setting
    std::function<void()> endEditing;                     // ends and aborts editing
    std::function<std::pair<int, bool>()> currentSorting; // the data source's mode, reverse

    QString autosaveName;
    bool autosaveColumns = false;
    bool headerVisible = true;
    bool multipleResizableColumns = false;
    int rowHeight = 0; // 0: the view's own

private:
    platform::UserDefaults& userDefaults() const;
    void moveFlagsFirst();
    void clampWidth(Column& column) const;
    Column* mutableColumn(const QString& identifier);

    Kind _kind;
    QList<Column> _columns;
    QString _highlighted;
    int _highlightSorting = 7;
    bool _highlightDescending = false;
};
