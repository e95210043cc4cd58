/*
 * Turns a thumbnail size and a display mode into the measures of an icon grid, and keeps no state
 * of its own. The title font gives a line height, the height goes into the cell size, and the cell
 * size into the grid for a frame; title and icon are then placed inside one cell. Separate
 * functions build a record's labelled lines and settle whose icon settings apply: a smart group
 * comes before a database, and a database before the user defaults. Reading and storing follow
 * that same order.
 */
#include "Zaro/browser/ThumbnailLayout.h"

#include "Zaro/browser/ManagerItem.h"
#include "Zaro/browser/SmartGroupResults.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/record/SmartGroup.h"
#include "platform/Localization.h"
#include "platform/UserDefaults.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>

#include <algorithm>
#include <cmath>

namespace ThumbnailLayout {

int iconFontPointSize(const QSizeF& thumbSize)
{
    // The 0.5 before the cut rounds to the nearest step: 128 by 128 gives 192 / 96 + 0.5 = 2.5,
    // cut to 2, so 11 points. Sizes below 32 stay at 9, since the cut goes towards zero.
    return 9 + int(std::trunc((thumbSize.width() + thumbSize.height() - 64.0) / 96.0 + 0.5));
}

QFont fontForSize(const QSizeF& thumbSize, bool showInfo, bool description)
{
    QFont font = QGuiApplication::font();
    if (showInfo) {
        // The small system size: two points below the regular one.
        font.setPointSizeF(std::max(font.pointSizeF() - 2.0, 8.0));
        font.setBold(description);
    } else {
        font.setPointSize(iconFontPointSize(thumbSize));
    }
    return font;
}

double textHeightForSize(const QSizeF& thumbSize, bool showInfo)
{
    return QFontMetricsF(fontForSize(thumbSize, showInfo, false)).height();
}

QSizeF baseCellSize(const QSizeF& thumbSize, bool showInfo, double textHeight)
{
    const double w = thumbSize.width(), h = thumbSize.height();
    if (showInfo) return {w + 16.0, h + 16.0};
    // Thumbnails narrower than 64 still get 80 points, which leaves room for a title. The 24 added
    // to the height are 12 above the icon, 8 between icon and title and 4 below the title,
    // matching iconRect and titleGeometry.
    return {w < 64.0 ? 80.0 : w + 16.0, h + textHeight + 24.0};
}

Grid layoutForFrame(const QSizeF& thumbSize, bool showInfo, double textHeight, int children,
                    double frameWidth, double scrollViewHeight)
{
    Grid grid;
    const QSizeF base = baseCellSize(thumbSize, showInfo, textHeight);
    // A frame narrower than one cell still gets one column, which also keeps the divisions below
    // from dividing by zero. With cells 144 wide, a frame of 500 gives 3 columns.
    grid.columns = showInfo ? 1 : std::max(int(std::trunc(frameWidth / base.width())), 1);
    const unsigned n = unsigned(std::max(children, 0));
    // Rounds up, so a partly filled last row counts: 10 children in 3 columns give (10 + 2) / 3 =
    // 4 rows, and no children give 0.
    grid.rows = int((n + unsigned(grid.columns) - 1) / unsigned(grid.columns));
    grid.cellSize = base;
    if (showInfo)
        grid.cellSize.setWidth(frameWidth);
    else
        grid.cellSize.setWidth(std::trunc(frameWidth / grid.columns));
    // With few or no rows the matrix still fills the scroll view, less 2 points.
    grid.frameSize = {frameWidth,
                      std::max(grid.rows * grid.cellSize.height(), scrollViewHeight - 2.0)};
    return grid;
}

TitleGeometry titleGeometry(const QRectF& cell, const QSizeF& titleSize, double flagsWidth,
                            double attributesWidth)
{
    const double x = cell.x(), y = cell.y(), w = cell.width(), h = cell.height();
    const double available = (w - 8.0) - flagsWidth - attributesWidth;
    // The title counts with 16 points of padding. When that does not fit beside the badges, the
    // text frame shrinks to what is available.
    const bool cut = titleSize.width() + 16.0 > available;
    QRectF text;
    text.setWidth(std::min(titleSize.width() + 16.0, available));
    text.setHeight(titleSize.height());
    // Title and badges are centred as one group with the title on the left, so the badge widths
    // count here although the text frame leaves them out.
    text.moveLeft(x + std::trunc((w - (text.width() + flagsWidth + attributesWidth)) / 2.0 + 0.5));
    text.moveTop(std::trunc(y + h - titleSize.height() - 4.0));

    QRectF background = text;
    // A very short title gets a badge 20 wide, grown evenly on both sides: an empty title is 16
    // wide, so the left edge moves out by 2.
    if (background.width() < 20.0 && !cut) {
        const double added = 20.0 - background.width();
        background.moveLeft(background.left() - std::floor(added / 2.0));
        background.setWidth(20.0);
    }
    background.setWidth(background.width() + flagsWidth + attributesWidth);
    background.adjust(-2.0, -2.0, 2.0, 2.0);

    return {text, background, QRectF(x + 5.0, text.top(), w - 10.0, titleSize.height())};
}

QRectF iconRect(const QRectF& cell, const QSizeF& thumbSize, const QSizeF& iconSize, bool showInfo)
{
    const double base = cell.y() + (thumbSize.height() - iconSize.height()) / 2.0;
    if (showInfo)
        return {cell.x() + 12.0 + std::trunc((thumbSize.width() - iconSize.width()) / 2.0 + 0.5),
                base + 8.0, iconSize.width(), iconSize.height()};
    // The spare width is halved in whole numbers, so the icon lands on a whole point: 43 spare
    // gives 21.
    const double half = std::trunc(int(cell.width() - iconSize.width()) / 2);
    return {std::trunc(cell.x() + half + 0.5), base + 12.0, iconSize.width(), iconSize.height()};
}

static QString label(const char* text)
{
    return platform::localizedString("", QString::fromLatin1(text));
}

QList<InfoLine> infoLines(ManagerItem& item)
{
    QList<InfoLine> out;
    KRecord* record = item.record();
    if (!record) return out;
    // A default line has neither label nor metadata mark, which is what isGap() tests for.
    const InfoLine gap;
    out << InfoLine{label("Name:"), item.displayTitle()} << InfoLine{label("Kind:"), record->kind()}
        << InfoLine{label("Label:"), record->labelDescription()} << gap
        << InfoLine{label("Size:"), record->fileSizeString()};
    const QString info = record->infoString();
    if (!info.isEmpty())
        out << InfoLine{label(record->isQuickTimeSound() ? "Duration:" : "Dimension:"), info};
    if (record->containsDeepWords())
        out << InfoLine{label("Words:"), QString::number(record->numberOfDeepWords())};
    out << gap << InfoLine{label("Added:"), record->localizedAdditionDateDescription()}
        << InfoLine{label("Created:"), record->localizedCreationDateDescription()}
        << InfoLine{label("Modified:"), record->localizedModificationDateDescription()};
    const QString path = record->normalizedPath(), url = record->stringURL();
    // The gap belongs to this block, so a record with neither path nor URL does not get two gaps
    // in a row.
    if (!path.isEmpty() || !url.isEmpty()) {
        out << gap;
        if (!path.isEmpty()) out << InfoLine{label("Path:"), path};
        if (!url.isEmpty()) out << InfoLine{label("URL:"), url};
    }
    if (record->hasMetaData()) out << InfoLine{{}, {}, true};
    const QString comment = item.comment();
    if (!comment.isEmpty()) out << gap << InfoLine{label("Comment:"), comment};
    return out;
}

Settings settingsFrom(const SmartGroup* smartGroup, const KBase2* kbase)
{
    Settings out;
    if (smartGroup) {
        // The mode is read first because each mode has its own thumbnail size.
        out.showInfo = smartGroup->detailedIconView();
        out.thumbSize = smartGroup->thumbSizeForInfo(out.showInfo);
    } else if (kbase) {
        out.showInfo = kbase->detailedIconView();
        out.thumbSize = kbase->thumbSizeForInfo(out.showInfo);
    } else {
        return defaultSettings();
    }
    if (out.thumbSize.isEmpty()) out.thumbSize = {kDefaultThumbSide, kDefaultThumbSide};
    return out;
}

Settings defaultSettings()
{
    const platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    Settings out;
    out.showInfo = defaults.boolForKey(kDetailedIconViewKey, false);
    const QVariant side = defaults.objectForKey(out.showInfo ? kThumbInfoSizeKey : kThumbSizeKey);
    bool ok = false;
    const double value = side.toDouble(&ok);
    // A missing, non-numeric or below-1 value falls back to 128; fractions are cut, so 96.7 reads
    // as 96.
    const double whole = ok && value >= 1.0 ? std::trunc(value) : kDefaultThumbSide;
    out.thumbSize = {whole, whole};
    return out;
}

void storeDefaultSettings(const Settings& settings)
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setBool(settings.showInfo, kDetailedIconViewKey);
    // Only the width is stored, as the size is read back as a square.
    defaults.setInteger(int(settings.thumbSize.width()),
                        settings.showInfo ? kThumbInfoSizeKey : kThumbSizeKey);
}

void SettingsOwner::store(const Settings& settings) const
{
    // The side is stored as a whole number of at least 1, so a width of 0.4 becomes 1.
    const unsigned side = unsigned(std::max(std::trunc(settings.thumbSize.width()), 1.0));
    if (smartGroup) {
        smartGroup->setDetailedIconView(settings.showInfo);
        smartGroup->setThumbSize(side, settings.showInfo);
    } else if (kbase) {
        kbase->setDetailedIconView(settings.showInfo);
        kbase->setThumbSize(side, settings.showInfo);
    } else {
        storeDefaultSettings(settings);
    }
}

void SettingsOwner::storeShowInfo(bool showInfo) const
{
    if (smartGroup)
        smartGroup->setDetailedIconView(showInfo);
    else if (kbase)
        kbase->setDetailedIconView(showInfo);
    else
        platform::UserDefaults::standardUserDefaults().setBool(showInfo, kDetailedIconViewKey);
}

SettingsOwner settingsOwnerForItem(const ManagerItem* root)
{
    SettingsOwner owner;
    if (!root) return owner;
    if (auto* smart = dynamic_cast<const SmartGroupItem*>(root)) {
        // The smart group is reached through its record, and a missing link anywhere on the way
        // leaves the pointer null, so the database is used instead. The owner holds plain pointers
        // and keeps neither object alive.
        if (smart->smartGroup())
            if (KRecord* record = smart->smartGroup()->record())
                owner.smartGroup = dynamic_cast<SmartGroup*>(record->smartGroup().get());
        if (owner.smartGroup) return owner;
    }
    owner.kbase = root->kbase();
    return owner;
}

} // namespace ThumbnailLayout
