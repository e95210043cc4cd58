#pragma once
// The icon view's measures and words, apart from its widget: the title font
// for an icon size, cell sizes, the grid for a frame, where title, badge
// background and icon go in a cell, the info lines of the detailed mode, and
// the icon settings kept by a smart group, a database or the user defaults.

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QFont>

class KBase2;
class ManagerItem;
class SmartGroup;

namespace ThumbnailLayout {

constexpr double kDefaultThumbSide = 128.0;
inline const QString kDetailedIconViewKey = QStringLiteral("DetailedIconView");
inline const QString kThumbSizeKey = QStringLiteral("ThumbSize");
inline const QString kThumbInfoSizeKey = QStringLiteral("ThumbInfoSize");

// Point size of the title in icon mode: 9, 10, 11, 14, 19 for 32 … 512.
int iconFontPointSize(const QSizeF& thumbSize);
// The title font (detailed mode: the small system size, bold for labels).
QFont fontForSize(const QSizeF& thumbSize, bool showInfo, bool description);
// The height of one line in that font.
double textHeightForSize(const QSizeF& thumbSize, bool showInfo);
QSizeF baseCellSize(const QSizeF& thumbSize, bool showInfo, double textHeight);

struct Grid {
    int rows = 0;
    int columns = 1;
    QSizeF cellSize;  // widened to the frame
    QSizeF frameSize; // of the matrix
};
Grid layoutForFrame(const QSizeF& thumbSize, bool showInfo, double textHeight, int children,
                    double frameWidth, double scrollViewHeight);

// Icon mode: where the title and its background go in a cell. Badge widths
// are those of the record's flags and attributes.
struct TitleGeometry {
    QRectF textFrame;  // the title as laid out
    QRectF background; // the rounded badge behind it
    QRectF editFrame;  // where renaming edits
};
TitleGeometry titleGeometry(const QRectF& cell, const QSizeF& titleSize, double flagsWidth,
                            double attributesWidth);
// Icon mode: the icon's rectangle for an icon of iconSize in a cell.
QRectF iconRect(const QRectF& cell, const QSizeF& thumbSize, const QSizeF& iconSize,
                bool showInfo);

// Detailed mode: the labelled lines of a record, gaps marked.
struct InfoLine {
    QString label; // localised; empty for a gap
    QString value;
    // Where the record's metadata block goes (after path and URL, only
    // when the record has metadata); the record draws it.
    bool metaData = false;
    bool isGap() const { return label.isEmpty() && !metaData; }
};
QList<InfoLine> infoLines(ManagerItem& item);

// Icon settings, the first source that applies winning.
struct Settings {
    bool showInfo = false;
    QSizeF thumbSize{kDefaultThumbSide, kDefaultThumbSide};
};
Settings settingsFrom(const SmartGroup* smartGroup, const KBase2* kbase);
// The user defaults' form.
Settings defaultSettings();
void storeDefaultSettings(const Settings& settings);

// Whose icon settings a shown item uses: a smart group's own view settings
// (the root shows a smart group's results), else its database's, else the
// user defaults. The size control and the detail toggle store into it.
struct SettingsOwner {
    SmartGroup* smartGroup = nullptr;
    KBase2* kbase = nullptr;
    Settings read() const { return settingsFrom(smartGroup, kbase); }
    void store(const Settings& settings) const;
    // The detail toggle: only the mode, each mode keeps its own size.
    void storeShowInfo(bool showInfo) const;
};
SettingsOwner settingsOwnerForItem(const ManagerItem* root);

} // namespace ThumbnailLayout
