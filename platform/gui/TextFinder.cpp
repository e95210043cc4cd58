/*
 * Searches and replaces in the text edit that target() picks, driven by the panel's controls or by
 * performAction() tags. One object, made on first use, holds the strings and both options; the
 * panel is built later and mirrors them, so the commands work without it. Finding and replacing
 * read the search string through findString(), which prefers the find pasteboard to the local
 * copy. Setters push changes into the panel's fields, and typing there comes back through signals.
 */
#include "platform/gui/TextFinder.h"

#include "platform/Pasteboard.h"
#include "platform/gui/ActionRouter.h"
#include "platform/gui/Keys.h"
#include "platform/gui/StringTables.h"

#include <QtGui/QTextDocument>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextEdit>

namespace {
TextFinder* g_finder = nullptr;

QString localized(const char* text)
{
    return platform::localizedStringInTable(nullptr, QString::fromUtf8(text));
}
} // namespace

TextFinder::TextFinder() = default;

TextFinder* TextFinder::sharedTextFinder()
{
    if (!g_finder) g_finder = new TextFinder; // kept for the process
    return g_finder;
}

bool TextFinder::isLoaded()
{
    return g_finder && g_finder->m_panel;
}

QString TextFinder::findString() const
{
    // Another view (or program) may have put a newer one there.
    platform::Pasteboard* board =
        platform::Pasteboard::pasteboardWithName(platform::Pasteboard::findPasteboardName);
    const QString shared = board ? board->stringForType(NSStringPboardType) : QString();
    // A null string falls back to the local copy, but an empty, non-null one wins, so a search
    // string cleared elsewhere stays cleared.
    return shared.isNull() ? m_findString : shared;
}

void TextFinder::setFindString(const QString& string)
{
    m_findString = string;
    if (platform::Pasteboard* board =
            platform::Pasteboard::pasteboardWithName(platform::Pasteboard::findPasteboardName)) {
        board->declareTypes({NSStringPboardType});
        board->setString(string, NSStringPboardType);
    }
    // While the user types, the field already holds this string, and setting it again would move
    // the caret to the end.
    if (m_findField && m_findField->text() != string) m_findField->setText(string);
    emit findStringChanged(string);
}

QString TextFinder::replaceString() const
{
    return m_replaceString;
}

void TextFinder::setReplaceString(const QString& string)
{
    m_replaceString = string;
    if (m_replaceField && m_replaceField->text() != string) m_replaceField->setText(string);
}

void TextFinder::setIgnoresCase(bool ignore)
{
    m_ignoreCase = ignore;
    if (m_caseBox) m_caseBox->setChecked(ignore);
}

void TextFinder::setWholeWords(bool whole)
{
    m_wholeWords = whole;
    if (m_wordBox) m_wordBox->setChecked(whole);
}

// The main window is asked first because the active window can be the panel itself, which holds no
// text edit. From the focused widget the search climbs the parents, then settles for a text edit
// found in the window. May return null.
QTextEdit* TextFinder::target() const
{
    if (m_target) return m_target;
    QWidget* window = platform::ActionRouter::shared().mainWindow();
    if (!window) window = QApplication::activeWindow();
    if (!window) return nullptr;
    for (QWidget* w = window->focusWidget(); w; w = w->parentWidget())
        if (auto* edit = qobject_cast<QTextEdit*>(w)) return edit;
    return window->findChild<QTextEdit*>();
}

// Starts from the current selection, forwards after its end or backwards before its start, so
// repeated calls step from match to match.
bool TextFinder::find(bool forward)
{
    QTextEdit* edit = target();
    const QString string = findString();
    if (!edit || string.isEmpty()) {
        platform::beep();
        return false;
    }
    QTextDocument::FindFlags flags;
    if (!forward) flags |= QTextDocument::FindBackward;
    if (!m_ignoreCase) flags |= QTextDocument::FindCaseSensitively;
    if (m_wholeWords) flags |= QTextDocument::FindWholeWords;
    QTextDocument* document = edit->document();
    QTextCursor from = edit->textCursor();
    QTextCursor found = document->find(string, from, flags);
    if (found.isNull()) {
        // Around the end (or the start).
        QTextCursor edge(document);
        // A fresh cursor stands at position 0, which suits a forward search; backwards, the second
        // pass starts from the end. Since this pass covers the whole text, a sole match that is
        // already selected is found again.
        if (!forward) edge.movePosition(QTextCursor::End);
        found = document->find(string, edge, flags);
    }
    if (found.isNull()) {
        report(localized("Not found"));
        platform::beep();
        return false;
    }
    edit->setTextCursor(found);
    edit->ensureCursorVisible();
    report(QString());
    return true;
}

// Replaces only a selection that equals the find string, as find() leaves it. Looking for "cat"
// with case ignored, a selected "Cat" is replaced, while a selected "cats" only gives a beep.
bool TextFinder::replace()
{
    QTextEdit* edit = target();
    if (!edit || edit->isReadOnly()) {
        platform::beep();
        return false;
    }
    QTextCursor cursor = edit->textCursor();
    const Qt::CaseSensitivity cs = m_ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (!cursor.hasSelection() || cursor.selectedText().compare(findString(), cs) != 0) {
        platform::beep();
        return false;
    }
    // The insertion pushes the edit's own cursor past the new text, so a following find(true) does
    // not match inside the replacement.
    cursor.insertText(m_replaceString);
    return true;
}

bool TextFinder::replaceAndFind()
{
    const bool replaced = replace();
    // find() stands first so that it runs in both cases; the other way round, a successful
    // replacement would skip the search.
    return find(true) || replaced;
}

int TextFinder::replaceAll()
{
    QTextEdit* edit = target();
    const QString string = findString();
    if (!edit || edit->isReadOnly() || string.isEmpty()) {
        platform::beep();
        return 0;
    }
    QTextDocument::FindFlags flags;
    if (!m_ignoreCase) flags |= QTextDocument::FindCaseSensitively;
    if (m_wholeWords) flags |= QTextDocument::FindWholeWords;
    QTextDocument* document = edit->document();
    QTextCursor edit_block(document);
    // The edit block belongs to the document, so the insertions made through the other cursor join
    // it.
    edit_block.beginEditBlock();
    int count = 0;
    QTextCursor found = document->find(string, 0, flags);
    while (!found.isNull()) {
        found.insertText(m_replaceString);
        ++count;
        // insertText() leaves the cursor behind the new text, so replacements are not searched
        // again: changing "a" to "aa" in the text "aa" ends after two rounds with "aaaa".
        found = document->find(string, found, flags);
    }
    edit_block.endEditBlock();
    report(count ? localized("%1 replaced").arg(count) : localized("Not found"));
    if (!count) platform::beep();
    return count;
}

bool TextFinder::useSelectionForFind()
{
    QTextEdit* edit = target();
    if (!edit || !edit->textCursor().hasSelection()) {
        platform::beep();
        return false;
    }
    // The selection's paragraph breaks are U+2029 in Qt.
    QString text = edit->textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    setFindString(text);
    return true;
}

bool TextFinder::performAction(int tag)
{
    switch (tag) {
    case ShowFindPanel:
        showFindPanel();
        return true;
    case NextMatch:
        return find(true);
    case PreviousMatch:
        return find(false);
    case ReplaceAll:
        return replaceAll() > 0;
    case Replace:
        return replace();
    case ReplaceAndFind:
        return replaceAndFind();
    case SetFindString:
        return useSelectionForFind();
    case SelectAll: {
        QTextEdit* edit = target();
        if (!edit) return false;
        // Searching from the start selects the first match in the document; if there is none, the
        // caret stays at the start.
        QTextCursor start(edit->document());
        edit->setTextCursor(start);
        return find(true);
    }
    default:
        platform::beep();
        return false;
    }
}

// Builds the panel once. The setters and report() test the field pointers for null because they
// may run before this.
void TextFinder::ensurePanel()
{
    if (m_panel) return;
    auto* panel = new QWidget(nullptr, Qt::Tool);
    panel->setObjectName(QStringLiteral("FindPanel"));
    panel->setWindowTitle(localized("Find"));
    auto* grid = new QGridLayout(panel);
    m_findField = new QLineEdit(findString());
    m_replaceField = new QLineEdit(m_replaceString);
    grid->addWidget(new QLabel(localized("Find:")), 0, 0);
    grid->addWidget(m_findField, 0, 1, 1, 4);
    grid->addWidget(new QLabel(localized("Replace with:")), 1, 0);
    grid->addWidget(m_replaceField, 1, 1, 1, 4);
    m_caseBox = new QCheckBox(localized("Ignore case"));
    m_caseBox->setChecked(m_ignoreCase);
    m_wordBox = new QCheckBox(localized("Whole words"));
    m_wordBox->setChecked(m_wholeWords);
    grid->addWidget(m_caseBox, 2, 1);
    grid->addWidget(m_wordBox, 2, 2);
    auto* buttons = new QHBoxLayout;
    auto add = [&](const char* title, auto slot) {
        auto* button = new QPushButton(localized(title));
        QObject::connect(button, &QPushButton::clicked, this, slot);
        buttons->addWidget(button);
        return button;
    };
    add("Replace All", [this] { replaceAll(); });
    add("Replace", [this] { replace(); });
    add("Replace && Find", [this] { replaceAndFind(); });
    add("Previous", [this] { find(false); });
    QPushButton* next = add("Next", [this] { find(true); });
    next->setDefault(true);
    grid->addLayout(buttons, 3, 0, 1, 5);
    m_status = new QLabel;
    grid->addWidget(m_status, 4, 0, 1, 5);
    // textEdited comes from typing and not from setText(), so setFindString() can update the field
    // without being called back.
    connect(m_findField, &QLineEdit::textEdited, this, [this](const QString& t) { setFindString(t); });
    connect(m_findField, &QLineEdit::returnPressed, this, [this] { find(true); });
    connect(m_replaceField, &QLineEdit::textEdited, this, [this](const QString& t) { m_replaceString = t; });
    connect(m_caseBox, &QCheckBox::toggled, this, [this](bool on) { m_ignoreCase = on; });
    connect(m_wordBox, &QCheckBox::toggled, this, [this](bool on) { m_wholeWords = on; });
    m_panel = panel;
}

void TextFinder::showFindPanel()
{
    ensurePanel();
    m_findField->setText(findString());
    m_panel->show();
    m_panel->raise();
    m_findField->setFocus();
    m_findField->selectAll();
}

void TextFinder::closeFindPanel()
{
    if (m_panel) m_panel->hide();
}

void TextFinder::report(const QString& text)
{
    if (m_status) m_status->setText(text);
}
