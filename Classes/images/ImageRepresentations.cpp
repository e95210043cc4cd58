/*
 * Turns encoded pictures (bitmaps, PDF, EPS, PICT) into reps held by an Image, draws them through
 * a GraphicsContext and encodes them again. The loading functions choose a kind of rep by
 * extension or signature, and the Image later picks one rep to draw or encode. EPS is drawn by way
 * of a PDF that Ghostscript makes, and PDF pages come from an opener installed at run time.
 * Decoded files, open PDF documents and converted EPS are made on first need and kept behind
 * shared pointers with a mutex. Named images sit in one registry for the whole process, which
 * keeps them alive.
 */
#include "Classes/images/ImageRepresentations.h"

#include "Classes/images/ImageEncoders.h"

#include "platform/Log.h"
#include "platform/Pasteboard.h"
#include "platform/RegularFile.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QVariantMap>
#include <QtCore/QtEndian>
#include <QtCore/QtMath>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <mutex>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varno {

namespace {

// The pasteboard type of a list of file paths (a property-list array).
const QString kFilenamesPboardType = QStringLiteral("NSFilenamesPboardType");

// Bitmaps larger than this are not rendered for drawing (shadow layers, PDF
// pages), so a huge target cannot exhaust memory.
constexpr int kMaxRenderSide = 16384;

// Reps take their source rectangle in fractions of the picture, so a caller needs no pixel size:
// (0.5, 0, 0.5, 1) is the right half.
const QRectF kWholeUnit(0, 0, 1, 1);

// Files that claim thousands of pages give only this many reps.
constexpr int kMaxPictures = 1024;

// Formats whose every picture becomes a rep: the pages of a TIFF, the sizes
// of an icon.
bool isMultiPictureFormat(const QByteArray& format)
{
    // Compared with the lower-case names QImageReader reports; an empty name, for data it doesn't
    // recognise, counts as a single picture.
    return format == "tiff" || format == "tif" || format == "icns" || format == "ico" ||
           format == "cur";
}

// Null until an opener is installed. Constant-initialised, so a static initialiser elsewhere can
// store its opener early and no later start-up step overwrites it.
std::atomic<PdfPagesOpener> g_pdfPagesOpener{nullptr};

// Tells reps that hold pixels from PDF, EPS and PICT, whose pixel counts say nothing useful when
// reps are compared. A null rep gives false.
bool isBitmapLike(const ImageRep* rep)
{
    return dynamic_cast<const BitmapImageRep*>(rep) || dynamic_cast<const CachedImageRep*>(rep);
}

// Decoding goes through here so that Qt's allocation limit is raised before the first read. A
// failed read gives a null image, even if the decoder had already filled part of one.
QImage readerImage(QImageReader& reader)
{
    prepareImageDecoding();
    QImage image;
    if (!reader.read(&image)) return QImage();
    return image;
}

// The factor matters only for JPEG and JPEG 2000, tiffCompression only for TIFF. A null image or
// an unknown type gives empty data without a log line; a failing encoder gives empty data and logs
// why.
QByteArray encodeImage(const QImage& image, int fileType, float factor, int tiffCompression)
{
    if (image.isNull()) return QByteArray();
    const char* format = nullptr;
    switch (fileType) {
    case TIFFFileType:
        format = "tiff";
        break;
    case BMPFileType:
        format = "bmp";
        break;
    case JPEGFileType:
        format = "jpeg";
        break;
    case PNGFileType:
        format = "png";
        break;
    case GIFFileType:
    case JPEG2000FileType: {
        // Qt writes neither: giflib and OpenJPEG do.
        QString error;
        const bool gif = fileType == GIFFileType;
        const QByteArray data =
            gif ? encodeGif(image, &error) : encodeJpeg2000(image, factor, &error);
        if (data.isEmpty())
            platform::log(
                QStringLiteral("Couldn't encode a %1×%2 picture as %3: %4")
                    .arg(image.width())
                    .arg(image.height())
                    .arg(gif ? QStringLiteral("GIF") : QStringLiteral("JPEG 2000"), error));
        return data;
    }
    default:
        return QByteArray();
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // The TIFF writer is only ever given none or LZW, so a request for any other compression
    // method comes out as LZW.
    QImageWriter writer(&buffer, format);
    if (fileType == TIFFFileType)
        writer.setCompression(tiffCompression == TIFFCompressionNone ? 0 : 1); // 1: LZW
    // Rounded, because 0.9f widened to double and multiplied by 100 lies just under 90 and would
    // be cut to 89. Factors outside 0 to 1 are clamped to quality 0 or 100.
    if (fileType == JPEGFileType) writer.setQuality(qBound(0, qRound(double(factor) * 100.0), 100));
    QImage source = image;
    // JPEG has no alpha: flatten onto white rather than onto black.
    if (fileType == JPEGFileType && image.hasAlphaChannel()) {
        source = QImage(image.size(), QImage::Format_RGB32);
        source.fill(Qt::white);
        // The painter ends with this block, so painting on source is finished before the writer
        // reads it.
        QPainter painter(&source);
        painter.drawImage(0, 0, image);
    }
    if (!writer.write(source)) {
        platform::log(QStringLiteral("Couldn't encode a %1×%2 picture as %3: %4")
                          .arg(image.width())
                          .arg(image.height())
                          .arg(QString::fromLatin1(format), writer.errorString()));
        return QByteArray();
    }
    return out;
}

// --- Completeness of downloaded data ---------------------------------------------

bool isCompleteJpeg(const QByteArray& bytes)
{
    // Walks the segments from the start marker FF D8 and succeeds only on reaching the end marker
    // FF D9, so data cut anywhere before that is incomplete. Bytes after the end marker are not
    // looked at.
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
    qsizetype i = 2;
    while (i < n) {
        if (d[i] != 0xFF) return false;
        // Any number of FF fill bytes may stand before a marker code, so all of them are skipped
        // before the code is read.
        while (i < n && d[i] == 0xFF)
            ++i;
        if (i >= n) return false;
        const uchar marker = d[i++];
        if (marker == 0xD9) return true;
        // These markers stand alone. Reading a length after them would take the start of the next
        // marker for a segment size.
        if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (i + 2 > n) return false;
        // The length is big-endian and counts its own two bytes: 00 10 means 16, of which 14 are
        // content. Anything below 2 is malformed; from 2 up the walk moves forward.
        const int length = (d[i] << 8) | d[i + 1];
        if (length < 2 || i + length > n) return false;
        i += length;
        // Only a start-of-scan segment is followed by data without a length. A progressive file
        // has several scans, so after each one the outer loop goes on with the marker that ended
        // it.
        if (marker == 0xDA) {
            // Entropy-coded data runs to the next marker that is no stuffed
            // byte and no restart.
            while (i < n) {
                if (d[i] != 0xFF) {
                    ++i;
                    continue;
                }
                if (i + 1 >= n) return false;
                // FF 00 is a data byte FF, and D0 to D7 are restarts inside the scan. On FF FF
                // only one byte is skipped, so the second FF is judged with the byte after it. The
                // break leaves i on the FF of a real marker, where the outer loop expects it.
                const uchar next = d[i + 1];
                if (next == 0x00 || (next >= 0xD0 && next <= 0xD7))
                    i += 2;
                else if (next == 0xFF)
                    i += 1;
                else
                    break;
            }
            // The scan ran to the end of the data without a marker, so the picture was cut inside
            // it.
            if (i >= n) return false;
        }
    }
    return false;
}

// Goes from chunk to chunk after the 8-byte signature until it finds a whole IEND. Chunk contents
// and checksums are not examined.
bool isCompletePng(const QByteArray& bytes)
{
    const qsizetype n = bytes.size();
    if (n < 8 || !bytes.startsWith("\x89PNG\r\n\x1a\n")) return false;
    qsizetype i = 8;
    // A chunk takes 12 bytes besides its content: 4 for the length, 4 for the type and 4 for the
    // checksum. With fewer left, no further chunk can be whole.
    while (i + 12 <= n) {
        const quint32 length = qFromBigEndian<quint32>(bytes.constData() + i);
        if (length > quint32(n)) return false;
        const QByteArray type = bytes.mid(i + 4, 4);
        // The header chunk at offset 8 has 13 bytes of content, so the next chunk starts at 8 + 12
        // + 13 = 33.
        const qsizetype next = i + 12 + qsizetype(length);
        if (next > n) return false;
        if (type == "IEND") return true;
        i = next;
    }
    return false;
}

// Moves i past a chain of blocks, each a size byte and that many bytes, to just after the zero
// size that ends it. A cut block can push i beyond n; the loop then stops and the result is false,
// so callers must not read at i after a failure.
bool skipGifSubBlocks(const uchar* d, qsizetype n, qsizetype& i)
{
    while (i < n) {
        const uchar size = d[i++];
        if (size == 0) return true;
        i += size;
    }
    return false;
}

bool isCompleteGif(const QByteArray& bytes)
{
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n < 13 || !(bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))) return false;
    // The signature takes 6 bytes and the screen descriptor 7, so the blocks start at 13 unless a
    // colour table comes first.
    qsizetype i = 13;
    // The top bit announces a global colour table of 3-byte entries; the low three bits k give
    // 2^(k+1) of them. A flags byte of F7 has k = 7, so 256 entries and 768 bytes are skipped.
    if (d[10] & 0x80) i += 3 * (qsizetype(1) << ((d[10] & 7) + 1));
    while (i < n) {
        const uchar block = d[i++];
        // The trailer byte is the only successful end; running out of data or meeting an unknown
        // block means the picture is incomplete.
        if (block == 0x3B) return true;
        if (block == 0x21) {
            if (i >= n) return false;
            ++i; // label
            if (!skipGifSubBlocks(d, n, i)) return false;
        } else if (block == 0x2C) {
            // Nine bytes of image descriptor follow the 2C: position, size and, in the last one,
            // flags laid out like those of the global colour table.
            if (i + 9 > n) return false;
            const uchar flags = d[i + 8];
            i += 9;
            if (flags & 0x80) i += 3 * (qsizetype(1) << ((flags & 7) + 1));
            // The local colour table was skipped without a check, so i may already lie past the
            // end here.
            if (i >= n) return false;
            ++i; // LZW minimum code size
            if (!skipGifSubBlocks(d, n, i)) return false;
        } else {
            return false;
        }
    }
    return false;
}

// BMP has no end marker, so completeness is judged from the sizes in its headers. The first 30
// bytes reach to the end of the bits-per-pixel field.
bool isCompleteBmp(const QByteArray& bytes)
{
    const qsizetype n = bytes.size();
    if (n < 30 || !bytes.startsWith("BM")) return false;
    const quint32 fileSize = qFromLittleEndian<quint32>(bytes.constData() + 2);
    // A zero size field proves nothing and is let through here; the later steps then need the
    // pixel dimensions to decide.
    if (fileSize != 0 && fileSize > quint32(n)) return false;
    const quint32 offset = qFromLittleEndian<quint32>(bytes.constData() + 10);
    const quint32 headerSize = qFromLittleEndian<quint32>(bytes.constData() + 14);
    // Headers shorter than 40 bytes lay out their fields differently, and below 34 bytes the
    // compression field is not there. What is left to go by is the size field, which has already
    // been found to fit.
    if (headerSize < 40 || n < 34) return fileSize != 0;
    const qint32 width = qFromLittleEndian<qint32>(bytes.constData() + 18);
    const qint32 height = qFromLittleEndian<qint32>(bytes.constData() + 22);
    const quint16 bits = qFromLittleEndian<quint16>(bytes.constData() + 28);
    const quint32 compression = qFromLittleEndian<quint32>(bytes.constData() + 30);
    if (compression != 0 && compression != 3) // run-length data: trust the size field
        return fileSize != 0;
    // Rows are padded to whole 4-byte units: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32
    // * 4 gives 16 bytes. A negative height only means the rows run from the top down, so its
    // absolute value counts.
    const qint64 rowBytes = ((qint64(qAbs(width)) * bits + 31) / 32) * 4;
    return qint64(offset) + rowBytes * qAbs(qint64(height)) <= qint64(n);
}

// Whether data holds a whole picture of the format; formats without a check
// of their own rely on the decoder's answer.
bool isCompletePicture(const QByteArray& data, const QByteArray& format)
{
    if (format == "jpeg" || format == "jpg") return isCompleteJpeg(data);
    if (format == "png") return isCompletePng(data);
    if (format == "gif") return isCompleteGif(data);
    if (format == "bmp") return isCompleteBmp(data);
    return true;
}

// --- Sniffing -------------------------------------------------------------------

bool looksLikeEps(const QByteArray& data)
{
    // Plain PostScript starts with "%!PS"; the four bytes C5 D0 D3 C6 open the binary form, which
    // wraps the PostScript together with a preview.
    return data.startsWith("%!PS") || data.startsWith("\xC5\xD0\xD3\xC6");
}

bool isPictExtension(const QString& extension)
{
    const QString e = extension.toLower();
    return e == QLatin1String("pict") || e == QLatin1String("pct") || e == QLatin1String("pic");
}

// An empty list means nothing could decode the data. PICT is chosen by extension alone, PDF and
// EPS by signature, and a failure in one of these branches is final: the bitmap decoders are not
// tried after it.
QList<ImageRepPtr> repsFromData(const QByteArray& data, const QString& extension)
{
    QList<ImageRepPtr> reps;
    if (data.isEmpty()) return reps;
    if (isPictExtension(extension)) {
        if (auto rep = PictImageRep::imageRepWithData(data)) reps.append(rep);
        return reps;
    }
    if (data.startsWith("%PDF")) {
        if (auto rep = PdfImageRep::imageRepWithData(data)) reps.append(rep);
        return reps;
    }
    if (looksLikeEps(data)) {
        if (auto rep = EpsImageRep::imageRepWithData(data)) reps.append(rep);
        return reps;
    }
    reps = BitmapImageRep::imageRepsWithData(data);
    // Some PDF files carry other bytes before their signature. They are tried only after the
    // bitmap decoders refuse, so a bitmap that merely contains "%PDF-" near its start stays a
    // bitmap.
    if (reps.isEmpty() && data.left(1024).contains("%PDF-")) {
        if (auto rep = PdfImageRep::imageRepWithData(data)) reps.append(rep);
    }
    return reps;
}

// The first rep sets the image's size, even if a later one has more pixels. An icon whose first
// picture is 16 × 16 stays 16 × 16 in size while its largest picture is used for drawing.
ImagePtr imageWithReps(const QList<ImageRepPtr>& reps, bool cachedSeparately)
{
    if (reps.isEmpty()) return nullptr;
    ImagePtr image = Image::create(reps.first()->size());
    image->addRepresentations(reps);
    image->setCacheSeparately(cachedSeparately);
    return image;
}

// --- Ghostscript --------------------------------------------------------------------

// Our conversion folders are named "zaro-eps-<process id>-…", so a later
// process can tell which ones a process that no longer runs left behind.
const QString kEpsFolderPrefix = QStringLiteral("zaro-eps-");
// Ghostscript gets this long to convert one picture.
constexpr int kGhostscriptMilliseconds = 60000;
// What Ghostscript prints is kept only this far, for the log.
constexpr qsizetype kKeptGhostscriptOutput = 4096;
// The PDF form of one EPS picture is read up to this size.
constexpr qint64 kMaxEpsPdfBytes = qint64(256) << 20;

// Signal 0 sends nothing and only asks whether the process exists; EPERM means it does, under
// another user. The check for a positive number matters because kill takes 0 and negative numbers
// as process groups.
bool isRunningProcess(pid_t pid)
{
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// Returns the PDF, or empty data after logging the reason. The calling thread is blocked
// throughout, which can be more than a minute. Each call works in a folder of its own, which
// QTemporaryDir deletes on every way out.
QByteArray convertEpsWithGhostscript(const QByteArray& eps)
{
    static std::once_flag staleFoldersRemoved;
    std::call_once(staleFoldersRemoved, [] { removeStaleConversionFolders(); });

    const QString gs = QStandardPaths::findExecutable(QStringLiteral("gs"));
    if (gs.isEmpty()) {
        platform::log(
            QStringLiteral("Can't convert EPS to PDF: Ghostscript (gs) is not installed"));
        return QByteArray();
    }
    QTemporaryDir dir(QDir::tempPath() + QLatin1Char('/') + kEpsFolderPrefix +
                      QString::number(::getpid()) + QStringLiteral("-XXXXXX"));
    // Ghostscript's -dSAFER still lets it read, list, write and delete
    // anything in its temporary folder, so it gets an empty one of its own.
    const QString privateTemp = dir.filePath(QStringLiteral("tmp"));
    if (!dir.isValid() || !QDir().mkdir(privateTemp)) {
        platform::log(QStringLiteral("Can't convert EPS to PDF: no temporary folder"));
        return QByteArray();
    }
    const QString input = dir.filePath(QStringLiteral("picture.eps"));
    const QString output = dir.filePath(QStringLiteral("picture.pdf"));
    QFile in(input);
    if (!in.open(QIODevice::WriteOnly) || in.write(eps) != eps.size()) {
        platform::log(QStringLiteral("Can't convert EPS to PDF: %1").arg(in.errorString()));
        return QByteArray();
    }
    // Closing writes out what is still buffered; without it Ghostscript could read a picture with
    // its end missing.
    in.close();

    // A copy of this program's environment, so the changes below reach only the converter.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), privateTemp);
    environment.insert(QStringLiteral("TEMP"), privateTemp);
    environment.remove(QStringLiteral("GS_OPTIONS")); // could turn -dSAFER off
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(privateTemp);
    // With output and errors in one channel a single readAll empties both, and neither pipe can
    // fill up and stall the converter.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Taken before the process is started, so the child can compare it with the parent it finds.
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        // Its own process group, so that a time-out ends whatever it started,
        // and killed when the thread that started it (which waits for it)
        // dies, so that no converter outlives a killed program.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before the death signal was set, that signal will never come; by then
        // the child has another parent, so the numbers differ and it ends itself. _exit leaves out
        // the exit handlers copied from the parent.
        if (::getppid() != parent) ::_exit(127);
    });
    // -dBATCH and -dNOPAUSE make Ghostscript finish after the file without waiting for a key.
    // -dEPSCrop makes the page as large as the bounding box, which initPDFImageRep relies on when
    // no PDF support is installed.
    process.start(gs, {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                       QStringLiteral("-dNOPAUSE"), QStringLiteral("-dEPSCrop"),
                       QStringLiteral("-sDEVICE=pdfwrite"),
                       QStringLiteral("-sOutputFile=") + output, QStringLiteral("-f"), input});
    if (!process.waitForStarted(10000)) {
        platform::log(QStringLiteral("Can't convert EPS to PDF: %1").arg(process.errorString()));
        return QByteArray();
    }
    // Noted now, because QProcess forgets the number once the process has ended. It can already be
    // 0 for a converter that finished at once.
    const qint64 child = process.processId();
    // What it prints is read as it comes and kept only in part: a picture
    // can print for ever.
    QByteArray printed;
    // Always reads everything waiting, so the pipe keeps moving, but stores only up to the limit:
    // with 4000 bytes kept, a chunk of 500 adds 96.
    auto keep = [&] {
        const QByteArray chunk = process.readAll();
        if (printed.size() < kKeptGhostscriptOutput)
            printed += chunk.left(kKeptGhostscriptOutput - printed.size());
    };
    QElapsedTimer timer;
    timer.start();
    while (process.state() != QProcess::NotRunning) {
        const qint64 left = kGhostscriptMilliseconds - timer.elapsed();
        if (left <= 0) {
            // The negative number addresses the whole group the child made for itself. Without the
            // check a child of 0 would send the signal to this program's own group.
            if (child > 0) ::kill(-pid_t(child), SIGKILL);
            process.kill();
            process.waitForFinished(5000);
            platform::log(QStringLiteral("Can't convert EPS to PDF: Ghostscript took too long"));
            return QByteArray();
        }
        // Waits at most a second at a time, or less near the limit, and returns early when output
        // arrives. The wait also lets QProcess notice the end of the process without an event
        // loop.
        process.waitForReadyRead(int(std::min<qint64>(left, 1000)));
        keep();
    }
    // Picks up what was printed between the last read and the end of the process, often the very
    // error message the log needs.
    keep();
    // The exit code means something only after a normal exit, so a crash is tested for first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        platform::log(QStringLiteral("Can't convert EPS to PDF: Ghostscript failed (%1): %2")
                          .arg(process.exitCode())
                          .arg(QString::fromLocal8Bit(printed.left(500)).trimmed()));
        return QByteArray();
    }
    // Exit code 0 alone is not taken as success: the result must also be readable within the size
    // limit and start with the PDF signature.
    QString error;
    const std::optional<QByteArray> pdf =
        platform::readRegularFile(output, kMaxEpsPdfBytes, &error);
    if (!pdf) {
        platform::log(QStringLiteral("Can't convert EPS to PDF: Ghostscript wrote nothing usable"));
        return QByteArray();
    }
    if (!pdf->startsWith("%PDF")) {
        platform::log(QStringLiteral("Can't convert EPS to PDF: Ghostscript wrote no PDF"));
        return QByteArray();
    }
    return *pdf;
}

// --- Name registry ----------------------------------------------------------------

QMutex& registryMutex()
{
    // Made on first use, so the registry also works when a static initialiser in another file
    // names an image.
    static QMutex mutex;
    return mutex;
}

// Use only with registryMutex held. The entries own their images, so a named image stays alive
// until its name is changed or cleared, even if nobody else holds it.
QHash<QString, ImagePtr>& registry()
{
    static QHash<QString, ImagePtr> names;
    return names;
}

} // namespace

// --- Decoding bounds --------------------------------------------------------------

void prepareImageDecoding()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Qt takes 0 as no limit at all. Only a positive, lower limit is raised, so a larger or
        // unlimited setting made elsewhere stays. The limit applies to every QImageReader in the
        // process.
        const int current = QImageReader::allocationLimit();
        if (current > 0 && current < kImageDecodeLimitMB)
            QImageReader::setAllocationLimit(kImageDecodeLimitMB);
    });
}

// Asks only for the size in the header, before any pixels are decoded, and logs a refusal. A
// reader that can't tell its size passes; the allocation limit then has to hold the decoder back.
bool isDecodableSize(QImageReader& reader, const QString& what)
{
    const QSize size = reader.size();
    if (!size.isValid()) return true;
    // Widened before multiplying: 60000 × 60000 is 3.6 thousand million, more than an int holds.
    const qint64 pixels = qint64(size.width()) * size.height();
    const QByteArray format = reader.format();
    // The JPEG decoder can shrink while it decodes, so with a scaled size set the full picture is
    // never in memory. Such pictures may have 16 times the pixels, which is four times as many
    // each way.
    const bool shrinksWhileDecoding =
        reader.scaledSize().isValid() && (format == "jpeg" || format == "jpg");
    const qint64 bound = shrinksWhileDecoding ? kMaxDecodedPixels * 16 : kMaxDecodedPixels;
    if (pixels <= bound) return true;
    platform::log(QStringLiteral("Won't decode %1: %2 × %3 pixels are more than %4 million")
                      .arg(what)
                      .arg(size.width())
                      .arg(size.height())
                      .arg(bound / 1000000));
    return false;
}

// --- Compositing ------------------------------------------------------------------

QPainter::CompositionMode compositionModeForOperation(int operation)
{
    // Any value without a case of its own, CompositeSourceOver among them, draws as source-over.
    switch (operation) {
    case CompositeClear:
        return QPainter::CompositionMode_Clear;
    case CompositeCopy:
        return QPainter::CompositionMode_Source;
    case CompositeSourceIn:
        return QPainter::CompositionMode_SourceIn;
    case CompositeSourceOut:
        return QPainter::CompositionMode_SourceOut;
    case CompositeSourceAtop:
        return QPainter::CompositionMode_SourceAtop;
    case CompositeDestinationOver:
        return QPainter::CompositionMode_DestinationOver;
    case CompositeDestinationIn:
        return QPainter::CompositionMode_DestinationIn;
    case CompositeDestinationOut:
        return QPainter::CompositionMode_DestinationOut;
    case CompositeDestinationAtop:
        return QPainter::CompositionMode_DestinationAtop;
    case CompositeXOR:
        return QPainter::CompositionMode_Xor;
    // Qt has no mode that adds darkness; Darken, which keeps the darker value of each channel, is
    // the nearest.
    case CompositePlusDarker:
        return QPainter::CompositionMode_Darken;
    case CompositePlusLighter:
        return QPainter::CompositionMode_Plus;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

// --- GraphicsContext ----------------------------------------------------------------

GraphicsContext::GraphicsContext(QPainter* painter)
    : GraphicsContext(painter, painter && painter->device() &&
                                   (painter->device()->devType() == QInternal::Widget ||
                                    painter->device()->devType() == QInternal::OpenGL))
{
}

// The painter is borrowed and must outlive the context; a null one is allowed, and the methods
// then only keep their own state. The other constructor works out drawsToScreen from the painter's
// device, while callers that paint into an image pass false.
GraphicsContext::GraphicsContext(QPainter* painter, bool drawsToScreen)
    : m_painter(painter), m_drawsToScreen(drawsToScreen)
{
    // Starts in step with the painter: one without smooth scaling is recorded as no interpolation,
    // otherwise the member keeps its default.
    if (m_painter && !m_painter->testRenderHint(QPainter::SmoothPixmapTransform))
        m_interpolation = ImageInterpolationNone;
}

bool GraphicsContext::shouldAntialias() const
{
    return m_painter && m_painter->testRenderHint(QPainter::Antialiasing);
}

void GraphicsContext::setShouldAntialias(bool antialias)
{
    if (m_painter) m_painter->setRenderHint(QPainter::Antialiasing, antialias);
}

// The painter knows only smooth or not smooth. The exact level is kept here and handed to a rep's
// render, where high quality has a path of its own.
void GraphicsContext::setImageInterpolation(int interpolation)
{
    m_interpolation = interpolation;
    if (m_painter)
        m_painter->setRenderHint(QPainter::SmoothPixmapTransform,
                                 interpolation != ImageInterpolationNone);
}

// Interpolation and shadow are unknown to QPainter, so they go on a stack of their own that must
// stay as deep as the painter's. Pair each call with restoreGraphicsState, not with the painter's
// own restore.
void GraphicsContext::saveGraphicsState()
{
    if (m_painter) m_painter->save();
    m_saved.push_back(State{m_interpolation, m_shadow});
}

void GraphicsContext::restoreGraphicsState()
{
    // A restore without a matching save does nothing, which also keeps the painter from undoing a
    // state that was saved outside this context.
    if (m_saved.empty()) return;
    if (m_painter) m_painter->restore();
    m_interpolation = m_saved.back().interpolation;
    m_shadow = m_saved.back().shadow;
    m_saved.pop_back();
}

// --- ImageRep -------------------------------------------------------------------------

ImageRep::~ImageRep() = default;

// Shared entry to drawing for all kinds of reps: it checks the arguments and deals with the
// shadow, and the subclass's render does the painting. The source is in fractions of the picture,
// and the result tells whether anything was drawn.
bool ImageRep::drawInRect(GraphicsContext& context, const QRectF& rect, const QRectF& source) const
{
    QPainter* painter = context.painter();
    if (!painter || rect.isEmpty() || source.isEmpty()) return false;
    if (!context.shadow()) return render(*painter, rect, source, context.imageInterpolation());

    // Render into a device-sized layer first, so the shadow follows the
    // picture's alpha, not its rectangle.
    const QTransform transform = painter->worldTransform();
    // The area of the device that rect covers, rounded outwards to whole pixels so that edges
    // falling between pixels are not cut off.
    const QRect pixels = transform.mapRect(rect).toAlignedRect();
    // A layer of this size is not made; the picture is then drawn directly, without its shadow.
    if (pixels.isEmpty() || pixels.width() > kMaxRenderSide || pixels.height() > kMaxRenderSide)
        return render(*painter, rect, source, context.imageInterpolation());
    QImage layer(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull()) return false;
    layer.fill(Qt::transparent);
    bool drawn = false;
    {
        // The inner block ends this painter before the layer is read. A new painter starts with
        // default hints, so antialiasing and smoothing are copied over for the layer to look like
        // a direct drawing.
        QPainter layerPainter(&layer);
        layerPainter.setRenderHints(painter->renderHints());
        // First the painter's own transform, then a shift that brings the covered area to the
        // layer's corner: if rect lands at (30, 40) on the device, that point becomes (0, 0). The
        // layer is then put back at (30, 40).
        layerPainter.setTransform(transform * QTransform::fromTranslate(-pixels.x(), -pixels.y()));
        drawn = render(layerPainter, rect, source, context.imageInterpolation());
    }
    if (drawn) drawImageWithShadow(*painter, pixels.topLeft(), layer, *context.shadow());
    return drawn;
}

// --- BitmapImageRep ---------------------------------------------------------------------

BitmapImageRep::BitmapImageRep(const QImage& image)
    : ImageRep(QSizeF(image.size())), m_image(image), m_pixels(image.size()),
      m_alpha(image.hasAlphaChannel())
{
}

// What a rep for an undecoded file keeps, held by shared pointer so that copies of the rep profit
// from one decode. A path still set means not tried yet; an empty path with a null image means
// decoding failed. The mutex guards both.
struct BitmapImageRep::Referenced {
    QMutex mutex;
    QString path; // cleared once decoded
    QImage image;
};

// Reads only the header, so many files can be opened cheaply; image() decodes on first need. Gives
// null if Qt can't read the file or its size is refused.
std::shared_ptr<BitmapImageRep> BitmapImageRep::imageRepReferencingFile(const QString& path)
{
    if (path.isEmpty()) return nullptr;
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!reader.canRead()) return nullptr;
    if (!isDecodableSize(reader, QStringLiteral("image file %1").arg(path))) return nullptr;
    const QImage::Format format = reader.imageFormat();
    if (!size.isValid() || format == QImage::Format_Invalid) {
        // The handler cannot tell without decoding: decode now.
        const QImage image = readerImage(reader);
        if (image.isNull()) return nullptr;
        return std::make_shared<BitmapImageRep>(image);
    }
    // Built around a null image, so what the constructor derives from it means nothing; size,
    // pixel count and alpha are each set from the header instead.
    auto rep = std::make_shared<BitmapImageRep>(QImage());
    rep->setSize(QSizeF(size));
    rep->m_pixels = size;
    rep->m_referenced = std::make_shared<Referenced>();
    rep->m_referenced->path = path;
    // A single pixel of the announced format is enough to ask Qt whether that format has alpha.
    rep->m_alpha = QImage(1, 1, format).hasAlphaChannel();
    return rep;
}

// Decodes at once, and only the first picture in the data; imageRepsWithData is the one that reads
// all pages.
std::shared_ptr<BitmapImageRep> BitmapImageRep::imageRepWithData(const QByteArray& data)
{
    if (data.isEmpty()) return nullptr;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!isDecodableSize(reader, QStringLiteral("a picture of %1 bytes").arg(data.size())))
        return nullptr;
    const QImage image = readerImage(reader);
    if (image.isNull()) return nullptr;
    return std::make_shared<BitmapImageRep>(image);
}

// Decodes every page at once for formats with several pictures. A later page that is damaged or
// goes over the budget ends the reading, but the pages before it are still returned; only a
// failure of the first page gives an empty list.
QList<ImageRepPtr> BitmapImageRep::imageRepsWithData(const QByteArray& data)
{
    QList<ImageRepPtr> reps;
    if (data.isEmpty()) return reps;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    const QString what = QStringLiteral("a picture of %1 bytes").arg(data.size());
    // Must be asked before decoding. A count of 0 or less, which Qt gives when it doesn't know,
    // still yields the first picture, because the loop below starts at 1.
    const int count = isMultiPictureFormat(format) ? reader.imageCount() : 1;
    if (!isDecodableSize(reader, what)) return reps;
    QImage image = readerImage(reader);
    if (image.isNull()) return reps;
    // The running total for all pages, held against kMaxDecodedBytes. The first page counts
    // towards it but is itself bounded only by isDecodableSize.
    qint64 decoded = image.sizeInBytes();
    reps.append(std::make_shared<BitmapImageRep>(image));
    auto tooMuch = [&](int read) {
        platform::log(QStringLiteral("Read %1 of the %2 pages of %3: together they would decode to "
                                     "more than %4 MB")
                          .arg(read)
                          .arg(count)
                          .arg(what)
                          .arg(kMaxDecodedBytes >> 20));
    };
    for (int i = 1; i < count; ++i) {
        // Pages are counted from 0, so on reaching this number exactly that many reps have been
        // made.
        if (i == kMaxPictures) {
            platform::log(QStringLiteral("Read the first %1 of the %2 pages of %3")
                              .arg(kMaxPictures)
                              .arg(count)
                              .arg(what));
            break;
        }
        // A reader of its own for each page: Qt's TIFF reader cannot go on
        // from where the previous page left the data.
        buffer.seek(0);
        QImageReader page(&buffer, format);
        if (!page.jumpToImage(i) || !isDecodableSize(page, what)) break;
        // What the page will take, judged before decoding it.
        const QSize size = page.size();
        const QImage::Format pageFormat = page.imageFormat();
        // An unknown format is reckoned at 32 bits a pixel. A one-pixel image gives the depth of a
        // known one.
        const int depth =
            pageFormat == QImage::Format_Invalid ? 32 : QImage(1, 1, pageFormat).depth();
        // A page of 1000 × 2000 at 32 bits is expected to take 8,000,000 bytes. A page without a
        // known size counts as 0 here and is caught by the check after decoding.
        const qint64 expected =
            size.isValid() ? qint64(size.width()) * size.height() * depth / 8 : 0;
        if (decoded + expected > kMaxDecodedBytes) {
            tooMuch(i);
            break;
        }
        image = readerImage(page);
        if (image.isNull()) break;
        decoded += image.sizeInBytes();
        // The true size can exceed the estimate, through row padding or a header that told too
        // little, so it is checked again before the page is kept.
        if (decoded > kMaxDecodedBytes) {
            tooMuch(i);
            break;
        }
        reps.append(std::make_shared<BitmapImageRep>(image));
    }
    return reps;
}

// For a referenced file the first call decodes while holding the lock, and other threads wait and
// then get the same picture. A null image means the decode failed.
QImage BitmapImageRep::image() const
{
    if (!m_referenced) return m_image;
    QMutexLocker lock(&m_referenced->mutex);
    if (!m_referenced->path.isEmpty()) {
        QImageReader reader(m_referenced->path);
        // The file may have changed since its header was read.
        if (isDecodableSize(reader, QStringLiteral("image file %1").arg(m_referenced->path)))
            m_referenced->image = readerImage(reader);
        if (m_referenced->image.isNull())
            platform::log(QStringLiteral("Couldn't decode image file %1: %2")
                              .arg(m_referenced->path, reader.errorString()));
        // Cleared after a failure too, so a damaged file is decoded and logged once and not again
        // on every drawing.
        m_referenced->path.clear();
    }
    return m_referenced->image;
}

int BitmapImageRep::pixelsWide() const
{
    // For a referenced file this comes from the header, so comparing reps by size does not decode
    // them.
    return m_pixels.width();
}

int BitmapImageRep::pixelsHigh() const
{
    return m_pixels.height();
}

bool BitmapImageRep::hasAlpha() const
{
    return m_alpha;
}

ImageRepPtr BitmapImageRep::copy() const
{
    // Cheap even for a large picture: a QImage shares its pixels until one side writes to them.
    return std::make_shared<BitmapImageRep>(*this);
}

// A property that is missing or not a number falls back to a factor of 0.9, which is JPEG quality
// 90, and to LZW. Both conversions set ok, so each is tested right after its own.
QByteArray BitmapImageRep::representationUsingType(int fileType,
                                                   const QVariantMap& properties) const
{
    bool ok = false;
    float factor = properties.value(ImageCompressionFactor).toFloat(&ok);
    if (!ok) factor = 0.9f;
    int compression = properties.value(ImageCompressionMethod).toInt(&ok);
    if (!ok) compression = TIFFCompressionLZW;
    return encodeImage(image(), fileType, factor, compression);
}

QByteArray BitmapImageRep::TIFFRepresentationUsingCompression(int compression, float factor) const
{
    return encodeImage(image(), TIFFFileType, factor, compression);
}

bool BitmapImageRep::render(QPainter& painter, const QRectF& rect, const QRectF& source,
                            int interpolation) const
{
    const QImage picture = image();
    if (picture.isNull()) return false;
    // From fractions to pixels of the decoded picture: (0.5, 0, 0.5, 1) of a 200 × 100 picture is
    // (100, 0, 100, 100). The decoded size is used, since a file may have changed since its header
    // was read.
    const QRectF pixels(source.x() * picture.width(), source.y() * picture.height(),
                        source.width() * picture.width(), source.height() * picture.height());
    // Only for transforms that move or scale. Under rotation or shear the size of the mapped
    // rectangle is that of its bounding box, so a picture scaled to it beforehand would have the
    // wrong size.
    if (interpolation == ImageInterpolationHigh &&
        painter.worldTransform().type() <= QTransform::TxScale) {
        // Area averaging where the picture shrinks: sharper than bilinear.
        const QSize target = painter.worldTransform().mapRect(rect).size().toSize();
        // Both sides must shrink to less than three quarters. A part 400 pixels wide is averaged
        // for a target of 250 but not for one of 320, where the painter's own scaling will do.
        if (target.width() > 0 && target.height() > 0 && target.width() < pixels.width() * 0.75 &&
            target.height() < pixels.height() * 0.75) {
            // Copying works on whole pixels, so a source with fractions is rounded outwards here,
            // while the direct path below keeps the fractions.
            const QImage part =
                picture.copy(pixels.toAlignedRect())
                    .scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            painter.drawImage(rect, part);
            return true;
        }
    }
    painter.drawImage(rect, picture, pixels);
    return true;
}

// --- CachedImageRep ---------------------------------------------------------------------

CachedImageRep::CachedImageRep(const QImage& image, const QSizeF& size)
    : ImageRep(size), m_image(image)
{
}

ImageRepPtr CachedImageRep::copy() const
{
    return std::make_shared<CachedImageRep>(*this);
}

// The level of interpolation is ignored; the painter's smoothing hint alone decides. The rep's
// size is given apart from its pixels, so the source is scaled by the image's own width and
// height.
bool CachedImageRep::render(QPainter& painter, const QRectF& rect, const QRectF& source, int) const
{
    if (m_image.isNull()) return false;
    const QRectF pixels(source.x() * m_image.width(), source.y() * m_image.height(),
                        source.width() * m_image.width(), source.height() * m_image.height());
    painter.drawImage(rect, m_image, pixels);
    return true;
}

// --- PDF --------------------------------------------------------------------------------

void setPdfPagesOpener(PdfPagesOpener opener)
{
    g_pdfPagesOpener.store(opener);
}

PdfPagesOpener pdfPagesOpener()
{
    return g_pdfPagesOpener.load();
}

// A result that isn't null has at least one page, so callers may ask for page 0 without a check.
// The opener is read once, so the pointer tested is the pointer called.
std::shared_ptr<PdfPages> openPdfPages(const QByteArray& data)
{
    const PdfPagesOpener opener = pdfPagesOpener();
    if (!opener) {
        platform::log(QStringLiteral("Can't open a PDF picture: no PDF support is installed"));
        return nullptr;
    }
    std::shared_ptr<PdfPages> pages = opener(data);
    if (!pages || pages->pageCount() < 1) {
        platform::log(QStringLiteral("Can't open a PDF picture of %1 bytes").arg(data.size()));
        return nullptr;
    }
    return pages;
}

// The open document, shared by copies of a rep. No pages and failed unset means not opened yet;
// failed stops a document that can't be opened from being tried again on each drawing.
struct PdfImageRep::Document {
    QMutex mutex;
    std::shared_ptr<PdfPages> pages;
    bool failed = false;
};

// Does not open the data; pages() does that on first need. This lets an EPS rep keep its PDF form
// even when no PDF support is installed. The page count is never less than 1, so page 0 is always
// a valid choice.
PdfImageRep::PdfImageRep(const QByteArray& data, const QRectF& bounds, int pageCount)
    : ImageRep(bounds.size()), m_data(data), m_bounds(bounds), m_pageCount(qMax(1, pageCount)),
      m_document(std::make_shared<Document>())
{
}

std::shared_ptr<PdfImageRep> PdfImageRep::imageRepWithData(const QByteArray& data)
{
    if (data.isEmpty()) return nullptr;
    std::shared_ptr<PdfPages> pages = openPdfPages(data);
    if (!pages) return nullptr;
    const QSizeF size = pages->pageSize(0);
    if (size.isEmpty()) {
        platform::log(QStringLiteral("Can't open a PDF picture: its first page has no size"));
        return nullptr;
    }
    auto rep = std::make_shared<PdfImageRep>(data, QRectF(QPointF(0, 0), size), pages->pageCount());
    // Hands over the document opened for measuring, so the first drawing doesn't open the data a
    // second time.
    rep->m_document->pages = pages;
    return rep;
}

// Pages count from 0. Everything is checked before anything is changed, so after a failure the
// page, bounds and size are still those of the old page. The choice belongs to this rep, while the
// open document may be shared with copies.
bool PdfImageRep::setCurrentPage(int page)
{
    if (page < 0 || page >= m_pageCount) return false;
    const std::shared_ptr<PdfPages> document = pages();
    if (!document) return false;
    const QSizeF size = document->pageSize(page);
    if (size.isEmpty()) return false;
    m_currentPage = page;
    m_bounds = QRectF(QPointF(0, 0), size);
    setSize(size);
    return true;
}

ImageRepPtr PdfImageRep::copy() const
{
    return std::make_shared<PdfImageRep>(*this);
}

// The lock is held while opening, so two threads that draw copies of one rep don't both open the
// document. The shared pointer returned keeps the pages alive after the lock is released.
std::shared_ptr<PdfPages> PdfImageRep::pages() const
{
    QMutexLocker lock(&m_document->mutex);
    if (!m_document->pages && !m_document->failed) {
        m_document->pages = openPdfPages(m_data);
        m_document->failed = !m_document->pages;
    }
    return m_document->pages;
}

bool PdfImageRep::render(QPainter& painter, const QRectF& rect, const QRectF& source, int) const
{
    const std::shared_ptr<PdfPages> document = pages();
    if (!document) return false;
    // The whole page at the resolution the target needs.
    const QSizeF device = painter.worldTransform().mapRect(rect).size();
    // A quarter of the page's width (0.25) drawn over 100 device pixels needs the page 400 pixels
    // wide. The division is sound because drawInRect has turned away empty sources.
    const int width = qCeil(device.width() / source.width());
    const int height = qCeil(device.height() / source.height());
    // A small part at high zoom can ask for a page beyond the limit. Nothing is drawn then, and
    // the caller gets false.
    if (width <= 0 || height <= 0 || width > kMaxRenderSide || height > kMaxRenderSide)
        return false;
    const QImage page = document->renderPage(m_currentPage, QSize(width, height));
    if (page.isNull()) return false;
    // Uses the size of the page as it was actually drawn, in case it differs from the size asked
    // for.
    const QRectF pixels(source.x() * page.width(), source.y() * page.height(),
                        source.width() * page.width(), source.height() * page.height());
    painter.drawImage(rect, page, pixels);
    return true;
}

// --- EPS ----------------------------------------------------------------------------------

struct EpsImageRep::PdfForm {
    // Guards pdf and is held for the whole conversion. Since pdf stays null after a failure, the
    // next drawing starts another attempt.
    QMutex mutex;
    std::shared_ptr<PdfImageRep> pdf;
};

EpsImageRep::EpsImageRep(const QByteArray& data, const QRectF& boundingBox)
    : ImageRep(boundingBox.size()), m_data(data), m_boundingBox(boundingBox),
      m_form(std::make_shared<PdfForm>())
{
}

// Only unwraps the data and looks for a bounding box; the PostScript is not run until the rep is
// first drawn.
std::shared_ptr<EpsImageRep> EpsImageRep::imageRepWithData(const QByteArray& data)
{
    QByteArray postScript = data;
    if (data.startsWith("\xC5\xD0\xD3\xC6")) {
        if (data.size() < 12) return nullptr;
        // In the binary form bytes 4 to 7 give the offset and bytes 8 to 11 the length of the
        // PostScript part, both little-endian.
        const quint32 offset = qFromLittleEndian<quint32>(data.constData() + 4);
        const quint32 length = qFromLittleEndian<quint32>(data.constData() + 8);
        // Written as a subtraction because offset plus length can wrap around in 32 bits and then
        // look small enough. The first test keeps the subtraction itself from going below zero.
        if (offset > quint32(data.size()) || length > quint32(data.size()) - offset) return nullptr;
        postScript = data.mid(offset, length);
    }
    if (!postScript.startsWith("%!PS")) return nullptr;
    // The comments sit in the header, or at the end after "(atend)".
    static const QRegularExpression box(
        QStringLiteral("^%%(HiRes)?BoundingBox:[ \\t]*(-?[0-9.]+)[ \\t]+(-?[0-9.]+)[ "
                       "\\t]+(-?[0-9.]+)[ \\t]+(-?[0-9.]+)"),
        QRegularExpression::MultilineOption);
    const QString text = QString::fromLatin1(postScript);
    QRectF found;
    bool hiRes = false;
    // The last usable box wins, except that a plain one never replaces a high-resolution one. With
    // "%%BoundingBox: 0 0 100 50" and "%%HiResBoundingBox: 0 0 99.6 49.8" the result is 99.6 ×
    // 49.8 in either order. "(atend)" has no numbers and so never matches.
    for (auto it = box.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const bool isHiRes = !m.captured(1).isEmpty();
        if (hiRes && !isHiRes) continue;
        const double llx = m.captured(2).toDouble(), lly = m.captured(3).toDouble();
        const double urx = m.captured(4).toDouble(), ury = m.captured(5).toDouble();
        // Passes over empty and reversed boxes, so a usable one elsewhere in the file still
        // counts.
        if (urx > llx && ury > lly) {
            found = QRectF(llx, lly, urx - llx, ury - lly);
            hiRes = isHiRes;
        }
    }
    // Without a box the picture has no size, so it is refused rather than given a guessed one.
    if (found.isEmpty()) return nullptr;
    // Keeps the data as it came, wrapper included; that is also what Ghostscript gets.
    return std::make_shared<EpsImageRep>(data, found);
}

ImageRepPtr EpsImageRep::copy() const
{
    return std::make_shared<EpsImageRep>(*this);
}

// The first drawing may wait for Ghostscript; later ones use the PDF form already made.
bool EpsImageRep::render(QPainter& painter, const QRectF& rect, const QRectF& source,
                         int interpolation) const
{
    const std::shared_ptr<PdfImageRep> pdf = initPDFImageRep(*this);
    if (!pdf) return false;
    // A fresh context without the caller's shadow, which ImageRep::drawInRect has dealt with
    // before calling render; passing it on would draw the shadow twice.
    GraphicsContext context(&painter, false);
    context.setImageInterpolation(interpolation);
    return pdf->drawInRect(context, rect, source);
}

// Reports the PDF form only if there is one and never starts a conversion; initPDFImageRep does.
// It still waits if another thread is converting, because both take the same lock.
std::shared_ptr<PdfImageRep> PDFImageRep(const EpsImageRep& self)
{
    QMutexLocker lock(&self.m_form->mutex);
    return self.m_form->pdf;
}

// The lock covers the whole conversion, so a second thread asking meanwhile waits and gets the
// same result instead of starting Ghostscript again. Gives null if the conversion fails or the PDF
// can't be opened.
std::shared_ptr<PdfImageRep> initPDFImageRep(const EpsImageRep& self)
{
    QMutexLocker lock(&self.m_form->mutex);
    if (self.m_form->pdf) return self.m_form->pdf;
    const QByteArray pdf = convertEpsWithGhostscript(self.m_data);
    if (pdf.isEmpty()) return nullptr;
    // The PDF form's own page box when PDF support is installed, else the
    // bounding box Ghostscript cropped to.
    if (pdfPagesOpener()) {
        self.m_form->pdf = PdfImageRep::imageRepWithData(pdf);
    } else {
        // The box moves to the origin, as cropping does to the page: "10 20 110 70" becomes 100 ×
        // 50 at (0, 0).
        self.m_form->pdf =
            std::make_shared<PdfImageRep>(pdf, QRectF(QPointF(0, 0), self.m_boundingBox.size()));
    }
    return self.m_form->pdf;
}

// Runs once in a process, before its first conversion. Folders of running processes, this one
// included, are left alone.
void removeStaleConversionFolders()
{
    const QDir temp(QDir::tempPath());
    const QStringList names =
        temp.entryList({kEpsFolderPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden);
    for (const QString& name : names) {
        // "zaro-eps-<pid>-<random>": only folders of ours whose process is
        // gone.
        const QStringList parts = name.mid(kEpsFolderPrefix.size()).split(QLatin1Char('-'));
        bool ok = false;
        // "zaro-eps-1234-Ab3xYz" leaves "1234-Ab3xYz", two parts with the number 1234. With any
        // other number of parts, or a first part that is no number, ok stays false and the folder
        // is passed over.
        const qlonglong pid = parts.size() == 2 ? parts.first().toLongLong(&ok) : 0;
        if (!ok || isRunningProcess(pid_t(pid))) continue;
        const QString folder = temp.filePath(name);
        struct stat st;
        const QByteArray native = QFile::encodeName(folder);
        // lstat does not follow links, so a link with a fitting name is not taken for a folder.
        // Folders of other users are left to them.
        if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        if (QDir(folder).removeRecursively())
            platform::log(QStringLiteral("Removed the leftover conversion folder %1").arg(folder));
    }
}

// Empty until the EPS has been converted, for instance by being drawn; asking for the data does
// not start Ghostscript.
QByteArray PDFRepresentation(const EpsImageRep& self)
{
    const std::shared_ptr<PdfImageRep> pdf = PDFImageRep(self);
    return pdf ? pdf->PDFRepresentation() : QByteArray();
}

// --- PICT -----------------------------------------------------------------------------------

std::shared_ptr<PictImageRep> PictImageRep::imageRepWithData(const QByteArray& data)
{
    // A picture: size (2 bytes), frame (top, left, bottom, right), then the
    // version opcode 0x1101 (version 1) or 0x0011 (version 2). Files carry
    // a 512-byte header before it.
    auto frameAt = [&data](qsizetype start, bool requireVersion, QRectF* frame) {
        // Twelve bytes hold the size, the four sides of the frame and the version opcode. All
        // these numbers are big-endian, and the frame's sides are signed.
        if (data.size() < start + 12) return false;
        const char* d = data.constData() + start;
        const quint16 version = qFromBigEndian<quint16>(d + 10);
        if (requireVersion && version != 0x1101 && version != 0x0011) return false;
        const qint16 top = qFromBigEndian<qint16>(d + 2), left = qFromBigEndian<qint16>(d + 4);
        const qint16 bottom = qFromBigEndian<qint16>(d + 6), right = qFromBigEndian<qint16>(d + 8);
        if (right <= left || bottom <= top) return false;
        *frame = QRectF(left, top, right - left, bottom - top);
        return true;
    };
    // The order matters. A version opcode is looked for at the start and then behind the file
    // header; only after that is a bare frame at the start accepted, since header bytes could pass
    // for a frame by chance.
    QRectF frame;
    if (frameAt(0, true, &frame) || frameAt(512, true, &frame) || frameAt(0, false, &frame))
        return std::make_shared<PictImageRep>(data, frame);
    return nullptr;
}

PictImageRep::PictImageRep(const QByteArray& data, const QRectF& frame)
    : ImageRep(frame.size()), m_data(data), m_frame(frame)
{
}

ImageRepPtr PictImageRep::copy() const
{
    return std::make_shared<PictImageRep>(*this);
}

bool PictImageRep::render(QPainter&, const QRectF&, const QRectF&, int) const
{
    // PICT data is carried along with its size but not drawn. The false result makes
    // Image::TIFFRepresentationUsingCompression return empty data instead of a blank picture.
    return false;
}

// --- Image ------------------------------------------------------------------------------------

ImagePtr Image::create(const QSizeF& size)
{
    // Images must be owned by a shared pointer from the start, because setName calls
    // shared_from_this.
    return ImagePtr(new Image(size));
}

Image::~Image() = default;

// Copies each rep and the drawing settings but not the name: a name in the registry stands for one
// image only.
ImagePtr Image::copy() const
{
    ImagePtr image = create(m_size);
    for (const ImageRepPtr& rep : m_reps)
        image->m_reps.append(rep->copy());
    image->m_scalesWhenResized = m_scalesWhenResized;
    image->m_cacheSeparately = m_cacheSeparately;
    image->m_flipped = m_flipped;
    image->m_backgroundColor = m_backgroundColor;
    return image;
}

void Image::addRepresentation(const ImageRepPtr& rep)
{
    // Null reps are dropped here, so loops over the reps can use each one without a check.
    if (rep) m_reps.append(rep);
}

void Image::addRepresentations(const QList<ImageRepPtr>& reps)
{
    for (const ImageRepPtr& rep : reps)
        addRepresentation(rep);
}

void Image::removeRepresentation(const ImageRepPtr& rep)
{
    m_reps.removeOne(rep);
}

// Gives false and changes nothing when another image has the name; an empty name takes the image
// out of the registry. Locals are destroyed in reverse order, so self may drop the last reference
// while the mutex is still locked, and the destructor must therefore not use the registry.
bool Image::setName(const QString& name)
{
    QMutexLocker lock(&registryMutex());
    QHash<QString, ImagePtr>& names = registry();
    if (!name.isEmpty()) {
        const auto it = names.constFind(name);
        if (it != names.constEnd() && it.value().get() != this) return false;
    }
    ImagePtr self = shared_from_this(); // keeps this alive while the old entry goes
    if (!m_name.isEmpty()) names.remove(m_name);
    m_name = name.isEmpty() ? QString() : name;
    if (!m_name.isEmpty()) names.insert(m_name, self);
    return true;
}

ImagePtr Image::registeredImageNamed(const QString& name)
{
    if (name.isEmpty()) return nullptr;
    QMutexLocker lock(&registryMutex());
    // The shared pointer is copied under the lock, so the image survives even if another thread
    // clears its name right afterwards. An unknown name gives null.
    return registry().value(name);
}

// Prefers the rep with the most pixels among bitmaps and cached pictures: of icon sizes 16, 32 and
// 128 it takes 128. Only without any of these does it turn to PDF, then EPS, then PICT. Referenced
// files are not decoded for the comparison.
ImageRepPtr Image::bestRepresentationForDevice() const
{
    ImageRepPtr best;
    qint64 bestPixels = -1;
    for (const ImageRepPtr& rep : m_reps) {
        if (!isBitmapLike(rep.get())) continue;
        const qint64 pixels = qint64(rep->pixelsWide()) * rep->pixelsHigh();
        // With equal counts the later rep wins. Starting at -1 lets even a rep of 0 pixels be
        // chosen over none.
        if (pixels >= bestPixels) {
            best = rep;
            bestPixels = pixels;
        }
    }
    if (best) return best;
    if (auto rep = imageRepOfClass<PdfImageRep>(*this)) return rep;
    if (auto rep = imageRepOfClass<EpsImageRep>(*this)) return rep;
    if (auto rep = imageRepOfClass<PictImageRep>(*this)) return rep;
    return m_reps.isEmpty() ? nullptr : m_reps.last();
}

void Image::drawInRect(GraphicsContext& context, const QRectF& rect, const QRectF& fromRect,
                       int operation, float fraction) const
{
    QPainter* painter = context.painter();
    const ImageRepPtr rep = bestRepresentationForDevice();
    if (!painter || !rep || rect.isEmpty() || m_size.isEmpty()) return;
    QRectF target = rect;
    QRectF unit = kWholeUnit;
    if (!fromRect.isEmpty()) {
        // Only the part of fromRect inside the image is drawn, into the
        // matching part of rect.
        const QRectF whole(QPointF(0, 0), m_size);
        const QRectF part = fromRect.intersected(whole);
        if (part.isEmpty()) return;
        // For a 100 × 100 image, fromRect (50, 0, 100, 100) and rect (0, 0, 200, 200), part is
        // (50, 0, 50, 100) and both scales are 2. The target becomes (0, 0, 100, 200) and the unit
        // source (0.5, 0, 0.5, 1), so the picture isn't stretched over the half that fromRect has
        // outside the image.
        const double sx = rect.width() / fromRect.width(), sy = rect.height() / fromRect.height();
        target = QRectF(rect.x() + (part.x() - fromRect.x()) * sx,
                        rect.y() + (part.y() - fromRect.y()) * sy, part.width() * sx,
                        part.height() * sy);
        unit = QRectF(part.x() / m_size.width(), part.y() / m_size.height(),
                      part.width() / m_size.width(), part.height() / m_size.height());
    }
    // Only composition mode and opacity change, so the painter's own save is enough; interpolation
    // and shadow in the context stay as they are for the rep.
    painter->save();
    painter->setCompositionMode(compositionModeForOperation(operation));
    // Multiplies the opacity already set, so a fraction of 0.5 on a painter at 0.5 gives 0.25.
    painter->setOpacity(painter->opacity() * qBound(0.0, double(fraction), 1.0));
    rep->drawInRect(context, target, unit);
    painter->restore();
}

bool Image::drawRepresentation(GraphicsContext& context, const ImageRepPtr& rep,
                               const QRectF& rect) const
{
    if (!rep || !context.painter()) return false;
    // The background is filled before the rep is tried, so it stays visible even when the result
    // is false.
    if (m_backgroundColor.alpha() > 0) context.painter()->fillRect(rect, m_backgroundColor);
    return rep->drawInRect(context, rect);
}

void Image::compositeToPoint(GraphicsContext& context, const QPointF& point, int operation,
                             float fraction) const
{
    // An empty source rectangle stands for the whole image, which is drawn at its own size.
    drawInRect(context, QRectF(point, m_size), QRectF(), operation, fraction);
}

QByteArray Image::TIFFRepresentation() const
{
    return TIFFRepresentationUsingCompression(TIFFCompressionLZW, 1.0f);
}

// Bitmap and cached reps are encoded with all their own pixels, whatever the image's size. Other
// reps are first drawn into a picture with one pixel for each unit of the image's size.
QByteArray Image::TIFFRepresentationUsingCompression(int compression, float factor) const
{
    const ImageRepPtr rep = bestRepresentationForDevice();
    if (!rep) return QByteArray();
    if (auto bitmap = std::dynamic_pointer_cast<BitmapImageRep>(rep))
        return bitmap->TIFFRepresentationUsingCompression(compression, factor);
    if (auto cached = std::dynamic_pointer_cast<CachedImageRep>(rep))
        return encodeImage(cached->image(), TIFFFileType, factor, compression);
    // Rounded up, so a width of 99.6 gets 100 pixels and the last, partly covered column is kept.
    const int width = qCeil(m_size.width()), height = qCeil(m_size.height());
    if (width <= 0 || height <= 0 || width > kMaxRenderSide || height > kMaxRenderSide)
        return QByteArray();
    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull()) return QByteArray();
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        GraphicsContext context(&painter, false);
        // Nothing drawn means no data, not an empty picture. The block around it ends the painter
        // before the picture is encoded.
        if (!drawRepresentation(context, rep, QRectF(QPointF(0, 0), m_size))) return QByteArray();
    }
    return encodeImage(picture, TIFFFileType, factor, compression);
}

// Paints over whatever rect showed before. How that is done depends on whether the chosen rep can
// leave parts of the rectangle uncovered.
void redrawImage(GraphicsContext& context, const Image& source, const QRectF& rect)
{
    QPainter* painter = context.painter();
    const ImageRepPtr rep = source.bestRepresentationForDevice();
    if (!painter || !rep) return;
    if (isBitmapLike(rep.get())) {
        if (rep->hasAlpha()) {
            painter->save();
            // Source mode replaces the old pixels even where the background colour is transparent;
            // with normal blending the previous picture would show through.
            painter->setCompositionMode(QPainter::CompositionMode_Source);
            painter->fillRect(rect, source.backgroundColor());
            painter->restore();
            source.drawInRect(context, rect, QRectF(), CompositeSourceOver, 1.0f);
        } else {
            source.drawRepresentation(context, rep, rect);
        }
        return;
    }
    // PDF, EPS and PICT leave unpainted areas, so they get white paper underneath, whatever the
    // image's background colour.
    painter->fillRect(rect, Qt::white);
    rep->drawInRect(context, rect);
}

// --- Representation queries -----------------------------------------------------------------

bool hasAlpha(const Image& self)
{
    for (const ImageRepPtr& rep : self.representations()) {
        if (!isBitmapLike(rep.get()) || rep->hasAlpha()) return true;
    }
    return false;
}

namespace {

// Every rep is of kind T or cached, and at least one is of kind T.
template <class T> bool isOnly(const Image& self)
{
    // Stays false for an image without reps and for one that holds cached reps alone. A PDF rep
    // with a cached one is a PDF image; a PDF rep with a bitmap is neither kind.
    bool found = false;
    for (const ImageRepPtr& rep : self.representations()) {
        if (dynamic_cast<const T*>(rep.get()))
            found = true;
        else if (!dynamic_cast<const CachedImageRep*>(rep.get()))
            return false;
    }
    return found;
}

} // namespace

bool isBitmapImage(const Image& self)
{
    return isOnly<BitmapImageRep>(self);
}

bool isPICTImage(const Image& self)
{
    return isOnly<PictImageRep>(self);
}

bool isEPSImage(const Image& self)
{
    return isOnly<EpsImageRep>(self);
}

// One EPS rep is enough, even beside a bitmap, while a PDF rep must not share the image with
// anything but cached reps. An EPS image therefore passes both this test and isEPSImage.
bool isPDFImage(const Image& self)
{
    return isOnly<PdfImageRep>(self) || imageRepOfClass<EpsImageRep>(self) != nullptr;
}

bool isScalableImage(const Image& self)
{
    return isPDFImage(self) || isPICTImage(self);
}

std::shared_ptr<BitmapImageRep> bitmapImageRep(const Image& self)
{
    return imageRepOfClass<BitmapImageRep>(self);
}

std::shared_ptr<PictImageRep> PICTImageRep(const Image& self)
{
    return imageRepOfClass<PictImageRep>(self);
}

std::shared_ptr<EpsImageRep> EPSImageRep(const Image& self)
{
    return imageRepOfClass<EpsImageRep>(self);
}

std::shared_ptr<CachedImageRep> cachedImageRep(const Image& self)
{
    return imageRepOfClass<CachedImageRep>(self);
}

std::shared_ptr<PdfImageRep> PDFImageRep(const Image& self)
{
    if (auto rep = imageRepOfClass<PdfImageRep>(self)) return rep;
    // An EPS rep contributes its PDF form only once it has been converted; this call doesn't start
    // the conversion.
    if (auto eps = imageRepOfClass<EpsImageRep>(self)) return PDFImageRep(*eps);
    return nullptr;
}

void removeAllRepresentations(Image& self)
{
    // Works from its own copy of the list, so removing from the image doesn't disturb the loop.
    // The image keeps its size and name.
    const QList<ImageRepPtr> reps = self.representations();
    for (qsizetype i = reps.size() - 1; i >= 0; --i)
        self.removeRepresentation(reps.at(i));
}

// --- Encoded data ------------------------------------------------------------------------------

QByteArray bestRepresentationAndFileExtension(const Image& self, QString* extension)
{
    QByteArray data;
    QString ext;
    if (auto pdf = imageRepOfClass<PdfImageRep>(self)) {
        data = pdf->PDFRepresentation();
        ext = QStringLiteral("pdf");
    } else if (auto eps = imageRepOfClass<EpsImageRep>(self)) {
        data = eps->EPSRepresentation();
        ext = QStringLiteral("eps");
    } else if (auto pict = imageRepOfClass<PictImageRep>(self)) {
        data = pict->PICTRepresentation();
        ext = QStringLiteral("pict");
    } else {
        data = self.TIFFRepresentationUsingCompression(TIFFCompressionLZW, 1.0f);
        ext = QStringLiteral("tiff");
    }
    if (extension) *extension = ext;
    return data;
}

QByteArray bestRepresentation(const Image& self)
{
    return bestRepresentationAndFileExtension(self, nullptr);
}

// Answers without encoding anything. The order must match bestRepresentationAndFileExtension, or
// data would be saved under the wrong extension.
QString pathExtensionForBestRepresentation(const Image& self)
{
    if (imageRepOfClass<PdfImageRep>(self)) return QStringLiteral("pdf");
    if (imageRepOfClass<EpsImageRep>(self)) return QStringLiteral("eps");
    if (imageRepOfClass<PictImageRep>(self)) return QStringLiteral("pict");
    return QStringLiteral("tiff");
}

QByteArray representationUsingType(const Image& self, int fileType, float compressionFactor)
{
    std::shared_ptr<BitmapImageRep> bitmap =
        std::dynamic_pointer_cast<BitmapImageRep>(self.bestRepresentationForDevice());
    // The best rep may be a cached one with as many pixels or more; a bitmap rep is then used all
    // the same. An image without any bitmap rep gives empty data, as nothing is rendered here.
    if (!bitmap) bitmap = bitmapImageRep(self);
    if (!bitmap) return QByteArray();
    return representationUsingType(*bitmap, fileType, compressionFactor);
}

QByteArray bitmapImageRepData(const Image& self)
{
    const std::shared_ptr<BitmapImageRep> bitmap = bitmapImageRep(self);
    return bitmap ? data(*bitmap) : QByteArray();
}

QByteArray representationUsingType(const BitmapImageRep& self, int fileType,
                                   float compressionFactor)
{
    // Qt writes every bitmap type it knows, so no second encoder is needed
    // when BMP is asked for.
    return self.representationUsingType(fileType, {{ImageCompressionFactor, compressionFactor}});
}

// The raw pixels as Qt holds them in memory, row padding included and without a header, so they
// mean nothing without the picture's size and format. The bytes are copied, because the local
// image goes away on return.
QByteArray data(const BitmapImageRep& self)
{
    const QImage image = self.image();
    if (image.isNull()) return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
}

QString pathExtensionForBitmapImageFileType(int fileType)
{
    switch (fileType) {
    case TIFFFileType:
        return QStringLiteral("tiff");
    case BMPFileType:
        return QStringLiteral("bmp");
    case GIFFileType:
        return QStringLiteral("gif");
    case JPEGFileType:
        return QStringLiteral("jpg");
    case PNGFileType:
        return QStringLiteral("png");
    case JPEG2000FileType:
        return QStringLiteral("jp2");
    default:
        return QString();
    }
}

// --- Making images -------------------------------------------------------------------------------

ImagePtr initWithSize(const QSizeF& size, bool cachedSeparately)
{
    ImagePtr image = Image::create(size);
    image->setCacheSeparately(cachedSeparately);
    return image;
}

// Passes no extension, so PICT data is not recognised here; it takes a file name or a pasteboard
// type to tell.
ImagePtr initWithData(const QByteArray& data, bool cachedSeparately)
{
    if (data.isEmpty()) return nullptr;
    const QList<ImageRepPtr> reps = repsFromData(data, QString());
    if (reps.isEmpty()) {
        platform::log(
            QStringLiteral("Couldn't decode a picture from %1 bytes of data").arg(data.size()));
        return nullptr;
    }
    return imageWithReps(reps, cachedSeparately);
}

// Reads and decodes the whole file now. The suffix matters only for PICT; other kinds are
// recognised by content, whatever the file is called.
ImagePtr initWithContentsOfFile(const QString& path, bool cachedSeparately)
{
    if (path.isEmpty()) return nullptr;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        platform::log(
            QStringLiteral("Couldn't read image file %1: %2").arg(path, file.errorString()));
        return nullptr;
    }
    const QByteArray data = file.readAll();
    const QList<ImageRepPtr> reps = repsFromData(data, QFileInfo(path).suffix());
    if (reps.isEmpty()) {
        platform::log(QStringLiteral("Couldn't decode image file %1").arg(path));
        return nullptr;
    }
    return imageWithReps(reps, cachedSeparately);
}

// Puts off decoding where it can: a file with a single bitmap gives a rep that reads only the
// header now. A later change to the file can therefore still show until the first drawing.
ImagePtr initByReferencingFile(const QString& path, bool cachedSeparately)
{
    if (path.isEmpty()) return nullptr;
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        platform::log(QStringLiteral("Couldn't read image file %1: no readable file").arg(path));
        return nullptr;
    }
    if (!isPictExtension(info.suffix())) {
        // The pages of a file of several pictures are all read now.
        QImageReader probe(path);
        if (isMultiPictureFormat(probe.format()) && probe.imageCount() > 1)
            return initWithContentsOfFile(path, cachedSeparately);
        if (auto rep = BitmapImageRep::imageRepReferencingFile(path))
            return imageWithReps({rep}, cachedSeparately);
    }
    // Reached by PICT files and by files no bitmap decoder takes, such as EPS; these are read at
    // once.
    return initWithContentsOfFile(path, cachedSeparately);
}

ImagePtr initWithContentsOfURL(const QUrl& url, bool cachedSeparately)
{
    if (!url.isValid()) return nullptr;
    if (!url.isLocalFile()) {
        platform::log(QStringLiteral("Couldn't read a picture from %1: only local files are read")
                          .arg(url.toDisplayString()));
        return nullptr;
    }
    return initWithContentsOfFile(url.toLocalFile(), cachedSeparately);
}

// Makes a new image on each call without looking in the registry. If another image already has the
// path as its name, setName refuses and this one is returned without a name; otherwise the
// registry keeps it alive.
ImagePtr imageAtPath(const QString& path, bool cachedSeparately)
{
    ImagePtr image = initByReferencingFile(path, cachedSeparately);
    if (image) image->setName(path);
    return image;
}

// Takes bitmaps only, and only their first picture. Data that is cut short gives null without a
// log line, so it can be called again as more arrives.
ImagePtr initWithDownloadedData(const QByteArray& data, bool cachedSeparately)
{
    if (data.isEmpty()) return nullptr;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    // Completeness is checked before decoding, because a decoder may accept data that is cut short
    // and return a picture with its lower part missing.
    if (format.isEmpty() || !isCompletePicture(data, format)) return nullptr;
    if (!isDecodableSize(reader, QStringLiteral("a downloaded picture"))) return nullptr;
    const QImage picture = readerImage(reader);
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) return nullptr;
    ImagePtr image = Image::create(QSizeF(picture.size()));
    image->setCacheSeparately(cachedSeparately);
    image->addRepresentation(std::make_shared<BitmapImageRep>(picture));
    return image;
}

ImagePtr imageWithCGImageRef(const QImage& picture)
{
    if (picture.isNull() || picture.width() == 0 || picture.height() == 0) return nullptr;
    ImagePtr image = Image::create(QSizeF(picture.size()));
    image->addRepresentation(std::make_shared<BitmapImageRep>(picture));
    return image;
}

// Prefers icon data even when the pasteboard offers other pictures too, and takes the first
// picture in it. If there is none or it can't be decoded, the general order applies.
ImagePtr initWithPasteboardIcon(platform::Pasteboard* pasteboard)
{
    if (!pasteboard) return nullptr;
    if (pasteboard->types().contains(CorePasteboardFlavorTypeICNS)) {
        if (auto rep = BitmapImageRep::imageRepWithData(
                pasteboard->dataForType(CorePasteboardFlavorTypeICNS))) {
            ImagePtr image = Image::create(rep->size());
            image->addRepresentation(rep);
            return image;
        }
    }
    return initWithPasteboard(pasteboard);
}

ImagePtr initWithPasteboard(platform::Pasteboard* pasteboard)
{
    if (!pasteboard) return nullptr;
    const QStringList dataTypes = {NSTIFFPboardType,       ApplePNGPasteboardType,
                                   NSPICTPboardType,       NSPDFPboardType,
                                   NSPostScriptPboardType, CorePasteboardFlavorTypeICNS};
    const QString type = pasteboard->availableTypeFromArray(
        dataTypes + QStringList{kFilenamesPboardType, NSURLPboardType});
    if (type.isEmpty()) return nullptr;
    if (dataTypes.contains(type)) {
        const QByteArray data = pasteboard->dataForType(type);
        // A PICT from the pasteboard has no file name, so the extension is supplied here; without
        // it repsFromData would try the bitmap decoders.
        const QList<ImageRepPtr> reps =
            repsFromData(data, type == NSPICTPboardType ? QStringLiteral("pict") : QString());
        return imageWithReps(reps, false);
    }
    QString path;
    if (type == kFilenamesPboardType) {
        const QVariantList paths = pasteboard->propertyListForType(type).toList();
        // Only the first file of the list is used, however many there are.
        path = paths.isEmpty() ? QString() : paths.first().toString();
    } else {
        // A link that isn't to a local file leaves the path empty, and initWithContentsOfFile
        // answers that with null.
        const QUrl url(pasteboard->stringForType(type).trimmed());
        if (url.isLocalFile()) path = url.toLocalFile();
    }
    return initWithContentsOfFile(path);
}

void pasteboard(const Image& self, platform::Pasteboard& pasteboard, const QString& type)
{
    // Only TIFF is supplied; any other type leaves the pasteboard as it was. Empty data is not put
    // there, so a failed encoding doesn't look like a picture.
    if (type == NSTIFFPboardType) {
        const QByteArray tiff = self.TIFFRepresentation();
        if (!tiff.isEmpty()) pasteboard.setData(tiff, type);
    }
}

} // namespace varno
