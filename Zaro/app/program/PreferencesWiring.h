#pragma once
// The preferences window of the program, behind the shell's and the
// scripts' "show the preferences", and the interval updater the update pane
// sets.

#include <QtCore/QString>
#include <QtCore/QStringList>

class ZaroDelegate;

// paneFolders: where the panes are loaded from; empty: beside the program.
void wirePreferences(ZaroDelegate& delegate, const QStringList& paneFolders = {});
// Shows the window with the pane of that identifier (or label, ignoring
// case); an empty name shows the pane shown last. False for no such pane.
bool orderFrontPreferencesPanel(const QString& name);
