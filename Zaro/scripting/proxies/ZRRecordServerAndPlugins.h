#pragma once
// Rich-text helpers of the script and plug-in surface.

#include "Zaro/scripting/proxies/ScriptValues.h"

#include <QtCore/QStringList>

#include <memory>

class QTextDocument;

// The HTML inside the body of the text's HTML form (no html, head, body,
// meta or title elements).
QString htmlOfRichText(const QTextDocument& text);
// Rich text the text-extraction helper makes from HTML; null for null HTML,
// without a helper, or when it failed (logged; the helper is ended and
// starts again on its next use).
std::unique_ptr<QTextDocument> RTFDWithHTML(const QString& html, const QString& baseURL,
                                            bool allowRemoteRequest);
// Marks each name (whole words, case-insensitive, longest first) as a link,
// or with mashedWords the capitalised words joined without blanks. The
// number of marks.
int highlightLinks(QTextDocument& text, const QStringList& names, bool mashedWords);
// With automatic wiki links on: the wiki-link names of the record's
// database, its own left out, marked in the text; nothing with the setting
// off.
void highlightWikiLinksOfRecord(QTextDocument& text, const ZRRecordPtr& record);
