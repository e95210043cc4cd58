#pragma once
// The content type (uniform type identifier) of a file, as the desktop-search
// importers name the types they take: "public.plain-text", "com.adobe.pdf",
// "kelvaro.metadata.zaro". The file's MIME type (QMimeDatabase, by name and
// content) is mapped through a table; the program's own files come first by
// extension. A MIME type the table lacks gives "dyn." followed by the MIME
// type, so that no importer of a known type takes it by mistake.

#include <QtCore/QString>

namespace imexport {

// Null for a null or empty path and a path where nothing is.
QString contentTypeOfFile(const QString& path);
// Null for a MIME type the table lacks.
QString contentTypeForMIMEType(const QString& mimeType);

} // namespace imexport
