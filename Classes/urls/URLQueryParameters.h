#pragma once
// The name=value parameters of a query.
//
// A parameter's name begins at the first letter or digit after the scan
// position and runs up to the next "=" (so "?a&b=1" has the one name "a&b");
// its value runs from there up to the next "&" or ";" or the end. Names
// compare exactly; values are returned still percent-escaped. Scanning
// resumes after the character that ended a value.

#include <QtCore/QHash>
#include <QtCore/QString>

#include <optional>

namespace varno {

using QueryParams = QHash<QString, QString>;

// --- Scanning from an index (URL values pass their query and 0) ----------------
// A null or empty text, or a start outside it, gives nothing (nullopt, a
// null string, false, 0); so does a null or empty name, or one that is not
// shorter than the text.

// Every parameter whose name and value are non-empty; a later one replaces an
// earlier one of the same name. An empty map when there is none.
std::optional<QueryParams> queryParams(const QString& text, qint64 start);
// The value of the first parameter of that name whose value is non-empty.
QString queryParamNamed(const QString& text, qint64 start, const QString& name);
// Whether a parameter of that name occurs, whatever its value.
bool containsQueryParamNamed(const QString& text, qint64 start, const QString& name);
// Every "name=" found, empty values included.
qint64 numberOfQueryParams(const QString& text, qint64 start);

// --- On URL texts: from the first "?"; a text without one gives nothing ---------

std::optional<QueryParams> queryParams(const QString& self);
QString queryParamNamed(const QString& self, const QString& name);
bool containsQueryParamNamed(const QString& self, const QString& name);
qint64 numberOfQueryParams(const QString& self);

// --- On any text: from its first unit -----------------------------------------

QString paramNamed(const QString& self, const QString& name);
bool containsParamNamed(const QString& self, const QString& name);

} // namespace varno
