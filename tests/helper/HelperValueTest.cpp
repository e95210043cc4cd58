#include "ZaroHelper/channel/HelperValue.h"
#include "ZaroHelper/channel/HelperChannel.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCborStreamWriter>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointF>
#include <QtCore/QSizeF>
#include <QtGui/QColor>

#include <limits>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using helper::AttributedText;
using helper::decodeValue;
using helper::encodeValue;
using zarotest::LogCapture;

namespace {

QVariant roundTrip(const QVariant& value, bool* ok = nullptr)
{
    const QByteArray bytes = encodeValue(value);
    bool decoded = false;
    const QVariant result = decodeValue(bytes, &decoded);
    if (ok) *ok = decoded;
    return result;
}

} // namespace

TEST(HelperValue, ValuesCrossWithTheirTypes)
{
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    struct Case {
        const char* name;
        QVariant value;
        int type; // of the value that comes back
    } cases[] = {
        {"nil", QVariant(), QMetaType::UnknownType},
        {"nullptr", QVariant::fromValue(nullptr), QMetaType::UnknownType},
        {"true", true, QMetaType::Bool},
        {"false", false, QMetaType::Bool},
        {"int", 42, QMetaType::Int},
        {"negative int", -7, QMetaType::Int},
        {"large", qint64(1) << 40, QMetaType::LongLong},
        {"very negative", -(qint64(1) << 40), QMetaType::LongLong},
        {"smallest int", std::numeric_limits<int>::min(), QMetaType::Int},
        {"smallest int64", std::numeric_limits<qint64>::min(), QMetaType::LongLong},
        {"unsigned above int64", quint64(0xFFFFFFFFFFFFFFFFull), QMetaType::ULongLong},
        {"float", 2.5f, QMetaType::Float},
        {"double", 0.1, QMetaType::Double},
        {"string", QStringLiteral("Gr\u00FC\u00DFe \U0001F600"), QMetaType::QString},
        {"empty string", QString(QLatin1String("")), QMetaType::QString},
        {"data with NULs", QByteArray("a\0b\xFF", 4), QMetaType::QByteArray},
        {"date", date, QMetaType::QDateTime},
        {"size", QSizeF(320, 240.5), QMetaType::QSizeF},
        {"colour", QColor::fromRgbF(1, 0.5f, 0, 0.25f), QMetaType::QColor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = false;
        const QVariant back = roundTrip(c.value, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(back.typeId(), c.type);
        if (c.type != QMetaType::UnknownType) {
            EXPECT_EQ(back, c.value);
        }
    }
    // Empty data is data, not nil; an empty string is a string.
    EXPECT_FALSE(roundTrip(QByteArray("")).toByteArray().isNull());
    EXPECT_FALSE(roundTrip(QString(QLatin1String(""))).toString().isNull());
    // A date keeps its instant.
    EXPECT_EQ(roundTrip(date.toLocalTime()).toDateTime().toMSecsSinceEpoch(),
              date.toMSecsSinceEpoch());
    // Rich text by copy.
    const AttributedText text{QByteArray("{\\rtf1 x}")};
    const QVariant back = roundTrip(QVariant::fromValue(text));
    ASSERT_EQ(back.typeId(), qMetaTypeId<AttributedText>());
    EXPECT_EQ(back.value<AttributedText>(), text);
}

TEST(HelperValue, ContainersNest)
{
    const QVariantMap value{
        {QStringLiteral("String"), QStringLiteral("text")},
        {QStringLiteral("list"), QVariantList{1, QStringLiteral("two"), QVariantList{3.5}}},
        {QStringLiteral("names"), QStringList{QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("inner"), QVariantMap{{QStringLiteral("PageCount"), 3}}},
        {QStringLiteral("empty"), QVariantMap()},
    };
    const QVariantMap back = roundTrip(value).toMap();
    EXPECT_EQ(back.value(QStringLiteral("String")), value.value(QStringLiteral("String")));
    EXPECT_EQ(back.value(QStringLiteral("list")).toList(),
              (QVariantList{1, QStringLiteral("two"), QVariantList{3.5}}));
    EXPECT_EQ(back.value(QStringLiteral("names")).toStringList(),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(
        back.value(QStringLiteral("inner")).toMap().value(QStringLiteral("PageCount")).typeId(),
        QMetaType::Int);
    EXPECT_EQ(back.value(QStringLiteral("empty")).typeId(), QMetaType::QVariantMap);
    QVariantHash hash{{QStringLiteral("k"), 1}};
    EXPECT_EQ(roundTrip(hash).toMap().value(QStringLiteral("k")), 1);
}

TEST(HelperValue, ValuesThatCannotCrossAreLeftOutWithALogLine)
{
    LogCapture log;
    const QVariantMap value{{QStringLiteral("kept"), 1},
                            {QStringLiteral("point"), QPointF(1, 2)},
                            {QStringLiteral("bad date"), QDateTime()}};
    const QVariantMap back = roundTrip(value).toMap();
    EXPECT_EQ(back.keys(), QStringList{QStringLiteral("kept")});
    EXPECT_TRUE(log.contains(QStringLiteral("it is left out of the key \"point\"")));
    const QVariantList list = roundTrip(QVariantList{QPointF(), 2}).toList();
    EXPECT_EQ(list, QVariantList{2});
    QString error;
    EXPECT_TRUE(encodeValue(QPointF(1, 1), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST(HelperValue, DamagedBytesAreRefused)
{
    const QByteArray good = encodeValue(QVariantMap{{QStringLiteral("a"), QStringLiteral("bc")}});
    QByteArray nonTextKey;
    {
        QCborStreamWriter w(&nonTextKey);
        w.startMap(1);
        w.append(qint64(1));
        w.append(qint64(2));
        w.endMap();
    }
    QByteArray unknownTag;
    {
        QCborStreamWriter w(&unknownTag);
        w.append(QCborTag(0x5A52FFFF));
        w.append(qint64(1));
    }
    QByteArray badColour;
    {
        QCborStreamWriter w(&badColour);
        w.append(QCborTag(helper::kColorTag));
        w.startArray(4);
        for (double c : {0.0, 2.0, 0.0, 1.0})
            w.append(c);
        w.endArray();
    }
    QByteArray deep;
    for (int i = 0; i < helper::kMaxValueDepth + 10; ++i)
        deep.append(char(0x81)); // arrays of one element
    deep.append(char(0x01));
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"cut short", good.left(good.size() - 1)},
        {"bytes after the value", good + good},
        {"a key that is no text", nonTextKey},
        {"unknown tag", unknownTag},
        {"colour out of range", badColour},
        {"nested too deeply", deep},
        {"a length beyond the data", QByteArray("\x5B\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = true;
        QString error;
        const QVariant v = decodeValue(c.bytes, &ok, &error);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(v.isValid());
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(HelperValue, AValueThatWouldCostMoreThanItsBoundIsRefused)
{
    // A few bytes each that make many values, or one large text.
    QByteArray zeros;
    {
        QCborStreamWriter w(&zeros);
        w.startArray(100000);
        for (int i = 0; i < 100000; ++i)
            w.append(qint64(0));
        w.endArray();
    }
    QByteArray keys;
    {
        QCborStreamWriter w(&keys);
        w.startMap(50000);
        for (int i = 0; i < 50000; ++i) {
            w.append(QString::number(i));
            w.append(nullptr);
        }
        w.endMap();
    }
    QByteArray nested;
    for (int i = 0; i < 100000; ++i)
        nested.append(char(0x80)); // empty arrays, in one array of them
    nested.prepend(QByteArray("\x9A\x00\x01\x86\xA0", 5));
    const QByteArray text = encodeValue(QString(600000, QLatin1Char('t')));
    const QByteArray data = encodeValue(QByteArray(1200000, 'd'));
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"100,000 zeros", zeros},     {"50,000 keys", keys},     {"100,000 empty arrays", nested},
        {"600,000 characters", text}, {"1,200,000 bytes", data},
    };
    const qint64 bound = 1 << 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.bytes.size(), 2 * bound);
        bool ok = true;
        QString error;
        EXPECT_FALSE(decodeValue(c.bytes, &ok, &error, bound).isValid());
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, QStringLiteral("the value is larger than 1048576 bytes"));
        // Within a bound that leaves room for them, the same bytes are read.
        EXPECT_TRUE(decodeValue(c.bytes, &ok, &error, 64 * bound).isValid());
        EXPECT_TRUE(ok);
    }
}

TEST(HelperFrames, WholeFramesComeOutOfPiecesAndDamageIsSeen)
{
    const QByteArray a = helper::frame("first");
    const QByteArray b = helper::frame(QByteArray(70000, 'x'));
    const QByteArray stream = a + b;
    helper::FrameReader reader;
    QList<QByteArray> frames;
    for (qsizetype i = 0; i < stream.size(); i += 7) {
        reader.append(stream.mid(i, 7));
        QByteArray payload;
        while (reader.next(&payload))
            frames.append(payload);
    }
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[0], "first");
    EXPECT_EQ(frames[1].size(), 70000);
    EXPECT_FALSE(reader.isDamaged());

    for (const QByteArray& header :
         {QByteArray("\0\0\0\0", 4), QByteArray("\x7F\xFF\xFF\xFF", 4)}) {
        helper::FrameReader bad;
        bad.append(header + "xx");
        QByteArray payload;
        EXPECT_FALSE(bad.next(&payload));
        EXPECT_TRUE(bad.isDamaged());
    }

    // A smaller bound holds as soon as the length is there.
    helper::FrameReader small;
    small.setMaxFrameSize(1024);
    small.append(helper::frame(QByteArray(1024, 'x')));
    QByteArray payload;
    EXPECT_TRUE(small.next(&payload));
    small.append(helper::frame(QByteArray(1025, 'x')).left(4));
    EXPECT_FALSE(small.next(&payload));
    EXPECT_TRUE(small.isDamaged());
    EXPECT_EQ(small.damage(), QStringLiteral("a frame of 1025 bytes, more than 1024"));
}

TEST(HelperTokens, FreshAndComparedWhole)
{
    const QByteArray a = helper::randomToken();
    const QByteArray b = helper::randomToken();
    EXPECT_EQ(a.size(), 32);
    EXPECT_NE(a, b);
    EXPECT_TRUE(helper::tokensEqual(a, a));
    EXPECT_FALSE(helper::tokensEqual(a, b));
    EXPECT_FALSE(helper::tokensEqual(a, a.left(31)));
    EXPECT_FALSE(helper::tokensEqual(QByteArray(), QByteArray()));
}

class HelperRuntimeFolder : public zarotest::ScratchDirTest {};

TEST_F(HelperRuntimeFolder, OnlyAPrivateFolderOfOursServes)
{
    const QString open = path(QStringLiteral("open"));
    QDir().mkpath(open);
    ::chmod(QFile::encodeName(open).constData(), 0755);
    const QString closed = path(QStringLiteral("closed"));
    QDir().mkpath(closed);
    ::chmod(QFile::encodeName(closed).constData(), 0700);
    QString why;
    EXPECT_TRUE(helper::isPrivateFolder(closed));
    EXPECT_FALSE(helper::isPrivateFolder(open, &why));
    EXPECT_EQ(why, "open to other users");
    EXPECT_FALSE(helper::isPrivateFolder(path(QStringLiteral("missing"))));
    EXPECT_FALSE(helper::isPrivateFolder(QStringLiteral("relative")));

    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(helper::runtimeDirectory(), QDir::cleanPath(QString::fromLocal8Bit(saved)));
    // An open runtime folder is not used: a private one is made instead.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(open));
    LogCapture log;
    const QString fallback = helper::runtimeDirectory();
    qputenv("XDG_RUNTIME_DIR", saved);
    EXPECT_NE(fallback, open);
    EXPECT_FALSE(fallback.isEmpty());
    EXPECT_TRUE(helper::isPrivateFolder(fallback));
    EXPECT_TRUE(log.contains(QStringLiteral("is not private")));
}

TEST_F(HelperRuntimeFolder, FoldersOfProgramsThatAreGoneAreRemoved)
{
    // A process that has ended, and one that runs (the one that started this test).
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const QString temp = QDir::tempPath();
    auto folder = [&](const QString& name) {
        const QString path = temp + QLatin1Char('/') + name;
        QDir().mkpath(path);
        ::chmod(QFile::encodeName(path).constData(), 0700);
        return path;
    };
    const QString stale = folder(QStringLiteral("zaro-helper-%1-aB3dE5").arg(child));
    zarotest::writeFile(stale + QStringLiteral("/ZaroHelper_2.0pb8build4-0a1b2c3d4e5f"), "");
    const QString running = folder(QStringLiteral("zaro-helper-%1-fG7hI9").arg(::getppid()));
    const QString other = folder(QStringLiteral("zaro-helper-kept"));

    const QString open = path(QStringLiteral("open"));
    QDir().mkpath(open);
    ::chmod(QFile::encodeName(open).constData(), 0755);
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(open));
    LogCapture log;
    const QString fallback = helper::runtimeDirectory();
    qputenv("XDG_RUNTIME_DIR", saved);
    EXPECT_TRUE(QFileInfo(fallback).fileName().startsWith(
        QStringLiteral("zaro-helper-%1-").arg(::getpid())));
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(log.contains(QStringLiteral("of process %1, which is gone").arg(child)));
    EXPECT_TRUE(QFileInfo::exists(running));
    EXPECT_TRUE(QFileInfo::exists(other));
}
