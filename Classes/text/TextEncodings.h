/*
 * Packs a character set and its byte form into one 32-bit number and turns such a number into the
 * name of an ICU converter. The lookup splits its argument with the small helpers here and then
 * takes one of two paths. A Unicode base is rebuilt as base 0x0100 with variant 0 and compared
 * with the leading rows of a constant table, while a legacy base is binary searched in the
 * remaining rows. The constants serve as that table's keys, but several have no row, so callers
 * must expect null even for a named encoding. Nothing here changes state, so calls need no
 * particular order.
 */
#pragma once
// The platform's text-encoding numbers and the ICU converters that stand in
// for them.
//
// An encoding value is base | (variant << 16) | (format << 26). The base
// names the character set; the format matters only for the Unicode bases
// (0x0100-0x01FF), where it picks UTF-16, UTF-8, UTF-32 and their byte
// orders. The values are the platform's published ones, because stored
// settings and the charset tables hand them around as plain numbers.

#include <cstdint>
#include <span>

using TextEncoding = uint32_t;

constexpr TextEncoding makeTextEncoding(uint32_t base, uint32_t variant, uint32_t format)
{
    // The masks keep an oversized field from spilling into its neighbour: extra high bits are
    // dropped silently, not reported. For example base 0x0100, variant 0 and format 2 give 0x0100
    // | 0x08000000 = 0x08000100, which is kTextEncodingUTF8.
    return (base & 0xFFFF) | ((variant & 0x3FF) << 16) | ((format & 0x3F) << 26);
}
constexpr uint32_t textEncodingBase(TextEncoding e)
{
    return e & 0xFFFF;
}
constexpr uint32_t textEncodingVariant(TextEncoding e)
{
    // The mask is needed because the format bits sit directly above the variant: 0x08020100
    // shifted by 16 is 0x0802, and only the mask reduces it to variant 2.
    return (e >> 16) & 0x3FF;
}
constexpr uint32_t textEncodingFormat(TextEncoding e)
{
    // Only six bits are left after the shift, so 0x08020100 gives format 2 whatever its variant
    // is.
    return (e >> 26) & 0x3F;
}

// Mac scripts.
inline constexpr TextEncoding kTextEncodingMacRoman = 0;
// The values from here through Hebrew have no row in the converter table, so the lookup returns
// null for them; the next one that resolves is Greek.
inline constexpr TextEncoding kTextEncodingMacJapanese = 1;
inline constexpr TextEncoding kTextEncodingMacChineseTrad = 2;
inline constexpr TextEncoding kTextEncodingMacKorean = 3;
inline constexpr TextEncoding kTextEncodingMacArabic = 4;
inline constexpr TextEncoding kTextEncodingMacHebrew = 5;
inline constexpr TextEncoding kTextEncodingMacGreek = 6;
inline constexpr TextEncoding kTextEncodingMacCyrillic = 7;
inline constexpr TextEncoding kTextEncodingMacThai = 21;
inline constexpr TextEncoding kTextEncodingMacChineseSimp = 25;
inline constexpr TextEncoding kTextEncodingMacCentralEurRoman = 29;
inline constexpr TextEncoding kTextEncodingMacSymbol = 33;
inline constexpr TextEncoding kTextEncodingMacDingbats = 34;
inline constexpr TextEncoding kTextEncodingMacTurkish = 35;
inline constexpr TextEncoding kTextEncodingMacCroatian = 36;
inline constexpr TextEncoding kTextEncodingMacIcelandic = 37;
inline constexpr TextEncoding kTextEncodingMacRomanian = 38;
inline constexpr TextEncoding kTextEncodingMacFarsi = 0x8C;
// Resolves to the same ICU name as kTextEncodingMacCyrillic, so a converter name cannot be mapped
// back to a single encoding value.
inline constexpr TextEncoding kTextEncodingMacUkrainian = 0x98;

// Unicode bases and formats.
inline constexpr TextEncoding kTextEncodingUnicodeDefault = 0x0100;
inline constexpr uint32_t kUnicode16BitFormat = 0; // UTF-16, host byte order
inline constexpr uint32_t kUnicodeUTF7Format = 1;
inline constexpr uint32_t kUnicodeUTF8Format = 2;
inline constexpr uint32_t kUnicode32BitFormat = 3; // UTF-32, host byte order
inline constexpr uint32_t kUnicodeUTF16BEFormat = 4;
inline constexpr uint32_t kUnicodeUTF16LEFormat = 5;
inline constexpr uint32_t kUnicodeUTF32BEFormat = 6;
inline constexpr uint32_t kUnicodeUTF32LEFormat = 7;
// The highest format with a converter row; a Unicode base with format 9 to 63 matches nothing and
// gives null.
inline constexpr uint32_t kUnicodeSCSUFormat = 8;

// These are the results of makeTextEncoding with base 0x0100, variant 0 and the formats above, so
// UTF-16BE is 4 << 26 | 0x0100 = 0x10000100. Format 0 adds no bits, which makes this one equal to
// kTextEncodingUnicodeDefault: a bare Unicode base is read as host-order UTF-16.
inline constexpr TextEncoding kTextEncodingUTF16 = 0x00000100;
inline constexpr TextEncoding kTextEncodingUTF7 = 0x04000100;
inline constexpr TextEncoding kTextEncodingUTF8 = 0x08000100;
inline constexpr TextEncoding kTextEncodingUTF32 = 0x0C000100;
inline constexpr TextEncoding kTextEncodingUTF16BE = 0x10000100;
inline constexpr TextEncoding kTextEncodingUTF16LE = 0x14000100;
inline constexpr TextEncoding kTextEncodingUTF32BE = 0x18000100;
inline constexpr TextEncoding kTextEncodingUTF32LE = 0x1C000100;
// A further Unicode format needs a row in the table's leading block and a higher kUnicodeRows,
// since the lookup searches just that many rows for Unicode bases.
inline constexpr TextEncoding kTextEncodingSCSU = 0x20000100;

// ISO 8859.
inline constexpr TextEncoding kTextEncodingISOLatin1 = 0x0201;
// The low byte is the ISO 8859 part number, not the Latin number: Latin 5 is 0x0209, part 9, while
// 0x0205 is the Cyrillic part 5.
inline constexpr TextEncoding kTextEncodingISOLatin2 = 0x0202;
inline constexpr TextEncoding kTextEncodingISOLatin3 = 0x0203;
inline constexpr TextEncoding kTextEncodingISOLatin4 = 0x0204;
inline constexpr TextEncoding kTextEncodingISOLatinCyrillic = 0x0205;
inline constexpr TextEncoding kTextEncodingISOLatinArabic = 0x0206;
inline constexpr TextEncoding kTextEncodingISOLatinGreek = 0x0207;
inline constexpr TextEncoding kTextEncodingISOLatinHebrew = 0x0208;
inline constexpr TextEncoding kTextEncodingISOLatin5 = 0x0209;
inline constexpr TextEncoding kTextEncodingISOLatin6 = 0x020A;
inline constexpr TextEncoding kTextEncodingISOLatinThai = 0x020B;
inline constexpr TextEncoding kTextEncodingISOLatin7 = 0x020D;
inline constexpr TextEncoding kTextEncodingISOLatin8 = 0x020E;
inline constexpr TextEncoding kTextEncodingISOLatin9 = 0x020F;
// Part 16, hence 0x10; it has no converter row and gives null.
inline constexpr TextEncoding kTextEncodingISOLatin10 = 0x0210;

// DOS code pages.
inline constexpr TextEncoding kTextEncodingDOSLatinUS = 0x0400;        // 437
// The low byte is not derived from the code page, so the decimal number at the end of each line
// can't be computed from the value.
inline constexpr TextEncoding kTextEncodingDOSGreek = 0x0405;          // 737
inline constexpr TextEncoding kTextEncodingDOSBalticRim = 0x0406;      // 775
inline constexpr TextEncoding kTextEncodingDOSLatin1 = 0x0410;         // 850
inline constexpr TextEncoding kTextEncodingDOSGreek1 = 0x0411;         // 851
inline constexpr TextEncoding kTextEncodingDOSLatin2 = 0x0412;         // 852
inline constexpr TextEncoding kTextEncodingDOSCyrillic = 0x0413;       // 855
inline constexpr TextEncoding kTextEncodingDOSTurkish = 0x0414;        // 857
inline constexpr TextEncoding kTextEncodingDOSPortuguese = 0x0415;     // 860
inline constexpr TextEncoding kTextEncodingDOSIcelandic = 0x0416;      // 861
inline constexpr TextEncoding kTextEncodingDOSHebrew = 0x0417;         // 862
inline constexpr TextEncoding kTextEncodingDOSCanadianFrench = 0x0418; // 863
inline constexpr TextEncoding kTextEncodingDOSArabic = 0x0419;         // 864
inline constexpr TextEncoding kTextEncodingDOSNordic = 0x041A;         // 865
inline constexpr TextEncoding kTextEncodingDOSRussian = 0x041B;        // 866
inline constexpr TextEncoding kTextEncodingDOSGreek2 = 0x041C;         // 869
// From here to the end of the group the table uses ICU's windows names instead of the ibm ones.
inline constexpr TextEncoding kTextEncodingDOSThai = 0x041D;           // 874
inline constexpr TextEncoding kTextEncodingDOSJapanese = 0x0420;       // 932
inline constexpr TextEncoding kTextEncodingDOSChineseSimplif = 0x0421; // 936
inline constexpr TextEncoding kTextEncodingDOSKorean = 0x0422;         // 949
inline constexpr TextEncoding kTextEncodingDOSChineseTrad = 0x0423;    // 950

// Windows code pages.
inline constexpr TextEncoding kTextEncodingWindowsLatin1 = 0x0500;      // 1252
// The first three values do not follow code page order: 0x0500 is 1252, 0x0501 is 1250 and 0x0502
// is 1251. Adding the low byte to 1250 works only from 0x0503 (1253) to 0x0508 (1258).
inline constexpr TextEncoding kTextEncodingWindowsLatin2 = 0x0501;      // 1250
inline constexpr TextEncoding kTextEncodingWindowsCyrillic = 0x0502;    // 1251
inline constexpr TextEncoding kTextEncodingWindowsGreek = 0x0503;       // 1253
inline constexpr TextEncoding kTextEncodingWindowsLatin5 = 0x0504;      // 1254
inline constexpr TextEncoding kTextEncodingWindowsHebrew = 0x0505;      // 1255
inline constexpr TextEncoding kTextEncodingWindowsArabic = 0x0506;      // 1256
inline constexpr TextEncoding kTextEncodingWindowsBalticRim = 0x0507;   // 1257
inline constexpr TextEncoding kTextEncodingWindowsVietnamese = 0x0508;  // 1258
inline constexpr TextEncoding kTextEncodingWindowsKoreanJohab = 0x0510; // 1361

// Character-set standards.
inline constexpr TextEncoding kTextEncodingUS_ASCII = 0x0600;
// None of the JIS values in this group has a converter row.
inline constexpr TextEncoding kTextEncodingJIS_X0201_76 = 0x0620;
inline constexpr TextEncoding kTextEncodingJIS_X0208_83 = 0x0621;
inline constexpr TextEncoding kTextEncodingJIS_X0208_90 = 0x0622;
inline constexpr TextEncoding kTextEncodingJIS_X0212_90 = 0x0623;
inline constexpr TextEncoding kTextEncodingJIS_C6226_78 = 0x0624;
inline constexpr TextEncoding kTextEncodingShiftJIS_X0213 = 0x0628;
// Selects the bare set; the EUC form of the same characters is kTextEncodingEUC_CN, and the two
// resolve to different converters.
inline constexpr TextEncoding kTextEncodingGB_2312_80 = 0x0630;
inline constexpr TextEncoding kTextEncodingGBK_95 = 0x0631;
inline constexpr TextEncoding kTextEncodingGB_18030_2000 = 0x0632;
// Shares its converter with kTextEncodingDOSKorean, while kTextEncodingEUC_KR has its own.
inline constexpr TextEncoding kTextEncodingKSC_5601_87 = 0x0640;
inline constexpr TextEncoding kTextEncodingKSC_5601_92_Johab = 0x0641;

// ISO 2022 and EUC.
inline constexpr TextEncoding kTextEncodingISO_2022_JP = 0x0820;
// JP_2 is numbered below JP_1, and the converter rows must follow the values, not the names, or
// the compile-time order check fails.
inline constexpr TextEncoding kTextEncodingISO_2022_JP_2 = 0x0821;
inline constexpr TextEncoding kTextEncodingISO_2022_JP_1 = 0x0822;
inline constexpr TextEncoding kTextEncodingISO_2022_JP_3 = 0x0823;
inline constexpr TextEncoding kTextEncodingISO_2022_CN = 0x0830;
inline constexpr TextEncoding kTextEncodingISO_2022_CN_EXT = 0x0831;
inline constexpr TextEncoding kTextEncodingISO_2022_KR = 0x0840;
inline constexpr TextEncoding kTextEncodingEUC_JP = 0x0920;
inline constexpr TextEncoding kTextEncodingEUC_CN = 0x0930;
inline constexpr TextEncoding kTextEncodingEUC_TW = 0x0931;
inline constexpr TextEncoding kTextEncodingEUC_KR = 0x0940;

// Other national and vendor encodings.
inline constexpr TextEncoding kTextEncodingShiftJIS = 0x0A01;
inline constexpr TextEncoding kTextEncodingKOI8_R = 0x0A02;
inline constexpr TextEncoding kTextEncodingBig5 = 0x0A03;
inline constexpr TextEncoding kTextEncodingMacRomanLatin1 = 0x0A04;
inline constexpr TextEncoding kTextEncodingHZ_GB_2312 = 0x0A05;
inline constexpr TextEncoding kTextEncodingBig5_HKSCS_1999 = 0x0A06;
inline constexpr TextEncoding kTextEncodingVISCII = 0x0A07;
inline constexpr TextEncoding kTextEncodingKOI8_U = 0x0A08;
inline constexpr TextEncoding kTextEncodingBig5_E = 0x0A09;
inline constexpr TextEncoding kTextEncodingNextStepLatin = 0x0B01;
inline constexpr TextEncoding kTextEncodingEBCDIC_CP037 = 0x0C02;

// Zero could not mark an unknown encoding because it is Mac Roman. This value lies past the last
// legacy row, so the lookup gives null for it.
inline constexpr TextEncoding kTextEncodingUnknown = 0xFFFF;

// The ICU converter name for an encoding value, or null when ICU has no
// converter for it (the Mac CJK and Indic scripts, Johab, VISCII, ...).
// For legacy bases the variant is ignored and the format must be 0.
const char* icuConverterNameForTextEncoding(uint32_t encoding);

// One row of the mapping: every encoding value with a converter, in its
// plain form (variant 0).
struct TextEncodingConverterName {
    // The search key. Legacy rows are compared with the base alone, which works because their
    // variant and format bits are zero; Unicode rows are compared as whole values.
    TextEncoding encoding;
    // Points to a string literal, so it stays valid for the whole run and must not be freed.
    const char* icuName;
};
// A view of the constant table itself, not a copy. The Unicode rows come first although their
// values are mostly larger than the legacy ones, so the span as a whole is not sorted and must not
// be binary searched.
std::span<const TextEncodingConverterName> textEncodingConverterNames();
