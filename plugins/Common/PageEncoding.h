#pragma once
// Pages in a chosen string encoding: its character-set name for the
// markup's declaration, and the text's bytes.

#include "Classes/text/StringEncodings.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

// The registered (MIME, else IANA) name of the encoding; empty when it has none.
QString ianaCharsetNameOfEncoding(varno::StringEncoding encoding);
// The platform's name of the encoding for menus ("Unicode (UTF-8)").
QString localizedNameOfEncoding(varno::StringEncoding encoding);
// The encodings a page may be written in, in menu order.
QList<varno::StringEncoding> pageEncodings();
