#pragma once
// The web settings the program's web pane writes, as the capture engine's
// page settings: read from the shared user defaults again for every page
// (the helper is a process of its own, so what the program wrote since is
// read from the file first).

#include "downloader/capture/CaptureEngine.h"

class WebPreferences;

namespace webcapture {

CapturePageSettings capturePageSettings(const WebPreferences& preferences);
// The standard web preferences, read again from their file.
CapturePageSettings currentWebSettings();

} // namespace webcapture
