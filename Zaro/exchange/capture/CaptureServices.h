#pragma once
// What the capture asks of the program around it: the user's attention,
// the application a pasteboard came from, the front windows (the group new
// records go to, the page or record a document window shows), opening a new
// record and the progress panel. The program installs one implementation
// (CaptureWiring.cpp); until then the defaults answer as a program without
// windows would.

#include <QtCore/QString>
#include <QtCore/QVariantMap>

class ImportProgress;
class KBase2;
class KRecord;

class CaptureServices {
public:
    virtual ~CaptureServices();

    // The beep of a failed capture (counted by platform::beepCount).
    virtual void beep();
    // The program asks for the user's attention; kind 10 is informational.
    virtual void requestUserAttention(int kind);

    // This program's bundle identifier.
    virtual QString bundleIdentifier() const;
    virtual bool isApplicationActive() const { return false; }
    // The workspace's description of the active application ("NSApplicationName",
    // "NSApplicationBundleIdentifier"); empty when none is known (no Linux
    // desktop tells it reliably).
    virtual QVariantMap activeApplication() const { return {}; }
    // The URL another application shows frontmost; null when it cannot be
    // told (the record then keeps no source URL).
    virtual QString frontmostURLOfApplication(const QString& /*name*/,
                                              const QString& /*identifier*/)
    {
        return {};
    }
    // While this application is active and its main window is a document
    // window: that window's web view URL, else the URL of its shown record.
    virtual QString mainDocumentWindowURL() const { return {}; }

    // The front browser window's current group for new records, when that
    // window is a browser and shows kbase (any database for null). *found
    // is set when such a window answered.
    virtual KRecord* frontBrowserGroup(KBase2* /*kbase*/, bool /*newGroup*/, bool /*grouping*/,
                                       bool /*expand*/, bool /*root*/, bool* found)
    {
        if (found) *found = false;
        return nullptr;
    }

    // Opens the record in a document window.
    virtual void openRecord(KRecord*) {}

    // The progress panel of web-agent clippings; null: none.
    virtual ImportProgress* progress() { return nullptr; }

    // The folder promised files are written into.
    virtual QString temporaryDirectory() const;

    static CaptureServices& shared();
    // Null brings the default back; the caller keeps ownership.
    static void setShared(CaptureServices* services);
};
