#pragma once
// The download commands of scripts: "download URL", "download markup from",
// "download PDF from" and "download web archive from", for the program's
// scripts and the capture engine alike; each says how a page becomes a PDF
// or a web archive. The page is the command's direct parameter (a string
// that makes a web address or a file); the other arguments come by key
// ("referrer", "agent", "post", "encoding", "user", "password", "width",
// "paginated"). A login from "user" and "password" goes with the request
// only; it is never logged and never kept in the last downloaded URL.
// Main thread; each command waits for its download.

#include "Classes/urls/URL.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <functional>

namespace varno {

class ScriptDownloadCommands {
public:
    // A script command: its name, the direct parameter and the evaluated
    // arguments by key.
    struct Command {
        QString commandName;
        QVariant directParameter;
        QVariantMap arguments;
    };

    // How pages are fetched for the commands. The URLs hold the login when
    // one was given.
    struct Pages {
        std::function<QByteArray(const URLValue& url, const QString& referrer,
                                 const QString& userAgent, bool paginated, int width)>
            pdf;
        std::function<QByteArray(const URLValue& url, const QString& referrer,
                                 const QString& userAgent)>
            webArchive;
        // The agent a plain download announces for the one asked (maybe
        // none); unset: the one asked.
        std::function<QString(const QString& userAgent)> userAgent;
        // Around each plain download ("download URL", markup).
        std::function<void()> willDownload;
        std::function<void()> didDownload;
    };

    static constexpr int kDefaultWidth = 1024;

    explicit ScriptDownloadCommands(Pages pages = {}) : m_pages(std::move(pages)) {}
    void setPages(Pages pages) { m_pages = std::move(pages); }
    Pages& pages() { return m_pages; }

    // "download URL": the data, or null (logged "<command>: No data (<status>).").
    QByteArray downloadCommand(const Command& command);
    // "download markup from": the text, or the empty string. Without a
    // charset of its own the markup is read as the "encoding" argument names,
    // else as Latin 1.
    QString downloadHtmlCommand(const Command& command);
    // "download PDF from" ("width" in points, 1024 without one), "download
    // web archive from": the data, or null.
    QByteArray downloadPDFCommand(const Command& command);
    QByteArray downloadWebArchiveCommand(const Command& command);

    // Where the last command's download ended (after redirects), without any
    // login; the empty string when it ended nowhere. Each command clears it.
    QString lastDownloadedURL() const;
    void setLastDownloadedURL(const QString& url);

    // The command's page: a web address (or file) from the direct parameter,
    // with the arguments' "user" and "password" kept beside it (never in the
    // URL). Null, with a log line ("<command>: No URL.", "<command>: Invalid
    // URL '<parameter>'." without its login), otherwise.
    struct CommandURL {
        URLValue url;
        QString user;
        QString password;
        bool isNull() const { return url.isNull(); }
        // The URL the request goes to: with the login when there is one.
        URLValue withLogin() const;
    };
    static CommandURL directURLParameterForCommandNamed(const Command& command);

    // A string argument, or null; a value of another kind is logged
    // ("<command>: Invalid argument '<value>'.") and left out.
    static QString stringArgument(const Command& command, const QString& key);

private:
    struct Download {
        QByteArray data;
        QString encodingName;
        int statusCode = 0;
    };
    // The plain download of the command's page; null data when the page is
    // none the download layer loads.
    Download download(const Command& command, const CommandURL& url);

    Pages m_pages;
    QString m_lastDownloadedURL;
    bool m_hasLastDownloadedURL = false;
};

} // namespace varno
