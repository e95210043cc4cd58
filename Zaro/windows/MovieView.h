#pragma once
// The movie view of a tab: the picture of a movie or sound on the movie
// background colour, keeping its aspect ratio, with a play button and a
// position slider below it.

#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

class QAudioOutput;
class QMediaPlayer;
class QSlider;
class QToolButton;
class QVideoWidget;

class MovieView : public QWidget {
    Q_OBJECT
public:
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

private:
    void updateButton();

    QMediaPlayer* m_player;
    QAudioOutput* m_audio;
    QVideoWidget* m_video;
    QToolButton* m_playButton;
    QSlider* m_slider;
};
