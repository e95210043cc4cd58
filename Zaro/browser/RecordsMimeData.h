#pragma once
// What a drag of records offers Qt: the pasteboard's types, and for a drop
// outside the program the records written as files into a new temporary
// folder when a destination first asks for "text/uri-list" (the folder
// stays: the destination reads the files after the drop). Shared by the
// outline and table models.

#include "platform/Pasteboard.h"

#include <QtCore/QList>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>

#include <memory>

class KRecord;

// Drops inside the program read the pasteboard itself (its lazy types
// unresolved), so only another program's request exports files.
class RecordsMimeData : public QMimeData, public platform::PasteboardMimeDataHolder {
public:
    RecordsMimeData(QMimeData* pasteboardData, QList<KRecord*> records);
    ~RecordsMimeData() override;
    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;
    const QMimeData* pasteboardMimeData() const override { return m_inner.get(); }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    std::unique_ptr<QMimeData> m_inner;
    QList<KRecord*> m_records;
    mutable bool m_exported = false;
    mutable QList<QUrl> m_urls;
};
