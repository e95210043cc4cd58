#pragma once
// Shared helpers of the older-format tests: alerts and the login answered by
// script, the log panel's entries, and reading files back.

#include "tests/legacy/OldPackageWriter.h"

#include "Zaro/database/KBaseInteraction.h"
#include "platform/gui/LogDatasource.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QProcess>

#include <cstdio>
#include <vector>

#include <unistd.h>

namespace legacytest {

class ScriptedInteraction : public KBaseInteraction {
public:
    struct Alert {
        QString title, message;
        QStringList buttons;
    };
    std::vector<Alert> alerts;
    QList<int> answers; // in order; the default (0) when used up
    bool loginAnswer = true;
    QString typedUser, typedPassword;
    QStringList loginInfos;

    ScriptedInteraction() { KBaseInteraction::setShared(this); }
    ~ScriptedInteraction() override { KBaseInteraction::setShared(nullptr); }

    int runCriticalAlert(const QString& title, const QString& message,
                         const QStringList& buttons) override
    {
        alerts.push_back({title, message, buttons});
        return answers.isEmpty() ? 0 : answers.takeFirst();
    }
    bool askForLogin(const QString&, const QString& info, QString* user, QString* password) override
    {
        loginInfos << info;
        *user = typedUser;
        *password = typedPassword;
        return loginAnswer;
    }
};

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below folder with its bytes (relative path -> bytes), links as
// their targets' bytes.
inline QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(folder).relativeFilePath(path);
        files.insert(relative, QFileInfo(path).isDir() ? QByteArray("<dir>") : readAll(path));
    }
    return files;
}

// The log panel's entries as "address: error".
inline QStringList logEntries()
{
    LogDatasource* log = LogDatasource::sharedDatasource();
    log->flush();
    QStringList lines;
    for (const auto& entry : log->entries())
        lines << entry.address + QStringLiteral(": ") + entry.error;
    return lines;
}

// A run killed halfway: this test program run again with a filter that
// selects the child test and the variable that tells it to run; the child
// ends itself with kKilledExit at its point. The child's exit code (-1 when
// it did not end in time); output gets what it wrote.
constexpr int kKilledExit = 42;
inline const char* const kKilledRunVariable = "ZARO_KILLED_RUN";

[[noreturn]] inline void killThisRun()
{
    std::fflush(nullptr);
    ::_exit(kKilledExit);
}

inline int runKilledChild(const QString& filter, const QString& value, QString* output = nullptr)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kKilledRunVariable), value);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + filter});
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        return -1;
    }
    if (output)
        *output =
            QString::fromLocal8Bit(child.readAllStandardOutput() + child.readAllStandardError());
    return child.exitCode();
}

// The value the child was started with; empty in an ordinary run.
inline QString killedRunValue()
{
    return qEnvironmentVariable(kKilledRunVariable);
}

} // namespace legacytest
