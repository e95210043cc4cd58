#include "platform/RtfCodePages.h"

#include <unicode/ucnv.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <memory>

namespace platform {

namespace {

struct ConverterDeleter {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterDeleter>;

const char* icuNameOfCodePage(int cp, char* buffer, size_t size)
{
    switch (cp) {
    case 10000:
        return "macintosh";
    case 10001: // Mac Japanese: close enough to Shift-JIS
        return "ibm-943_P15A-2003";
    case 10002: // Mac traditional Chinese
        return "windows-950";
    case 10003: // Mac Korean
        return "windows-949";
    case 10006:
        return "x-mac-greek";
    case 10007:
        return "x-mac-cyrillic";
    case 10008: // Mac simplified Chinese
        return "windows-936";
    case 10029:
        return "x-mac-centraleurroman";
    case 10081:
        return "x-mac-turkish";
    case 65001:
        return "UTF-8";
    case 20127:
        return "US-ASCII";
    case 28591:
        return "ISO-8859-1";
    default:
        break;
    }
    if (cp >= 28592 && cp <= 28605) {
        std::snprintf(buffer, size, "ISO-8859-%d", cp - 28590);
        return buffer;
    }
    if (cp == 932 || cp == 936 || cp == 949 || cp == 950 || cp == 874 ||
        (cp >= 1250 && cp <= 1258)) {
        std::snprintf(buffer, size, "windows-%d", cp);
        return buffer;
    }
    std::snprintf(buffer, size, "ibm-%d", cp);
    return buffer;
}

UConverter* converterFor(int cp)
{
    thread_local std::map<int, ConverterPtr> cache;
    auto it = cache.find(cp);
    if (it != cache.end()) return it->second.get();
    char buffer[32];
    UErrorCode status = U_ZERO_ERROR;
    UConverter* c = ucnv_open(icuNameOfCodePage(cp, buffer, sizeof buffer), &status);
    if (U_FAILURE(status)) {
        if (c) ucnv_close(c);
        c = nullptr;
    }
    cache.emplace(cp, ConverterPtr(c));
    return c;
}

// Greek letters and the common signs of the Symbol font.
char16_t symbolUnit(unsigned char b)
{
    static const char16_t upper[26] = {
        0x391, 0x392, 0x3A7, 0x394, 0x395, 0x3A6, 0x393, 0x397, 0x399, 0x3D1, 0x39A, 0x39B, 0x39C,
        0x39D, 0x39F, 0x3A0, 0x398, 0x3A1, 0x3A3, 0x3A4, 0x3A5, 0x3C2, 0x3A9, 0x39E, 0x3A8, 0x396};
    static const char16_t lower[26] = {
        0x3B1, 0x3B2, 0x3C7, 0x3B4, 0x3B5, 0x3C6, 0x3B3, 0x3B7, 0x3B9, 0x3D5, 0x3BA, 0x3BB, 0x3BC,
        0x3BD, 0x3BF, 0x3C0, 0x3B8, 0x3C1, 0x3C3, 0x3C4, 0x3C5, 0x3D6, 0x3C9, 0x3BE, 0x3C8, 0x3B6};
    if (b >= 'A' && b <= 'Z') return upper[b - 'A'];
    if (b >= 'a' && b <= 'z') return lower[b - 'a'];
    switch (b) {
    case 0x22:
        return 0x2200;
    case 0x24:
        return 0x2203;
    case 0x27:
        return 0x220B;
    case 0x2A:
        return 0x2217;
    case 0x2D:
        return 0x2212;
    case 0x40:
        return 0x2245;
    case 0x5C:
        return 0x2234;
    case 0x5E:
        return 0x22A5;
    case 0xA2:
        return 0x2032;
    case 0xA3:
        return 0x2264;
    case 0xA5:
        return 0x221E;
    case 0xAB:
        return 0x2194;
    case 0xAC:
        return 0x2190;
    case 0xAD:
        return 0x2191;
    case 0xAE:
        return 0x2192;
    case 0xAF:
        return 0x2193;
    case 0xB2:
        return 0x2033;
    case 0xB3:
        return 0x2265;
    case 0xB4:
        return 0x00D7;
    case 0xB6:
        return 0x2202;
    case 0xB7:
        return 0x2022;
    case 0xB8:
        return 0x00F7;
    case 0xB9:
        return 0x2260;
    case 0xBB:
        return 0x2248;
    case 0xBC:
        return 0x2026;
    case 0xC6:
        return 0x2205;
    case 0xCE:
        return 0x2208;
    case 0xD1:
        return 0x2207;
    case 0xD5:
        return 0x220F;
    case 0xD6:
        return 0x221A;
    case 0xDB:
        return 0x21D4;
    case 0xDE:
        return 0x21D2;
    case 0xE5:
        return 0x2211;
    case 0xF2:
        return 0x222B;
    default:
        return b;
    }
}

const char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

int rtfCodePageOfCharset(int charset, int documentCodePage)
{
    switch (charset) {
    case 0:
        return 1252;
    case 2:
        return kRtfSymbolCodePage;
    case 77:
        return 10000;
    case 78:
        return 10001;
    case 79:
        return 10003;
    case 80:
        return 10008;
    case 81:
        return 10002;
    case 85:
        return 10006;
    case 86:
        return 10081;
    case 88:
        return 10029;
    case 89:
        return 10007;
    case 128:
        return 932;
    case 129:
        return 949;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 254:
        return 437;
    case 255:
        return 850;
    default:
        return documentCodePage;
    }
}

QString decodeRtfBytes(const QByteArray& bytes, int codePage)
{
    if (bytes.isEmpty()) return QString();
    if (codePage == kRtfSymbolCodePage) {
        QString out;
        out.reserve(bytes.size());
        for (const char c : bytes)
            out += QChar(symbolUnit(static_cast<unsigned char>(c)));
        return out;
    }
    UConverter* c = converterFor(codePage);
    if (!c) c = converterFor(1252);
    if (!c) return QString::fromLatin1(bytes);
    ucnv_reset(c);
    QString out(bytes.size() * 2 + 4, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(c, reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                                    bytes.constData(), int32_t(bytes.size()), &status);
    if (U_FAILURE(status)) return QString::fromLatin1(bytes);
    out.truncate(n);
    return out;
}

QString decodeTextWithCharset(const QByteArray& bytes, const QString& charset, bool* ok)
{
    if (ok) *ok = true;
    QByteArray data = bytes;
    QByteArray name = charset.trimmed().toLatin1();
    if (data.startsWith("\xEF\xBB\xBF")) {
        name = "UTF-8";
        data.remove(0, 3);
    } else if (data.startsWith("\xFF\xFE")) {
        name = "UTF-16LE";
        data.remove(0, 2);
    } else if (data.startsWith("\xFE\xFF")) {
        name = "UTF-16BE";
        data.remove(0, 2);
    }
    if (name.isEmpty()) {
        if (ok) *ok = false;
        return QString();
    }
    UErrorCode status = U_ZERO_ERROR;
    UConverter* c = ucnv_open(name.constData(), &status);
    if (U_FAILURE(status) || !c) {
        if (c) ucnv_close(c);
        if (ok) *ok = false;
        return QString();
    }
    QString out(data.size() * 2 + 4, Qt::Uninitialized);
    status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(c, reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                                    data.constData(), int32_t(data.size()), &status);
    ucnv_close(c);
    if (U_FAILURE(status)) {
        if (ok) *ok = false;
        return QString();
    }
    out.truncate(n);
    return out;
}

QString declaredCharset(const QByteArray& markup)
{
    if (markup.startsWith("\xEF\xBB\xBF")) return QStringLiteral("UTF-8");
    if (markup.startsWith("\xFF\xFE")) return QStringLiteral("UTF-16LE");
    if (markup.startsWith("\xFE\xFF")) return QStringLiteral("UTF-16BE");
    const QByteArray head = markup.left(4096).toLower();
    for (const char* key : {"charset", "encoding"}) {
        qsizetype i = 0;
        while ((i = head.indexOf(key, i)) >= 0) {
            i += qstrlen(key);
            qsizetype j = i;
            while (j < head.size() && (head.at(j) == ' ' || head.at(j) == '\t'))
                ++j;
            if (j >= head.size() || head.at(j) != '=') continue;
            ++j;
            while (j < head.size() &&
                   (head.at(j) == ' ' || head.at(j) == '"' || head.at(j) == '\''))
                ++j;
            qsizetype k = j;
            while (k < head.size() &&
                   (std::isalnum(static_cast<unsigned char>(head.at(k))) || head.at(k) == '-' ||
                    head.at(k) == '_' || head.at(k) == '.' || head.at(k) == ':'))
                ++k;
            if (k > j) return QString::fromLatin1(markup.mid(j, k - j));
        }
    }
    return QString();
}

int windowsLatin1Byte(char16_t unit)
{
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return unit;
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] && kCp1252High[i] == unit) return 0x80 + i;
    return -1;
}

} // namespace platform
