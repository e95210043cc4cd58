#pragma once
// The program's answer to the preview panel opening a file: a file that a
// database holds opens as its record, in the program; anything else the
// panel opens itself.

#include "platform/gui/QuickLookController.h"

class ZaroQuickLookDelegate : public QuickLookPanelDelegate {
public:
    // Installs itself on the shared controller; the controller keeps no
    // delegate once this one is gone.
    ZaroQuickLookDelegate();
    ~ZaroQuickLookDelegate() override;

    bool previewPanelShouldOpenURL(const QUrl& url) override;
};
