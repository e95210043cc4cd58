/*
 * Gives string encodings the names that markup and menus need. ianaCharsetNameOfEncoding goes from
 * the string encoding to a text encoding, from there to an ICU converter and then to its
 * registered name. The menu side reads one table for both the choices and their labels, so each
 * encoding that pageEncodings offers also has a name in localizedNameOfEncoding.
 */
#include "plugins/Common/PageEncoding.h"

#include "Classes/text/TextEncodings.h"

#include <QtCore/QCoreApplication>

#include <unicode/ucnv.h>

QString ianaCharsetNameOfEncoding(varno::StringEncoding encoding)
{
    if (encoding == kStringEncodingUTF8) return QStringLiteral("UTF-8");
    if (encoding == kStringEncodingASCII) return QStringLiteral("US-ASCII");
    const TextEncoding text = varno::textEncodingForStringEncoding(encoding);
    if (text == kTextEncodingUnknown) return QString();
    const char* converter = icuConverterNameForTextEncoding(text);
    if (!converter) return QString();
    // The MIME name comes first because it is the one browsers expect: ISO Latin 1 is ISO-8859-1
    // there, but ISO_8859-1:1987 under IANA.
    for (const char* standard : {"MIME", "IANA"}) {
        // Reset for each try, since ICU functions do nothing when they are handed a code that
        // already holds a failure.
        UErrorCode error = U_ZERO_ERROR;
        const char* name = ucnv_getStandardName(converter, standard, &error);
        if (U_SUCCESS(error) && name) return QString::fromLatin1(name);
    }
    return QString();
}

namespace {

struct NamedEncoding {
    varno::StringEncoding encoding;
    const char* name;
};

// The names are only marked for translation here and are translated when asked for. The order of
// the rows is the order in the menu.
const NamedEncoding kEncodings[] = {
    {kStringEncodingUTF8, QT_TRANSLATE_NOOP("Site", "Unicode (UTF-8)")},
    {kStringEncodingUnicode, QT_TRANSLATE_NOOP("Site", "Unicode (UTF-16)")},
    {kStringEncodingASCII, QT_TRANSLATE_NOOP("Site", "Western (ASCII)")},
    {kStringEncodingISOLatin1, QT_TRANSLATE_NOOP("Site", "Western (ISO Latin 1)")},
    {kStringEncodingWindowsCP1252, QT_TRANSLATE_NOOP("Site", "Western (Windows Latin 1)")},
    {kStringEncodingMacOSRoman, QT_TRANSLATE_NOOP("Site", "Western (Mac OS Roman)")},
    {kStringEncodingISOLatin2, QT_TRANSLATE_NOOP("Site", "Central European (ISO Latin 2)")},
    {kStringEncodingWindowsCP1250, QT_TRANSLATE_NOOP("Site", "Central European (Windows Latin 2)")},
    {kStringEncodingWindowsCP1251, QT_TRANSLATE_NOOP("Site", "Cyrillic (Windows)")},
    {kStringEncodingWindowsCP1253, QT_TRANSLATE_NOOP("Site", "Greek (Windows)")},
    {kStringEncodingWindowsCP1254, QT_TRANSLATE_NOOP("Site", "Turkish (Windows)")},
    {kStringEncodingJapaneseEUC, QT_TRANSLATE_NOOP("Site", "Japanese (EUC)")},
    {kStringEncodingShiftJIS, QT_TRANSLATE_NOOP("Site", "Japanese (Shift JIS)")},
    {kStringEncodingISO2022JP, QT_TRANSLATE_NOOP("Site", "Japanese (ISO 2022-JP)")},
};

} // namespace

QString localizedNameOfEncoding(varno::StringEncoding encoding)
{
    for (const NamedEncoding& named : kEncodings)
        if (named.encoding == encoding) return QCoreApplication::translate("Site", named.name);
    return QString();
}

QList<varno::StringEncoding> pageEncodings()
{
    QList<varno::StringEncoding> encodings;
    for (const NamedEncoding& named : kEncodings)
        if (varno::isStringEncodingAvailable(named.encoding)) encodings << named.encoding;
    return encodings;
}
