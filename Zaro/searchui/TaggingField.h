#pragma once
// The tag editor: TaggingField, a token field over one record's tags, with
// completions from the databases' tags and a pre-selected best candidate;
// its token painting (plain, or dark for HUD-style windows); TaggingBar,
// the bar drawn behind it. KBase2TaggingField holds what the database
// answers as the field's delegate (clean names, completions), for one
// database or for every open one.

#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <optional>

class KBase2;
class KRecord;
class QCompleter;
class QHBoxLayout;
class QLineEdit;
class QStringListModel;
class TaggingField;

namespace KBase2TaggingField {
// tokenField:shouldAddObjects:atIndex: — the clean names, empty ones dropped.
QStringList tokenFieldShouldAddObjects(const QStringList& objects);
// tokenField:completionsForSubstring:indexOfToken:indexOfSelectedItem: —
// the titles of the tags (of kbase; of every open database when null) that
// begin with substring in any case; selected gets the index of the one of
// those beginning with it in exactly that case that has the most records
// below it (untouched when none has any). nullopt for an empty substring.
std::optional<QStringList> tokenFieldCompletionsForSubstring(KBase2* kbase,
                                                             const QString& substring,
                                                             int* selected);
} // namespace KBase2TaggingField

// A window that writes a tag field's edits itself (the document windows).
class TaggingFieldWindow {
public:
    virtual ~TaggingFieldWindow();
    virtual void updateTagsOfField(TaggingField* field) = 0;
};
// A window whose tag fields write their own edits (the info panel).
class TaggingFieldSelfUpdatingWindow {
public:
    virtual ~TaggingFieldSelfUpdatingWindow();
};

// HUDTokenAttachmentCell's colours, and the plain ones.
struct TokenColours {
    QColor background;
    QColor foreground;
    static TokenColours plain(const QPalette& palette);
    static TokenColours hud(); // dark grey, light grey
};

class TaggingField : public QWidget {
    Q_OBJECT
public:
    explicit TaggingField(QWidget* parent = nullptr);
    ~TaggingField() override;

    KRecord* krecord() const;
    // Binds the field to record: its database becomes the delegate, its tags
    // the tokens; editable exactly when the record can be tagged in a
    // writable database.
    void setKRecord(KRecord* record);
    KBase2* kbase() const;
    void setKBase(KBase2* kbase);

    // The tokens.
    QStringList tags() const { return m_tokens; }
    // A string (split at the alias separators) or a list of names and
    // groups; anything else empties the field. Clears the changed mark.
    void setTags(const QVariant& tags);
    // Reloads the tokens from the record.
    void updateTags();
    // Writes changed tokens to the record (updateTags of its database).
    void updateTagsOfRecord();
    void didChange();
    void didEndEditing();
    bool isChanged() const { return _changed; }
    bool isEditable() const { return m_editable; }

    // The HUD style of the field's window: dark tokens.
    void setHUDStyle(bool hud);
    bool isHUDStyle() const { return m_hud; }
    TokenColours tokenColours() const;

    // The typing part, and the completions it offers.
    QLineEdit* editor() const { return m_editor; }
    QCompleter* completer() const { return m_completer; }
    QStringList completions() const;
    int selectedCompletion() const { return m_selectedCompletion; }

    QSize sizeHint() const override;

signals:
    void tagsChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void commitEditor();
    void updateCompletions(const QString& text);
    void layoutEditor();
    QList<QRect> tokenRects() const;

    QStringList m_tokens;
    // The record, kept by database and record ID (_record).
    quint32 m_kbaseID = 0;
    quint32 m_recordID = 0;
    bool m_hasRecord = false;
    quint32 m_delegateKBaseID = 0; // 0: every open database
    bool _changed = false;
    bool m_editable = true;
    bool m_hud = false;
    QLineEdit* m_editor = nullptr;
    QCompleter* m_completer = nullptr;
    QStringListModel* m_completionModel = nullptr;
    int m_selectedCompletion = -1;
};

// The bar behind a tag field: a light vertical gradient with a header-colour
// line at the bottom; clicks on it are swallowed.
class TaggingBar : public QWidget {
    Q_OBJECT
public:
    explicit TaggingBar(QWidget* parent = nullptr);
    // The white of the row at height y (from the bottom) of a bar of frame
    // height h: (y / (h - 1)) * 0.136 + 0.737.
    static double whiteAtRow(double y, double frameHeight);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};
