// What an item answers for display: its title with counts, text colour and
// font style, icons, column values and tool tips.

#include "Zaro/browser/ManagerItem.h"

#include "Classes/text/StringComparison.h"
#include "Zaro/browser/BrowserPreferences.h"
#include "Zaro/browser/SmartGroupResults.h"
#include "Zaro/record/KRecord.h"
#include "frameworks/kernel/Node.h"

#include <QtCore/QObject>
#include <QtGui/QFont>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

QColor ManagerItem::replicantColor()
{
    // Built on the first call and kept for the life of the process; getColorAndFont ranks it above
    // the other two colours.
    static const QColor color = QColor::fromRgbF(0.67f, 0.0f, 0.0f, 1.0f);
    return color;
}

QColor ManagerItem::duplicateColor()
{
    static const QColor color = QColor::fromRgbF(0.0f, 0.0f, 0.67f, 1.0f);
    return color;
}

QColor ManagerItem::linkColor()
{
    // The palette is asked only when the application object is a QGuiApplication; without one, or
    // with a plain core application, the cast gives null and the colour is blue. The first call
    // fixes the choice, so a palette change after it does not alter the colour.
    static const QColor color = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                    ? QGuiApplication::palette().color(QPalette::Link)
                                    : QColor(Qt::blue);
    return color;
}

// A record's title wins over a word. The word's string is capitalized in a local copy, so the node
// keeps its own spelling. An item with neither gives an empty string.
QString ManagerItem::title() const
{
    if (KRecord* own = record()) return own->title();
    if (kernel::Node* word = neuron()) {
        QString text = word->string();
        varno::capitalize(text);
        return text;
    }
    return QString();
}

namespace {

// With 3 unread among 12 deep children the title "News" becomes "News (3/12)"; with none unread it
// becomes "News (12)". Feeds and incoming groups show the pair even when show is false, but only
// while something is unread; at 0 unread they follow show like other groups.
QString withCounts(const QString& title, KRecord* record, bool show)
{
    const qint32 unread = record->numberOfUnreadChildren();
    if (unread > 0) {
        if (show || record->isFeed() || record->isIncoming())
            return title +
                   QStringLiteral(" (%1/%2)").arg(unread).arg(record->numberOfDeepChildren());
        return title;
    }
    if (show) return title + QStringLiteral(" (%1)").arg(record->numberOfDeepChildren());
    return title;
}

} // namespace

QString ManagerItem::displayTitle()
{
    const QString plain = title();
    KRecord* own = record();
    // Leaves and items without a record never carry a count, and this test also guards the uses of
    // own below.
    if (isLeaf() || !own) return plain;
    if (own->isSmartGroup()) return appendResultsIfNecessaryTo(plain);
    return withCounts(plain, own, BrowserPreferences::displayNumberOfChilds());
}

QString ManagerItem::displayTitleForControlView(const QObject* view)
{
    const QString plain = title();
    KRecord* own = record();
    if (isLeaf() || !own) return plain;
    if (own->isSmartGroup()) return appendResultsIfNecessaryTo(plain);
    // A null view and a view without the property both leave an invalid variant, which counts as
    // off. Smart groups have returned before this point, so their count follows the user
    // preference and not the view.
    const QVariant show = view ? view->property("displayNumberOfChilds") : QVariant();
    return withCounts(plain, own, show.isValid() && show.toBool());
}

QString ManagerItem::appendResultsIfNecessaryTo(const QString& string)
{
    if (!BrowserPreferences::displayNumberOfChilds()) return string;
    // A negative count means not yet counted. The outcome of a fast search is stored in the item,
    // with 0 for a search that gave no result list, so later titles do not search again until
    // forgetSmartGroupCounts in the reload pass sets it back to -1.
    if (_numberOfResults < 0) {
        // Only a fast search is run for a title; slow ones count once loaded.
        const std::shared_ptr<SmartGroupResults> smart = SmartGroupResults::forRecord(record());
        if (smart && smart->isFastSearch()) {
            const std::optional<kernel::NodeArray> results = smart->childrenForRecord(record());
            _numberOfResults = results ? qint32(results->count()) : 0;
        }
    }
    // Both 0 and a still unknown count leave the title bare, so "(0)" is never shown.
    if (_numberOfResults > 0) return string + QStringLiteral(" (%1)").arg(_numberOfResults);
    return string;
}

// Styles add up while one colour is chosen: replicant before duplicate before link before black. A
// record that is both replicated and duplicated comes out italic, bold and in the replicant
// colour. Font flags are switched on here and never off, so the caller has to pass a font without
// the styles of a previous item. Either pointer may be null.
QColor ManagerItem::getColorAndFont(QFont* font, bool* underlined)
{
    KRecord* own = record();
    if (!own) {
        // Written on this path too, so the caller's flag never keeps the value of an earlier item.
        if (underlined) *underlined = false;
        return QColor(Qt::black);
    }
    const bool link = own->isBookmark() && BrowserPreferences::highlightLinks();
    if (underlined) *underlined = link;
    const bool unread = own->isUnread() || own->hasUnreadChildren();
    // A default QColor is invalid, which stands for "nothing chosen yet" in the tests below.
    QColor chosen;
    if (BrowserPreferences::colorizeInstances()) {
        if (own->isReplicated()) {
            if (font) font->setItalic(true);
            chosen = replicantColor();
        }
        if (own->isDuplicated()) {
            if (font) font->setBold(true);
            if (!chosen.isValid()) chosen = duplicateColor();
        }
    }
    // Unread records turn bold even when instances are not colorized; the colour is left as
    // chosen.
    if (unread && font) font->setBold(true);
    if (chosen.isValid()) return chosen;
    return link ? linkColor() : QColor(Qt::black);
}

QColor ManagerItem::labelColor() const
{
    return record() ? record()->labelColor() : QColor();
}

varno::ImagePtr ManagerItem::customIcon() const
{
    KRecord* own = record();
    if (!own || !own->hasCustomMenuIcon()) return nullptr;
    return own->menuIcon();
}

varno::ImagePtr ManagerItem::iconWithSize(const QSizeF& size, const QSizeF& iconSize,
                                          bool forScreen, bool* isIcon) const
{
    KRecord* own = record();
    if (!own) return nullptr;
    if (forScreen) {
        // For the screen a cached image is taken if there is one; otherwise, and for other output,
        // the image is requested through imageWithSize.
        if (varno::ImagePtr cached = own->cachedImageWithSize(size, iconSize, isIcon, true))
            return cached;
    }
    return own->imageWithSize(size, iconSize, isIcon, true);
}

QString ManagerItem::comment() const
{
    return record() ? record()->comment() : QString();
}
QString ManagerItem::path() const
{
    return record() ? record()->path() : QString();
}
QString ManagerItem::URL() const
{
    return record() ? record()->stringURL() : QString();
}
QString ManagerItem::size() const
{
    return record() ? record()->fileSizeString() : QString();
}
int ManagerItem::state() const
{
    return record() ? record()->state() : 0;
}

// A date that was never set (the stored 0.0, the reference date itself) is
// shown as none: the database's own groups (Inbox, Tags) have no dates.
static bool hasDate(double seconds)
{
    return seconds != 0.0;
}

QString ManagerItem::modification() const
{
    KRecord* own = record();
    return own && hasDate(own->modification()) ? own->localizedModificationDateDescription()
                                               : QString();
}

QString ManagerItem::creation() const
{
    KRecord* own = record();
    return own && hasDate(own->creation()) ? own->localizedCreationDateDescription() : QString();
}

QString ManagerItem::addition() const
{
    KRecord* own = record();
    return own && hasDate(own->addition()) ? own->localizedAdditionDateDescription() : QString();
}

// An invalid variant means the column has no value: no identifier, no record, an unset date or an
// unknown column. Identifiers are compared exactly, apart from the "title" and "kMD" prefixes.
QVariant ManagerItem::objectValueForIdentifier(const QString& identifier, const QObject* view,
                                               bool relativeDates) const
{
    Q_UNUSED(view);
    if (identifier.isEmpty()) return QVariant();
    // Tested before the record, so a word item without a record still answers its title column.
    if (identifier.startsWith(QLatin1String("title"))) return title();
    KRecord* own = record();
    if (!own) return QVariant();
    // The three date columns work alike: an unset date gives an empty cell, relativeDates gives
    // the age as text, and otherwise the date itself is returned, not a formatted string.
    if (identifier == QLatin1String("addition"))
        return !hasDate(own->addition()) ? QVariant()
               : relativeDates           ? QVariant(own->localizedAdditionAgeDescription())
                                         : QVariant(own->additionDate());
    if (identifier == QLatin1String("creation"))
        return !hasDate(own->creation()) ? QVariant()
               : relativeDates           ? QVariant(own->localizedCreationAgeDescription())
                                         : QVariant(own->creationDate());
    if (identifier == QLatin1String("modification"))
        return !hasDate(own->modification()) ? QVariant()
               : relativeDates               ? QVariant(own->localizedModificationAgeDescription())
                                             : QVariant(own->modificationDate());
    if (identifier == QLatin1String("kind")) return own->kind();
    if (identifier == QLatin1String("size")) return size();
    if (identifier == QLatin1String("width_height")) return own->sizeString();
    if (identifier == QLatin1String("duration")) return own->durationString();
    if (identifier == QLatin1String("path")) return path();
    if (identifier == QLatin1String("url")) return URL();
    if (identifier == QLatin1String("label")) return own->labelDescription();
    // A dash stands in when the record reports no deep words, and the number is not asked for
    // then.
    if (identifier == QLatin1String("wordcount"))
        return own->containsDeepWords() ? QString::number(own->numberOfDeepWords())
                                        : QStringLiteral("-");
    if (identifier == QLatin1String("comment")) return comment();
    if (identifier == QLatin1String("location")) return own->displayLocation();
    // The whole identifier, prefix included, is the metadata key.
    if (identifier.startsWith(QLatin1String("kMD"))) return own->metaDataForKey(identifier);
    return QVariant();
}

QString ManagerItem::toolTipForIdentifier(const QObject* view, const QString& identifier,
                                          QRectF* rect) const
{
    Q_UNUSED(rect);
    KRecord* own = record();
    if (!own) return QString();
    if (identifier.startsWith(QLatin1String("title"))) return own->toolTipWithLocation();
    // These columns show their own value as the tool tip, for instance to read a text that is cut
    // off. An invalid variant turns into an empty string, which means no tip.
    if (identifier == QLatin1String("path") || identifier == QLatin1String("url") ||
        identifier == QLatin1String("comment"))
        return objectValueForIdentifier(identifier, view, false).toString();
    return QString();
}
