/*
 * Answers import questions (PDF text, web archives, movie posters, pictures, rich text, file
 * attributes) by calling a separate helper process. One ClientState for the whole program holds
 * the task, which task() makes on first use, together with the test settings and the figures
 * recorded for tests. A call obtains a new proxy through zaroHelperUsingTimeout, asks it one
 * question and picks the values it needs out of the returned dictionary. A missing proxy and a
 * missing dictionary both end as a null or empty answer, so callers need no error handling of
 * their own.
 */
#include "Zaro/exchange/import/ZaroHelperClient.h"

#include "Classes/images/ImageRepresentations.h"
#include "Classes/text/StringTrimming.h"
#include "ZaroHelper/imexport/VarnoImExport.h"
#include "platform/Log.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>

namespace {

// The task keeps the program path it was built with, so a change of programOverride takes effect
// only once task has been reset. The scale must stay above zero because it multiplies each
// time-out.
struct ClientState {
    std::unique_ptr<helper::HelperTask> task;
    QString programOverride;
    double scale = 1.0;
    double lastTimeout = 0;
    int lastAttempts = 0;
};

ClientState& state()
{
    static ClientState s; // lives to the end of the program, like the task
    return s;
}

QString key(const char* k)
{
    return QLatin1String(k);
}

} // namespace

QString ZaroHelperClient::helperProgramPath()
{
    ClientState& s = state();
    if (!s.programOverride.isEmpty()) return s.programOverride;
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/ZaroHelper");
    if (QFileInfo(beside).isExecutable()) return beside;
    return QStringLiteral(ZARO_HELPER_BUILD_PROGRAM);
}

helper::HelperTask& ZaroHelperClient::task()
{
    ClientState& s = state();
    if (!s.task)
        s.task = std::make_unique<helper::HelperTask>(
            helperProgramPath(), QLatin1String(kZaroHelperRegisteredName), kDefaultTimeout, false);
    return *s.task;
}

std::unique_ptr<VarnoImExportProxy> ZaroHelperClient::zaroHelperUsingTimeout(double seconds)
{
    ClientState& s = state();
    // Recorded before the proxy is requested, so the value is there even when no connection comes
    // about. With a scale of 0.01 the 90 seconds of a PDF call become 0.9.
    s.lastTimeout = seconds * s.scale;
    const helper::HelperProxy proxy = task().proxyUsingTimeout(s.lastTimeout);
    if (proxy.isNull()) return nullptr;
    return std::make_unique<VarnoImExportProxy>(proxy);
}

std::unique_ptr<VarnoImExportProxy> ZaroHelperClient::zaroHelper()
{
    return zaroHelperUsingTimeout(kDefaultTimeout);
}

void ZaroHelperClient::killZaroHelper()
{
    // Looks at the state directly rather than through task(), which would make a task just to end
    // it.
    if (state().task) state().task->terminate();
}

bool ZaroHelperClient::isHelperRunning()
{
    return state().task && state().task->isRunning();
}

void ZaroHelperClient::setHelperProgramForTesting(const QString& path)
{
    ClientState& s = state();
    // Dropping the task forces the next task() to call helperProgramPath() again and so pick up
    // the new path.
    s.task.reset();
    s.programOverride = path;
}

void ZaroHelperClient::setTimeoutScaleForTesting(double scale)
{
    // Zero and negative scales fall back to 1, since they would leave calls no time to wait.
    state().scale = scale > 0 ? scale : 1.0;
}

double ZaroHelperClient::lastTimeout()
{
    return state().lastTimeout;
}

int ZaroHelperClient::attemptsOfLastImageCall()
{
    return state().lastAttempts;
}

QByteArray ZaroHelperClient::PDFDataForObject(const varno::ImagePtr& image,
                                              const QByteArray& data, const QString& path)
{
    // A picture settles the answer by itself: when it has no PDF representation the result is
    // null, and neither data nor path is tried.
    if (image) {
        const std::shared_ptr<varno::PdfImageRep> rep = varno::PDFImageRep(*image);
        return rep ? rep->PDFRepresentation() : QByteArray();
    }
    // The test is for null, not for empty: an empty but non-null array is returned as it is and
    // the file is not consulted.
    if (!data.isNull()) return data;
    if (path.isEmpty()) return QByteArray();
    const std::unique_ptr<VarnoImExportProxy> proxy = zaroHelperUsingTimeout(kPDFTimeout);
    return proxy ? proxy->PDFImageRepOfFile(path) : QByteArray();
}

ZaroHelperClient::PDFText ZaroHelperClient::openCopyOfPDF(const QString& path,
                                                          const varno::ImagePtr& image,
                                                          const QByteArray& object, bool asRTF)
{
    PDFText result;
    // With only a path this is already one helper call, and the text request below is a second one
    // that sends the bytes back. Each waits up to kPDFTimeout, so the whole can take twice that.
    const QByteArray data = PDFDataForObject(image, object, path);
    if (data.isEmpty()) return result;
    const std::unique_ptr<VarnoImExportProxy> proxy = zaroHelperUsingTimeout(kPDFTimeout);
    if (!proxy) return result;
    const std::optional<QVariantMap> dictionary = proxy->attributed(asRTF, data);
    if (!dictionary) return result;
    // Attributes and page count are filled in before the text is judged, so a PDF without text
    // still reports them.
    result.documentAttributes = *dictionary;
    result.pageCount = dictionary->value(key(kImExportPageCountKey)).toInt();
    const QVariant string = dictionary->value(key(kImExportStringKey));
    // The helper ends every page with a line feed: a page holding one
    // character is still one character of text.
    const qsizetype length = string.typeId() == QMetaType::QByteArray
                                 ? string.toByteArray().size()
                                 : varno::stringByTrimmingWhiteSpaces(string.toString()).size();
    // Flat RTFD is measured by its raw bytes, a string after trimming: "a" with its line feed
    // counts 1 and is dropped, "ab" counts 2 and is kept. The locked flag is read only when no
    // text was accepted, so encrypted stays false for a PDF that gave its text.
    if (string.isValid() && !string.isNull() && length > 1)
        result.string = string;
    else
        result.encrypted = dictionary->value(key(kImExportLockedKey)).toBool();
    return result;
}

QString ZaroHelperClient::searchableTextOfWebArchive(const QString& path, QString* baseURL,
                                                     QString* source)
{
    // Outs are emptied ahead of the early returns, so a caller never sees values left from an
    // earlier file.
    if (baseURL) *baseURL = QString();
    if (source) *source = QString();
    if (path.isEmpty()) return QString();
    const std::unique_ptr<VarnoImExportProxy> proxy = zaroHelper();
    if (!proxy) return QString();
    const std::optional<QVariantMap> dictionary = proxy->searchableTextOfWebArchive(path);
    if (!dictionary) return QString();
    if (baseURL) *baseURL = dictionary->value(key(kImExportURLKey)).toString();
    if (source) *source = dictionary->value(key(kImExportSourceKey)).toString();
    return dictionary->value(key(kImExportStringKey)).toString();
}

varno::ImagePtr ZaroHelperClient::posterImageForMovieWithFile(const QString& path,
                                                              QVariantMap* attributes)
{
    if (attributes) attributes->clear();
    if (path.isEmpty()) return nullptr;
    const std::unique_ptr<VarnoImExportProxy> proxy = zaroHelperUsingTimeout(kMovieTimeout);
    if (!proxy) return nullptr;
    const std::optional<QVariantMap> dictionary = proxy->posterImageForMovieWithFile(path);
    if (!dictionary) return nullptr;
    // Copied before the thumbnail is checked: a movie without a usable poster still hands over its
    // other attributes.
    if (attributes) *attributes = *dictionary;
    const QByteArray thumbnail = dictionary->value(key(kImExportThumbnailKey)).toByteArray();
    if (thumbnail.isEmpty()) return nullptr;
    return varno::initWithData(thumbnail);
}

std::optional<QVariantMap> ZaroHelperClient::imageWithContentsOfFile(const QString& path,
                                                                     bool isPDF)
{
    ClientState& s = state();
    s.lastAttempts = 0;
    // Doubles as the mark that a time-out may be followed by another try. It starts false for
    // pictures, so their first time-out ends the loop.
    bool canUseSpotlight = isPDF;
    for (int attemptsLeft = 2; attemptsLeft > 0; --attemptsLeft) {
        const std::unique_ptr<VarnoImExportProxy> proxy =
            isPDF ? zaroHelperUsingTimeout(kPDFTimeout) : zaroHelper();
        // Having no proxy is not counted as an attempt, so lastAttempts stays 0 when the helper
        // could not be reached at all.
        if (!proxy) break;
        ++s.lastAttempts;
        const std::optional<QVariantMap> dictionary =
            proxy->imageWithContentsOfFile(path, isPDF, canUseSpotlight);
        // An empty dictionary is treated like a failed call and uses up an attempt. Unless the
        // reply was a time-out, the next attempt repeats the same request.
        if (dictionary && !dictionary->isEmpty()) return dictionary;
        const helper::HelperReply& reply = proxy->lastReply();
        if (!reply.isOk() && reply.exceptionName == QLatin1String(helper::kPortTimeoutException)) {
            // A slow desktop-search text is left out the second time; a
            // picture that is slow in itself would only be slow again.
            if (!canUseSpotlight) break;
            canUseSpotlight = false;
        }
    }
    return std::nullopt;
}

std::optional<QVariantMap> ZaroHelperClient::attributedStringWithContentsOfFile(const QString& path,
                                                                                bool* noProxy)
{
    if (noProxy) *noProxy = false;
    const std::unique_ptr<VarnoImExportProxy> proxy = zaroHelper();
    if (!proxy) {
        // Lets the caller tell an unreachable helper from a file the helper could not read, as
        // both return nullopt.
        if (noProxy) *noProxy = true;
        return std::nullopt;
    }
    return proxy->attributedStringWithContentsOfFile(path);
}

std::optional<QVariantMap> ZaroHelperClient::metaDataForFile(const QString& path)
{
    if (path.isEmpty()) return std::nullopt;
    const std::unique_ptr<VarnoImExportProxy> proxy = zaroHelper();
    if (!proxy) return std::nullopt;
    return proxy->metaDataForFile(path);
}
