#pragma once
// The workspace: which panels were open and which windows showed which
// records of which database when the program quit, restored at the next
// start by the start-up mode ("StartupPref": 0 opens the root group of the
// current database in a browser, 1 restores the workspace and falls back to
// 0, anything else opens nothing). Each database keeps its own copy in its
// settings too, for when it is closed and opened again (a backup restored, a
// rebuild).
//
// Saving walks the windows from the last to the first and restoring walks
// the entries from the last to the first, so windows come back in the order
// they had.

#include <QtCore/QVariant>

class KBase2;
class ZaroDelegate;

class KBase2Workspace {
public:
    // The record ID the root group is saved under.
    static constexpr quint32 kRootID = 2147483645u;

    // --- Every database -------------------------------------------------------------------
    static void saveWorkspace(ZaroDelegate& delegate);
    static QVariantMap workspace(ZaroDelegate& delegate);
    // YES when a window was opened.
    static bool restoreWorkspace(ZaroDelegate& delegate, const QVariant& workspace, bool startup);
    static bool restoreWorkspace(ZaroDelegate& delegate);
    static void performStartupMode(ZaroDelegate& delegate);
    // The end of the program: every database closed, the plug-ins told.
    static void deinitialize(ZaroDelegate& delegate);

    // --- One database -----------------------------------------------------------------------
    static void saveWorkspace(ZaroDelegate& delegate, KBase2& kbase);
    static bool restoreWorkspace(ZaroDelegate& delegate, KBase2& kbase);
    static void savePanelsStateTo(ZaroDelegate& delegate, KBase2& kbase, QVariantMap& state);
    static void restorePanelsState(ZaroDelegate& delegate, KBase2& kbase, const QVariant& state);
    static QVariantList zaroWindowState(KBase2& kbase);
    static bool restoreZaroWindowState(ZaroDelegate& delegate, KBase2& kbase,
                                       const QVariant& state);
    static void performStartupMode(ZaroDelegate& delegate, KBase2& kbase);
};
