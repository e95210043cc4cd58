/*
 * Opens movie and sound files with libavformat, decodes single frames of them as still images, and
 * lists the file types taken for movies. initWithFile opens the file, picks its streams and
 * returns a Movie whose Private owns the format context. The image methods choose a stream and a
 * time; decodeAt then seeks, decodes and passes the frame to toImage, which converts and shrinks
 * it. Each decode moves the read position of that one context, so two threads must not use the
 * same Movie at once. The type lists are built on first use and kept.
 */
#include "ZaroHelper/media/MovieExtensions.h"

#include "Classes/files/FileAttributes.h"
#include "Classes/text/StringComparison.h"
#include "platform/Log.h"

#include <QtCore/QFileInfo>

#include <algorithm>
#include <cmath>
#include <initializer_list>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace varno {

namespace {

// Decoding one frame never reads more packets than this (damaged files).
constexpr int kMaxPacketsPerFrame = 2000;

// Demuxers that read files other than the one opened: playlists and their
// segments, lists of files, file-name patterns, manifests, subtitle indexes
// with their data beside them, session descriptions.
bool refersToOtherFiles(const char* demuxerName)
{
    static const char* const referring[] = {"hls", "applehttp", "dash", "concat",
                                            "imf", "image2",    "img2", "vobsub",
                                            "sdp", "rtsp",      "rtp",  "webm_dash_manifest"};
    // A demuxer can have several names in one string, such as "mov,mp4,m4a". Each part is compared
    // whole, and one match is enough to refuse the demuxer.
    const QList<QByteArray> names = QByteArray(demuxerName).split(',');
    for (const QByteArray& name : names) {
        for (const char* r : referring) {
            if (name == r) return true;
        }
    }
    return false;
}

// Every demuxer of the library except those that refer to other files, as
// libavformat's format whitelist: what a movie file may be opened as.
const QByteArray& selfContainedFormats()
{
    // Built once, on the first call, and kept for the life of the program, so the reference
    // returned stays valid.
    static const QByteArray formats = [] {
        QByteArray list;
        void* state = nullptr;
        // The library keeps its place in state, which has to start as null; a null format ends the
        // list.
        while (const AVInputFormat* format = av_demuxer_iterate(&state)) {
            if (!format->name || refersToOtherFiles(format->name)) continue;
            // The whitelist is separated by commas, as are the names within one entry, so an entry
            // with several names can be appended unchanged.
            if (!list.isEmpty()) list += ',';
            list += format->name;
        }
        return list;
    }();
    return formats;
}

} // namespace

// The state behind a Movie: the open file and the streams chosen from it. An index of -1 means
// that there is no such stream. The decoder is not kept here; decodeAt makes one for each call and
// frees it.
struct Movie::Private {
    AVFormatContext* format = nullptr;
    int videoStream = -1;
    int attachedPicture = -1;
    int maxSide = kMaxMovieFrameSide;
    ~Private()
    {
        // format is null when the file could not be opened. Closing also frees the streams, so no
        // AVStream pointer may be used after this.
        if (format) avformat_close_input(&format);
    }

    // Decodes the first frame of stream at or after seconds.
    QImage decodeAt(int stream, double seconds)
    {
        if (stream < 0) return QImage();
        AVStream* st = format->streams[stream];
        // Null when the installed library has no decoder for this codec; the movie can still
        // report its duration and size.
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec) return QImage();
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        if (!ctx) return QImage();
        QImage result;
        // A failed allocation is caught by the condition below, not here. From this point there is
        // no early return, so the frees at the end are reached on each way through.
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        // Slices only: frame threads would each hold a frame of their own.
        ctx->thread_type = FF_THREAD_SLICE;
        if (avcodec_parameters_to_context(ctx, st->codecpar) >= 0 &&
            avcodec_open2(ctx, codec, nullptr) >= 0 && packet && frame) {
            // A cover picture is stored in the stream itself as one packet, so it needs neither a
            // seek nor reads from the file.
            const bool attached = (st->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
            int64_t target = 0;
            if (!attached) {
                // Seconds become ticks of the stream's time base, counted from the stream's start.
                // With a time base of 1/1000, 7 s give 7000; a start_time of 500 makes the target
                // 7500.
                target = static_cast<int64_t>(seconds / av_q2d(st->time_base));
                if (st->start_time != AV_NOPTS_VALUE) target += st->start_time;
                // The seek goes to a key frame at or before the target, because later frames
                // cannot be decoded without it. If it fails, reading goes on from the present
                // position.
                av_seek_frame(format, stream, target, AVSEEK_FLAG_BACKWARD);
            }
            bool sentAttached = false;
            // Packets of other streams count too, since continue also raises n. The loop therefore
            // ends after 2000 packets even if the wanted stream has no more.
            for (int n = 0; n < kMaxPacketsPerFrame && result.isNull(); ++n) {
                int rc;
                if (attached) {
                    if (sentAttached) break;
                    rc = avcodec_send_packet(ctx, &st->attached_pic);
                    sentAttached = true;
                    // A null packet tells the decoder that nothing follows, so it gives out the
                    // picture without waiting for more input.
                    avcodec_send_packet(ctx, nullptr);
                } else {
                    rc = av_read_frame(format, packet);
                    if (rc < 0) {
                        // Decoders may hold frames back to put them in order; at the end of the
                        // file this makes them give those out.
                        avcodec_send_packet(ctx, nullptr); // drain
                    } else if (packet->stream_index != stream) {
                        // The packet's data has to be released before the next read reuses the
                        // packet, on this path as well.
                        av_packet_unref(packet);
                        continue;
                    } else {
                        rc = avcodec_send_packet(ctx, packet);
                        av_packet_unref(packet);
                    }
                }
                bool drained = false;
                while (result.isNull()) {
                    // One packet can yield no frame, one or several, so frames are taken until the
                    // decoder wants more input or is drained; both are reported as negative
                    // values.
                    const int got = avcodec_receive_frame(ctx, frame);
                    if (got == AVERROR_EOF) drained = true;
                    if (got < 0) break;
                    const int64_t pts = frame->best_effort_timestamp;
                    // Frames before the target are decoded and dropped: with a key frame at 6000
                    // and a target of 7500, the first frame at 7500 or later is taken. A frame
                    // without a timestamp is accepted, as is any frame on the last packet allowed.
                    // If the file ends before the target, the result stays null.
                    if (attached || pts == AV_NOPTS_VALUE || pts >= target ||
                        n == kMaxPacketsPerFrame - 1)
                        result = toImage(frame, maxSide);
                    av_frame_unref(frame);
                }
                if (drained) break;
                // rc is also negative when the decoder refuses a packet, which ends the search in
                // the same way.
                if (!attached && rc < 0 && result.isNull()) {
                    // End of file: the drained frames were the last chance.
                    break;
                }
            }
        }
        // The three free functions accept a null pointer inside, so this also serves when one of
        // the allocations failed.
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&ctx);
        return result;
    }

    // The frame fitted into maxSide pixels a side: scaled while its pixels are
    // converted, so the full size is never kept.
    static QImage toImage(const AVFrame* frame, int maxSide)
    {
        // Frames without an area or with a side above 16384 are refused before memory is taken for
        // the image.
        if (frame->width <= 0 || frame->height <= 0 || frame->width > 16384 ||
            frame->height > 16384)
            return QImage();
        int width = frame->width, height = frame->height;
        if (width > maxSide || height > maxSide) {
            // The smaller ratio fits both sides and keeps the shape: with maxSide 512, a frame of
            // 1920 by 1080 has the scale 0.267 and becomes 512 by 288.
            const double scale = std::min(double(maxSide) / width, double(maxSide) / height);
            // At least one pixel is kept: a frame of 4000 by 2 would otherwise round to a height
            // of 0 at maxSide 512.
            width = std::max(1, int(std::lround(width * scale)));
            height = std::max(1, int(std::lround(height * scale)));
        }
        // AV_PIX_FMT_RGB32 has the same byte order as QImage::Format_RGB32 on any machine, so the
        // scaler can write straight into the image. SWS_AREA averages the source pixels when the
        // frame is shrunk.
        SwsContext* sws = sws_getContext(
            frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), width, height,
            AV_PIX_FMT_RGB32, width == frame->width ? SWS_BICUBIC : SWS_AREA, nullptr, nullptr,
            nullptr);
        if (!sws) return QImage();
        QImage image(width, height, QImage::Format_RGB32);
        // QImage is null when its memory cannot be had; writing to bits() would then fail.
        if (image.isNull()) {
            sws_freeContext(sws);
            return QImage();
        }
        // RGB32 is a packed format, so only the first plane is used. The stride comes from the
        // QImage, which decides the length of its rows.
        uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
        int dstStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
        const int rows =
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
        sws_freeContext(sws);
        return rows > 0 ? image : QImage();
    }
};

// Defaulted here, where Private is complete, so that destroying d runs its destructor and closes
// the file.
Movie::~Movie() = default;

std::unique_ptr<Movie> Movie::initWithFile(const QString& path)
{
    // isFile follows links, so a link to a file is accepted; folders and missing paths end here.
    if (path.isEmpty() || !QFileInfo(path).isFile()) return nullptr;
    std::unique_ptr<Movie> movie(new Movie);
    movie->d = std::make_unique<Private>();
    // Always the file protocol, and only formats that read nothing but the
    // file itself: a movie file never makes us open a URL or another file
    // (a playlist named ".mp4" is still a playlist).
    const QByteArray local = "file:" + QFile::encodeName(QFileInfo(path).absoluteFilePath());
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", selfContainedFormats().constData(), 0);
    av_dict_set(&options, "enable_drefs", "0", 0); // QuickTime's references to other files
    // On return, options holds the entries that were not used, so it has to be freed whether or
    // not the file opened.
    const int opened = avformat_open_input(&movie->d->format, local.constData(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        // Makes sure that Private's destructor finds nothing to close after a failed open.
        movie->d->format = nullptr;
        return nullptr;
    }
    // Looks at the demuxer actually chosen, in addition to the whitelist. This return and the next
    // ones destroy movie, which closes the file.
    if (refersToOtherFiles(movie->d->format->iformat->name)) return nullptr;
    if (avformat_find_stream_info(movie->d->format, nullptr) < 0) return nullptr;
    AVFormatContext* f = movie->d->format;
    bool hasAudio = false;
    for (unsigned i = 0; i < f->nb_streams; ++i) {
        const AVStream* st = f->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) hasAudio = true;
        if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        // A cover picture is listed as a video stream. Kept apart, it does not pass for the movie
        // itself, whose size and middle frame come from videoStream. The first stream of each kind
        // wins.
        if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) {
            if (movie->d->attachedPicture < 0) movie->d->attachedPicture = static_cast<int>(i);
        } else if (movie->d->videoStream < 0) {
            movie->d->videoStream = static_cast<int>(i);
        }
    }
    // Sound alone is enough to be a movie here; a file with nothing but subtitles or data is not.
    if (movie->d->videoStream < 0 && movie->d->attachedPicture < 0 && !hasAudio) return nullptr;
    return movie;
}

namespace {

// The common movie and sound containers: a demuxer of libavformat and the
// muxers whose extensions name the same kind of file (many demuxers find
// their files by content and list no extensions of their own).
struct CommonContainer {
    const char* demuxer;
    std::initializer_list<const char*> muxers;
};
const CommonContainer kCommonContainers[] = {
    {"mov", {"mov", "mp4", "ipod", "3gp", "3g2", "psp", "ismv", "f4v"}},
    {"matroska", {"matroska", "webm"}},
    {"ogg", {"ogg", "ogv", "oga", "opus", "spx"}},
    {"avi", {"avi"}},
    {"mpeg", {"mpeg", "vob", "dvd"}},
    {"mpegts", {"mpegts"}},
    {"m4v", {"m4v"}},
    {"flv", {"flv"}},
    {"asf", {"asf"}},
    {"dv", {"dv"}},
    {"mxf", {"mxf"}},
    {"nut", {"nut"}},
    {"rm", {"rm"}},
    {"wav", {"wav"}},
    {"w64", {"w64"}},
    {"aiff", {"aiff"}},
    {"mp3", {"mp3"}},
    {"aac", {"adts"}},
    {"flac", {"flac"}},
    {"wv", {"wv"}},
    {"amr", {"amr"}},
    {"au", {"au"}},
    {"caf", {"caf"}},
};

// Extensions the movie demuxer lists for files that are no movies: still
// pictures and streaming manifests.
bool isNoMovieExtension(const QString& extension)
{
    // The comparison is exact, so the caller has to pass the extension in lower case, as add does.
    return extension == QLatin1String("avif") || extension == QLatin1String("ism");
}

// The extensions of the common containers that the installed libavformat
// reads, in the table's order, each once.
QStringList commonMovieTypes()
{
    QStringList types;
    auto add = [&types](const char* extensions) {
        if (!extensions) return;
        for (const QString& e : QString::fromLatin1(extensions).split(QLatin1Char(','))) {
            const QString extension = e.trimmed().toLower();
            // An extension keeps the place where it was first seen: "mp4", named by both the mov
            // demuxer and the mp4 muxer, appears once.
            if (!extension.isEmpty() && !isNoMovieExtension(extension) &&
                !types.contains(extension))
                types.append(extension);
        }
    };
    for (const CommonContainer& container : kCommonContainers) {
        const AVInputFormat* demuxer = av_find_input_format(container.demuxer);
        // A container that the installed library cannot read gives no types, even if the library
        // could write it.
        if (!demuxer) continue;
        add(demuxer->extensions);
        for (const char* name : container.muxers) {
            // av_guess_format returns its best match, so the name is compared again to make sure
            // that no other muxer's extensions are added.
            if (const AVOutputFormat* muxer = av_guess_format(name, nullptr, nullptr);
                muxer && qstrcmp(muxer->name, name) == 0)
                add(muxer->extensions);
        }
    }
    return types;
}

// The types listed after the common ones, whatever the media library reads.
const QStringList& fixedMovieTypes()
{
    // Entries within quotes are four-character file types, padded with spaces where needed, as in
    // 'amr '; the others are extensions. They share one list because isQuickTimeExtension searches
    // it for both.
    static const QStringList types = {
        QStringLiteral("'MPG '"), QStringLiteral("mpg"),    QStringLiteral("mpeg"),
        QStringLiteral("m4a"),    QStringLiteral("mp4"),    QStringLiteral("mp3"),
        QStringLiteral("m3u"),    QStringLiteral("m4p"),    QStringLiteral("avi"),
        QStringLiteral("swf"),    QStringLiteral("flv"),    QStringLiteral("qt"),
        QStringLiteral("mid"),    QStringLiteral("midi"),   QStringLiteral("au"),
        QStringLiteral("wav"),    QStringLiteral("aif"),    QStringLiteral("aiff"),
        QStringLiteral("3gp"),    QStringLiteral("3g2"),    QStringLiteral("3gpp"),
        QStringLiteral("flc"),    QStringLiteral("'VfW '"), QStringLiteral("m1s"),
        QStringLiteral("MQV"),    QStringLiteral("'MPGA'"), QStringLiteral("'.WAV'"),
        QStringLiteral("'amr '"), QStringLiteral("m75"),    QStringLiteral("'cdda'"),
        QStringLiteral("'qhtm'"), QStringLiteral("'mpg4'"), QStringLiteral("'rtsp'"),
        QStringLiteral("mqv"),    QStringLiteral("'hmov'"), QStringLiteral("'grip'"),
        QStringLiteral("m1v"),    QStringLiteral("m2v"),    QStringLiteral("'DIVX'"),
        QStringLiteral("bwf"),    QStringLiteral("'SMIL'"), QStringLiteral("'mxfd'"),
        QStringLiteral("pls"),    QStringLiteral("qtpf"),   QStringLiteral("cel"),
        QStringLiteral("'sdp '"), QStringLiteral("gsm"),    QStringLiteral("dvd"),
        QStringLiteral("'sdv '"), QStringLiteral("mpa"),    QStringLiteral("qht"),
        QStringLiteral("'PLAY'"), QStringLiteral("'SWFL'"), QStringLiteral("'3gp2'"),
        QStringLiteral("'attr'"), QStringLiteral("m15"),    QStringLiteral("'MPG3'"),
        QStringLiteral("'M1V '"), QStringLiteral("amr"),    QStringLiteral("adts"),
        QStringLiteral("aac"),    QStringLiteral("sdp"),    QStringLiteral("'MPGa'"),
        QStringLiteral("'FLI '"), QStringLiteral("atr"),    QStringLiteral("skin"),
        QStringLiteral("'MPGx'"), QStringLiteral("dif"),    QStringLiteral("smil"),
        QStringLiteral("'adts'"), QStringLiteral("m4b"),    QStringLiteral("rtsp"),
        QStringLiteral("'3gpp'"), QStringLiteral("'SwaT'"), QStringLiteral("'amc '"),
        QStringLiteral("3gp2"),   QStringLiteral("sdv"),    QStringLiteral("'embd'"),
        QStringLiteral("m1a"),    QStringLiteral("'caff'"), QStringLiteral("swa"),
        QStringLiteral("mpm"),    QStringLiteral("sd2"),    QStringLiteral("'dvc!'"),
        QStringLiteral("'MPG2'"), QStringLiteral("cdda"),   QStringLiteral("'MP3 '"),
        QStringLiteral("'.SMI'"), QStringLiteral("'MPGV'"), QStringLiteral("smf"),
        QStringLiteral("'M1A '"), QStringLiteral("'GSM '"), QStringLiteral("vfw"),
        QStringLiteral("fli"),    QStringLiteral("smi"),    QStringLiteral("mpv"),
        QStringLiteral("dv"),     QStringLiteral("caf"),    QStringLiteral("m2a"),
        QStringLiteral("kar"),    QStringLiteral("'Sd2f'"), QStringLiteral("mp2"),
        QStringLiteral("amc"),    QStringLiteral("sml"),    QStringLiteral("'MPEG'"),
        QStringLiteral("'DAVI'"), QStringLiteral("'AIFC'"), QStringLiteral("qtz"),
        QStringLiteral("qhtm"),   QStringLiteral("'Midi'"), QStringLiteral("'MPGv'"),
        QStringLiteral("m4v"),
    };
    return types;
}

} // namespace

const QStringList& Movie::QuickTimeFileTypes()
{
    static const QStringList types = [] {
        QStringList list = commonMovieTypes();
        for (const QString& type : fixedMovieTypes()) {
            // This test is exact, so "MQV" and "mqv" are separate entries. Types already found in
            // the library keep their earlier place.
            if (!list.contains(type)) list.append(type);
        }
        return list;
    }();
    return types;
}

bool Movie::isQuickTimeExtension(const QString& extension, const QString& type)
{
    const QStringList& types = QuickTimeFileTypes();
    // Either the extension or the type is enough. Extensions match in any case, so "MP4" finds
    // "mp4". Empty values are left out of the search.
    return (!extension.isEmpty() && containsStringNoCase(types, extension)) ||
           (!type.isEmpty() && containsString(types, type));
}

bool Movie::isQuickTimeFile(const QString& path)
{
    // Judged by name and file type alone, without opening the movie; for "a.b.mp4" the suffix is
    // "mp4".
    return isQuickTimeExtension(QFileInfo(path).suffix(), HFSTypeOfFile(path));
}

QImage Movie::thumbnailImageForMovieWithFile(const QString& path,
                                             std::optional<MovieAttributes>* attributes,
                                             int maxSide)
{
    // Cleared first, so a caller who passes in an old value does not take it for this file's when
    // opening fails.
    if (attributes) attributes->reset();
    try {
        std::unique_ptr<Movie> movie = initWithFile(path);
        if (!movie) return QImage();
        movie->setMaximumFrameSide(maxSide);
        // Stored before any frame is decoded, so the caller has duration and size even when no
        // image results, as for a sound file without a cover.
        if (attributes) *attributes = movie->movieAttributes();
        return movie->thumbnailImage();
    } catch (const std::exception& e) {
        platform::logException(QStringLiteral("thumbnailImageForMovieWithFile:attributes:"),
                               QStringLiteral("Movie"), QStringLiteral("std::exception"),
                               QString::fromLocal8Bit(e.what()));
        return QImage();
    }
}

QImage Movie::middleImageForMovieWithFile(const QString& path, int maxSide)
{
    // Exceptions are not caught here, unlike in thumbnailImageForMovieWithFile; they reach the
    // caller.
    std::unique_ptr<Movie> movie = initWithFile(path);
    if (!movie) return QImage();
    movie->setMaximumFrameSide(maxSide);
    return movie->middleImage();
}

QImage Movie::posterImageForMovieWithFile(const QString& path, int maxSide)
{
    std::unique_ptr<Movie> movie = initWithFile(path);
    if (!movie) return QImage();
    // The limit has to be set before the frame is decoded, since toImage shrinks the frame while
    // converting it.
    movie->setMaximumFrameSide(maxSide);
    return movie->posterImage();
}

int Movie::maximumFrameSide() const
{
    return d->maxSide;
}

void Movie::setMaximumFrameSide(int side)
{
    // Zero, negative and too large values all mean kMaxMovieFrameSide, so a caller can lower the
    // limit but not raise it.
    d->maxSide = side > 0 && side < kMaxMovieFrameSide ? side : kMaxMovieFrameSide;
}

QImage Movie::thumbnailImage()
{
    QImage image = middleImage();
    // A sound file with a cover has no video stream, so its middle image is null and the cover
    // comes from posterImage. A movie whose middle cannot be decoded falls back in the same way.
    return image.isNull() ? posterImage() : image;
}

double Movie::middleTime(double duration)
{
    // Half the duration, at most 15, in whole seconds: 7 s give 3, 20 s give 10 and 60 s give 15.
    double t = duration * 0.5;
    // NaN needs its own test, because std::min(15.0, t) would answer 15 for it.
    if (t < 0 || std::isnan(t))
        t = 0;
    else
        t = std::min(15.0, t);
    return std::floor(t);
}

QImage Movie::middleImage()
{
    // An unknown duration is 0, which asks for the first frame.
    return frameImageAtTime(middleTime(movieDuration()));
}

QImage Movie::posterImage()
{
    if (d->attachedPicture >= 0) {
        QImage image = d->decodeAt(d->attachedPicture, 0);
        // A cover that cannot be decoded is no failure yet; the first video frame is tried next.
        if (!image.isNull()) return image;
    }
    return frameImageAtTime(0);
}

QImage Movie::frameImageAtTime(double seconds)
{
    // Null for a file without video; a cover picture is not used in its place here.
    if (d->videoStream < 0) return QImage();
    return d->decodeAt(d->videoStream, seconds);
}

MovieAttributes Movie::movieAttributes() const
{
    return {movieDuration(), movieSize()};
}

double Movie::movieDuration() const
{
    const AVFormatContext* f = d->format;
    // The container's duration counts in units of AV_TIME_BASE, a million to the second: 90500000
    // gives 90.5 s.
    if (f->duration != AV_NOPTS_VALUE && f->duration > 0) return double(f->duration) / AV_TIME_BASE;
    for (unsigned i = 0; i < f->nb_streams; ++i) {
        const AVStream* st = f->streams[i];
        // Otherwise the first stream with a known length decides, in its own time base: 450000
        // ticks of 1/90000 s are 5 s.
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
            return st->duration * av_q2d(st->time_base);
    }
    return 0.0;
}

QSizeF Movie::movieSize() const
{
    if (d->videoStream < 0) return QSizeF(0, 0);
    const AVStream* st = d->format->streams[d->videoStream];
    double w = st->codecpar->width;
    const double h = st->codecpar->height;
    // The ratio given by the container goes before the codec's; a numerator of 0 means that it is
    // not known.
    const AVRational sar =
        st->sample_aspect_ratio.num ? st->sample_aspect_ratio : st->codecpar->sample_aspect_ratio;
    // Pixels need not be square, so the width is stretched to the shape shown: 720 by 576 with a
    // ratio of 16:15 gives 768 by 576. Decoded frames keep the shape of the stored pixels.
    if (sar.num > 0 && sar.den > 0) w = w * sar.num / sar.den;
    return QSizeF(w, h);
}

unsigned Movie::loopMode() const
{
    // setLoopMode sets at most one of the two flags; should both be set, back and forth wins.
    if (m_loopsBackAndForth) return LoopingBackAndForth;
    if (m_loops) return Looping;
    return NormalPlayback;
}

void Movie::setLoopMode(unsigned mode)
{
    // Any value other than the two looping modes clears both flags, which loopMode reports as
    // NormalPlayback.
    m_loops = mode == Looping;
    m_loopsBackAndForth = mode == LoopingBackAndForth;
}

} // namespace varno
