#pragma once
// Folders that carry a loadable module: "Name.bundle" plug-ins and
// "Name.prefPane" preference panes. Each holds "Info.json" ({"identifier":
// "org.example.name", "executable": "libname.so"}), the module and its
// resources. Code that another user can change is never loaded as this one.

#include <QtCore/QJsonObject>
#include <QtCore/QString>

namespace varno {

// False for a path this user (or root) does not own, or that its group or
// others can write, or that does not exist.
bool isSafeFromOtherUsers(const QString& path);

struct ModuleBundle {
    enum class Check {
        NotABundle,   // no folder, or no readable Info.json object: ignored quietly
        Unsafe,       // another user can change the bundle or its module
        NoIdentifier, // Info.json names no identifier
        NoModule,     // no module, or one outside the bundle
        Ok,
    };

    Check check = Check::NotABundle;
    QString path;
    QString identifier; // set from NoModule on
    QString module;     // canonical path inside the bundle; set only with Ok
    QJsonObject info;
};

// Reads and checks the bundle at path; every refusal but NotABundle is logged
// as "The <noun> <path> ..." (noun: "plug-in", "preference pane").
ModuleBundle checkModuleBundle(const QString& path, const QString& noun);

} // namespace varno
