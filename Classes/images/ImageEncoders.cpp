/*
 * Turns a QImage into the bytes of a GIF or JP2 file held in memory. Both encoders convert the
 * picture to 32-bit ARGB, rearrange its pixels into the form the library wants, and let the
 * library write through callbacks into a byte array. giflib only appends, while OpenJPEG also
 * moves back, so its buffer keeps a position. On failure both free the library's objects, set the
 * optional error text and return a null array, so partial output never reaches the caller.
 */
#include "Classes/images/ImageEncoders.h"

#include <QtCore/QHash>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <gif_lib.h>
#include <openjpeg.h>

namespace varno {

namespace {

// Callers may pass no string; the null array they get back is then the only sign of failure.
void setError(QString* error, const QString& message)
{
    if (error) *error = message;
}

// --- GIF ---------------------------------------------------------------------------

int appendToByteArray(GifFileType* gif, const GifByteType* bytes, int length)
{
    // UserData is the array given to EGifOpen. giflib takes a returned count other than length as
    // a failed write.
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), length);
    return length;
}

// GifErrorString returns null for a code it does not know, and the number is shown instead.
QString gifError(int code)
{
    const char* text = GifErrorString(code);
    return text ? QString::fromLatin1(text) : QStringLiteral("error %1").arg(code);
}

} // namespace

// Works in three steps: find a palette and an index for each pixel, overwrite the clear pixels
// with the transparent index, then write the file. The palette has to be final before giflib is
// opened, because the screen descriptor at the start of the file contains it.
QByteArray encodeGif(const QImage& image, QString* error)
{
    if (image.isNull()) {
        setError(error, QStringLiteral("no picture"));
        return QByteArray();
    }
    if (image.width() > 65535 || image.height() > 65535) {
        setError(error, QStringLiteral("GIF pictures are at most 65535 pixels a side"));
        return QByteArray();
    }
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int width = argb.width(), height = argb.height();
    const size_t count = size_t(width) * size_t(height);
    const bool alpha = image.hasAlphaChannel();
    // Alpha 127 is clear and 128 is kept. GIF has no partial opacity, so a kept pixel is written
    // fully opaque.
    auto isClear = [alpha](QRgb pixel) { return alpha && qAlpha(pixel) < 128; };

    // Index 255 at most stays free for the transparent colour.
    constexpr int kColours = 255;
    std::vector<GifByteType> indexes(count);
    std::vector<GifColorType> colours;
    bool anyClear = false;
    QHash<QRgb, int> exact;
    bool fits = true;
    for (int y = 0; y < height && fits; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            if (isClear(line[x])) continue;
            // Forcing the alpha to full makes pixels that differ only in opacity share one palette
            // entry. The lookup further down has to build its key the same way.
            const QRgb rgb = line[x] | 0xFF000000u;
            if (exact.contains(rgb)) continue;
            // Reached by the 256th distinct colour. The break leaves only this row; fits being
            // false ends the outer loop.
            if (exact.size() == kColours) {
                fits = false;
                break;
            }
            // The size before the insertion is the new colour's index, so indexes run from 0
            // without gaps.
            exact.insert(rgb, int(exact.size()));
        }
    }
    if (fits) {
        colours.resize(size_t(exact.size()));
        for (auto it = exact.cbegin(); it != exact.cend(); ++it)
            colours[size_t(it.value())] =
                GifColorType{GifByteType(qRed(it.key())), GifByteType(qGreen(it.key())),
                             GifByteType(qBlue(it.key()))};
        for (int y = 0; y < height; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            for (int x = 0; x < width; ++x)
                if (!isClear(line[x]))
                    indexes[size_t(y) * width + x] =
                        GifByteType(exact.value(line[x] | 0xFF000000u));
        }
    } else {
        // giflib's quantizer takes the three channels as separate planes. Clear pixels go in with
        // whatever colour they hold, and the indexes they get are replaced below.
        std::vector<GifByteType> red(count), green(count), blue(count);
        for (int y = 0; y < height; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            for (int x = 0; x < width; ++x) {
                const size_t i = size_t(y) * width + x;
                red[i] = GifByteType(qRed(line[x]));
                green[i] = GifByteType(qGreen(line[x]));
                blue[i] = GifByteType(qBlue(line[x]));
            }
        }
        // Goes in as the number of colours wanted and comes back as the number used.
        int size = kColours;
        colours.resize(256);
        if (GifQuantizeBuffer(unsigned(width), unsigned(height), &size, red.data(), green.data(),
                              blue.data(), indexes.data(), colours.data()) != GIF_OK) {
            setError(error, QStringLiteral("the colours could not be reduced"));
            return QByteArray();
        }
        // Cut to at most 255 entries, so that the transparent colour added next still gets an
        // index that fits a byte.
        colours.resize(size_t(std::clamp(size, 1, kColours)));
    }
    int transparent = -1;
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            if (!isClear(line[x])) continue;
            if (!anyClear) {
                anyClear = true;
                // The transparent colour goes just after the real ones: with 5 colours it is index
                // 5. In a picture that is clear throughout it is index 0. No entry is added when
                // nothing is clear.
                transparent = int(colours.size());
                colours.push_back(GifColorType{0, 0, 0});
            }
            indexes[size_t(y) * width + x] = GifByteType(transparent);
        }
    }
    // A colour map holds a power of two of at least two colours.
    int mapSize = 2;
    // 5 colours and the transparent one make 6, so the map grows to 8 entries, the last two filled
    // with black; the loop for bits below then arrives at 3.
    while (mapSize < int(colours.size()))
        mapSize *= 2;
    colours.resize(size_t(mapSize), GifColorType{0, 0, 0});

    QByteArray out;
    int code = 0;
    GifFileType* gif = EGifOpen(&out, appendToByteArray, &code);
    if (!gif) {
        setError(error, gifError(code));
        return QByteArray();
    }
    // giflib copies the colours here and the map again in EGifPutScreenDesc, so this object stays
    // ours and is freed below whether or not writing worked.
    ColorMapObject* map = GifMakeMapObject(mapSize, colours.data());
    bool ok = map != nullptr;
    // The graphics control extension that names the transparent colour belongs to GIF89a. The
    // version is written with the screen descriptor, so it must be chosen before that call.
    EGifSetGifVersion(gif, true);
    int bits = 1;
    while ((1 << bits) < mapSize)
        ++bits;
    ok = ok && EGifPutScreenDesc(gif, width, height, bits, 0, map) == GIF_OK;
    // Applies to the image that follows it, so it has to be written before the image descriptor.
    if (ok && anyClear) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        control.UserInputFlag = false;
        control.DelayTime = 0;
        control.TransparentColor = transparent;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_OK;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < height; ++y)
        ok = EGifPutLine(gif, indexes.data() + size_t(y) * width, width) == GIF_OK;
    // Read now because EGifCloseFile frees gif.
    const int failure = ok ? 0 : gif->Error;
    if (map) GifFreeMapObject(map);
    // Closing writes the file's trailer, so out is complete only after it succeeds. An earlier
    // error is the one reported, even when closing fails too.
    if (EGifCloseFile(gif, &code) != GIF_OK && ok) {
        ok = false;
        setError(error, gifError(code));
    } else if (!ok) {
        setError(error, gifError(failure));
    }
    return ok ? out : QByteArray();
}

// --- JPEG 2000 ---------------------------------------------------------------------

namespace {

// Where OpenJPEG writes: a byte array with a position it may seek back to,
// since it writes box lengths after their contents.
struct OutputBuffer {
    QByteArray data;
    // Never beyond the end of data: each of the three callbacks grows the array when the position
    // passes it.
    qint64 position = 0;
};

// Grows the array only when the write passes its end. After 10 bytes, a seek to 4 and a write of 4
// replace bytes 4 to 7 and leave the size at 10. The pointer is taken after the resize, which may
// move the data.
OPJ_SIZE_T writeToBuffer(void* bytes, OPJ_SIZE_T length, void* user)
{
    auto* out = static_cast<OutputBuffer*>(user);
    const qint64 end = out->position + qint64(length);
    if (end > out->data.size()) out->data.resize(end);
    std::memcpy(out->data.data() + out->position, bytes, length);
    out->position = end;
    return length;
}

// length may be negative. A move to before the start is refused with -1 and leaves the position as
// it was.
OPJ_OFF_T skipInBuffer(OPJ_OFF_T length, void* user)
{
    auto* out = static_cast<OutputBuffer*>(user);
    if (out->position + length < 0) return -1;
    out->position += length;
    if (out->position > out->data.size()) out->data.resize(out->position);
    return length;
}

OPJ_BOOL seekInBuffer(OPJ_OFF_T position, void* user)
{
    auto* out = static_cast<OutputBuffer*>(user);
    if (position < 0) return OPJ_FALSE;
    out->position = position;
    if (out->position > out->data.size()) out->data.resize(out->position);
    return OPJ_TRUE;
}

// Keeps the first message only, so an error that follows from it does not replace the cause. The
// trim removes the line break at its end.
void keepMessage(const char* message, void* user)
{
    auto* kept = static_cast<QString*>(user);
    if (kept->isEmpty()) *kept = QString::fromLocal8Bit(message).trimmed();
}

} // namespace

QByteArray encodeJpeg2000(const QImage& image, float factor, QString* error)
{
    if (image.isNull()) {
        setError(error, QStringLiteral("no picture"));
        return QByteArray();
    }
    const bool alpha = image.hasAlphaChannel();
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    const int width = source.width(), height = source.height();
    const int components = alpha ? 4 : 3;
    opj_image_cmptparm_t parameters[4];
    std::memset(parameters, 0, sizeof parameters);
    for (int c = 0; c < components; ++c) {
        parameters[c].dx = 1;
        parameters[c].dy = 1;
        parameters[c].w = OPJ_UINT32(width);
        parameters[c].h = OPJ_UINT32(height);
        parameters[c].prec = 8;
        parameters[c].sgnd = 0;
    }
    // OpenJPEG allocates one plane of integers for each component, which the loop below fills;
    // picture must be destroyed on every path from here on.
    opj_image_t* picture = opj_image_create(OPJ_UINT32(components), parameters, OPJ_CLRSPC_SRGB);
    if (!picture) {
        setError(error, QStringLiteral("no memory for the picture"));
        return QByteArray();
    }
    // opj_image_create sets up the components but not the picture's area on the reference grid,
    // which the encoder reads its size from.
    picture->x0 = 0;
    picture->y0 = 0;
    picture->x1 = OPJ_UINT32(width);
    picture->y1 = OPJ_UINT32(height);
    // Marks the fourth component as opacity, so that it is not taken for a further colour.
    if (alpha) picture->comps[3].alpha = 1;
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * width + x;
            picture->comps[0].data[i] = qRed(line[x]);
            picture->comps[1].data[i] = qGreen(line[x]);
            picture->comps[2].data[i] = qBlue(line[x]);
            if (alpha) picture->comps[3].data[i] = qAlpha(line[x]);
        }
    }

    opj_cparameters_t settings;
    opj_set_default_encoder_parameters(&settings);
    settings.tcp_numlayers = 1;
    settings.cp_disto_alloc = 1;
    settings.tcp_mct = 1; // colour transform over red, green and blue
    // One quality layer, so only the first rate counts. A rate of 0 with the reversible transform
    // keeps every bit. Below 1, a factor of 0.8 gives 20.8, 0.5 gives 50.5, and 0 or less gives
    // 100.
    if (factor >= 1.0f) {
        settings.irreversible = 0;
        settings.tcp_rates[0] = 0; // lossless
    } else {
        settings.irreversible = 1;
        settings.tcp_rates[0] = 1.0f + 99.0f * (1.0f - std::clamp(factor, 0.0f, 1.0f));
    }
    // Each resolution level halves the picture; small pictures have fewer.
    int levels = 1;
    // A level is added while both sides still have a pixel after halving: 10 × 10 gives 4, a side
    // of 1 gives 1, and 32 or more on both sides reaches the limit of 6.
    while (levels < 6 && (width >> levels) > 0 && (height >> levels) > 0)
        ++levels;
    settings.numresolution = levels;

    QString message;
    OutputBuffer out;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_JP2);
    opj_stream_t* stream =
        codec ? opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE) : nullptr;
    bool ok = codec && stream;
    if (ok) {
        opj_set_error_handler(codec, keepMessage, &message);
        // The null free function leaves out owned by this function. It and message must outlive
        // the stream and the codec, which hold pointers to them.
        opj_stream_set_user_data(stream, &out, nullptr);
        opj_stream_set_write_function(stream, writeToBuffer);
        opj_stream_set_skip_function(stream, skipInBuffer);
        opj_stream_set_seek_function(stream, seekInBuffer);
        // The four calls must run in this order, and the first to fail stops the rest.
        // opj_end_compress also flushes what the stream still holds, so out is not complete before
        // it.
        ok = opj_setup_encoder(codec, &settings, picture) &&
             opj_start_compress(codec, picture, stream) && opj_encode(codec, stream) &&
             opj_end_compress(codec, stream);
    }
    // Runs after success and failure alike; either pointer may be null when its creation failed.
    if (stream) opj_stream_destroy(stream);
    if (codec) opj_destroy_codec(codec);
    opj_image_destroy(picture);
    if (!ok) {
        setError(error, message.isEmpty() ? QStringLiteral("OpenJPEG failed") : message);
        return QByteArray();
    }
    return out.data;
}

} // namespace varno
