#pragma once
// One capture request: what a pasteboard offered, gathered in the order the
// capture prefers, with where and how the new record is to be made
// (KBase2Capture.h). Records are kept by address only while the request
// waits for its database's run loop; the capture checks that the database
// is still open before it runs a delayed request.

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

class KRecord;

// Content types of the request's text.
inline constexpr qint32 kPboardPlainType = 3;
inline constexpr qint32 kPboardRTFType = 4;
inline constexpr qint32 kPboardRTFDType = 5;
inline constexpr qint32 kPboardHTMLType = 7;

class Pboard {
public:
    Pboard();

    QVariant Tags;            // tag names given to new records
    QDateTime Date;           // when the request was made
    KRecord* Group = nullptr; // the destination
    KRecord* AppendTo = nullptr;
    QString String; // plain text, HTML source or tabular text
    QString TSV;    // tabular text; this pipeline never fills it
    QString URLName;
    QString Title; // the caller's title, kept only when not empty
    QVariantMap ActiveApplication;
    QVariantList Array; // the web-agent clipping items
    QStringList Files;
    // [[link, ...], [title, ...]]; empty when none.
    QVariantList WebURLs;
    QString URL; // as a string (a file URL's string for files)
    QByteArray Image;
    QByteArray Data; // RTF or RTFD (flat) data
    QByteArray WebArchiveData;
    qint32 Type = kPboardPlainType;
    bool Open = false;
    bool Promised = false;
    bool MoveFiles = false;
    bool Select = false;
    bool Feedback = false;
    bool Classify = false;
    bool Link = false;
    bool ServiceNote = false;
    // When the request was made on the delayed calls' clock (promised files
    // are waited for against it).
    double _madeAt = 0.0;

    // Title when not empty; else the only file; else null.
    QString FileName() const;
    // Title, else the URL's name, else host and path of a URL with a host,
    // else the string itself.
    QString URLNameForURL(const QString& url, const QString& stringURL) const;
    // URLNameForURL with URL and its string (the path of a file URL).
    QString URLNameOfURL() const;
    // With Feedback: the program asks for the user's attention.
    void performFeedback() const;
};
