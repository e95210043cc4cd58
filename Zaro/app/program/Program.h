#pragma once
// The program put together: the shell's delegate with the window kinds, the
// plug-in host, the scripts, the panels, import, export, capture, the older
// format, the preferences window, the helper programs and the session bus
// joined to it. main() makes one after the application object; the tests of
// the real main window make one the same way.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

class ZaroDelegate;

class Program {
public:
    struct Options {
        // No window opens at start-up (--hidden).
        bool startHidden = false;
        // The built-in plug-ins and preference panes; empty: the folders
        // beside the program.
        QString pluginsFolder;
        QString panesFolder;
        // The downloader helper starts with the program; else with the
        // first download.
        bool startDownloader = true;
    };

    explicit Program(const Options& options);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    ZaroDelegate& delegate();

    // Files and folders go to the import, item links and command URLs to the
    // URL handling (options are skipped).
    static void handOver(ZaroDelegate& delegate, const QStringList& arguments);
    // What a later launch hands over: the same, or a window when it gave
    // nothing.
    static void receive(ZaroDelegate& delegate, const QStringList& arguments);

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};
