#pragma once
// The shared find panel of text views: one find string for the program
// (kept on the find pasteboard, so every text view and the search field
// share it), finding forwards and backwards around the ends, replacing one
// or all (one undo step).
//
// It acts on a text edit given to it, else on the focused text edit of the
// main window. Panel actions keep the platform's tags: 1 show, 2 next,
// 3 previous, 4 replace all, 5 replace, 6 replace and find, 7 use the
// selection for find, 9 select all matches' first.

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTextEdit;
class QWidget;

class TextFinder : public QObject {
    Q_OBJECT
public:
    enum Action {
        ShowFindPanel = 1,
        NextMatch = 2,
        PreviousMatch = 3,
        ReplaceAll = 4,
        Replace = 5,
        ReplaceAndFind = 6,
        SetFindString = 7,
        SelectAll = 9,
    };

    static TextFinder* sharedTextFinder();
    // The panel exists (it is made when first shown).
    static bool isLoaded();

    QString findString() const;
    void setFindString(const QString& string);
    QString replaceString() const;
    void setReplaceString(const QString& string);
    bool ignoresCase() const { return m_ignoreCase; }
    void setIgnoresCase(bool ignore);
    bool wholeWords() const { return m_wholeWords; }
    void setWholeWords(bool whole);

    // The text edit acted on (null: the focused one of the main window).
    void setTarget(QTextEdit* target) { m_target = target; }
    QTextEdit* target() const;

    // YES when found (the match is selected and shown); a beep and NO when
    // not.
    bool find(bool forward);
    bool replace();
    bool replaceAndFind();
    // How many were replaced.
    int replaceAll();
    // Sets the find string from the target's selection.
    bool useSelectionForFind();
    bool performAction(int tag);

    void showFindPanel();
    void closeFindPanel();
    QWidget* panel() const { return m_panel; }

signals:
    void findStringChanged(const QString& string);

private:
    TextFinder();
    void ensurePanel();
    void report(const QString& text);

    QString m_findString;
    QString m_replaceString;
    bool m_ignoreCase = true;
    bool m_wholeWords = false;
    QPointer<QTextEdit> m_target;
    QPointer<QWidget> m_panel;
    QLineEdit* m_findField = nullptr;
    QLineEdit* m_replaceField = nullptr;
    QCheckBox* m_caseBox = nullptr;
    QCheckBox* m_wordBox = nullptr;
    QLabel* m_status = nullptr;
};
