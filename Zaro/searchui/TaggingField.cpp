/*
 * Edits one record's tags as painted tokens followed by a small line edit, and paints the gradient
 * bar that goes behind it. Typed text goes through the completion lookup on each edit, and becomes
 * tokens when committed by Return, by picking a completion or by the end of editing. Edits stay in
 * the token list under a changed mark until the record is written, and the kind of top-level
 * window decides who starts that write. Binding a record replaces the tokens and clears the mark,
 * so pending edits have to be written first. The record and its database are kept as IDs and
 * looked up when needed.
 */
#include "Zaro/searchui/TaggingField.h"

#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/record/KRecordBase.h"

#include <QtCore/QSet>
#include <QtCore/QStringListModel>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCompleter>
#include <QtWidgets/QLineEdit>

namespace {

constexpr int kTokenHeight = 18;
constexpr int kTokenPadding = 7;
constexpr int kTokenGap = 4;
constexpr int kMargin = 3;

// Null both for a null record and for a record whose base is not a KBase2, so one test of the
// result covers both cases.
KBase2* kbaseOf(KRecord* record)
{
    return record ? dynamic_cast<KBase2*>(record->recordBase()) : nullptr;
}

} // namespace

// ------------------------------------------------------------- the delegate

QStringList KBase2TaggingField::tokenFieldShouldAddObjects(const QStringList& objects)
{
    // Duplicates pass through, also those of tokens the field already has.
    QStringList out;
    for (const QString& object : objects) {
        const QString clean = KBase2::cleanTagName(object);
        if (!clean.isEmpty()) out << clean;
    }
    return out;
}

std::optional<QStringList>
KBase2TaggingField::tokenFieldCompletionsForSubstring(KBase2* kbase, const QString& substring,
                                                      int* selected)
{
    if (substring.isEmpty()) return std::nullopt;
    QList<KBase2*> databases;
    // A null kbase widens the search to every open database. With none open the result is an empty
    // list, not nullopt, which is kept for the empty substring.
    if (kbase)
        databases << kbase;
    else if (const QList<KBase2*>* open = KBase2::KBases())
        databases = *open;

    QStringList out;
    QSet<QString> seen;
    QString best;
    qint32 bestCount = 0;
    for (KBase2* database : databases) {
        const auto tags = database->tags();
        if (!tags) continue;
        for (kernel::Node* node : *tags) {
            auto* tag = dynamic_cast<KRecord*>(node);
            if (!tag) continue;
            const QString title = tag->title();
            if (title.size() < substring.size()
                || !title.startsWith(substring, Qt::CaseInsensitive))
                continue;
            // Several databases may hold a tag of the same title. It is offered once, but each of
            // those tags still competes below with its own count; the counts are not added up.
            if (!seen.contains(title)) {
                seen.insert(title);
                out << title;
            }
            // The preselection needs the exact case. Typing "pro" with tags Project (40 records
            // below), process (3) and prose (7) offers all three but selects prose, as Project
            // differs in case.
            if (title.startsWith(substring, Qt::CaseSensitive)) {
                const qint32 count = tag->numberOfDeepChildren();
                // Strictly greater, so the first tag wins a tie and a tag with nothing below it is
                // never preselected.
                if (count > bestCount) {
                    bestCount = count;
                    best = title;
                }
            }
        }
    }
    if (selected && !best.isEmpty()) *selected = int(out.indexOf(best));
    return out;
}

// Defined out of line so that these interfaces have a home for their virtual tables; didEndEditing
// relies on their run-time type.
TaggingFieldWindow::~TaggingFieldWindow() = default;
TaggingFieldSelfUpdatingWindow::~TaggingFieldSelfUpdatingWindow() = default;

TokenColours TokenColours::plain(const QPalette& palette)
{
    QColor background = palette.color(QPalette::Highlight);
    // 60 of 255 leaves the highlight faint, so that the normal text colour stays readable on it.
    background.setAlpha(60);
    return {background, palette.color(QPalette::Text)};
}

TokenColours TokenColours::hud() { return {QColor(Qt::darkGray), QColor(Qt::lightGray)}; }

// ---------------------------------------------------------------- the field

TaggingField::TaggingField(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    m_editor = new QLineEdit(this);
    m_editor->setFrame(false);
    m_editor->setObjectName(QStringLiteral("tagEditor"));
    // The filter sees Return and Backspace before the line edit does, which eventFilter needs to
    // turn them into token operations.
    m_editor->installEventFilter(this);
    setFocusProxy(m_editor);
    m_completionModel = new QStringListModel(this);
    m_completer = new QCompleter(m_completionModel, this);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    // Attached with setWidget rather than QLineEdit::setCompleter, so the line edit does not run
    // the completer itself; updateCompletions decides what is shown and when.
    m_completer->setWidget(m_editor);
    connect(m_completer, qOverload<const QString&>(&QCompleter::activated), this,
            [this](const QString& text) {
                // setText does not emit textEdited, so taking a completion does not start another
                // lookup.
                m_editor->setText(text);
                commitEditor();
            });
    // textEdited comes from user edits only. The mark is set while the text is not yet a token, so
    // a half-typed tag already counts as a change.
    connect(m_editor, &QLineEdit::textEdited, this, [this](const QString& text) {
        didChange();
        updateCompletions(text);
    });
    // While the field is editable, eventFilter consumes Return, so this normally comes from the
    // loss of focus. The commit goes first so that the window is told about the finished tokens.
    connect(m_editor, &QLineEdit::editingFinished, this, [this] {
        commitEditor();
        didEndEditing();
    });
    setMinimumHeight(kTokenHeight + 2 * kMargin);
    layoutEditor();
}

TaggingField::~TaggingField() = default;

KRecord* TaggingField::krecord() const
{
    return m_hasRecord ? KBase2::recordWithKBaseID(m_kbaseID, m_recordID) : nullptr;
}

KBase2* TaggingField::kbase() const
{
    return m_delegateKBaseID ? KBase2::kbaseWithID(m_delegateKBaseID) : nullptr;
}

void TaggingField::setKBase(KBase2* kbase)
{
    // Without a database the class form answers: every open database.
    m_delegateKBaseID = kbase ? kbase->kbaseID() : 0;
}

void TaggingField::setKRecord(KRecord* record)
{
    KBase2* database = kbaseOf(record);
    // Both parts are needed, as krecord() looks the record up by database ID and record ID
    // together.
    m_hasRecord = record && database;
    m_kbaseID = database ? database->kbaseID() : 0;
    m_recordID = record ? record->ID() : 0;
    setKBase(database);
    setTags(record ? QVariant(record->tagList().value_or(QStringList())) : QVariant());
    // m_hasRecord is tested first, which keeps the two calls after it from running on null
    // pointers.
    m_editable = m_hasRecord && record->canBeTagged() && !database->readOnly();
    m_editor->setReadOnly(!m_editable);
    m_editor->setEnabled(m_editable);
    update();
}

// Names are trimmed but not passed through cleanTagName, and duplicates are kept. An invalid
// QVariant matches no branch and leaves the field empty, which is how setKRecord clears it for a
// null record.
void TaggingField::setTags(const QVariant& tags)
{
    QStringList names;
    if (tags.typeId() == QMetaType::QString) {
        names = KRecordBase::namesSeparatedByAliasesSeparators(tags.toString());
    } else if (tags.typeId() == QMetaType::QStringList) {
        names = tags.toStringList();
    } else if (tags.typeId() == QMetaType::QVariantList) {
        for (const QVariant& element : tags.toList()) {
            if (element.typeId() == QMetaType::QString)
                names << element.toString();
            else if (auto* record = element.value<KRecord*>())
                names << record->title();
        }
    }
    QStringList kept;
    for (const QString& name : names) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty()) kept << trimmed;
    }
    m_tokens = kept;
    _changed = false;
    layoutEditor();
    update();
}

void TaggingField::updateTags()
{
    KRecord* record = krecord();
    if (!record) return;
    m_tokens = record->tagList().value_or(QStringList());
    _changed = false;
    layoutEditor();
    update();
}

// The commit comes first because it can add tokens and set _changed, which is tested after it. The
// mark is cleared at the end whether or not anything was written.
void TaggingField::updateTagsOfRecord()
{
    commitEditor();
    KRecord* record = krecord();
    if (_changed && record && !record->isObsoleteContainer())
        if (KBase2* database = kbaseOf(record)) database->updateTags(QVariant(m_tokens), record);
    _changed = false;
}

void TaggingField::didChange() { _changed = true; }

void TaggingField::didEndEditing()
{
    // The casts go from the top-level widget across to the interface, so the window class must
    // derive from both. TaggingFieldWindow takes precedence; in any other kind of window nothing
    // is written here and the mark stays set.
    QWidget* top = window();
    if (auto* host = dynamic_cast<TaggingFieldWindow*>(top))
        host->updateTagsOfField(this);
    else if (dynamic_cast<TaggingFieldSelfUpdatingWindow*>(top))
        updateTagsOfRecord();
}

void TaggingField::setHUDStyle(bool hud)
{
    m_hud = hud;
    // Starting from the application's palette rather than the editor's current one lets a later
    // call with false undo the dark colours.
    QPalette palette = QApplication::palette(m_editor);
    if (hud) {
        palette.setColor(QPalette::Base, QColor(40, 40, 40));
        palette.setColor(QPalette::Text, QColor(Qt::lightGray));
    }
    m_editor->setPalette(palette);
    update();
}

TokenColours TaggingField::tokenColours() const
{
    return m_hud ? TokenColours::hud() : TokenColours::plain(palette());
}

QStringList TaggingField::completions() const { return m_completionModel->stringList(); }

void TaggingField::commitEditor()
{
    const QString text = m_editor->text();
    if (text.isEmpty()) return;
    // The tokenizing characters end a token, as do the alias separators.
    QStringList typed;
    QString current;
    const QString separators = KRecord::tokenizingCharacterSet() + QLatin1Char('\n');
    for (QChar c : text) {
        if (separators.contains(c)) {
            typed << current;
            current.clear();
        } else {
            current += c;
        }
    }
    // The last piece has no separator after it. "red", two newlines and "blue" give "red", an
    // empty piece and "blue"; the empty one is dropped by the cleaning that follows.
    typed << current;
    const QStringList added = KBase2TaggingField::tokenFieldShouldAddObjects(typed);
    m_editor->clear();
    // Text with no usable name is removed from the editor without touching the tokens or emitting
    // tagsChanged.
    if (added.isEmpty()) return;
    m_tokens << added;
    _changed = true;
    layoutEditor();
    update();
    emit tagsChanged();
}

void TaggingField::updateCompletions(const QString& text)
{
    int selected = -1;
    const auto found = KBase2TaggingField::tokenFieldCompletionsForSubstring(kbase(), text,
                                                                           &selected);
    m_completionModel->setStringList(found.value_or(QStringList()));
    m_selectedCompletion = found && !found->isEmpty() ? selected : -1;
    if (!found || found->isEmpty()) {
        m_completer->popup()->hide();
        return;
    }
    // The model already holds just the matches, so the empty prefix stops the completer from
    // filtering again. Its rows then keep the order of the found list, and m_selectedCompletion is
    // valid as a row.
    m_completer->setCompletionPrefix(QString());
    m_completer->complete();
    if (m_selectedCompletion >= 0)
        m_completer->popup()->setCurrentIndex(
            m_completer->completionModel()->index(m_selectedCompletion, 0));
}

// Rectangles are in the order of m_tokens, one for each, and paintEvent pairs them by index. A
// text 40 pixels wide gives a token 54 wide at x 3, and the next starts at 3 + 54 + 4 = 61.
QList<QRect> TaggingField::tokenRects() const
{
    QList<QRect> out;
    const QFontMetrics metrics(font());
    int x = kMargin;
    const int y = (height() - kTokenHeight) / 2;
    for (const QString& token : m_tokens) {
        const int w = metrics.horizontalAdvance(token) + 2 * kTokenPadding;
        out << QRect(x, y, w, kTokenHeight);
        x += w + kTokenGap;
    }
    return out;
}

void TaggingField::layoutEditor()
{
    const QList<QRect> rects = tokenRects();
    // QRect::right() is the last pixel inside, one less than x plus width, hence the + 1. For a
    // single token from 3 to 56 the editor starts at 61, where a next token would.
    const int x = rects.isEmpty() ? kMargin : rects.last().right() + kTokenGap + 1;
    // In a field 300 wide an editor at 61 gets 300 - 61 - 3 = 236 pixels; the 40 is its least
    // width however many tokens there are.
    m_editor->setGeometry(x, kMargin, qMax(40, width() - x - kMargin), height() - 2 * kMargin);
}

QSize TaggingField::sizeHint() const
{
    return {300, qMax(kTokenHeight + 2 * kMargin, m_editor->sizeHint().height() + 2 * kMargin)};
}

void TaggingField::paintEvent(QPaintEvent*)
{
    // No resize handler exists, so the editor is fitted to the current size and font here.
    layoutEditor();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), m_hud ? QColor(40, 40, 40) : palette().color(QPalette::Base));
    const TokenColours colours = tokenColours();
    const QList<QRect> rects = tokenRects();
    for (int i = 0; i < rects.size(); ++i) {
        p.setPen(colours.background.darker(120));
        p.setBrush(colours.background);
        // The half-pixel inset centres the one-pixel outline on pixels, which keeps it sharp under
        // antialiasing.
        p.drawRoundedRect(QRectF(rects[i]).adjusted(0.5, 0.5, -0.5, -0.5), kTokenHeight / 2.0,
                          kTokenHeight / 2.0);
        p.setPen(colours.foreground);
        p.drawText(rects[i], Qt::AlignCenter, m_tokens[i]);
    }
    if (!m_hud) {
        p.setPen(palette().color(QPalette::Mid));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

bool TaggingField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor && event->type() == QEvent::KeyPress && m_editable) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (m_completer->popup()->isVisible()) {
                const QModelIndex current = m_completer->popup()->currentIndex();
                // The highlighted completion replaces what was typed; without one the typed text
                // itself is committed.
                if (current.isValid()) m_editor->setText(current.data().toString());
                m_completer->popup()->hide();
            }
            commitEditor();
            // Consuming the key keeps the line edit from reporting the end of editing, so several
            // tags can be entered in a row.
            return true;
        }
        // Only with an empty editor does Backspace remove the last token; otherwise it goes on to
        // the line edit and deletes text.
        if (key->key() == Qt::Key_Backspace && m_editor->text().isEmpty()
            && !m_tokens.isEmpty()) {
            m_tokens.removeLast();
            _changed = true;
            layoutEditor();
            update();
            emit tagsChanged();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TaggingField::mousePressEvent(QMouseEvent* event)
{
    m_editor->setFocus();
    QWidget::mousePressEvent(event);
}

// ------------------------------------------------------------------ the bar

TaggingBar::TaggingBar(QWidget* parent) : QWidget(parent) {}

// For a height of 24 the bottom row 0 gets 0.737 and the top row 23 gets 0.873. A height of 1 or
// less would divide by zero or less and gets the bottom value.
double TaggingBar::whiteAtRow(double y, double frameHeight)
{
    const double h = frameHeight - 1.0;
    return h > 0 ? (y / h) * 0.136 + 0.737 : 0.737;
}

void TaggingBar::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const QRect dirty = event->rect();
    const int frameHeight = height();
    // Rows counted from the bottom edge, one point high.
    for (int row = frameHeight - 1 - dirty.bottom(); row < frameHeight - dirty.top(); ++row) {
        const double white = whiteAtRow(row, frameHeight);
        p.fillRect(QRect(dirty.left(), frameHeight - 1 - row, dirty.width(), 1),
                   QColor::fromRgbF(float(white), float(white), float(white), 1.0f));
    }
    p.fillRect(QRect(dirty.left(), frameHeight - 2, dirty.width(), 1),
               palette().color(QPalette::Mid));
}

void TaggingBar::mousePressEvent(QMouseEvent* event) { event->accept(); }
