#pragma once
// The four download commands of scripts: "download URL", "download markup
// from", "download PDF from" and "download web archive from". The URL is the
// command's direct parameter (a string that must make a loadable web URL,
// with "user" and "password" put into it); the other arguments come in the
// evaluated-arguments dictionary. Main thread; each waits for its download.

#include "Classes/urls/URL.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <optional>

class DownloadCommands {
public:
    // null when the data is missing (logged).
    QVariant downloadCommand(const QVariant& url, const QVariantMap& arguments);
    // The empty string when nothing came.
    QString downloadHtmlCommand(const QVariant& url, const QVariantMap& arguments);
    QVariant downloadPDFCommand(const QVariant& url, const QVariantMap& arguments);
    QVariant downloadWebArchiveCommand(const QVariant& url, const QVariantMap& arguments);

    // The URL the last "download URL" or markup download ended at.
    QString lastDownloadedURL() const { return m_lastDownloadedURL; }

    // The direct parameter as a URL; nullopt (logged "<command>: No URL." or
    // "<command>: Invalid URL '<parameter>'.") when it makes none.
    static std::optional<varno::URLValue> directURLParameterForCommandNamed(
        const QString& command, const QVariant& url, const QVariantMap& arguments);

private:
    QByteArray download(const QString& command, const varno::URLValue& url,
                        const QVariantMap& arguments, QString* encodingName);
    QString m_lastDownloadedURL;
};
