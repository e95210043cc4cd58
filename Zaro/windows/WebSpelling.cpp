// Spelling in editable web pages: the web engine's own checker, on the
// dictionaries the build converts from the system's hunspell ones.
#include "Zaro/windows/ZaroWebView.h"

#include "platform/Log.h"
#include "platform/gui/SpellChecker.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QLibraryInfo>
#include <QtCore/QLocale>
#include <QtWebEngineCore/QWebEngineProfile>

// Lists the languages of the .bdic files directly in the directory, sorted by file name. The
// language is the file name without its extension: "en-US.bdic" gives "en-US".
QStringList ZaroWebView::dictionaryLanguages(const QString& directory)
{
    // QDir takes an empty path as the current directory, so dictionaries lying there would be
    // counted without this check.
    if (directory.isEmpty()) return {};
    QStringList languages;
    const QStringList files = QDir(directory).entryList({QStringLiteral("*.bdic")}, QDir::Files, QDir::Name);
    for (const QString& file : files) languages << file.chopped(5);
    return languages;
}

// A path from the environment wins even when it holds no dictionary. The other candidates count
// only with at least one .bdic file, in the order listed; with none the answer is empty, which
// dictionaryLanguages() turns into an empty list.
QString ZaroWebView::dictionariesDirectory()
{
    const QString fromEnvironment = qEnvironmentVariable("QTWEBENGINE_DICTIONARIES_PATH");
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    QStringList candidates;
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/qtwebengine_dictionaries");
#ifdef ZARO_WEB_DICTIONARIES_DIR
    candidates << QStringLiteral(ZARO_WEB_DICTIONARIES_DIR);
#endif
    candidates << QLibraryInfo::path(QLibraryInfo::DataPath) + QStringLiteral("/qtwebengine_dictionaries");
    for (const QString& candidate : candidates)
        if (!dictionaryLanguages(candidate).isEmpty()) return candidate;
    return QString();
}

// Switches the checker of the shared profile, so the effect reaches beyond one view. Answers the
// state really reached: NO when asked to switch on without dictionaries.
bool ZaroWebView::applySpellingSetting(bool on)
{
    QWebEngineProfile* profile = sharedProfile();
    const QStringList available = dictionaryLanguages(dictionariesDirectory());
    if (on && available.isEmpty()) {
        static bool said = false;
        if (!said) platform::log(QStringLiteral("No spelling dictionary for web pages; their spelling is not checked"));
        said = true;
        on = false;
    }
    if (on) {
        // The user's language as the text views check it, in the engine's
        // spelling ("en-US").
        QStringList known;
        // chooseLanguage() is given underscore names, the form QLocale::name() has too, and its
        // choice is turned back: "en-US" is offered as "en_US" and set as "en-US".
        for (const QString& language : available) known << QString(language).replace(QLatin1Char('-'), QLatin1Char('_'));
        SpellChecker* shared = SpellChecker::shared();
        const QString wanted = shared && !shared->language().isEmpty() ? shared->language() : QLocale().name();
        const QStringList languages{SpellChecker::chooseLanguage(wanted, known).replace(QLatin1Char('_'), QLatin1Char('-'))};
        if (profile->spellCheckLanguages() != languages) profile->setSpellCheckLanguages(languages);
    }
    // The engine checks only what can be edited: one switch serves all.
    if (profile->isSpellCheckEnabled() != on) profile->setSpellCheckEnabled(on);
    return on;
}

// Switching off clears only this view's flag; the shared profile is left as it is.
void ZaroWebView::setContinuousSpellCheckingEnabled(bool enabled)
{
    m_spellChecking = enabled && applySpellingSetting(true);
}
