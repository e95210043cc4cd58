#include "Classes/text/TextEncodings.h"

#include <algorithm>
#include <bit>
#include <iterator>

namespace {

constexpr bool kHostIsBigEndian = std::endian::native == std::endian::big;

// Unicode formats first (base 0x0100), then the legacy bases in ascending
// order. Names are ICU's standard aliases, so an ICU upgrade keeps following
// the standard mapping. Encodings ICU has no converter for are left out on
// purpose: they must give a clear "no converter", not a near miss.
constexpr TextEncodingConverterName kNames[] = {
    {kTextEncodingUTF16, kHostIsBigEndian ? "UTF-16BE" : "UTF-16LE"},
    {kTextEncodingUTF7, "UTF-7"},
    {kTextEncodingUTF8, "UTF-8"},
    {kTextEncodingUTF32, kHostIsBigEndian ? "UTF-32BE" : "UTF-32LE"},
    {kTextEncodingUTF16BE, "UTF-16BE"},
    {kTextEncodingUTF16LE, "UTF-16LE"},
    {kTextEncodingUTF32BE, "UTF-32BE"},
    {kTextEncodingUTF32LE, "UTF-32LE"},
    {kTextEncodingSCSU, "SCSU"},

    {kTextEncodingMacRoman, "macintosh"},
    {kTextEncodingMacGreek, "x-mac-greek"},
    {kTextEncodingMacCyrillic, "x-mac-cyrillic"},
    {kTextEncodingMacCentralEurRoman, "x-mac-centraleurroman"},
    {kTextEncodingMacTurkish, "x-mac-turkish"},
    // Mac Cyrillic has carried the Ukrainian letters since it was revised;
    // ICU treats both as one table.
    {kTextEncodingMacUkrainian, "x-mac-cyrillic"},

    {kTextEncodingISOLatin1, "ISO-8859-1"},
    {kTextEncodingISOLatin2, "ISO-8859-2"},
    {kTextEncodingISOLatin3, "ISO-8859-3"},
    {kTextEncodingISOLatin4, "ISO-8859-4"},
    {kTextEncodingISOLatinCyrillic, "ISO-8859-5"},
    {kTextEncodingISOLatinArabic, "ISO-8859-6"},
    {kTextEncodingISOLatinGreek, "ISO-8859-7"},
    {kTextEncodingISOLatinHebrew, "ISO-8859-8"},
    {kTextEncodingISOLatin5, "ISO-8859-9"},
    {kTextEncodingISOLatin6, "ISO-8859-10"},
    {kTextEncodingISOLatinThai, "ISO-8859-11"},
    {kTextEncodingISOLatin7, "ISO-8859-13"},
    {kTextEncodingISOLatin8, "ISO-8859-14"},
    {kTextEncodingISOLatin9, "ISO-8859-15"},

    {kTextEncodingDOSLatinUS, "ibm-437"},
    {kTextEncodingDOSGreek, "ibm-737"},
    {kTextEncodingDOSBalticRim, "ibm-775"},
    {kTextEncodingDOSLatin1, "ibm-850"},
    {kTextEncodingDOSGreek1, "ibm-851"},
    {kTextEncodingDOSLatin2, "ibm-852"},
    {kTextEncodingDOSCyrillic, "ibm-855"},
    {kTextEncodingDOSTurkish, "ibm-857"},
    {kTextEncodingDOSPortuguese, "ibm-860"},
    {kTextEncodingDOSIcelandic, "ibm-861"},
    {kTextEncodingDOSHebrew, "ibm-862"},
    {kTextEncodingDOSCanadianFrench, "ibm-863"},
    {kTextEncodingDOSArabic, "ibm-864"},
    {kTextEncodingDOSNordic, "ibm-865"},
    {kTextEncodingDOSRussian, "ibm-866"},
    {kTextEncodingDOSGreek2, "ibm-869"},
    {kTextEncodingDOSThai, "windows-874"},
    {kTextEncodingDOSJapanese, "windows-31j"},
    {kTextEncodingDOSChineseSimplif, "windows-936"},
    {kTextEncodingDOSKorean, "windows-949"},
    {kTextEncodingDOSChineseTrad, "windows-950"},

    {kTextEncodingWindowsLatin1, "windows-1252"},
    {kTextEncodingWindowsLatin2, "windows-1250"},
    {kTextEncodingWindowsCyrillic, "windows-1251"},
    {kTextEncodingWindowsGreek, "windows-1253"},
    {kTextEncodingWindowsLatin5, "windows-1254"},
    {kTextEncodingWindowsHebrew, "windows-1255"},
    {kTextEncodingWindowsArabic, "windows-1256"},
    {kTextEncodingWindowsBalticRim, "windows-1257"},
    {kTextEncodingWindowsVietnamese, "windows-1258"},

    {kTextEncodingUS_ASCII, "US-ASCII"},
    {kTextEncodingGB_2312_80, "GB_2312-80"}, // the bare 94x94 set, bytes 0x21-0x7E
    {kTextEncodingGBK_95, "GBK"},
    {kTextEncodingGB_18030_2000, "GB18030"},
    // Texts labelled KS C 5601 are in practice the Windows superset of EUC-KR.
    {kTextEncodingKSC_5601_87, "windows-949"},

    {kTextEncodingISO_2022_JP, "ISO-2022-JP"},
    {kTextEncodingISO_2022_JP_2, "ISO-2022-JP-2"},
    {kTextEncodingISO_2022_JP_1, "ISO-2022-JP-1"},
    {kTextEncodingISO_2022_CN, "ISO-2022-CN"},
    {kTextEncodingISO_2022_CN_EXT, "ISO-2022-CN-EXT"},
    {kTextEncodingISO_2022_KR, "ISO-2022-KR"},

    {kTextEncodingEUC_JP, "EUC-JP"},
    {kTextEncodingEUC_CN, "GB2312"}, // ICU's EUC-CN
    {kTextEncodingEUC_TW, "EUC-TW"},
    {kTextEncodingEUC_KR, "EUC-KR"},

    {kTextEncodingShiftJIS, "Shift_JIS"},
    {kTextEncodingKOI8_R, "KOI8-R"},
    {kTextEncodingBig5, "Big5"},
    {kTextEncodingHZ_GB_2312, "HZ"},
    {kTextEncodingBig5_HKSCS_1999, "Big5-HKSCS"},
    {kTextEncodingKOI8_U, "KOI8-U"},
    {kTextEncodingEBCDIC_CP037, "ibm-37"},
};

constexpr size_t kUnicodeRows = 9;

constexpr bool legacyRowsAreSorted()
{
    for (size_t i = kUnicodeRows + 1; i < std::size(kNames); ++i)
        if (kNames[i - 1].encoding >= kNames[i].encoding) return false;
    return true;
}
static_assert(legacyRowsAreSorted(), "legacy rows must be sorted by base for the binary search");

} // namespace

const char* icuConverterNameForTextEncoding(uint32_t encoding)
{
    const uint32_t base = textEncodingBase(encoding);
    const uint32_t format = textEncodingFormat(encoding);

    // Every Unicode version base (0x0100-0x01FF) decodes alike; the
    // variant only names a normalisation form, which decoding leaves alone.
    if (base >= 0x0100 && base <= 0x01FF) {
        const TextEncoding plain = makeTextEncoding(kTextEncodingUnicodeDefault, 0, format);
        for (size_t i = 0; i < kUnicodeRows; ++i)
            if (kNames[i].encoding == plain) return kNames[i].icuName;
        return nullptr;
    }

    if (format != 0) return nullptr;
    const auto begin = std::begin(kNames) + kUnicodeRows;
    const auto end = std::end(kNames);
    const auto it = std::lower_bound(
        begin, end, base,
        [](const TextEncodingConverterName& row, uint32_t value) { return row.encoding < value; });
    return it != end && it->encoding == base ? it->icuName : nullptr;
}

std::span<const TextEncodingConverterName> textEncodingConverterNames()
{
    return std::span<const TextEncodingConverterName>(kNames);
}
