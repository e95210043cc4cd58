#include "Zaro/app/program/DownloaderWiring.h"

#include "Zaro/app/shell/ZaroDelegate.h"
#include "downloader/Downloader.h"

void wireDownloader(ZaroDelegate& delegate)
{
    Q_UNUSED(delegate);
    // Starts the helper now; a helper that cannot start is logged, and each
    // later call tries again.
    Downloader::initDownloader();
}
