/*
 * Maps a URL to a local path below a given folder, in three ways: following its host and path,
 * with the host in components and a limit on depth, or as one condensed descriptive name with an
 * optional date folder. The first two share a pipeline: the URL is cut into candidate names, a
 * MirrorNames object filters them, shortenNames limits their length, and joined puts them below
 * the folder. Filtering has to come before joining, because there a ".." would act as a step
 * upwards. The third builds its name from runs of letters and digits, so it needs no filter.
 */
#include "Classes/urls/URLMirrorPaths.h"

#include "Classes/text/Paths.h"
#include "Classes/text/StringComparison.h"
#include "Classes/text/StringConstruction.h"
#include "Classes/urls/URLComponents.h"
#include "Classes/urls/URLStringTests.h"
#include "platform/Log.h"

namespace varno {

namespace {

QString defaultName()
{
    return QString::fromUtf16(defaultPathComponent);
}

// Collects the names of one mirror path and remembers what it had to
// neutralise, for one log line.
class MirrorNames {
public:
    explicit MirrorNames(const URLValue& url) : m_url(url) {}
    // Logs when the local object goes out of scope, so each return path of a caller is covered
    // with at most one line. When both things happened, only the dropped ".." is named.
    ~MirrorNames()
    {
        if (m_droppedParent || m_replacedNul)
            platform::log(QStringLiteral("Mirror path of %1: %2")
                              .arg(m_url.absoluteString(), m_droppedParent
                                                               ? QStringLiteral("\"..\" dropped")
                                                               : QStringLiteral("NUL replaced")));
    }

    // component as one file name; null when it is dropped ("", "/", ".",
    // "..").
    QString accept(const QString& component)
    {
        // Has to precede the slash replacement below, which would turn a lone "/" into "-" and
        // keep it as a name.
        if (component == QLatin1String("/")) return QString();
        QString name = component;
        if (name.contains(QChar(0))) {
            name.replace(QChar(0), QLatin1Char('-'));
            m_replacedNul = true;
        }
        // A slash inside a component must not open another folder level: "a/b" becomes "a-b".
        name.replace(QLatin1Char('/'), QLatin1Char('-'));
        if (name.isEmpty() || name == QLatin1String(".")) return QString();
        // The ".." is left out, not resolved: "/a/../b" yields the names a and b, so no URL can
        // climb out of the folder this way.
        if (name == QLatin1String("..")) {
            m_droppedParent = true;
            return QString();
        }
        return name;
    }

    // Appends every segment of path (split at "/") that survives accept().
    void appendSegments(QStringList& names, const QString& path)
    {
        // Empty parts are skipped, so "/a//b/" gives a and b. The trailing slash is lost here,
        // which is why callers test for a directory themselves and append the default name.
        for (const QString& segment : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            const QString name = accept(segment);
            if (!name.isNull()) names.append(name);
        }
    }

private:
    URLValue m_url;
    bool m_droppedParent = false;
    bool m_replacedNul = false;
};

// With no names the result is the folder itself.
QString joined(const QString& folder, const QStringList& names)
{
    QString path = folder;
    for (const QString& name : names)
        path = stringByAppendingPathComponent(path, name);
    return path;
}

// Every name within the byte limit. The last one leaves room for
// lastExtensionBytes, or else keeps its own extension when it ends in one.
void shortenNames(QStringList& names, qsizetype lastExtensionBytes)
{
    for (qsizetype i = 0; i < names.size(); ++i) {
        QString& name = names[i];
        const bool last = i + 1 == names.size();
        // The reserve concerns the last name only, since that is the one the caller adds an
        // extension to; folder names get the full limit.
        if (!last || lastExtensionBytes > 0) {
            name = shortenedComponent(name, last ? lastExtensionBytes : 0);
            continue;
        }
        const QString extension = validPathExtension(name);
        // The extension is split off only if the name literally ends in it, because the code below
        // cuts that many units from the end.
        if (extension.isEmpty() || !name.endsWith(QLatin1Char('.') + extension)) {
            name = shortenedComponent(name);
            continue;
        }
        // Counted in UTF-8 bytes plus one for the dot: "html" reserves 5. The stem is shortened
        // with that reserve and ".html" put back, so a long name keeps its type.
        const qsizetype extensionBytes = extension.toUtf8().size() + 1;
        const QString stem = name.left(name.size() - extension.size() - 1);
        const QString shortened = shortenedComponent(stem, extensionBytes);
        if (shortened.size() != stem.size() || shortened != stem)
            name = shortened + QLatin1Char('.') + extension;
    }
}

} // namespace

QString pathRelativeToDirectory(const URLValue& self, const QString& folder, bool simplified,
                                bool usesDefault)
{
    if (self.isNull() || folder.isNull()) return QString();
    MirrorNames guard(self);
    QStringList names;

    // File URLs use the path alone; query, host and default name play no part.
    if (self.isFileURL()) {
        guard.appendSegments(names, self.path());
        shortenNames(names, 0);
        return standardizedPath(joined(folder, names));
    }

    QString r = fullPath(self);
    const QString parameters = self.parameterString();
    // Slashes in parameters and query become "-" before the text is split at "/". Path "/a/b" with
    // query "x=1/2" thus gives a and "b?x=1-2", not a further level.
    if (!parameters.isEmpty())
        r += QLatin1Char(';') + QString(parameters).replace(QLatin1Char('/'), QLatin1Char('-'));
    const QString query = self.query();
    if (!query.isEmpty())
        r += QLatin1Char('?') + QString(query).replace(QLatin1Char('/'), QLatin1Char('-'));

    const QString host = guard.accept(self.host());
    if (!host.isNull()) names.append(host);

    // The simplified form turns path, parameters and query together into one file name directly
    // below the host.
    if (simplified) {
        QString name = stringByCreatingFileSystemRepresentation(stringByCreatingFilename(r));
        if (name.isEmpty()) name = defaultName();
        shortenNames(names, 0);
        names.append(name);
        return joined(folder, names);
    }

    guard.appendSegments(names, r);
    // Tested after the suffixes were added, so an empty path with a query does not count as empty.
    if (r.isEmpty() || (usesDefault && isBaseDirectory(self))) names.append(defaultName());
    shortenNames(names, 0);
    return standardizedPath(joined(folder, names));
}

QString invertedPathRelativeToDirectory(const URLValue& self, const QString& folder,
                                        bool removeSessionIDs, const QString& pathExtension,
                                        quint32 maxHostComponents, quint32 maxPathComponents,
                                        bool caseInsensitive)
{
    if (self.isNull()) return QString();
    MirrorNames guard(self);
    // Bytes to keep free for the extension and its dot, or 0 when none will be added.
    const qsizetype x = pathExtension.isEmpty() ? 0 : pathExtension.toUtf8().size() + 1;
    QStringList names;

    if (self.isFileURL()) {
        const QString path = caseInsensitive ? self.path().toLower() : self.path();
        for (const QString& component : standardizedPathComponents(path)) {
            const QString name = guard.accept(component);
            if (!name.isNull()) names.append(name);
        }
    } else {
        QString s = fullPath(self);
        const QString parameters =
            QString(self.parameterString()).replace(QLatin1Char('/'), QLatin1Char('-'));
        const QString query = QString(self.query()).replace(QLatin1Char('/'), QLatin1Char('-'));
        QString suffix;
        if (!parameters.isEmpty()) {
            suffix = QLatin1Char(';') + parameters;
            if (!query.isEmpty()) suffix += QLatin1Char('?') + query;
        } else if (!query.isEmpty() &&
                   !(removeSessionIDs && self.query() == QLatin1String("page=main.php"))) {
            suffix = QLatin1Char('?') + query;
        }
        // Runs before appended is set, so a suffix that ends up empty counts as absent and a
        // directory URL still gets the default name.
        if (removeSessionIDs && !suffix.isEmpty()) suffix = stringURLByRemovingSessionIDs(suffix);
        const bool appended = !suffix.isEmpty();
        if (appended) s += suffix;

        for (const QString& component : invertedHostComponents(self, maxHostComponents)) {
            const QString name = guard.accept(component);
            if (!name.isNull()) names.append(name);
        }
        if (!s.isEmpty()) {
            // Lower-casing covers path and suffix, not the host names added above.
            guard.appendSegments(names, caseInsensitive ? s.toLower() : s);
            if (isBaseDirectory(self) || (!appended && s.endsWith(QLatin1Char('/'))))
                names.append(defaultName());
        } else {
            names.append(defaultName());
        }
    }

    // Without a name the extension would go onto the folder itself.
    if (names.isEmpty()) names.append(defaultName());
    // Zero means no limit. Host names count too: with a limit of 3, the names a, b, c, d become a,
    // b, "c-d". This precedes shortening because the joined name may be too long.
    if (maxPathComponents != 0 && names.size() > qsizetype(maxPathComponents)) {
        const qsizetype from = qsizetype(maxPathComponents) - 1;
        const QString last = names.mid(from).join(QLatin1Char('-'));
        names = names.mid(0, from);
        names.append(last);
    }
    shortenNames(names, x);

    QString path = joined(folder, names);
    if (x != 0) path = stringByAppendingPathExtension(path, pathExtension);
    return path;
}

QString directoryInPath(const URLValue& self, const QString& folder, const QDateTime& forDate,
                        bool milliseconds)
{
    if (self.isNull()) return QString();

    // The words of webcam and picture addresses that say nothing about them.
    static const char* const kWords[] = {
        "webcam32", "webcam",  "andcam",    "cams",  "ccam",        "cam",
        "photos",   "photo",   "images",    "image", "showpicture", "pictures",
        "picture",  "pictype", "numofpics", "post",  "sort",        "refresh",
        "designs",  "design",  "autosnap",  "snap",  "live",        "ispy",
        "cgi",      "members", "guest",     "320",   "240",         "640",
        "480",      "jpg",     "jpeg",      "jpe",   "gif",         "png",
    };

    QString n;
    QStringList labels = self.host().split(QLatin1Char('.'));
    if (labels.size() >= 3) {
        labels.removeLast();
        if (labels.first().contains(QLatin1String("ww"), Qt::CaseInsensitive) ||
            labels.first().contains(QLatin1String("ftp"), Qt::CaseInsensitive))
            labels.removeFirst();
        n = labels.join(QLatin1Char('.'));
    } else if (!labels.isEmpty()) {
        n = labels.first();
    }
    n += QLatin1Char('/');
    n += stringByDeletingPathExtension(standardizedPath(self.path()));
    const QString query = self.query();
    if (!query.isEmpty() && isHTMLExtension(varno::pathExtension(self)))
        n += QLatin1Char('-') + QString(query).replace(QLatin1Char('/'), QLatin1Char('-'));

    // The table lists longer words before shorter ones they contain; removing "cam" before
    // "webcam" would leave "web" behind.
    for (const char* word : kWords)
        replaceString(n, QString::fromLatin1(word), QString(), false);

    QStringList words;
    QString word;
    // Everything but letters and digits separates words, so no slash or dot reaches the name.
    // Characters outside the BMP arrive as surrogate halves and separate too.
    for (const QChar c : std::as_const(n)) {
        if (c.isLetterOrNumber()) {
            word += c;
        } else if (!word.isEmpty()) {
            words.append(word);
            word.clear();
        }
    }
    if (!word.isEmpty()) words.append(word);

    QString m;
    // Only neighbouring repeats are skipped, ignoring case: example, harbour, Harbour gives
    // "example-harbour", while a, b, a stays whole.
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (i == 0)
            m = words.at(0);
        else if (!isEqualToStringNoCase(words.at(i), words.at(i - 1)))
            m += QLatin1Char('-') + words.at(i);
    }
    // Capitalising can lengthen a name (U+023A lower-cases to the longer
    // U+2C65), so the name is shortened after it.
    capitalize(m);
    m = shortenedComponent(m);

    // Added after shortening, so the date is never cut. The quoted slash makes it a subfolder,
    // such as "/2008-12-24 10-00-00" in local time; an invalid date adds none.
    if (forDate.isValid()) {
        const QDateTime local = forDate.toLocalTime();
        m += local.toString(milliseconds ? QStringLiteral("'/'yyyy-MM-dd HH-mm-ss.zzz")
                                         : QStringLiteral("'/'yyyy-MM-dd HH-mm-ss"));
    }
    // A null folder gives the relative name alone.
    return folder.isNull() ? m : stringByAppendingPathComponent(folder, m);
}

} // namespace varno
