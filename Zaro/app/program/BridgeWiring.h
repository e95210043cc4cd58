#pragma once
// Scripts, the session bus, background downloads, the badge and the URL
// commands joined up in the program: the delegate's URL and page-title
// hooks, the scripts menu, the group chooser new records from outside ask
// with, the launcher entry and the tray tool tip.

#include <QtCore/QStringList>

#include <functional>

class ZaroDelegate;

// handOver: what a later launch's arguments (over the bus) are given to.
void wireBridge(ZaroDelegate& delegate, std::function<void(const QStringList&)> handOver);

// A later launch's arguments to a Zaro that holds the session-bus name; NO
// when none answers.
bool forwardArgumentsOverBus(const QStringList& arguments);
