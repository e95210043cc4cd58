#pragma once
// The page writers of the web-site export: one record as one file of the
// exported site (or of a record-to-HTML conversion). They decide between
// converting a record to a page and copying its file, fill the page
// template, and turn rich text (tables, links, pictures, movies), sheets and
// web archives into HTML. Style texts are collected across a whole run and
// numbered by their place in their list, so all pages share one style sheet.
//
// Template placeholders: "%stylesheet%", "%title%", "%database%",
// "%location%", "%creation%", "%modification%", "%charset%", "%styles%",
// "%content%". Text from records enters the page with the markup characters
// as entities.

#include "Classes/text/StringEncodings.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QTextDocument;
class ZRDatabase;
class ZRRecord;

namespace platform {
class WebArchive;
}

// The run's style texts; a text's index is its class number.
struct SiteStyles {
    QStringList cellStyles;
    QStringList fontStyles;
    QStringList paragraphStyles;
    // "td.td%d { %@ }\n" for each cell style, then "font.font%d ..." and
    // "div.div%d ...".
    QString rules() const;
    bool isEmpty() const
    {
        return cellStyles.isEmpty() && fontStyles.isEmpty() && paragraphStyles.isEmpty();
    }
};

// What every page of a run shares.
struct SitePageContext {
    ZRDatabase* database = nullptr;
    QString styleSheetLink;              // null: "%stylesheet%" stays
    QSet<QString>* names = nullptr;      // wiki-link names (null or empty: none)
    bool mashedWords = false;            // only mashed words become links
    const QHash<int, QString>* pageMap = nullptr; // record ID -> written path
    SiteStyles* styles = nullptr;        // never null when a page is written
    bool inlineStyles = false;           // the rules go into the page's "%styles%"
    bool* styleSheetNeeded = nullptr;    // set when a rich-text or sheet page is written
    varno::StringEncoding encoding = kStringEncodingUTF8;
    bool entities = false;               // non-ASCII characters as entities
    bool conversionMode = false;         // a record-to-HTML conversion
    // Files written beside the page (pictures, movies), for the caller to clean up.
    QStringList* writtenAttachments = nullptr;
};

// The address of the page offering the movie plug-in, in embed elements.
extern const char* const kMoviePluginPage;

extern "C" {

// Writes one record of the given type code to path. NO when nothing could be
// written, also for records that need no conversion in conversion mode.
bool exportRecord2Path(ZRRecord* record, quint32 type, const QString& path,
                       const QString& pageTemplate, const SitePageContext& context);
bool exportTextStorage2Path(ZRRecord* record, const QString& path, const QString& pageTemplate,
                            const SitePageContext& context);
bool exportTable2Path(ZRRecord* record, const QString& path, const QString& pageTemplate,
                      const SitePageContext& context);
// Writes the archive's resources of the host below the base path into the
// folder: the main resource at mainFilePath (empty: by its URL path). Only
// paths that stay inside the folder are written.
bool exportWebArchive2Path(const platform::WebArchive* archive, const QString& host,
                           const QString& basePath, const QString& folder,
                           const QString& mainFilePath);

} // extern "C"

namespace sitepages {

// The body of a rich text written as the page at pagePath (its attachments
// beside it), with the styles collected into context.styles.
QString bodyOfTextStorage(const QTextDocument& text, const QString& pagePath,
                          const SitePageContext& context);
// The body of a sheet named name.
QString bodyOfSheet(const QString& name, bool haveCells, const QStringList& columns,
                    const QList<QStringList>& cells);
// "%stylesheet%" (when a link is given) to "%charset%" filled from the record.
void fillRecordPlaceholders(QString& page, ZRRecord* record, const SitePageContext& context);
// The page with entities (when asked) encoded and written atomically.
bool writePage(const QString& page, const QString& path, const SitePageContext& context);
// "#rrggbb".
QString htmlColor(const QColor& color);
// Where a web-archive resource of the URL path goes inside folder: null when
// the path is not below the base path or would leave the folder.
QString resourceDestination(const QString& urlPath, const QString& basePath,
                            const QString& folder);

} // namespace sitepages
