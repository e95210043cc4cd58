/*
 * Draws what accompanies a record in lists and panels: attribute and flag icons, rounded title
 * badges, tinted icons and label/value rows, plus a row of buttons for a record's parents. Drawing
 * and measuring functions share their decisions: attributeIconNames() and flagIconName() choose
 * the icons for both, and preparedValue() and valueHeight() shape the text for both. A change to
 * one side of such a pair must reach the other, or the space reserved no longer fits what is
 * painted. Badges are laid out by layoutBadge() first and painted afterwards, with the title on
 * top.
 */
#include "Zaro/browser/RecordBadges.h"

#include "Classes/images/ImageDrawing.h"
#include "Classes/images/NamedImageCache.h"
#include "Classes/text/StringTrimming.h"
#include "Zaro/browser/BrowserPreferences.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "platform/UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImageReader>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QToolButton>

#include <cmath>

namespace RecordBadges {

namespace {

// Our own pictures of the marks, drawn from their SVGs at twice their point
// size so that they stay sharp on dense screens.
varno::ImagePtr loadBadgeImage(const QString& name)
{
    QImageReader reader(QStringLiteral(":/badges/%1.svg").arg(name));
    // A picture that reports no size is taken as 14 by 14 points. It is then read at 28 by 28
    // pixels, while the image made from it keeps 14 by 14 as its size for layout.
    const QSize points = reader.size().isValid() ? reader.size() : QSize(14, 14);
    reader.setScaledSize(points * 2);
    const QImage pixels = reader.read();
    if (pixels.isNull()) return nullptr;
    varno::ImagePtr image = varno::Image::create(QSizeF(points));
    image->addRepresentation(std::make_shared<varno::BitmapImageRep>(pixels));
    return image;
}

QSizeF sizeOf(const QString& name)
{
    const varno::ImagePtr image = imageNamed(name);
    return image ? image->size() : QSizeF();
}

// Draws at natural size with its left edge at x, vertically centred in rect.
void drawIconAt(QPainter& painter, const varno::ImagePtr& image, qreal x, const QRectF& rect)
{
    const QSizeF size = image->size();
    // An icon 14 high in a rect of height 20 starts 3 below the rect's top. The rect's width plays
    // no part and does not clip the icon.
    const QRectF target(x, rect.y() + (rect.height() - size.height()) / 2.0, size.width(),
                        size.height());
    varno::GraphicsContext context(&painter);
    varno::drawScaledInRect(*image, context, target, false, varno::CompositeSourceOver);
}

QColor blend(const QColor& from, const QColor& to, qreal fraction)
{
    const QColor a = from.toRgb(), b = to.toRgb();
    // Fraction 0 gives from and 1 gives to, while the alpha stays that of from. A channel at 0.8
    // taken 0.25 of the way to black becomes 0.6, to white 0.85.
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * fraction),
                            float(a.greenF() + (b.greenF() - a.greenF()) * fraction),
                            float(a.blueF() + (b.blueF() - a.blueF()) * fraction), a.alphaF());
}

} // namespace

bool colorizeIconsWithLabel()
{
    return platform::UserDefaults::standardUserDefaults().boolForKey(kColorizeIconsWithLabelKey,
                                                                     false);
}

varno::ImagePtr imageNamed(const QString& name)
{
    static QHash<QString, varno::ImagePtr> ours;
    if (const auto found = ours.constFind(name); found != ours.constEnd()) return found.value();
    varno::ImagePtr image;
    // Only names with this prefix are looked for among our own pictures. Other names, and pictures
    // that fail to load, go to the shared image cache; a failed load is not remembered here and is
    // tried again on the next call.
    if (name.startsWith(QLatin1String("File Property "))) image = loadBadgeImage(name);
    if (!image) return varno::cachedImageNamed(name);
    ours.insert(name, image);
    return image;
}

// --------------------------------------------------------- attributes, flags

QStringList attributeIconNames(KRecord* record)
{
    QStringList names;
    if (!record) return names;
    // The replicant and duplicate marks appear only while instances are not told apart by colour.
    // A record that is both gets one combined icon instead of two.
    if (!BrowserPreferences::colorizeInstances()) {
        const bool replicated = record->isReplicated(), duplicated = record->isDuplicated();
        if (replicated && duplicated)
            names << kDupRepImage;
        else if (replicated)
            names << kReplicantImage;
        else if (duplicated)
            names << kDuplicateImage;
    }
    if (record->external()) names << kExternalImage;
    if (record->locked()) names << kLockImage;
    if (record->hasComment()) names << kCommentImage;
    if (record->hasScript()) names << kScriptImage;
    return names;
}

QString flagIconName(KRecord* record)
{
    if (!record) return QString();
    const qint32 state = record->state();
    // The flag state goes before the unread mark: a flagged record that is also unread shows only
    // the flag. clickedFlagsAtPoint() relies on the same order.
    if (state == -1) return kMixedImage;
    if (state == 1) return kFlaggedImage;
    return record->isUnread() ? kUnreadImage : QString();
}

qreal drawAttributesInRect(QPainter& painter, const QRectF& rect, const QWidget* view,
                           KRecord* record)
{
    if (!record || !view) return 0.0;
    qreal right = rect.right();
    const QStringList names = attributeIconNames(record);
    // Icons are placed from the right edge leftwards in reverse, so that they read in list order.
    // With the edge at 200 and icons 14 and 10 wide, the second lands at 190, the first at 176,
    // and 24 is returned. A name without an image takes no space.
    for (auto name = names.crbegin(); name != names.crend(); ++name) {
        const varno::ImagePtr image = imageNamed(*name);
        if (!image) continue;
        right -= image->size().width();
        drawIconAt(painter, image, right, rect);
    }
    return rect.right() - right;
}

qreal attributesWidthForRecord(KRecord* record)
{
    qreal width = 0.0;
    for (const QString& name : attributeIconNames(record))
        width += sizeOf(name).width();
    return width;
}

void drawFlagsInRect(QPainter& painter, const QRectF& rect, const QWidget* view, KRecord* record)
{
    if (!record || !view) return;
    // Leaves a margin of 4 points before the icon.
    drawAvailableFlagsInRect(painter, rect.adjusted(4.0, 0, 0, 0), record);
}

qreal drawAvailableFlagsInRect(QPainter& painter, const QRectF& rect, KRecord* record)
{
    const QString name = flagIconName(record);
    const varno::ImagePtr image = name.isEmpty() ? nullptr : imageNamed(name);
    if (!image) return 0.0;
    drawIconAt(painter, image, rect.x(), rect);
    return image->size().width();
}

qreal availableFlagsWidthForRecord(KRecord* record)
{
    const QString name = flagIconName(record);
    const QSizeF size = name.isEmpty() ? QSizeF() : sizeOf(name);
    // A missing image gives a default QSizeF, whose width is -1, so validity is tested before the
    // width is used. The result is one point more than drawAvailableFlagsInRect() returns for the
    // same icon.
    return size.isValid() && size.width() > 0 ? size.width() + 1.0 : 0.0;
}

// The point and rect are ignored, so the caller must already know that the click hit the flags.
// True means that the click was used.
bool clickedFlagsAtPoint(const QPointF&, const QRectF&, KRecord* record)
{
    if (!record) return false;
    KBase2* kbase = KBase2::kbaseOfNode(record);
    if (!kbase) return false;
    // Acts on the mark the user sees: an unread mark without a flag is cleared by marking the
    // record read, and anything else toggles the state.
    if (record->state() == 0 && record->isUnread())
        kbase->setUnread(false, record);
    else
        kbase->toggleStateOfRecord(record);
    return true;
}

// -------------------------------------------------------------------- badges

QColor badgeColorForRecord(KRecord* record)
{
    // An invalid colour means no badge. When icons already carry the label colour, the title goes
    // without it.
    if (!record || colorizeIconsWithLabel()) return QColor();
    return record->backgroundLabelColor();
}

QColor tagDarkColor(bool groupTag)
{
    return groupTag ? QColor::fromRgbF(0.5f, 0.5f, 0.5f) : QColor::fromRgbF(0.563f, 0.685f, 0.904f);
}

QColor tagLightColor(bool groupTag)
{
    return groupTag ? QColor::fromRgbF(0.667f, 0.667f, 0.667f)
                    : QColor::fromRgbF(0.636f, 0.796f, 0.997f);
}

QColor textColorOnFill(const QColor& fill)
{
    const QColor rgb = fill.toRgb();
    // A weighted brightness that counts green most and blue least. Pure blue gives 0.114 and so
    // white text, pure yellow 0.886 and so black.
    const qreal white = 0.299 * rgb.redF() + 0.587 * rgb.greenF() + 0.114 * rgb.blueF();
    return white > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

BadgeLayout layoutBadge(const BadgedTitle& t, const QColor& fill, const QColor& stroke)
{
    BadgeLayout layout;
    layout.textFrame = t.textFrame;
    layout.textColor = t.textColor;
    // Without a fill or a title the text keeps its own frame and colour.
    if (!fill.isValid() || t.title.isEmpty()) return layout;
    layout.hasBadge = true;
    const QFontMetricsF metrics(t.font);
    const qreal w = metrics.horizontalAdvance(t.title), h = metrics.height();
    // Five points of padding on each side of the title.
    qreal bw = w + 10.0;
    // A badge without an outline is two points taller: a font height of 14.2 gives 17, or 15 with
    // a stroke.
    const qreal bh = std::ceil(h) + (stroke.isValid() ? 0.0 : 2.0);
    qreal cx = t.cellFrame.x(), cw = t.cellFrame.width();
    const qreal tx = t.textFrame.x(), tw = t.textFrame.width();
    if (t.center) {
        // A badge wider than the text frame ends up covering exactly that frame. With the frame at
        // 30, 80 wide, and a wanted width of 100, cw and cx become 80 and 30; the next test then
        // cuts bw to 80 and sets cw to 70 and cx to 35, so x is 35 + (70 - 80) / 2 = 30.
        if (bw > tw) {
            cw = tw;
            cx = tx;
        } else if ((cw - tw) + bw > tw) {
            // Centring in the whole cell would put the right edge more than tw past the cell's
            // left edge; this width makes it end exactly there. For a cell at 0, 120 wide, with tw
            // 90 and bw 70, cw becomes 110 and the badge runs from 20 to 90.
            cw = 2 * tw - bw;
        }
        if (bw > cw) {
            bw = cw;
            cw -= 10.0;
            cx += 5.0;
        }
    } else {
        bw = std::min(bw, tw);
    }
    // Never narrower than high, so that the round ends have room: a title 5 wide wants 15, but at
    // height 17 gets 17 and becomes a circle.
    bw = std::max(bw, bh);
    // A left-aligned badge starts two points before the text frame if that stays inside the cell.
    // With the cell at 0, a text frame at 20 puts the badge at 18, while one at 2 leaves it at 2.
    const qreal x = t.center ? cx + (cw - bw) / 2.0 : (tx > t.cellFrame.x() + 2.0 ? tx - 2.0 : tx);
    const qreal y = t.cellFrame.y() + (t.cellFrame.height() - bh) / 2.0;
    layout.badge = QRectF(x, y, bw, bh);
    // Only without an outline is the text colour derived from the fill; an outlined badge keeps
    // the title's own colour.
    if (!stroke.isValid()) layout.textColor = textColorOnFill(fill);
    // The inset matches the padding in bw, so a title too long for the badge is shortened to the
    // space between the round ends.
    if (!t.center) layout.textFrame = t.textFrame.adjusted(5.0, 0, -5.0, 0);
    return layout;
}

qreal drawTruncated(QPainter& painter, const QString& text, const QRectF& rect, bool centered,
                    const QFont& font, const QColor& color, bool underlined)
{
    if (text.isEmpty() || rect.width() <= 0) return 0.0;
    QFont f = font;
    f.setUnderline(underlined);
    const QFontMetricsF metrics(f);
    // Shortening in the middle keeps both the beginning and the end of a title readable. The width
    // returned is that of the shortened text.
    const QString shown = metrics.elidedText(text, Qt::ElideMiddle, rect.width());
    painter.save();
    painter.setFont(f);
    painter.setPen(color);
    painter.drawText(rect, int(Qt::AlignVCenter | (centered ? Qt::AlignHCenter : Qt::AlignLeft)) |
                               Qt::TextSingleLine,
                     shown);
    painter.restore();
    return metrics.horizontalAdvance(shown);
}

qreal drawBadgedTitle(QPainter& painter, const BadgedTitle& t, const QColor& fill,
                      const QColor& stroke, const QWidget* view)
{
    const BadgeLayout layout = layoutBadge(t, fill, stroke);
    if (layout.hasBadge) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const qreal radius = layout.badge.height() / 2.0;
        path.addRoundedRect(layout.badge, radius, radius);
        // The view is not drawn on; it only selects the gradient. Tag badges pass null and get a
        // flat fill.
        if (view) {
            // Top to bottom: a quarter darker to a quarter lighter.
            QLinearGradient gradient(layout.badge.topLeft(), layout.badge.bottomLeft());
            gradient.setColorAt(0.0, blend(fill, Qt::black, 0.25));
            gradient.setColorAt(1.0, blend(fill, Qt::white, 0.25));
            painter.fillPath(path, gradient);
        } else {
            painter.fillPath(path, fill);
        }
        if (stroke.isValid()) {
            painter.setPen(QPen(stroke, 1.0));
            painter.drawPath(path);
        }
        painter.restore();
    }
    return drawTruncated(painter, t.title, layout.textFrame, t.center, t.font, layout.textColor,
                         t.underlined);
}

qreal drawBadgedTitle(QPainter& painter, const BadgedTitle& title, KRecord* record,
                      const QWidget* view)
{
    return drawBadgedTitle(painter, title, badgeColorForRecord(record), QColor(), view);
}

qreal drawTagBadgedTitle(QPainter& painter, const BadgedTitle& title, bool highlight, KRecord* tag)
{
    const bool groupTag = tag && tag->isGroupTag();
    const QColor dark = tagDarkColor(groupTag), light = tagLightColor(groupTag);
    // Highlighting swaps fill and outline. Since both calls pass a stroke, the title keeps its own
    // text colour, and a null tag takes the colours of an ordinary tag.
    return highlight ? drawBadgedTitle(painter, title, dark, light, nullptr)
                     : drawBadgedTitle(painter, title, light, dark, nullptr);
}

void drawImage(QPainter& painter, const varno::ImagePtr& image, const QRectF& rect,
               KRecord* record, bool shadow)
{
    if (!image) return;
    varno::GraphicsContext context(&painter);
    const QColor label = record && colorizeIconsWithLabel() ? record->labelColor() : QColor();
    if (label.isValid()) {
        // Tinted copy: the picture's shape, half covered by the label colour.
        const QSize pixels = (rect.size() * painter.device()->devicePixelRatioF()).toSize();
        QImage tinted(pixels.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        tinted.fill(Qt::transparent);
        {
            // The block ends the painter before the finished pixels are handed to the copy.
            QPainter p(&tinted);
            varno::GraphicsContext inner(&p, context.isDrawingToScreen());
            varno::drawScaledInRect(*image, inner, QRectF(QPointF(0, 0), QSizeF(pixels)), false,
                                    varno::CompositeSourceOver);
            // SourceAtop paints only where the picture already has pixels and keeps their alpha.
            // With plain painting the label colour would fill the whole rectangle.
            p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            p.setOpacity(0.5);
            p.fillRect(tinted.rect(), label);
        }
        // The copy is sized in points although it holds device pixels, so it fills rect at full
        // sharpness.
        varno::ImagePtr copy = varno::Image::create(rect.size());
        copy->addRepresentation(std::make_shared<varno::BitmapImageRep>(tinted));
        varno::drawScaledInRectShadow(*copy, context, rect, false, varno::CompositeSourceOver,
                                      shadow);
        return;
    }
    varno::drawScaledInRectShadow(*image, context, rect, false, varno::CompositeSourceOver, shadow);
}

// ------------------------------------------------------------- metadata rows

QString preparedValue(const QString& value)
{
    if (value.isEmpty()) return QCoreApplication::translate("Localizable", "-");
    QString text = varno::stringByRemovingMultipleFeeds(value.trimmed());
    // Longer values are cut to 500 characters and an ellipsis, which limits how tall a row can
    // grow.
    if (text.size() > 500) text = text.left(500) + QChar(0x2026);
    return text;
}

namespace {

qreal valueHeight(const QString& text, qreal width, const QFont& font)
{
    const QFontMetricsF metrics(font);
    // The width is kept at 1 or more because a narrow panel can leave nothing for the value
    // column; the huge height lets the text wrap freely.
    return metrics
        .boundingRect(QRectF(0, 0, std::max<qreal>(width, 1.0), 1e6), Qt::TextWordWrap, text)
        .height();
}

} // namespace

QPointF drawString(QPainter& painter, const QString& label, const QString& value, int inset,
                   const QPointF& point, const QRectF& frame, qreal width,
                   const TextStyle& labelStyle, const TextStyle& valueStyle, QRectF* textFrame)
{
    if (!frame.contains(point)) return point;
    // A null label and an empty one differ: null gives the value nearly the full width, while an
    // empty label keeps its column blank so that the value lines up with its neighbours. With an
    // inset of 80 the value starts at 8 or at 88.
    const qreal column = label.isNull() ? 8.0 : inset + 8.0;
    const qreal valueWidth = width - column;
    const QString text = preparedValue(value);
    const qreal hv = valueHeight(text, valueWidth, valueStyle.font);
    qreal y = point.y();
    const qreal x = point.x();
    // A value that does not fit is not drawn, but the point still moves down by its height. It
    // then lies below the frame, so later rows return at once. The 1.0 tolerates an overhang of
    // one point.
    if (!frame.contains(QPointF(x, y + hv - 1.0))) return QPointF(x, y + hv);
    painter.save();
    if (!label.isEmpty()) {
        const QFontMetricsF metrics(labelStyle.font);
        const qreal lw = metrics.horizontalAdvance(label), hl = metrics.height();
        painter.setFont(labelStyle.font);
        painter.setPen(labelStyle.color);
        if (lw >= column) {
            // Wider than its column: on a line of its own, above the value.
            painter.drawText(QRectF(x, y, width, hl), Qt::AlignLeft | Qt::TextSingleLine, label);
            y += hl;
        } else {
            // Right-aligned to end at the inset, 8 points before the value: with an inset of 80 a
            // label 50 wide starts at x + 30.
            painter.drawText(QRectF(x + inset - lw, y, lw, hl), Qt::AlignLeft | Qt::TextSingleLine,
                             label);
        }
    }
    painter.setFont(valueStyle.font);
    painter.setPen(valueStyle.color);
    painter.drawText(QRectF(x + column, y, valueWidth, hv), Qt::TextWordWrap, text);
    painter.restore();
    // Written only when the row was drawn; the early returns leave it untouched.
    if (textFrame) *textFrame = QRectF(x + column - 2.0, y, valueWidth - 2.0, hv);
    return QPointF(x, y + hv);
}

qreal heightOfString(const QString& label, const QString& value, int inset, qreal width,
                     const TextStyle& labelStyle, const TextStyle& valueStyle)
{
    // Column width and the test for a label on its own line must match drawString(). With an inset
    // of 80, a label 90 wide exceeds the 88 of its column and adds its line height.
    const qreal column = label.isNull() ? 8.0 : inset + 8.0;
    qreal height = valueHeight(preparedValue(value), width - column, valueStyle.font);
    if (!label.isEmpty()) {
        const QFontMetricsF metrics(labelStyle.font);
        if (metrics.horizontalAdvance(label) >= column) height += metrics.height();
    }
    return height;
}

} // namespace RecordBadges

// ------------------------------------------------------------------ path row

RecordPathControl::RecordPathControl(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addStretch(1);
}

void RecordPathControl::setParents(const QList<KRecord*>& parents)
{
    auto* row = static_cast<QHBoxLayout*>(layout());
    // takeAt() hands over the layout item, so both it and its button are deleted here. For the
    // stretch widget() is null, which delete accepts.
    while (QLayoutItem* item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (KRecord* record : parents) {
        if (!record) continue;
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setText(record->title());
        if (const varno::ImagePtr icon = record->menuIcon()) {
            if (const varno::ImageRepPtr rep = icon->bestRepresentationForDevice()) {
                QImage pixels(QSize(16, 16), QImage::Format_ARGB32_Premultiplied);
                pixels.fill(Qt::transparent);
                QPainter p(&pixels);
                varno::GraphicsContext context(&p, true);
                varno::drawScaledInRect(*icon, context, QRectF(0, 0, 16, 16), false,
                                        varno::CompositeSourceOver);
                // Painting must be finished before the pixels are turned into the button's pixmap.
                p.end();
                button->setIcon(QPixmap::fromImage(pixels));
            }
        }
        // The button keeps the record's identifier, not its pointer, so a later click does not
        // depend on the record still being alive.
        const QString uuid = record->UUID();
        connect(button, &QToolButton::clicked, this, [this, uuid] { emit recordClicked(uuid); });
        row->addWidget(button);
    }
    // The stretch takes the spare width at the end and keeps the buttons together on the left.
    row->addStretch(1);
    adjustSize();
}

void RecordPathControl::setRecord(KRecord* record)
{
    setParents(record ? record->parentHierarchy() : QList<KRecord*>());
}

QStringList RecordPathControl::titles() const
{
    QStringList out;
    // Children are listed in the order they were created, which is the order of the path; only the
    // control's own buttons are searched.
    for (const QToolButton* button : findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        out << button->text();
    return out;
}
