#include "Classes/urls/URLDates.h"

#include "Classes/text/StringTrimming.h"
#include "platform/Log.h"

#include <QtCore/QList>
#include <QtCore/QStringView>
#include <QtCore/QTimeZone>

#include <exception>
#include <optional>
#include <typeinfo>

namespace {

const char* const kRFC1123 = "%a, %d %b %Y %H:%M:%S %Z";
const char* const kRFC850 = "%A, %d-%b-%y %H:%M:%S %Z";
const char* const kAsctime = "%a %b %d %H:%M:%S %Y";

constexpr qsizetype kLongestNaturalDate = 200;

struct NamedNumber {
    const char* name;
    int value;
};

const NamedNumber kEnglishMonths[] = {
    {"jan", 1},  {"january", 1},  {"feb", 2},    {"february", 2},  {"mar", 3},  {"march", 3},
    {"apr", 4},  {"april", 4},    {"may", 5},    {"jun", 6},       {"june", 6}, {"jul", 7},
    {"july", 7}, {"aug", 8},      {"august", 8}, {"sep", 9},       {"sept", 9}, {"september", 9},
    {"oct", 10}, {"october", 10}, {"nov", 11},   {"november", 11}, {"dec", 12}, {"december", 12},
};

// German names that differ from the English ones; compared after lower-casing.
const char16_t* const kGermanMonths[][2] = {
    {u"januar", u"1"},   {u"jänner", u"1"}, {u"jän", u"1"},       {u"februar", u"2"},
    {u"märz", u"3"},     {u"mär", u"3"},    {u"mrz", u"3"},       {u"maerz", u"3"},
    {u"mai", u"5"},      {u"juni", u"6"},   {u"juli", u"7"},      {u"okt", u"10"},
    {u"oktober", u"10"}, {u"dez", u"12"},   {u"dezember", u"12"},
};

const char16_t* const kWeekdays[] = {
    u"mon",      u"monday",  u"tue",       u"tues",     u"tuesday",  u"wed",      u"wednesday",
    u"thu",      u"thur",    u"thurs",     u"thursday", u"fri",      u"friday",   u"sat",
    u"saturday", u"sun",     u"sunday",    u"mo",       u"di",       u"mi",       u"do",
    u"fr",       u"sa",      u"so",        u"montag",   u"dienstag", u"mittwoch", u"donnerstag",
    u"freitag",  u"samstag", u"sonnabend", u"sonntag",
};

const char16_t* const kFillerWords[] = {u"at", u"um", u"uhr", u"of"};

// Zone abbreviations as fixed offsets in minutes east of UTC.
const NamedNumber kZoneAbbreviations[] = {
    {"z", 0},      {"ut", 0},     {"utc", 0},     {"gmt", 0},     {"wet", 0},    {"west", 60},
    {"bst", 60},   {"cet", 60},   {"mez", 60},    {"cest", 120},  {"mesz", 120}, {"eet", 120},
    {"eest", 180}, {"msk", 180},  {"jst", 540},   {"kst", 540},   {"hkt", 480},  {"sgt", 480},
    {"awst", 480}, {"acst", 570}, {"aest", 600},  {"aedt", 660},  {"nzst", 720}, {"nzdt", 780},
    {"est", -300}, {"edt", -240}, {"cst", -360},  {"cdt", -300},  {"mst", -420}, {"mdt", -360},
    {"pst", -480}, {"pdt", -420}, {"akst", -540}, {"akdt", -480}, {"hst", -600}, {"ast", -240},
    {"adt", -180}, {"nst", -210}, {"ndt", -150},
};

template <typename Table> std::optional<int> lookUp(const Table& table, QStringView word)
{
    for (const NamedNumber& entry : table)
        if (word.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0) return entry.value;
    return std::nullopt;
}

bool isOneOf(QStringView word, std::initializer_list<const char16_t*> words)
{
    for (const char16_t* w : words)
        if (word == QStringView(w)) return true;
    return false;
}

template <size_t N> bool isOneOf(QStringView word, const char16_t* const (&words)[N])
{
    for (const char16_t* w : words)
        if (word == QStringView(w)) return true;
    return false;
}

// word in lower case
std::optional<int> monthOf(QStringView word)
{
    if (auto m = lookUp(kEnglishMonths, word)) return m;
    for (const auto& entry : kGermanMonths)
        if (word == QStringView(entry[0])) return QStringView(entry[1]).toInt();
    return std::nullopt;
}

bool isWeekday(QStringView word)
{
    return isOneOf(word, kWeekdays);
}

int expandTwoDigitYear(int yy)
{
    return yy >= 69 ? 1900 + yy : 2000 + yy;
}

std::optional<QTimeZone> fixedZone(int minutes)
{
    if (minutes == 0) return QTimeZone::utc();
    if (minutes < -14 * 60 || minutes > 14 * 60) return std::nullopt;
    const QTimeZone zone(minutes * 60);
    if (!zone.isValid()) return std::nullopt;
    return zone;
}

// Assembles the result; null for a date or time that does not exist.
QDateTime makeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                       const std::optional<QTimeZone>& zone)
{
    if (year < 1 || year > 9999) return QDateTime();
    const QDate d(year, month, day);
    // A leap second is read as the first second of the next minute.
    const bool leap = second == 60;
    const QTime t(hour, minute, leap ? 59 : second, msec);
    if (!d.isValid() || !t.isValid()) return QDateTime();
    QDateTime result = zone ? QDateTime(d, t, *zone) : QDateTime(d, t);
    if (!result.isValid()) return QDateTime();
    return leap ? result.addSecs(1) : result;
}

// --- Calendar formats ----------------------------------------------------------

class Scanner {
public:
    explicit Scanner(QStringView text) : m_text(text) {}

    bool atEnd() const { return m_pos >= m_text.size(); }
    char16_t peek() const { return atEnd() ? 0 : m_text[m_pos].unicode(); }
    void advance() { ++m_pos; }

    void skipBlanks()
    {
        while (!atEnd() && m_text[m_pos].isSpace())
            ++m_pos;
    }

    bool readDigits(int minDigits, int maxDigits, int* value)
    {
        int digits = 0;
        int v = 0;
        while (digits < maxDigits && !atEnd() && peek() >= '0' && peek() <= '9') {
            v = v * 10 + (peek() - '0');
            ++digits;
            ++m_pos;
        }
        *value = v;
        return digits >= minDigits;
    }

    QStringView readLetters()
    {
        const qsizetype start = m_pos;
        while (!atEnd() && m_text[m_pos].isLetter())
            ++m_pos;
        return m_text.mid(start, m_pos - start);
    }

    // "+hh", "+hhmm" or "+hh:mm", in minutes.
    bool readOffset(int* minutes)
    {
        const char16_t sign = peek();
        if (sign != '+' && sign != '-') return false;
        advance();
        const qsizetype start = m_pos;
        int v = 0;
        if (!readDigits(1, 4, &v)) return false;
        const qsizetype digits = m_pos - start;
        int hh = 0;
        int mm = 0;
        if (digits == 4) {
            hh = v / 100;
            mm = v % 100;
        } else if (digits <= 2) {
            hh = v;
            if (peek() == ':') {
                advance();
                if (!readDigits(2, 2, &mm)) return false;
            }
        } else {
            return false;
        }
        if (hh > 14 || mm > 59) return false;
        *minutes = (sign == '-' ? -1 : 1) * (hh * 60 + mm);
        return true;
    }

    bool readZone(std::optional<QTimeZone>* zone)
    {
        int minutes = 0;
        if (peek() == '+' || peek() == '-') {
            if (!readOffset(&minutes)) return false;
            *zone = fixedZone(minutes);
            return zone->has_value();
        }
        const qsizetype start = m_pos;
        const QStringView letters = readLetters();
        if (letters.isEmpty()) return false;
        if (peek() == '/') {
            // A zone id such as "America/New_York".
            while (!atEnd() && (m_text[m_pos].isLetterOrNumber() || peek() == '/' ||
                                peek() == '_' || peek() == '-' || peek() == '+'))
                ++m_pos;
            const QTimeZone id(m_text.mid(start, m_pos - start).toLatin1());
            if (!id.isValid()) return false;
            *zone = id;
            return true;
        }
        const std::optional<int> offset = lookUp(kZoneAbbreviations, letters);
        if (!offset) return false;
        minutes = *offset;
        if (minutes == 0 && (peek() == '+' || peek() == '-')) {
            if (!readOffset(&minutes)) return false;
        }
        *zone = fixedZone(minutes);
        return zone->has_value();
    }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

bool isWeekdayName(QStringView letters)
{
    static const char* const kNames[][2] = {
        {"mon", "monday"}, {"tue", "tuesday"},  {"wed", "wednesday"}, {"thu", "thursday"},
        {"fri", "friday"}, {"sat", "saturday"}, {"sun", "sunday"},
    };
    for (const auto& name : kNames)
        if (letters.compare(QLatin1String(name[0]), Qt::CaseInsensitive) == 0 ||
            letters.compare(QLatin1String(name[1]), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Parses text in format; a format without %Z reads the time in defaultZone
// (local time when none).
QDateTime parseCalendarFormat(QStringView text, const char* format,
                              const std::optional<QTimeZone>& defaultZone)
{
    if (!format) return QDateTime();
    Scanner in(text);
    int year = -1, month = -1, day = -1, hour = 0, minute = 0, second = 0;
    std::optional<QTimeZone> zone = defaultZone;
    for (const char* f = format; *f; ++f) {
        const char fc = *f;
        if (fc == ' ' || fc == '\t') {
            in.skipBlanks();
            continue;
        }
        if (fc != '%') {
            const char16_t c = in.peek();
            if (in.atEnd() || QChar::toLower(c) != QChar::toLower(char16_t(uchar(fc)))) return {};
            in.advance();
            continue;
        }
        ++f;
        switch (*f) {
        case 'a':
        case 'A':
            if (!isWeekdayName(in.readLetters())) return {};
            break;
        case 'b': {
            const QStringView letters = in.readLetters();
            const std::optional<int> m = lookUp(kEnglishMonths, letters);
            if (!m) return {};
            month = *m;
            break;
        }
        case 'd':
            if (!in.readDigits(1, 2, &day)) return {};
            break;
        case 'm':
            if (!in.readDigits(1, 2, &month)) return {};
            break;
        case 'Y':
            if (!in.readDigits(4, 4, &year)) return {};
            break;
        case 'y':
            if (!in.readDigits(2, 2, &year)) return {};
            year = expandTwoDigitYear(year);
            break;
        case 'H':
            if (!in.readDigits(1, 2, &hour)) return {};
            break;
        case 'M':
            if (!in.readDigits(1, 2, &minute)) return {};
            break;
        case 'S':
            if (!in.readDigits(1, 2, &second)) return {};
            break;
        case 'Z':
            if (!in.readZone(&zone)) return {};
            break;
        case '%':
            if (in.peek() != '%') return {};
            in.advance();
            break;
        default:
            // An unknown directive, or a "%" ending the format.
            return {};
        }
    }
    if (!in.atEnd() || year < 0 || month < 0 || day < 0) return {};
    return makeDateTime(year, month, day, hour, minute, second, 0, zone);
}

// --- The lenient reader ----------------------------------------------------------

struct Token {
    enum Kind { Number, Word, Mark } kind;
    QStringView text;
    QString lower; // words only
    int value = 0;
    bool blankBefore = false;

    char16_t mark() const { return kind == Mark ? text[0].unicode() : 0; }
    bool isMark(char16_t c) const { return kind == Mark && text[0].unicode() == c; }
    qsizetype digits() const { return text.size(); }
};

bool tokenize(QStringView text, QList<Token>* tokens)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool blank = false;
    while (i < n) {
        const QChar c = text[i];
        if (c.isSpace()) {
            blank = true;
            ++i;
            continue;
        }
        Token t;
        t.blankBefore = blank;
        blank = false;
        const qsizetype start = i;
        if (c >= u'0' && c <= u'9') {
            while (i < n && text[i] >= u'0' && text[i] <= u'9')
                ++i;
            if (i - start > 9) return false;
            t.kind = Token::Number;
            t.text = text.mid(start, i - start);
            t.value = t.text.toInt();
        } else if (c.isLetter()) {
            while (i < n && text[i].isLetter())
                ++i;
            t.kind = Token::Word;
            t.text = text.mid(start, i - start);
            t.lower = t.text.toString().toLower();
        } else {
            switch (c.unicode()) {
            case '.':
            case ',':
            case '/':
            case '-':
            case ':':
            case '+':
                break;
            default:
                return false;
            }
            ++i;
            t.kind = Token::Mark;
            t.text = text.mid(start, 1);
        }
        tokens->append(std::move(t));
    }
    return true;
}

class NaturalDateReader {
public:
    explicit NaturalDateReader(const QList<Token>& tokens) : m_t(tokens) {}

    QDateTime read()
    {
        while (m_i < m_t.size())
            if (!step()) return {};
        if (m_year < 0 || m_month < 0 || m_day < 0) return {};
        if (m_ampm != 0) {
            if (m_hour < 1 || m_hour > 12) return {};
            if (m_ampm == 2 && m_hour < 12) m_hour += 12;
            if (m_ampm == 1 && m_hour == 12) m_hour = 0;
        }
        return makeDateTime(m_year, m_month, m_day, m_hour < 0 ? 0 : m_hour, m_minute, m_second,
                            m_msec, m_zone);
    }

private:
    const Token* at(qsizetype k) const { return k < m_t.size() ? &m_t[k] : nullptr; }
    bool isNumber(qsizetype k) const { return at(k) && at(k)->kind == Token::Number; }
    bool isMark(qsizetype k, char16_t c) const { return at(k) && at(k)->isMark(c); }
    bool isDateMark(qsizetype k) const
    {
        return isMark(k, '.') || isMark(k, '/') || isMark(k, '-');
    }

    bool step()
    {
        const Token& t = m_t[m_i];
        switch (t.kind) {
        case Token::Word:
            return word(t);
        case Token::Mark:
            return mark(t);
        case Token::Number:
            return number(t);
        }
        return false;
    }

    bool word(const Token& t)
    {
        const QStringView w(t.lower);
        if (isWeekday(w) || isOneOf(w, kFillerWords)) {
            ++m_i;
            return true;
        }
        if (const std::optional<int> m = monthOf(w)) {
            if (m_month >= 0) return false;
            m_month = *m;
            ++m_i;
            return true;
        }
        if (w == u"am" || w == u"pm") {
            if (m_ampm || m_hour < 0) return false;
            m_ampm = w == u"am" ? 1 : 2;
            ++m_i;
            return true;
        }
        // The "T" between an ISO date and its time.
        if (w == u"t" && isNumber(m_i + 1) && m_day >= 0 && m_hour < 0) {
            ++m_i;
            return true;
        }
        const std::optional<int> offset = lookUp(kZoneAbbreviations, w);
        if (!offset || m_zone) return false;
        ++m_i;
        int minutes = *offset;
        if (minutes == 0 && (isMark(m_i, '+') || isMark(m_i, '-')) && isNumber(m_i + 1)) {
            if (!readOffset(&minutes)) return false;
        }
        m_zone = fixedZone(minutes);
        return m_zone.has_value();
    }

    bool mark(const Token& t)
    {
        const char16_t c = t.mark();
        if (c == ',' || c == '.') {
            ++m_i;
            return true;
        }
        if ((c == '+' || c == '-') && m_hour >= 0 && !m_zone) {
            int minutes = 0;
            if (!readOffset(&minutes)) return false;
            m_zone = fixedZone(minutes);
            return m_zone.has_value();
        }
        return false;
    }

    // At a "+" or "-" followed by hh, hhmm or hh:mm.
    bool readOffset(int* minutes)
    {
        const bool negative = isMark(m_i, '-');
        ++m_i;
        if (!isNumber(m_i)) return false;
        const Token& n = m_t[m_i++];
        int hh = 0;
        int mm = 0;
        if (n.digits() == 4) {
            hh = n.value / 100;
            mm = n.value % 100;
        } else if (n.digits() <= 2) {
            hh = n.value;
            if (isMark(m_i, ':') && isNumber(m_i + 1) && at(m_i + 1)->digits() == 2) {
                mm = at(m_i + 1)->value;
                m_i += 2;
            }
        } else {
            return false;
        }
        if (hh > 14 || mm > 59) return false;
        *minutes = (negative ? -1 : 1) * (hh * 60 + mm);
        return true;
    }

    bool setDate(int year, qsizetype yearDigits, int month, int day)
    {
        if (m_year >= 0 || m_month >= 0 || m_day >= 0) return false;
        if (yearDigits == 2)
            year = expandTwoDigitYear(year);
        else if (yearDigits != 4)
            return false;
        m_year = year;
        m_month = month;
        m_day = day;
        return true;
    }

    bool number(const Token& t)
    {
        // hh:mm[:ss[.fraction]]
        if (isMark(m_i + 1, ':') && isNumber(m_i + 2)) {
            if (m_hour >= 0 || t.digits() > 2 || at(m_i + 2)->digits() != 2) return false;
            m_hour = t.value;
            m_minute = at(m_i + 2)->value;
            m_i += 3;
            if (isMark(m_i, ':') && isNumber(m_i + 1)) {
                if (at(m_i + 1)->digits() != 2) return false;
                m_second = at(m_i + 1)->value;
                m_i += 2;
                if (isMark(m_i, '.') && isNumber(m_i + 1)) {
                    const QStringView fraction = at(m_i + 1)->text;
                    m_msec = fraction.left(3).toString().leftJustified(3, u'0').toInt();
                    m_i += 2;
                }
            }
            return m_hour <= 23 && m_minute <= 59 && m_second <= 60;
        }
        // Three numbers with one mark between them.
        if (isDateMark(m_i + 1) && isNumber(m_i + 2) && isNumber(m_i + 4) && at(m_i + 3) &&
            at(m_i + 3)->isMark(at(m_i + 1)->mark())) {
            const char16_t sep = at(m_i + 1)->mark();
            const Token& b = m_t[m_i + 2];
            const Token& c = m_t[m_i + 4];
            m_i += 5;
            if (t.digits() == 4)
                return b.digits() <= 2 && c.digits() <= 2 && setDate(t.value, 4, b.value, c.value);
            if (t.digits() > 2 || b.digits() > 2) return false;
            if (sep == '.' || t.value > 12) return setDate(c.value, c.digits(), b.value, t.value);
            return setDate(c.value, c.digits(), t.value, b.value);
        }
        // Day, month name, year: "24-Dec-08", "24/Dec/2008".
        if (isDateMark(m_i + 1) && at(m_i + 2) && at(m_i + 2)->kind == Token::Word && at(m_i + 3) &&
            at(m_i + 3)->isMark(at(m_i + 1)->mark()) && isNumber(m_i + 4)) {
            const std::optional<int> m = monthOf(QStringView(at(m_i + 2)->lower));
            if (!m || t.digits() > 2) return false;
            const Token& y = m_t[m_i + 4];
            m_i += 5;
            return setDate(y.value, y.digits(), *m, t.value);
        }
        // An ordinal day: "24th".
        if (at(m_i + 1) && at(m_i + 1)->kind == Token::Word && !at(m_i + 1)->blankBefore &&
            isOneOf(QStringView(at(m_i + 1)->lower), {u"st", u"nd", u"rd", u"th"})) {
            if (m_day >= 0 || t.digits() > 2) return false;
            m_day = t.value;
            m_i += 2;
            return true;
        }
        ++m_i;
        if (t.digits() == 4) {
            if (m_year >= 0) return false;
            m_year = t.value;
            return true;
        }
        if (t.digits() <= 2 && m_day < 0 && t.value >= 1 && t.value <= 31) {
            m_day = t.value;
            return true;
        }
        if (t.digits() == 2 && m_year < 0 && m_day >= 0 && m_month >= 0) {
            m_year = expandTwoDigitYear(t.value);
            return true;
        }
        return false;
    }

    const QList<Token>& m_t;
    qsizetype m_i = 0;
    int m_year = -1, m_month = -1, m_day = -1;
    int m_hour = -1, m_minute = 0, m_second = 0, m_msec = 0;
    int m_ampm = 0; // 1 am, 2 pm
    std::optional<QTimeZone> m_zone;
};

qsizetype countOf(const QString& s, char16_t c)
{
    return s.count(QChar(c));
}

QDateTime readDate(const QString& text)
{
    const qsizetype n = text.size();
    const qsizetype dots = countOf(text, '.');
    const qsizetype colons = countOf(text, ':');
    QString s = text;
    QDateTime result;
    if (dots == 2) {
        if (n == 10)
            result = varno::dateWithString(s, "%d.%m.%Y");
        else if (n == 8)
            result = varno::dateWithString(s, "%d.%m.%y");
        else if (n == 19 && colons == 2)
            result = varno::dateWithString(s, "%d.%m.%Y %H:%M:%S");
    } else if (colons == 2) {
        s.replace(QLatin1String("Mrz"), QLatin1String("Mar"));
        s.replace(QLatin1String("Mai"), QLatin1String("May"));
        s.replace(QLatin1String("Okt"), QLatin1String("Oct"));
        s.replace(QLatin1String("Dez"), QLatin1String("Dec"));
        result = varno::dateWithString(s, kRFC1123);
        if (!result.isValid()) {
            if (countOf(s, '-') == 2)
                result = varno::dateWithString(s, kRFC850);
            else if (countOf(s, '/') == 2)
                result = varno::dateWithString(s, "%d/%m/%Y %H:%M:%S %Z");
            else
                result = varno::dateWithString(s, kAsctime);
        }
    } else if (dots <= 1 && colons > 2 && countOf(s, '-') == 2) {
        result = varno::dateWithString(s, "%Y-%m-%dT%H:%M:%S");
    }
    if (result.isValid()) return result;

    if (countOf(s, '-') == 2) s.replace(u'-', u'/');
    const char16_t last = s.back().unicode();
    if (!(last >= '0' && last <= '9')) s += QLatin1String(" 1 1");
    return varno::dateWithNaturalLanguageString(s);
}

} // namespace

namespace varno {

QDateTime dateWithString(const QString& text, const char* calendarFormat)
{
    if (text.isEmpty()) return QDateTime();
    return parseCalendarFormat(text, calendarFormat, std::nullopt);
}

QDateTime dateWithNaturalLanguageString(const QString& text)
{
    if (text.isEmpty() || text.size() > kLongestNaturalDate) return QDateTime();
    QStringView view(text);
    if (view.endsWith(QLatin1String(" 1 1"))) view.chop(4);
    QList<Token> tokens;
    if (!tokenize(view, &tokens) || tokens.isEmpty()) return QDateTime();
    return NaturalDateReader(tokens).read();
}

QDateTime date(const QString& self)
{
    if (self.isEmpty()) return QDateTime();
    qsizetype cut = self.size();
    for (qsizetype i = 0; i < self.size(); ++i) {
        switch (self.at(i).unicode()) {
        case ';':
        case '[':
        case ']':
        case '{':
        case '}':
        case '(':
        case ')':
            cut = i;
            break;
        default:
            continue;
        }
        break;
    }
    const QString text = stringByTrimmingWhiteSpaces(self.left(cut));
    if (text.isEmpty()) return QDateTime();

    QDateTime result;
    try {
        result = readDate(text);
    } catch (const std::exception& e) {
        platform::logException(QStringLiteral("date"), QStringLiteral("QString"),
                               QString::fromLatin1(typeid(e).name()),
                               QString::fromLocal8Bit(e.what()));
        result = QDateTime();
    }
    if (!result.isValid()) platform::log(QStringLiteral("Unknown date: %1").arg(self));
    return result;
}

QDateTime dateFromHTTPHeaderValue(const QString& self)
{
    if (self.isEmpty()) return QDateTime();
    for (const char* format : {kRFC1123, kRFC850}) {
        const QDateTime d = parseCalendarFormat(self, format, std::nullopt);
        if (d.isValid()) return d;
    }
    return parseCalendarFormat(self, kAsctime, QTimeZone::utc());
}

} // namespace varno
