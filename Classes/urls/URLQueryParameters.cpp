/*
 * Finds name=value pairs in a text by one forward scan that hands views of each pair to a
 * callback. The functions that take a start index check their arguments first, then differ in what
 * their callback records and in whether it stops the scan. The overloads for URL texts pass on the
 * position of the first "?", so a text without one arrives with -1 and fails the same range check.
 */
#include "Classes/urls/URLQueryParameters.h"

#include "Classes/text/CharacterTables.h"

#include <QtCore/QStringView>

namespace {

inline bool isLetterOrDigit(const CharacterSetRep* rep, char16_t c)
{
    // With no table, a name can begin at ASCII letters and digits alone.
    if (rep) return isInCharacterSetRep(rep, c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Calls visit(name, value) for each parameter from start on, until it
// answers true.
template <typename Visit> void scanQuery(const QString& text, qint64 start, Visit visit)
{
    const qsizetype n = text.size();
    const char16_t* u = reinterpret_cast<const char16_t*>(text.constData());
    const CharacterSetRep* alphaNum = alphaNumCharacterSetRep();
    qsizetype i = qsizetype(start);
    while (i < n) {
        // Also steps over the "?" or "&" the scan stands on, and over a stray "=": in "?=5&a=1"
        // the name becomes "5&a".
        while (i < n && !isLetterOrDigit(alphaNum, u[i]))
            ++i;
        if (i >= n) return;
        qsizetype equals = i;
        while (equals < n && u[equals] != '=')
            ++equals;
        // A trailing word without "=" is not reported: "a=1&b" yields a alone.
        if (equals >= n) return;
        qsizetype end = equals + 1;
        while (end < n && u[end] != '&' && u[end] != ';')
            ++end;
        // Both views point into text, so a callback has to copy whatever it keeps.
        const QStringView name(u + i, equals - i);
        const QStringView value(u + equals + 1, end - equals - 1);
        if (visit(name, value)) return;
        // When the value ran to the end of the text this is n + 1, which the loop condition still
        // catches.
        i = end + 1;
    }
}

bool canScan(const QString& text, qint64 start)
{
    return !text.isEmpty() && start >= 0 && start < text.size();
}

bool canSearch(const QString& text, qint64 start, const QString& name)
{
    return canScan(text, start) && !name.isEmpty() && name.size() < text.size();
}

qint64 queryStart(const QString& self)
{
    const qsizetype q = self.indexOf(u'?');
    return q < 0 ? -1 : q;
}

} // namespace

namespace varno {

std::optional<QueryParams> queryParams(const QString& text, qint64 start)
{
    if (!canScan(text, start)) return std::nullopt;
    QueryParams params;
    params.reserve(8);
    scanQuery(text, start, [&](QStringView name, QStringView value) {
        if (!name.isEmpty() && !value.isEmpty()) params.insert(name.toString(), value.toString());
        return false;
    });
    return params;
}

QString queryParamNamed(const QString& text, qint64 start, const QString& name)
{
    if (!canSearch(text, start, name)) return QString();
    QString found;
    scanQuery(text, start, [&](QStringView n, QStringView value) {
        // An empty value does not end the search: in "a=&a=2" the name "a" gives "2".
        if (value.isEmpty() || n != QStringView(name)) return false;
        found = value.toString();
        return true;
    });
    return found;
}

bool containsQueryParamNamed(const QString& text, qint64 start, const QString& name)
{
    if (!canSearch(text, start, name)) return false;
    bool found = false;
    scanQuery(text, start, [&](QStringView n, QStringView) {
        // Assigned anew on each visit; answering true at once keeps a later name from resetting
        // it.
        found = n == QStringView(name);
        return found;
    });
    return found;
}

qint64 numberOfQueryParams(const QString& text, qint64 start)
{
    if (!canScan(text, start)) return 0;
    qint64 count = 0;
    scanQuery(text, start, [&](QStringView, QStringView) {
        ++count;
        return false;
    });
    return count;
}

std::optional<QueryParams> queryParams(const QString& self)
{
    return queryParams(self, queryStart(self));
}

QString queryParamNamed(const QString& self, const QString& name)
{
    return queryParamNamed(self, queryStart(self), name);
}

bool containsQueryParamNamed(const QString& self, const QString& name)
{
    return containsQueryParamNamed(self, queryStart(self), name);
}

qint64 numberOfQueryParams(const QString& self)
{
    return numberOfQueryParams(self, queryStart(self));
}

QString paramNamed(const QString& self, const QString& name)
{
    return queryParamNamed(self, 0, name);
}

bool containsParamNamed(const QString& self, const QString& name)
{
    return containsQueryParamNamed(self, 0, name);
}

} // namespace varno
