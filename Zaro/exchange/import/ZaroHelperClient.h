#pragma once
// The program's side of the text-extraction helper: the one helper task,
// the proxies it hands out with the time-out each kind of call waits, and
// the calls the import and the record model make through it.
//
// Every call follows one rule: a failed call (no helper, a time-out, a
// broken connection, an exception the helper reports) is logged in the
// program's exception format, the helper is killed, and the call answers
// nothing; the next call starts the helper again. The helper is reached
// over a private socket whose peer is checked to be the process we started
// (ZaroHelper/channel), never by a name another program could take first.
//
// Main thread only: the task and its proxies belong to the thread that
// made the task.

#include "Classes/images/ImageRepresentations.h"
#include "ZaroHelper/channel/HelperTask.h"
#include "ZaroHelper/imexport/VarnoImExportProxy.h"

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>

class ZaroHelperClient {
public:
    // Seconds a call waits for its answer.
    static constexpr double kDefaultTimeout = 15.0; // text, web archives, rich text, pictures
    static constexpr double kMovieTimeout = 30.0;   // movie posters
    static constexpr double kPDFTimeout = 90.0;     // PDF text, PDF data, PDF files

    // The helper task, made on first use with the helper program beside the
    // running program (else the one of this build).
    static helper::HelperTask& task();
    // A proxy with the default time-out, starting the helper when it is not
    // running; null when no connection can be made.
    static std::unique_ptr<VarnoImExportProxy> zaroHelper();
    static std::unique_ptr<VarnoImExportProxy> zaroHelperUsingTimeout(double seconds);
    // Ends the helper process (a later call starts it again).
    static void killZaroHelper();
    static bool isHelperRunning();
    static QString helperProgramPath();

    // --- The calls -------------------------------------------------------------------
    // The text of a PDF (plain, or flat RTFD data with asRTF) from a picture
    // or PDF data (the object) or else the file at path. Outs are cleared first;
    // with the helper's dictionary, documentAttributes is all of it and
    // pageCount its "PageCount". A text of one character or less counts as
    // none: the answer is then null and *encrypted tells whether the PDF is
    // locked. Null also when there is no data or no helper.
    struct PDFText {
        QVariant string; // QString, or QByteArray (flat RTFD) with asRTF; null for none
        QVariantMap documentAttributes;
        bool encrypted = false;
        int pageCount = 0;
    };
    static PDFText openCopyOfPDF(const QString& path, const varno::ImagePtr& image,
                                 const QByteArray& data, bool asRTF);
    // The PDF data of the object: a picture's PDF representation (null when
    // it has none), or data as it is; with neither, the helper's PDF data of
    // the file (null for no data or no helper).
    static QByteArray PDFDataForObject(const varno::ImagePtr& image, const QByteArray& data,
                                       const QString& path);
    // The searchable text of a web archive with its base URL and source;
    // null and null outs for an empty path (without starting the helper), no
    // helper, or a failed call.
    static QString searchableTextOfWebArchive(const QString& path, QString* baseURL,
                                              QString* source);
    // The poster picture of a movie and the whole answer ("Duration",
    // "Size", "Thumbnail"); null for an empty path or a failed call.
    static varno::ImagePtr posterImageForMovieWithFile(const QString& path,
                                                       QVariantMap* attributes);
    // A picture's or PDF's thumbnail, sizes and (PDF) text, with at most two
    // attempts: a PDF first asks for the desktop-search text and, after a
    // time-out, once more without it; a picture that times out is not tried
    // again; any other failure is tried again while attempts are left. Null
    // when both attempts gave nothing.
    static std::optional<QVariantMap> imageWithContentsOfFile(const QString& path, bool isPDF);
    // The rich text of a word-processor file ("Rtfd", "DocumentAttributes");
    // *noProxy is set when no helper could be had at all.
    static std::optional<QVariantMap> attributedStringWithContentsOfFile(const QString& path,
                                                                         bool* noProxy);
    // The desktop-search attributes of a file; null when none answers.
    static std::optional<QVariantMap> metaDataForFile(const QString& path);

    // --- Tests -----------------------------------------------------------------------
    // Another program in the helper's place (null: the real one again); the
    // running helper is ended.
    static void setHelperProgramForTesting(const QString& path);
    // Every time-out is multiplied by scale (1 for the real ones).
    static void setTimeoutScaleForTesting(double scale);
    // The time-out the last call waited (after scaling), and whether the
    // last PDF attempt asked for desktop-search text.
    static double lastTimeout();
    static int attemptsOfLastImageCall();
};
