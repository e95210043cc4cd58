#pragma once
// What the record model and the database core read through the helper
// program and the plug-ins: a PDF's text, a web archive's text and source,
// a movie's poster, word-processor documents, and conversions by plug-ins. Without these the record
// model answers nothing for such files.

#include "Zaro/record/KRecordServices.h"

class HelperRecordServices : public KRecordServices {
public:
    QString documentSourceOfFile(const QString& path) const override;
    QString searchableTextOfWebArchive(const QString& path) const override;
    QString openCopyOfPDF(const QString& path) const override;
    varno::ImagePtr posterImageForMovieWithFile(const QString& path) const override;
    // Word-processor documents (an indexed one stays in its own form) through the helper.
    std::unique_ptr<QTextDocument> richTextOfFile(const QString& path,
                                                  QVariantMap* documentAttributes) const override;
    bool canConvertRecord(KRecord& record, int kind) const override;
    QVariant convertRecord(KRecord& record, int kind) const override;
};

// Installs HelperRecordServices for the record model and gives the shell's
// database services the same readers.
void installHelperServices();
