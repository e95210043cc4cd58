// Group trees, sort orders and the text, HTML and icon helpers of record
// proxies, and the wiki-link marking of a text.

#include "Zaro/scripting/proxies/ZRRecord.h"
#include "Zaro/scripting/proxies/ZRRecordServerAndPlugins.h"

#include "Classes/markup/Entities.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/scripting/proxies/ScriptingServices.h"
#include "frameworks/foundation/WikiLinks.h"
#include "Zaro/scripting/proxies/ZRDatabase.h"
#include "frameworks/kernel/Node.h"
#include "platform/Log.h"

#include <QtCore/QCollator>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QUrl>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>

#include <algorithm>
#include <exception>
#include <typeinfo>

// --- Sorting ---------------------------------------------------------------------------

namespace {

// One collator is kept for each thread, since building it for every comparison of a sort would be
// costly. Numeric mode puts "Item 2" before "Item 10". The reference should not be kept, as a
// later call may replace the collator.
const QCollator& nameCollator()
{
    // Case-insensitive, numbers by value; renewed when the locale changes.
    thread_local std::unique_ptr<QCollator> collator;
    thread_local QString localeName;
    const QLocale locale;
    if (!collator || localeName != locale.name()) {
        collator = std::make_unique<QCollator>(locale);
        collator->setCaseSensitivity(Qt::CaseInsensitive);
        collator->setNumericMode(true);
        localeName = locale.name();
    }
    return *collator;
}

// Newer first: a negative difference sorts the first record after.
int compareDates(double first, double second)
{
    // With 200 against 100 the difference is 100 and the result -1, so the later date leads. Equal
    // dates give 0, which leaves the order to the stable sort.
    const double d = first - second;
    return d < 0 ? 1 : (d > 0 ? -1 : 0);
}

} // namespace

int compareByName(KRecord* a, KRecord* b)
{
    // Titles that differ only in case compare as equal. The result is reduced to -1, 0 or 1 to
    // match the date comparisons.
    const int order = nameCollator().compare(a->title(), b->title());
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int compareByCreation(KRecord* a, KRecord* b)
{
    return compareDates(a->creation(), b->creation());
}

int compareByModification(KRecord* a, KRecord* b)
{
    return compareDates(a->modification(), b->modification());
}

int compareByAddition(KRecord* a, KRecord* b)
{
    return compareDates(a->addition(), b->addition());
}

// Picks one comparison function and sorts with it. The sort is stable, so records that compare
// equal keep their order, and sorting by name and then by date leaves equal dates in name order.
// The list must not hold null, as the comparisons dereference both records.
void sortRecordsBy(QList<KRecord*>& records, int sortCode)
{
    int (*compare)(KRecord*, KRecord*) = nullptr;
    switch (sortCode) {
    case ZRSortByName: compare = compareByName; break;
    case ZRSortByCreation: compare = compareByCreation; break;
    case ZRSortByModification: compare = compareByModification; break;
    case ZRSortByAddition: compare = compareByAddition; break;
    case ZRSortBySignal:
        // Highest signal first. It has its own sort because it compares the values directly and
        // needs no three-way function.
        std::stable_sort(records.begin(), records.end(),
                         [](KRecord* a, KRecord* b) { return a->signal() > b->signal(); });
        return;
    default: return;
    }
    std::stable_sort(records.begin(), records.end(),
                     [compare](KRecord* a, KRecord* b) { return compare(a, b) < 0; });
}

int ZRRecord::sorting() const
{
    KRecord* record = krecord();
    // -1 marks a gone record or one that is not a node, so it stays apart from a sort value of 0.
    return record && record->isNode() ? int(record->sorting()) : -1;
}

bool ZRRecord::reverseSorting() const
{
    KRecord* record = krecord();
    return record && record->isNode() && record->reverseSorting();
}

bool ZRRecord::setSorting(int sorting, bool reverse) const
{
    KRecord* record = krecord();
    // The write check comes before the call, so a read-only database is left alone. False may mean
    // a gone record, a record that is not a node, a read-only database or a refusal by KBase2.
    if (!record || !record->isNode() || !writableKBase()) return false;
    return KBase2::setSortingInKBaseOfRecord(sorting, reverse, record);
}

// --- Group trees -------------------------------------------------------------------------

namespace {

void fillGroupTree(QVariantMap& dictionary, KBase2* kbase, KRecord* group,
                   QSet<KRecord*>& path)
{
    // A null group leaves the dictionary as it was; treeFrom() depends on this when the record is
    // gone.
    if (!group) return;
    // A group replicated below itself would recurse for ever; it is
    // entered once on each path from the top.
    path.insert(group);
    const QList<kernel::Node*> children = group->tableChildren();
    if (!children.isEmpty()) {
        QVariantList childGroups;
        childGroups.reserve(children.size());
        for (kernel::Node* node : children) {
            auto* child = dynamic_cast<KRecord*>(node);
            // The path holds the groups from the top down to this one, not all groups seen. If A
            // holds B and C, and both hold D, then D is entered under each; if D also holds A,
            // that inner A is skipped.
            if (!child || !child->isGroup() || path.contains(child)) continue;
            QVariantMap childDictionary;
            // The child's dictionary is complete before it is appended, because the list stores a
            // copy and later changes would not reach it.
            fillGroupTree(childDictionary, kbase, child, path);
            childGroups << childDictionary;
        }
        // The entry is made only when at least one child group was found, so a group holding
        // nothing but documents has no such key.
        if (!childGroups.isEmpty()) dictionary.insert(QStringLiteral(""), childGroups);
    }
    dictionary.insert(QStringLiteral("UUID"), group->UUID());
    dictionary.insert(QStringLiteral("Name"), group->title());
    // Undoes the insert above. Without it, a group replicated under two siblings would be missing
    // from the second one.
    path.remove(group);
}

QVariantMap treeFrom(KBase2* kbase, KRecord* group)
{
    QVariantMap top;
    // The top dictionary carries the UUID of the database's root group in addition to the entries
    // of its own group, so a subtree can be matched to its database.
    top.insert(QStringLiteral("DB"), kbase->rootGroup() ? kbase->rootGroup()->UUID() : QString());
    groupTreeOfRecord(top, kbase, group);
    return top;
}

} // namespace

void groupTreeOfRecord(QVariantMap& dictionary, KBase2* kbase, KRecord* group)
{
    // Each call starts with an empty path, so trees built one after another do not affect each
    // other.
    QSet<KRecord*> path;
    fillGroupTree(dictionary, kbase, group, path);
}

QVariantMap ZRRecord::subtreeOfGroups() const
{
    KBase2* base = kbase();
    // When the database is open but the record is gone, the result is not empty: it holds the "DB"
    // entry alone.
    return base ? treeFrom(base, krecord()) : QVariantMap();
}

QVariantMap ZRDatabase::treeOfGroups() const
{
    KBase2* base = kbase();
    return base ? treeFrom(base, base->rootGroup()) : QVariantMap();
}

// --- Text, HTML and icons ----------------------------------------------------------------

bool ZRRecord::convertableToPlainText() const
{
    KRecord* record = krecord();
    return record && record->convertableTo(0);
}

bool ZRRecord::convertableToRichText() const
{
    KRecord* record = krecord();
    return record && record->convertableTo(1);
}

std::unique_ptr<QTextDocument> ZRRecord::attributedString() const
{
    KRecord* record = krecord();
    // Takes the record's richText(), while richtext() hands out its textStorage(). The caller owns
    // the document.
    return record ? record->richText() : nullptr;
}

QString ZRRecord::searchableText() const
{
    KRecord* record = krecord();
    kernel::Node* field = record ? record->textField() : nullptr;
    // Joins the matching strings below the text field with blanks. A gone record and a record
    // without a text field both give a null string.
    return field ? field->copyOfStringOfChildsWithUserFlags(0x4000, QStringLiteral(" ")) : QString();
}

QString ZRRecord::summary() const
{
    KRecord* record = krecord();
    // plaintext() resolves the record again, so the check here only chooses between its text and
    // the fixed string.
    return KBase2::summarizeText(record ? plaintext() : QStringLiteral(""));
}

QString ZRRecord::summaryAsHTML() const
{
    const QString text = summary();
    // A null summary is passed on as null and does not go through the entity conversion.
    return text.isNull() ? QString() : varno::stringByConvertingCharactersToStandardEntities(text);
}

QString ZRRecord::plainTextAsHTML() const
{
    // The check is needed because plaintext() answers a gone record with its fixed fallback; here
    // a gone record has to give a null string.
    if (!krecord()) return {};
    return varno::stringByConvertingCharactersToStandardEntities(plaintext());
}

QString htmlOfRichText(const QTextDocument& text)
{
    // The document's own HTML without the outer elements: what lies inside
    // the body, UTF-8, no head, meta or title.
    const QString html = text.toHtml();
    // The dot must match line breaks, since the body normally spans many lines. The match is
    // greedy and runs to the last closing body tag. If there is none, the whole HTML goes on to
    // the next step.
    static const QRegularExpression body(QStringLiteral("<body[^>]*>(.*)</body>"),
                                         QRegularExpression::DotMatchesEverythingOption |
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = body.match(html);
    QString inner = match.hasMatch() ? match.captured(1) : html;
    // Removes the tags themselves and leaves what stands between them. The word boundary keeps
    // longer names intact: "<head>" goes, "<header>" stays.
    static const QRegularExpression excluded(
        QStringLiteral("</?(xml|html|body|head|meta|title)\\b[^>]*>"),
        QRegularExpression::CaseInsensitiveOption);
    inner.remove(excluded);
    return inner.trimmed();
}

QString ZRRecord::richTextAsHTML() const
{
    std::unique_ptr<QTextDocument> text = richtext();
    // An empty document would still produce HTML with an empty paragraph, so it is answered with
    // null before the conversion.
    if (!text || text->isEmpty()) return {};
    try {
        const QString html = htmlOfRichText(*text);
        // Callers get null for no text, no HTML and a failed conversion alike.
        return html.isEmpty() ? QString() : html;
    } catch (const std::exception& error) {
        platform::logException(QStringLiteral("richTextAsHTML"), QStringLiteral("ZRRecord"),
                               QString::fromLatin1(typeid(error).name()),
                               QString::fromUtf8(error.what()));
        return {};
    }
}

varno::ImagePtr ZRRecord::nsimage() const
{
    KRecord* record = krecord();
    return record && record->isImage() ? record->getImage() : nullptr;
}

varno::ImagePtr ZRRecord::iconWithSize(const QSizeF& size, bool* isGeneric) const
{
    KRecord* record = krecord();
    // Returns before isGeneric is written, so the caller should set a starting value for the case
    // of a gone record.
    if (!record) return nullptr;
    bool isIcon = false;
    varno::ImagePtr image = record->cachedImageWithSize(size, size, &isIcon, false);
    // Generic means that the cache answered with an icon and the record has no custom one. The
    // pointer may be null when the caller does not need this.
    if (isGeneric) *isGeneric = isIcon && !record->hasCustomIcon();
    return image;
}

varno::ImagePtr ZRRecord::icon(bool* isGeneric) const
{
    return iconWithSize(QSizeF(16, 16), isGeneric);
}

bool ZRRecord::iconIsGeneric() const
{
    KRecord* record = krecord();
    // Looks at the custom icon alone and loads no image, so it can differ from the flag of
    // iconWithSize(), which also needs the image to be an icon. A gone record gives false.
    return record && !record->hasCustomIcon();
}

void ZRRecord::addSeparatedAliasesAndName(bool withName, QSet<QString>* set) const
{
    KRecord* record = krecord();
    // The caller's set is changed in place; a gone record or a null set leaves everything as it
    // is.
    if (record && set) record->addAliasesAndName(withName, set);
}

void ZRRecord::removeSeparatedAliasesAndName(bool withName, QSet<QString>* set) const
{
    KRecord* record = krecord();
    // Counterpart of addSeparatedAliasesAndName(); pass the same withName to both, or the name is
    // treated differently when adding and removing.
    if (record && set) record->removeAliasesAndName(withName, set);
}

// --- Rich text from HTML and wiki links ----------------------------------------------------

std::unique_ptr<QTextDocument> RTFDWithHTML(const QString& html, const QString& baseURL,
                                            bool allowRemoteRequest)
{
    if (html.isNull()) return nullptr;
    ScriptingServices& services = ScriptingServices::shared();
    try {
        return services.RTFDWithHTML(html, baseURL, allowRemoteRequest);
    } catch (const std::exception& error) {
        platform::logException(QStringLiteral("RTFDWithHTML:baseURL:allowRemoteRequest:"),
                               QStringLiteral("NSMutableAttributedString"),
                               QString::fromLatin1(typeid(error).name()),
                               QString::fromUtf8(error.what()));
        // After a failed conversion the helper is stopped as well, once the error has been logged,
        // and the caller gets null instead of an exception.
        services.killZaroHelper();
        return nullptr;
    }
}

// Marks links directly in the document and returns how many were set. With mashedWords the names
// are ignored and the pattern alone decides.
int highlightLinks(QTextDocument& text, const QStringList& names, bool mashedWords)
{
    int marked = 0;
    auto mark = [&](const QTextCursor& found, const QString& name) {
        // Only the anchor, its target and the underline are set; merging keeps the font, size and
        // colour of the text. The name is percent-encoded, so "Project Plan" ends in
        // "Project%20Plan".
        QTextCharFormat format;
        format.setAnchor(true);
        // A link by name of the item-link scheme, which the views and the
        // link resolution follow.
        format.setAnchorHref(varnoWikiScheme() + QLatin1Char(':') +
                             QString::fromUtf8(QUrl::toPercentEncoding(name)));
        format.setFontUnderline(true);
        QTextCursor cursor(found);
        cursor.mergeCharFormat(format);
        ++marked;
    };
    // Two or more parts are needed, each a capital followed by lower-case letters: "ProjectPlan"
    // matches as "Project" and "Plan", while "Project" alone and "PDFReader" do not.
    if (mashedWords) {
        // Capitalised words joined without blanks ("ProjectPlan").
        static const QRegularExpression mashed(QStringLiteral("\\b(?:\\p{Lu}\\p{Ll}+){2,}\\b"));
        QTextCursor cursor(&text);
        // Each search starts behind the previous match, because the found cursor is passed back
        // in; a null cursor ends the loop.
        while (!(cursor = text.find(mashed, cursor)).isNull())
            mark(cursor, cursor.selectedText());
        return marked;
    }
    QStringList sorted = names;
    // Longer names first, so that a name inside another is not marked in it.
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& name : sorted) {
        if (name.trimmed().isEmpty()) continue;
        // The name is escaped so that a dot or bracket in it is taken literally. The word
        // boundaries keep "Plan" from matching in "Planning".
        const QRegularExpression word(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(name)),
                                      QRegularExpression::CaseInsensitiveOption);
        QTextCursor cursor(&text);
        while (!(cursor = text.find(word, cursor)).isNull()) {
            // Skips text that is already a link, whether it came with the document or was marked
            // for a longer name: after "Project Plan" is marked, the "Plan" in it is found but
            // left alone.
            if (cursor.charFormat().isAnchor()) continue;
            // The link carries the name from the list, not the spelling found: "project plan" in
            // the text points to "Project Plan".
            mark(cursor, name);
        }
    }
    return marked;
}

void highlightWikiLinksOfRecord(QTextDocument& text, const ZRRecordPtr& record)
{
    ZaroPreferences* preferences = ScriptingServices::shared().preferences();
    // Without preferences, or with automatic links switched off, the text stays unchanged and no
    // names are collected.
    if (!preferences || !preferences->automaticWikiLinks()) return;
    const bool onlyMashed = preferences->onlyMashedWords();
    KRecord* live = record ? record->krecord() : nullptr;
    // The names the record's database links, the record's own left out.
    QStringList names;
    if (std::optional<QStringList> links = KBase2::wikiLinksExcludingRecordInKBases(live))
        names = *links;
    // An empty name list still leads to a run in mashed mode, which does not use the names.
    if (!names.isEmpty() || onlyMashed) highlightLinks(text, names, onlyMashed);
}
