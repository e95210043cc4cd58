#include "frameworks/foundation/WikiLinks.h"

QString varnoWikiScheme()
{
    return QStringLiteral("x-zaro-item");
}
