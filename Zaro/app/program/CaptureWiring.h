#pragma once
// The capture joined to the program: the record views' drag and drop, the
// clipboard's capture hook, the scripts' paste, the captures of shown web
// pages, and what the capture asks of the windows.

#include "Zaro/windows/WebDelegate.h"

class ZaroDelegate;

void wireCapture(ZaroDelegate& delegate);

// What a shown page gives (from the page's contextual menu and the window's
// capture toolbar items) becomes a new record in the capture group of the
// database: the front browser's group of it, else its incoming group. A web
// archive is a stored page's own archive; a page of the web is loaded again
// with all it shows by the downloader, in the background.
class ProgramWebCapture final : public WebCaptureServices {
public:
    // select: whether the new record is selected in its windows.
    explicit ProgramWebCapture(bool select) : m_select(select) {}

    bool captureWebArchive(KBase2* kbase, const QString& title, ZaroWebView* view,
                           const QString& url) override;
    bool captureHTML(KBase2* kbase, const QString& title, const QString& source,
                     const QString& url) override;
    bool captureImage(KBase2* kbase, const QString& title, const QByteArray& data,
                      const QString& url, const QString& mimeType) override;
    bool capturePDF(KBase2* kbase, const QString& title, const QByteArray& data,
                    const QString& url) override;
    bool captureNote(KBase2* kbase, const QString& title, const QString& html,
                     const QString& url) override;
    bool captureLink(KBase2* kbase, const QString& title, const QString& url) override;

private:
    bool m_select;
};
