#pragma once
// The resources a plug-in bundle carries beside its module: the folder of
// the module that defines a class, and its pictures by name.

#include "Classes/text/Collections.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMetaObject>
#include <QtGui/QImage>

namespace bundleresources {

// The bundle folder of the module that defines the class; null when unknown.
inline QString bundleFolder(const QMetaObject* metaObject)
{
    const QString module = varno::bundle(metaObject);
    return module.isEmpty() ? QString() : QFileInfo(module).absolutePath();
}

// imageNamed:inBundleForClass: — "<name>.png", else "<name>.svg" of the bundle.
inline QImage imageNamed(const QString& name, const QMetaObject* metaObject)
{
    const QString folder = bundleFolder(metaObject);
    if (folder.isEmpty()) return {};
    for (const char* extension : {".png", ".svg"}) {
        const QString path = QDir(folder).filePath(name + QLatin1String(extension));
        if (QFileInfo(path).isFile()) {
            QImage image(path);
            if (!image.isNull()) return image;
        }
    }
    return {};
}

} // namespace bundleresources
