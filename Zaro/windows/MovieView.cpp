#include "Zaro/windows/MovieView.h"

#include "Zaro/windows/WindowsPreferences.h"

#include <QtMultimedia/QAudioOutput>
#include <QtMultimedia/QMediaMetaData>
#include <QtMultimedia/QMediaPlayer>
#include <QtMultimediaWidgets/QVideoWidget>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

MovieView::MovieView(QWidget* parent) : QWidget(parent)
{
    m_player = new QMediaPlayer(this);
    m_audio = new QAudioOutput(this);
    m_player->setAudioOutput(m_audio);
    m_video = new QVideoWidget(this);
    m_video->setAspectRatioMode(Qt::KeepAspectRatio);
    QPalette palette = m_video->palette();
    palette.setColor(QPalette::Window, WindowsPreferences::QuickTimeBackgroundColor());
    m_video->setPalette(palette);
    m_video->setAutoFillBackground(true);
    m_player->setVideoOutput(m_video);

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
    layout->addWidget(m_video, 1);
    layout->addLayout(controls);

    connect(m_playButton, &QToolButton::clicked, this, [this] { isPlaying() ? pause() : play(); });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this] { updateButton(); });
    connect(m_player, &QMediaPlayer::durationChanged, this,
            [this](qint64 ms) { m_slider->setRange(0, int(ms)); });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
        if (!m_slider->isSliderDown()) m_slider->setValue(int(ms));
    });
    connect(m_slider, &QSlider::sliderMoved, m_player, &QMediaPlayer::setPosition);
    updateButton();
}

MovieView::~MovieView() { m_player->stop(); }

void MovieView::setMovie(const QUrl& url, bool loops)
{
    m_player->stop();
    m_player->setLoops(loops ? QMediaPlayer::Infinite : 1);
    m_player->setSource(url);
}

QUrl MovieView::movie() const { return m_player->source(); }

void MovieView::play() { m_player->play(); }

void MovieView::pause() { m_player->pause(); }

bool MovieView::isPlaying() const
{
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}

void MovieView::releaseMovie()
{
    m_player->stop();
    m_player->setSource(QUrl());
}

QSize MovieView::originalMovieSize() const
{
    return m_player->metaData().value(QMediaMetaData::Resolution).toSize();
}

QSize MovieView::currentMovieSize() const
{
    QSize size = originalMovieSize();
    if (size.isEmpty()) return QSize();
    size.scale(m_video->size(), Qt::KeepAspectRatio);
    return size;
}

qint64 MovieView::durationSeconds() const { return (m_player->duration() + 500) / 1000; }

void MovieView::updateButton()
{
    m_playButton->setIcon(style()->standardIcon(isPlaying() ? QStyle::SP_MediaPause
                                                            : QStyle::SP_MediaPlay));
}
