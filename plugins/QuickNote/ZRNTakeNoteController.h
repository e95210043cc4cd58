#pragma once
// ZRNTakeNoteController: the take-note panel. Shows the HUD panel with a
// title, the note's text and its tags; Save stores the note as a new plain
// text or RTF record in the destination for notes from outside, with the
// tags. When the database takes no record, the note goes to a new file on
// the Desktop (never over an earlier one) and the user is told where; when
// even that fails, the panel keeps the note and says so.

#include "Zaro/scripting/plugins/ZaroPluginInterfaces.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtGui/QFont>

class KBase2;
class QLabel;
class QPushButton;
class SpellingHighlighter;
class TaggingField;
class ZRNHUDTextField;
class ZRNHUDTextView;
class ZRNHUDWindow;
class ZaroPreferences;

// What the panel asks of the program: the application object's commands.
class TakeNoteHost {
public:
    virtual ~TakeNoteHost();
    // The group for notes from outside; null when there is none.
    virtual ZRRecordPtr incomingGroupForExternalSources() = 0;
    // createRecordCmdName:fileContents:pathExtension:inGroup:; null when
    // none was made. May throw std::exception.
    virtual ZRRecordPtr createRecord(const QString& name, const QByteArray& contents,
                                     const QString& pathExtension, const ZRRecordPtr& group) = 0;
    virtual bool addTags(const ZRRecordPtr& record, const QStringList& tags) = 0;
    // The current database, for the tag field's completions.
    virtual KBase2* currentDatabase() = 0;

    // The application object of the program.
    static TakeNoteHost& application();
};

class ZRNTakeNoteController : public QObject {
    Q_OBJECT
public:
    // Not owned; null: the application.
    explicit ZRNTakeNoteController(TakeNoteHost* host = nullptr, QObject* parent = nullptr);
    ~ZRNTakeNoteController() override;

    // The panel and its parts (made on construction).
    ZRNHUDWindow* takeNoteWindow() const { return m_window; }
    QLabel* titleLabelField() const { return m_titleLabel; }
    ZRNHUDTextField* noteTitleField() const { return m_titleField; }
    ZRNHUDTextView* noteTextView() const { return m_textView; }
    TaggingField* tagTokenField() const { return m_tagField; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QPushButton* saveButton() const { return m_saveButton; }

    QColor defaultForegroundColor() const { return m_defaultColor; }
    QFont defaultTextFont() const { return m_defaultFont; }

    // Whether the text view takes rich text (an RTF note) or plain text.
    bool isRichText() const;
    void setRichText(bool rich);

    void showTakeNote();
    void cancel() { closeWindow(); }
    void save();
    void clearNote();
    void closeWindow();
    // Writes the text to a new "Varno Note.txt" (or "Varno Note 2.txt" ...)
    // on the Desktop and tells the user; the file's path, or null when it
    // could not be written (the panel then keeps the note).
    QString saveNoteToDesktop(const QString& text);
    void setupTextView();
    static QFont plainTextFont(const ZaroPreferences& preferences);
    static QFont richTextFont(const ZaroPreferences& preferences);
    void defaultsChanged() { setupTextView(); }
    void hotKeyPressed() {}
    void hotKeyReleased() { showTakeNote(); }
    // After every edit: the default colour (and in plain text the default
    // font) over the whole text.
    void textStorageDidProcessEditing();

    // The user's full name (the first field of the account's comment), else
    // the login name.
    static QString userFullName();
    // The note file on the Desktop: "Varno Note.txt" unless taken.
    static QString uniqueNotePath(const QString& folder);

private:
    void buildPanel();

    TakeNoteHost* m_host;
    QPointer<ZRNHUDWindow> m_window;
    QLabel* m_titleLabel = nullptr;
    ZRNHUDTextField* m_titleField = nullptr;
    ZRNHUDTextView* m_textView = nullptr;
    TaggingField* m_tagField = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    SpellingHighlighter* m_spelling = nullptr;
    QColor m_defaultColor;
    QFont m_defaultFont;
    bool m_inEditFix = false;
};
