// The ways into the capture: the clipboard, Services, drops and web views;
// the group new records go to, proposed titles and the new-note commit.

#include "Classes/files/PasteboardExtensions.h"
#include "Classes/images/ImageRepresentations.h"
#include "Classes/images/ImageThumbnails.h"
#include "Classes/markup/HtmlMetaData.h"
#include "Classes/text/StringFinding.h"
#include "Classes/text/StringTrimming.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/exchange/capture/CaptureServices.h"
#include "Zaro/exchange/capture/CaptureTypes.h"
#include "Zaro/exchange/capture/KBase2Capture.h"
#include "Zaro/record/KRecord.h"
#include "platform/Base.h"
#include "platform/Pasteboard.h"
#include "platform/RtfReader.h"
#include "platform/Rtfd.h"
#include "platform/WebArchive.h"

#include <QtGui/QTextDocument>

namespace {

// Counted in UTF-16 units, not bytes. Only firstLineOfText applies it: a title found as a URL
// name, a web-agent TITLE or an HTML title is returned at its full length.
constexpr qsizetype kMaximumTitleLength = 256;

} // namespace

bool KBase2Capture::shouldSelectNewNotes()
{
    return ZaroPreferences::standardPreferences().shouldSelectNewNotes();
}

// ------------------------------------------------------------------------------ entry points

KRecord* KBase2Capture::captureGeneralPasteboardToGroup(KRecord* group, bool open)
{
    platform::Pasteboard* general = platform::Pasteboard::generalPasteboard();
    if (!general) return nullptr;
    CaptureOptions options;
    options.group = group;
    options.delay = 0.0;
    options.open = open;
    options.select = shouldSelectNewNotes();
    options.feedback = false;
    return capturePasteboard(*general, options);
}

// Packs its arguments into CaptureOptions and goes on to the two-argument overload. Options
// without a parameter here keep their defaults (no tags, no record to append to, accepted null),
// so a caller that wants the drop's answer has to fill CaptureOptions itself.
KRecord* KBase2Capture::capturePasteboard(platform::Pasteboard& pasteboard,
                                          const DraggingInfo* info, const QString& title, bool link,
                                          KRecord* group, bool classify, double delay, bool open,
                                          bool select, bool feedback)
{
    CaptureOptions options;
    options.info = info;
    options.title = title;
    options.link = link;
    options.group = group;
    options.classify = classify;
    options.delay = delay;
    options.open = open;
    options.select = select;
    options.feedback = feedback;
    return capturePasteboard(pasteboard, options);
}

// The incoming group is set besides the note to append to. Title, tags, classify and delay keep
// their defaults, so the request carries no name of its own and asks for no waiting.
KRecord* KBase2Capture::appendServicePasteboard(platform::Pasteboard& pasteboard, KRecord* note,
                                                bool plain, const QVariantMap& activeApplication)
{
    CaptureOptions options;
    options.activeApplication = activeApplication;
    options.plain = plain;
    options.serviceNote = true;
    options.appendTo = note;
    options.group = m_kbase.incomingGroup();
    options.select = shouldSelectNewNotes();
    options.feedback = true;
    return capturePasteboard(pasteboard, options);
}

KRecord* KBase2Capture::captureServicePasteboard(platform::Pasteboard& pasteboard, KRecord* group,
                                                 const QVariant& tags, const QString& title,
                                                 bool plain, bool useWebArchive,
                                                 const QVariantMap& activeApplication)
{
    CaptureOptions options;
    options.title = title;
    options.activeApplication = activeApplication;
    options.plain = plain;
    options.useWebArchive = useWebArchive;
    options.serviceNote = true;
    options.group = group;
    options.tags = tags;
    options.classify = autoclassifyNotes();
    options.select = shouldSelectNewNotes();
    options.feedback = true;
    return capturePasteboard(pasteboard, options);
}

// ------------------------------------------------------------------------- direct captures

bool KBase2Capture::captureTitle(const QString& title, const QTextDocument* note,
                                 const QString& URL, bool select)
{
    // Checked before the lock is taken, so that this return leaves nothing to release. From
    // lockBrain on, every path has to end in unlockBrainAndCommitNewNote.
    if (m_kbase.readOnly()) return false;
    m_kbase.lockBrain();
    KBase2::CreateOptions create;
    create.name = title;
    create.URL = URL;
    create.group = groupForCapture();
    // Without a note there is no record, yet the null still goes to the commit below, because that
    // call also gives up the brain lock.
    KRecord* record = note ? m_kbase.createRichText(note, {}, create) : nullptr;
    return unlockBrainAndCommitNewNote(record, QVariant(), select);
}

bool KBase2Capture::captureTitle(const QString& title, const QString& URL, bool select)
{
    if (m_kbase.readOnly()) return false;
    m_kbase.lockBrain();
    KRecord* record = m_kbase.createLinkNamed(title, QString(), URL, groupForCapture());
    return unlockBrainAndCommitNewNote(record, QVariant(), select);
}

bool KBase2Capture::captureTitle(const QString& title, const KBase2::WebDataSource* dataSource,
                                 const KBase2::WebFrame* frame, const QString& URL, bool select)
{
    if (m_kbase.readOnly()) return false;
    m_kbase.lockBrain();
    KRecord* group = groupForCapture();
    KRecord* record = nullptr;
    // A frame wins over the data source, which is then not looked at. Both branches use the one
    // group fetched above, under the lock.
    if (frame) {
        KBase2::CreateOptions create;
        create.name = title;
        create.URL = URL;
        create.group = group;
        record = m_kbase.createWebDocumentWithFrame(frame, create);
    } else {
        record = m_kbase.createHTMLWithDataSource(dataSource, title, QString(), URL, group);
    }
    return unlockBrainAndCommitNewNote(record, QVariant(), select);
}

bool KBase2Capture::captureTitle(const QString& title, const QByteArray& imageData,
                                 const QString& URL, const QString& MIMEType, bool select)
{
    if (m_kbase.readOnly()) return false;
    // The image is decoded and checked before the lock, so empty or unreadable data returns NO
    // with no lock taken and no record begun.
    varno::ImagePtr image = imageData.isEmpty() ? nullptr : varno::initWithData(imageData);
    if (!image || !varno::isReallyValid(*image)) return false;
    m_kbase.lockBrain();
    KBase2::CreateOptions create;
    create.type = PictureType;
    create.image = image;
    // The original bytes go along with the decoded image, so createImageOfType receives both
    // forms.
    create.data = imageData;
    create.MIMEType = MIMEType;
    create.name = title;
    create.URL = URL;
    create.group = groupForCapture();
    KRecord* record = m_kbase.createImageOfType(create);
    return unlockBrainAndCommitNewNote(record, QVariant(), select);
}

// ---------------------------------------------------------------------------------- groups

KRecord* KBase2Capture::_getCurrentGroupForNewGroup(bool newGroup, bool grouping, bool expand,
                                                    KBase2* kbase, bool root)
{
    // Tells "the browser answered" apart from the group it gave: with found set, even a null group
    // is returned as it is, without falling back to the root.
    bool found = false;
    KRecord* group = CaptureServices::shared().frontBrowserGroup(kbase, newGroup, grouping, expand,
                                                                 root, &found);
    if (found) return group;
    // A caller that passes root as NO gets null here and can choose its own fallback, as
    // groupForEditing does.
    if (!root) return nullptr;
    KBase2* named = kbase ? kbase : KBase2::currentKBase();
    return named ? named->rootGroup() : nullptr;
}

// Asks with root as NO on purpose: with YES a miss would already come back as the root group, and
// the incoming group below would never be reached.
KRecord* KBase2Capture::groupForEditing() const
{
    if (KRecord* group = _getCurrentGroupForNewGroup(false, false, true, &m_kbase, false))
        return group;
    return m_kbase.incomingGroup() ? m_kbase.incomingGroup() : m_kbase.rootGroup();
}

// ------------------------------------------------------------------------------- new notes

void KBase2Capture::addedNewNote(KRecord* record, const QVariant& tags, bool autoClassify)
{
    if (!record) return;
    record->addedNewNote(autoClassify);
    // An invalid variant, which the captureTitle overloads pass, or a null one leaves the record
    // untagged.
    if (tags.isValid() && !tags.isNull()) record->addTags(tags);
}

// Call with the brain lock held. The record is marked as new and tagged first, while still locked,
// so that the commit covers these changes too. A null record skips that step but still reaches the
// unlocking call.
bool KBase2Capture::unlockBrainAndCommitNewNote(KRecord* record, const QVariant& tags,
                                                bool autoClassify, bool select)
{
    if (record) addedNewNote(record, tags, autoClassify);
    return m_kbase.unlockBrainAndCommitRecord(record, KOperationCreate, select);
}

// The shorter overloads each fill in one more default and end in the four-argument form. Mind the
// third argument: the bool is select here, but autoClassify in the four-argument form.
bool KBase2Capture::unlockBrainAndCommitNewNote(KRecord* record, const QVariant& tags, bool select)
{
    return unlockBrainAndCommitNewNote(record, tags, autoclassifyNotes(), select);
}

bool KBase2Capture::unlockBrainAndCommitNewNote(KRecord* record, const QVariant& tags)
{
    return unlockBrainAndCommitNewNote(record, tags, shouldSelectNewNotes());
}

bool KBase2Capture::unlockBrainAndCommitNewNote(KRecord* record)
{
    return unlockBrainAndCommitNewNote(record, QVariant());
}

// ---------------------------------------------------------------------------------- titles

QString KBase2Capture::firstLineOfText(const QString& text)
{
    // Leading blanks and line breaks have to go first: with a break at position 0, the cut at the
    // first line end below would leave an empty title.
    QString line = varno::stringByTrimmingSpacesOfLeftSideAndFeeds(text, true);
    const qint64 end = varno::findOneOf(line, QStringLiteral("\r\n"));
    if (end != kNotFound) line.truncate(end);
    const qint64 bracket = varno::findOneOf(line, QStringLiteral("[]"));
    // Text from the first bracket on is dropped: "Plan [draft]" becomes "Plan ". A bracket at
    // position 0 is left alone, since cutting there would leave nothing, so "[draft] Plan" stays
    // whole.
    if (bracket != kNotFound && bracket > 0) line.truncate(bracket);
    varno::removeMultipleSpacesAndFeeds(line, true);
    // Measured after runs of spaces are reduced, so that spaces which vanish anyway do not use up
    // the limit.
    if (line.size() > kMaximumTitleLength) line.truncate(kMaximumTitleLength);
    return line;
}

// Tries the offered types in turn, and the first usable title wins. Not every miss moves on:
// web-agent items, a readable web archive and blank plain text end the search with a null title,
// while HTML without a title and rich text that is unreadable or blank fall through to the next
// type.
QString KBase2Capture::proposedCaptureTitle(platform::Pasteboard& pasteboard)
{
    const QStringList types = pasteboard.types();
    const auto white = [](const QString& s) { return s.trimmed().isEmpty(); };

    if (types.contains(TarnwickPboardType)) {
        const QVariantList items = pasteboard.propertyListForType(TarnwickPboardType).toList();
        // Several items have no single title to propose, and neither has an empty list.
        if (items.size() != 1) return QString();
        const QString title = items.first().toMap().value(QStringLiteral("TITLE")).toString();
        return title.isEmpty() ? QString() : title;
    }
    const QString name = varno::URLName(&pasteboard);
    if (!name.isEmpty()) return name;

    if (types.contains(AppleWebArchivePasteboardType)) {
        const platform::WebArchive archive =
            platform::WebArchive::fromData(pasteboard.dataForType(AppleWebArchivePasteboardType));
        // An archive that cannot be read is passed over, and the HTML, rich and plain types still
        // get their chance.
        if (!archive.isNull()) {
            QString source;
            const QString text = KBaseServices::shared()->searchableTextAndSource(archive, &source);
            // The title in the HTML source comes before the page's text; the first line of the
            // text serves only when the source has no title.
            const QString title = varno::normalizedHtmlTitle(source);
            if (!title.isEmpty()) return title;
            if (text.isNull() || white(text)) return QString();
            return firstLineOfText(text);
        }
    }
    if (types.contains(NSHTMLPboardType)) {
        const QString title =
            varno::normalizedHtmlTitle(pasteboard.stringForType(NSHTMLPboardType));
        if (!title.isEmpty()) return title;
    }
    // RTFD is listed before RTF. The type chosen also decides the reader below, because the two
    // forms need different parsing.
    const QString rich = pasteboard.availableTypeFromArray({NSRTFDPboardType, NSRTFPboardType});
    if (!rich.isNull()) {
        QTextDocument document;
        const QByteArray data = pasteboard.dataForType(rich);
        const bool read = rich == NSRTFDPboardType ? platform::Rtfd::readData(data, &document)
                                                   : platform::RtfReader::read(data, &document);
        if (read) {
            const QString text = document.toPlainText();
            if (!white(text)) {
                const QString title = firstLineOfText(text);
                if (!title.isEmpty()) return title;
            }
        }
    }
    const QString plain =
        pasteboard.availableTypeFromArray({NSStringPboardType, NSTabularTextPboardType});
    if (!plain.isNull()) {
        const QString text = pasteboard.stringForType(plain);
        // Blank text ends the search here, so file names are proposed only when neither plain nor
        // tabular text is offered.
        if (text.isNull() || white(text)) return QString();
        return firstLineOfText(text);
    }
    const QStringList files = capture::filenames(pasteboard);
    // The entry is returned as capture::filenames gives it, with no shortening; two or more files
    // give null.
    return files.size() == 1 ? files.first() : QString();
}

QString KBase2Capture::proposedNameForServicePasteboard(platform::Pasteboard& pasteboard)
{
    if (!pasteboard.types().contains(NSStringPboardType)) return QString();
    // The whole string, line breaks included: unlike proposedCaptureTitle, nothing is trimmed or
    // cut to the title limit.
    return pasteboard.stringForType(NSStringPboardType);
}
