/*
 * Checks how varno::Movie chooses, scales and describes frames, and which files it accepts as
 * movies. Most cases write a clip with mediatest::writeClip into the scratch directory, ask for an
 * image and compare a pixel with the colour of the second it should show. The optional attributes
 * tell two results without an image apart: set for a sound, unset for a file that is not a movie.
 * The other tests need no real media: they check the time rule and the file type list directly, or
 * use file names with dummy contents.
 */
#include "ZaroHelper/media/MovieExtensions.h"

#include "tests/helpermedia/MediaFixtures.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QSet>

#include <gtest/gtest.h>

using varno::Movie;

namespace {

// The base class supplies path() and writeFixture(), through which the tests name and create their
// files.
class MovieTest : public zarotest::ScratchDirTest {};

// How close a decoded pixel is to a colour (JPEG loses a little).
bool near(QRgb pixel, const QColor& colour)
{
    // Each channel must differ by less than 24, so for a channel of 255 a decoded 232 passes and
    // 231 fails.
    return std::abs(qRed(pixel) - colour.red()) < 24 &&
           std::abs(qGreen(pixel) - colour.green()) < 24 &&
           std::abs(qBlue(pixel) - colour.blue()) < 24;
}

TEST(MovieTimes, MiddleFrameIsHalfTheDurationCappedAtFifteenWholeSeconds)
{
    // The half is rounded down and then capped: 7.6 gives 3.8 and so 3, 31 gives 15.5 and so 15,
    // 100 gives 50 and so 15. Zero and negative durations give 0. The results are whole numbers,
    // so they can be compared exactly.
    const struct {
        double duration, expected;
    } cases[] = {{10, 5}, {100, 15}, {7.6, 3}, {0, 0}, {-4, 0}, {31, 15}, {1.9, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Movie::middleTime(c.duration), c.expected) << c.duration;
}

TEST(MovieFileTypes, ListAndTests)
{
    const QStringList& types = Movie::QuickTimeFileTypes();
    // The media library's common types first, then the fixed entries that
    // are not there yet, in their order; nothing twice.
    EXPECT_EQ(types.first(), QStringLiteral("mov"));
    EXPECT_EQ(QSet<QString>(types.begin(), types.end()).size(), types.size());
    // This entry marks where the fixed part of the list begins. An index of -1, for a missing
    // entry, fails the assertion too.
    const qsizetype fixedStart = types.indexOf(QStringLiteral("'MPG '"));
    ASSERT_GT(fixedStart, 0);
    for (const char* common : {"mov", "mp4", "mkv", "webm", "ogv", "avi", "ts", "wmv", "flac"})
        EXPECT_LT(types.indexOf(QString::fromLatin1(common)), fixedStart) << common;
    // Each fixed entry must come after the one before it. A missing entry gives -1, which is never
    // greater than last, so it fails here as well.
    qsizetype last = fixedStart;
    for (const char* fixed : {"m3u", "swf", "qt", "'VfW '", "MQV", "mqv", "qtz", "'MPGv'"}) {
        const qsizetype at = types.indexOf(QString::fromLatin1(fixed));
        EXPECT_GT(at, last) << fixed;
        last = at;
    }
    EXPECT_EQ(types.last(), QStringLiteral("'MPGv'"));
    // The same address both times shows that the list is kept and not built anew for each call, so
    // references to it can be held.
    EXPECT_EQ(&types, &Movie::QuickTimeFileTypes());
    // Extensions match in any case, but the quoted type codes match exactly: 'mpg4' is accepted
    // and 'MPG4' is not. One match is enough, so "txt" with 'MPEG' passes, while two empty strings
    // match nothing.
    const struct {
        const char* extension;
        const char* type;
        bool expected;
    } cases[] = {{"MP3", "", true},     {"", "'MPG '", true},    {"", "'mpg4'", true},
                 {"", "'MPG4'", false}, {"Avi", "", true},       {"txt", "", false},
                 {"", "", false},       {"txt", "'MPEG'", true}, {"", "'mpeg'", false}};
    for (const auto& c : cases)
        EXPECT_EQ(Movie::isQuickTimeExtension(QString::fromLatin1(c.extension),
                                              QString::fromLatin1(c.type)),
                  c.expected)
            << c.extension << " " << c.type;
}

TEST_F(MovieTest, IsQuickTimeFileByExtension)
{
    // The contents are a single "x", so the answer can come only from the name. The last extension
    // decides: a.MOV.mp4 is a movie, and r.mov.txt below is not.
    EXPECT_TRUE(Movie::isQuickTimeFile(writeFixture("a.MOV.mp4", "x")));
    EXPECT_FALSE(Movie::isQuickTimeFile(writeFixture("a.txt", "x")));
    const struct {
        const char* name;
        bool movie;
    } cases[] = {{"a.MOV", true},  {"b.mkv", true},     {"c.webm", true},  {"d.ogv", true},
                 {"e.mov", true},  {"f.M2TS", true},    {"g.wmv", true},   {"h.vob", true},
                 {"i.oga", true},  {"j.opus", true},    {"k.mka", true},   {"l.mts", true},
                 {"m.srt", false}, {"n.jpg", false},    {"o.avif", false}, {"p.ism", false},
                 {"q.txt", false}, {"r.mov.txt", false}};
    for (const auto& c : cases)
        EXPECT_EQ(Movie::isQuickTimeFile(writeFixture(QString::fromLatin1(c.name), "x")), c.movie)
            << c.name;
    // An empty type must not spoil a match made by the extension alone.
    for (const char* extension : {"mov", "MOV", "mkv", "webm", "ogv", "WebM"})
        EXPECT_TRUE(Movie::isQuickTimeExtension(QString::fromLatin1(extension), QString()))
            << extension;
}

TEST_F(MovieTest, ThumbnailIsTheMiddleFrame)
{
    // Frames at 5 a second: 10 s, 7.6 s and 40 s clips.
    const struct {
        // The seconds follow from frames / 5: 50 frames last 10 s with the middle at 5, 38 last
        // 7.6 s with the middle at 3.8, rounded down to 3, and 200 last 40 s, whose middle of 20
        // is capped at 15.
        const char* name;
        int frames;
        int second;
    } cases[] = {{"ten.avi", 50, 5}, {"short.avi", 38, 3}, {"long.avi", 200, 15}};
    for (const auto& c : cases) {
        const QString file = path(QString::fromLatin1(c.name));
        ASSERT_TRUE(mediatest::writeClip(file, c.frames));
        std::optional<varno::MovieAttributes> attributes;
        const QImage image = Movie::thumbnailImageForMovieWithFile(file, &attributes);
        ASSERT_TRUE(attributes.has_value()) << c.name;
        // The tolerance is a little more than one frame, which lasts 0.2 s at 5 frames a second.
        EXPECT_NEAR(attributes->duration, c.frames / 5.0, 0.21) << c.name;
        EXPECT_EQ(attributes->naturalSize, QSizeF(320, 240)) << c.name;
        ASSERT_FALSE(image.isNull()) << c.name;
        EXPECT_EQ(image.size(), QSize(320, 240));
        const int expected = std::min(c.second, 15);
        // The centre pixel tells which second was decoded. The latest one expected, 15, still has
        // a colour of its own, since the palette starts again at 16.
        EXPECT_TRUE(near(image.pixel(160, 120), mediatest::colourOfSecond(expected)))
            << c.name << " " << QColor(image.pixel(160, 120)).name().toStdString();
    }
}

TEST_F(MovieTest, FramesAreScaledDownToTheSizeAskedFor)
{
    // A frame wider than any kept is fitted into the bound; a smaller size
    // can be asked for; nothing is enlarged.
    ASSERT_TRUE(mediatest::writeClip(path("wide.avi"), 10, 5, 4608, 64));
    ASSERT_TRUE(mediatest::writeClip(path("clip.avi"), 10));
    // The longer side is brought down to the bound and the other follows in proportion, rounded to
    // the nearest pixel: 64 * 4096 / 4608 = 56.9 gives 57, and 64 * 1000 / 4608 = 13.9 gives 14. A
    // bound of 0 acts like kMaxMovieFrameSide, and the 320 × 240 clip keeps its size under that
    // bound.
    const struct {
        const char* file;
        int maxSide;
        QSize expected;
    } cases[] = {
        {"wide.avi", varno::kMaxMovieFrameSide, {4096, 57}},
        {"wide.avi", 0, {4096, 57}},
        {"wide.avi", 1000, {1000, 14}},
        {"clip.avi", 80, {80, 60}},
        {"clip.avi", 240, {240, 180}},
        {"clip.avi", varno::kMaxMovieFrameSide, {320, 240}},
    };
    for (const auto& c : cases) {
        std::optional<varno::MovieAttributes> attributes;
        const QImage image =
            Movie::thumbnailImageForMovieWithFile(path(c.file), &attributes, c.maxSide);
        EXPECT_EQ(image.size(), c.expected) << c.file << " " << c.maxSide;
        ASSERT_TRUE(attributes.has_value());
        // The movie's own size stays what it is.
        EXPECT_EQ(attributes->naturalSize.width(), QString(c.file) == "wide.avi" ? 4608 : 320);
        // Ten frames last 2 s, so the middle frame belongs to second 1. An empty image has already
        // failed the size check above and has no pixel to read.
        if (!image.isNull()) {
            EXPECT_TRUE(near(image.pixel(image.width() / 2, image.height() / 2),
                             mediatest::colourOfSecond(1)))
                << c.file << " " << c.maxSide;
        }
    }
    // The poster and middle image calls take the same bound: 240 * 100 / 320 = 75 and 240 * 32 /
    // 320 = 24.
    EXPECT_EQ(Movie::posterImageForMovieWithFile(path("clip.avi"), 100).size(), QSize(100, 75));
    EXPECT_EQ(Movie::middleImageForMovieWithFile(path("clip.avi"), 32).size(), QSize(32, 24));
    std::unique_ptr<Movie> movie = Movie::initWithFile(path("wide.avi"));
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->maximumFrameSide(), varno::kMaxMovieFrameSide);
    EXPECT_EQ(movie->frameImageAtTime(0).size(), QSize(4096, 57));
    // A new bound applies to the next frame taken from a movie that is already open. The height of
    // 64 * 64 / 4608 = 0.9 is rounded to 1, so the strip keeps one row.
    movie->setMaximumFrameSide(64);
    EXPECT_EQ(movie->frameImageAtTime(0).size(), QSize(64, 1));
}

TEST_F(MovieTest, FramesPosterTimeAndLoopModes)
{
    const QString file = path("clip.avi");
    ASSERT_TRUE(mediatest::writeClip(file, 20));
    std::unique_ptr<Movie> movie = Movie::initWithFile(file);
    ASSERT_TRUE(movie);
    // The clip lasts 4 s. Time 2.5 lies well inside second 2, whose frames are 10 to 14, while 1.0
    // is exactly the start of frame 5, so landing one frame early would show second 0's red.
    EXPECT_TRUE(near(movie->posterImage().pixel(5, 5), mediatest::colourOfSecond(0)));
    EXPECT_TRUE(near(movie->frameImageAtTime(2.5).pixel(5, 5), mediatest::colourOfSecond(2)));
    EXPECT_TRUE(near(movie->frameImageAtTime(1.0).pixel(5, 5), mediatest::colourOfSecond(1)));
    // Still zero after the three images above: taking a frame at some time does not move the
    // movie's own time.
    EXPECT_EQ(movie->movieTime(), 0.0);
    movie->setMovieTime(2.5);
    EXPECT_EQ(movie->movieTime(), 2.5);
    // Modes 0, 1 and 2 are kept as set; 3, which is beyond them, reads back as 0.
    const struct {
        unsigned set, expected;
    } modes[] = {{1, 1}, {2, 2}, {3, 0}, {0, 0}};
    for (const auto& m : modes) {
        movie->setLoopMode(m.set);
        EXPECT_EQ(movie->loopMode(), m.expected) << m.set;
    }
}

TEST_F(MovieTest, SoundHasDurationAndNoPicture)
{
    const QString file = writeFixture("tone.wav", mediatest::wavData(3));
    std::optional<varno::MovieAttributes> attributes;
    const QImage image = Movie::thumbnailImageForMovieWithFile(file, &attributes);
    // The attributes are set although there is no image, which is how a caller can tell a sound
    // from a file that could not be opened as a movie.
    ASSERT_TRUE(attributes.has_value());
    EXPECT_NEAR(attributes->duration, 3.0, 0.05);
    EXPECT_EQ(attributes->naturalSize, QSizeF(0, 0));
    EXPECT_TRUE(image.isNull());
}

TEST_F(MovieTest, PlaylistsAndListsNeverOpenOtherFiles)
{
    // A real clip next to files that name it; none of them is a movie of its
    // own, whatever its name says.
    ASSERT_TRUE(mediatest::writeClip(path("other.avi"), 10));
    // The full path is used in one playlist below, so that a refusal cannot be put down to a
    // relative name that was not found.
    const QByteArray other = path("other.avi").toUtf8();
    // The lists reach the clip in different ways: by relative name, by full path, through a
    // variant playlist and through a concat script. Some carry movie extensions, so the name alone
    // must not get them opened. The subtitle index names no file and relies on the .sub file of
    // the same base name.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"playlist.mp4",
         "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\nother.avi\n#EXT-X-ENDLIST\n"},
        {"absolute.m3u8",
         "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\n" + other + "\n#EXT-X-ENDLIST\n"},
        {"variant.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1000\nother.avi\n"},
        {"list.mov", "ffconcat version 1.0\nfile 'other.avi'\n"},
        {"subtitles.idx", "# VobSub index file, v7\nsize: 320x240\nid: en, index: 0\n"
                          "timestamp: 00:00:00:000, filepos: 000000000\n"},
    };
    // The data a subtitle index would read beside itself.
    ASSERT_TRUE(QFile::copy(path("other.avi"), path("subtitles.sub")));
    // Unset attributes show that the file was refused, not merely found to have no picture. The
    // clip opened after the loop proves that the refusals are not caused by a broken clip.
    for (const auto& c : cases) {
        const QString file = writeFixture(QString::fromLatin1(c.name), c.bytes);
        std::optional<varno::MovieAttributes> attributes;
        EXPECT_TRUE(Movie::thumbnailImageForMovieWithFile(file, &attributes).isNull()) << c.name;
        EXPECT_FALSE(attributes.has_value()) << c.name;
        EXPECT_FALSE(Movie::initWithFile(file)) << c.name;
    }
    // The clip itself still opens.
    EXPECT_FALSE(Movie::thumbnailImageForMovieWithFile(path("other.avi")).isNull());
}

TEST_F(MovieTest, FilesThatAreNoMovieGiveNothing)
{
    QByteArray clip;
    {
        ASSERT_TRUE(mediatest::writeClip(path("good.avi"), 10));
        QFile f(path("good.avi"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        clip = f.readAll();
    }
    QByteArray scrambled = clip;
    // Flips bits in every seventh byte from 600 on (600, 607, 614 and so forth). The first 600
    // bytes stay intact, so the file still begins like a real AVI and the damage is met further
    // in.
    for (qsizetype i = 600; i < scrambled.size(); i += 7)
        scrambled[i] = char(scrambled[i] ^ 0x5A);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {{"text.txt", "just some text\n"},
                 {"empty.avi", ""},
                 {"truncated.avi", clip.left(300)},
                 {"scrambled.avi", scrambled},
                 {"fake.mp4", QByteArray(4096, '\xff')}};
    for (const auto& c : cases) {
        const QString file = writeFixture(QString::fromLatin1(c.name), c.bytes);
        std::optional<varno::MovieAttributes> attributes;
        const QImage image = Movie::thumbnailImageForMovieWithFile(file, &attributes);
        // A scrambled clip may still yield a frame or a duration, depending on which bytes were
        // hit, so no result is required of it; the call only has to return.
        if (QByteArray(c.name) != "scrambled.avi") {
            EXPECT_FALSE(attributes.has_value()) << c.name;
            EXPECT_TRUE(image.isNull()) << c.name;
        }
    }
    // A path with no file behind it and an empty path give an empty image in the same way. The
    // attributes argument may be left out, as the last call does.
    std::optional<varno::MovieAttributes> attributes;
    EXPECT_TRUE(Movie::thumbnailImageForMovieWithFile(path("missing.avi"), &attributes).isNull());
    EXPECT_FALSE(attributes.has_value());
    EXPECT_TRUE(Movie::thumbnailImageForMovieWithFile(QString()).isNull());
}

} // namespace
