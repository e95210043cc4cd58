/*
 * Turns failed items, given as a record, a text or a path, into entries of the shared log, and
 * writes a log to a file. The add functions only supply an address and a translated message;
 * flush() then decides who brings the queued entries into view. exportLog() needs no presenter and
 * reports failure to its caller and to the program's own log.
 */
#include "Zaro/gui/LogDatasourceZaro.h"

#include "Classes/text/Paths.h"
#include "Classes/text/StringEncodings.h"
#include "Zaro/record/KRecord.h"
#include "platform/FileSystem.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/gui/LogDatasource.h"

#include <QtCore/QFileInfo>

namespace {

std::function<void()>& presenter()
{
    // A function-local static exists from its first use on, so a presenter may be set during
    // another file's static initialisation.
    static std::function<void()> shown;
    return shown;
}

QString localizedInfo(const QString& info)
{
    return platform::localizedString("Log", info);
}

} // namespace

namespace LogDatasourceZaro {

void addRecord(KRecord* record, const QString& info)
{
    if (!record) {
        platform::log(QStringLiteral("Log entry without a record: %1").arg(info));
        return;
    }
    LogDatasource::sharedDatasource()->addEntry(record->title(), localizedInfo(info));
}

void addItem(const QString& item, const QString& info)
{
    LogDatasource::sharedDatasource()->addEntry(item, localizedInfo(info));
}

void addPath(const QString& path, const QString& info)
{
    LogDatasource::sharedDatasource()->addEntry(varno::stringByAbbreviatingWithTildeInPath(path),
                                                localizedInfo(info), path);
}

void addItemAndFlush(const QString& item, const QString& info)
{
    addItem(item, info);
    flush();
}

void flush()
{
    LogDatasource* log = LogDatasource::sharedDatasource();
    // Leaving before the presenter is asked keeps the log panel from opening with nothing new to
    // show.
    if (!log->hasQueuedEntries()) return;
    // With a presenter set, moving the entries in is left to it.
    if (presenter())
        presenter()();
    else
        log->flush();
}

void setLogPresenter(std::function<void()> shown)
{
    presenter() = std::move(shown);
}

bool exportLog(const QString& path, QString* error, LogDatasource* log)
{
    if (!log) log = LogDatasource::sharedDatasource();
    if (path.isEmpty()) {
        if (error) *error = QStringLiteral("No file to write the log to");
        return false;
    }
    // Written beside the target and renamed over it, so that a failed write
    // leaves no half-written log.
    const QString text = log->exportText();
    // QByteArray("") is empty but not null, so an empty log passes the isNull() test below and
    // still gets its file; a null array counts as failure.
    QByteArray bytes = text.isEmpty() ? QByteArray("")
                                      : varno::dataUsingEncoding(text, varno::smallestEncoding(text));
    QString reason;
    if (bytes.isNull() || !platform::FileSystem::replaceFile(path, bytes, &reason)) {
        if (error)
            *error = QStringLiteral("The log could not be written to %1: %2").arg(path, reason);
        platform::log(QStringLiteral("Could not export the log to %1: %2").arg(path, reason));
        return false;
    }
    return true;
}

} // namespace LogDatasourceZaro
