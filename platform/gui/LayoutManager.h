#pragma once
// Temporary attributes of a text view: formats laid over runs of the text
// on screen only (automatic wiki links, highlights of found strings, the
// full-screen colours, the find indicator). They are never part of the
// document: not saved, not undone, not copied. Their runs move with edits
// of the text.
//
// Each run has a kind ("link", "highlight", "override", "find", or the
// caller's), so one kind can be removed without touching the others.

#include "platform/Base.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtGui/QTextCharFormat>
#include <QtGui/QTextCursor>
#include <QtWidgets/QTextEdit>

#include <vector>


inline const QString TemporaryLinkKind = QStringLiteral("link");
inline const QString TemporaryHighlightKind = QStringLiteral("highlight");
inline const QString TemporaryOverrideKind = QStringLiteral("override");
inline const QString TemporaryFindKind = QStringLiteral("find");

class LayoutManager : public QObject {
    Q_OBJECT
public:
    explicit LayoutManager(QTextEdit* textView);

    // Lays format over the range (clipped to the text); empty ranges do
    // nothing.
    void addTemporaryAttributes(const QTextCharFormat& format, Range range,
                                const QString& kind = QString());
    // Laid over everything else (the full-screen colours).
    void overrideTemporaryAttributes(const QTextCharFormat& format, Range range);
    // Removes one property (a QTextFormat::Property) of the runs of the kind
    // (every kind when empty) inside the range; runs cut by the range keep
    // their parts outside it.
    void removeTemporaryAttribute(int property, Range range, const QString& kind = QString());
    // Removes every run of the kind (every run when empty) inside the range.
    void removeTemporaryAttributes(Range range, const QString& kind = QString());
    void removeAllTemporaryAttributes(const QString& kind = QString());
    // The temporary format at a character: every run over it merged in
    // order; empty for none.
    QTextCharFormat temporaryAttributesAtCharacterIndex(qint64 index,
                                                        const QString& kind = QString()) const;
    // The runs of a kind, as ranges in text order.
    QList<Range> temporaryRanges(const QString& kind) const;

    // A display-only link over the range (link colour, single underline, the
    // URL as anchor).
    void addTemporaryLink(const QUrl& url, Range range, const QColor& color);
    // The URL of a temporary link at a character; empty for none.
    QUrl temporaryLinkAtCharacterIndex(qint64 index) const;

    // What the view shows: the runs as extra selections, override last.
    QList<QTextEdit::ExtraSelection> extraSelections() const;

signals:
    void temporaryAttributesChanged();

private:
    struct Run {
        QTextCursor cursor; // selects the run; moves with edits
        QTextCharFormat format;
        QString kind;
    };
    QTextCursor cursorFor(Range range) const;
    void apply();

    QTextEdit* m_view;
    std::vector<Run> m_runs;
};
