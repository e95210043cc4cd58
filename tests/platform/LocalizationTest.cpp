#include "platform/Localization.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTranslator>

namespace {

// A translator for one table; every text it knows comes back marked.
class TableTranslator : public QTranslator {
public:
    explicit TableTranslator(QByteArray table) : m_table(std::move(table)) {}

    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (m_table != context) return QString();
        const QString source = QString::fromUtf8(sourceText);
        if (source == QStringLiteral("Unknown")) return QString(); // not in the table
        return QStringLiteral("«") + source + QStringLiteral("»");
    }

private:
    QByteArray m_table;
};

} // namespace

TEST(Localization, EnglishTextWithoutATranslator)
{
    const QString café = QStringLiteral("Café… “quoted” 😀");
    EXPECT_EQ(platform::localizedString("MainMenu", QStringLiteral("Open")),
              QStringLiteral("Open"));
    EXPECT_EQ(platform::localizedString(QStringLiteral("Undo"), café), café);
    EXPECT_EQ(platform::localizedString("MainMenu", QString()), QString());
    EXPECT_EQ(platform::localizedString("MainMenu", QStringLiteral("")), QStringLiteral(""));
}

TEST(Localization, InstalledTranslatorServesItsTable)
{
    TableTranslator translator("MainMenu");
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    const QString café = QStringLiteral("Café…");
    EXPECT_EQ(platform::localizedString("MainMenu", QStringLiteral("Open")),
              QStringLiteral("«Open»"));
    EXPECT_EQ(platform::localizedString(QStringLiteral("MainMenu"), café),
              QStringLiteral("«Café…»"));
    // Other tables and texts the table lacks keep their English text.
    EXPECT_EQ(platform::localizedString("Undo", QStringLiteral("Open")), QStringLiteral("Open"));
    EXPECT_EQ(platform::localizedString("MainMenu", QStringLiteral("Unknown")),
              QStringLiteral("Unknown"));
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(platform::localizedString("MainMenu", QStringLiteral("Open")),
              QStringLiteral("Open"));
}
