#include "frameworks/kernel/Brain.h"

#include "frameworks/kernel/LockFile.h"
#include "frameworks/kernel/Store.h"
#include "platform/Log.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <sqlite3.h>

#include <unistd.h>

namespace kernel {

namespace {

// A name that goes into a file name: no folders, no hidden tricks.
bool isSafeName(const QString& name)
{
    return !name.isEmpty() && name.size() <= 128 && !name.contains(QLatin1Char('/')) &&
           !name.contains(QChar(0)) && name != QLatin1String(".") && name != QLatin1String("..");
}

// A folder given relative to the package must stay inside it.
bool isSafeFolder(const QString& folder)
{
    if (folder.isEmpty() || folder.contains(QChar(0))) return false;
    if (QDir::isAbsolutePath(folder)) return true;
    for (const QString& part : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (part == QLatin1String("..")) return false;
    return true;
}

// The net files in folder are all there and each is a net file of ours, of a
// version this kernel reads, in its right place.
bool holdsNetFiles(const QString& folder, const QString& fileName, const QString& fileExtension,
                   int count)
{
    for (int i = 0; i < count; ++i) {
        const QString path =
            folder + QLatin1Char('/') + Brain::netFileName(fileName, i + 1, fileExtension);
        if (!QFileInfo(path).isFile()) return false;
        const bool ok = Store::isNetFile(path, i);
        if (!ok) return false;
    }
    return true;
}

// Copies a file and makes it reach the disk before answering YES.
bool copyFileDurably(const QString& from, const QString& to)
{
    QFile::remove(to);
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    char buffer[65536];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0) return false;
        if (n == 0) break;
        if (out.write(buffer, n) != n) return false;
    }
    if (!out.flush() || ::fsync(out.handle()) != 0) return false;
    return true;
}

// Read-only opens of a package that a writer holds for a moment try again
// for so long, this far apart; a journal that still looks hot after a short
// while was left by a writer that is gone.
constexpr qint64 kOpenRetryMilliseconds = 3000;
constexpr qint64 kHotJournalMilliseconds = 300;
constexpr useconds_t kOpenRetryMicroseconds = 50000;

// Copies the net files that exist, with their journals, into a private
// folder. The journals are looked at before and after the files are copied:
// a writer that began or ended a commit meanwhile makes it try again.
std::unique_ptr<QTemporaryDir> privateCopy(const QStringList& paths, QString* problem)
{
    auto journals = [&paths] {
        QStringList out;
        for (const QString& path : paths)
            if (QFileInfo::exists(path + QStringLiteral("-journal"))) out << path;
        return out;
    };
    for (int attempt = 0; attempt < 5; ++attempt) {
        auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                      QStringLiteral("/zaro-kernel-XXXXXX"));
        if (!folder->isValid()) {
            *problem = QStringLiteral("no private folder: %1").arg(folder->errorString());
            return nullptr;
        }
        const QStringList before = journals();
        bool ok = true;
        for (const QString& path : paths) {
            const QString name = QFileInfo(path).fileName();
            if (QFileInfo::exists(path) && !QFile::copy(path, folder->filePath(name))) ok = false;
        }
        for (const QString& path : before) {
            const QString name = QFileInfo(path).fileName() + QStringLiteral("-journal");
            if (!QFile::copy(path + QStringLiteral("-journal"), folder->filePath(name))) ok = false;
        }
        if (!ok) {
            *problem = QStringLiteral("the files cannot be copied into %1").arg(folder->path());
            return nullptr;
        }
        if (journals() == before) return folder;
        ::usleep(kOpenRetryMicroseconds);
    }
    *problem = QStringLiteral("a writer keeps changing it");
    return nullptr;
}

bool isWritable(const QString& path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

} // namespace

Brain::Brain() = default;

Brain::~Brain()
{
    closeFiles();
    // Nodes go before the nets: a node's destructor may still ask its net.
    for (auto& net : m_nets)
        net->releaseNodes();
    m_nets.clear();
}

QString Brain::netFileName(const QString& fileName, int number, const QString& fileExtension)
{
    return QStringLiteral("%1-%2.%3").arg(fileName).arg(number).arg(fileExtension);
}

std::unique_ptr<Brain> Brain::initWithContentsOfDirectory(const QString& directory,
                                                          const OpenOptions& options, int* error)
{
    const bool override = options.override;
    const bool readOnly = options.readOnly;
    const QString& fileName = options.fileName;
    const QString& fileExtension = options.fileExtension;
    const int count = options.count;
    const bool backup = options.backup;
    const int numberOfBackups = options.numberOfBackups;
    const QString& inFolder = options.inFolder;
    const bool swapIn = options.swapIn;
    NodeFactory* factory = options.factory;
    Progress* progress = options.progress;
    int ignored = 0;
    int& err = error ? *error : ignored;
    err = NoError;
    if (!isSafeName(fileName) || !isSafeName(fileExtension) || count < 1 || count > kMaximumNets ||
        directory.isEmpty() || directory.contains(QChar(0)) ||
        (backup && !isSafeFolder(inFolder))) {
        platform::log(
            QStringLiteral("Kernel: cannot open '%1': Invalid arguments.").arg(directory));
        err = InvalidArgumentsError;
        return nullptr;
    }

    std::unique_ptr<Brain> brain(new Brain);
    brain->m_path = directory;
    brain->m_absolutePath = QFileInfo(directory).absoluteFilePath();
    brain->m_fileName = fileName;
    brain->m_fileExtension = fileExtension;
    brain->m_factory = factory ? factory : NodeFactory::defaultFactory();
    const QString& dir = brain->m_absolutePath;

    const QFileInfo info(dir);
    if (info.exists() && !info.isDir()) {
        platform::log(QStringLiteral("Kernel: '%1' is not a folder.").arg(directory));
        err = CannotCreateError;
        return nullptr;
    }
    if (!info.exists() && (readOnly || !QDir().mkpath(dir))) {
        platform::log(QStringLiteral("Kernel: cannot create the package '%1'.").arg(directory));
        err = CannotCreateError;
        return nullptr;
    }

    QStringList paths;
    bool writable = !readOnly && isWritable(dir);
    for (int i = 1; i <= count; ++i) {
        const QString path = dir + QLatin1Char('/') + netFileName(fileName, i, fileExtension);
        paths.append(path);
        if (QFileInfo::exists(path) && !isWritable(path)) writable = false;
    }
    if (!readOnly && !writable)
        platform::log(
            QStringLiteral("Kernel: '%1' cannot be written; it opens read-only.").arg(directory));
    brain->m_readOnly = !writable;

    if (writable) {
        brain->m_lock = std::make_unique<LockFile>();
        QString detail;
        int lockError = brain->m_lock->acquire(
            dir + QLatin1Char('/') + fileName + QStringLiteral(".lock"), override, &detail);
        if (lockError == CannotCreateError && brain->m_lock->diskIsFull()) {
            // Reading needs no lock, and nothing can be written anyway.
            platform::log(QStringLiteral("Kernel: the disk of '%1' is full (%2); it opens "
                                         "read-only.")
                              .arg(directory, detail));
            brain->m_lock.reset();
            brain->m_readOnly = true;
            lockError = NoError;
        }
        if (lockError != NoError) {
            platform::log(QStringLiteral("Kernel: '%1' %2 (%3).")
                              .arg(directory,
                                   lockError == NotClosedProperlyError
                                       ? QStringLiteral("was not closed properly")
                                   : lockError == CannotCreateError
                                       ? QStringLiteral("cannot be locked")
                                       : QStringLiteral("is in use"),
                                   detail));
            err = lockError;
            return nullptr;
        }
        if (brain->m_lock && !brain->m_lock->isHeld())
            platform::log(QStringLiteral("Kernel: '%1' is opened although %2 holds it.")
                              .arg(directory, detail));
    }

    QString problem;
    Store::Transient transient = Store::Transient::No;
    // A writer may hold the files for a moment (its commit); a journal may
    // look hot while it finishes. A read-only open waits for that, within a
    // bound.
    QElapsedTimer waiting;
    waiting.start();
    for (;;) {
        brain->m_store = Store::open(paths, brain->m_readOnly, &problem, &transient);
        const qint64 bound = transient == Store::Transient::HotJournal ? kHotJournalMilliseconds
                                                                       : kOpenRetryMilliseconds;
        if (brain->m_store || transient == Store::Transient::No || !brain->m_readOnly ||
            waiting.elapsed() >= bound)
            break;
        // Every lock of the failed try is given up: a writer waiting for
        // one of them can finish.
        ::usleep(kOpenRetryMicroseconds);
    }
    if (!brain->m_store && transient == Store::Transient::HotJournal && brain->m_readOnly) {
        // Left in the middle of a commit (a hot journal): only a writer can
        // roll it back, and this open may not write the package. The files
        // go into a private copy, rolled back there.
        platform::log(QStringLiteral("Kernel: '%1' was left in the middle of a write (%2); it "
                                     "opens read-only from a private copy of its last committed "
                                     "state.")
                          .arg(directory, problem));
        brain->m_privateCopy = privateCopy(paths, &problem);
        if (brain->m_privateCopy) {
            QStringList copies;
            for (const QString& path : std::as_const(paths))
                copies << brain->m_privateCopy->filePath(QFileInfo(path).fileName());
            brain->m_store = Store::open(copies, false, &problem);
        }
    }
    if (!brain->m_store) {
        platform::log(QStringLiteral("Kernel: cannot open '%1': %2").arg(directory, problem));
        err = CannotCreateError;
        return nullptr;
    }

    if (brain->m_privateCopy) brain->m_store->setQueryOnly();

    // The nets, from the program's classes.
    for (int i = 0; i < count; ++i) {
        Net* net = brain->m_factory->createNet(NetInit{brain.get(), i});
        if (!net || net->brain() != brain.get() || net->index() != i) {
            platform::log(QStringLiteral("Kernel: the net class gave no usable net %1.").arg(i));
            delete net;
            err = CannotCreateError;
            return nullptr;
        }
        brain->m_nets.emplace_back(net);
    }

    // What the files are.
    const auto& files = brain->m_store->files();
    // New: no file holds anything yet. A file missing beside others that do
    // (the first one included) is a loss worth counting.
    bool isNew = true;
    for (const Store::FileInfo& file : files)
        isNew = isNew &&
                (file.state == Store::FileState::Fresh || file.state == Store::FileState::Missing);
    for (int i = 0; i < count; ++i) {
        const Store::FileInfo& file = files[size_t(i)];
        switch (file.state) {
        case Store::FileState::UnknownVersion:
            brain->m_unknownVersion = true;
            platform::log(QStringLiteral("Kernel: %1 is of an unknown version (%2).")
                              .arg(file.path, file.problem));
            break;
        case Store::FileState::Damaged:
            brain->m_initDidFail = true;
            brain->m_incomplete = true;
            ++brain->m_failedInit;
            platform::log(
                QStringLiteral("Kernel: %1 cannot be read: %2").arg(file.path, file.problem));
            break;
        case Store::FileState::Missing:
        case Store::FileState::Fresh:
            if (isNew) break;
            // Beside files that hold a package, a file without tables is a
            // lost one (a sync client's placeholder, a failed copy), never
            // a new net: it is not written, and neither is the rest.
            if (file.existed && file.state == Store::FileState::Fresh) {
                brain->m_initDidFail = true;
                ++brain->m_failedInit;
                platform::log(
                    QStringLiteral("Kernel: %1 is empty; it opens read-only.").arg(file.path));
            } else {
                ++brain->m_failedInit;
                platform::log(QStringLiteral("Kernel: %1 was missing.").arg(file.path));
            }
            brain->m_incomplete = true;
            break;
        case Store::FileState::Ours:
            break;
        }
    }
    if (brain->m_unknownVersion) {
        // Nothing is read or written in files of a newer kernel.
        brain->m_readOnly = true;
        brain->m_store->setQueryOnly();
        return brain;
    }
    if (brain->m_initDidFail) {
        brain->m_readOnly = true;
        brain->m_store->setQueryOnly();
    }

    if (backup && !isNew) {
        brain->m_madeBackup = brain->backupCopy(false, inFolder, numberOfBackups);
        if (!brain->m_madeBackup)
            platform::log(QStringLiteral("Kernel: no backup of '%1' was made.").arg(directory));
    }

    if (!brain->m_readOnly && !brain->m_store->createSchemas(&problem)) {
        platform::log(QStringLiteral("Kernel: cannot set up '%1': %2").arg(directory, problem));
        err = CannotCreateError;
        return nullptr;
    }

    brain->m_store->load(*brain, swapIn);
    if (progress)
        for (int i = 0; i < count; ++i)
            progress->stepProgress(netFileName(fileName, i + 1, fileExtension));
    if (brain->m_initDidFail && !brain->m_readOnly) {
        brain->m_readOnly = true;
        brain->m_store->setQueryOnly();
    }
    const quint32 errors = brain->initialErrors();
    if (errors)
        platform::log(
            QStringLiteral("Kernel: '%1' opened with %2 errors.").arg(directory).arg(errors));
    return brain;
}

Net* Brain::neuralNetAtIndex(int index) const
{
    return index >= 0 && index < int(m_nets.size()) ? m_nets[size_t(index)].get() : nullptr;
}

quint32 Brain::initialErrors() const
{
    return m_failedNeurons + m_failedAtomics + m_failedInit + m_failedChilds + m_failedConnections +
           m_failedSwapIns;
}

void Brain::failedInitOfParents(quint32* parents, quint32* childs, quint32* connections) const
{
    if (parents) *parents = m_failedParents;
    if (childs) *childs = m_failedChilds;
    if (connections) *connections = m_failedConnections;
}

bool Brain::hasChanges() const
{
    for (const auto& net : m_nets)
        if (net->hasPendingChanges()) return true;
    return false;
}

bool Brain::flushContents()
{
    if (!m_store) {
        platform::log(QStringLiteral("Kernel: '%1' is closed; nothing is written.").arg(m_path));
        return false;
    }
    if (m_readOnly) {
        platform::log(QStringLiteral("Kernel: '%1' is read-only; nothing is written.").arg(m_path));
        return false;
    }
    if (m_flushing) return false;
    QString why;
    if (m_lock && m_lock->isHeld() && !m_lock->isStillHeld(&why)) {
        // Another opener may have the package at that path now: nothing
        // more is written from here.
        platform::log(QStringLiteral("Kernel: '%1' lost its lock (%2); nothing is written, it "
                                     "is read-only from now on.")
                          .arg(m_path, why));
        m_readOnly = true;
        m_store->setQueryOnly();
        return false;
    }

    // Atoms nothing links any more go with this flush (a dropped compound
    // may leave its words unlinked, hence the repeat). Not while a net was
    // lost at the open: the links of its nodes are gone with it, and what
    // they linked is not unused.
    for (bool buried = !m_incomplete; buried;) {
        buried = false;
        for (auto& net : m_nets)
            net->collectOrphans(&buried);
    }
    if (m_incomplete)
        for (auto& net : m_nets)
            std::vector<Node*>().swap(net->m_orphanCandidates); // never collected

    QString problem;
    if (!m_store->begin(&problem)) {
        platform::log(QStringLiteral("Kernel: cannot write '%1': %2").arg(m_path, problem));
        return false;
    }
    m_flushing = true;
    std::vector<bool> wrote(m_nets.size(), false);
    bool ok = true;
    for (size_t i = 0; i < m_nets.size() && ok; ++i) {
        bool w = false;
        ok = m_nets[i]->flushContents(&w);
        wrote[i] = w;
        if (!ok) problem = m_store->lastError();
    }
    Store::Commit committed = Store::NotCommitted;
    if (ok) {
        committed = m_store->commit(&problem);
        ok = committed != Store::NotCommitted;
    }
    m_flushing = false;
    if (!ok) {
        m_store->rollback();
        for (auto& net : m_nets)
            net->abortFlush();
        platform::log(QStringLiteral("Kernel: writing '%1' failed; nothing was written: %2")
                          .arg(m_path, problem));
        return false;
    }
    if (committed == Store::CommittedNotDurable)
        platform::log(QStringLiteral("Kernel: '%1' was written (committed), but the disk did not "
                                     "confirm it yet; it is not yet durable: %2")
                          .arg(m_path, problem));
    for (size_t i = 0; i < m_nets.size(); ++i) {
        m_nets[i]->commitFlush();
        if (wrote[i]) m_nets[i]->didWrite();
        m_nets[i]->didFlush();
    }
    return true;
}

void Brain::closeFiles()
{
    if (!m_store) return;
    if (!m_readOnly && hasChanges())
        platform::log(QStringLiteral("Kernel: '%1' is closed with changes that were not written.")
                          .arg(m_path));
    m_store.reset();
    m_privateCopy.reset();
    if (m_lock) m_lock->release();
    m_lock.reset();
    for (auto& net : m_nets)
        net->reInit();
}

QString Brain::folderPath(const QString& folder) const
{
    return QDir::isAbsolutePath(folder)
               ? QDir::cleanPath(folder)
               : QDir::cleanPath(m_absolutePath + QLatin1Char('/') + folder);
}

bool Brain::rotateBackups(const QString& folder, int numberOfBackups) const
{
    const QString base = folderPath(folder);
    if (numberOfBackups <= 0 || !QFileInfo::exists(base)) return true;
    auto generation = [&](int n) { return QStringLiteral("%1.%2").arg(base).arg(n); };
    if (QFileInfo::exists(generation(0))) {
        for (int n = numberOfBackups - 1; QFileInfo::exists(generation(n)); ++n)
            QDir(generation(n)).removeRecursively();
        for (int n = numberOfBackups - 1; n >= 1; --n)
            if (QFileInfo::exists(generation(n - 1)) &&
                !QDir().rename(generation(n - 1), generation(n)))
                return false;
    }
    return QDir().rename(base, generation(0));
}

bool Brain::backupCopy(bool flushFirst, const QString& folder)
{
    if (!m_store || !isSafeFolder(folder)) {
        platform::log(QStringLiteral("Kernel: no backup of '%1' into '%2'.").arg(m_path, folder));
        return false;
    }
    if (flushFirst && !m_readOnly && !flushContents()) return false;
    const QString target = folderPath(folder);
    if (target == QDir::cleanPath(m_absolutePath) || !QDir().mkpath(target)) {
        platform::log(QStringLiteral("Kernel: cannot make the backup folder '%1'.").arg(target));
        return false;
    }
    // Into temporary names first, so that a failed copy never leaves a
    // mixture of old and new files under the real names.
    QStringList parts;
    bool ok = true;
    QString problem;
    for (int i = 0; i < numberOfNets() && ok; ++i) {
        const QString part = target + QLatin1Char('/') +
                             netFileName(m_fileName, i + 1, m_fileExtension) +
                             QStringLiteral(".part");
        parts.append(part);
        ok = m_store->backupTo(i, part, &problem);
    }
    for (int i = 0; i < parts.size() && ok; ++i) {
        const QString final =
            target + QLatin1Char('/') + netFileName(m_fileName, i + 1, m_fileExtension);
        if (::rename(QFile::encodeName(parts[i]).constData(),
                     QFile::encodeName(final).constData()) != 0) {
            ok = false;
            problem = QStringLiteral("cannot rename %1").arg(parts[i]);
        }
    }
    if (!ok) {
        for (const QString& part : parts)
            QFile::remove(part);
        platform::log(QStringLiteral("Kernel: the backup of '%1' into '%2' failed: %3")
                          .arg(m_path, target, problem));
    }
    return ok;
}

bool Brain::hasBackupInFolder(const QString& folder) const
{
    return isSafeFolder(folder) &&
           holdsNetFiles(folderPath(folder), m_fileName, m_fileExtension, numberOfNets());
}

bool Brain::canSwitchToBackupInFolder(const QString& folder) const
{
    return hasBackupInFolder(folder) && isWritable(m_absolutePath);
}

bool Brain::switchDirectory(const QString& directory, const QString& fileName,
                            const QString& fileExtension, int count,
                            const QString& andBackupInFolder)
{
    const QString& folder = andBackupInFolder;
    if (!isSafeName(fileName) || !isSafeName(fileExtension) || count < 1 || count > kMaximumNets ||
        directory.isEmpty() || !isSafeFolder(folder)) {
        platform::log(
            QStringLiteral("Kernel: cannot switch '%1': Invalid arguments.").arg(directory));
        return false;
    }
    const QString dir = QFileInfo(directory).absoluteFilePath();
    const QString source = QDir::isAbsolutePath(folder)
                               ? QDir::cleanPath(folder)
                               : QDir::cleanPath(dir + QLatin1Char('/') + folder);
    if (!holdsNetFiles(source, fileName, fileExtension, count)) {
        platform::log(
            QStringLiteral("Kernel: '%1' holds no backup of '%2'.").arg(source, directory));
        return false;
    }
    // Nobody may have the package open while its files change.
    LockFile lock;
    QString detail;
    const QString lockPath = dir + QLatin1Char('/') + fileName + QStringLiteral(".lock");
    int lockError = lock.acquire(lockPath, false, &detail);
    if (lockError == NotClosedProperlyError) lockError = lock.acquire(lockPath, true, &detail);
    if (lockError != NoError || !lock.isHeld()) {
        platform::log(QStringLiteral("Kernel: cannot switch '%1': it is in use (%2).")
                          .arg(directory, detail));
        return false;
    }

    // The copies go in beside the files first; the files are set aside and
    // come back when anything fails, so the package never holds a mixture.
    QStringList finals, copies, asides;
    bool ok = true;
    for (int i = 1; i <= count && ok; ++i) {
        const QString name = netFileName(fileName, i, fileExtension);
        finals << dir + QLatin1Char('/') + name;
        copies << finals.last() + QStringLiteral(".switch");
        asides << finals.last() + QStringLiteral(".old");
        ok = copyFileDurably(source + QLatin1Char('/') + name, copies.last());
    }
    QList<int> setAside, placed;
    for (int i = 0; i < finals.size() && ok; ++i) {
        // A journal left by a crash belongs to the old file, never to the copy.
        QFile::remove(finals[i] + QStringLiteral("-journal"));
        if (QFileInfo::exists(finals[i])) {
            QFile::remove(asides[i]);
            ok = ::rename(QFile::encodeName(finals[i]).constData(),
                          QFile::encodeName(asides[i]).constData()) == 0;
            if (ok) setAside << i;
        }
        if (ok) {
            ok = ::rename(QFile::encodeName(copies[i]).constData(),
                          QFile::encodeName(finals[i]).constData()) == 0;
            if (ok) placed << i;
        }
    }
    if (!ok) {
        for (int i : std::as_const(placed))
            QFile::remove(finals[i]);
        for (int i : std::as_const(setAside))
            ::rename(QFile::encodeName(asides[i]).constData(),
                     QFile::encodeName(finals[i]).constData());
        for (const QString& copy : std::as_const(copies))
            QFile::remove(copy);
        platform::log(QStringLiteral("Kernel: switching '%1' to '%2' failed; it is unchanged.")
                          .arg(directory, source));
        return false;
    }
    for (const QString& aside : std::as_const(asides))
        QFile::remove(aside);
    const QStringList leftovers = QDir(dir).entryList(
        {netFileName(fileName, 1, fileExtension) + QStringLiteral("-mj*")}, QDir::Files);
    for (const QString& superJournal : leftovers)
        QFile::remove(dir + QLatin1Char('/') + superJournal);
    return true;
}

Node* Brain::firstNeuronOfType(NodeType type) const
{
    for (const auto& net : m_nets)
        if (Node* node = net->firstNeuronOfType(type)) return node;
    return nullptr;
}

quint32 Brain::numberOfAtomicsOfType(NodeType type) const
{
    quint32 n = 0;
    for (const auto& net : m_nets)
        n += net->numberOfNeuronsOfType(type);
    return n;
}

} // namespace kernel
