#pragma once
// Templates: ordinary files whose import makes a new record dated now, with
// placeholders such as "%date%" or "%clipboard%" in their title and text
// replaced, first by the caller's own values, then by the built-in ones.
//
// What the built-ins read from the world (the clock, the user, the host, the
// clipboard) comes from a TemplateEnvironment, and the import of the files
// themselves from TemplateImportServices, so that both can be stood in for.

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <optional>

class KBase2;
class KRecord;
class QTextDocument;
namespace platform {
class Pasteboard;
}

class TemplateEnvironment {
public:
    virtual ~TemplateEnvironment();
    virtual QDateTime now() const;
    virtual QLocale locale() const;
    // The login name and the full name of the account (its GECOS name).
    virtual QString userName() const;
    virtual QString fullUserName() const;
    virtual QString hostName() const;
    // The user's own organisation and mail address: the desktop keeps no
    // card of its owner, so these are empty unless an environment knows.
    virtual QString organization() const { return QString(); }
    virtual QString emailAddress() const { return QString(); }
    // The clipboard's pasteboard.
    virtual platform::Pasteboard* pasteboard() const;

    // Never null: the installed one, else the system's.
    static TemplateEnvironment* shared();
    // Not owned; null puts the system's back.
    static void setShared(TemplateEnvironment* environment);
};

// The import of template files, which belongs to the import of files and
// folders. The defaults import nothing and say so in the log.
class TemplateImportServices {
public:
    virtual ~TemplateImportServices();
    // Every path into group as templates: the full import with no storage,
    // select YES, every kind, no file check, no deleting, the default
    // encoding, not index-only, template YES, no placeholders and no
    // progress. The records made, nullopt for none.
    virtual std::optional<QList<KRecord*>> openTemplateFiles(KBase2& kbase, const QStringList& paths,
                                                             KRecord* group);
    // One file into group as a template, copied into the files folder
    // (titled by its name with placeholders replaced, content substituted,
    // dated now); null when no record was made.
    virtual KRecord* openTemplateFile(KBase2& kbase, const QString& path, KRecord* group);

    static TemplateImportServices* shared();
    static void setShared(TemplateImportServices* services);
};

class KBase2Templates {
public:
    explicit KBase2Templates(KBase2* kbase) : m_kbase(kbase) {}

    // The built-in placeholders, in the order they are replaced.
    static const QStringList& builtInPlaceholders();

    // Replaces the caller's placeholders (keys: the exact text to find;
    // values: a string, or a map with "URL" and "name" for a link, anything
    // else the empty string), then the built-ins. With entities every
    // replacement string is made safe for markup first. NO for a null
    // target, and NO (with a log line) when the substitution broke off.
    bool replaceTemplate(QString* target, const QVariantMap* placeholders, bool entities);
    bool replaceTemplate(QTextDocument* target, const QVariantMap* placeholders, bool entities);
    // A copy of the title with its placeholders replaced (entities NO).
    QString replaceTitle(const QString& title, const QVariantMap* placeholders);

    // The files imported as templates into group; nullopt for a read-only
    // database, no paths or no group.
    std::optional<QList<KRecord*>> openTemplates(const QStringList& paths, KRecord* group);
    // One template into group, titled as given (cleaned, not substituted)
    // with its copied file renamed to match; null when none was made.
    KRecord* openTemplate(const QString& path, const QString& title, KRecord* group);

private:
    template <class Target>
    bool substitute(Target& target, const QVariantMap* placeholders, bool entities);

    KBase2* m_kbase;
};
