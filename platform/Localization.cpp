#include "platform/Localization.h"

#include <QtCore/QCoreApplication>

namespace platform {

QString localizedString(const char* table, const QString& englishText)
{
    if (englishText.isEmpty())
        return englishText;
    const QByteArray key = englishText.toUtf8();
    return QCoreApplication::translate(table, key.constData());
}

QString localizedString(const QString& table, const QString& englishText)
{
    return localizedString(table.toUtf8().constData(), englishText);
}

} // namespace platform
