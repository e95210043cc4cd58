/*
 * Decides whether the module of a bundle folder may be loaded, without loading it.
 * checkModuleBundle reads Info.json, then checks ownership, identifier and module location in that
 * order and stops at the first refusal. The result is filled in as the checks pass, so its check
 * value tells how far it got, and the module path is set only with Ok.
 */
#include "Classes/files/ModuleBundles.h"

#include "platform/Log.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>

#include <sys/stat.h>
#include <unistd.h>

namespace varno {

bool isSafeFromOtherUsers(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    if (st.st_uid != ::getuid() && st.st_uid != 0) return false;
    // One of the two write bits is enough to refuse: mode 0775 fails, 0755 passes.
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

ModuleBundle checkModuleBundle(const QString& path, const QString& noun)
{
    ModuleBundle bundle;
    bundle.path = path;
    const QString infoPath = QDir(path).filePath(QStringLiteral("Info.json"));
    if (!QFileInfo(path).isDir()) return bundle;
    QFile infoFile(infoPath);
    if (!infoFile.open(QIODevice::ReadOnly)) return bundle;
    const QJsonDocument info = QJsonDocument::fromJson(infoFile.readAll());
    if (!info.isObject()) return bundle;
    // Set before the ownership check, so an Unsafe result carries info too.
    bundle.info = info.object();
    if (!isSafeFromOtherUsers(path) || !isSafeFromOtherUsers(infoPath)) {
        platform::log(
            QStringLiteral("The %1 %2 is not loaded: another user can change it.").arg(noun, path));
        bundle.check = ModuleBundle::Check::Unsafe;
        return bundle;
    }
    bundle.identifier = bundle.info.value(QStringLiteral("identifier")).toString();
    if (bundle.identifier.isEmpty()) {
        platform::log(
            QStringLiteral("The %1 %2 has no identifier and is not loaded.").arg(noun, path));
        bundle.check = ModuleBundle::Check::NoIdentifier;
        return bundle;
    }
    // The module must lie inside the bundle, so that the checks above cover it.
    const QString executable = bundle.info.value(QStringLiteral("executable")).toString();
    const QString canonicalBundle = QFileInfo(path).canonicalFilePath();
    const QString module = QFileInfo(QDir(path).filePath(executable)).canonicalFilePath();
    // Both paths are canonical, so links and ".." are resolved before they are compared, and a
    // missing file gives an empty path. The added slash keeps "/p/A.bundle2/m.so" from matching
    // "/p/A.bundle".
    if (executable.isEmpty() || module.isEmpty() ||
        !module.startsWith(canonicalBundle + QLatin1Char('/'))) {
        platform::log(QStringLiteral("The %1 %2 has no module.").arg(noun, path));
        bundle.check = ModuleBundle::Check::NoModule;
        return bundle;
    }
    // The folder that holds the module counts too, because whoever can write there can swap the
    // file.
    if (!isSafeFromOtherUsers(module) || !isSafeFromOtherUsers(QFileInfo(module).path())) {
        platform::log(
            QStringLiteral("The %1 %2 is not loaded: another user can change it.").arg(noun, path));
        bundle.check = ModuleBundle::Check::Unsafe;
        return bundle;
    }
    bundle.module = module;
    bundle.check = ModuleBundle::Check::Ok;
    return bundle;
}

} // namespace varno
