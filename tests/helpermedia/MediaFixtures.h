/*
 * Builds small media in code: an MJPEG clip is written to a path, while the WAV and PDF builders
 * return their bytes. The clip gives each second one solid colour taken from colourOfSecond, so a
 * test can tell from a decoded pixel which second a frame came from. Two PDFs are drawn through
 * QPdfWriter; the two with unusual structure are put together byte by byte, with their offset
 * tables computed as the body grows. The builders keep no changing state between calls, so tests
 * may call them in whatever order they like.
 */
#pragma once
// Small movies, sounds and PDFs made by the tests themselves.

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QtEndian>
#include <QtGui/QColor>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>

#include "tests/classes/ImagePdfFixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

namespace mediatest {

// The colour of second s of a generated clip.
inline QColor colourOfSecond(int s)
{
    static const QColor colours[] = {Qt::red,       Qt::green,      Qt::blue,        Qt::yellow,
                                     Qt::cyan,      Qt::magenta,    Qt::white,       Qt::darkRed,
                                     Qt::darkGreen, Qt::darkBlue,   Qt::gray,        Qt::black,
                                     Qt::darkCyan,  Qt::darkYellow, Qt::darkMagenta, Qt::lightGray};
    // The palette repeats after 16 seconds: second 16 is red again, like second 0. Seconds that a
    // test must tell apart should not be a multiple of 16 apart, and s must not be negative.
    return colours[s % 16];
}

// An MJPEG AVI of width × height (320 × 240 unless given) at fps frames a
// second, frames frames long, whose colour changes every second. False when
// it could not be written.
inline bool writeClip(const QString& path, int frames, int fps = 5, int width = 320,
                      int height = 240)
{
    const QByteArray name = QFile::encodeName(path);
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, "avi", name.constData()) < 0) return false;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    AVStream* stream = codec ? avformat_new_stream(format, nullptr) : nullptr;
    AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    bool ok = stream && ctx;
    // The order matters here: the encoder is opened before its parameters are copied to the
    // stream, and the output file is opened before the header is written into it. The first step
    // that fails stops the chain and leaves ok false.
    if (ok) {
        ctx->width = width;
        ctx->height = height;
        ctx->time_base = AVRational{1, fps};
        ctx->framerate = AVRational{fps, 1};
        ctx->pix_fmt = AV_PIX_FMT_YUVJ420P;
        ctx->color_range = AVCOL_RANGE_JPEG;
        stream->time_base = ctx->time_base;
        ok = avcodec_open2(ctx, codec, nullptr) >= 0 &&
             avcodec_parameters_from_context(stream->codecpar, ctx) >= 0 &&
             avio_open(&format->pb, name.constData(), AVIO_FLAG_WRITE) >= 0 &&
             avformat_write_header(format, nullptr) >= 0;
    }
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // Writes out the packets the encoder has ready. Their times count in ticks of 1/fps, but
    // writing the header may have given the stream another time base, so they are rescaled first.
    // av_interleaved_write_frame takes over the packet's data and leaves the packet blank, so it
    // can be reused without an unref.
    auto drain = [&] {
        while (avcodec_receive_packet(ctx, packet) >= 0) {
            av_packet_rescale_ts(packet, ctx->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame(format, packet);
        }
    };
    if (ok) {
        frame->format = ctx->pix_fmt;
        frame->width = width;
        frame->height = height;
        ok = av_frame_get_buffer(frame, 0) >= 0;
    }
    for (int i = 0; ok && i < frames; ++i) {
        // The encoder may still hold a reference to the previous picture's buffers; this gives the
        // frame its own copy in that case, so that painting the next colour does not alter a
        // picture already sent.
        av_frame_make_writable(frame);
        // Whole-number division keeps the colour for fps frames: at 5 a second, frames 0 to 4 are
        // red and frame 5 is the first green one.
        const QColor c = colourOfSecond(i / fps);
        // Full-range YUV in whole-number arithmetic, matching the JPEG colour range set on the
        // encoder. Red (255, 0, 0) gives y = 76, u = 128 - 43 = 85 and v = 128 + 127 = 255. Greys
        // give u = v = 128, because the weights of each chroma sum add up to zero.
        const int y = (299 * c.red() + 587 * c.green() + 114 * c.blue()) / 1000;
        const int u =
            qBound(0, 128 + (-169 * c.red() - 331 * c.green() + 500 * c.blue()) / 1000, 255);
        const int v =
            qBound(0, 128 + (500 * c.red() - 419 * c.green() - 81 * c.blue()) / 1000, 255);
        // Rows are stepped by linesize, not width, because the buffer may pad each row for
        // alignment.
        for (int row = 0; row < height; ++row)
            memset(frame->data[0] + row * frame->linesize[0], y, size_t(width));
        // In 4:2:0 the chroma planes have half the width and half the height, so an even width and
        // height fill them exactly.
        for (int row = 0; row < height / 2; ++row) {
            memset(frame->data[1] + row * frame->linesize[1], u, size_t(width / 2));
            memset(frame->data[2] + row * frame->linesize[2], v, size_t(width / 2));
        }
        frame->pts = i;
        ok = avcodec_send_frame(ctx, frame) >= 0;
        drain();
    }
    // A null frame tells the encoder that no more will come, and the last drain collects what it
    // still held. The trailer has to follow the last packet.
    if (ok) {
        avcodec_send_frame(ctx, nullptr);
        drain();
        ok = av_write_trailer(format) >= 0;
    }
    // Reached after failure as well as success. The free calls accept pointers that are still
    // null, and pb is null when the file was never opened. It is closed here because
    // avformat_free_context does not do that.
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    if (format->pb) avio_closep(&format->pb);
    avformat_free_context(format);
    return ok;
}

// A WAV file of silence, seconds long (8 kHz, 8 bits, mono).
inline QByteArray wavData(int seconds)
{
    // With 8 bits and one channel a sample is one byte, so this number also serves as the byte
    // length of the data chunk.
    const quint32 samples = 8000u * quint32(seconds);
    QByteArray data("RIFF");
    auto le32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        data.append(b, 4);
    };
    auto le16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        data.append(b, 2);
    };
    // The size counts what follows this field: 4 bytes for WAVE, 24 for the format chunk and 8 for
    // the data chunk's header, then the samples. Three seconds give 24000 samples and a size of
    // 24036.
    le32(36 + samples);
    data.append("WAVEfmt ");
    le32(16);
    le16(1);
    le16(1);
    le32(8000);
    le32(8000);
    le16(1);
    le16(8);
    data.append("data");
    le32(samples);
    // Samples of 8 bits are unsigned in WAV, so silence is the midpoint 0x80 and not zero.
    data.append(QByteArray(int(samples), char(0x80)));
    return data;
}

// A PDF whose page i holds the text pageTexts[i].
inline QByteArray pdfWithPages(const QStringList& pageTexts, const QString& title = QString())
{
    QByteArray out;
    {
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("MediaTest"));
        // At 72 dots per inch one painter unit is one point, so the positions below are in points.
        writer.setResolution(72);
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPointSize(14);
        painter.setFont(font);
        for (qsizetype i = 0; i < pageTexts.size(); ++i) {
            // Starting the painter already opens the first page, so only later texts ask for a new
            // one. An empty list therefore still gives one blank page.
            if (i > 0) writer.newPage();
            painter.drawText(QPointF(50, 80), pageTexts[i]);
        }
        painter.end();
    }
    return out;
}

// A PDF of one page holding lines, one under another.
inline QByteArray pdfWithLines(const QStringList& lines)
{
    QByteArray out;
    {
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPointSize(12);
        painter.setFont(font);
        for (qsizetype i = 0; i < lines.size(); ++i)
            painter.drawText(QPointF(50, 80 + 20 * i), lines[i]);
        painter.end();
    }
    return out;
}

// A well-formed PDF whose page tree holds no page.
inline QByteArray pdfWithoutPages()
{
    QByteArray body = "%PDF-1.4\n";
    QList<int> offsets;
    // Each offset is taken just before its object is appended, since the table must point at the
    // object's first byte. The first is 9, the length of the header line.
    offsets << body.size();
    body += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    offsets << body.size();
    body += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
    const int xref = body.size();
    body += "xref\n0 3\n0000000000 65535 f \n";
    // A table entry must be exactly 20 bytes long, hence the ten padded digits and the space
    // before the line end: offset 9 becomes "0000000009 00000 n ".
    for (int o : offsets)
        body += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    body +=
        "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return body;
}

// RC4 is its own inverse, so the same call encrypts and decrypts. The result is as long as data,
// and key must not be empty because its length is used as a divisor.
inline QByteArray rc4(const QByteArray& key, const QByteArray& data)
{
    unsigned char box[256];
    for (int i = 0; i < 256; ++i)
        box[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + box[i] + static_cast<unsigned char>(key[i % key.size()])) & 0xff;
        std::swap(box[i], box[j]);
    }
    QByteArray out = data;
    for (qsizetype n = 0, i = 0, j = 0; n < out.size(); ++n) {
        i = (i + 1) & 0xff;
        j = (j + box[i]) & 0xff;
        std::swap(box[i], box[j]);
        out[n] = char(out[n] ^ box[(box[i] + box[j]) & 0xff]);
    }
    return out;
}

// A one-page PDF encrypted (standard handler, revision 2) with a user
// password, so that it cannot be opened without one.
inline QByteArray lockedPdf()
{
    static const unsigned char padBytes[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41,
                                               0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
                                               0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80,
                                               0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
    const QByteArray pad(reinterpret_cast<const char*>(padBytes), 32);
    // Fills a password up to 32 bytes from the start of the pad, or cuts a longer one: six
    // characters are followed by the first 26 pad bytes.
    auto padded = [&](const QByteArray& password) { return (password + pad).left(32); };
    const QByteArray user = padded("secret"), owner = padded("owner");
    const QByteArray ownerKey = QCryptographicHash::hash(owner, QCryptographicHash::Md5).left(5);
    const QByteArray O = rc4(ownerKey, user);
    const qint32 permissions = -4;
    QByteArray p(4, 0);
    qToLittleEndian(permissions, p.data());
    const QByteArray id = QByteArray::fromHex("0123456789abcdef0123456789abcdef");
    // A reader repeats this hash from the password typed, so the order of the parts matters, and
    // O, the permissions and the id must match what is written into the file below. An empty
    // password pads to other bytes, gives another key and so fails the check against U.
    const QByteArray key =
        QCryptographicHash::hash(user + O + p + id, QCryptographicHash::Md5).left(5);
    const QByteArray U = rc4(key, pad);

    QByteArray body = "%PDF-1.4\n";
    QList<int> offsets;
    // Objects are numbered by the order of these calls, and the references 2 0 R, 3 0 R and 4 0 R
    // rely on it. Adding one in between means changing those references and the Size and table
    // count below.
    auto object = [&](const QByteArray& text) {
        offsets << int(body.size());
        body += QByteArray::number(offsets.size()) + " 0 obj\n" + text + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    object("<< /Filter /Standard /V 1 /R 2 /O <" + O.toHex() + "> /U <" + U.toHex() + "> /P " +
           QByteArray::number(permissions) + " >>");
    const int xref = int(body.size());
    body += "xref\n0 5\n0000000000 65535 f \n";
    for (int o : offsets)
        body += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    body += "trailer\n<< /Size 5 /Root 1 0 R /Encrypt 4 0 R /ID [<" + id.toHex() + "> <" +
            id.toHex() + ">] >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return body;
}

} // namespace mediatest
