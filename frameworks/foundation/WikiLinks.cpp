#include "frameworks/foundation/WikiLinks.h"

QString varnoWikiScheme()
{
    return QStringLiteral("x-zaro-item");
}

bool isVarnoWikiStringURL(const QString& string)
{
    const QString scheme = varnoWikiScheme();
    return string.size() > scheme.size() && string.at(scheme.size()) == u':' &&
           string.startsWith(scheme, Qt::CaseInsensitive);
}

QString varnoWikiID(const QString& string)
{
    if (!isVarnoWikiStringURL(string)) return QString();
    const QStringView rest = QStringView(string).mid(varnoWikiScheme().size() + 1);
    if (!rest.startsWith(u"//")) return QString();
    const QStringView authority = rest.mid(2);
    qsizetype end = 0;
    while (end < authority.size() && authority[end] != u'/' && authority[end] != u'?' &&
           authority[end] != u'#')
        ++end;
    if (end == 0) return QString();
    return authority.left(end).toString();
}
