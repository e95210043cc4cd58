/*
 * Fills placeholders in plain and rich text and turns template files into new records. One
 * substitution routine serves both kinds of text through two small target adapters: it takes the
 * caller's values first, then the built-in ones, then the clipboard, and last of all turns the
 * held percent signs back. The clock, locale, account and clipboard are read through a replaceable
 * environment, the file import through a replaceable service, each with a fallback here. Opening a
 * single template runs under the database's brain lock, from the import through the renaming to
 * the reload.
 */
#include "Zaro/exchange/export/KBase2Templates.h"

#include "Classes/files/PasteboardExtensions.h"
#include "Classes/markup/Entities.h"
#include "Classes/text/StringConstruction.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/database/KBaseServices.h"
#include "Zaro/record/KRecord.h"
#include "platform/ExceptionBoundary.h"
#include "platform/Log.h"
#include "platform/Pasteboard.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSysInfo>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextDocumentFragment>

#include <pwd.h>
#include <unistd.h>

// ------------------------------------------------------------ environment

namespace {

// Installed replacements, not owned: whoever sets one must keep it alive until another one, or
// null, is set.
TemplateEnvironment* g_environment = nullptr;
TemplateImportServices* g_importServices = nullptr;

// Null when the user database has no entry for the real user ID. The structure lies in storage the
// C library reuses for later lookups, so the callers copy the strings out at once.
const struct passwd* ownAccount()
{
    return ::getpwuid(::getuid());
}

} // namespace

TemplateEnvironment::~TemplateEnvironment() = default;

QDateTime TemplateEnvironment::now() const
{
    return QDateTime::currentDateTime();
}

QLocale TemplateEnvironment::locale() const
{
    return QLocale::system();
}

QString TemplateEnvironment::userName() const
{
    const struct passwd* account = ownAccount();
    return account && account->pw_name ? QString::fromLocal8Bit(account->pw_name) : QString();
}

QString TemplateEnvironment::fullUserName() const
{
    const struct passwd* account = ownAccount();
    if (!account || !account->pw_gecos) return QString();
    // The first of the comma-separated GECOS fields is the full name.
    return QString::fromLocal8Bit(account->pw_gecos).section(QLatin1Char(','), 0, 0).trimmed();
}

QString TemplateEnvironment::hostName() const
{
    return QSysInfo::machineHostName();
}

platform::Pasteboard* TemplateEnvironment::pasteboard() const
{
    return platform::Pasteboard::generalPasteboard();
}

TemplateEnvironment* TemplateEnvironment::shared()
{
    // The fallback is built on first use and lives until the program ends. The installed one is
    // looked up at every call, so a change takes effect with the next substitution.
    static TemplateEnvironment system;
    return g_environment ? g_environment : &system;
}

void TemplateEnvironment::setShared(TemplateEnvironment* environment)
{
    g_environment = environment;
}

TemplateImportServices::~TemplateImportServices() = default;

std::optional<QList<KRecord*>> TemplateImportServices::openTemplateFiles(KBase2&,
                                                                         const QStringList& paths,
                                                                         KRecord*)
{
    // Without an installed import the answer is the same as for an import that made nothing, so
    // callers need no separate check.
    platform::log(QStringLiteral("Templates: no import to open %1.").arg(paths.join(", ")));
    return std::nullopt;
}

KRecord* TemplateImportServices::openTemplateFile(KBase2&, const QString& path, KRecord*)
{
    platform::log(QStringLiteral("Templates: no import to open %1.").arg(path));
    return nullptr;
}

TemplateImportServices* TemplateImportServices::shared()
{
    static TemplateImportServices none;
    return g_importServices ? g_importServices : &none;
}

void TemplateImportServices::setShared(TemplateImportServices* services)
{
    g_importServices = services;
}

// ----------------------------------------------------------- substitution

namespace {

// The date between the short and the long form: the long one without the
// weekday and with the month abbreviated ("May 17, 2020").
QString mediumDate(const QLocale& locale, const QDate& date)
{
    // In US English the long format "dddd, MMMM d, yyyy" first loses "dddd, " and then becomes
    // "MMM d, yyyy". The pattern takes the comma or full stop and the spaces along with the
    // weekday, so no stray mark is left in front.
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(QRegularExpression(QStringLiteral("dddd[,.]?\\s*")));
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    // A weekday at the end of the format leaves the space before it behind. If nothing at all is
    // left, the short format is used.
    format = format.trimmed();
    return locale.toString(date, format.isEmpty() ? locale.dateFormat(QLocale::ShortFormat) : format);
}

// A private-use character the text does not hold.
QChar unusedCharacterIn(const QString& text)
{
    // The range is Unicode's private use area, which ordinary text has no use for. The first free
    // character wins, so it is U+E000 for a text without any of them.
    for (char16_t c = 0xE000; c < 0xF8FF; ++c)
        if (!text.contains(QChar(c))) return QChar(c);
    return QChar(0xF8FF);
}

// A plain text target.
struct PlainTarget {
    QString& text;
    // Lets substitute() drop the styled branch at compile time, so a plain target never asks the
    // pasteboard for styled text.
    static constexpr bool rich = false;
    bool contains(const QString& placeholder) const { return text.contains(placeholder); }
    // Changes the caller's string in place. A null value, such as the name of an absent database,
    // is passed on as an empty string, so that the placeholder is replaced by nothing.
    void replace(const QString& placeholder, const QString& replacement)
    {
        varno::replaceString(text, placeholder, replacement.isNull() ? QStringLiteral("") : replacement);
    }
    // Plain text can carry neither a link nor a styled document; false sends substitute() to its
    // fallback, which calls replace() instead.
    bool replaceWithLink(const QString&, const QString&, const QString&) { return false; }
    bool replaceWithDocument(const QString&, const QTextDocument&) { return false; }
    QChar unusedCharacter() const { return unusedCharacterIn(text); }
};

// Rich text: each occurrence takes the format it stood in.
struct RichTarget {
    QTextDocument& document;
    static constexpr bool rich = true;
    bool contains(const QString& placeholder) const
    {
        return !document.find(placeholder, 0, QTextDocument::FindCaseSensitively).isNull();
    }
    // Goes through the occurrences in order and lets insert put new content in place of the
    // selected placeholder. The search resumes behind what was inserted, so a replacement that
    // contains the placeholder itself cannot keep the loop running.
    template <class Insert> void each(const QString& placeholder, Insert insert)
    {
        if (placeholder.isEmpty()) return;
        int position = 0;
        for (;;) {
            QTextCursor found =
                document.find(placeholder, position, QTextDocument::FindCaseSensitively);
            if (found.isNull()) return;
            QTextCursor at(&document);
            // charFormat() tells the format of the character before the cursor, hence the step of
            // one: for a placeholder starting at 10 the cursor stands at 11 and reads the
            // character at 10. At 10 it could pick up the format of the text in front.
            at.setPosition(found.selectionStart() + 1);
            const QTextCharFormat format = at.charFormat();
            // The edit block makes removing the placeholder and inserting its replacement one undo
            // step.
            found.beginEditBlock();
            insert(found, format);
            found.endEditBlock();
            position = found.position();
        }
    }
    void replace(const QString& placeholder, const QString& replacement)
    {
        each(placeholder, [&](QTextCursor& cursor, const QTextCharFormat& format) {
            cursor.insertText(replacement, format);
        });
    }
    bool replaceWithLink(const QString& placeholder, const QString& url, const QString& name)
    {
        // Without an address the document stays as it is, and the caller clears the placeholder
        // through replace().
        if (url.isEmpty()) return false;
        // The format is taken by value because the link attributes are added to it; the
        // placeholder's other attributes stay.
        each(placeholder, [&](QTextCursor& cursor, QTextCharFormat format) {
            format.setAnchor(true);
            format.setAnchorHref(url);
            format.setFontUnderline(true);
            cursor.insertText(name.isEmpty() ? url : name, format);
        });
        return true;
    }
    QChar unusedCharacter() const { return unusedCharacterIn(document.toRawText()); }
    bool replaceWithDocument(const QString& placeholder, const QTextDocument& replacement)
    {
        each(placeholder, [&](QTextCursor& cursor, const QTextCharFormat&) {
            cursor.insertFragment(QTextDocumentFragment(&replacement));
        });
        return true;
    }
};

} // namespace

const QStringList& KBase2Templates::builtInPlaceholders()
{
    // The first sixteen names are matched by position with the values array in substitute(), so
    // both must change together. The three clipboard names at the end are handled there one by
    // one.
    static const QStringList names{
        "%time%",        "%date%",         "%shortDate%",    "%longDate%",   "%day%",
        "%month%",       "%year%",         "%weekday%",      "%monthname%",  "%username%",
        "%fullUsername%", "%host%",        "%databaseName%", "%databasePath%", "%organization%",
        "%emailAddress%", "%clipboard%",   "%clipboardLink%", "%styledClipboard%"};
    return names;
}

// The routine behind both replaceTemplate() overloads. Its order matters: the caller's keys are
// replaced first and so win over a built-in placeholder of the same name.
template <class Target>
bool KBase2Templates::substitute(Target& target, const QVariantMap* placeholders, bool entities)
{
    // What goes in is text: a "%" it brings is held as a character the
    // target does not hold until the end, so no later placeholder matches
    // inside a replacement.
    const QChar held = target.unusedCharacter();
    // A clipboard text "%date%" goes in with its two percent signs exchanged for the held
    // character and comes out as "%date%" at the end, not as today's date.
    auto hold = [held](QString text) { return text.replace(QLatin1Char('%'), held); };
    auto safe = [entities, &hold](const QString& text) {
        return hold(entities ? varno::stringByConvertingCharactersToStandardEntities(text) : text);
    };

    // Taken once: the moment, the clipboard and the user's identity.
    TemplateEnvironment* environment = TemplateEnvironment::shared();
    // One moment serves all date and time values, so a run across midnight cannot mix two days.
    const QDateTime now = environment->now();
    const QLocale locale = environment->locale();
    platform::Pasteboard* pasteboard = environment->pasteboard();

    if (placeholders) {
        // The map hands out its keys in sorted order, not in the order the caller added them.
        for (auto it = placeholders->cbegin(); it != placeholders->cend(); ++it) {
            const QString& key = it.key();
            if (key.isEmpty()) continue;
            if (it->metaType().id() == QMetaType::QString) {
                target.replace(key, safe(it->toString()));
                continue;
            }
            // A value that is neither string nor map becomes an empty map, whose missing "URL"
            // then clears the placeholder below.
            const QVariantMap link = it->metaType().id() == QMetaType::QVariantMap ? it->toMap()
                                                                                  : QVariantMap();
            const QVariant url = link.value(QStringLiteral("URL"));
            if (url.metaType().id() != QMetaType::QString) {
                target.replace(key, QString());
                continue;
            }
            const QString name = hold(link.value(QStringLiteral("name")).toString());
            // The address is passed with its percent signs as they are: as a link's target it lies
            // outside the searched text, where the last step would not turn held characters back.
            // The fallback writes it as text and therefore holds them.
            if (!target.replaceWithLink(key, url.toString(), name))
                target.replace(key, safe(url.toString()));
        }
    }

    const QDate date = now.date();
    // Same order as the first names in builtInPlaceholders(). For May 17, 2020 the entries at
    // index 4 to 6 are "17", "5" and "2020", without leading zeros.
    const QString values[] = {
        locale.toString(now.time(), QLocale::ShortFormat),
        mediumDate(locale, date),
        locale.toString(date, QLocale::ShortFormat),
        locale.toString(date, QLocale::LongFormat),
        QString::number(date.day()),
        QString::number(date.month()),
        QString::number(date.year()),
        locale.dayName(date.dayOfWeek(), QLocale::LongFormat),
        locale.standaloneMonthName(date.month(), QLocale::LongFormat),
        environment->userName(),
        environment->fullUserName(),
        environment->hostName(),
        m_kbase ? m_kbase->displayName() : QString(),
        m_kbase ? m_kbase->resolvedPath() : QString(),
        environment->organization(),
        environment->emailAddress(),
    };
    const QStringList& names = builtInPlaceholders();
    for (int i = 0; i < int(std::size(values)); ++i)
        target.replace(names.at(i), safe(values[i]));

    // Read whether or not the placeholder occurs, since the styled placeholder falls back to this
    // text too.
    const QString clipboardText = pasteboard ? varno::stringFromPasteboard(pasteboard) : QString();
    target.replace(QStringLiteral("%clipboard%"), safe(clipboardText));

    bool foundURL = false;
    const QString linkPlaceholder = QStringLiteral("%clipboardLink%");
    if (target.contains(linkPlaceholder)) {
        const QString url = pasteboard ? varno::URL(pasteboard) : QString();
        foundURL = !url.isEmpty();
        const QString name = pasteboard ? hold(varno::URLName(pasteboard)) : QString();
        if (!target.replaceWithLink(linkPlaceholder, url, name))
            target.replace(linkPlaceholder, safe(url));
    }

    const QString styledPlaceholder = QStringLiteral("%styledClipboard%");
    if (target.contains(styledPlaceholder)) {
        bool done = false;
        if constexpr (Target::rich) {
            if (pasteboard)
                if (std::unique_ptr<QTextDocument> styled =
                        varno::attributedStringFromPasteboard(pasteboard)) {
                    // The styled text's own percent signs must be held before it goes in, or the
                    // text could bring a placeholder with it.
                    RichTarget{*styled}.replace(QStringLiteral("%"), QString(held));
                    done = target.replaceWithDocument(styledPlaceholder, *styled);
                }
        }
        // Reached for plain targets and when the clipboard gave no styled text. If the link
        // placeholder has already brought in the clipboard's address, this one is left empty, so
        // the clipboard does not appear twice.
        if (!done) target.replace(styledPlaceholder, foundURL ? QString() : safe(clipboardText));
    }
    // Must stay last: from here on the percent signs are real again, and a further replacement
    // could match inside text that was put in.
    target.replace(QString(held), QStringLiteral("%"));
    return true;
}

bool KBase2Templates::replaceTemplate(QString* target, const QVariantMap* placeholders,
                                      bool entities)
{
    if (!target) return false;
    PlainTarget plain{*target};
    bool done = false;
    // A substitution that broke off leaves a partly replaced text: the
    // caller must hear of it.
    const bool returned = platform::catchAndLog(
        QStringLiteral("replaceTemplate:placeholders:entities:"), QStringLiteral("KBase2"),
        [&] { done = substitute(plain, placeholders, entities); });
    return returned && done;
}

bool KBase2Templates::replaceTemplate(QTextDocument* target, const QVariantMap* placeholders,
                                      bool entities)
{
    if (!target) return false;
    RichTarget rich{*target};
    bool done = false;
    const bool returned = platform::catchAndLog(
        QStringLiteral("replaceTemplate:placeholders:entities:"), QStringLiteral("KBase2"),
        [&] { done = substitute(rich, placeholders, entities); });
    return returned && done;
}

QString KBase2Templates::replaceTitle(const QString& title, const QVariantMap* placeholders)
{
    QString copy = title;
    replaceTemplate(&copy, placeholders, false);
    return copy;
}

// ----------------------------------------------------------------- import

std::optional<QList<KRecord*>> KBase2Templates::openTemplates(const QStringList& paths,
                                                             KRecord* group)
{
    // Refused before the service is asked, so an installed import can count on a writable
    // database, at least one path and a group.
    if (!m_kbase || m_kbase->readOnly() || paths.isEmpty() || !group) return std::nullopt;
    return TemplateImportServices::shared()->openTemplateFiles(*m_kbase, paths, group);
}

KRecord* KBase2Templates::openTemplate(const QString& path, const QString& title, KRecord* group)
{
    // Checked before the lock is taken, so this way out has nothing to release. Each return after
    // lockBrain() has to call unlockBrainAndFlush() first.
    if (!m_kbase || m_kbase->readOnly() || !group) return nullptr;
    m_kbase->lockBrain();
    KRecord* record = TemplateImportServices::shared()->openTemplateFile(*m_kbase, path, group);
    if (!record) {
        m_kbase->unlockBrainAndFlush();
        return nullptr;
    }
    group->touch();
    // The title as given, cleaned but not substituted; the copied file
    // follows it, and the title and path nets learn both.
    if (!title.isEmpty()) m_kbase->renameFileForTitle(record, title, true);
    // Comes after the renaming, so that the reload finds the final title, and before the lock is
    // given up.
    KBaseServices::shared()->reloadImmediatelyAfterOperation(*m_kbase, KOperationCreate, {record},
                                                             {record});
    m_kbase->unlockBrainAndFlush();
    return record;
}
