/*
 * Asks the dynamic loader which shared object contains an address and answers that file's absolute
 * folder.
 */
#include "plugins/Common/PluginBundle.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <dlfcn.h>

QString bundleFolderOfAddress(const void* address)
{
    Dl_info info{};
    if (!address || dladdr(address, &info) == 0 || !info.dli_fname) return QString();
    return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
}
