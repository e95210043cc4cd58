// The sample metadata file the README hands to zaro-mdimport stays one the
// tool reads whole.

#include "tests/support/TestSupport.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <gtest/gtest.h>

namespace {

TEST(KeyedDataSample, TheReadmesMetadataFileImports)
{
    QProcess tool;
    tool.start(QStringLiteral(ZARO_TEST_MDIMPORT_TOOL),
               {zarotest::testDataPath(QStringLiteral("mdimport/Quarterly-report.zr2"))});
    ASSERT_TRUE(tool.waitForFinished(30000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const QJsonObject json = QJsonDocument::fromJson(tool.readAllStandardOutput()).object();
    EXPECT_EQ(json.value(QStringLiteral("kMDItemTitle")).toString(),
              QStringLiteral("Quarterly r\u00e9port"));
    EXPECT_EQ(json.value(QStringLiteral("kMDItemContentCreationDate")).toString(),
              QStringLiteral("2009-02-13T23:31:30.000Z"));
    EXPECT_EQ(json.value(QStringLiteral("kMDItemTextContent")).toString(),
              QStringLiteral("revenue grew by four percent"));
    EXPECT_EQ(json.value(QStringLiteral("Pages")).toInteger(), 12);
}

} // namespace
