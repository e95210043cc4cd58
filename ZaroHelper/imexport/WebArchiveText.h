#pragma once
// Web-archive text: the searchable text, the decoded markup (document
// source), the base URL and the frame archive or resource of a URL, of a
// saved page (platform/WebArchive.h). URLs are strings, matched exactly.

#include "platform/WebArchive.h"

#include <QtCore/QString>

namespace varno {

// --- Searchable text -----------------------------------------------------------

// Archive files are read only when they are regular files of at most this
// many bytes: the text of a page needs no more, and a device or FIFO would
// never end.
inline constexpr qint64 kMaxWebArchiveFileSize = qint64(256) << 20;

// The searchable text of the archive in the file; null when the file cannot
// be read (not a regular file, larger than kMaxWebArchiveFileSize), is empty
// or holds no archive (the outputs are then null too).
// baseURL and source (either may be null) receive the archive's base URL and
// document source.
QString searchableTextOfFile(const QString& path, QString* baseURL = nullptr,
                             QString* source = nullptr);
// For the archive and then, depth first, each frame archive: two line feeds
// and the plain text of its main resource's markup. Never null; empty for an
// archive without markup (a picture).
QString searchableText(const platform::WebArchive& self);
// The same; source (may be null) receives the document source.
QString searchableTextAndSource(const platform::WebArchive& self, QString* source);
void appendSearchableTextTo(const platform::WebArchive& self, QString& text);

// --- Sources, base URL, frames and resources ---------------------------------

// The URL of the main resource.
QString baseURL(const platform::WebArchive& self);
// The document source of the main resource.
QString documentSource(const platform::WebArchive& self);
// The document source of the archive in the file; null (and a null base URL)
// when the file cannot be read, is empty or holds no archive.
QString documentSourceOfFile(const QString& path, QString* baseURL = nullptr);
// The archive (the receiver or a frame archive at any depth, depth first)
// whose main resource has the URL; null for a null URL or when none has it.
platform::WebArchive subArchiveForURL(const platform::WebArchive& self, const QString& url);
// The main resource, else the first subresource with the URL, else the same
// search in each frame archive in order; null when none.
platform::WebResource subresourceForURL(const platform::WebArchive& self, const QString& url);

// The resource's data as text (its encoding name, else what the markup
// declares, ISO Latin 1 by default); null when its MIME type is no markup type.
QString documentSource(const platform::WebResource& self);

} // namespace varno
