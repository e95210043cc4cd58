#pragma once
// The scheme of item links, the URLs that name a record by its UUID
// ("x-zaro-item://<UUID>").

#include <QtCore/QString>

QString varnoWikiScheme();
