// The open panel of Import Files: the known kinds as its filter unless every
// file is taken, and the encoding chooser beside the files.

#include "Zaro/app/shell/ImportPanel.h"

#include "Classes/text/StringEncodings.h"
#include "tests/support/TestImages.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>

#include <gtest/gtest.h>

namespace {

// Builds import panels from a title, a list of known extensions, an every-file flag and a starting
// encoding, then reads the results back through the Qt dialog each panel wraps. Case tables drive
// the filter and selection checks, with a fresh panel per row so that no state carries over. No
// dialog runs modally: where an answer is needed, the test calls the accept slot itself and then
// asks the panel what was chosen.
TEST(ImportPanel, TheFilterNamesTheKnownKindsUnlessEveryFileIsTaken)
{
    struct Case {
        const char* name;
        QStringList known;
        bool allFiles;
        QStringList filters;
    } cases[] = {
        {"known kinds", {"txt", "pdf"}, false, {"Known Files (*.txt *.pdf)", "All Files (*)"}},
        {"every file", {"txt", "pdf"}, true, {}},
        {"nothing known", {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportPanel panel(nullptr, QStringLiteral("Import Files"), c.known, c.allFiles, -1);
        QStringList filters = panel.dialog()->nameFilters();
        // An empty expected list means the panel adds no filter of its own, so one entry is
        // tolerated instead of asking for an exact match.
        if (c.filters.isEmpty()) {
            // Qt's own "All Files (*)" stands alone.
            EXPECT_LE(filters.size(), 1) << filters.join(u'|').toStdString();
        } else {
            EXPECT_EQ(filters, c.filters);
        }
        EXPECT_EQ(panel.dialog()->windowTitle(), QStringLiteral("Import Files"));
        EXPECT_EQ(panel.dialog()->fileMode(), QFileDialog::ExistingFiles);
    }
}

TEST(ImportPanel, TheEncodingStartsAtTheSettingAndAnswersTheChoice)
{
    ImportPanel preset(nullptr, QStringLiteral("Import Files"), {QStringLiteral("txt")}, false,
                       int(kStringEncodingISOLatin1));
    EXPECT_EQ(preset.encoding(), int(kStringEncodingISOLatin1));
    // The dialog is not shown here, so isVisible would be false; isVisibleTo asks whether the
    // chooser would appear along with its dialog.
    EXPECT_TRUE(preset.encodingPopUp()->isVisibleTo(preset.dialog()));

    ImportPanel panel(nullptr, QStringLiteral("Index Files"), {QStringLiteral("txt")}, false, -1);
    EXPECT_EQ(panel.encoding(), -1); // the default entry
    QComboBox* popUp = panel.encodingPopUp();
    // The entry is found by its data, so neither its label nor its position matters. findData
    // gives -1 when there is none, and the assertion stops that from becoming an index.
    const int utf8 = popUp->findData(int(kStringEncodingUTF8));
    ASSERT_GE(utf8, 0);
    popUp->setCurrentIndex(utf8);
    EXPECT_EQ(panel.encoding(), int(kStringEncodingUTF8));

    panel.dialog()->resize(720, 460);
    zarotest::keepScreenshot(QStringLiteral("import-panel"), panel.dialog()->grab().toImage());
}

TEST(ImportPanel, OpenTakesFilesAndFoldersAlike)
{
    const QString folder = zarotest::scratchRoot() + QStringLiteral("/ImportPanelPapers");
    QDir().mkpath(folder);
    const QString file = zarotest::writeFile(folder + QStringLiteral("/one.txt"), "one");
    struct Case {
        const char* name;
        QString selected;
        QStringList chosen;
    } cases[] = {
        {"a folder", folder, {folder}},
        {"a file", file, {file}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportPanel panel(nullptr, QStringLiteral("Import Files"), {QStringLiteral("txt")}, false, -1);
        // The dialog stands in the parent directory, so a folder is selected as an entry there
        // instead of being entered.
        panel.dialog()->setDirectory(QFileInfo(c.selected).absolutePath());
        panel.dialog()->selectFile(c.selected);
        QMetaObject::invokeMethod(panel.dialog(), "accept"); // what Open does
        EXPECT_EQ(panel.dialog()->result(), int(QDialog::Accepted));
        EXPECT_EQ(panel.chosen(), c.chosen);
    }
}

} // namespace
