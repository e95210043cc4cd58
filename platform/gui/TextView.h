#pragma once
// The base of the text editors: rich or plain text, a scale that enlarges
// every size and picture of the document (a scaled drawing of the same
// document, never a change of its formats), a ruler, display-only link
// marks and highlights (the layout manager's temporary attributes), and the
// visible range for those who colour what is shown.
//
// A text view always lives in its ScalingScrollView, which scrolls it: the
// view is as tall as its scaled document and as wide as the scroll view.
// At 100 per cent it is Qt's own text edit throughout; at other scales it
// draws the document through a scaled painter and maps mouse, drag and
// input-method positions back, so selections, links and drops land on the
// characters under the pointer.

#include "platform/Base.h"
#include "platform/gui/ActionRouter.h"
#include "platform/gui/LayoutManager.h"

#include <QtCore/QTimer>
#include <QtWidgets/QTextEdit>

class ScalingScrollView;
class SpellChecker;
class SpellingHighlighter;

class TextView : public QTextEdit, public platform::UserInterfaceValidations {
    Q_OBJECT
public:
    explicit TextView(QWidget* parent = nullptr);
    ~TextView() override;

    LayoutManager* layoutManager() const { return m_layoutManager; }
    ScalingScrollView* scrollView() const;

    // --- Rich or plain ------------------------------------------------------------
    bool isRichText() const { return m_rich; }
    // Plain text keeps the characters and drops every format; the plain font
    // (when valid) becomes the document's font. Undoable as one step.
    void setRichText(bool rich, const QFont& plainFont = QFont());

    // --- Styles (the Format menu's commands) -------------------------------------------
    // On the selection of editable rich text, else on what is typed next;
    // plain text takes no styles.
    bool canChangeStyles() const { return m_rich && !isReadOnly(); }
    // The format of the first selected character (of the one before the
    // insertion point without a selection).
    QTextCharFormat selectionCharFormat() const;
    // Merged into the selection and what is typed next.
    void mergeStyle(const QTextCharFormat& format);
    Q_INVOKABLE void underline(QObject* sender = nullptr);
    // Raised or lowered, or back on the line when it already is.
    Q_INVOKABLE void superscript(QObject* sender = nullptr);
    Q_INVOKABLE void subscript(QObject* sender = nullptr);
    Q_INVOKABLE void alignLeft(QObject* sender = nullptr);
    Q_INVOKABLE void alignCenter(QObject* sender = nullptr);
    Q_INVOKABLE void alignRight(QObject* sender = nullptr);
    Q_INVOKABLE void alignJustified(QObject* sender = nullptr);
    // The styling commands with their check marks.
    bool validateUserInterfaceItem(platform::ActionItem* item) override;

    // --- Scale -------------------------------------------------------------------------
    static constexpr double kMinScalePercent = 10;
    static constexpr double kMaxScalePercent = 1000;
    double scalePercent() const { return m_scale * 100.0; }
    void setScalePercent(double percent);
    double scaleFactor() const { return m_scale; }

    // --- Ruler -------------------------------------------------------------------------
    bool usesRuler() const { return m_usesRuler; }
    void setUsesRuler(bool uses);
    bool isRulerVisible() const;
    void setRulerVisible(bool visible);

    // --- Highlights and links ----------------------------------------------------------
    // Highlights every occurrence of the strings (display only) and answers
    // the range of the first one in the text; location kNotFound when there
    // is none. Replaces earlier highlights.
    Range highlightStrings(const QStringList& strings, bool ignoreCase = true,
                           bool wholeWords = false);
    void removeHighlights();
    QList<Range> highlightRanges() const;
    bool canGoToHighlight() const { return !highlightRanges().isEmpty(); }
    // Selects and shows the next (previous) highlight after (before) the
    // selection, around the ends; NO without highlights.
    bool findNextHighlight();
    bool findPreviousHighlight();
    // A short-lived mark of the range (a found string).
    void showFindIndicatorForRange(Range range);

    void addTemporaryLink(const QUrl& url, Range range);
    // The stored link of the character, else its temporary link.
    QUrl linkAtCharacterIndex(qint64 index) const;

    // --- Ranges and geometry (the view's own coordinates, scaled) ------------------------
    Range selectedRange() const;
    void setSelectedRange(Range range);
    qint64 characterIndexForPoint(const QPoint& point) const;
    QRect rectForRange(Range range) const;
    // The characters inside the scroll view's visible part.
    Range visibleRange() const;
    void scrollRangeToVisible(Range range);

    // --- Spelling ----------------------------------------------------------------------------
    // Continuous spell checking underlines wrong words as they are shown and
    // typed (display only). Off by default; the checker is the shared one
    // unless another is given before the first use.
    bool isContinuousSpellCheckingEnabled() const;
    void setContinuousSpellCheckingEnabled(bool enabled);
    void setSpellChecker(const SpellChecker* checker);
    SpellingHighlighter* spellingHighlighter() const { return m_spelling; }

    // --- Display observer ------------------------------------------------------------------
    // From now on willDisplayRange reports the visible range whenever it or
    // the text changes.
    void registerDisplayObserver();
    bool displayObserverRegistered() const { return m_displayObserver; }

    // The view's height for the document at the current scale.
    int scaledDocumentHeight() const;

signals:
    void scaleChanged(double percent);
    void willDisplayRange(Range range);
    void rulerVisibilityChanged(bool visible);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    bool scaled() const { return m_scale != 1.0; }
    QPointF toDocument(const QPointF& viewPoint) const;
    void updateLayoutWidth();
    void updateHeight();
    void cursorMoved();
    void reportVisibleRange();
    void blink();

    LayoutManager* m_layoutManager;
    SpellingHighlighter* m_spelling = nullptr;
    const SpellChecker* m_spellChecker = nullptr;
    double m_scale = 1.0;
    bool m_rich = true;
    bool m_usesRuler = true;
    bool m_displayObserver = false;
    bool m_cursorOn = true;
    QTimer m_blinkTimer;
    QTimer m_displayTimer;
    QTimer m_findIndicatorTimer;
};
