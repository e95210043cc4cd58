/*
 * Wraps a pasteboard's MIME data and adds a URI list whose files are written only when that list
 * is first read. formats announces the list without exporting; retrieveData exports once, keeps
 * the URLs and answers later requests from them.
 */
#include "Zaro/browser/RecordsMimeData.h"

#include "Zaro/browser/DragAndDropServices.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

namespace {
const QString kUriList = QStringLiteral("text/uri-list");
}

RecordsMimeData::RecordsMimeData(QMimeData* pasteboardData, QList<KRecord*> records)
    : m_inner(pasteboardData), m_records(std::move(records))
{
}

RecordsMimeData::~RecordsMimeData() = default;

QStringList RecordsMimeData::formats() const
{
    QStringList formats = m_inner->formats();
    if (!m_records.isEmpty() && !formats.contains(kUriList)) formats << kUriList;
    return formats;
}

bool RecordsMimeData::hasFormat(const QString& mimeType) const
{
    return formats().contains(mimeType);
}

QVariant RecordsMimeData::retrieveData(const QString& mimeType, QMetaType type) const
{
    // A URI list the pasteboard already holds wins, so records are exported only where it has
    // none.
    if (mimeType != kUriList || m_inner->hasFormat(kUriList) || m_records.isEmpty())
        return m_inner->hasFormat(mimeType) ? QVariant(m_inner->data(mimeType)) : QVariant();
    if (!m_exported) {
        // Set before the attempt, so a failed export is not repeated.
        m_exported = true;
        QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/Zaro Drag-XXXXXX"));
        // The folder object is local; auto-removal would delete the files on return.
        folder.setAutoRemove(false);
        if (folder.isValid()) {
            for (const QString& name :
                 DragAndDropServices::shared().namesOfPromisedFilesDroppedAtDestination(
                     folder.path(), m_records))
                m_urls << QUrl::fromLocalFile(QDir(folder.path()).filePath(name));
            if (m_urls.isEmpty()) QDir(folder.path()).removeRecursively();
        }
    }
    if (m_urls.isEmpty()) return QVariant();
    QByteArray list;
    for (const QUrl& url : m_urls)
        list += url.toEncoded() + "\r\n";
    Q_UNUSED(type);
    return list;
}
