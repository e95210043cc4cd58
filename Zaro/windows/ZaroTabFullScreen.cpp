// A tab's views in full screen: black backgrounds, the full-screen colours
// and font for plain text, display-only colours for rich text, no movie
// controls, and a narrowed text column; everything saved first and restored
// when the window leaves full screen.
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/windows/FullScreenBackground.h"
#include "Zaro/windows/ZaroTab.h"
#include "Zaro/windows/ZaroWindow.h"
#include "platform/gui/ScalingScrollView.h"
#include "platform/gui/TabView.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>

#include <cmath>

namespace {

// Puts the tab's current view into its full-screen look and takes it back out. setFullScreenView
// picks one branch by the view that exists, in the order movie, picture, text, unknown, saves the
// old look in members where the branch needs it and sets _fullScreenPrepared. resetFullScreenView
// tests the views in the same order and restores nothing unless that flag is set. For text, the
// scroll view also moves into a FullScreenBackground and has to be moved out again before that
// widget is destroyed.
ZaroPreferences& prefs() { return ZaroPreferences::standardPreferences(); }

// The white arrow shown over dark text backgrounds; hot spot (6, 1).
QCursor whiteArrowCursor()
{
    QPixmap pixmap(24, 24);
    // A new pixmap has undefined contents, so it is cleared before the arrow is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath arrow;
    arrow.moveTo(6, 1);
    arrow.lineTo(6, 18);
    arrow.lineTo(10, 14);
    arrow.lineTo(13, 21);
    arrow.lineTo(15, 20);
    arrow.lineTo(12, 13);
    arrow.lineTo(18, 13);
    arrow.closeSubpath();
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    painter.drawPath(arrow);
    // The painter is still in scope here, so painting is ended by hand before the pixmap is copied
    // into the cursor.
    painter.end();
    // The hot spot equals the path's first point, the arrow's tip. Change both together, or clicks
    // land beside the drawn tip.
    return QCursor(pixmap, 6, 1);
}

void setInsertionPointColor(TextView* text, const QColor& color)
{
    // The caret is drawn in the text colour of the palette.
    QPalette palette = text->palette();
    palette.setColor(QPalette::Text, color);
    text->setPalette(palette);
}

// The play button and the position slider below the picture.
QList<QWidget*> movieControls(MovieView* movie)
{
    // The search covers nested children too. The list is not kept: resetFullScreenView collects
    // the controls anew, so both calls must find them by the same rule.
    QList<QWidget*> controls;
    for (QToolButton* button : movie->findChildren<QToolButton*>()) controls << button;
    for (QSlider* slider : movie->findChildren<QSlider*>()) controls << slider;
    return controls;
}

} // namespace

bool ZaroTab::isFullScreenView() const
{
    ZaroWindow* window = zaroWindow();
    // A tab without a window counts as not in full screen.
    return window && window->isFullScreenView();
}

// The column is centred on the screen, while its top and height come from the view. With factor
// 0.6, a view 1000 wide and a screen 1920 wide starting at x 0, the width is 600 and x is (1920 -
// 600) * 0.5 = 660. Halves round away from zero, so 660.5 becomes 661.
QRect ZaroTab::fullScreenTextColumn(const QRect& view, const QRect& screen, double factor)
{
    const int width = int(std::lround(factor * view.width()));
    const int x = screen.x() + int(std::lround((screen.width() - width) * 0.5));
    return QRect(x, view.y(), width, view.height());
}

// An invalid colour stands for "nothing saved", which resetFullScreenView tests before it uses
// one. The saved flags, border type and palette may stay stale, because they are read only while
// _fullScreenPrepared is set.
void ZaroTab::releaseFullScreenData()
{
    _oldScrollBackgroundColor = QColor();
    _oldClipBackgroundColor = QColor();
    _oldTextBackgroundColor = QColor();
    _fullScreenPrepared = false;
}

void ZaroTab::addFullScreenBackground(double factor)
{
    if (!tabViewItem() || !_scrollView) return;
    auto* background = new FullScreenBackground;
    QWidget* wrapped = _scrollView;
    // Taken before the tab item changes its view, so the background can start at the size the
    // scroll view had.
    const QSize size = wrapped->size();
    // The widget that setView returns is not deleted here, unlike in the group view methods,
    // because the scroll view lives on as the background's column.
    tabViewItem()->setView(background);
    background->resize(size);
    background->setColumnView(wrapped, factor);
    _fullScreenBackground = background;
}

void ZaroTab::removeFullScreenBackground()
{
    if (!_fullScreenBackground) return;
    FullScreenBackground* background = qobject_cast<FullScreenBackground*>(_fullScreenBackground.data());
    QWidget* wrapped = background ? background->columnView() : nullptr;
    if (wrapped && tabViewItem()) {
        // Qt deletes children with their parent, so the scroll view leaves the background before
        // the background is scheduled for deletion.
        wrapped->setParent(nullptr);
        tabViewItem()->setView(wrapped);
    }
    _fullScreenBackground->deleteLater();
    // Cleared at once although the deletion comes later, so a second call returns at the top.
    _fullScreenBackground = nullptr;
}

// Run this once per switch, with resetFullScreenView in between. It saves whatever the views show
// at that moment, so a second run in a row would record the full-screen look as the old one.
void ZaroTab::setFullScreenView()
{
    releaseFullScreenData();
    if (_movieView) {
        for (QWidget* control : movieControls(_movieView)) control->hide();
        _fullScreenPrepared = true;
        return;
    }
    if (_imageView) {
        _scrollerH = _imageView->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
        _scrollerV = _imageView->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
        _oldScrollBackgroundColor = _imageView->backgroundBrush().color();
        // _borderType holds a QFrame shape here but the scroll view's own border type in the text
        // branch. The value makes sense only to the matching branch of resetFullScreenView.
        _borderType = int(_imageView->frameShape());
        _imageView->setBackgroundBrush(Qt::black);
        _imageView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _imageView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _imageView->setFrameShape(QFrame::NoFrame);
        _fullScreenPrepared = true;
        return;
    }
    auto* scroll = qobject_cast<ScalingScrollView*>(_scrollView.data());
    if (scroll && _textView) {
        // The text's own colours first: the scroll view's background may pass
        // to the text view.
        _oldTextPalette = _textView->palette();
        _oldTextBackgroundColor = _textView->palette().color(QPalette::Base);
        _oldScrollBackgroundColor = scroll->backgroundColor();
        _didDrawScrollBackground = scroll->drawsBackground();
        _scrollerH = scroll->hasHorizontalScroller();
        _scrollerV = scroll->hasVerticalScroller();
        _borderType = scroll->borderType();
        _oldClipBackgroundColor = scroll->viewport()->palette().color(QPalette::Window);
        _didDrawClipBackground = scroll->viewport()->autoFillBackground();
        scroll->setBackgroundColor(Qt::black);
        scroll->setDrawsBackground(true);
        scroll->setHasHorizontalScroller(false);
        scroll->setHasVerticalScroller(false);
        // The scroll view is wrapped after its own settings are saved and changed; the preference
        // is the factor for the column's width.
        addFullScreenBackground(prefs().fullScreenTextWidth());

        TextView* text = _textView;
        const QColor foreground = prefs().plainScreenForegroundColor();
        const QColor background = prefs().plainScreenBackgroundColor();
        // characterCount includes the final paragraph separator, so "hello" gives 6 - 1 = 5 and an
        // empty document gives 0.
        const qint64 length = text->document()->characterCount() - 1;
        if (text->displayObserverRegistered()) {
            // Markup source keeps its own display colours on white.
            scroll->viewport()->setAutoFillBackground(true);
            QPalette clip = scroll->viewport()->palette();
            clip.setColor(QPalette::Window, Qt::white);
            scroll->viewport()->setPalette(clip);
            text->viewport()->setCursor(Qt::IBeamCursor);
        } else if (!text->isRichText()) {
            QPalette palette = text->palette();
            palette.setColor(QPalette::Base, background);
            palette.setColor(QPalette::Text, foreground);
            text->setPalette(palette);
            // The font of the whole text is a display choice for plain text.
            const QFont font = prefs().plainScreenFont();
            text->document()->setDefaultFont(font);
            text->setCurrentFont(font);
            // Temporary colours lie over the text's own, so leftovers would hide the full-screen
            // foreground set below.
            text->layoutManager()->removeTemporaryAttribute(QTextFormat::ForegroundBrush,
                                                            makeRange(0, length));
            text->layoutManager()->removeTemporaryAttribute(QTextFormat::TextUnderlineColor,
                                                            makeRange(0, length));
            text->setTextColor(foreground);
            setInsertionPointColor(text, foreground);
            text->viewport()->setCursor(whiteArrowCursor());
        } else {
            QPalette palette = text->palette();
            palette.setColor(QPalette::Base, background);
            text->setPalette(palette);
            // On screen only: the document keeps its own colours.
            QTextCharFormat colours;
            colours.setForeground(foreground);
            colours.setUnderlineColor(foreground);
            text->layoutManager()->overrideTemporaryAttributes(colours, makeRange(0, length));
            setInsertionPointColor(text, foreground);
            text->viewport()->setCursor(whiteArrowCursor());
        }
        _fullScreenPrepared = true;
        return;
    }
    if (_unknownView) {
        // Nothing is saved for this view, and resetFullScreenView has no branch for it; there only
        // the flag is cleared.
        if (_record) _unknownView->setURL(_record->existingFileURL().toQUrl());
        _fullScreenPrepared = true;
    }
}

void ZaroTab::resetFullScreenView()
{
    if (!_fullScreenPrepared) {
        releaseFullScreenData();
        return;
    }
    if (_movieView) {
        for (QWidget* control : movieControls(_movieView)) control->show();
    } else if (_imageView) {
        if (_oldScrollBackgroundColor.isValid()) _imageView->setBackgroundBrush(_oldScrollBackgroundColor);
        // The saved flag knows on or off only, so a policy of always on comes back as as-needed.
        _imageView->setHorizontalScrollBarPolicy(_scrollerH ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        _imageView->setVerticalScrollBarPolicy(_scrollerV ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        _imageView->setFrameShape(QFrame::Shape(_borderType));
    } else if (auto* scroll = qobject_cast<ScalingScrollView*>(_scrollView.data()); scroll && _textView) {
        if (_oldScrollBackgroundColor.isValid()) scroll->setBackgroundColor(_oldScrollBackgroundColor);
        scroll->setDrawsBackground(_didDrawScrollBackground);
        scroll->setBorderType(_borderType);
        scroll->setHasHorizontalScroller(_scrollerH);
        scroll->setHasVerticalScroller(_scrollerV);
        if (_oldClipBackgroundColor.isValid()) {
            // Starting from the current palette changes the Window role alone and leaves the other
            // roles as they are.
            QPalette clip = scroll->viewport()->palette();
            clip.setColor(QPalette::Window, _oldClipBackgroundColor);
            scroll->viewport()->setPalette(clip);
        }
        scroll->viewport()->setAutoFillBackground(_didDrawClipBackground);

        TextView* text = _textView;
        const qint64 length = text->document()->characterCount() - 1;
        // Markup source had its text palette, font and colours left alone on the way in, so there
        // is nothing to put back. The cursor and the wrapping below are undone for it as well.
        if (!text->displayObserverRegistered()) {
            QPalette palette = _oldTextPalette;
            if (!text->isRichText()) {
                palette.setColor(QPalette::Base, _oldTextBackgroundColor.isValid()
                                                     ? _oldTextBackgroundColor
                                                     : prefs().plainBackgroundColor());
                // Plain text takes its foreground and font from the preferences, not from saved
                // values, so a preference changed during full screen takes effect on return.
                palette.setColor(QPalette::Text, prefs().plainForegroundColor());
                text->setPalette(palette);
                const QFont font = prefs().plainFont();
                text->document()->setDefaultFont(font);
                text->setCurrentFont(font);
                text->setTextColor(prefs().plainForegroundColor());
            } else {
                palette.setColor(QPalette::Base, _oldTextBackgroundColor.isValid()
                                                     ? _oldTextBackgroundColor
                                                     : QColor(Qt::white));
                // The saved palette also brings back the old Text role, which undoes the caret
                // colour set by setInsertionPointColor.
                text->setPalette(palette);
                // Removal goes by kind, so temporary attributes of other kinds stay on the text.
                text->layoutManager()->removeTemporaryAttributes(makeRange(0, length),
                                                                 TemporaryOverrideKind);
            }
        }
        text->viewport()->setCursor(Qt::IBeamCursor);
        removeFullScreenBackground();
    }
    releaseFullScreenData();
}
