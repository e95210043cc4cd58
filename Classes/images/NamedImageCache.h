#pragma once
// Images by name, from bundles and for file types, each loaded once and kept.
//
// The caches (named images, bundle images, file-type icons) belong to the
// thread that uses them: every thread has its own, made on first use and
// kept until the thread ends (the main thread's until the process exits);
// nothing is ever removed. A cached image is shared: change a copy.
//
// Where images come from is injectable, for tests and for programs with
// their own resources: the named-image provider (default: Qt resources
// ":/images/<name>" and ":/<name>", then the main bundle's resources) and
// the file-type icon provider (default: the MIME database's icon names in
// the icon theme, else the Adwaita and hicolor themes' files).

#include "Classes/images/ImageRepresentations.h"

#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QStringList>

struct QMetaObject;

namespace varno {

class Bundle;

class NamedImageProvider {
public:
    virtual ~NamedImageProvider() = default;
    // The image of that name, or null.
    virtual ImagePtr imageNamed(const QString& name) = 0;
};

class FileTypeIconProvider {
public:
    virtual ~FileTypeIconProvider() = default;
    // The icon for an extension or a type string ("'PDF '"), or null.
    virtual ImagePtr iconForFileType(const QString& fileType) = 0;
};

// Process-wide, not owned; null puts the default back.
void setNamedImageProvider(NamedImageProvider* provider);
NamedImageProvider* namedImageProvider();
void setFileTypeIconProvider(FileTypeIconProvider* provider);
FileTypeIconProvider* fileTypeIconProvider();

// The image file in the bundle's resources (also "Base.lproj", "en.lproj"
// and "English.lproj"): name itself when it has an extension, else name with
// a picture extension ("png", "tiff", "tif", "jpg", "jpeg", "gif", "bmp",
// "icns", "ico", "pdf", "eps"). Null when there is none; names holding "/" or
// "\" find nothing.
QString pathForImageResource(const Bundle& bundle, const QString& name);

// The image registered under the name, else the provider's, registered
// under the name then. Null when neither has one.
ImagePtr imageNamed(const QString& name);
// Cached imageNamed: the same object for a name on every call; a name
// without image is asked for again next time.
ImagePtr cachedImageNamed(const QString& name);
// A copy of cachedImageNamed with scaling on and the point size set; null
// when there is no such image.
ImagePtr cachedImageNamed(const QString& name, const QSizeF& size);
// Cached by the bundle's identifier and the name; null for a bundle without
// identifier and when the bundle has no such image. Bundles with one
// identifier share their images.
ImagePtr cachedImageNamed(const QString& name, const Bundle* bundle);
// The same with the bundle the class's code was loaded from (the main
// bundle for classes of the program and its libraries).
ImagePtr cachedImageNamed(const QString& name, const QMetaObject* cls);
// Uncached: the bundle's image resource loaded now, named name; null when
// the bundle has none or it does not load.
ImagePtr imageNamed(const QString& name, const Bundle* bundle);
ImagePtr imageNamed(const QString& name, const QMetaObject* cls);
// The bundle a class's code was loaded from; the main bundle when that is no
// bundle of its own.
Bundle* bundleForClass(const QMetaObject* cls);

// The icon of the first of the freedesktop icon names the theme has: the
// desktop's own theme (GUI thread only), else the files of the installed
// themes, Adwaita and hicolor in any context; every size one rep. Null when
// none has one. Not cached.
ImagePtr themeIcon(const QStringList& names);

// The icon provider's icon for the type, asked once per type and thread; null
// for a null or empty type and a type without icon.
ImagePtr cachedImageForFileType(const QString& fileType);

} // namespace varno
