/*
 * Finds images by name, by bundle and by file type, and remembers them per thread. Named lookups
 * try the thread's cache, then the shared registry of named images, then the current provider;
 * bundle lookups search the bundle's resource folders directly. Icons come from the desktop theme
 * through Qt when that is possible, otherwise from icon files on disk. The providers are
 * replaceable process-wide pointers with built-in fallbacks, and replacing one leaves images
 * already cached in place.
 */
#include "Classes/images/NamedImageCache.h"

#include "Classes/files/BundleExtensions.h"
#include "Classes/images/ImageFileTypes.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QMimeDatabase>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>

#include <algorithm>
#include <atomic>
#include <dlfcn.h>

namespace varno {

namespace {

// The order is the preference: with both logo.png and logo.pdf in a folder, the name "logo" finds
// the PNG.
const char* const kImageExtensions[] = {"png", "tiff", "tif", "jpg", "jpeg", "gif",
                                        "bmp", "icns", "ico", "pdf", "eps"};

// The point size the platform gives file-type icons.
constexpr int kIconPoints = 32;

// Accepts only a single path component, because the name is joined to a folder path. "a/b", "a\b"
// and ".." are refused, while "icon.v2" passes.
bool isSafeName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

// The first existing file of the name in folder, by the rules of
// pathForImageResource.
QString imageFileIn(const QString& folder, const QString& name)
{
    // A name with a suffix is first tried as it stands, then with each extension added, so
    // "photo.v2" can still find photo.v2.png. A file without any extension is not found by its
    // bare name.
    if (!QFileInfo(name).suffix().isEmpty()) {
        const QString path = folder + QLatin1Char('/') + name;
        if (QFileInfo(path).isFile()) return path;
    }
    for (const char* extension : kImageExtensions) {
        const QString path =
            folder + QLatin1Char('/') + name + QLatin1Char('.') + QLatin1String(extension);
        if (QFileInfo(path).isFile()) return path;
    }
    return QString();
}

// Looks in the Qt resources compiled into the program first, then in the main bundle. The first
// path found is final: if loading it fails, later places are not tried.
class DefaultNamedImageProvider : public NamedImageProvider {
public:
    ImagePtr imageNamed(const QString& name) override
    {
        if (!isSafeName(name)) return nullptr;
        for (const QString& folder : {QStringLiteral(":/images"), QStringLiteral(":")}) {
            const QString path = imageFileIn(folder, name);
            if (!path.isEmpty()) return initWithContentsOfFile(path);
        }
        const QString path = pathForImageResource(*Bundle::mainBundle(), name);
        return path.isEmpty() ? nullptr : initWithContentsOfFile(path);
    }
};

// The desktop's own theme, where Qt knows it (GUI thread only).
ImagePtr iconFromTheme(const QStringList& names)
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Null here is no error for the callers; they go on to search the icon files themselves.
    if (!app || QThread::currentThread() != app->thread() || QIcon::themeName().isEmpty())
        return nullptr;
    for (const QString& name : names) {
        const QIcon icon = QIcon::fromTheme(name);
        if (icon.isNull()) continue;
        QList<QSize> sizes = icon.availableSizes();
        // An icon may name no sizes, so a usual range is requested instead.
        if (sizes.isEmpty())
            sizes = {QSize(16, 16), QSize(32, 32), QSize(64, 64), QSize(128, 128), QSize(256, 256)};
        // The image is 32 × 32 points whatever pixel sizes its reps have; the reps are the same
        // icon at different resolutions.
        ImagePtr image = Image::create(QSizeF(kIconPoints, kIconPoints));
        for (const QSize& size : std::as_const(sizes)) {
            const QImage pixels = icon.pixmap(size).toImage();
            if (!pixels.isNull())
                image->addRepresentation(std::make_shared<BitmapImageRep>(pixels));
        }
        if (!image->representations().isEmpty()) return image;
    }
    return nullptr;
}

// The icon files of the installed themes, every size one rep; the contexts
// in the order a name is most likely found in.
ImagePtr iconFromThemeFiles(const QStringList& names, const QStringList& contexts)
{
    // The user's theme comes first. Adwaita and hicolor follow as fallbacks, so something can be
    // found when Qt knows no theme name.
    QStringList themes;
    if (!QIcon::themeName().isEmpty()) themes << QIcon::themeName();
    themes << QStringLiteral("Adwaita") << QStringLiteral("hicolor");
    QStringList roots = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (QString& root : roots)
        root += QStringLiteral("/icons");
    static const int sizes[] = {16, 22, 24, 32, 48, 64, 96, 128, 256, 512};
    for (const QString& name : names) {
        if (!isSafeName(name)) continue;
        // Themes are searched inside the loop over names, so a more specific name found in hicolor
        // beats a later, more general name in the user's own theme.
        for (const QString& theme : std::as_const(themes)) {
            ImagePtr image = Image::create(QSizeF(kIconPoints, kIconPoints));
            for (const int size : sizes) {
                bool found = false;
                for (const QString& context : contexts) {
                    for (const QString& root : std::as_const(roots)) {
                        // The size fills both %3 marks, giving for example
                        // /usr/share/icons/hicolor/48x48/mimetypes/text-plain.png.
                        const QString path = QStringLiteral("%1/%2/%3x%3/%4/%5.png")
                                                 .arg(root, theme)
                                                 .arg(size)
                                                 .arg(context, name);
                        if (!QFileInfo(path).isFile()) continue;
                        // A file that gives no rep does not count as found, so the next root or
                        // context is tried for the same size.
                        if (auto rep = BitmapImageRep::imageRepReferencingFile(path)) {
                            image->addRepresentation(rep);
                            found = true;
                            break;
                        }
                    }
                    // One rep per size is enough; without this exit the same size could be added
                    // again from another context.
                    if (found) break;
                }
            }
            if (!image->representations().isEmpty()) return image;
        }
    }
    return nullptr;
}

// Takes a plain extension or a four-character type in single quotes, six characters in all, which
// is first turned into an extension. An empty extension, or one with a slash, gives null.
class DefaultFileTypeIconProvider : public FileTypeIconProvider {
public:
    ImagePtr iconForFileType(const QString& fileType) override
    {
        QString extension = fileType;
        if (fileType.size() == 6 && fileType.startsWith(QLatin1Char('\'')) &&
            fileType.endsWith(QLatin1Char('\'')))
            extension = pathExtensionForType(fileType);
        if (extension.isEmpty() || extension.contains(QLatin1Char('/'))) return nullptr;
        // Only the made-up name, such as "file.txt", is matched; no file is opened.
        const QList<QMimeType> types =
            m_database.mimeTypesForFileName(QStringLiteral("file.") + extension);
        if (types.isEmpty()) return nullptr;
        // The exact type's icon comes before the generic one, for instance text-plain before
        // text-x-generic.
        const QStringList names = {types.first().iconName(), types.first().genericIconName()};
        if (ImagePtr icon = iconFromTheme(names)) return icon;
        return iconFromThemeFiles(names, {QStringLiteral("mimetypes")});
    }

private:
    QMimeDatabase m_database;
};

// Atomic, so a provider can be set while other threads look images up. The pointers are not owned:
// a provider must stay alive for as long as it is set or a call to it is running.
std::atomic<NamedImageProvider*> g_namedImageProvider{nullptr};
std::atomic<FileTypeIconProvider*> g_fileTypeIconProvider{nullptr};

// Bundle images are keyed by bundle identifier, then by name, so equal names in different bundles
// stay apart.
struct Caches {
    QHash<QString, ImagePtr> named;
    QHash<QString, QHash<QString, ImagePtr>> bundles;
    // A null value marks a type the provider had no icon for.
    QHash<QString, ImagePtr> icons;
};

// Each thread has its own set, so no lock is needed, and an image cached on one thread is looked
// up afresh on another. Nothing here removes entries; they last until the thread ends.
Caches& caches()
{
    thread_local Caches perThread;
    return perThread;
}

ImagePtr loadBundleImage(const QString& name, const Bundle& bundle)
{
    const QString path = pathForImageResource(bundle, name);
    if (path.isEmpty()) return nullptr;
    ImagePtr image = initWithContentsOfFile(path);
    // The result of setName is not checked, so the image is returned even when the name could not
    // be registered.
    if (image) image->setName(name);
    return image;
}

} // namespace

// Null brings back the built-in provider.
void setNamedImageProvider(NamedImageProvider* provider)
{
    g_namedImageProvider.store(provider);
}

NamedImageProvider* namedImageProvider()
{
    if (NamedImageProvider* provider = g_namedImageProvider.load()) return provider;
    // Shared by all threads, which works because it has no data members.
    static DefaultNamedImageProvider fallback;
    return &fallback;
}

void setFileTypeIconProvider(FileTypeIconProvider* provider)
{
    g_fileTypeIconProvider.store(provider);
}

FileTypeIconProvider* fileTypeIconProvider()
{
    if (FileTypeIconProvider* provider = g_fileTypeIconProvider.load()) return provider;
    // One per thread: QMimeDatabase objects are cheap, but kept apart.
    thread_local DefaultFileTypeIconProvider fallback;
    return &fallback;
}

QString pathForImageResource(const Bundle& bundle, const QString& name)
{
    if (!isSafeName(name)) return QString();
    const QString resources = bundle.resourcePath();
    if (resources.isEmpty()) return QString();
    // All extensions are tried in one folder before the next, so logo.pdf in the resource folder
    // itself beats logo.png in en.lproj.
    for (const char* folder : {"", "/Base.lproj", "/en.lproj", "/English.lproj"}) {
        const QString path = imageFileIn(resources + QLatin1String(folder), name);
        if (!path.isEmpty()) return path;
    }
    return QString();
}

ImagePtr imageNamed(const QString& name)
{
    if (name.isEmpty()) return nullptr;
    if (ImagePtr image = Image::registeredImageNamed(name)) return image;
    ImagePtr image = namedImageProvider()->imageNamed(name);
    if (!image) return nullptr;
    // Two threads can both miss the registry and load the same name. The one whose setName fails
    // takes the registered image, so both end up with one object; if that has gone by now, the own
    // unregistered image is returned.
    if (!image->setName(name)) {
        // Registered by someone else meanwhile: that one wins.
        if (ImagePtr registered = Image::registeredImageNamed(name)) return registered;
    }
    return image;
}

// Only hits are stored. A name that was not found is searched again on the next call, so an image
// that appears later can still be found.
ImagePtr cachedImageNamed(const QString& name)
{
    if (name.isEmpty()) return nullptr;
    QHash<QString, ImagePtr>& named = caches().named;
    if (ImagePtr image = named.value(name)) return image;
    ImagePtr image = imageNamed(name);
    if (image) named.insert(name, image);
    return image;
}

ImagePtr cachedImageNamed(const QString& name, const QSizeF& size)
{
    const ImagePtr cached = cachedImageNamed(name);
    if (!cached) return nullptr;
    // The size is set on a copy, as the cached image is shared with the other callers on this
    // thread.
    ImagePtr image = cached->copy();
    image->setScalesWhenResized(true);
    image->setSize(size);
    return image;
}

ImagePtr cachedImageNamed(const QString& name, const Bundle* bundle)
{
    if (!bundle || name.isEmpty()) return nullptr;
    const QString identifier = bundle->bundleIdentifier();
    // The identifier is the cache key, so a bundle without one gets null here; the uncached
    // imageNamed still works for it.
    if (identifier.isEmpty()) return nullptr;
    Caches& all = caches();
    // constFind does not create an entry for an unknown bundle; the inner table comes into being
    // only once an image has been loaded.
    const auto inner = all.bundles.constFind(identifier);
    if (inner != all.bundles.constEnd()) {
        if (ImagePtr image = inner->value(name)) return image;
    }
    ImagePtr image = loadBundleImage(name, *bundle);
    if (image) all.bundles[identifier].insert(name, image);
    return image;
}

ImagePtr cachedImageNamed(const QString& name, const QMetaObject* cls)
{
    return cachedImageNamed(name, bundleForClass(cls));
}

// Loads the file anew on each call and neither reads nor fills the thread's cache.
ImagePtr imageNamed(const QString& name, const Bundle* bundle)
{
    if (!bundle || name.isEmpty()) return nullptr;
    return loadBundleImage(name, *bundle);
}

ImagePtr imageNamed(const QString& name, const QMetaObject* cls)
{
    return imageNamed(name, bundleForClass(cls));
}

// A class's meta-object is static data in the module that defines it, so dladdr on its address
// gives that library's or program's file. A null class or an unknown address falls back to the
// main bundle.
Bundle* bundleForClass(const QMetaObject* cls)
{
    Dl_info info{};
    if (!cls || !dladdr(static_cast<const void*>(cls), &info) || !info.dli_fname)
        return Bundle::mainBundle();
    const QFileInfo module(QString::fromLocal8Bit(info.dli_fname));
    const QString modulePath = module.canonicalFilePath();
    // Both paths are canonical, so a program started through a symbolic link is still recognised
    // as the main one.
    if (modulePath.isEmpty() ||
        modulePath == QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath())
        return Bundle::mainBundle();
    // A module inside a bundle folder, or a plug-in module on its own.
    const QString folder = module.canonicalPath();
    // The folder is taken as a bundle only when it holds an Info.plist; otherwise, or when opening
    // it fails, the module file itself is tried.
    if (QFileInfo(folder + QStringLiteral("/Info.plist")).isFile()) {
        if (Bundle* bundle = Bundle::bundleWithPath(folder)) return bundle;
    }
    if (Bundle* bundle = Bundle::bundleWithPath(modulePath)) return bundle;
    return Bundle::mainBundle();
}

// Asks Qt's theme first. The wider list of contexts is needed because these names can be of any
// kind, while file types look only in mimetypes.
ImagePtr themeIcon(const QStringList& names)
{
    if (ImagePtr icon = iconFromTheme(names)) return icon;
    static const QStringList contexts = {
        QStringLiteral("mimetypes"), QStringLiteral("places"),  QStringLiteral("status"),
        QStringLiteral("devices"),   QStringLiteral("apps"),    QStringLiteral("categories"),
        QStringLiteral("emblems"),   QStringLiteral("actions"), QStringLiteral("legacy")};
    return iconFromThemeFiles(names, contexts);
}

ImagePtr cachedImageForFileType(const QString& fileType)
{
    if (fileType.isEmpty()) return nullptr;
    QHash<QString, ImagePtr>& icons = caches().icons;
    const auto found = icons.constFind(fileType);
    // The iterator test tells a stored null from a missing entry, so a type known to have no icon
    // does not start another search through the icon folders.
    if (found != icons.constEnd()) return found.value();
    ImagePtr icon = fileTypeIconProvider()->iconForFileType(fileType);
    icons.insert(fileType, icon);
    return icon;
}

} // namespace varno
