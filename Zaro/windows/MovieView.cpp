/*
 * Plays a movie or sound through a QMediaPlayer and shows it on one of two stacked pages: the live
 * video while it plays, a painted copy of the current frame while it stands still. play() and
 * pause() merely order a change; the player's state, frame, duration, position and status signals
 * then bring the button, picture and slider up to date. The context menu starts as plain data from
 * menuEntries(), becomes action items in menuForEvent(), and is judged by validateAction() from a
 * snapshot of the state. Copying and thumbnails both take their picture from currentFrameImage().
 */
#include "Zaro/windows/MovieView.h"

#include "Classes/files/PasteboardExtensions.h"
#include "Classes/images/ImageRepresentations.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/windows/ViewerSupport.h"
#include "Zaro/windows/WindowsPreferences.h"
#include "Zaro/windows/ZaroTab.h"
#include "Zaro/windows/ZaroWindow.h"
#include "platform/Log.h"
#include "platform/Pasteboard.h"
#include "platform/gui/StringTables.h"

#include <QtGui/QContextMenuEvent>
#include <QtMultimedia/QAudioOutput>
#include <QtMultimedia/QMediaMetaData>
#include <QtMultimedia/QMediaPlayer>
#include <QtMultimedia/QVideoFrame>
#include <QtGui/QPainter>
#include <QtMultimedia/QVideoSink>
#include <QtMultimediaWidgets/QVideoWidget>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

// The movie's frame while it stands still, drawn like the movie: kept in
// proportion on the movie background. (The video itself is drawn by a
// window of its own, which no picture of the view shows.)
class MovieView::StillFrame : public QWidget {
public:
    using QWidget::QWidget;
    // Null until a frame has been captured. Assigning an image repaints nothing, so the owner must
    // call update() afterwards.
    QImage frame;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The background is filled before the null test, so a widget without a frame still shows
        // the movie background.
        painter.fillRect(rect(), WindowsPreferences::QuickTimeBackgroundColor());
        if (frame.isNull()) return;
        // The frame is fitted whole and centred: 1920 x 1080 in a widget of 800 x 600 scales to
        // 800 x 450, which leaves bands of 75 pixels above and below.
        QSize size = frame.size();
        size.scale(this->size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, frame);
    }
};

// Builds the widgets and wires the player to them. Player, audio output and child widgets are
// parented to this view or its stack, so Qt deletes them along with it.
MovieView::MovieView(QWidget* parent) : QWidget(parent)
{
    m_player = new QMediaPlayer(this);
    m_audio = new QAudioOutput(this);
    m_player->setAudioOutput(m_audio);
    m_picture = new QStackedWidget(this);
    m_video = new QVideoWidget(m_picture);
    m_video->setAspectRatioMode(Qt::KeepAspectRatio);
    QPalette palette = m_video->palette();
    palette.setColor(QPalette::Window, WindowsPreferences::QuickTimeBackgroundColor());
    m_video->setPalette(palette);
    m_video->setAutoFillBackground(true);
    m_player->setVideoOutput(m_video);
    m_still = new StillFrame(m_picture);
    m_picture->addWidget(m_video);
    m_picture->addWidget(m_still);

    m_playButton = new QToolButton(this);
    m_playButton->setAutoRaise(true);
    m_slider = new QSlider(Qt::Horizontal, this);
    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(6, 2, 6, 2);
    controls->addWidget(m_playButton);
    controls->addWidget(m_slider, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_picture, 1);
    layout->addLayout(controls);

    connect(m_playButton, &QToolButton::clicked, this, [this] { isPlaying() ? pause() : play(); });
    // Button and picture follow the state the player reports, not the click, so a movie that
    // reaches its end or is driven through player() updates them too.
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this] {
        updateButton();
        updatePicture();
    });
    // A paused player can still deliver a frame, for instance after a seek, and the still picture
    // is then taken again. During playback this is skipped, as converting the running frames to
    // images would be wasted work.
    connect(m_video->videoSink(), &QVideoSink::videoFrameChanged, this, [this] {
        if (!isPlaying()) updatePicture();
    });
    // The slider counts milliseconds like the player, so positions pass between them unscaled. An
    // int holds about 24 days of them.
    connect(m_player, &QMediaPlayer::durationChanged, this,
            [this](qint64 ms) { m_slider->setRange(0, int(ms)); });
    // While the user holds the handle, playback must not pull it away. sliderMoved, connected
    // below, is emitted for dragging and not for setValue(), so these updates do not come back as
    // seeks.
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
        if (!m_slider->isSliderDown()) m_slider->setValue(int(ms));
    });
    connect(m_slider, &QSlider::sliderMoved, m_player, &QMediaPlayer::setPosition);
    // Until it is played a movie shows its first frame, not a black box:
    // pausing a loaded movie shows that frame.
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        // The flag is armed by setMovie() and cleared before pausing, so a later LoadedMedia
        // report leaves the player alone. The test for the stopped state keeps a movie that was
        // told to play before it had loaded from being paused here.
        if (status != QMediaPlayer::LoadedMedia || !m_showPoster) return;
        m_showPoster = false;
        if (m_player->playbackState() == QMediaPlayer::StoppedState) m_player->pause();
    });
    updateButton();
}

MovieView::~MovieView()
{
    // Stopped while this object is still whole: the state change runs lambdas that use the button
    // and the stack, whereas the player itself is deleted later, by the base class.
    m_player->stop();
}

void MovieView::setMovie(const QUrl& url, bool loops)
{
    // This comes before the still frame is cleared, because the state change can run
    // updatePicture(), which would capture the old movie's frame again.
    m_player->stop();
    m_selectedAll = false;
    m_player->setLoops(loops ? QMediaPlayer::Infinite : 1);
    // Set before setSource(), so the flag is ready when the load is reported. An empty URL asks
    // for no first frame.
    m_showPoster = !url.isEmpty();
    m_still->frame = QImage();
    m_picture->setCurrentWidget(m_video);
    m_player->setSource(url);
}

QUrl MovieView::movie() const
{
    return m_player->source();
}

void MovieView::play()
{
    m_player->play();
}

void MovieView::pause()
{
    m_player->pause();
}

bool MovieView::isPlaying() const
{
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}

void MovieView::releaseMovie()
{
    m_selectedAll = false;
    m_showPoster = false;
    m_still->frame = QImage();
    m_picture->setCurrentWidget(m_video);
    m_player->stop();
    // An empty source makes hasMovie() false, and with it the context menu and the selection are
    // gone.
    m_player->setSource(QUrl());
}

QSize MovieView::originalMovieSize() const
{
    // Without a resolution the variant is invalid and toSize() gives an invalid size, which
    // callers catch with isEmpty().
    return m_player->metaData().value(QMediaMetaData::Resolution).toSize();
}

QSize MovieView::currentMovieSize() const
{
    QSize size = originalMovieSize();
    if (size.isEmpty()) return QSize();
    // Small movies are enlarged as well: 640 x 480 in an area of 1000 x 600 gives 800 x 600.
    size.scale(m_picture->size(), Qt::KeepAspectRatio);
    return size;
}

qint64 MovieView::durationSeconds() const
{
    // Rounds to the nearest second: 2499 ms gives 2 and 2500 ms gives 3.
    return (m_player->duration() + 500) / 1000;
}

void MovieView::updatePicture()
{
    // While it plays the video shows itself; standing still, its frame does.
    const QImage frame = isPlaying() ? QImage() : currentFrameImage();
    // A null frame leaves the earlier still in place, so a pause for which the sink has no picture
    // does not blank the view. With no still at all, as for a sound, the video page stays in
    // front.
    if (!frame.isNull()) {
        m_still->frame = frame;
        m_still->update();
    }
    m_picture->setCurrentWidget(isPlaying() || m_still->frame.isNull() ? static_cast<QWidget*>(m_video)
                                                                        : m_still);
}

QWidget* MovieView::pictureArea() const { return m_picture; }

bool MovieView::showsStillFrame() const { return m_picture->currentWidget() == m_still; }

void MovieView::updateButton()
{
    m_playButton->setIcon(
        style()->standardIcon(isPlaying() ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
}

// --- The context menu ---------------------------------------------------------------------------

QList<MovieView::MenuEntry> MovieView::menuEntries(bool inWindow, bool readOnly, bool fullScreen)
{
    // Its empty selector is what isSeparator() tests.
    const MenuEntry separator;
    auto item = [](const char* title, const char* selector, int tag = 0, bool window = false) {
        return MenuEntry{QString::fromLatin1(title), QString::fromLatin1(selector), tag, window};
    };
    QList<MenuEntry> entries{item("Play", "play:"),
                             item("Stop", "stop:"),
                             separator,
                             item("Undo", "undo:"),
                             item("Redo", "redo:"),
                             separator,
                             item("Cut", "cut:"),
                             item("Copy", "copy:"),
                             item("Paste", "paste:"),
                             separator};
    if (inWindow) {
        // A view that is not shown by the current tab gets neither group. Otherwise a read-only
        // window loses the thumbnail entry and full screen loses the zoom entries.
        if (!readOnly) entries << item("Set As Thumbnail", "setAsThumbnail:") << separator;
        if (!fullScreen)
            entries << item("Actual Size", "setZoom:", 1, true)
                    << item("Zoom In", "myZoomIn:", 0, true)
                    << item("Zoom Out", "myZoomOut:", 0, true) << separator;
    }
    entries << item("Select All", "selectAll:") << item("Deselect All", "deselectAll:");
    return entries;
}

// Depends on its arguments alone. Selectors not listed are refused, undo: and redo: among them. As
// validationState() reports the view as not editable, cut: and paste: are refused too.
bool MovieView::validateAction(const QString& selector, const ValidationState& state)
{
    if (selector == QLatin1String("play:") || selector == QLatin1String("setAsThumbnail:"))
        return !state.playing;
    if (selector == QLatin1String("stop:")) return state.playing;
    if (selector == QLatin1String("selectAll:")) return true;
    if (selector == QLatin1String("copy:") || selector == QLatin1String("deselectAll:"))
        return state.hasSelection;
    if (selector == QLatin1String("cut:")) return state.editable && state.hasSelection;
    if (selector == QLatin1String("paste:")) return state.editable && state.pasteboardHasMovie;
    return false;
}

MovieView::ValidationState MovieView::validationState() const
{
    ValidationState state;
    state.playing = isPlaying();
    state.hasSelection = hasSelection();
    state.editable = isEditable();
    // No movie is made from pasted data here.
    state.pasteboardHasMovie = false;
    return state;
}

// An item without a target is treated as the view's own.
bool MovieView::validateMenuItem(platform::ActionItem* item)
{
    if (!item) return false;
    // The window's zoom items are the window's to validate.
    if (item->target() && item->target() != this) return true;
    return validateAction(item->selector(), validationState());
}

bool MovieView::hasSelection() const
{
    // The flag alone is not enough: Select All can be chosen before the duration is known, and
    // then there is nothing to select yet.
    return hasMovie() && m_selectedAll && m_player->duration() > 0;
}

ZaroTab* MovieView::zaroTab() const
{
    auto* zaroWindow = qobject_cast<ZaroWindow*>(window());
    return zaroWindow ? zaroWindow->zaroTabForView(this) : nullptr;
}

QMenu* MovieView::menuForEvent(const QPoint& position)
{
    (void)position;
    if (!hasMovie()) return nullptr;
    auto* zaroWindow = qobject_cast<ZaroWindow*>(window());
    ZaroTab* current = zaroWindow ? zaroWindow->currentZaroTab() : nullptr;
    // Demands that the window's current tab shows this very view. The two tests below are
    // short-circuited by it, so they do not pass on a null tab.
    const bool inWindow = current && current->movieView() == this;
    const bool readOnly = inWindow && viewers::windowIsReadOnly(current);
    const bool fullScreen = inWindow && viewers::windowIsFullScreen(current);

    auto* menu = new QMenu(this);
    for (const MenuEntry& entry : menuEntries(inWindow, readOnly, fullScreen)) {
        if (entry.isSeparator()) {
            menu->addSeparator();
            continue;
        }
        auto* item = new platform::ActionItem(
            platform::localizedStringInTable("MainMenu", entry.title), entry.selector, menu,
            entry.tag, platform::ActionOrigin::ContextMenu);
        // Entries aimed at the window are made just when inWindow holds, which implies that
        // zaroWindow is not null.
        item->setTarget(entry.windowIsTarget ? static_cast<QObject*>(zaroWindow) : this);
        menu->addAction(item);
    }
    return menu;
}

void MovieView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = menuForEvent(event->pos());
    if (!menu) {
        QWidget::contextMenuEvent(event);
        return;
    }
    // The menu is still in use when it announces that it will hide, so its deletion is left to the
    // event loop.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    platform::ActionRouter::shared().popUpContextMenu(menu, this, event->globalPos());
    event->accept();
}

// --- Commands
// -----------------------------------------------------------------------------------------

void MovieView::play(QObject* sender)
{
    (void)sender;
    play();
}

// Pausing keeps the position, so play: continues from there, while QMediaPlayer::stop() would
// return to the start.
void MovieView::stop(QObject* sender)
{
    (void)sender;
    // Stopped where it is, its frame still shown.
    m_player->pause();
}

void MovieView::selectAll(QObject* sender)
{
    (void)sender;
    m_selectedAll = hasMovie();
}

void MovieView::deselectAll(QObject* sender)
{
    (void)sender;
    m_selectedAll = false;
}

void MovieView::copy(QObject* sender)
{
    (void)sender;
    if (!hasSelection()) return;
    platform::Pasteboard* pasteboard = platform::Pasteboard::generalPasteboard();
    const QString link = movie().toString();
    ZaroTab* tab = zaroTab();
    varno::copyURLToPasteboard(link, pasteboard,
                               tab && tab->record() ? tab->record()->title() : QString());
    // The frame is an extra beside the link: without a picture, without encoded bytes or if the
    // pasteboard refuses the type, the link alone is copied.
    const QImage frame = currentFrameImage();
    if (!frame.isNull()) {
        const QByteArray tiff = varno::imageWithCGImageRef(frame)->TIFFRepresentation();
        if (!tiff.isEmpty() && pasteboard->addTypes({NSTIFFPboardType}))
            pasteboard->setData(tiff, NSTIFFPboardType);
    }
}

// Converts the sink's frame anew on each call, so the result is a snapshot. An invalid frame gives
// a null image.
QImage MovieView::currentFrameImage() const
{
    QVideoSink* sink = m_video->videoSink();
    return sink ? sink->videoFrame().toImage() : QImage();
}

// A view without a tab, a tab without a record or a record without a database ends in false before
// a frame is converted. A missing frame is also logged.
bool MovieView::setAsThumbnail(QObject* sender)
{
    (void)sender;
    ZaroTab* tab = zaroTab();
    KRecord* record = tab ? tab->record() : nullptr;
    KBase2* kbase = record ? ZaroTab::kbaseOfRecord(record) : nullptr;
    if (!kbase) return false;
    const QImage frame = currentFrameImage();
    if (frame.isNull()) {
        platform::log(QStringLiteral("MovieView: No picture of '%1' to set as thumbnail.")
                          .arg(movie().toString()));
        return false;
    }
    return kbase->setThumbnail(varno::imageWithCGImageRef(frame), record);
}
