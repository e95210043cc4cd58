#pragma once
// The marks every cell that shows a record draws: attribute icons (instances,
// indexed file, lock, comment, script) at the right of a rect, one flag
// (checked, mixed or unread) that can be clicked, titles on a rounded badge
// in the record's label colour or a tag token's colours, record icons tinted
// with the label, and label/value rows of metadata in two columns. Free
// functions over a QPainter in a top-down coordinate system; the geometry is
// split out so that it can be checked without drawing.

#include "Classes/images/ImageRepresentations.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>

class KRecord;
class QPainter;

namespace RecordBadges {

inline const QString kDupRepImage = QStringLiteral("File Property DupRep");
inline const QString kReplicantImage = QStringLiteral("File Property Replicant");
inline const QString kDuplicateImage = QStringLiteral("File Property Duplicate");
inline const QString kExternalImage = QStringLiteral("File Property External");
inline const QString kLockImage = QStringLiteral("File Property Lock");
inline const QString kCommentImage = QStringLiteral("File Property Comment");
inline const QString kScriptImage = QStringLiteral("File Property Script");
inline const QString kMixedImage = QStringLiteral("File Property Mixed");
inline const QString kFlaggedImage = QStringLiteral("File Property Flagged");
inline const QString kUnreadImage = QStringLiteral("File Property Unread");

inline const QString kColorizeIconsWithLabelKey = QStringLiteral("ColorizeIconsWithLabel");
bool colorizeIconsWithLabel(); // default NO

// The picture of a name (ours, registered on first use, or any the image
// cache finds); null when there is none, which then takes no space.
varno::ImagePtr imageNamed(const QString& name);

// --- Attribute icons and flags --------------------------------------------------
// The attribute icons the record shows, from the instance icon to the script
// icon: their order from left to right, the script icon against the right.
QStringList attributeIconNames(KRecord* record);
// The flag the record shows (mixed, checked, else unread), or empty.
QString flagIconName(KRecord* record);
// Draws the attribute icons against the right end of rect, touching and
// vertically centred; the width used. Nothing without record or view.
qreal drawAttributesInRect(QPainter& painter, const QRectF& rect, const QWidget* view,
                           KRecord* record);
qreal attributesWidthForRecord(KRecord* record);
// The flag 4 points in from the left; nothing without record or view.
void drawFlagsInRect(QPainter& painter, const QRectF& rect, const QWidget* view, KRecord* record);
// The flag at the left edge; its width.
qreal drawAvailableFlagsInRect(QPainter& painter, const QRectF& rect, KRecord* record);
// The flag's width plus 1, or 0 without flag.
qreal availableFlagsWidthForRecord(KRecord* record);
// A click on the flag (the caller decided that it hit): an unchecked unread
// record is marked read, any other toggles its state. NO without record.
bool clickedFlagsAtPoint(const QPointF& point, const QRectF& frame, KRecord* record);

// --- Badges -------------------------------------------------------------------------
// The record's label colour for a badge; invalid (none) when icons are
// tinted instead or the record has no label.
QColor badgeColorForRecord(KRecord* record);
// The tag-token colours: darker and lighter.
QColor tagDarkColor(bool groupTag);
QColor tagLightColor(bool groupTag);

struct BadgedTitle {
    QString title;
    QRectF cellFrame;
    QRectF textFrame;
    QFont font;
    QColor textColor;
    bool center = false;
    bool underlined = false;
};

// Where a badge goes and how its title is drawn.
struct BadgeLayout {
    bool hasBadge = false;
    QRectF badge;     // the rounded rectangle
    QRectF textFrame; // where the title is drawn
    QColor textColor;
};
BadgeLayout layoutBadge(const BadgedTitle& title, const QColor& fill, const QColor& stroke);
// Black on a light fill, white on a dark one.
QColor textColorOnFill(const QColor& fill);

// The general badge: fill (none: only the title) and optional stroke; with a
// view the fill is a vertical gradient. Answers the title's drawn width.
qreal drawBadgedTitle(QPainter& painter, const BadgedTitle& title, const QColor& fill,
                      const QColor& stroke, const QWidget* view);
// On the record's label badge.
qreal drawBadgedTitle(QPainter& painter, const BadgedTitle& title, KRecord* record,
                      const QWidget* view);
// On a tag token's badge, the colours swapped when highlighted.
qreal drawTagBadgedTitle(QPainter& painter, const BadgedTitle& title, bool highlight,
                         KRecord* tag);

// The text elided in the middle to fit rect, vertically centred; the width
// drawn.
qreal drawTruncated(QPainter& painter, const QString& text, const QRectF& rect, bool centered,
                    const QFont& font, const QColor& color, bool underlined);
// A record's icon into rect, tinted with its label when icons are.
void drawImage(QPainter& painter, const varno::ImagePtr& image, const QRectF& rect,
               KRecord* record, bool shadow);

// --- Metadata rows -------------------------------------------------------------------
struct TextStyle {
    QFont font;
    QColor color = Qt::black;
};
inline constexpr int kDefaultInset = 76;
// The value as a row shows it: "-" for none, else trimmed, single line
// feeds, cut after 500 characters.
QString preparedValue(const QString& value);
// A label (null: none) and value pair at point, the label right-aligned to
// the label column (inset + 8) or on a line of its own when wider; the
// point of the next row. A pair whose value would end outside the frame is
// not drawn, but the point still moves down.
QPointF drawString(QPainter& painter, const QString& label, const QString& value, int inset,
                   const QPointF& point, const QRectF& frame, qreal width,
                   const TextStyle& labelStyle, const TextStyle& valueStyle,
                   QRectF* textFrame = nullptr);
qreal heightOfString(const QString& label, const QString& value, int inset, qreal width,
                     const TextStyle& labelStyle, const TextStyle& valueStyle);

} // namespace RecordBadges

// A record's parent groups as a row of buttons, outermost first: each shows
// the group's title and menu icon. The row sizes itself to fit.
class RecordPathControl : public QWidget {
    Q_OBJECT
public:
    explicit RecordPathControl(QWidget* parent = nullptr);
    void setParents(const QList<KRecord*>& parents);
    void setRecord(KRecord* record);
    QStringList titles() const;

signals:
    // A group of the row was clicked: its UUID (the row keeps no record
    // across events).
    void recordClicked(const QString& uuid);
};
