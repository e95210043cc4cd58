#pragma once
// What records ask of the program around them: the thumbnail settings (the
// settings layer), the kind text (record descriptions), file-type icons
// (record icons) and new smart groups (the smart group model). The program
// installs one implementation at start-up; until then (and in tests that
// install none) the defaults below answer.

#include "Classes/images/ImageRepresentations.h"
#include "Zaro/record/KRecordPrivate.h"

#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtGui/QTextDocument>

#include <memory>

class KRecord;

class KRecordServices {
public:
    virtual ~KRecordServices();

    // Whether thumbnails are made, per kind of record. The settings'
    // defaults: YES for all but other records.
    virtual bool imageThumbs() const { return true; }
    virtual bool PDFThumbs() const { return true; }
    virtual bool QuickTimeThumbs() const { return true; }
    virtual bool webArchiveThumbs() const { return true; }
    virtual bool otherThumbs() const { return false; }

    // The kind text of a record; null when it cannot be told yet (then the
    // record keeps nothing in its kind cache and answers the empty string).
    virtual QString kindOfRecord(const KRecord& record) const;

    // The picture of an icon name at a size; null when there is none.
    virtual varno::ImagePtr iconForFileType(const QString& fileType, const QSizeF& size) const;

    // Drops the record's entries from its database's icon and thumbnail
    // cache, when its thumbnail field is replaced. Without a cache, nothing.
    virtual void releaseCachedImage(KRecord& record);

    // A new, initialised smart group for a record to read its "SMGR" chunk
    // into; null when no smart group model is present.
    virtual SmartGroupPtr newSmartGroup() const;

    // --- Record files --------------------------------------------------------
    // The record's rich text with its document attributes (the content
    // conversions); null when it has none. Default: none.
    virtual std::unique_ptr<QTextDocument> copyOfRichText(const KRecord& record,
                                                          QVariantMap* documentAttributes) const;
    // A sheet's values joined by separator (the content conversions); null
    // when there are none. Default: none.
    virtual QString valuesSeparatedBy(const KRecord& record, const QString& separator,
                                      bool humanReadable) const;

    // The installed services (never null: the defaults when none is set).
    static KRecordServices* shared();
    // Installs services (null: the defaults again). Not owned.
    static void setShared(KRecordServices* services);
};
