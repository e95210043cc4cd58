/*
 * Turns what a pasteboard or drop offers into database records. capturePasteboard reads the
 * offered types into a shared Pboard and hands it to capturePboard, at once or through
 * scheduleCapture; web-agent clippings go to capturePboardFromTarnwick instead. capturePboard
 * tries the kinds in a fixed order (bookmark list, picture, web archive, append, location, files,
 * rich text, string, bare address), so the order decides which of several offered forms wins. It
 * holds the database's brain lock throughout, and every way out must release it. For a single new
 * record that is done through finishCapture, which also remembers the last Services notes that
 * appendServiceNoteToRecord looks up.
 */
#include "Zaro/exchange/capture/KBase2Capture.h"

#include "Classes/files/InternetLocationFiles.h"
#include "Classes/files/PasteboardExtensions.h"
#include "Classes/images/ImageRepresentations.h"
#include "Classes/images/ImageThumbnails.h"
#include "Classes/markup/HtmlMetaData.h"
#include "Classes/markup/HtmlToText.h"
#include "Classes/urls/URL.h"
#include "Classes/urls/URLStringTests.h"
#include "Classes/urls/URLStrings.h"
#include "Zaro/exchange/capture/CaptureServices.h"
#include "Zaro/exchange/capture/CaptureTypes.h"
#include "Zaro/exchange/import/ImportServices.h"
#include "Zaro/exchange/import/KBase2Import.h"
#include "Zaro/record/KRecord.h"
#include "platform/AttributedString.h"
#include "platform/DelayedPerform.h"
#include "platform/ExceptionBoundary.h"
#include "platform/Log.h"
#include "platform/Pasteboard.h"
#include "platform/RtfReader.h"
#include "platform/RtfWriter.h"
#include "platform/Rtfd.h"
#include "platform/WebArchive.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextDocumentFragment>

namespace {

// The last Services notes, by UUID (process-wide).
QString& lastRichServiceNote()
{
    static QString uuid;
    return uuid;
}
// Kept apart from the rich one, so that starting a rich note does not change which plain note the
// next plain text is appended to.
QString& lastPlainServiceNote()
{
    static QString uuid;
    return uuid;
}

// The pause between two looks for promised files that are not all there yet, and before the first
// look.
constexpr double kPromisedRetryDelay = 0.2;
// The extra pause once all promised files exist. Existence does not show that the source has
// finished writing them.
constexpr double kPromisedSettleDelay = 0.3;
// Counted from the request's _madeAt. Once it has passed, capturePboard stops waiting and imports
// whichever files are there.
constexpr double kPromisedWaitLimit = 5.0;
// The longest text that the string step tests as an address: 1023 characters are still tested,
// 1024 are kept as text. The count includes surrounding white space.
constexpr qsizetype kMaximumURLLength = 1023;
// The address of a page that came without one.
const QString kBlankPage = QStringLiteral("about:blank");

// Only these two types carry bytes in Pboard::Data that readRichText can read; plain text and
// markup travel in Pboard::String.
bool isRich(qint32 type)
{
    return type == kPboardRTFType || type == kPboardRTFDType;
}

// A string that parses as a URL with a scheme.
bool hasScheme(const QString& string)
{
    return !varno::URLValue::URLWithString(string).scheme().isEmpty();
}

// A file URL becomes its plain path and any other address stays as it is. Code that compares an
// address with pasteboard text must use the raw Pboard::URL, not this result.
QString stringOfURL(const QString& url)
{
    const varno::URLValue value = varno::URLValue::URLWithString(url);
    return value.isFileURL() ? value.path() : url;
}

// The RTF of markup; empty when it holds no text.
QByteArray richTextOfHtml(const QString& html, const QString& url)
{
    // The base address lets relative links in the markup resolve against the page it came from.
    platform::HtmlImportOptions options;
    if (!url.isEmpty()) options.baseUrl = QUrl(url);
    const std::unique_ptr<QTextDocument> document =
        platform::documentFromHtml(html.toUtf8(), options);
    // Empty bytes tell the caller to keep the markup itself, so a selection holding just an image
    // is not turned into a blank note.
    if (!document || document->toPlainText().trimmed().isEmpty()) return QByteArray();
    return platform::RtfWriter::write(*document);
}

// A web archive whose page is the markup, from url when the pasteboard
// names one.
QByteArray webArchiveOfHtml(const QString& html, const QString& url)
{
    if (html.trimmed().isEmpty()) return QByteArray();
    // The markup is encoded as UTF-8 and the resource must say so, whatever charset the markup
    // itself declares.
    const platform::WebResource page(html.toUtf8(), url.isEmpty() ? kBlankPage : url,
                                     QStringLiteral("text/html"), QStringLiteral("UTF-8"));
    return platform::WebArchive(page).data();
}

// Reads RTF, or RTFD when rtfd; null when nothing can be read.
std::unique_ptr<QTextDocument> readRichText(const QByteArray& data, bool rtfd,
                                            QVariantMap* attributes)
{
    auto document = std::make_unique<QTextDocument>();
    const bool read = rtfd ? platform::Rtfd::readData(data, document.get(), attributes)
                           : platform::RtfReader::read(data, document.get(), attributes);
    if (!read) return nullptr;
    return document;
}

} // namespace

// ---------------------------------------------------------------------------------- requests

KRecord* KBase2Capture::capturePasteboard(platform::Pasteboard& pasteboard,
                                          const CaptureOptions& options)
{
    // Returns a record only when one is made at once. Null does not mean failure: delayed
    // requests, bookmark lists, files and web-agent clippings give null too, so callers who need
    // to know must read options.accepted.
    CaptureServices& services = CaptureServices::shared();
    // Set before anything can return, so each early exit below reports a refusal without further
    // work.
    if (options.accepted) *options.accepted = false;
    if (m_kbase.readOnly()) {
        if (options.feedback) services.beep();
        platform::log(QStringLiteral("Nothing captured: the database is read-only"));
        return nullptr;
    }
    // Shared, because a delayed request must outlive this call and may be scheduled several times.
    auto pboard = std::make_shared<Pboard>();
    pboard->Select = options.select;
    pboard->ServiceNote = options.serviceNote;
    pboard->Feedback = options.feedback;
    pboard->AppendTo = options.appendTo;
    pboard->Tags = options.tags;
    if (!options.title.isEmpty()) pboard->Title = options.title;

    // The application the data came from, never this one.
    const QString ownIdentifier = services.bundleIdentifier();
    if (!options.activeApplication.isEmpty() &&
        options.activeApplication.value(QStringLiteral("NSApplicationBundleIdentifier"))
                .toString() != ownIdentifier)
        pboard->ActiveApplication = options.activeApplication;
    // Asked for only when another program is in front; otherwise the field stays empty and
    // finishCapture takes the address from this program's own document window.
    if (pboard->ActiveApplication.isEmpty() && !services.isApplicationActive())
        pboard->ActiveApplication = services.activeApplication();

    const QStringList types = pasteboard.types();
    // Web-agent clippings take their own way alone.
    if (types.contains(TarnwickPboardType)) {
        // A property list that is no list, or an empty one, gives no items; the request is then
        // refused rather than tried as ordinary pasteboard data.
        const QVariantList items = pasteboard.propertyListForType(TarnwickPboardType).toList();
        bool done = false;
        if (!items.isEmpty()) {
            pboard->Array = items;
            pboard->Group = options.group;
            pboard->Classify = options.classify;
            done = capturePboardFromTarnwick(pboard.get());
        }
        if (options.accepted) *options.accepted = done;
        if (!done && options.feedback) services.beep();
        return nullptr;
    }

    pboard->URLName = varno::URLName(&pasteboard);
    pboard->URL = capture::URL(pasteboard);

    pboard->WebURLs = capture::webURLsWithTitles(pasteboard);
    // Bookmarks dragged from within this program leave the selection where it is.
    if (!pboard->WebURLs.isEmpty() && options.info && options.info->sourceInApplication)
        pboard->Select = false;

    if (types.contains(AppleWebArchivePasteboardType)) {
        const QByteArray archive = pasteboard.dataForType(AppleWebArchivePasteboardType);
        // Unless an archive was asked for, it serves only to supply the page's address, and only
        // if the pasteboard named none.
        if (options.useWebArchive)
            pboard->WebArchiveData = archive;
        else if (pboard->URL.isEmpty())
            pboard->URL = platform::WebArchive::fromData(archive).mainResource().url();
    }

    // Local copies, because promised files override both of the caller's wishes further down.
    bool link = options.link;
    double delay = options.delay;
    if (!options.plain) {
        QString pictureType;
        // The first type with data wins, so the order is a ranking: with TIFF and PDF both
        // offered, TIFF is taken. A type that is listed but yields no bytes is passed over.
        for (const QString* type : {&NSTIFFPboardType, &ApplePNGPasteboardType, &NSPDFPboardType,
                                    &NSPostScriptPboardType, &NSPICTPboardType}) {
            if (!types.contains(*type)) continue;
            const QByteArray data = pasteboard.dataForType(*type);
            if (data.isEmpty()) continue;
            pboard->Image = data;
            pictureType = *type;
            // The bookmark list is tried before the picture in capturePboard, so links left here
            // could win over the picture.
            pboard->WebURLs.clear();
            break;
        }
        // A picture is tried before files, so a TIFF left beside one file would be captured in the
        // file's place. Other picture types stay and do win over the file.
        const auto dropTIFFBesideOneFile = [&] {
            if (pboard->Files.size() == 1 && pictureType == NSTIFFPboardType) {
                pboard->Image.clear();
                pictureType.clear();
            }
        };

        const QStringList files = capture::filenames(pasteboard);
        if (!files.isEmpty()) {
            pboard->Files = files;
            dropTIFFBesideOneFile();
        } else if (options.info && options.info->namesOfPromisedFilesDroppedAtDestination &&
                   types.contains(NSFilesPromisePboardType)) {
            // Promised files are written to a temporary folder and moved in from there; a link
            // would point at a file that does not stay.
            link = false;
            const QString folder = services.temporaryDirectory();
            const QStringList names =
                options.info->namesOfPromisedFilesDroppedAtDestination(folder);
            bool ignored = names.isEmpty();
            if (names.size() == 1) {
                // One promised file beside a PNG, PDF, PostScript or PICT picture is left alone
                // and the picture is captured. A TIFF does not count here, as
                // dropTIFFBesideOneFile drops it in favour of the file.
                if (!pictureType.isEmpty() && pictureType != NSTIFFPboardType) ignored = true;
                // A single location file stands for the link already held in WebURLs, which makes
                // a bookmark without waiting for the file. The test does nothing when a picture
                // was taken, since that emptied WebURLs.
                if (!pboard->WebURLs.isEmpty() &&
                    QFileInfo(names.first()).suffix().compare(u"webloc", Qt::CaseInsensitive) == 0)
                    ignored = true;
            }
            if (!ignored) {
                for (const QString& name : names)
                    if (!name.isEmpty()) pboard->Files << folder + u'/' + name;
                if (!pboard->Files.isEmpty()) {
                    dropTIFFBesideOneFile();
                    pboard->Promised = true;
                    pboard->MoveFiles = true;
                    pboard->Select = pboard->Select && !options.info->sourceInApplication;
                    // Replaces the caller's delay, even zero, so promised files always go through
                    // scheduleCapture and the source gets time to write them.
                    delay = kPromisedRetryDelay;
                }
            }
        }

        // Runs only when rich text or markup is offered as well: a PICT is then taken for a mere
        // rendering of that text. A single file beside it goes too, since files are tried before
        // text.
        const auto dropPICT = [&] {
            if (pictureType != NSPICTPboardType) return;
            pboard->Image.clear();
            pictureType.clear();
            if (pboard->Files.size() == 1) pboard->Files.clear();
        };
        // RTFD is asked for first because it can hold attachments, which plain RTF would lose.
        const QString rich = pasteboard.availableTypeFromArray({NSRTFDPboardType, NSRTFPboardType});
        if (!rich.isNull()) {
            dropPICT();
            pboard->Data = pasteboard.dataForType(rich);
            pboard->Type = rich == NSRTFDPboardType ? kPboardRTFDType : kPboardRTFType;
        } else if (types.contains(NSHTMLPboardType)) {
            dropPICT();
            const QString html = pasteboard.stringForType(NSHTMLPboardType);
            // Programs here put a selection's markup where others put rich
            // text beside it: a rich Services note (and what is appended to
            // one) is the rich text of the markup.
            const QByteArray rich = options.serviceNote && !options.useWebArchive
                                        ? richTextOfHtml(html, pboard->URL)
                                        : QByteArray();
            // In this case String stays null, so the plain text is still read below. It is what
            // gets appended if the note being extended is plain.
            if (!rich.isEmpty()) {
                pboard->Data = rich;
                pboard->Type = kPboardRTFType;
            } else {
                pboard->Type = kPboardHTMLType;
                pboard->String = html;
            }
        }
    }
    // A web archive asked for, and markup in place of one: the archive of it.
    if (options.useWebArchive && pboard->WebArchiveData.isEmpty() &&
        types.contains(NSHTMLPboardType)) {
        // Outside the block above, so it also applies to plain captures. Blank markup gives no
        // archive, and the other forms are then tried.
        const QString html = pasteboard.stringForType(NSHTMLPboardType);
        pboard->WebArchiveData = webArchiveOfHtml(html, pboard->URL);
        // Named by its title, else by its text.
        if (pboard->Title.isEmpty() && varno::normalizedHtmlTitle(html).isEmpty())
            pboard->Title = firstLineOfText(varno::stringByConvertingHtml2PlainText(html));
    }

    // Null means that nothing was read yet, while an empty string counts as read. Markup stored
    // above therefore keeps the plain text from replacing it.
    if (pboard->String.isNull()) {
        const QString text =
            pasteboard.availableTypeFromArray({NSStringPboardType, NSTabularTextPboardType});
        if (!text.isNull())
            pboard->String = pasteboard.stringForType(text);
        else if (options.plain && types.contains(NSHTMLPboardType))
            // Markup alone: its text.
            pboard->String =
                varno::stringByConvertingHtml2PlainText(pasteboard.stringForType(NSHTMLPboardType));
    }

    // String is tested for null and not for emptiness, so a pasteboard offering an empty string
    // passes here and is judged in capturePboard.
    if (pboard->URL.isEmpty() && pboard->Image.isEmpty() && pboard->Files.isEmpty() &&
        pboard->String.isNull() && pboard->Data.isEmpty() && pboard->WebURLs.isEmpty() &&
        pboard->WebArchiveData.isEmpty()) {
        if (options.feedback) services.beep();
        platform::log(QStringLiteral("Nothing captured: the pasteboard offers nothing usable"));
        return nullptr;
    }

    pboard->Group = options.group;
    pboard->Open = options.open;
    pboard->Classify = options.classify;
    pboard->Link = link;
    // Accepted means that there is something to work on; capturePboard can still fail to make a
    // record of it.
    if (options.accepted) *options.accepted = true;
    if (delay <= 0.0) return capturePboard(pboard);
    scheduleCapture(pboard, delay);
    return nullptr;
}

// Used for the first delay and again by capturePboard each time promised files need another wait.
// Must not rely on this KBase2Capture still existing when the time comes, hence the new one made
// in the callback.
void KBase2Capture::scheduleCapture(const std::shared_ptr<Pboard>& pboard, double delay)
{
    // Each request waits on its own; the database's ID is looked up again,
    // so a closed database drops the request.
    KBase2* kbase = &m_kbase;
    const quint32 kbaseID = m_kbase.kbaseID();
    // The request's address in the action name keeps two waiting requests for one database
    // distinct. The callback's copy of the pointer keeps that address in use until it has run.
    const QString action = QStringLiteral("capturePboard:%1").arg(quintptr(pboard.get()), 0, 16);
    platform::DelayedPerform::shared().schedule(kbase, action, delay, [kbaseID, pboard] {
        if (KBase2* open = KBase2::kbaseWithID(kbaseID)) KBase2Capture(*open).capturePboard(pboard);
    });
}

// ------------------------------------------------------------------------------ performing

KRecord* KBase2Capture::capturePboard(const std::shared_ptr<Pboard>& pboard)
{
    // Tested again although capturePasteboard did so, because a delayed request may run after the
    // database's state has changed.
    if (!pboard || m_kbase.readOnly()) return nullptr;
    CaptureServices& services = CaptureServices::shared();
    // Every return below must be preceded by unlockBrainAndFlush, or go through finishCapture. A
    // new branch that simply returns would leave the brain locked.
    m_kbase.lockBrain();
    KRecord* record = nullptr;
    try {
        Pboard& p = *pboard;
        const QString urlString = stringOfURL(p.URL);

        // A list of bookmarks.
        if (p.WebURLs.size() == 2) {
            // Two parallel lists, links first and titles second; lists of unequal length are not
            // used.
            const QVariantList links = p.WebURLs[0].toList();
            const QVariantList titles = p.WebURLs[1].toList();
            const qsizetype n = links.size();
            // Several links always become bookmarks. One link does so only if nothing else of
            // substance came along: a link whose text merely repeats the address is a bookmark,
            // but a link beside a picture or a differing sentence goes on to the steps below.
            if (n > 0 && n == titles.size() &&
                (n > 1 || (p.Image.isEmpty() && p.Data.isEmpty() && p.WebArchiveData.isEmpty() &&
                           p.Files.isEmpty() && (p.String.isNull() || p.String == p.URL)))) {
                QList<KRecord*> made;
                for (qsizetype i = 0; i < n; ++i) {
                    KRecord* bookmark = m_kbase.createLinkNamed(titles[i].toString(), QString(),
                                                                links[i].toString(), p.Group);
                    if (!bookmark) continue;
                    addedNewNote(bookmark, p.Tags, false);
                    made << bookmark;
                }
                // A list has no single record to return, so it is finished here with one reload
                // for all bookmarks instead of through finishCapture.
                if (made.isEmpty() && p.Feedback) services.beep();
                KBaseServices::shared()->reloadImmediatelyAfterOperation(
                    m_kbase, KOperationCreate, made, p.Select ? made : QList<KRecord*>());
                m_kbase.unlockBrainAndFlush();
                return nullptr;
            }
        }

        // A picture.
        if (!p.Image.isEmpty()) {
            varno::ImagePtr image = varno::initWithData(p.Image);
            // A linked picture is accepted even when it fails the validity test; any other must
            // pass it.
            if (image && (p.Link || varno::isReallyValid(*image))) {
                KBase2::CreateOptions create;
                create.type = PictureType;
                create.image = image;
                create.data = p.Image;
                create.name = p.FileName();
                if (create.name.isEmpty()) create.name = p.String;
                create.URL = urlString;
                create.group = p.Group;
                record = m_kbase.createImageOfType(create);
            }
            // A picture that gives no record ends the capture. Files or text offered beside it are
            // not tried.
            if (!record) {
                platform::log(
                    QStringLiteral("Capture: the picture on the pasteboard cannot be read"));
                if (p.Feedback) services.beep();
                m_kbase.unlockBrainAndFlush();
                return nullptr;
            }
        }

        if (!record && !p.WebArchiveData.isEmpty()) {
            KBase2::CreateOptions create;
            create.data = p.WebArchiveData;
            create.name = p.Title;
            create.URL = urlString;
            create.group = p.Group;
            record = m_kbase.createWebDocumentWithData(create);
            // A page without an address keeps none.
            if (record && record->stringURL() == kBlankPage) adoptURL(record, QString());
        }

        // Appending to a Services note.
        if (!record && p.AppendTo) {
            // If nothing can be appended, because the kinds differ or the text cannot be read,
            // control falls through and the data becomes a new note.
            KRecord* note = p.AppendTo;
            bool appended = false;
            // Rich data goes to a rich note. For a plain note the same request uses its String
            // instead, if it has one.
            if (!p.Data.isEmpty() && note->isRich() && capture::isRTFData(p.Data)) {
                QVariantMap ignored;
                std::unique_ptr<QTextDocument> added =
                    readRichText(p.Data, p.Type == kPboardRTFDType, &ignored);
                QVariantMap attributes;
                // The note's own attributes are kept and those of the added text are dropped. The
                // document is extended here and reaches the note only through setText.
                std::unique_ptr<QTextDocument> text = note->copyOfRichTextOfKind(&attributes);
                if (added && text) {
                    QTextCursor cursor(text.get());
                    cursor.movePosition(QTextCursor::End);
                    cursor.insertText(QStringLiteral("\n\n"));
                    cursor.insertFragment(QTextDocumentFragment(added.get()));
                    KBase2::TextContent content;
                    content.text = static_cast<const QTextDocument*>(text.get());
                    content.documentAttributes = attributes;
                    appended = m_kbase.setText(content, note, note->contentType());
                }
            } else if (!p.String.isNull() && note->isPlain()) {
                KBase2::TextContent content;
                // The two-argument form fills both places in one pass, so a "%2" inside the note's
                // text is left alone. A note "A" and the string "B" give "A", an empty line and
                // "B".
                content.text = QStringLiteral("%1\n\n%2").arg(note->plainText(), p.String);
                appended = m_kbase.setText(content, note, note->contentType());
            }
            if (appended) {
                KBaseServices::shared()->reloadImmediatelyAfterModificationOfRecord(m_kbase, note);
                // This way skips finishCapture, so feedback is given here. The remembered Services
                // note stays the same, and the next text can be appended to it too.
                p.performFeedback();
                m_kbase.unlockBrainAndFlush();
                return note;
            }
        }

        // Text that is a location.
        if (!record && !p.String.isNull() && p.Files.isEmpty() &&
            (p.Type == kPboardPlainType || isRich(p.Type))) {
            // Text that is nothing but an address becomes a bookmark, even when it came as rich
            // text. If the pasteboard names a different page, the text is taken as content from
            // that page and goes on to the steps below.
            const QString location = varno::possibleInternetLocation(p.String);
            if (!location.isEmpty() && hasScheme(location) &&
                (p.URL.isEmpty() || location == p.URL))
                record = m_kbase.createLinkNamed(p.URLNameForURL(location, location), QString(),
                                                 location, p.Group);
        }

        // Files.
        if (!record && !p.Files.isEmpty()) {
            // Each pass looks once and reschedules itself, releasing the lock in between. Say the
            // first look misses a file and the second, 0.2 later, finds all: Promised is cleared,
            // and a third pass 0.3 later skips this block and imports.
            if (p.Promised && platform::DelayedPerform::shared().clock()->now() - p._madeAt <
                                  kPromisedWaitLimit) {
                bool allThere = true;
                for (const QString& file : p.Files)
                    if (!QFileInfo::exists(file)) allThere = false;
                if (allThere) p.Promised = false;
                scheduleCapture(pboard, allThere ? kPromisedSettleDelay : kPromisedRetryDelay);
                m_kbase.unlockBrainAndFlush();
                return nullptr;
            }
            QStringList files;
            // exists() follows symbolic links and is false for one whose target is missing; the
            // second test keeps such links.
            for (const QString& file : p.Files)
                if (QFileInfo::exists(file) || QFileInfo(file).isSymLink()) files << file;
            KBase2Import::OpenFilesOptions import;
            import.group = p.Group;
            import.select = p.Select;
            import.what = ImportServices::shared()->whatFiles();
            import.shouldCheckFiles = false;
            import.deleteFiles = p.MoveFiles;
            import.encoding = ImportServices::shared()->encoding();
            import.indexOnly = p.Link;
            import.cancel = true;
            import.progress = true;
            import.show = false;
            import.delay = false;
            // Nothing is imported for an empty list, as when promised files never arrived. Both a
            // missing and an empty result count as failure.
            const std::optional<QList<KRecord*>> imported =
                files.isEmpty() ? std::nullopt : KBase2Import(m_kbase).openFiles(files, import);
            if (!imported || imported->isEmpty()) {
                platform::log(QStringLiteral("Capture: none of %1 file(s) could be imported")
                                  .arg(p.Files.size()));
                if (p.Feedback) services.beep();
            } else if (imported->size() == 1 && imported->first()->stringURL().isEmpty() &&
                       (varno::isWebKitStringURL(urlString) || varno::isMailStringURL(urlString) ||
                        urlString.startsWith(QStringLiteral("message:")))) {
                // Only a single file takes the address, and only if the import gave it none: with
                // several files it would be unclear which one the page or message belongs to.
                adoptURL(imported->first(), urlString);
            }
            m_kbase.unlockBrainAndFlush();
            return nullptr;
        }

        // Rich text.
        if (!record && !p.Data.isEmpty() && isRich(p.Type) && capture::isRTFData(p.Data)) {
            // Has its own handler so that a failure while reading rich text leaves record null and
            // the plain string below still gets its turn. The outer handler would end the capture.
            try {
                QVariantMap attributes;
                std::unique_ptr<QTextDocument> text =
                    readRichText(p.Data, p.Type == kPboardRTFDType, &attributes);
                if (text) {
                    KBase2::CreateOptions create;
                    create.data = p.Data;
                    create.name = p.Title;
                    create.URL = urlString;
                    create.group = p.Group;
                    record = m_kbase.createRichText(text.get(), attributes, create);
                }
            } catch (const std::exception& e) {
                platform::logException(
                    QStringLiteral("capturePboard:"), QStringLiteral("KBase2Capture"),
                    QString::fromLatin1(typeid(e).name()), QString::fromUtf8(e.what()));
            }
        }

        // A string.
        if (!record && !p.String.isNull()) {
            QString string = p.String;
            QString url = urlString;
            QString linkText;
            // Sorts plain text into content, address or link name. Markup and rich types skip this
            // and keep their string as content.
            if (p.Type == kPboardPlainType) {
                const QString trimmed = string.trimmed();
                if (url.isEmpty()) {
                    // Without an address, one line of text with a scheme becomes the address
                    // itself; clearing the string makes the code below create a bookmark.
                    if (string.size() <= kMaximumURLLength && !trimmed.isEmpty() &&
                        !trimmed.contains(u'\n') && hasScheme(trimmed)) {
                        url = stringOfURL(trimmed);
                        string.clear();
                    }
                } else if (string == p.URL) {
                    string.clear();
                } else {
                    // Plain text beside a different address names the link: the text "Home" with a
                    // page's address gives a bookmark called "Home", unless the request has a
                    // title.
                    linkText = string;
                    string.clear();
                }
            }
            if (!string.isEmpty() && p.Type == kPboardPlainType) {
                const QString trimmed = string.trimmed();
                // RTF source that was offered as plain text is read as rich text. If it cannot be
                // read or holds nothing, the source is kept as ordinary text.
                if (trimmed.startsWith(QStringLiteral("{\\rtf1")) && trimmed.endsWith(u'}')) {
                    QVariantMap attributes;
                    std::unique_ptr<QTextDocument> text =
                        readRichText(trimmed.toLatin1(), false, &attributes);
                    if (text && !text->isEmpty()) {
                        KBase2::CreateOptions create;
                        create.name = p.Title;
                        create.URL = url;
                        create.group = p.Group;
                        record = m_kbase.createRichText(text.get(), attributes, create);
                        if (record) string.clear();
                    }
                }
            }
            if (!record && (!string.isEmpty() || !url.isEmpty())) {
                // The first non-empty name wins: the request's title, the link text, the name
                // known for the address, then the first line of untitled markup.
                QString name = p.Title;
                if (name.isEmpty()) name = linkText;
                if (name.isEmpty()) name = p.URLNameForURL(url, url);
                // Markup without a title of its own is named by its text,
                // never by its tags.
                if (name.isEmpty() && p.Type == kPboardHTMLType &&
                    varno::normalizedHtmlTitle(string).isEmpty())
                    name = firstLineOfText(varno::stringByConvertingHtml2PlainText(string));
                // An address without content is a bookmark; with content, the address is only
                // noted as the source of the text.
                if (!url.isEmpty() && string.isEmpty()) {
                    record = m_kbase.createLinkNamed(name.trimmed(), QString(), url, p.Group);
                } else {
                    KBase2::CreateOptions create;
                    create.type = unsigned(p.Type);
                    create.text = string;
                    create.name = name;
                    create.URL = url;
                    create.group = p.Group;
                    record = KRecord::isMarkup(create.type) ? m_kbase.createMarkupOfType(create)
                                                            : m_kbase.createTextOfType(create);
                }
            }
        }

        // The last resort, for a pasteboard that offered an address and nothing that the steps
        // above could use.
        if (!record && !p.URL.isEmpty())
            record = m_kbase.createLinkNamed(p.URLNameOfURL(), QString(), urlString, p.Group);

        if (!record) {
            platform::log(QStringLiteral("Capture: no record could be made of the pasteboard"));
            if (p.Feedback) services.beep();
            m_kbase.unlockBrainAndFlush();
            return nullptr;
        }
        // The lock is still held here and passes to finishCapture.
        return finishCapture(pboard, record);
    } catch (const std::exception& e) {
        platform::logException(QStringLiteral("capturePboard:"), QStringLiteral("KBase2Capture"),
                               QString::fromLatin1(typeid(e).name()), QString::fromUtf8(e.what()));
        m_kbase.unlockBrainAndFlush();
        return nullptr;
    }
}

// Called with the brain locked and a record that is not null. Feedback, opening and the remembered
// note follow the commit, so they concern a record that is already in the database.
KRecord* KBase2Capture::finishCapture(const std::shared_ptr<Pboard>& pboard, KRecord* record)
{
    Pboard& p = *pboard;
    CaptureServices& services = CaptureServices::shared();
    // The page or document the text came from.
    if (p.Files.isEmpty() && record->isText() && record->stringURL().isEmpty()) {
        // Stays empty when the other program is unknown and this one is not in front; the record
        // then keeps no address.
        QString source;
        if (!p.ActiveApplication.isEmpty())
            source = services.frontmostURLOfApplication(
                p.ActiveApplication.value(QStringLiteral("NSApplicationName")).toString(),
                p.ActiveApplication.value(QStringLiteral("NSApplicationBundleIdentifier"))
                    .toString());
        else if (services.isApplicationActive())
            source = services.mainDocumentWindowURL();
        if (!source.isEmpty()) adoptURL(record, source);
    }
    // Releases the lock that capturePboard took, so changes that need it, such as adoptURL above,
    // belong before this line.
    unlockBrainAndCommitNewNote(record, p.Tags, p.Classify, p.Select);
    if (p.Open && record->isContent()) services.openRecord(record);
    p.performFeedback();
    // A request meant for appending that ended as a new note does not replace the remembered one.
    if (p.ServiceNote && !p.AppendTo) {
        if (record->isRich())
            lastRichServiceNote() = record->UUID();
        else if (record->isPlain())
            lastPlainServiceNote() = record->UUID();
    }
    return record;
}

// Gives a record an address, or takes it away when url is empty. For a bookmark that may be saved,
// the file in the library follows: it is rewritten for a new address and removed for an empty one.
void KBase2Capture::adoptURL(KRecord* record, const QString& url)
{
    const QString cleaned = varno::stringByFormattingURL(url);
    // When the address is not taken, the index and the file must stay as they are, or they would
    // disagree with the record.
    if (!record->setStringURL(cleaned)) return;
    record->setIndexedString(cleaned, 2);
    if (!record->isBookmark() || !m_kbase.canSaveRecord(record)) return;
    const QString path = record->path();
    if (!cleaned.isEmpty()) {
        const QString destination = m_kbase.destinationForSavingRecord(record);
        if (!destination.isEmpty() &&
            varno::createURL(varno::URLValue::URLWithString(cleaned), destination))
            record->setFileSize(quint64(QFileInfo(destination).size()));
    } else if (!path.isEmpty()) {
        // The file is looked up through the record, so it has to go before the path is cleared;
        // afterwards the record no longer knows where it was.
        m_kbase.removeFileFromLibrary(record->existingPath());
        record->setPath(QString());
        record->setIndexedString(QString(), 3);
        record->setFileSize(0);
    }
}

// ---------------------------------------------------------------------- web-agent clippings

bool KBase2Capture::capturePboardFromTarnwick(const Pboard* pboard)
{
    if (!pboard || m_kbase.readOnly()) return false;
    // May be null, when there is no progress display; each use below tests for it.
    ImportProgress* progress = CaptureServices::shared().progress();
    const QVariantList& items = pboard->Array;
    if (progress)
        progress->beginProgress(QCoreApplication::translate("Capture", "Importing"),
                                int(items.size()), true, false, true);
    m_kbase.lockBrain();
    QList<KRecord*> made;
    try {
        for (const QVariant& entry : items) {
            // The keys are tried as IMAGE, STRING, CONTENT, HTML, and the first with a value of
            // the expected type decides. An image that cannot be read gives no record; the item's
            // other keys are not tried. With none of them the item becomes a bookmark.
            const QVariantMap item = entry.toMap();
            QString name = item.value(QStringLiteral("TITLE")).toString();
            // The request's title is used for a lone clipping only; applied to several it would
            // give them all the same name.
            if (items.size() == 1 && !pboard->Title.isEmpty()) name = pboard->Title;
            KBase2::CreateOptions create;
            create.name = name;
            create.URL = item.value(QStringLiteral("URL")).toString();
            create.group = pboard->Group;
            KRecord* record = nullptr;
            const QVariant image = item.value(QStringLiteral("IMAGE"));
            const QVariant string = item.value(QStringLiteral("STRING"));
            const QVariant content = item.value(QStringLiteral("CONTENT"));
            const QString html = item.value(QStringLiteral("HTML")).toString();
            if (image.typeId() == QMetaType::QByteArray) {
                varno::ImagePtr picture = varno::initWithData(image.toByteArray());
                if (picture && varno::isReallyValid(*picture)) {
                    create.type = PictureType;
                    create.image = picture;
                    create.data = image.toByteArray();
                    create.MIMEType = item.value(QStringLiteral("TYPE")).toString();
                    record = m_kbase.createImageOfType(create);
                }
            } else if (string.typeId() == QMetaType::QString) {
                create.type = PlainTextType;
                create.text = string.toString();
                record = m_kbase.createTextOfType(create);
            } else if (content.typeId() == QMetaType::QByteArray) {
                QVariantMap attributes;
                // Bytes under CONTENT are always read as RTFD, while a string there takes the next
                // branch.
                std::unique_ptr<QTextDocument> text =
                    readRichText(content.toByteArray(), true, &attributes);
                if (text) record = m_kbase.createRichText(text.get(), attributes, create);
            } else if (content.typeId() == QMetaType::QString) {
                // An attributed string travels as its text.
                QTextDocument text;
                text.setPlainText(content.toString());
                record = m_kbase.createRichText(&text, {}, create);
            } else if (!html.isEmpty()) {
                const QVariant archive = item.value(QStringLiteral("ARCHIVE"));
                // The archive is preferred to the markup, which is then not stored separately.
                if (archive.typeId() == QMetaType::QByteArray) {
                    create.data = archive.toByteArray();
                    record = m_kbase.createWebDocumentWithData(create);
                } else {
                    create.type = HTMLType;
                    create.text = html;
                    record = m_kbase.createTextOfType(create);
                }
                const QVariant thumb = item.value(QStringLiteral("THUMB"));
                if (record && thumb.typeId() == QMetaType::QByteArray)
                    if (varno::ImagePtr picture = varno::initWithData(thumb.toByteArray()))
                        m_kbase.setThumbnailForImage(picture, false, record);
            } else {
                record = m_kbase.createLinkNamed(name, QString(), create.URL, pboard->Group);
            }
            if (record) {
                // Tags and classification are applied to each record here, since clippings do not
                // pass through finishCapture.
                addedNewNote(record, pboard->Tags, pboard->Classify);
                made << record;
            }
            // A false answer stops the run. Records made up to then are kept and shown below.
            if (progress && !progress->stepProgress(name, false)) break;
        }
    } catch (const std::exception& e) {
        platform::logException(QStringLiteral("capturePboardFromTarnwick:"),
                               QStringLiteral("KBase2Capture"),
                               QString::fromLatin1(typeid(e).name()), QString::fromUtf8(e.what()));
    }
    // Placed after the handler, so an exception in the middle of the list still shows the finished
    // records, releases the lock and closes the progress display.
    KBaseServices::shared()->reloadImmediatelyAfterOperation(
        m_kbase, KOperationCreate, made, pboard->Select ? made : QList<KRecord*>());
    m_kbase.unlockBrainAndFlushAfterDelay();
    if (progress) progress->endProgress();
    pboard->performFeedback();
    return true;
}

// ---------------------------------------------------------------------------- Services notes

KRecord* KBase2Capture::appendServiceNoteToRecord(bool plain)
{
    // A UUID is remembered instead of a pointer, so a note that has since been deleted, or whose
    // database was closed, is simply not found.
    const QString uuid = plain ? lastPlainServiceNote() : lastRichServiceNote();
    if (uuid.isEmpty()) return nullptr;
    KRecord* note = KBase2::recordWithUUIDInKBases(uuid, false);
    // A note in the trash is not extended. Null tells the caller that there is no note to append
    // to.
    if (!note || !note->isText() || note->isInTrash()) return nullptr;
    return note;
}
