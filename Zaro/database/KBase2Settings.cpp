// The per-database settings: typed accessors over the settings dictionary
// with their defaults, "Settings.plist", the window-key suffix and the last
// destinations.
#include "Zaro/database/KBase2.h"

#include "Classes/text/TypedDictionary.h"
#include "Zaro/record/KRecord.h"
#include "platform/Base.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QtCore/QFileInfo>

#include <cmath>

namespace {

// The names below are the stored format. Several serve both as keys of this file and as keys of
// the user's defaults, so renaming one makes its saved values fall back to the defaults.
const QString kSettingsFile = QStringLiteral("Settings.plist");
const QString kSorting = QStringLiteral("Sorting");
const QString kReverseSorting = QStringLiteral("ReverseSorting");
const QString kSearchPrefix = QStringLiteral("SearchPrefix");
const QString kSearchGlobal = QStringLiteral("SearchGlobal");
const QString kSearchComparison = QStringLiteral("SearchComparison");
const QString kSearchWhat = QStringLiteral("SearchWhat");
const QString kDetailedIconView = QStringLiteral("DetailedIconView");
const QString kThumbSize = QStringLiteral("ThumbSize");
const QString kThumbInfoSize = QStringLiteral("ThumbInfoSize");
const QString kAlphaNumeric = QStringLiteral("AlphaNumeric");
const QString kMaxWordLength = QStringLiteral("MaxWordLength");
const QString kMinWordLength = QStringLiteral("MinWordLength");
const QString kLastDestinations = QStringLiteral("LastDestinations");

constexpr int kDefaultSorting = 1;
constexpr int kDefaultSearchComparison = 1;
constexpr int kDefaultSearchWhat = 0xFFFF;
constexpr float kDefaultThumbSize = 128.0f;
constexpr int kDefaultMaxWordLength = 50;
constexpr int kDefaultMinWordLength = 3;

// Reads an integer number of a settings list; NO for anything else.
bool numberOf(const QVariant& value, quint32* id)
{
    // Double is accepted so that 42.0 still reads as 42. Strings and other types are refused, and
    // id is then left untouched.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        *id = quint32(value.toLongLong());
        return true;
    default:
        return false;
    }
}

} // namespace

void KBase2::readSettings()
{
    _settings.clear();
    // Set before the file is even looked for: a missing or unreadable file still counts as read,
    // with an empty dictionary whose accessors give the defaults. synchronizeSettings may then
    // write.
    _hasSettings = true;
    if (resolvedPath_.isEmpty()) return;
    const QString file = resolvedPath_ + u'/' + kSettingsFile;
    // A database without the file is normal and not logged, unlike one whose file cannot be read.
    if (!QFileInfo::exists(file)) return;
    const QVariant contents = platform::PropertyList::readFile(file);
    if (contents.typeId() != QMetaType::QVariantMap) {
        platform::log(
            QStringLiteral("The settings of %1 cannot be read; the defaults are used.").arg(file));
        return;
    }
    _settings = contents.toMap();
}

bool KBase2::synchronizeSettings()
{
    // Settings that were not read must not be written: the empty dictionary would replace the
    // values in the file.
    if (_readOnly || resolvedPath_.isEmpty() || !_hasSettings) return false;
    // Comes before the conversion to bytes, so that what it changes in the settings reaches the
    // file.
    hashClearPassword();
    const QByteArray data = platform::PropertyList::write(_settings);
    QString error;
    // Empty data means the dictionary could not be converted; the file is then not touched, and
    // error stays empty, hence the separate wording in the log.
    if (data.isEmpty() ||
        !platform::FileSystem::replaceFile(resolvedPath_ + u'/' + kSettingsFile, data, &error)) {
        // The dictionary keeps its values; the next write tries again.
        platform::log(QStringLiteral("The settings of %1 could not be written: %2")
                          .arg(abbreviatedPath(), data.isEmpty()
                                                      ? QStringLiteral("a value cannot be stored")
                                                      : error));
        return false;
    }
    return true;
}

QString KBase2::key() const
{
    // The suffix is a dash and the last part of the path: "/data/Sales" gives "-Sales". Without a
    // path there is no suffix.
    if (resolvedPath_.isEmpty()) return emptyString;
    return u'-' + QFileInfo(resolvedPath_).fileName();
}

int KBase2::sorting() const
{
    // A missing key gives the default, so nothing has to be stored for a new database. The other
    // getters work the same way.
    return varno::integerForKey(_settings, kSorting, kDefaultSorting);
}

bool KBase2::reverseSorting() const
{
    return varno::boolForKey(_settings, kReverseSorting, false);
}

void KBase2::setSorting(int sorting, bool reverse)
{
    // Changes the dictionary in memory; the file follows with synchronizeSettings. This holds for
    // the setters below too.
    _settings.insert(kSorting, sorting);
    _settings.insert(kReverseSorting, reverse);
}

bool KBase2::searchPrefix() const
{
    return varno::boolForKey(_settings, kSearchPrefix, true);
}

void KBase2::setSearchPrefix(bool on)
{
    _settings.insert(kSearchPrefix, on);
}

bool KBase2::searchGlobal() const
{
    return varno::boolForKey(_settings, kSearchGlobal, true);
}

void KBase2::setSearchGlobal(bool on)
{
    _settings.insert(kSearchGlobal, on);
}

int KBase2::searchComparison() const
{
    return varno::integerForKey(_settings, kSearchComparison, kDefaultSearchComparison);
}

void KBase2::setSearchComparison(int comparison)
{
    _settings.insert(kSearchComparison, comparison);
}

int KBase2::searchWhat() const
{
    return varno::integerForKey(_settings, kSearchWhat, kDefaultSearchWhat);
}

void KBase2::setSearchWhat(int what)
{
    _settings.insert(kSearchWhat, what);
}

bool KBase2::detailedIconView() const
{
    return varno::boolForKey(_settings, kDetailedIconView, false);
}

void KBase2::setDetailedIconView(bool on)
{
    _settings.insert(kDetailedIconView, on);
}

QSize KBase2::thumbSizeForInfo(bool info) const
{
    // The two views keep separate sizes but share one default, so a fresh database gives 128 by
    // 128 for both.
    const double stored =
        varno::doubleForKey(_settings, info ? kThumbInfoSize : kThumbSize, kDefaultThumbSize);
    // A damaged value must not become a huge or negative edge.
    const int edge = std::isfinite(stored) && stored > 0.0 && stored < 1e6 ? int(stored) : 0;
    // The range is tested before the conversion, because turning NaN or a huge double into an int
    // is undefined. A stored 96.7 gives 96 by 96, while -5 or 2000000 gives 0 by 0 and not the
    // default.
    return QSize(edge, edge);
}

void KBase2::setThumbSize(unsigned size, bool info)
{
    // Passes through float, which is exact for whole numbers up to 16777216.
    _settings.insert(info ? kThumbInfoSize : kThumbSize, double(float(size)));
}

bool KBase2::alphaNumeric() const
{
    return varno::boolForKey(_settings, kAlphaNumeric, true);
}

void KBase2::setAlphaNumeric(bool on)
{
    _settings.insert(kAlphaNumeric, on);
}

int KBase2::maxWordLength() const
{
    return varno::integerForKey(_settings, kMaxWordLength, kDefaultMaxWordLength);
}

void KBase2::setMaxWordLength(unsigned length)
{
    // The maximum has to stay above the minimum: with a minimum of 3, a request for 2 stores 4.
    // The 64-bit type keeps the addition from overflowing and the comparison free of mixed signs.
    const qint64 least = qint64(minWordLength()) + 1;
    _settings.insert(kMaxWordLength, qMax<qint64>(length, least));
}

int KBase2::minWordLength() const
{
    const int stored = varno::integerForKey(_settings, kMinWordLength, kDefaultMinWordLength);
    // A stored 0 reads as 1, the same floor that setMinWordLength applies, so files with a zero in
    // them behave alike.
    return stored == 0 ? 1 : stored;
}

void KBase2::setMinWordLength(unsigned length)
{
    _settings.insert(kMinWordLength, qint64(length == 0 ? 1 : length));
}

bool KBase2::addToLastDestinations(KRecord* record)
{
    // Root and trash are left out although they pass as containers.
    if (!record || !record->isContainer() || record->isRoot() || record->isTrash()) return false;
    const quint32 id = record->krecordID();
    QVariantList list = _settings.value(kLastDestinations).toList();
    // Taking the id out first keeps it in the list once and moves it to the front: adding 4 to 7,
    // 4, 9 gives 4, 7, 9. Entries that are no numbers stay.
    list.removeIf([id](const QVariant& entry) {
        quint32 value = 0;
        return numberOf(entry, &value) && value == id;
    });
    list.prepend(qint64(id));
    // New ids enter at the front, so cutting behind the limit drops the ones used longest ago.
    while (list.size() > kMaximumLastDestinations)
        list.removeAt(kMaximumLastDestinations);
    _settings.insert(kLastDestinations, list);
    // Lets synchronizeSettings write the list even if readSettings has not run.
    _hasSettings = true;
    return true;
}

QList<quint32> KBase2::lastDestinations() const
{
    QList<quint32> ids;
    for (const QVariant& entry : _settings.value(kLastDestinations).toList()) {
        quint32 id = 0;
        // Unreadable entries are skipped, so the result can be shorter than the stored list. The
        // latest destination comes first.
        if (numberOf(entry, &id)) ids.append(id);
    }
    return ids;
}

void KBase2::clearLastDestinations()
{
    _settings.remove(kLastDestinations);
}

void KBase2::clearAllLastDestinations()
{
    // The list of open databases may be null, and then there is nothing to clear.
    if (const QList<KBase2*>* all = KBases())
        for (KBase2* kbase : *all)
            kbase->clearLastDestinations();
}

int KBase2::sorting(const platform::UserDefaults& defaults)
{
    // The overloads from here on work on the user's defaults instead of one database, with the
    // same keys and the same fallback values as the accessors above.
    return int(defaults.integerForKey(kSorting, kDefaultSorting));
}

bool KBase2::reverseSorting(const platform::UserDefaults& defaults)
{
    return defaults.boolForKey(kReverseSorting, false);
}

void KBase2::setSorting(platform::UserDefaults& defaults, int sorting, bool reverse)
{
    // Written straight into the defaults passed in; no database's own dictionary changes.
    defaults.setInteger(sorting, kSorting);
    defaults.setBool(reverse, kReverseSorting);
}

int KBase2::searchComparison(const platform::UserDefaults& defaults)
{
    return int(defaults.integerForKey(kSearchComparison, kDefaultSearchComparison));
}

void KBase2::setSearchComparison(platform::UserDefaults& defaults, int comparison)
{
    defaults.setInteger(comparison, kSearchComparison);
}

int KBase2::searchWhat(const platform::UserDefaults& defaults)
{
    return int(defaults.integerForKey(kSearchWhat, kDefaultSearchWhat));
}

void KBase2::setSearchWhat(platform::UserDefaults& defaults, int what)
{
    defaults.setInteger(what, kSearchWhat);
}
