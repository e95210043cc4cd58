// Opening a package: the brain, its errors, the set-up of the database
// object and its registration.

#include "Zaro/database/KBase2.h"

#include "platform/DelayedPerform.h"

#include "Zaro/database/BrainProgress.h"
#include "Zaro/database/KBaseInteraction.h"
#include "Zaro/database/PasswordHash.h"
#include "Zaro/database/ProgressHandler.h"
#include "Zaro/record/KRecord.h"
#include "frameworks/kernel/Brain.h"
#include "frameworks/kernel/DatabaseNets.h"
#include "platform/Dates.h"
#include "platform/DelayedPerform.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMessageAuthenticationCode>
#include <QtCore/QRandomGenerator>
#include <QtNetwork/QNetworkInterface>

namespace {

// Settings.plist lies directly in the package folder. It is looked up through the resolved path,
// so a package opened through a link uses the same file.
const QString kSettingsFile = QStringLiteral("Settings.plist");
const QString kLastBackup = QStringLiteral("LastBackup");
const QString kIsOpen = QStringLiteral("isOpen");
const QString kOpenedByHost = QStringLiteral("openedByHost");
const QString kShared = QStringLiteral("Shared");
// The user-defaults key of the key that "openedByHost" is hashed with.
const QString kHostKeySecret = QStringLiteral("OpenedByHostKey");

QString applicationName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Zaro") : name;
}

// The path with its links resolved; the absolute, cleaned path when it does
// not exist (yet).
QString resolvedPathOf(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// A missing file gives an empty map silently, as for a package that is still to be created. A file
// that exists but does not hold a dictionary at its top level gives one too, with a log entry.
QVariantMap readSettingsFile(const QString& package)
{
    const QString file = package + u'/' + kSettingsFile;
    if (!QFileInfo::exists(file)) return {};
    const QVariant contents = platform::PropertyList::readFile(file);
    if (contents.typeId() != QMetaType::QVariantMap) {
        platform::log(
            QStringLiteral("The settings of %1 cannot be read; empty ones are used.").arg(file));
        return {};
    }
    return contents.toMap();
}

// The count of failed parents is fetched because the call fills all three, but it stays out of the
// sum. With 5 parents, 2 childs and 1 connection failed and the other counters at 0, the result is
// 3.
quint32 errorsOfBrain(const kernel::Brain& brain)
{
    quint32 parents = 0, childs = 0, connections = 0;
    brain.failedInitOfParents(&parents, &childs, &connections);
    return brain.failedNeurons2Init() + brain.failedAtomics2Init() + brain.failedInit() + childs +
           connections;
}

} // namespace

// Runs in stages: open the brain, settle a refusal with the user, check version and errors, then
// hand the brain to this object and build the groups. On OpenFailed and OpenedUnknownVersion the
// reason is left in _openProblem. OpenedForRebuild and OpenedForBackup only report the user's
// choice; the work itself is not done here.
int KBase2::openDatabaseAtPath(const QString& path, ProgressHandler* progress,
                               bool chooseActionAfterFailure, bool createDefaultItems,
                               bool enableSpotlight)
{
    KBaseServices* services = KBaseServices::shared();
    KBaseInteraction* interaction = KBaseInteraction::shared();
    // Clamped to 0 through 10: a preference of 25 keeps 10 backups, and -1 keeps none.
    const int numberOfBackups = qBound(0, services->numberOfArchivedBackups(), 10);
    // Read from disk before the brain exists, because the backup decision has to be in the options
    // that open it.
    QVariantMap settings = readSettingsFile(resolvedPathOf(path));
    const double now = platform::referenceSecondsNow();
    // Without a progress handler no backup is made, whatever the settings say.
    const bool backup = progress && shouldBackupNow(settings, services->backupMode(), now);

    // The options carry what this adapter hands out, so it has to outlive every attempt to open
    // the brain below, the retries included.
    BrainProgress adapter(progress);
    kernel::Brain::OpenOptions options;
    options.fileName = netFileName();
    options.fileExtension = netFileExtension();
    options.count = kNumberOfNets;
    options.backup = backup;
    options.numberOfBackups = numberOfBackups;
    options.inFolder = backupFolderName();
    options.mapping = true;
    options.factory = nodeFactory();
    options.progress = adapter.forKernel();

    // Cleared first, so that the outcome of an earlier attempt is not reported for this one.
    _openProblem = OpenProblem::None;
    _showHolderRequested = false;
    int error = kernel::NoError;
    std::unique_ptr<kernel::Brain> brain =
        kernel::Brain::initWithContentsOfDirectory(path, options, &error);
    if (!brain) {
        OpenProblem problem = OpenProblem::CannotCreate;
        bool showHolder = false;
        const QString name = applicationName();
        // Opens with the override option set. The error is deliberately not passed on: "error"
        // keeps the code that led here, so a failed takeover after NotClosedProperlyError matches
        // none of the later branches and the log names that code.
        const auto takeOver = [&] {
            options.override = true;
            brain = kernel::Brain::initWithContentsOfDirectory(path, options);
        };
        if (error == kernel::NotClosedProperlyError) {
            problem = OpenProblem::NotClosedProperly;
            const int button = interaction->runCriticalAlert(
                QObject::tr("Database was not closed properly!"),
                QObject::tr("The database you are trying to open was not closed properly the "
                            "last time it was used: the copy of %1 that had it open has ended. "
                            "Press 'Continue' to open it; no other copy of %2 has it open.")
                    .arg(name, name),
                {QObject::tr("Cancel"), QObject::tr("Continue")});
            // The result is the index into the button list: 0 is Cancel, 1 is Continue.
            if (button == 1) {
                // Another copy may have taken it while the user read the alert.
                brain = kernel::Brain::initWithContentsOfDirectory(path, options, &error);
                // Overrides only if the second attempt finds the same state again. If another copy
                // has taken the package meanwhile, the error is now InUseError or
                // InUseByOtherHostError, and the tests below handle it.
                if (!brain && error == kernel::NotClosedProperlyError) takeOver();
            }
        }
        // A separate test and not an else of the one above, because the retry there may have
        // changed the error.
        if (!brain && error == kernel::InUseError) {
            // A live holder keeps the package: it is never opened beside it.
            problem = OpenProblem::InUseHere;
            // This alert offers no way to open the package. Its answer only tells whether the user
            // wants to see the copy that holds it, and ends up in _showHolderRequested.
            showHolder = interaction->runInUseAlert(
                QObject::tr("Database is already in use!"),
                QObject::tr("The database you are trying to open is in use by another copy of "
                            "%1 on this computer. It is not opened a second time: two programs "
                            "writing to one database damage it.")
                    .arg(name));
        } else if (!brain && error == kernel::InUseByOtherHostError) {
            problem = OpenProblem::InUseElsewhere;
            const int button = interaction->runCriticalAlert(
                QObject::tr("Database seems to be already in use!"),
                QObject::tr("The database you are trying to open seems to be either in use by "
                            "another instance of %1 or has not been closed properly the last "
                            "time it was used. Press 'Continue' to open the database anyway if "
                            "you are sure it is not in use by another copy of %2.")
                    .arg(name, name),
                {QObject::tr("Cancel"), QObject::tr("Continue")});
            if (button == 1) takeOver();
        } else if (!brain && error == kernel::CannotCreateError) {
            // The problem needs no assignment here, since it starts out as CannotCreate. Error
            // codes without a branch of their own keep that value too, and show no alert.
            interaction->runCriticalAlert(QObject::tr("Initialization"),
                                          QObject::tr("Database couldn't be created!"),
                                          {QObject::tr("OK")});
        }
        if (!brain) {
            platform::log(QStringLiteral("The database %1 could not be opened (error %2).")
                              .arg(path)
                              .arg(error));
            // The reason and the request are kept in locals and stored after invalidate(), so they
            // reach the caller whatever that call resets.
            invalidate();
            _openProblem = problem;
            _showHolderRequested = showHolder;
            return OpenFailed;
        }
    }

    if (brain->isUnknownVersion()) {
        interaction->runCriticalAlert(QObject::tr("Initialization"),
                                      QObject::tr("Unknown version of database files!"),
                                      {QObject::tr("OK")});
        // The brain has not been handed to this object yet; the local unique_ptr releases it on
        // return.
        invalidate();
        _openProblem = OpenProblem::UnknownVersion;
        return OpenedUnknownVersion;
    }

    int result = Opened;
    // Without a progress handler the errors are not counted, so no alert appears and the result
    // stays Opened. initialErrors() still gives the count afterwards.
    const quint32 errors = progress ? errorsOfBrain(*brain) : 0;
    if (errors > 0) {
        // The first button differs in its label only: "Ignore" and "OK" both lead to
        // OpenedIgnoringErrors.
        QStringList buttons{chooseActionAfterFailure ? QObject::tr("Ignore") : QObject::tr("OK"),
                            QObject::tr("Rebuild")};
        if (brain->hasBackupInFolder(backupFolderName())) buttons << QObject::tr("Use Backup");
        const int button = interaction->runCriticalAlert(
            QObject::tr("Initial Verification"),
            QObject::tr("Found %1 major file errors.\n Please rebuild your database and verify "
                        "the contents afterwards!")
                .arg(errors),
            buttons);
        // Index 2 counts only if the backup button was really added. With two buttons, 0 ignores
        // the errors and 1 rebuilds; with three, 2 asks for the backup.
        result = button == 1                         ? OpenedForRebuild
                 : button == 2 && buttons.size() > 2 ? OpenedForBackup
                                                     : OpenedIgnoringErrors;
    } else if ((brain->madeBackup() || !settings.contains(kLastBackup)) && !brain->readOnly()) {
        // Reached only when no errors were counted. A package without this date gets one even if
        // no backup was made, so its backup interval starts with this opening.
        settings.insert(kLastBackup, platform::dateFromReferenceSeconds(now));
        QString writeError;
        const QString file = resolvedPathOf(path) + u'/' + kSettingsFile;
        // Written before initKBase() calls readSettings(). A failure is only logged and does not
        // stop the opening.
        if (!platform::FileSystem::replaceFile(file, platform::PropertyList::write(settings),
                                               &writeError))
            platform::log(QStringLiteral("The settings of %1 could not be written: %2")
                              .arg(path, writeError));
    }

    // Has to be worked out before the next statement moves the brain away.
    const QString resolved = resolvedPathOf(brain->path());
    const bool setUp = setUpWithBrain(std::move(brain), resolved,
                                      resolved + QStringLiteral("/Files.noindex"), false);
    // False means an existing database as well as a failed set-up, so the test of isValid() that
    // follows is what tells the two apart.
    const bool created = setUp && initKBase(enableSpotlight);
    if (!isValid()) {
        _openProblem = OpenProblem::NotSetUp;
        return OpenFailed;
    }
    // Only a database whose root was just created, and that opened without errors, gets the
    // default groups; an existing one does not get groups back that its user deleted.
    if (created && createDefaultItems && !_readOnly && result == Opened && !isInbox())
        createDefaultSmartGroups();
    prepareSearchesWhenIdle();
    return result;
}

// None breaks out of the switch and gives a null string, so a caller can test for emptiness.
QString KBase2::describeOpenProblem(OpenProblem problem)
{
    const QString name = applicationName();
    switch (problem) {
    case OpenProblem::None:
        break;
    case OpenProblem::CannotCreate:
        return QObject::tr("Its files cannot be created or read: the folder may not be "
                           "writable, the disk may be full, or the files may be damaged.");
    case OpenProblem::InUseHere:
        return QObject::tr("It is in use by another copy of %1 on this computer.").arg(name);
    case OpenProblem::InUseElsewhere:
        return QObject::tr("It seems to be in use by %1 on another computer, or was last left "
                           "open there.")
            .arg(name);
    case OpenProblem::NotClosedProperly:
        return QObject::tr("It was not closed properly the last time it was used, and opening "
                           "it anyway was cancelled.");
    case OpenProblem::UnknownVersion:
        return QObject::tr("Unknown version of database files!");
    case OpenProblem::NotSetUp:
        return QObject::tr("Its files were opened, but its groups could not be set up.");
    }
    return QString();
}

// Each run does one slice and schedules the next, until prepareSearches() of the brain returns
// true.
void KBase2::prepareSearchesWhenIdle()
{
    // Slices of a few milliseconds with room between them for the events
    // of the windows; none while a change holds the brain.
    constexpr double kPause = 0.02;
    constexpr auto kSlice = std::chrono::milliseconds(8);
    platform::DelayedPerform::shared().schedule(
        this, QStringLiteral("prepareSearches:"), kPause, [this, kSlice] {
            // Ends the chain once the brain is gone; nothing is scheduled again.
            if (!_brain) return;
            // While the brain is locked the slice is skipped, not dropped: the same work is tried
            // again after the next pause. Otherwise the brain gets a deadline 8 milliseconds from
            // now.
            if (locked() || !_brain->prepareSearches(std::chrono::steady_clock::now() + kSlice))
                prepareSearchesWhenIdle();
        });
}

// The names are translated at the time of the call, so the groups are stored in the language in
// use when the database is created. Conditions not set here keep their defaults.
QList<KBaseSmartGroupConditions> KBase2::defaultSmartGroups()
{
    KBaseSmartGroupConditions duplicates;
    duplicates.name = QObject::tr("Duplicates");
    duplicates.duplicatesOnly = true;
    duplicates.contentType = 127;
    KBaseSmartGroupConditions today;
    today.name = QObject::tr("Today");
    today.modificationAge = 1;
    KBaseSmartGroupConditions yesterday;
    yesterday.name = QObject::tr("Yesterday");
    yesterday.modificationAge = 2;
    KBaseSmartGroupConditions unread;
    unread.name = QObject::tr("Unread");
    unread.unread = 1;
    KBaseSmartGroupConditions pdf;
    pdf.name = QObject::tr("All PDF Documents");
    pdf.contentType = PDFType;
    KBaseSmartGroupConditions images;
    images.name = QObject::tr("All Images");
    images.contentType = PictureType;
    return {duplicates, today, yesterday, unread, pdf, images};
}

// A group that fails is logged and the others are still created.
void KBase2::createDefaultSmartGroups()
{
    if (!_rootGroup || _readOnly) return;
    KBaseServices* services = KBaseServices::shared();
    for (const KBaseSmartGroupConditions& conditions : defaultSmartGroups())
        if (!services->createSmartGroup(*this, conditions, _rootGroup))
            platform::log(QStringLiteral("The smart group \"%1\" of %2 could not be created.")
                              .arg(conditions.name, path()));
}

// Returns true only if the root group was created now, which marks a new database. It returns
// false for an existing one, without a brain, and after a failure; in that last case invalidate()
// has been called.
bool KBase2::initKBase(bool enableSpotlight)
{
    if (!_brain) return false;
    KBaseServices* services = KBaseServices::shared();
    // Undo data and paths left from an earlier brain are dropped before the new ones are set.
    invalidateUndoBuffer();
    services->invalidateUndoBuffer(*this);
    invalidatePaths();
    resolvedPath_ = resolvedPathOf(_brain->path());
    filesPath_ = resolvedPath_ + QStringLiteral("/Files.noindex");
    readSettings();
    // Taken over before the groups are created, and it decides below whether there is an undo
    // buffer.
    _readOnly = _brain->readOnly();
    _brain->setDelayedDeleteAfterFlush(true);
    _brain->setRecycleDeletedBlocks(true);
    // Each net gets its index as its ID; an index without a net is skipped.
    for (int i = 0; i < kNumberOfNets; ++i)
        if (kernel::Net* net = _brain->neuralNetAtIndex(i)) net->setNetID(quint32(i));
    kernel::configureDatabaseNets(*_brain);
    const bool created = createRoot();
    if (!_rootGroup) {
        // A database without a root cannot be shown or changed; it is never
        // taken for a new one.
        platform::log(QStringLiteral("The root group of %1 cannot be created.").arg(resolvedPath_));
        invalidate();
        return false;
    }
    if (created && enableSpotlight) services->setSpotlightEnabled(*this, true);
    createTrash();
    createIncomingGroup();
    createTags();
    invalidateSearchKeys();
    services->releaseCachedItemImages(*this);
    // Fresh, empty undo and redo buffers for a database that can change.
    if (!_readOnly) {
        createUndoBuffer();
        services->resetUndoBuffer(*this);
    }
    // What a killed session left half done is settled before anything
    // else touches the files.
    recoverFilesJournal();
    // Comes last, after the groups exist and the files journal has been settled.
    services->enableStream(*this);
    return created;
}

quint32 KBase2::initialErrors() const
{
    return _brain ? errorsOfBrain(*_brain) : 0;
}

// A stored user name or a password alone is enough to ask for a login. Cancelling the dialog
// counts as a failure, and both the name and the password have to match.
bool KBase2::authenticate()
{
    // Without a stored login there is nothing to prove.
    if (_settings.value(QStringLiteral("DatabaseUser")).toString().isEmpty() &&
        password().isEmpty())
        return true;
    const QString storedUser = user();
    QString typedUser, typedPassword;
    if (!KBaseInteraction::shared()->askForLogin(
            storedUser, QObject::tr("Database:\n %1").arg(path()), &typedUser, &typedPassword))
        return false;
    // The comparison is exact, including upper and lower case.
    if (typedUser != storedUser) return false;
    return checkPassword(typedPassword);
}

// Takes effect once per opened database: later calls return at the first test. It registers the
// database, writes the metadata files and then marks it as open on this computer.
void KBase2::didAuthenticate(int action)
{
    if (_authenticated || !_brain) return;
    KBaseServices* services = KBaseServices::shared();
    _authenticated = true;
    addKBase(this);
    services->updateMenus();
    services->updatePanels();
    const QByteArray host = hostKeyForAddress(primaryMACAddress());
    if (action == kActionRestored) {
        services->writeAllMetaDataFiles(*this, false);
    } else if (action == kActionRebuilt) {
        services->writeMissingMetaDataFiles(*this, false);
    } else {
        // Both values describe the previous session and must be read before they are overwritten
        // further down.
        const bool leftOpen = _settings.value(kIsOpen).toBool();
        const QByteArray stored = _settings.value(kOpenedByHost).toByteArray();
        // The flag is false only if the last session closed the database and ran on this same
        // host. A database left open, one without a stored host, or one from another host passes
        // true.
        services->writeMissingMetaDataFiles(*this, leftOpen || stored.isEmpty() || stored != host);
    }
    _settings.insert(kIsOpen, true);
    // Without an address nothing is stored, so the next opening finds no host and passes true
    // above.
    if (host.isEmpty())
        _settings.remove(kOpenedByHost);
    else
        _settings.insert(kOpenedByHost, host);
    synchronizeSettings();
}

// A read-only database can be repaired only if its brain failed to initialize.
bool KBase2::canRepair() const
{
    if (!_brain) return false;
    return !_readOnly || _brain->initDidFail();
}

// Where sharing is not supported the request becomes false, which also clears a flag stored
// earlier. The plugins are reinitialized only when the value really changes.
void KBase2::setShared(bool shared)
{
    if (!sharingSupported()) shared = false;
    if (_settings.value(kShared).toBool() == shared) return;
    _settings.insert(kShared, shared);
    KBaseServices::shared()->reinitializePluginsForKBase(*this, 6);
}

bool KBase2::isShared() const
{
    return sharingSupported() && _settings.value(kShared).toBool();
}

// Takes the first interface in the system's order that is up, running, no loopback and of type
// Ethernet. Without one the result is empty, which hostKeyForAddress() passes on as an empty key.
QByteArray KBase2::primaryMACAddress()
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : interfaces) {
        const auto flags = interface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack) ||
            interface.type() != QNetworkInterface::Ethernet)
            continue;
        const QString text = interface.hardwareAddress();
        if (text.isEmpty()) continue;
        // The 17 characters of a usual address shrink to 12 hex digits without the colons, hence 6
        // bytes. Hardware addresses of other lengths are skipped.
        const QByteArray bytes = QByteArray::fromHex(text.toLatin1().replace(':', ""));
        if (bytes.size() == 6) return bytes;
    }
    return {};
}

// The result is a keyed SHA-256 hash of 32 bytes, so the settings of the package never hold the
// address itself. An empty address returns before a key is created.
QByteArray KBase2::hostKeyForAddress(const QByteArray& address)
{
    if (address.isEmpty()) return {};
    // A key of this user's own, made once: without it the address cannot be
    // found again by trying every address of the hardware makers.
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    QByteArray key = defaults.dataForKey(kHostKeySecret);
    // A missing or too short key is replaced. Hashes made with the old one no longer match, so
    // didAuthenticate() then treats those databases as opened by another host.
    if (key.size() < 32) {
        key.resize(32);
        // Eight values of 4 bytes fill exactly the 32 bytes; the two numbers must change together.
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(key.data()), 8);
        defaults.setObject(key, kHostKeySecret);
        // If saving fails, the new key is still used for this run.
        if (!defaults.synchronize())
            platform::log(QStringLiteral("The key of \"openedByHost\" could not be kept; the "
                                         "next run takes the database for opened elsewhere."));
    }
    return QMessageAuthenticationCode::hash(address, key, QCryptographicHash::Sha256);
}
