#pragma once
// Where a plug-in module's bundle lies: the folder of the shared object
// that holds the given address (a function of the module). Its resources
// sit beside the module.

#include <QtCore/QString>

// Null when the address lies in no loaded shared object.
QString bundleFolderOfAddress(const void* address);
