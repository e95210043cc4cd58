#include "platform/Rtfd.h"

#include "platform/AttributedString.h"
#include "platform/Log.h"
#include "platform/RegularFile.h"
#include "platform/RtfReader.h"
#include "platform/RtfWriter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>
#include <QtGui/QTextDocument>

namespace platform {

namespace {

constexpr char kMagic[] = "ZaroRTFD";
constexpr quint32 kVersion = 1;
constexpr quint32 kMaxEntries = 65536;
constexpr quint32 kMaxNameLength = 4096;
constexpr qint64 kMaxTextSize = 1024LL * 1024 * 1024;

void appendU32(QByteArray& out, quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}

void appendU64(QByteArray& out, quint64 v)
{
    char b[8];
    qToBigEndian(v, b);
    out.append(b, 8);
}

bool writeEntriesInto(const QList<Rtfd::Entry>& entries, const QString& folder)
{
    const QDir dir(folder);
    for (const Rtfd::Entry& e : entries) {
        const QString filePath = dir.filePath(e.name);
        if (!QDir().mkpath(QFileInfo(filePath).absolutePath())) {
            platform::log(QStringLiteral("RTFD: cannot create the folder of %1").arg(filePath));
            return false;
        }
        QFile f(filePath);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(e.data) != e.data.size() || !f.flush()) {
            platform::log(
                QStringLiteral("RTFD: cannot write %1: %2").arg(filePath, f.errorString()));
            return false;
        }
    }
    return true;
}

bool removePath(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink()) return QDir(path).removeRecursively();
    return QFile::remove(path);
}

bool writeEntriesToPackage(const QList<Rtfd::Entry>& entries, const QString& path)
{
    if (path.isEmpty()) {
        platform::log(QStringLiteral("RTFD: no path to write to"));
        return false;
    }
    const QFileInfo target(path);
    const bool exists = target.exists() || target.isSymLink();
    if (exists && target.isDir() && !target.isSymLink() && !Rtfd::isPackage(path)) {
        platform::log(
            QStringLiteral("RTFD: %1 is a folder but no RTFD package; not replaced").arg(path));
        return false;
    }
    const QString parent = target.absolutePath();
    if (!QFileInfo(parent).isDir()) {
        platform::log(QStringLiteral("RTFD: the folder %1 does not exist").arg(parent));
        return false;
    }
    QTemporaryDir staging(parent + QStringLiteral("/.rtfd-XXXXXX"));
    if (!staging.isValid()) {
        platform::log(
            QStringLiteral("RTFD: cannot write in %1: %2").arg(parent, staging.errorString()));
        return false;
    }
    if (!writeEntriesInto(entries, staging.path())) return false;
    QFile::setPermissions(staging.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadGroup | QFile::ExeGroup |
                                              QFile::ReadOther | QFile::ExeOther);
    QString aside;
    if (exists) {
        aside = staging.path() + QStringLiteral(".old");
        if (!QDir().rename(path, aside)) {
            platform::log(QStringLiteral("RTFD: cannot replace %1").arg(path));
            return false;
        }
    }
    if (!QDir().rename(staging.path(), path)) {
        platform::log(QStringLiteral("RTFD: cannot move the package into place at %1").arg(path));
        if (!aside.isEmpty()) QDir().rename(aside, path);
        return false;
    }
    staging.setAutoRemove(false);
    if (!aside.isEmpty()) removePath(aside);
    return true;
}

} // namespace

bool Rtfd::isSafeEntryName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QChar(0)) ||
        name.toUtf8().size() > qsizetype(kMaxNameLength))
        return false;
    const QStringList parts = name.split(QLatin1Char('/'));
    for (const QString& part : parts)
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

bool Rtfd::isPackage(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && QFileInfo(QDir(path).filePath(kTextFileName)).isFile();
}

bool Rtfd::readPackage(const QString& path, QTextDocument* document,
                       QVariantMap* documentAttributes)
{
    if (documentAttributes) documentAttributes->clear();
    if (!isPackage(path)) {
        platform::log(QStringLiteral("RTFD: %1 is no RTFD package").arg(path));
        return false;
    }
    const QString root = QFileInfo(path).canonicalFilePath();
    // The text is confined like the attachments: a link may not lead out.
    const QString textPath = QFileInfo(QDir(root).filePath(kTextFileName)).canonicalFilePath();
    if (root.isEmpty() || textPath.isEmpty() || !textPath.startsWith(root + QLatin1Char('/'))) {
        platform::log(
            QStringLiteral("RTFD: the text of %1 leads out of the package; not read").arg(path));
        return false;
    }
    const std::optional<QByteArray> rtf = readRegularFile(textPath, kMaxTextSize);
    if (!rtf) return false;
    const RtfReader::AttachmentLoader loader =
        [&root](const QString& name) -> std::optional<QByteArray> {
        if (!isSafeEntryName(name) || name == kTextFileName) {
            platform::log(
                QStringLiteral("RTFD: the attachment name \"%1\" leads out of the package; "
                               "ignored")
                    .arg(name));
            return std::nullopt;
        }
        const QString canonical = QFileInfo(QDir(root).filePath(name)).canonicalFilePath();
        if (canonical.isEmpty() || !canonical.startsWith(root + QLatin1Char('/')) ||
            !QFileInfo(canonical).isFile())
            return std::nullopt;
        QFile f(canonical);
        if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
        return f.readAll();
    };
    if (!RtfReader::read(*rtf, document, documentAttributes, loader)) return false;
    if (documentAttributes)
        documentAttributes->insert(kDocumentTypeDocumentAttribute, kRTFDTextDocumentType);
    return true;
}

bool Rtfd::writePackage(const QTextDocument& document, const QVariantMap& documentAttributes,
                        const QString& path)
{
    QList<RtfWriter::File> files;
    const QByteArray rtf = RtfWriter::writeWithAttachments(document, documentAttributes, &files);
    QList<Entry> entries{Entry{kTextFileName, rtf}};
    for (const RtfWriter::File& f : std::as_const(files))
        entries.append(Entry{f.name, f.data});
    return writeEntriesToPackage(entries, path);
}

bool Rtfd::isFlatData(const QByteArray& data)
{
    return data.startsWith(QByteArray(kMagic, 8));
}

QByteArray Rtfd::flatDataOfEntries(const QList<Entry>& entries)
{
    if (entries.isEmpty() || entries.first().name != kTextFileName ||
        quint32(entries.size()) > kMaxEntries) {
        platform::log(QStringLiteral("RTFD: flat data needs \"TXT.rtf\" first"));
        return QByteArray();
    }
    QSet<QString> seen;
    QByteArray out(kMagic, 8);
    appendU32(out, kVersion);
    appendU32(out, quint32(entries.size()));
    for (const Entry& e : entries) {
        if (!isSafeEntryName(e.name) || seen.contains(e.name)) {
            platform::log(QStringLiteral("RTFD: bad or repeated entry name \"%1\"").arg(e.name));
            return QByteArray();
        }
        seen.insert(e.name);
        const QByteArray name = e.name.toUtf8();
        appendU32(out, quint32(name.size()));
        out += name;
        appendU64(out, quint64(e.data.size()));
        out += e.data;
    }
    return out;
}

QList<Rtfd::Entry> Rtfd::entriesOfFlatData(const QByteArray& data)
{
    auto damaged = [](const char* what) {
        platform::log(QStringLiteral("RTFD: damaged flat data (%1)").arg(QLatin1String(what)));
        return QList<Entry>();
    };
    if (!isFlatData(data)) return damaged("no RTFD header");
    const uchar* p = reinterpret_cast<const uchar*>(data.constData());
    const quint64 size = quint64(data.size());
    quint64 pos = 8;
    if (size < 16) return damaged("cut header");
    if (qFromBigEndian<quint32>(p + pos) != kVersion) return damaged("unknown version");
    pos += 4;
    const quint32 count = qFromBigEndian<quint32>(p + pos);
    pos += 4;
    if (count == 0 || count > kMaxEntries) return damaged("bad number of entries");
    QList<Entry> entries;
    QSet<QString> seen;
    for (quint32 i = 0; i < count; ++i) {
        if (size - pos < 4) return damaged("cut entry");
        const quint32 nameLength = qFromBigEndian<quint32>(p + pos);
        pos += 4;
        if (nameLength == 0 || nameLength > kMaxNameLength || size - pos < nameLength)
            return damaged("bad name length");
        const QString name = QString::fromUtf8(data.constData() + pos, nameLength);
        pos += nameLength;
        if (!isSafeEntryName(name) || seen.contains(name)) return damaged("bad or repeated name");
        if (i == 0 && name != kTextFileName) return damaged("\"TXT.rtf\" is not first");
        seen.insert(name);
        if (size - pos < 8) return damaged("cut entry");
        const quint64 length = qFromBigEndian<quint64>(p + pos);
        pos += 8;
        if (length > size - pos) return damaged("entry longer than the data");
        entries.append(Entry{name, data.mid(qsizetype(pos), qsizetype(length))});
        pos += length;
    }
    if (pos != size) return damaged("data after the last entry");
    return entries;
}

QByteArray Rtfd::flatData(const QTextDocument& document, const QVariantMap& documentAttributes)
{
    QList<RtfWriter::File> files;
    const QByteArray rtf = RtfWriter::writeWithAttachments(document, documentAttributes, &files);
    QList<Entry> entries{Entry{kTextFileName, rtf}};
    for (const RtfWriter::File& f : std::as_const(files))
        entries.append(Entry{f.name, f.data});
    return flatDataOfEntries(entries);
}

bool Rtfd::readData(const QByteArray& data, QTextDocument* document,
                    QVariantMap* documentAttributes)
{
    if (documentAttributes) documentAttributes->clear();
    if (RtfReader::isRtf(data)) return RtfReader::read(data, document, documentAttributes);
    if (!isFlatData(data)) {
        platform::log(
            QStringLiteral("RTFD: the data is neither RTFD nor RTF (%1 bytes)").arg(data.size()));
        return false;
    }
    const QList<Entry> entries = entriesOfFlatData(data);
    if (entries.isEmpty()) return false;
    QHash<QString, QByteArray> files;
    for (qsizetype i = 1; i < entries.size(); ++i)
        files.insert(entries[i].name, entries[i].data);
    const RtfReader::AttachmentLoader loader =
        [&files](const QString& name) -> std::optional<QByteArray> {
        const auto it = files.constFind(name);
        if (it == files.constEnd()) return std::nullopt;
        return *it;
    };
    if (!RtfReader::read(entries.first().data, document, documentAttributes, loader)) return false;
    if (documentAttributes)
        documentAttributes->insert(kDocumentTypeDocumentAttribute, kRTFDTextDocumentType);
    return true;
}

} // namespace platform
