#pragma once
// The movie view of a tab: the picture of a movie or sound on the movie
// background colour, keeping its aspect ratio, with a play button and a
// position slider below it. Its context menu offers playback, editing, zoom
// and "Set As Thumbnail"; QtMultimedia edits no movies, so the view is never
// editable and a selection covers either the whole movie or nothing.

#include "platform/gui/ActionRouter.h"

#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

class QAudioOutput;
class QMediaPlayer;
class QSlider;
class QStackedWidget;
class QToolButton;
class QMenu;
class QVideoWidget;
class ZaroTab;

class MovieView : public QWidget, public platform::UserInterfaceValidations {
    Q_OBJECT
public:
    // One entry of the context menu: a separator when the selector is empty.
    struct MenuEntry {
        QString title;
        QString selector;
        int tag = 0;
        bool windowIsTarget = false;
        bool isSeparator() const { return selector.isEmpty(); }
    };
    // The menu for a movie view: inWindow when its document window shows it.
    static QList<MenuEntry> menuEntries(bool inWindow, bool readOnly, bool fullScreen);
    struct ValidationState {
        bool playing = false;
        bool hasSelection = false;
        bool editable = false;
        bool pasteboardHasMovie = false;
    };
    static bool validateAction(const QString& selector, const ValidationState& state);

    explicit MovieView(QWidget* parent = nullptr);
    ~MovieView() override;

    // Shows the file (empty: no movie); loops when asked.
    void setMovie(const QUrl& url, bool loops);
    QUrl movie() const;
    bool hasMovie() const { return !movie().isEmpty(); }
    void play();
    void pause();
    bool isPlaying() const;
    // Drops the movie (the view stays).
    void releaseMovie();

    // The movie's own size; empty before it is known or for sounds.
    QSize originalMovieSize() const;
    // The picture's current size within the view.
    QSize currentMovieSize() const;
    // Whole seconds; 0 while unknown.
    qint64 durationSeconds() const;

    QMediaPlayer* player() const { return m_player; }

    // --- The context menu and its commands --------------------------------------
    // Null without a movie; the caller owns the menu.
    QMenu* menuForEvent(const QPoint& position);
    bool validateMenuItem(platform::ActionItem* item) override;
    ValidationState validationState() const;
    // Movies are not edited here.
    bool isEditable() const { return false; }
    // YES when part of the movie is selected (Select All selects it whole).
    bool hasSelection() const;
    // The picture shown now; null before the first frame.
    QImage currentFrameImage() const;
    // Where the picture is: the playing movie, or its frame while it stands
    // still (the first one until it is played).
    QWidget* pictureArea() const;
    bool showsStillFrame() const;

    Q_INVOKABLE void play(QObject* sender);
    Q_INVOKABLE void stop(QObject* sender);
    Q_INVOKABLE void selectAll(QObject* sender);
    Q_INVOKABLE void deselectAll(QObject* sender);
    // The movie file on the clipboard, with the current frame.
    Q_INVOKABLE void copy(QObject* sender);
    // The current frame becomes the thumbnail of the tab's record; NO outside
    // a document window, without a frame or when the database refuses.
    Q_INVOKABLE bool setAsThumbnail(QObject* sender = nullptr);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    ZaroTab* zaroTab() const;

    void updateButton();
    void updatePicture();

    bool m_showPoster = false;
    QMediaPlayer* m_player;
    QAudioOutput* m_audio;
    QVideoWidget* m_video;
    class StillFrame;
    StillFrame* m_still;
    QStackedWidget* m_picture;
    QToolButton* m_playButton;
    QSlider* m_slider;
    bool m_selectedAll = false;
};
