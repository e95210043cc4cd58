#pragma once
// Shared helpers of the older-format tests: alerts and the login answered by
// script, the log panel's entries, and reading files back.

#include "tests/legacy/OldPackageWriter.h"

#include "Zaro/database/KBaseInteraction.h"
#include "platform/gui/LogDatasource.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>

#include <vector>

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

} // namespace legacytest
