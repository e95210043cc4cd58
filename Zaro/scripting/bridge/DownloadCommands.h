#pragma once
// The four download commands of scripts: "download URL", "download markup
// from", "download PDF from" and "download web archive from", as the
// download layer carries them out (varno::ScriptDownloadCommands), with the
// pages rendered as PDF or web archive by the downloader helper. The URL is
// the command's direct parameter; the other arguments come in the
// evaluated-arguments dictionary. Main thread; each waits for its download.

#include "downloader/ScriptDownloadCommands.h"

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

class DownloadCommands {
public:
    DownloadCommands();

    // null when the data is missing (logged).
    QVariant downloadCommand(const QVariant& url, const QVariantMap& arguments);
    // The empty string when nothing came.
    QString downloadHtmlCommand(const QVariant& url, const QVariantMap& arguments);
    QVariant downloadPDFCommand(const QVariant& url, const QVariantMap& arguments);
    QVariant downloadWebArchiveCommand(const QVariant& url, const QVariantMap& arguments);

    // The URL the last command's download ended at, without a login.
    QString lastDownloadedURL() const { return m_commands.lastDownloadedURL(); }

private:
    varno::ScriptDownloadCommands m_commands;
};
