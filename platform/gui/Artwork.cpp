/*
 * Turns picture names into icons, pixmaps, images and a cursor through one table, whose rows point
 * to a desktop theme icon or to a picture in the resources. The lookups for pixels meet in
 * iconNamed, which keeps what it found and logs a failing name once. ensureArtwork has to run
 * before a theme or resource is read, so iconNamed and resourceForArtwork call it first. It also
 * installs a provider that offers the same names to varno's image lookup and calls back into
 * iconNamed. The caches and the run-once flag are shared without a lock, so calls belong on the
 * GUI thread.
 */
#include "platform/gui/Artwork.h"

#include "Classes/images/NamedImageCache.h"
#include "platform/Log.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>

#include <map>

// The resources live in this library; make sure they are registered even
// when it is linked statically.
static void initArtworkResources()
{
    // The macro declares an external function, so it must be used outside any namespace; that is
    // why this helper stands before platform opens.
    Q_INIT_RESOURCE(zaro);
}

namespace platform {
namespace {

// Each row sets either theme or file. If a row had both, iconNamed would try the theme first and
// use the file only when the theme has no such icon. The texts are read as Latin-1.
struct Artwork {
    const char* name;
    const char* theme; // standard name, or null
    const char* file;  // our picture, or null
};

// The one table of named pictures.
constexpr Artwork kArtwork[] = {
    // Navigation bar segments.
    {"Info Back", "go-previous", nullptr},
    {"Info Forward", "go-next", nullptr},
    {"Info Reload", "view-refresh", nullptr},
    {"Info Stop", "process-stop", nullptr},
    {"Info Locked", "changes-prevent", nullptr},
    {"Info Unlocked", "changes-allow", nullptr},
    {"Info ReadOnly", nullptr, "readonly.svg"},
    {"Info Page Up", "go-up", nullptr},
    {"Info Page Down", "go-down", nullptr},
    {"Info Preview", "view-reveal", nullptr},
    {"Info View", "view-paged", nullptr},
    {"Info Sidebar On", nullptr, "sidebar-on.svg"},
    {"Info Sidebar Off", nullptr, "sidebar-off.svg"},
    {"Info Tags On", nullptr, "tag-on.svg"},
    {"Info Tags Off", nullptr, "tag-off.svg"},
    {"Info Keywords", nullptr, "keywords.svg"},
    {"Info Classify", nullptr, "classify.svg"},
    // Toolbar buttons.
    {"Button Action Popup", "emblem-system", nullptr},
    {"Button Go Home", "go-home", nullptr},
    {"Button Go Up", "go-up", nullptr},
    {"Button Scripts Popup", nullptr, "script.svg"},
    {"Button View List", "view-list", nullptr},
    {"Button View Icons", "view-grid", nullptr},
    {"Button View Columns", nullptr, "view-columns.svg"},
    {"Button View Horizontal Split", nullptr, "view-split.svg"},
    {"Button View Three Panes", nullptr, "view-three-panes.svg"},
    {"Button View Tags", nullptr, "view-tags.svg"},
    {"Button Annotation Select", "edit-select", nullptr},
    {"Button Annotation Text", "insert-text", nullptr},
    {"Button Annotation Text Notes", nullptr, "annotation-text-note.svg"},
    {"Button Annotation Notes", nullptr, "annotation-note.svg"},
    {"Button Annotation Highlight", nullptr, "annotation-highlight.svg"},
    {"Button Annotation Strikethrough", "format-text-strikethrough", nullptr},
    {"Button Annotation Underline", "format-text-underline", nullptr},
    {"Button Annotation Link", "insert-link", nullptr},
    {"Button Annotation Oval", nullptr, "annotation-oval.svg"},
    {"Button Annotation Rectangle", nullptr, "annotation-rectangle.svg"},
    {"Button Annotation Move", nullptr, "annotation-move.svg"},
    {"SendEmailToolbarImage", "mail-send", nullptr},
    // Toolbar items of the windows, by their pictures' names.
    {"Add Bookmark", "bookmark-new", nullptr},
    {"Auto Classify", "emblem-default", nullptr},
    {"Backup and Optimize", "document-save-as", nullptr},
    {"Capture", "camera-photo", nullptr},
    {"Capture PDF", "x-office-document", nullptr},
    {"Capture Selection", "edit-select-all", nullptr},
    {"Capture Web Archive", "web-browser", nullptr},
    {"Colour", "preferences-color", nullptr},
    {"Decrease Font Size", "zoom-out", nullptr},
    {"Delete", "edit-delete", nullptr},
    {"Delete Column", "list-remove", nullptr},
    {"Delete Record", "edit-delete", nullptr},
    {"Edit Column", "document-properties", nullptr},
    {"Edit HTML Page", "accessories-text-editor", nullptr},
    {"Export Files", "document-send", nullptr},
    {"Find2", "edit-find", nullptr},
    {"First Doc", "go-first", nullptr},
    {"Fonts", "font-x-generic", nullptr},
    {"Group", "folder-new", nullptr},
    {"Highlighting with Menu", "format-text-bold", nullptr},
    {"Import Files", "document-open", nullptr},
    {"Increase Font Size", "zoom-in", nullptr},
    {"Info", "dialog-information", nullptr},
    {"Last Doc", "go-last", nullptr},
    {"Launch URL", "web-browser", nullptr},
    {"Link", "insert-link", nullptr},
    {"Make Plain Text", "text-x-generic", nullptr},
    {"Make Rich Text", "format-justify-left", nullptr},
    {"New Column", "list-add", nullptr},
    {"New Group", "folder-new", nullptr},
    {"New Record", "document-new", nullptr},
    {"New Table", "x-office-spreadsheet", nullptr},
    {"New Text - Plain", "text-x-generic", nullptr},
    {"New Text - Rich", "document-new", nullptr},
    {"Next Doc", "go-next", nullptr},
    {"Open Doc", "document-open", nullptr},
    {"Open Externally", "system-run", nullptr},
    {"Open Sidebar", "sidebar-show", nullptr},
    {"Preview HTML Page", "view-reveal", nullptr},
    {"Previous Doc", "go-previous", nullptr},
    {"Print", "document-print", nullptr},
    {"Reveal", "folder-open", nullptr},
    {"Reveal in Finder", "folder-open", nullptr},
    {"Rotate Left", "object-rotate-left", nullptr},
    {"Rotate Right", "object-rotate-right", nullptr},
    {"Ruler", "format-indent-more", nullptr},
    {"Save", "document-save", nullptr},
    {"Search", "system-search", nullptr},
    {"Subscript", "go-down", nullptr},
    {"Superscript", "go-up", nullptr},
    {"Tarnwick", "applications-internet", nullptr},
    {"Ungroup", "edit-clear", nullptr},
    {"Verify", "tools-check-spelling", nullptr},
    {"View Full Screen", "view-fullscreen", nullptr},
    {"Zoom In", "zoom-in", nullptr},
    {"Zoom Out", "zoom-out", nullptr},
    {"Zoom To Actual Size", "zoom-original", nullptr},
    {"Zoom To Fit", "zoom-fit-best", nullptr},
    {"Zoom To Width", "zoom-fit-best", nullptr},
    // Lists, cells and panels.
    {"Locked_big", "changes-prevent", nullptr},
    {"Unlocked_big", "changes-allow", nullptr},
    {"Flag", nullptr, "flag.svg"},
    {"flagged_header", nullptr, "flag-header.svg"},
    {"Label", nullptr, "label.svg"},
    {"magnifier", "edit-find", nullptr},
    {"SearchCap", "edit-find", nullptr},
    {"Disk", "drive-harddisk", nullptr},
    {"Internet", "web-browser", nullptr},
    {"ZarpenBase2", "drive-multidisk", nullptr}, // a database
    {"moveTo", nullptr, "move-to.svg"},
    {"WhiteArrowCursor", nullptr, "white-arrow-cursor.svg"},
};

// Exact, case-sensitive search from the top; the first match wins, so a repeated name further down
// would never be reached. The pointer leads into the constant table and stays valid for the whole
// run. Null means the name isn't in the table.
const Artwork* find(const QString& name)
{
    for (const Artwork& a : kArtwork)
        if (name == QLatin1String(a.name)) return &a;
    return nullptr;
}

// For "go-previous" this tries "go-previous-symbolic", then "go-previous". A null icon tells
// iconNamed to go on to the row's own file.
QIcon themeIcon(const QString& standard)
{
    // The symbolic form first: the Adwaita theme has little else, and Qt's
    // fallback for a missing name (dropping the last "-part") would find an
    // unrelated icon.
    for (const QString& name : {standard + QStringLiteral("-symbolic"), standard}) {
        const QIcon icon = QIcon::fromTheme(name);
        if (!icon.isNull() && !icon.availableSizes().isEmpty()) return icon;
        // An icon may exist without listing any sizes, so a trial rendering at 16 pixels decides
        // whether it can be drawn.
        if (!icon.isNull() && !icon.pixmap(QSize(16, 16)).isNull()) return icon;
    }
    return QIcon();
}

// Makes the named pictures reachable through varno's cachedImageNamed.
class ArtworkImageProvider : public varno::NamedImageProvider {
public:
    // The previous provider may be null. It isn't owned here and must outlive this object, because
    // imageNamed asks it at every lookup.
    explicit ArtworkImageProvider(varno::NamedImageProvider* previous) : m_previous(previous) {}
    varno::ImagePtr imageNamed(const QString& name) override
    {
        // The earlier provider goes first, so names it already answers keep their pictures and the
        // table only fills the gaps.
        if (m_previous)
            if (varno::ImagePtr image = m_previous->imageNamed(name)) return image;
        // Tested before iconNamed is called, which would log a name outside the table as unknown.
        if (!find(name)) return nullptr;
        const QIcon icon = iconNamed(name);
        if (icon.isNull()) return nullptr;
        varno::ImagePtr image = varno::Image::create(QSizeF(16, 16));
        // The image measures 16 by 16 units; the three bitmaps serve it at single, double and
        // fourfold scale. An icon made only of small bitmaps may deliver fewer pixels than asked
        // for.
        for (int size : {16, 32, 64}) {
            const QImage pixels = icon.pixmap(QSize(size, size)).toImage();
            if (!pixels.isNull())
                image->addRepresentation(std::make_shared<varno::BitmapImageRep>(pixels));
        }
        // An image without any bitmap is reported as null, the same answer as for an unknown name.
        return image->representations().isEmpty() ? nullptr : image;
    }

private:
    varno::NamedImageProvider* m_previous;
};

} // namespace

void ensureArtwork()
{
    static bool done = false;
    if (done) return;
    // Set before the work starts, so a call that comes back here meanwhile returns at once instead
    // of starting over.
    done = true;
    initArtworkResources();
    // Platforms without a desktop theme (offscreen) search only Qt's
    // resources; add the freedesktop folders.
    QStringList paths = QIcon::themeSearchPaths();
    // The order is the search order: the user's own folder, then the standard data folders, then
    // the system-wide one.
    QStringList wanted{QDir::homePath() + QStringLiteral("/.icons")};
    for (const QString& root :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        wanted << root + QStringLiteral("/icons");
    wanted << QStringLiteral("/usr/share/icons");
    // Only existing folders not yet listed are added, and at the end, so the paths Qt already had
    // keep precedence.
    for (const QString& path : std::as_const(wanted))
        if (!paths.contains(path) && QDir(path).exists()) paths << path;
    QIcon::setThemeSearchPaths(paths);
    const QString theme = QIcon::themeName();
    // hicolor is the common fallback theme and by itself holds few of the standard names, so it
    // counts as no theme here. Any other theme the desktop has chosen is kept.
    if (theme.isEmpty() || theme == QLatin1String("hicolor")) QIcon::setThemeName("Adwaita");
    if (QIcon::fallbackThemeName().isEmpty()) QIcon::setFallbackThemeName("hicolor");
    // Static because the pointer handed to varno must stay valid after this function returns. The
    // provider in place until now is captured here, before it is replaced, and becomes the first
    // one asked.
    static ArtworkImageProvider provider(varno::namedImageProvider());
    varno::setNamedImageProvider(&provider);
}

// Looks in the cache, then the theme, then the row's file. Answers a null icon when none of them
// has the name.
QIcon iconNamed(const QString& name)
{
    ensureArtwork();
    // Holds only icons that were found. A failed name is looked up again on each call, so it can
    // still succeed later, for instance after a change of theme.
    static QHash<QString, QIcon> cache;
    // Because failures are retried, this set keeps a view that asks repeatedly from filling the
    // log.
    static QSet<QString> reported;
    const auto it = cache.constFind(name);
    if (it != cache.constEnd()) return *it;
    const Artwork* artwork = find(name);
    QIcon icon;
    if (artwork && artwork->theme) icon = themeIcon(QString::fromLatin1(artwork->theme));
    if (artwork && artwork->file && icon.isNull()) {
        const QString path = resourceForArtwork(name);
        // A QIcon made from a missing file isn't null, so without this test it would be cached as
        // a picture that draws nothing.
        if (QFile::exists(path)) icon = QIcon(path);
    }
    if (icon.isNull()) {
        if (!reported.contains(name)) {
            reported.insert(name);
            // Two cases are told apart: a known name whose theme icon or file is absent, logged
            // with the current theme, and a name that isn't in the table.
            log(artwork ? QStringLiteral("iconNamed: no picture for '%1' (theme '%2')")
                              .arg(name, QIcon::themeName())
                        : QStringLiteral("iconNamed: unknown image name '%1'").arg(name));
        }
        return QIcon();
    }
    cache.insert(name, icon);
    return icon;
}

// The size is in device-independent pixels: 16 by 16 at a ratio of 2 asks for 32 by 32 real
// pixels. An unknown or unavailable name gives a null pixmap.
QPixmap pixmapNamed(const QString& name, const QSize& size, qreal devicePixelRatio)
{
    const QIcon icon = iconNamed(name);
    if (icon.isNull()) return QPixmap();
    return icon.pixmap(size, devicePixelRatio);
}

// The null pixmap of a name without a picture becomes a null image, so callers test isNull here as
// well.
QImage imageNamed(const QString& name, const QSize& size)
{
    return pixmapNamed(name, size).toImage();
}

// Lists the table's names without checking that the current theme has their icons; iconNamed can
// still fail for some.
QStringList artworkNames()
{
    QStringList names;
    for (const Artwork& a : kArtwork)
        names << QString::fromLatin1(a.name);
    // The order is case-sensitive, with capitals before small letters: "Zoom Out" comes before
    // "flagged_header".
    names.sort();
    return names;
}

// Empty both for an unknown name and for one drawn from our own file, so an empty answer doesn't
// prove that the name is missing.
QString themeNameForArtwork(const QString& name)
{
    const Artwork* a = find(name);
    return a && a->theme ? QString::fromLatin1(a->theme) : QString();
}

// "Flag" gives ":/artwork/flag.svg"; a name served by the theme gives an empty text, as does an
// unknown one.
QString resourceForArtwork(const QString& name)
{
    // Registers the resources first, so the returned path can be opened right away, even if this
    // is the first call into the artwork.
    ensureArtwork();
    const Artwork* a = find(name);
    return a && a->file ? QStringLiteral(":/artwork/") + QLatin1String(a->file) : QString();
}

// Paints one colour over a copy; the caller's image stays unchanged. The mode decides where the
// colour lands: SourceAtop keeps the picture's transparency, while SourceOver also fills the
// transparent parts. With SourceAtop, black at opacity 0.5 turns an opaque white pixel mid-grey
// and leaves a transparent one transparent.
QImage tintedImage(const QImage& image, const QColor& color, QPainter::CompositionMode mode,
                   qreal opacity)
{
    if (image.isNull()) return image;
    // Premultiplied ARGB has the alpha channel the composition modes rely on, and is a format
    // QPainter handles efficiently.
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&result);
    painter.setCompositionMode(mode);
    painter.setOpacity(opacity);
    painter.fillRect(result.rect(), color);
    // Painting must be finished before the image leaves the function, since a paint device has to
    // outlive its active painter.
    painter.end();
    return result;
}

QCursor whiteArrowCursor()
{
    const QPixmap pixels = pixmapNamed(QStringLiteral("WhiteArrowCursor"), QSize(16, 16));
    // Without the picture the standard arrow serves, so the caller always gets a usable cursor.
    if (pixels.isNull()) return QCursor(Qt::ArrowCursor);
    // The hot spot lies 6 pixels from the left and 1 from the top of the 16 by 16 picture;
    // changing the drawing or its size means adjusting it too.
    return QCursor(pixels, 6, 1);
}

} // namespace platform
