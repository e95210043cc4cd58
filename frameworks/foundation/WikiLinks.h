#pragma once
// Item links and wiki-string URLs. An item link names a record by its UUID:
// "x-zaro-item://<UUID>", the UUID percent-escaped where it has to be,
// optionally followed by "?<query>" or "#<fragment>". Every URL of the
// scheme (in any case) is a wiki-string URL; one without the "//" and a
// UUID ("x-zaro-item:<name>") links by name, the name coming with it.

#include <QtCore/QString>

QString varnoWikiScheme();

// The string is a URL of the item-link scheme.
bool isVarnoWikiStringURL(const QString& string);
// The UUID part of an item link, as it stands (percent escapes kept); null
// for a link by name, an empty UUID and any other string.
QString varnoWikiID(const QString& string);
