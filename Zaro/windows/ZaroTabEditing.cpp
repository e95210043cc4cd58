// The tab's editing state: the change counter, editability, saving the shown
// content back into its record, splitting a document in two, and what the
// tab does when the database reports an operation on its record.
#include "Classes/images/ImageRepresentations.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/windows/EmptyTabView.h"
#include "Zaro/windows/WindowsPreferences.h"
#include "Zaro/windows/ZaroTab.h"
#include "Zaro/windows/TextViewZaro.h"
#include "Zaro/windows/ZaroWindow.h"
#include "Zaro/windows/ZaroWindowServices.h"
#include "platform/Log.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextDocumentFragment>
#include <QtPdf/QPdfPageNavigator>
#include <QtPdfWidgets/QPdfView>

#include <exception>

// The qpdf headers read this macro while they are included, so it has to stand before them. The
// value 4 leaves std::shared_ptr as the smart pointer of qpdf's interface, which is what the two
// functions below receive their buffers in.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace {

// All four texts go into one arg call, which fills the places in a single pass, so a "%1" inside
// an exception's message is not taken for a placeholder.
void logException(const char* where, const std::exception& e)
{
    platform::log(QStringLiteral("%1 (%2):\n%3\n%4")
                      .arg(QString::fromLatin1(where), QStringLiteral("ZaroTab"),
                           QStringLiteral("std::exception"), QString::fromLocal8Bit(e.what())));
}

// Pages [from, to) of a PDF as a document of their own; empty on failure.
QByteArray pdfPages(const QByteArray& data, int from, int to)
{
    try {
        QPDF source;
        // qpdf reads from the caller's bytes without copying them, so data must stay alive and
        // unchanged as long as source does. The name "source" only labels qpdf's messages.
        source.processMemoryFile("source", data.constData(), size_t(data.size()));
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(source).getAllPages();
        // An empty range counts as a failure. With 5 pages, (0, 2) and (2, 5) pass, while (0, 0)
        // and (2, 6) give an empty array.
        if (from < 0 || to > int(pages.size()) || from >= to) return {};
        QPDF out;
        out.emptyPDF();
        QPDFPageDocumentHelper outPages(out);
        // The false appends each page at the end, which keeps the order of the source. The pages
        // still refer to objects of source, so source must live until the writer is done.
        for (int i = from; i < to; ++i) outPages.addPage(pages[size_t(i)], false);
        QPDFWriter writer(out);
        writer.setOutputMemory();
        writer.write();
        std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        // The byte array takes a copy, because the buffer belongs to qpdf and goes away with the
        // shared pointer.
        return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                          qsizetype(buffer->getSize()));
    } catch (const std::exception& e) {
        platform::log(QStringLiteral("The PDF document could not be split: %1")
                          .arg(QString::fromLocal8Bit(e.what())));
        return {};
    }
}

// The document with one page turned; empty on failure.
QByteArray pdfWithRotatedPage(const QByteArray& data, int page, int degrees)
{
    try {
        QPDF document;
        document.processMemoryFile("document", data.constData(), size_t(data.size()));
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(document).getAllPages();
        if (page < 0 || page >= int(pages.size())) return {};
        // The true makes the turn relative to the rotation the page already has: a page at 90
        // turned by 90 ends at 180, not at 90.
        pages[size_t(page)].rotatePage(degrees, true);
        QPDFWriter writer(document);
        writer.setOutputMemory();
        writer.write();
        std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                          qsizetype(buffer->getSize()));
    } catch (const std::exception& e) {
        platform::log(QStringLiteral("The PDF page could not be turned: %1").arg(QString::fromLocal8Bit(e.what())));
        return {};
    }
}

} // namespace

// --- The change counter ------------------------------------------------------------------

bool ZaroTab::setModified(qint32 count)
{
    // Without a record nothing can be modified, so whatever the count, the counter drops to 0. The
    // answer tells whether that changed anything.
    if (!_record) {
        if (_modifications == 0) return false;
        _modifications = 0;
        return true;
    }
    // A count of 0 means "clean", not "add nothing", and works even when the tab is not editable.
    if (count == 0) {
        _recordType = int(_record->contentType());
        const bool was = _modifications != 0;
        _modifications = 0;
        // The next edit of the text counts again.
        if (_textView) _textView->document()->setModified(false);
        return was;
    }
    // Edits of a tab that is not editable are not counted, in line with isModified(), which is
    // false for such a tab anyway.
    if (!_isEditable) return false;
    _recordType = int(_record->contentType());
    const bool was = _modifications != 0;
    _modifications += count;
    // The answer is whether the tab went from clean to modified or back, not whether it is
    // modified. From 0, a count of 1 gives true; another 1 makes 2 and gives false; then -2
    // returns to 0 and gives true.
    return was != (_modifications != 0);
}

// Connects the views that exist at the time of the call, so it belongs after they are built. A
// second call for the same view would connect again, and one edit would then be counted twice.
void ZaroTab::watchTextChanges()
{
    if (_pdfView) {
        // The window's status and title follow the page and the scale.
        connect(_pdfView->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this,
                [this] { PDFViewChangedPage(); });
        connect(_pdfView, &QPdfView::zoomFactorChanged, this, [this] { PDFViewScaleChanged(); });
    }
    // For the text, the document's own modified flag is the trigger. It signals only when it
    // flips, so after the first edit it stays silent until setModified(0) clears it again.
    if (!_textView) return;
    QTextDocument* document = _textView->document();
    document->setModified(false);
    // Only edits of the characters flip the document's own flag; display
    // formats (highlights, spelling marks) never do.
    connect(document, &QTextDocument::modificationChanged, this, [this, document](bool changed) {
        // A plain text's colour is a setting, not an edit (the text view saw
        // the change just before).
        auto* view = qobject_cast<ZaroTextView*>(_textView.data());
        // Clearing the flag here sends the signal once more with changed false, which falls
        // through both tests. The flag is then ready to report the next real edit.
        if (changed && view && view->lastChangeWasDisplayOnly()) {
            document->setModified(false);
            return;
        }
        if (changed) noteContentChanged();
    });
}

// The selected tab reports through its window, whose state belongs to the tab in front; a tab in
// the background counts the change itself.
void ZaroTab::noteContentChanged()
{
    if (!_isEditable) return;
    ZaroWindow* window = zaroWindow();
    if (window && isSelected())
        window->setModified(true);
    else
        setModified(1);
}

bool ZaroTab::hasEditableText() const { return _isEditable && _textView && hasText(); }

// --- Editability ----------------------------------------------------------------------------

void ZaroTab::updateLocking()
{
    // The starting point is the same for every kind of view: not read-only, a record, and a
    // database that allows editing it. The branches below apply this to the view shown, and some
    // of them narrow it further.
    KBase2* database = kbase();
    bool editable = !_isReadOnly && _record && database && database->canEditRecord(_record);
    if (_imageView) {
        _imageView->setEditable(editable);
    } else if (_pdfView) {
        if (_pdfThumbnailView) _pdfThumbnailView->setProperty("zaroEditable", editable);
    } else if (_webView && _record && KRecord::isHTML(_record->contentType())) {
        // Only stored pages are edited in place.
        _webView->setEditable(editable && _record->contentType() == WebArchiveType);
        // The view has the last word: an HTML record that is not a web archive was just refused,
        // so the tab must not count as editable either.
        editable = _webView->isEditable();
    } else if (_textView && _record && KRecord::isText(_record->contentType()) &&
               !_textView->displayObserverRegistered()) {
        // A text view with a display observer never gets here. It takes the last branch and leaves
        // the tab not editable, whatever the database allows.
        _textView->setReadOnly(!editable);
        QTextDocument* document = _textView->document();
        if (editable) {
            document->setUndoRedoEnabled(true);
            _textView->setContinuousSpellCheckingEnabled(WindowsPreferences::checkSpelling());
        } else {
            _textView->setContinuousSpellCheckingEnabled(false);
            // The undo steps go along with editability, since undoing one would change a text that
            // is now locked. Unlocking later starts with an empty undo history.
            document->clearUndoRedoStacks();
            document->setUndoRedoEnabled(false);
        }
    } else {
        // No view that can be edited is shown, for example the icons of a group.
        editable = false;
    }
    _isEditable = editable;
}

// --- Title editing in the icon view ---------------------------------------------------------

bool ZaroTab::editSelectedRecord(KRecord* record)
{
    // The view edits whatever is selected in it, so the record must be exactly its selected one;
    // otherwise another item's title would open for editing.
    if (!_iconView || !record || _iconView->selectedRecord() != record) return false;
    return _iconView->editSelection();
}

void ZaroTab::endEditing()
{
    if (_iconView) _iconView->endEditing();
}

void ZaroTab::abortEditing()
{
    if (_iconView) _iconView->abortEditing();
}

// --- Saving ---------------------------------------------------------------------------------

QVariantMap ZaroTab::richTextAttributes() const
{
    if (!_textView || !_textView->isRichText()) return {};
    QVariantMap attributes = _richTextAttributes;
    // The colour kept for full screen goes before the one on the view, so that a background used
    // only for display there is not written into the record.
    QColor background = _oldTextBackgroundColor;
    if (!background.isValid()) {
        const QColor base = _textView->palette().color(QPalette::Base);
        if (base.isValid()) background = base;
    }
    // Attributes kept from earlier may hold an old background, so without a valid colour the entry
    // is removed rather than left.
    if (background.isValid())
        attributes.insert(QStringLiteral("BackgroundColor"), background);
    else
        attributes.remove(QStringLiteral("BackgroundColor"));
    return attributes;
}

bool ZaroTab::save()
{
    if (!_record) return false;
    KBase2* database = kbase();
    // While this is set, reloadViewsAfterOperation ignores KOperationModified for the record.
    // Otherwise the tab's own save could rebuild the view and lose the insertion point.
    _saving = true;
    bool saved = true;
    try {
        // The order matters only as a choice by view. When none of the branches applies, there is
        // nothing to write and the answer stays true.
        if (_webView && _webView->isEditable()) {
            saved = saveEditedWebPage();
        } else if (_pdfView) {
            saved = savePDF();
        } else if (_imageView) {
            saved = database && database->saveImage(varno::imageWithCGImageRef(_imageView->image()),
                                                     QByteArray(), QString(), _record, 0.0);
        } else if (_textView) {
            // The text view shows the source of a web archive here, so the text goes back as the
            // page's source and not as an ordinary text record.
            if (_record->contentType() == WebArchiveType)
                saved = database && database->saveSourceOfWebArchive(_textView->toPlainText(), _record);
            else
                saved = saveText();
        }
    } catch (const std::exception& e) {
        // The exception ends here so that the saving flag is always reset below and the caller
        // simply sees a failed save.
        logException("save", e);
        saved = false;
    }
    _saving = false;
    if (!saved)
        platform::log(QStringLiteral("The changes of \"%1\" could not be saved").arg(_record->title()));
    // The change counter is left alone, on success too; clearing it with setModified(0) is up to
    // the caller.
    return saved;
}

bool ZaroTab::saveText()
{
    KBase2* database = kbase();
    if (!database || !_textView || !_record) return false;
    KBase2::TextContent content;
    if (_textView->isRichText()) {
        // The live document is handed over by pointer and not as a copy, together with the
        // attributes that a QTextDocument does not carry itself.
        content.text = static_cast<const QTextDocument*>(_textView->document());
        content.documentAttributes = richTextAttributes();
    } else {
        content.text = _textView->toPlainText();
    }
    return database->saveText(content, QString(), varno::ImagePtr(), _record,
                              _record->contentType());
}

// Writes what the "zaroData" property of the document holds. splitDocument relies on this: it puts
// the shortened bytes there and then calls this method.
bool ZaroTab::savePDF()
{
    KBase2* database = kbase();
    if (!database || !_pdfDocument || !_record) return false;
    KBase2::PDFDocument document;
    // Page edits keep the new bytes on the document; else the file as it is.
    document.data = _pdfDocument->property("zaroData").toByteArray();
    if (document.data.isEmpty()) {
        QFile file(_record->existingPath());
        if (file.open(QIODevice::ReadOnly)) document.data = file.readAll();
    }
    document.attributes = PDFAttributes();
    return database->savePDFDocument(&document, _record, 0.0);
}

// --- Turning PDF pages ----------------------------------------------------------------------------

bool ZaroTab::rotateCurrentPDFPage(int degrees)
{
    if (!_pdfView || !_pdfDocument || !_isEditable || !_record) return false;
    // Earlier turns are kept in this property, so a second turn builds on the first, even before
    // anything was saved.
    QByteArray data = _pdfDocument->property("zaroData").toByteArray();
    if (data.isEmpty()) {
        QFile file(_record->existingPath());
        if (file.open(QIODevice::ReadOnly)) data = file.readAll();
    }
    // The page is read before the document is loaded anew, so that the jump below can return to
    // it.
    const int page = _pdfView->pageNavigator()->currentPage();
    const QByteArray turned = pdfWithRotatedPage(data, page, degrees);
    if (turned.isEmpty()) return false;
    // The viewer reads the turned bytes; the save writes them.
    auto* buffer = new QBuffer(_pdfDocument);
    // QPdfDocument reads from the device after load() returns and does not own it. The document as
    // parent keeps the buffer alive long enough.
    buffer->setData(turned);
    buffer->open(QIODevice::ReadOnly);
    _pdfDocument->load(buffer);
    _pdfDocument->setProperty("zaroData", turned);
    if (_pdfThumbnailView) {
        // The thumbnails were drawn from the old bytes and have to be made again from the document
        // just loaded.
        _pdfThumbnailView->clear();
        fillThumbnails();
    }
    _pdfView->pageNavigator()->jump(page, QPointF(), 0);
    if (ZaroWindow* window = zaroWindow(); window && isSelected())
        window->setModified(true);
    else
        setModified(1);
    return true;
}

// --- Splitting ----------------------------------------------------------------------------------

bool ZaroTab::canSplitDocument() const
{
    // Tells whether splitDocument would find two parts that are both not empty at the current
    // place. It changes nothing.
    KBase2* database = kbase();
    if (!database || database->readOnly() || !_isEditable) return false;
    // A PDF can be split only while its thumbnails are visible. With the sidebar hidden, control
    // runs on to the final false.
    if (_pdfView && sidebarVisible()) {
        if (!_pdfDocument || _pdfDocument->pageCount() < 2) return false;
        const int page = _pdfView->pageNavigator()->currentPage();
        // The current page becomes the first of the new document. Pages count from 0, so on page 0
        // nothing would remain in the original.
        return page > 0 && page < _pdfDocument->pageCount();
    }
    if (_textView && (_recordType == PlainTextType || _recordType == RTFType ||
                      _recordType == RTFDType)) {
        if (_textView->isReadOnly() || _textView->displayObserverRegistered()) return false;
        // QTextDocument counts a closing paragraph mark that is not part of the text. "Hello" has
        // a characterCount of 6 and a length of 5, so it can be split at 1 to 4.
        const qint64 length = _textView->document()->characterCount() - 1;
        return canSplitTextAt(_textView->selectedRange().location, length);
    }
    return false;
}

KRecord* ZaroTab::splitDocument()
{
    KBase2* database = kbase();
    if (!database || database->readOnly() || !_record || !canSplitDocument()) return nullptr;
    KRecord* group = ZaroWindowServices::shared()->groupForEditing(database);
    const QString name = _record->title() + QStringLiteral(" 2");
    KRecord* created = nullptr;
    // The lock is taken before the try and released after the catch, so a std::exception in
    // between cannot leave the database locked.
    database->lockBrain();
    try {
        // The new record comes first: the original is shortened only once
        // the part cut off is safe in it.
        if (_pdfView && sidebarVisible()) {
            QByteArray data = _pdfDocument->property("zaroData").toByteArray();
            if (data.isEmpty()) {
                QFile file(_record->existingPath());
                if (file.open(QIODevice::ReadOnly)) data = file.readAll();
            }
            const int page = _pdfView->pageNavigator()->currentPage();
            const int count = _pdfDocument->pageCount();
            // The two ranges meet at the current page. With 5 pages and page 2 shown, the head
            // gets pages 0 and 1 and the tail 2, 3 and 4. If either comes back empty, no record is
            // created and the original stays as it is.
            const QByteArray head = pdfPages(data, 0, page);
            const QByteArray tail = pdfPages(data, page, count);
            if (!head.isEmpty() && !tail.isEmpty()) {
                KBase2::PDFDocument part{tail, {}};
                created = database->createPDFNamed(name, &part, group);
                if (created) {
                    _pdfDocument->setProperty("zaroData", head);
                    // As in save(), the flag keeps the report of this write from reloading the
                    // tab; the reload below follows once the save has succeeded.
                    _saving = true;
                    const bool saved = savePDF();
                    _saving = false;
                    if (saved) reloadRecord();
                }
            }
        } else if (_textView) {
            const Range selection = _textView->selectedRange();
            QTextCursor cursor(_textView->document());
            // Only the start of the selection counts. The cursor then extends from there to the
            // end of the text, so selected characters move to the new record too.
            cursor.setPosition(int(selection.location));
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            if (_textView->isRichText()) {
                QTextDocument part;
                // The margin belongs to the document and not to the fragment, so it has to be
                // carried over separately.
                part.setDocumentMargin(_textView->document()->documentMargin());
                QTextCursor(&part).insertFragment(cursor.selection());
                KBase2::CreateOptions options;
                options.name = name;
                options.group = group;
                created = database->createRichText(&part, {}, options);
            } else {
                KBase2::CreateOptions options;
                options.type = PlainTextType;
                // selectedText() separates paragraphs with U+2029 instead of a line feed, which
                // would otherwise end up in the plain text.
                options.text = cursor.selectedText().replace(QChar::ParagraphSeparator, u'\n');
                options.name = name;
                options.group = group;
                created = database->createTextOfType(options);
            }
            if (created) {
                // One undoable step, like a deletion by the user.
                cursor.removeSelectedText();
                _saving = true;
                const bool saved = saveText();
                _saving = false;
                if (!saved) {
                    platform::log(QStringLiteral("\"%1\" was split, but its shortened text could not be saved")
                                      .arg(_record->title()));
                    // The part cut off is already in the new record, but the shortened text is
                    // only in the view. Marking the change keeps it waiting for a later save.
                    noteContentChanged();
                }
            }
        }
        // This happens before the lock is released and the record committed, so the copied
        // attributes are part of the creation.
        if (created) created->copyAttributesFrom(_record);
        else
            platform::log(QStringLiteral("\"%1\" could not be split: the new record was not created")
                              .arg(_record->title()));
    } catch (const std::exception& e) {
        logException("splitDocument:", e);
    }
    database->unlockBrainAndCommitRecord(created, KOperationCreate);
    return created;
}

// --- Reloading ---------------------------------------------------------------------------------

bool ZaroTab::reloadRecord()
{
    // Builds the views again from the stored record, without highlighting or a remembered
    // position.
    KRecord* record = _record;
    if (!record) return false;
    ShowOptions options;
    options.visibleRange = makeRange(0, 0);
    options.where = 0;
    // The same record again is no visit.
    ++_blockHistory;
    const bool shown = setRecord(record, options) != nullptr;
    --_blockHistory;
    return shown;
}

quint32 ZaroTab::reloadViewsAfterOperation(quint32 operation, const QList<KRecord*>& records,
                                           const QList<KRecord*>& selection)
{
    quint32 bits = 0;
    try {
        if ((operation == KOperationDelete || operation == KOperationEmptyTrash) && !records.isEmpty()) {
            // Deleted records leave the history first, even when the tab shows none of them or has
            // no record at all.
            for (KRecord* each : records)
                if (each && each->isObsoleteContainer()) removeRecordFromHistory(each);
        }
        KRecord* record = _record;
        if (!record) return 0;
        const bool mine = !records.isEmpty() && records.contains(record);
        ZaroWindow* window = zaroWindow();
        // A shown document reacts only to operations on itself. A group goes on to the icon view
        // below, which also has to hear about other records, such as the group's children.
        if (record->isContent() && contentView()) {
            if (!mine) return 0;
            switch (operation) {
            case KOperationTitle:
                setTitle(record->title());
                if (window) window->didChangeTabTitle(this);
                break;
            case KOperationDelete:
            case KOperationEmptyTrash:
                if (record->isObsoleteContainer()) {
                    // Clearing the counter before closing means that the tab no longer reports
                    // unsaved edits of a record that is gone.
                    setModified(0);
                    if (window) window->closeTab(this);
                    bits |= kReloadClosedTab;
                }
                break;
            case KOperationModified:
                // A change reported during the tab's own save is already on screen; one from
                // elsewhere needs the view rebuilt.
                if (!_saving && reloadRecord()) bits |= 1;
                break;
            case KOperationPath:
                if (reloadRecord()) bits |= 1;
                break;
            case KOperationURL:
                if (record->isLink() && reloadRecord()) bits |= 1;
                if (window) window->didUpdateTab(this);
                break;
            case KOperationProperties:
                // The save must come before updateLocking(). That call can clear the editable
                // flag, after which isModified() answers false and the edits would go unnoticed.
                if (record->locked() && isModified() && window) window->saveTab(this);
                updateLocking();
                break;
            case KOperationLocking:
                if (isModified() && window) window->saveTab(this);
                updateLocking();
                break;
            default:
                break;
            }
            return bits;
        }
        if (!_iconView) return 0;
        if (mine) {
            if (operation == KOperationTitle) {
                setTitle(record->title());
                if (window) window->didChangeTabTitle(this);
            } else if ((operation == KOperationDelete || operation == KOperationEmptyTrash) &&
                       record->isObsoleteContainer()) {
                if (window) window->closeTab(this);
                // The return comes before the icon view is asked, because the tab has just been
                // closed.
                return bits | kReloadClosedTab;
            }
        }
        bits |= _iconView->reloadViewAfterOperation(operation, records, selection);
    } catch (const std::exception& e) {
        logException("reloadViewsAfterOperation:records:selection:", e);
    }
    // After an exception, the bits collected up to that point are still returned.
    return bits;
}

// --- Picture and PDF view callbacks ------------------------------------------------------------------

void ZaroTab::imageWillChange()
{
    // Edits are reported through the window, so a tab that is not selected or has no window
    // ignores the call.
    if (!isSelected() || !_imageView) return;
    if (ZaroWindow* window = zaroWindow()) window->setModified(true);
}

void ZaroTab::imagePathChanged()
{
    if (!isSelected()) return;
    if (ZaroWindow* window = zaroWindow()) window->setModified(true);
}

void ZaroTab::PDFThumbnailViewDocumentEdited()
{
    if (!isSelected()) return;
    if (ZaroWindow* window = zaroWindow()) window->setModified(true);
}

// Turning the page or changing the scale alters only the display. Unlike the callbacks above, this
// one and the next therefore mark nothing as modified.
void ZaroTab::PDFViewChangedPage()
{
    if (!isSelected()) return;
    if (ZaroWindow* window = zaroWindow()) window->updateHandler();
}

void ZaroTab::PDFViewScaleChanged()
{
    if (!isSelected()) return;
    if (ZaroWindow* window = zaroWindow()) window->setTitleInfo();
}
