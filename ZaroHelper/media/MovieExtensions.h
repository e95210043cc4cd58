#pragma once
// Movies and sounds through libavformat/libavcodec/libswscale: which files
// are movies (by extension and HFS type), a movie's duration, natural size
// and current time, a decoded frame at a time, and the picture that stands
// for a movie file (a frame from its first seconds, else its poster frame).

#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QImage>

#include <memory>
#include <optional>

namespace varno {

// Frames are scaled down to fit into this many pixels a side, while they are
// converted from the decoder's pixels, unless a smaller size is asked for;
// no frame is kept larger (a movie can claim 16384 × 16384).
inline constexpr int kMaxMovieFrameSide = 4096;

// Loop modes of a movie.
enum MovieLoopMode : unsigned { NormalPlayback = 0, Looping = 1, LoopingBackAndForth = 2 };

// What a movie file reports about itself when opened.
struct MovieAttributes {
    double duration = 0.0; // seconds
    QSizeF naturalSize;    // (0, 0) without a picture
};

class Movie {
public:
    // Null when the file cannot be opened as a movie or sound (no log line).
    static std::unique_ptr<Movie> initWithFile(const QString& path);
    ~Movie();
    Movie(const Movie&) = delete;
    Movie& operator=(const Movie&) = delete;

    // The movie and sound file types, one list built once: the extensions of
    // the common movie and sound containers the installed libavformat reads
    // (QuickTime and MPEG-4, Matroska and WebM, Ogg, AVI, MPEG program and
    // transport streams, Flash, ASF, DV, MXF, RealMedia, WAV, AIFF, MP3, AAC,
    // FLAC and more), then the fixed extensions and HFS types not yet there.
    static const QStringList& QuickTimeFileTypes();
    static bool isQuickTimeExtension(const QString& extension, const QString& type);
    static bool isQuickTimeFile(const QString& path);

    // The thumbnail of the movie in the file (null when none); *attributes
    // is reset first and set when the file opens. Images fit into maxSide
    // pixels a side (see setMaximumFrameSide).
    static QImage
    thumbnailImageForMovieWithFile(const QString& path,
                                   std::optional<MovieAttributes>* attributes = nullptr,
                                   int maxSide = kMaxMovieFrameSide);
    static QImage middleImageForMovieWithFile(const QString& path,
                                              int maxSide = kMaxMovieFrameSide);
    static QImage posterImageForMovieWithFile(const QString& path,
                                              int maxSide = kMaxMovieFrameSide);

    // The largest side of the images below: frames larger either way are
    // scaled down to fit, keeping their proportions. Values above
    // kMaxMovieFrameSide, and 0 or less, give kMaxMovieFrameSide.
    int maximumFrameSide() const;
    void setMaximumFrameSide(int side);

    QImage thumbnailImage();
    // The frame at half the duration, never later than 15 s, whole seconds.
    QImage middleImage();
    // The attached picture of a sound file, else the first frame.
    QImage posterImage();
    // The frame shown at seconds; null without video or past the end.
    QImage frameImageAtTime(double seconds);

    MovieAttributes movieAttributes() const;
    double movieTime() const { return m_time; }
    double movieDuration() const;
    void setMovieTime(double seconds) { m_time = seconds; }
    QSizeF movieSize() const;

    unsigned loopMode() const;
    void setLoopMode(unsigned mode);

    // The middle-frame time for a duration.
    static double middleTime(double duration);

private:
    Movie() = default;
    struct Private;
    std::unique_ptr<Private> d;
    double m_time = 0.0;
    bool m_loops = false;
    bool m_loopsBackAndForth = false;
};

} // namespace varno
