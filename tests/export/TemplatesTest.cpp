// Templates: the placeholders replaced in plain and rich text, titles, and
// records made from template files.

#include "tests/export/TemplateTestSupport.h"

#include "Classes/files/PasteboardExtensions.h"
#include "Zaro/exchange/export/KBase2Templates.h"
#include "platform/Pasteboard.h"

#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>

#include <gtest/gtest.h>

#include <stdexcept>

using exporttest::ExportTest;
using exporttest::FakeEnvironment;
using exporttest::FakeTemplateImport;
using exporttest::fileBytes;


// Puts a fixed environment and a small importer in place of the shared ones, so that placeholder
// values are predictable and template files can be opened without the full import. Both are
// members of the fixture and are registered by address, so they must be unregistered before the
// fixture is destroyed.
class TemplatesTest : public ExportTest {
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        // Begins with an empty clipboard, so clipboard placeholders can yield only what the test
        // itself copies.
        environment.board->clearContents();
        TemplateEnvironment::setShared(&environment);
        TemplateImportServices::setShared(&importer);
    }
    void TearDown() override
    {
        // The shared pointers are cleared before the base fixture is torn down, so nothing that
        // runs afterwards can reach these members through them.
        TemplateImportServices::setShared(nullptr);
        TemplateEnvironment::setShared(nullptr);
        ExportTest::TearDown();
    }
    // Works on a copy and returns it, so that an expectation can be written in one line. It uses
    // EXPECT because GoogleTest's ASSERT macros cannot be used in a function that returns a value.
    QString replaced(const QString& text, const QVariantMap* placeholders = nullptr,
                     bool entities = false)
    {
        QString target = text;
        EXPECT_TRUE(KBase2Templates(kbase).replaceTemplate(&target, placeholders, entities));
        return target;
    }

    FakeEnvironment environment;
    FakeTemplateImport importer;
};

struct BuiltIn {
    const char* placeholder;
    QString expected; // "@name", "@path": the database's own
};
void PrintTo(const BuiltIn& c, std::ostream* os) { *os << c.placeholder; }

class TemplateBuiltIns : public TemplatesTest, public ::testing::WithParamInterface<BuiltIn> {};

TEST_P(TemplateBuiltIns, AreReplacedInPlainText)
{
    const BuiltIn& c = GetParam();
    // Filled for every row, although just the clipboard row depends on it.
    varno::copyToPasteboard(QStringLiteral("clipped"), environment.board);
    QString expected = c.expected;
    // The name and path are known only once the fixture has opened its database, so the table
    // holds markers that are resolved here.
    if (expected == QLatin1String("@name")) expected = kbase->displayName();
    if (expected == QLatin1String("@path")) expected = kbase->resolvedPath();
    // An empty expectation would also match a placeholder that was merely removed.
    ASSERT_FALSE(expected.isEmpty());
    // The placeholder appears twice, so replacing just the first occurrence fails. The angle
    // brackets around it must come through unescaped, since entities are off.
    const QString text = QStringLiteral("<") + QString::fromLatin1(c.placeholder) +
                         QStringLiteral("> and again ") + QString::fromLatin1(c.placeholder);
    EXPECT_EQ(replaced(text), QStringLiteral("<") + expected + QStringLiteral("> and again ") + expected);
}

// The dates and times follow from the fixed moment, 5 March 2024 at 14:07:09, in the US English
// locale: 14:07 becomes "2:07 PM", and the day and month carry no leading zero. Values with an
// ampersand stay as they are in plain text.
INSTANTIATE_TEST_SUITE_P(
    Table, TemplateBuiltIns,
    ::testing::Values(BuiltIn{"%time%", QStringLiteral("2:07 PM")},
                      BuiltIn{"%date%", QStringLiteral("Mar 5, 2024")},
                      BuiltIn{"%shortDate%", QStringLiteral("3/5/24")},
                      BuiltIn{"%longDate%", QStringLiteral("Tuesday, March 5, 2024")},
                      BuiltIn{"%day%", QStringLiteral("5")},
                      BuiltIn{"%month%", QStringLiteral("3")},
                      BuiltIn{"%year%", QStringLiteral("2024")},
                      BuiltIn{"%weekday%", QStringLiteral("Tuesday")},
                      BuiltIn{"%monthname%", QStringLiteral("March")},
                      BuiltIn{"%username%", QStringLiteral("a&b")},
                      BuiltIn{"%fullUsername%", QStringLiteral("Ann Bee")},
                      BuiltIn{"%host%", QStringLiteral("desk")},
                      BuiltIn{"%databaseName%", QStringLiteral("@name")},
                      BuiltIn{"%databasePath%", QStringLiteral("@path")},
                      BuiltIn{"%organization%", QStringLiteral("Org & Co")},
                      BuiltIn{"%emailAddress%", QStringLiteral("ann@example.org")},
                      BuiltIn{"%clipboard%", QStringLiteral("clipped")}),
    zarotest::ParamName());

TEST_F(TemplatesTest, PlaceholdersAreCaseSensitiveAndTheCallersComeFirst)
{
    // A spelling that differs only in case is no placeholder and stays in the text untouched.
    EXPECT_EQ(replaced(QStringLiteral("%Date% %DAY%")), QStringLiteral("%Date% %DAY%"));
    // The caller redefines %date% and its value wins over the built-in one, while %day% still
    // comes from the environment.
    const QVariantMap mine{{"%date%", "my date"}, {"[[who]]", "me"}};
    EXPECT_EQ(replaced(QStringLiteral("%date% by [[who]], %day%"), &mine),
              QStringLiteral("my date by me, 5"));
    // What goes in is text: a placeholder inside a value or the clipboard
    // stays as it is.
    const QVariantMap nested{{"[x]", "%%day%"}, {"[l]", QVariantMap{{"URL", "u"}, {"name", "%host%"}}}};
    // The clipboard holds its own placeholder, which would keep expanding if inserted text were
    // searched again.
    varno::copyToPasteboard(QStringLiteral("%username% %clipboard%"), environment.board);
    EXPECT_EQ(replaced(QStringLiteral("[x] %clipboard% %styledClipboard% %day%"), &nested),
              QStringLiteral("%%day% %username% %clipboard% %username% %clipboard% 5"));
    QTextDocument rich;
    rich.setPlainText(QStringLiteral("[l] [x] %day%"));
    ASSERT_TRUE(KBase2Templates(kbase).replaceTemplate(&rich, &nested, false));
    // In rich text a link shows its name, here "%host%", and that name is not substituted either.
    EXPECT_EQ(rich.toPlainText(), QStringLiteral("%host% %%day% 5"));
}

TEST_F(TemplatesTest, CallerValuesByKind)
{
    // The kinds of value: a string goes in as it is, and a map stands for a link and gives its URL
    // in plain text. A map without a URL and a number both give nothing, hence the two bars at the
    // end of the first result.
    const QVariantMap values{
        {"[s]", "a<b>"},
        {"[link]", QVariantMap{{"URL", "https://example.org/?a=1&b=2"}, {"name", "Example"}}},
        {"[nourl]", QVariantMap{{"name", "nothing"}}},
        {"[number]", 12},
    };
    EXPECT_EQ(replaced(QStringLiteral("[s]|[link]|[nourl]|[number]"), &values),
              QStringLiteral("a<b>|https://example.org/?a=1&b=2||"));
    // With entities on, a link's URL is escaped just like a string: its & becomes &amp;.
    EXPECT_EQ(replaced(QStringLiteral("[s]|[link]"), &values, true),
              QStringLiteral("a&lt;b&gt;|https://example.org/?a=1&amp;b=2"));
}

TEST_F(TemplatesTest, EntitiesKeepMarkupIntact)
{
    environment.user = QStringLiteral("a&b");
    varno::copyToPasteboard(QStringLiteral("</p><script>x</script>"), environment.board);
    // Only the inserted values are escaped; the template's own <p> tags stay markup, so clipboard
    // content cannot close the paragraph or add elements.
    EXPECT_EQ(replaced(QStringLiteral("<p>%username%: %clipboard%</p>"), nullptr, true),
              QStringLiteral("<p>a&amp;b: &lt;/p&gt;&lt;script&gt;x&lt;/script&gt;</p>"));
}

TEST_F(TemplatesTest, TheClipboardLinkInPlainText)
{
    // No URL: nothing, and the styled clipboard is the plain text.
    varno::copyToPasteboard(QStringLiteral("words"), environment.board);
    EXPECT_EQ(replaced(QStringLiteral("[%clipboardLink%][%styledClipboard%]")),
              QStringLiteral("[][words]"));

    // The clipboard now holds a URL with a title. Plain text has no place for a link's title, so
    // the URL itself is inserted.
    varno::copyURLToPasteboard(QStringLiteral("https://example.org/page"), environment.board,
                               QStringLiteral("A page"));
    EXPECT_EQ(replaced(QStringLiteral("[%clipboardLink%]")),
              QStringLiteral("[https://example.org/page]"));
    // With a URL found for the link, the styled clipboard stays empty.
    EXPECT_EQ(replaced(QStringLiteral("[%clipboardLink%][%styledClipboard%]")),
              QStringLiteral("[https://example.org/page][]"));
    // Without %clipboardLink% in the text, the styled clipboard does give the URL, so the result
    // depends on which placeholders occur together.
    EXPECT_EQ(replaced(QStringLiteral("[%styledClipboard%]")),
              QStringLiteral("[https://example.org/page]"));
}

TEST_F(TemplatesTest, RichTextGetsALinkAndTheStyledClipboard)
{
    varno::copyURLToPasteboard(QStringLiteral("https://example.org/page"), environment.board,
                               QStringLiteral("A page"));
    QTextDocument target;
    QTextCursor cursor(&target);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(QStringLiteral("See "));
    // The placeholder is bold and the text around it is not, which shows that the link takes over
    // the formatting of what it replaces.
    cursor.insertText(QStringLiteral("%clipboardLink%"), bold);
    cursor.insertText(QStringLiteral(" on %day%."));
    ASSERT_TRUE(KBase2Templates(kbase).replaceTemplate(&target, nullptr, true));
    EXPECT_EQ(target.toPlainText(), QStringLiteral("See A page on 5."));

    const int at = int(target.toPlainText().indexOf(QStringLiteral("A page")));
    QTextCursor inLink(&target);
    // A cursor's charFormat describes the character before its position. "A page" starts at 4, so
    // position 4 would still report the blank after "See"; position 5 reports the "A".
    inLink.setPosition(at + 1);
    EXPECT_EQ(inLink.charFormat().anchorHref(), QStringLiteral("https://example.org/page"));
    EXPECT_EQ(inLink.charFormat().fontWeight(), QFont::Bold);

    // The pasteboard's rich text goes in as it is.
    QTextDocument styled;
    QTextCursor styledCursor(&styled);
    QTextCharFormat italic;
    italic.setFontItalic(true);
    styledCursor.insertText(QStringLiteral("slanted"), italic);
    // The URL from the first half is removed, so that the second half sees just the styled text.
    environment.board->clearContents();
    varno::copyToPasteboard(styled, environment.board);
    QTextDocument second;
    second.setPlainText(QStringLiteral("[%styledClipboard%]"));
    ASSERT_TRUE(KBase2Templates(kbase).replaceTemplate(&second, nullptr, false));
    EXPECT_EQ(second.toPlainText(), QStringLiteral("[slanted]"));
    QTextCursor inStyled(&second);
    // Position 3 in "[slanted]" reports the "l", which lies inside the inserted text and not on
    // the plain bracket.
    inStyled.setPosition(3);
    EXPECT_TRUE(inStyled.charFormat().fontItalic());
}

TEST_F(TemplatesTest, NoTargetOrABrokenSubstitutionAnswersNo)
{
    KBase2Templates templates(kbase);
    // The casts choose the overload; a bare nullptr would fit both the string and the document
    // version.
    EXPECT_FALSE(templates.replaceTemplate(static_cast<QString*>(nullptr), nullptr, false));
    EXPECT_FALSE(templates.replaceTemplate(static_cast<QTextDocument*>(nullptr), nullptr, false));

    // From here on userName() throws. The exception must not leave replaceTemplate: it is logged
    // with its message and the call answers false.
    environment.throwing = true;
    zarotest::LogCapture log;
    QString text = QStringLiteral("%username%");
    EXPECT_FALSE(templates.replaceTemplate(&text, nullptr, false));
    EXPECT_TRUE(log.contains(QStringLiteral("replaceTemplate:placeholders:entities:")));
    EXPECT_TRUE(log.contains(QStringLiteral("no account")));
    // The title still comes back, as far as it was replaced.
    EXPECT_EQ(templates.replaceTitle(QStringLiteral("T %username%"), nullptr),
              QStringLiteral("T %username%"));
}

TEST_F(TemplatesTest, TitlesAreReplacedOnACopy)
{
    const QString title = QStringLiteral("Minutes %shortDate%");
    // A caller's key can be any text, not just something between percent signs: "Minutes" itself
    // is replaced here.
    const QVariantMap mine{{"Minutes", "Notes"}};
    EXPECT_EQ(KBase2Templates(kbase).replaceTitle(title, &mine), QStringLiteral("Notes 3/5/24"));
    EXPECT_EQ(title, QStringLiteral("Minutes %shortDate%"));
}

TEST_F(TemplatesTest, OpenTemplatesTitlesByTheSubstitutedFileName)
{
    // The file's name and its content both hold a placeholder. The title comes from the name
    // without its extension, after substitution, and so may contain slashes: "Report 3/5/24".
    const QString file =
        zarotest::writeFile(path(QStringLiteral("T/Report %shortDate%.txt")), "Due %longDate%");
    KBase2Templates templates(kbase);
    const auto records = templates.openTemplates({file}, root);
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 1);
    EXPECT_EQ(records->first()->title(), QStringLiteral("Report 3/5/24"));
    EXPECT_EQ(fileBytes(records->first()->existingPath()), QByteArray("Due Tuesday, March 5, 2024"));

    // Without a group or without any files there is no result at all, not an empty list.
    EXPECT_FALSE(templates.openTemplates({file}, nullptr));
    EXPECT_FALSE(templates.openTemplates({}, root));
    KBase2* readOnly = openCreateDatabase(QStringLiteral("Work.zrBase2"), true);
    ASSERT_TRUE(readOnly);
    // Forgets the file recorded by the successful call above, so the last check shows that the
    // read-only database was turned down before the importer was asked for anything.
    importer.opened.clear();
    EXPECT_FALSE(KBase2Templates(readOnly).openTemplates({file}, root));
    EXPECT_FALSE(KBase2Templates(readOnly).openTemplate(file, QStringLiteral("x"), root));
    EXPECT_TRUE(importer.opened.isEmpty());
}

TEST_F(TemplatesTest, OpenTemplateUsesTheGivenTitleAndRenamesTheFile)
{
    const QString file = zarotest::writeFile(path(QStringLiteral("T/Letter.txt")), "Dear %username%");
    KRecord* holder = group(QStringLiteral("Holder"));
    ASSERT_TRUE(holder);
    // Drops the reloads caused by making the group, so that those seen later come from
    // openTemplate.
    exportServices.reloads.clear();
    KRecord* record =
        KBase2Templates(kbase).openTemplate(file, QStringLiteral("  %date% Letter-1\n"), holder);
    ASSERT_TRUE(record);
    // Cleaned, not substituted.
    EXPECT_EQ(record->title(), QStringLiteral("%date% Letter-1"));
    // The file is renamed from Letter.txt after the given title and keeps its extension. The
    // percent signs remain in the name because the title is not substituted.
    EXPECT_EQ(QFileInfo(record->existingPath()).fileName(), QStringLiteral("%date% Letter-1.txt"));
    EXPECT_EQ(fileBytes(record->existingPath()), QByteArray("Dear a&b"));
    // Depth 0 means that every lock taken on the way was released again.
    EXPECT_EQ(kbase->lockDepth(), 0);
    ASSERT_FALSE(exportServices.reloads.empty());
    // The last reload must announce a creation and select exactly the new record.
    const dbtest::Reload& reload = exportServices.reloads.back();
    EXPECT_EQ(reload.operation, quint32(KOperationCreate));
    EXPECT_EQ(reload.selection, QList<quint32>{record->krecordID()});

    // A file that yields no record: null, and the lock is released.
    EXPECT_EQ(KBase2Templates(kbase).openTemplate(path(QStringLiteral("T/missing.txt")),
                                                  QStringLiteral("x"), holder),
              nullptr);
    EXPECT_EQ(kbase->lockDepth(), 0);
}
