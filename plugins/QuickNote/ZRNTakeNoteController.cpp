/*
 * Runs a small panel in which the user types a title, a text and tags, and turns them into a new
 * database record. The controller builds the window once and from then on shows, empties and hides
 * that same one. Text edits and changed preferences both end in textStorageDidProcessEditing,
 * which lays the default look over the text again. Saving goes through a TakeNoteHost and falls
 * back to a file on the Desktop when no record is made or an exception is caught. The panel is
 * emptied after a save once the note has been stored in one of the two places.
 */
#include "plugins/QuickNote/ZRNTakeNoteController.h"

#include "Classes/text/StringLines.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/scripting/proxies/ScriptValues.h"
#include "Zaro/scripting/proxies/VarnoApplication.h"
#include "Zaro/scripting/proxies/ZRDatabase.h"
#include "Zaro/scripting/proxies/ZRRecord.h"
#include "Zaro/searchui/TaggingField.h"
#include "platform/AttributedString.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/RtfWriter.h"
#include "platform/gui/Keys.h"
#include "platform/gui/Sheets.h"
#include "platform/gui/SpellChecker.h"
#include "plugins/QuickNote/HUDViews.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtGui/QFontDatabase>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <exception>
#include <memory>

#include <pwd.h>
#include <unistd.h>

namespace {

// Looks the text up in the translation context "QuickNote". The placeholder in buildPanel belongs
// to the context "Zaro" and so does not go through here.
QString localized(const char* text)
{
    return QCoreApplication::translate("QuickNote", text);
}

// Posted by whoever changes the editing settings.
const QString kUserDefaultsDidChangeNotification =
    QStringLiteral("NSUserDefaultsDidChangeNotification");

// The host a controller gets when it is given none. It forwards to VarnoApplication and settles
// the null cases itself: addTags answers false for a null record, and currentDatabase answers null
// when no database is current.
class ApplicationHost : public TakeNoteHost {
public:
    ZRRecordPtr incomingGroupForExternalSources() override
    {
        return m_application.incomingGroupForExternalSources();
    }
    ZRRecordPtr createRecord(const QString& name, const QByteArray& contents,
                             const QString& pathExtension, const ZRRecordPtr& group) override
    {
        return m_application.createRecordCmdName(name, contents, pathExtension,
                                                 zrscript::value(group));
    }
    bool addTags(const ZRRecordPtr& record, const QStringList& tags) override
    {
        return record && record->addTags(tags);
    }
    KBase2* currentDatabase() override
    {
        ZRDatabasePtr database = m_application.currentdatabase();
        return database ? database->kbase() : nullptr;
    }

private:
    VarnoApplication m_application;
};

} // namespace

TakeNoteHost::~TakeNoteHost() = default;

TakeNoteHost& TakeNoteHost::application()
{
    // A function static is made on the first call, so the host and its VarnoApplication do not
    // exist before they are asked for, and later callers share the one instance.
    static ApplicationHost host;
    return host;
}

ZRNTakeNoteController::ZRNTakeNoteController(TakeNoteHost* host, QObject* parent)
    : QObject(parent), m_host(host ? host : &TakeNoteHost::application())
{
    // The panel has to exist before either subscription: defaultsChanged leads to setupTextView,
    // which uses m_textView without a null check.
    buildPanel();
    connect(&ZaroPreferences::standardPreferences(), &ZaroPreferences::fontsDidChange, this,
            &ZRNTakeNoteController::defaultsChanged);
    platform::NotificationCenter::defaultCenter().addObserver(
        this, kUserDefaultsDidChangeNotification, nullptr,
        [this](const platform::Notification&) { defaultsChanged(); });
}

// The window is made without a parent, so the controller has to delete it. m_window is a QPointer:
// if the window is already gone it reads null, and deleting null does nothing.
ZRNTakeNoteController::~ZRNTakeNoteController()
{
    // The module's root object is destroyed at exit, after the application:
    // widgets cannot be taken down then, and the process is ending anyway.
    if (QCoreApplication::instance()) delete m_window.data();
}

// Makes the widgets from top to bottom. Near the end the order matters: m_defaultColor must be set
// before contentsChange is connected and setupTextView runs, since both lead to
// textStorageDidProcessEditing, which merges that colour into the text.
void ZRNTakeNoteController::buildPanel()
{
    m_window = new ZRNHUDWindow;
    m_window->setObjectName(QStringLiteral("TakeNote"));
    m_window->setWindowTitle(localized("Take Note"));
    m_window->setMinimumSize(260, 180);
    m_window->setMaximumSize(900, 700);
    m_window->resize(360, 260);

    QWidget* content = m_window->contentView();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(10, int(ZRNHUDContentView::kTitlebarHeight) + 8, 10, 14);
    layout->setSpacing(6);

    auto* titleRow = new QHBoxLayout;
    m_titleLabel = new QLabel(localized("Title:"), content);
    m_titleLabel->setObjectName(QStringLiteral("titleLabelField"));
    m_titleField = new ZRNHUDTextField(content);
    m_titleField->setObjectName(QStringLiteral("noteTitleField"));
    titleRow->addWidget(m_titleLabel);
    titleRow->addWidget(m_titleField, 1);
    layout->addLayout(titleRow);
    layout->addWidget(new ZRNLineBox(content));

    auto* scroll = new ZRNHUDScrollView(content);
    auto* scrollLayout = new QVBoxLayout(scroll);
    scrollLayout->setContentsMargins(3, 3, 3, 3);
    m_textView = new ZRNHUDTextView(scroll);
    m_textView->setObjectName(QStringLiteral("noteTextView"));
    // The panel starts in plain text. This flag of the view is the one place where the mode is
    // kept; isRichText reads it, and save picks "txt" or "rtf" by it.
    m_textView->setAcceptRichText(false);
    scrollLayout->addWidget(m_textView);
    layout->addWidget(scroll, 1);

    m_tagField = new TaggingField(content);
    m_tagField->setObjectName(QStringLiteral("tagTokenField"));
    m_tagField->setHUDStyle(true);
    // "No tags" only while there are none.
    auto placeholder = [this] {
        if (QLineEdit* editor = m_tagField->editor())
            editor->setPlaceholderText(m_tagField->tags().isEmpty()
                                           ? QCoreApplication::translate("Zaro", "No tags")
                                           : QString());
    };
    connect(m_tagField, &TaggingField::tagsChanged, this, placeholder);
    // No tagsChanged has arrived yet, so the first placeholder is set by hand.
    placeholder();
    layout->addWidget(m_tagField);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancelButton = new QPushButton(localized("Cancel"), content);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_saveButton = new QPushButton(localized("Save"), content);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setDefault(true);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_saveButton);
    layout->addLayout(buttons);
    // Buttons drawn for the dark panel.
    for (QPushButton* button : {m_cancelButton, m_saveButton})
        button->setStyleSheet(QStringLiteral(
            "QPushButton { color: white; background: rgba(255, 255, 255, 40);"
            " border: 1px solid rgba(255, 255, 255, 110); border-radius: 4px; padding: 3px 16px; }"
            "QPushButton:default { border-color: rgba(255, 255, 255, 220); }"
            "QPushButton:pressed { background: rgba(255, 255, 255, 90); }"));
    connect(m_cancelButton, &QPushButton::clicked, this, &ZRNTakeNoteController::cancel);
    connect(m_saveButton, &QPushButton::clicked, this, &ZRNTakeNoteController::save);

    // The colour the text is shown in: white on the dark panel.
    m_defaultColor = Qt::white;
    for (QWidget* field : {static_cast<QWidget*>(m_textView), static_cast<QWidget*>(m_titleField),
                           static_cast<QWidget*>(m_titleLabel)}) {
        // Text fields paint with the Text role and a QLabel with WindowText, so both roles are set
        // on each of the three.
        QPalette p = field->palette();
        p.setColor(QPalette::Text, m_defaultColor);
        p.setColor(QPalette::WindowText, m_defaultColor);
        field->setPalette(p);
    }
    // The position and the counts of the edit are dropped, because the whole document is formatted
    // again each time.
    connect(m_textView->document(), &QTextDocument::contentsChange, this,
            [this](int, int, int) { textStorageDidProcessEditing(); });
    setupTextView();
}

bool ZRNTakeNoteController::isRichText() const
{
    return m_textView->acceptRichText();
}

// The two modes have different default fonts, hence the new setup. Going from rich to plain lays
// the plain font over the whole text, so bold, italic and sizes in it are lost.
void ZRNTakeNoteController::setRichText(bool rich)
{
    m_textView->setAcceptRichText(rich);
    setupTextView();
}

// The family is checked first because Qt would silently substitute another font for one that is
// not installed. A stored point size counts only together with a usable name; otherwise the
// system's fixed-width font is returned with its own size.
QFont ZRNTakeNoteController::plainTextFont(const ZaroPreferences& preferences)
{
    const QFont fallback = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QString name = preferences.userDefaults().stringForKey(QStringLiteral("TextFontName"));
    if (name.isEmpty() || !QFontDatabase::hasFamily(name)) return fallback;
    return preferences.fontWithName(QStringLiteral("TextFontName"), QStringLiteral("TextPointSize"),
                                    fallback.pointSizeF(), fallback);
}

// Works like plainTextFont, with its own pair of keys and the system's general font as the
// fallback.
QFont ZRNTakeNoteController::richTextFont(const ZaroPreferences& preferences)
{
    const QFont fallback = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const QString name = preferences.userDefaults().stringForKey(QStringLiteral("RichFontName"));
    if (name.isEmpty() || !QFontDatabase::hasFamily(name)) return fallback;
    return preferences.fontWithName(QStringLiteral("RichFontName"), QStringLiteral("RichPointSize"),
                                    fallback.pointSizeF(), fallback);
}

// Runs on construction, when a hidden panel is shown, on a change of mode and on changed
// preferences, so it must bear being repeated while a note is being written.
void ZRNTakeNoteController::setupTextView()
{
    const ZaroPreferences& preferences = ZaroPreferences::standardPreferences();
    const bool spelling = preferences.checkSpelling();
    // The highlighter is made once, the first time spelling is wanted and a checker is there;
    // after that setActive just switches it. Without a checker m_spelling stays null and the next
    // call tries again.
    if (spelling && !m_spelling) {
        if (const SpellChecker* checker = SpellChecker::shared())
            m_spelling = new SpellingHighlighter(m_textView->document(), checker);
    }
    if (m_spelling) m_spelling->setActive(spelling);
    m_textView->setSmartQuotes(preferences.usesSmartQuotes());
    m_defaultFont = isRichText() ? richTextFont(preferences) : plainTextFont(preferences);
    m_textView->setFont(m_defaultFont);
    m_textView->document()->setDefaultFont(m_defaultFont);
    // In plain text the characters already carry a font of their own, which a new default does not
    // replace, so the formatting pass is run by hand.
    textStorageDidProcessEditing();
}

void ZRNTakeNoteController::textStorageDidProcessEditing()
{
    // The merge below makes the document emit contentsChange, which calls this method again. The
    // flag ends that inner call at once; without it the calls would recurse without end. clearNote
    // sets the flag too.
    if (m_inEditFix) return;
    QTextDocument* document = m_textView->document();
    m_inEditFix = true;
    QTextCursor all(document);
    all.select(QTextCursor::Document);
    QTextCharFormat format;
    format.setForeground(m_defaultColor);
    if (!isRichText()) format.setFont(m_defaultFont);
    // Merging changes just the properties present in the format. In rich text that is the colour
    // alone, so bold or a larger size survives; in plain text setFont brings all font properties
    // and overrides whatever was there.
    all.mergeCharFormat(format);
    // What is typed next takes the same.
    QTextCharFormat typing = m_textView->currentCharFormat();
    // Starts from the current format, so bold that is switched on in rich text stays on. An empty
    // document has no characters for the merge above, and there this is what colours the first
    // letter.
    typing.merge(format);
    m_textView->setCurrentCharFormat(typing);
    m_inEditFix = false;
}

// Empties the panel only if it was hidden. When it is already visible, a half-written note stays
// and the window just comes to the front.
void ZRNTakeNoteController::showTakeNote()
{
    if (!m_window->isVisible()) {
        clearNote();
        setupTextView();
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
        if (!m_titleField->hasFocus()) m_titleField->setFocus();
    } else {
        m_window->raise();
        m_window->activateWindow();
    }
    // Set on every call, since another database may have become current after the last one.
    m_tagField->setKBase(m_host->currentDatabase());
}

void ZRNTakeNoteController::clearNote()
{
    // Holds textStorageDidProcessEditing back while the document is emptied; the format for new
    // text is set in full just below.
    m_inEditFix = true;
    m_textView->document()->clear();
    m_inEditFix = false;
    QTextCharFormat format;
    format.setForeground(m_defaultColor);
    format.setFont(m_defaultFont);
    m_textView->setCurrentCharFormat(format);
    m_titleField->clear();
    m_tagField->setTags(QVariant());
    // Emitted here so that the placeholder lambda from buildPanel sees the empty tag list and
    // shows "No tags" again.
    emit m_tagField->tagsChanged();
}

// The note is gone after this call, so make it only once the text is stored or given up. The
// window is hidden and not deleted, because showTakeNote uses it again.
void ZRNTakeNoteController::closeWindow()
{
    clearNote();
    m_window->hide();
}

QString ZRNTakeNoteController::userFullName()
{
    // Commas divide the account's comment field: "Full Name,Room 5,123" gives "Full Name". If the
    // first part is blank the login name is taken, and without an account entry the variable USER.
    if (const passwd* account = getpwuid(getuid())) {
        if (account->pw_gecos) {
            const QString name =
                QString::fromLocal8Bit(account->pw_gecos).section(QLatin1Char(','), 0, 0).trimmed();
            if (!name.isEmpty()) return name;
        }
        if (account->pw_name && *account->pw_name) return QString::fromLocal8Bit(account->pw_name);
    }
    return qEnvironmentVariable("USER");
}

void ZRNTakeNoteController::save()
{
    QTextDocument* document = m_textView->document();
    const QString text = document->toPlainText();
    // Only the text counts here: a title or tags alone are refused with a beep, and the panel
    // stays as it is.
    if (text.isEmpty()) {
        platform::beep();
        return;
    }
    const ZRRecordPtr group = m_host->incomingGroupForExternalSources();
    if (!group) return;
    QString name = m_titleField->text();
    if (name.isEmpty()) name = varno::firstLine(text);
    const QStringList tags = m_tagField->tags();
    try {
        QVariantMap attributes{{platform::kAuthorDocumentAttribute, userFullName()}};
        if (!tags.isEmpty()) attributes.insert(platform::kKeywordsDocumentAttribute, tags);
        QByteArray data;
        QString extension;
        if (isRichText()) {
            // Black text in the file: white is only for the dark panel.
            std::unique_ptr<QTextDocument> copy(document->clone());
            // The clone is not connected to textStorageDidProcessEditing, which would turn the
            // text white again. The panel's own document keeps its colour in case the note has to
            // stay there.
            QTextCursor all(copy.get());
            all.select(QTextCursor::Document);
            QTextCharFormat black;
            black.setForeground(QColor(Qt::black));
            all.mergeCharFormat(black);
            attributes.insert(platform::kDocumentTypeDocumentAttribute,
                              platform::kRTFTextDocumentType);
            data = platform::RtfWriter::write(*copy, attributes);
            extension = QStringLiteral("rtf");
        } else {
            attributes.insert(platform::kDocumentTypeDocumentAttribute,
                              platform::kPlainTextDocumentType);
            data = text.toUtf8(); // plain text carries no attributes
            extension = QStringLiteral("txt");
        }
        const ZRRecordPtr record = m_host->createRecord(name, data, extension, group);
        // saveNoteToDesktop closes the panel itself once the file is written and keeps it open
        // otherwise, so this path must return before closeWindow below. The same holds for the
        // catch block.
        if (!record) {
            saveNoteToDesktop(text);
            return;
        }
        // The attributes carry the tags just inside an RTF file, so the record is given them
        // separately in both modes.
        if (!tags.isEmpty()) m_host->addTags(record, tags);
    } catch (const std::exception& exception) {
        platform::log(QStringLiteral("ERROR: Couldn't save note to group `%1': %2")
                          .arg(group->name(), QString::fromLocal8Bit(exception.what())));
        saveNoteToDesktop(text);
        return;
    }
    closeWindow();
}

QString ZRNTakeNoteController::uniqueNotePath(const QString& folder)
{
    const QString base = localized("Varno Note");
    // Tries "Varno Note.txt", then "Varno Note 2.txt" and on up to 9999; no name has the number 1.
    // If all are taken, the null string makes saveNoteToDesktop stop trying.
    for (int n = 1; n < 10000; ++n) {
        const QString name =
            n == 1 ? base + QStringLiteral(".txt") : QStringLiteral("%1 %2.txt").arg(base).arg(n);
        const QString path = QDir(folder).filePath(name);
        // exists() follows links, so a link whose target is gone would read as a free name;
        // isSymLink makes it count as taken.
        if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink()) return path;
    }
    return QString();
}

QString ZRNTakeNoteController::saveNoteToDesktop(const QString& text)
{
    // Qt may name a location that does not exist, so the folder is checked before use.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    QString path;
    QString error;
    bool written = false;
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
        // A name taken meanwhile is tried again under the next one.
        for (int attempt = 0; attempt < 3 && !written; ++attempt) {
            path = uniqueNotePath(folder);
            if (path.isEmpty()) break;
            written = platform::FileSystem::writeNewFile(path, text.toUtf8(), &error);
            // Another round makes sense just when a file has turned up at the path. If the write
            // failed and nothing is there, the cause is something else, and the next number would
            // not help.
            if (!written && !QFileInfo::exists(path)) break;
        }
    } else {
        error = QStringLiteral("there is no Desktop folder %1").arg(folder);
    }
    platform::AlertRequest alert;
    alert.style = platform::AlertRequest::Critical;
    alert.title = localized("Couldn't save your note in the database");
    if (written) {
        // Emptying the panel has to wait until here, since before the successful write it held the
        // only copy the user could get back.
        closeWindow();
        alert.message =
            localized("It has been saved on your Desktop as `%1'.").arg(QFileInfo(path).fileName());
        platform::beginAlertSheet(nullptr, alert, [](int) {});
        return path;
    }
    // Nothing was written: the note stays in the panel.
    platform::log(QStringLiteral("ERROR: Couldn't save note to the Desktop: %1").arg(error));
    alert.message =
        localized("It could not be saved on your Desktop either; it is still in the panel.");
    platform::beginAlertSheet(nullptr, alert, [](int) {});
    return QString();
}
