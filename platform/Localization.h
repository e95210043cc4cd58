#pragma once
// User-visible texts come from string tables ("MainMenu", "Undo", ...);
// the English text is the key.

#include <QtCore/QString>

namespace platform {

QString localizedString(const char* table, const QString& englishText);
QString localizedString(const QString& table, const QString& englishText);

} // namespace platform
