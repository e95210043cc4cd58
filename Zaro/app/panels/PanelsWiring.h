#pragma once
// Makes the panels the program's: the workspace's panel hooks, the panels
// the reload pass reaches beyond the windows, and the log's presenter.

#include "Zaro/gui/KBase2GUI.h"

class ZaroDelegate;

namespace panels {

// What the reload pass asks of the panels.
class PanelsReload : public ReloadPanels {
public:
    void reloadPanelsOfKBase(KBase2& kbase) override;
    void updatePropertiesForKBase(KBase2& kbase) override;
    void statisticsForKBase(KBase2& kbase) override;
    void storePendingProperties() override;
};

// The log's flush shows the log panel.
void installLogPresenter();

// Once, after the delegate is made.
void install(ZaroDelegate& delegate);

} // namespace panels
