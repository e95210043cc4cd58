// Record metadata: the key tables, setting the entries with their index in
// the keys and metadata nets, reading, comparing, tool tips and drawing.

#include "Zaro/record/KRecord.h"

#include "Classes/text/StringComparison.h"
#include "Classes/text/StringFinding.h"
#include "Classes/text/StringTrimming.h"
#include "Zaro/record/KNet.h"
#include "Zaro/record/KRecordServices.h"
#include "Zaro/record/MetaDataDictionary.h"
#include "frameworks/kernel/Brain.h"
#include "frameworks/kernel/Net.h"
#include "platform/Localization.h"

#include <QtCore/QList>

#include <cmath>

namespace {

// Keeps a record's descriptive entries as a list of strings (key, colon, one type character,
// value) and mirrors them as fields made in two nets of the record's brain. Setting filters the
// given map, stores the list and rebuilds the fields when the list differs from the stored one.
// Reading works on the stored list, not on the nets. Tool tips, drawing and the height measure
// take their rows from the same ordered reading, so that they show the same keys in the same
// order.
QStringList keyList(std::initializer_list<const char*> names)
{
    QStringList keys;
    for (const char* name : names)
        keys << QStringLiteral("kMDItem") + QLatin1String(name);
    return keys;
}

const QString& titleKey()
{
    static const QString k = QStringLiteral("kMDItemTitle");
    return k;
}

// "%@:" filled with the key's name as the columns show it ("Authors:").
QString labelForKey(const QString& key)
{
    static const QString format = platform::localizedString("Localizable", QStringLiteral("%@:"));
    QString label = format;
    return label.replace(QLatin1String("%@"), KRecord::displayNameForKey(key));
}

// Digit runs compare by their value ("a9" before "a10").
int compareNumerically(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const QChar x = a.at(i), y = b.at(j);
        if (x.isDigit() && y.isDigit() && x.unicode() < 128 && y.unicode() < 128) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a.at(ei).isDigit() && a.at(ei).unicode() < 128)
                ++ei;
            while (ej < b.size() && b.at(ej).isDigit() && b.at(ej).unicode() < 128)
                ++ej;
            // Leading zeros do not count.
            qsizetype si = i, sj = j;
            // The bound si + 1 < ei keeps the last digit, so a run of zeros such as "000" shrinks
            // to "0" and not to nothing.
            while (si + 1 < ei && a.at(si) == u'0')
                ++si;
            while (sj + 1 < ej && b.at(sj) == u'0')
                ++sj;
            // Without leading zeros the longer run is the larger number, so runs of any length
            // compare without being converted and cannot overflow: "10" has two digits against one
            // in "9" and comes later.
            if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
            const int order =
                QStringView(a).mid(si, ei - si).compare(QStringView(b).mid(sj, ej - sj));
            if (order != 0) return order < 0 ? -1 : 1;
            // Equal values skip both runs whole, though they may differ in length: "a007b" and
            // "a7b" go on at the b and compare as equal.
            i = ei;
            j = ej;
            continue;
        }
        if (x != y) return x.unicode() < y.unicode() ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

} // namespace

// The order here is data: keyAtIndex and sortingForKey count positions in it and getKeys returns
// its rows by it, so a key put in the middle shifts the numbers of those behind it.
const QStringList& KRecord::sortedKeys()
{
    static const QStringList keys = keyList({"Title",
                                             "Headline",
                                             "Subject",
                                             "Description",
                                             "Copyright",
                                             "Comment",
                                             "URL",
                                             "Keywords",
                                             "Creator",
                                             "Producer",
                                             "Authors",
                                             "AuthorEmailAddresses",
                                             "Recipients",
                                             "RecipientEmailAddresses",
                                             "EmailAddresses",
                                             "Album",
                                             "Composer",
                                             "Contributors",
                                             "Publishers",
                                             "Editors",
                                             "Organizations"});
    return keys;
}

const QSet<QString>& KRecord::allowedKeys()
{
    static const QSet<QString> keys(sortedKeys().cbegin(), sortedKeys().cend());
    return keys;
}

const QStringList& KRecord::userInterfaceKeys()
{
    static const QStringList keys =
        keyList({"Authors", "AuthorEmailAddresses", "Recipients", "RecipientEmailAddresses",
                 "Title", "Comment", "Headline", "Subject", "Description", "Keywords",
                 "Organizations", "Copyright", "Album", "Composer"});
    return keys;
}

unsigned KRecord::numberOfKeys()
{
    return unsigned(sortedKeys().size());
}

// Zero stands for an empty or unknown key; known ones begin at 64, so that none of them can be
// taken for it. Title gives 64, Headline 65 and the last, Organizations, 84.
unsigned KRecord::sortingForKey(const QString& key)
{
    if (key.isEmpty()) return 0;
    const qsizetype index = sortedKeys().indexOf(key);
    return index < 0 ? 0 : unsigned(64 + index);
}

QString KRecord::keyAtIndex(unsigned index)
{
    return index < numberOfKeys() ? sortedKeys().at(index) : QString();
}

// Turns an attribute key into spaced words and looks these up in the Metadata table:
// "kMDItemAuthorEmailAddresses" becomes "Author Email Addresses". A key without the prefix, or
// with nothing behind it, is looked up unchanged.
QString KRecord::displayNameForKey(const QString& key)
{
    static const QString prefix = QStringLiteral("kMDItem");
    if (!key.startsWith(prefix) || key.size() == prefix.size())
        return platform::localizedString("Metadata", key);
    // The attribute's own words, split where a capital follows a small
    // letter; a run of capitals stays one word ("URLString": "URL String").
    const QString name = key.mid(prefix.size());
    QString english;
    for (qsizetype i = 0; i < name.size(); ++i) {
        // A capital starts a word after a small letter, or as the last of a run of capitals before
        // a small letter. In "URLString" the S qualifies because t follows; the R and the L do
        // not, as capitals follow them.
        const bool startsWord =
            i > 0 && name[i].isUpper() &&
            (name[i - 1].isLower() ||
             (i + 1 < name.size() && name[i - 1].isUpper() && name[i + 1].isLower()));
        if (startsWord) english += u' ';
        english += name[i];
    }
    return platform::localizedString("Metadata", english);
}

bool KRecord::_setMetaData(const QStringList& entries)
{
    if (entries == _metaData) return false;
    _metaData = entries;
    needsSpotlightFlush();
    return true;
}

void KRecord::removeMetaDataFields()
{
    if (isSwappedOut()) ::swapIn(this);
    // The fields are gathered first and removed afterwards, so that the walk by link index is over
    // before the links change. A node linked more than once is gathered once.
    QList<kernel::Node*> keyFields;
    for (qsizetype i = 0, n = numberOfLinks(); i < n; ++i) {
        kernel::Node* node = linkAt(i).neuron();
        if (node && node->net() && node->netID() == KKeysNetID && !keyFields.contains(node))
            keyFields << node;
    }
    for (kernel::Node* field : std::as_const(keyFields))
        removeField(field);
}

// Replaces the whole metadata, so keys missing from the map are dropped. The answer tells whether
// the stored entries changed, not whether the nets took the fields.
bool KRecord::setMetaData(const QVariantMap& metaData)
{
    if (metaData.isEmpty()) {
        const bool changed = _setMetaData(QStringList());
        if (changed) removeMetaDataFields();
        return changed;
    }

    QStringList entries, keys, values;
    for (auto it = metaData.cbegin(); it != metaData.cend(); ++it) {
        const QString& key = it.key();
        if (!allowedKeys().contains(key)) continue;
        // The type character tells a plain string ($) from a joined list (@): an album "Jazz" is
        // stored as "kMDItemAlbum:$Jazz". Values that are neither strings nor string lists are
        // skipped.
        QChar type = u'$';
        QString value;
        if (const std::optional<QStringList> list = zaro::stringListValue(it.value())) {
            value = list->join(zaro::kMetaDataListSeparator);
            type = u'@';
        } else if (zaro::isStringValue(it.value())) {
            value = it.value().toString();
        } else {
            continue;
        }
        // Repeats of what the record holds anyway, and template placeholders.
        if (key == titleKey() || key == QLatin1String("kMDItemHeadline")) {
            if (titleIsEqualToString(value) || value == QLatin1String("<title>")) continue;
        } else if (key == QLatin1String("kMDItemComment")) {
            if (commentIsEqualToString(value) || value == QLatin1String("<comments>")) continue;
        } else if (key == QLatin1String("kMDItemURL")) {
            if (URLIsEqualToString(value)) continue;
        } else if (key == QLatin1String("kMDItemAuthors")) {
            if (value == QLatin1String("<author>")) continue;
        } else if (key == QLatin1String("kMDItemKeywords")) {
            if (value == QLatin1String("<keywords>")) continue;
        }
        if (varno::isWhiteString(value) || value == QLatin1String("0")) continue;
        entries << key + u':' + type + value;
        keys << key;
        values << value;
    }

    const bool changed = _setMetaData(entries);
    if (!changed) return false;
    removeMetaDataFields();
    kernel::Brain* owner = brain();
    kernel::Net* keysNet = owner && owner->numberOfNets() > int(KMetadataNetID)
                               ? owner->neuralNetAtIndex(int(KKeysNetID))
                               : nullptr;
    kernel::Net* valuesNet = keysNet ? owner->neuralNetAtIndex(int(KMetadataNetID)) : nullptr;
    // Without both nets the entries stay stored but have no fields, and the answer is still true
    // because the record did change.
    if (!keysNet || !valuesNet) return true;

    // A node that already has the mark is left alone, so a value shared with other records is not
    // flagged as modified again.
    auto markWhole = [](kernel::Node* node) {
        if (node->userFlags() & kernel::kStringMark) return;
        node->setUserFlags(quint16(node->userFlags() | kernel::kStringMark));
        node->setFlags(quint16(node->flags() | kernel::kModifiedFlag));
    };
    for (qsizetype i = 0; i < keys.size(); ++i) {
        kernel::Net::AtomizeOptions options; // Unicode word boundaries, 1, 0x4000, 0x4000, 1
        options.wordMode = 0x94;
        options.stringMode = 0x94;
        // The composed form makes an accented letter give the same atom whether it came as one
        // character or as letter plus accent. The stored entry keeps the value as it came.
        kernel::Node* atom = valuesNet->atomizeString(
            values.at(i).normalized(QString::NormalizationForm_C), options);
        if (!atom) continue;
        markWhole(atom);
        kernel::Node* keyNode = keysNet->createNeuronWithString(keys.at(i));
        if (!keyNode) continue;
        // The context ties key and value into one node, and that node is what the record gets as
        // its field.
        kernel::TreeNode* context = keysNet->createContextWithNeurons({keyNode, atom});
        if (!context) continue;
        markWhole(context);
        addField(context);
    }
    return true;
}

std::optional<QVariantMap> KRecord::metaData() const
{
    if (_metaData.isEmpty()) return std::nullopt;
    return zaro::initWithMetaData(_metaData);
}

QString KRecord::metaDataForKey(const QString& key) const
{
    if (_metaData.isEmpty() || key.isEmpty()) return QString();
    const qsizetype length = key.size();
    for (const QString& entry : _metaData) {
        // The colon right behind the key keeps a key from matching a longer one that begins with
        // it. The size test comes first so that at(length) lies within the entry.
        if (entry.size() > length && entry.at(length) == u':' && entry.startsWith(key)) {
            if (entry.size() <= length + 2) return QString();
            // Two characters are skipped, the colon and the type: in "kMDItemAlbum:$Jazz" the key
            // takes 12 and the value starts at 14. A list comes back as its joined string.
            return entry.mid(length + 2);
        }
    }
    return QString();
}

// Either list may be null when a caller wants less. Pairs are appended to what the lists hold
// already, and the answer counts the pairs found.
unsigned KRecord::getKeys(QStringList* keys, QStringList* values) const
{
    const std::optional<QVariantMap> dictionary = metaData();
    if (!dictionary) return 0;
    unsigned count = 0;
    for (const QString& key : sortedKeys()) {
        const auto it = dictionary->constFind(key);
        if (it == dictionary->constEnd()) continue;
        QString value = it.value().toString();
        if (key == QLatin1String("kMDItemKeywords"))
            value = varno::stringByRemovingMultipleSpacesAndFeeds(value, true);
        if (keys) keys->append(key);
        if (values) values->append(value);
        ++count;
    }
    return count;
}

// A missing record or entry compares as an empty string and so comes before one with a value. The
// options are bits: 65 is 1 + 64, which ignores case and compares numbers, putting "Track 9"
// before "track 10".
int KRecord::compareMetaOfRecord(const KRecord* record, const KRecord* other, const QString& key,
                                 unsigned options)
{
    QString a = record ? record->metaDataForKey(key) : QString();
    QString b = other ? other->metaDataForKey(key) : QString();
    if (a.isNull()) a = emptyString;
    if (b.isNull()) b = emptyString;
    constexpr unsigned kCaseInsensitive = 1, kNumeric = 64, kDiacriticInsensitive = 128;
    if (options & kDiacriticInsensitive) {
        a = varno::nonUmlautedNormalizedString(a);
        b = varno::nonUmlautedNormalizedString(b);
    }
    if (options & kCaseInsensitive) {
        a = a.toCaseFolded();
        b = b.toCaseFolded();
    }
    if (options & kNumeric) return compareNumerically(a, b);
    const int order = a.compare(b);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

namespace {

QString toolTip(const KRecord& record, const char* name, const QString& string)
{
    QString tip = platform::localizedString("Localizable", QLatin1String(name)) + u' ' + string;
    QStringList keys, values;
    record.getKeys(&keys, &values);
    for (qsizetype i = 0; i < keys.size(); ++i)
        tip += u'\n' + labelForKey(keys.at(i)) + u' ' + values.at(i);
    // The record's own comment is kept apart from the metadata. setMetaData leaves out a Comment
    // entry equal to it, which keeps the line from appearing twice.
    if (record.hasComment())
        tip += u'\n' + platform::localizedString("Metadata", QStringLiteral("Comment:")) + u' ' +
               record.comment();
    return tip;
}

} // namespace

QString KRecord::toolTipWithTitle() const
{
    return toolTip(*this, "Name:", title());
}

QString KRecord::toolTipWithLocation()
{
    return toolTip(*this, "Location:", location());
}

// Rows are chained through the point that drawString answers, and the last one is returned for
// whatever is drawn next. With no rows and no dummy the point comes back as given.
QPointF KRecord::drawMetaDataAtPoint(QPainter* painter, const QPointF& point, int inset,
                                     const QRectF& frame, float width,
                                     const KRecordTextAttributes& labelAttributes,
                                     const KRecordTextAttributes& valueAttributes, bool dummy) const
{
    const KRecordServices* services = KRecordServices::shared();
    QStringList keys, values;
    QPointF at = point;
    if (getKeys(&keys, &values) > 0) {
        at.ry() += 8.0;
        for (qsizetype i = 0; i < keys.size(); ++i)
            at = services->drawString(painter, labelForKey(keys.at(i)), values.at(i), inset, at,
                                      frame, width, labelAttributes, valueAttributes, nullptr);
    } else if (dummy) {
        at.ry() += 8.0;
        at = services->drawString(
            painter, emptyString, platform::localizedString("Localizable", QStringLiteral("-")),
            inset, at, frame, width, labelAttributes, valueAttributes, nullptr);
    }
    return at;
}

// Has to follow the cases of drawMetaDataAtPoint: the same rows, the same dash for dummy, and 0
// when neither applies. Its 16 covers the 8 that drawing adds above the rows and 8 more.
float KRecord::heightOfMetaDataWithWidth(float width, int inset,
                                         const KRecordTextAttributes& labelAttributes,
                                         const KRecordTextAttributes& valueAttributes,
                                         bool dummy) const
{
    const KRecordServices* services = KRecordServices::shared();
    QStringList keys, values;
    double height = 0.0;
    if (getKeys(&keys, &values) > 0) {
        height = 16.0;
        for (qsizetype i = 0; i < keys.size(); ++i)
            height += services->heightOfString(labelForKey(keys.at(i)), values.at(i), inset, width,
                                               labelAttributes, valueAttributes);
    } else if (dummy) {
        height =
            16.0 + services->heightOfString(
                       emptyString, platform::localizedString("Localizable", QStringLiteral("-")),
                       inset, width, labelAttributes, valueAttributes);
    }
    return float(std::ceil(height));
}
