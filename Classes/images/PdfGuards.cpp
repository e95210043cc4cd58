/*
 * Finds out whether the page tree of PDF data loops, and runs work under a time limit. For the
 * tree check, the data is first indexed by object number, plain objects before object streams,
 * because the streams are themselves found among the plain objects. The walk then goes from the
 * catalogue to its /Pages node and on through each node's /Kids, marking nodes as it goes. The
 * time limit is independent of that: work runs on a detached thread, and a process-wide count of
 * abandoned runs tells whether one is still going.
 */
#include "Classes/images/PdfGuards.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <zlib.h>

namespace varno {

namespace {

// What object streams may inflate to, all of them together.
constexpr qint64 kMaxInflatedBytes = qint64(64) << 20;

// The six white-space characters of PDF syntax; the NUL byte is one of them.
bool isWhite(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// A name or number ends at one of these, so "/Kids[" and "/Kids [" read alike.
bool isDelimiter(char c)
{
    return isWhite(c) || c == '/' || c == '[' || c == ']' || c == '<' || c == '>' || c == '(' ||
           c == ')' || c == '{' || c == '}' || c == '%';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether the text from p (up to end) starts with the name, ending there.
bool startsWithName(const char* p, const char* end, const char* name)
{
    const qsizetype length = qsizetype(strlen(name));
    // The length test comes first so that memcmp never reads past end.
    if (end - p < length || memcmp(p, name, size_t(length)) != 0) return false;
    return end - p == length || isDelimiter(p[length]);
}

// A cursor over the text of one object.
class Scanner {
public:
    Scanner(const char* begin, const char* end) : m_p(begin), m_end(end) {}

    // Needed beside peek, which gives '\0' at the end but also for a NUL byte in the text.
    bool atEnd() const { return m_p >= m_end; }
    char peek() const { return m_p < m_end ? *m_p : '\0'; }
    // Stops at the end, so a skip past it leaves an empty rest instead of a pointer outside the
    // text.
    void skip(qsizetype n = 1) { m_p = std::min(m_p + n, m_end); }

    void skipWhiteAndComments()
    {
        while (m_p < m_end) {
            if (isWhite(*m_p)) {
                ++m_p;
            } else if (*m_p == '%') {
                // The line end itself is left to the white-space branch on the next round.
                while (m_p < m_end && *m_p != '\n' && *m_p != '\r')
                    ++m_p;
            } else {
                break;
            }
        }
    }

    // An unsigned integer at the cursor, which moves past it.
    std::optional<qint64> integer()
    {
        skipWhiteAndComments();
        const char* start = m_p;
        qint64 value = 0;
        // At most 12 digits are taken, which keeps value far from overflow. A 13th digit is no
        // delimiter, so the test below rejects the whole number instead of cutting it short.
        while (m_p < m_end && isDigit(*m_p) && m_p - start < 12)
            value = value * 10 + (*m_p++ - '0');
        // Digits must be followed by a delimiter or the end: "12]" gives 12, "12ab" nothing. On
        // failure the cursor goes back to the first digit, but the white space before it stays
        // skipped.
        if (m_p == start || (m_p < m_end && !isDelimiter(*m_p))) {
            m_p = start;
            return std::nullopt;
        }
        return value;
    }

    // "n g R" at the cursor: n.
    std::optional<qint64> reference()
    {
        // Saved before any white space, so a failed attempt leaves the cursor exactly where it
        // was.
        const char* start = m_p;
        const std::optional<qint64> number = integer();
        const std::optional<qint64> generation = number ? integer() : std::nullopt;
        skipWhiteAndComments();
        // The R must stand alone: "3 0 R]" is a reference to 3, "3 0 RG" is not.
        if (generation && peek() == 'R' && (m_p + 1 >= m_end || isDelimiter(m_p[1]))) {
            ++m_p;
            return number;
        }
        m_p = start;
        return std::nullopt;
    }

    const char* position() const { return m_p; }
    const char* end() const { return m_end; }

private:
    const char* m_p;
    const char* m_end;
};

// The position just after the first name in text that is key (such as
// "/Kids"), with "#xx" escapes read as the bytes they stand for; null when
// text has none.
const char* afterKey(const QByteArray& text, const char* key)
{
    const char* d = text.constData();
    const qsizetype n = text.size();
    // The key without its slash, since the loop collects names without theirs.
    const QByteArray wanted(key + 1);
    for (qsizetype at = text.indexOf('/'); at >= 0; at = text.indexOf('/', at + 1)) {
        qsizetype p = at + 1;
        QByteArray name;
        // Collecting stops one byte beyond the wanted length. That is enough to make "/KidsX"
        // differ from "/Kids" without copying long names.
        while (p < n && !isDelimiter(d[p]) && name.size() <= wanted.size()) {
            // An escape needs two hex digits after the "#": "/K#69ds" reads as "/Kids". A "#"
            // without them is kept as an ordinary byte.
            if (d[p] == '#' && p + 2 < n && isxdigit(uchar(d[p + 1])) &&
                isxdigit(uchar(d[p + 2]))) {
                name.append(char(QByteArray(d + p + 1, 2).toInt(nullptr, 16)));
                p += 3;
            } else {
                name.append(d[p++]);
            }
        }
        // The result points into text, so it is good only as long as text is neither changed nor
        // destroyed.
        if (name == wanted && (p >= n || isDelimiter(d[p]))) return d + p;
    }
    return nullptr;
}

// Nothing when the key is missing or its value is no plain integer. For a value "12 0 R" it gives
// 12, so a caller that must tell the two apart also asks referenceAfter.
std::optional<qint64> integerAfter(const QByteArray& text, const char* key)
{
    const char* at = afterKey(text, key);
    if (!at) return std::nullopt;
    Scanner s(at, text.constData() + text.size());
    return s.integer();
}

std::optional<qint64> referenceAfter(const QByteArray& text, const char* key)
{
    const char* at = afterKey(text, key);
    if (!at) return std::nullopt;
    Scanner s(at, text.constData() + text.size());
    s.skipWhiteAndComments();
    return s.reference();
}

// The objects of a PDF: number → text (a stream's dictionary and data).
class PdfObjects {
public:
    explicit PdfObjects(const QByteArray& data) : m_data(data)
    {
        // The order matters: object streams are looked up in m_plain, and their contents are added
        // only for numbers not yet known.
        readPlainObjects();
        readObjectStreams();
    }

    bool has(qint64 number) const
    {
        return m_plain.contains(number) || m_compressed.contains(number);
    }
    // A plain object's text is a view of the data, which outlives this.
    QByteArray text(qint64 number) const
    {
        // Plain definitions are looked up first; an unknown number gives an empty array, so
        // callers that care ask has before.
        const auto plain = m_plain.constFind(number);
        if (plain != m_plain.constEnd())
            return QByteArray::fromRawData(m_data.constData() + plain->first,
                                           plain->second - plain->first);
        return m_compressed.value(number);
    }

    // The catalogue's number: the last /Root of the file.
    std::optional<qint64> root() const
    {
        // Searches backwards and passes over any "/Root" that no reference follows. The check for
        // at > 0 matters because lastIndexOf takes a negative start as counted from the end, which
        // would begin the search anew.
        for (qsizetype at = m_data.lastIndexOf("/Root"); at >= 0;
             at = at > 0 ? m_data.lastIndexOf("/Root", at - 1) : -1) {
            Scanner s(m_data.constData() + at + 5, m_data.constData() + m_data.size());
            s.skipWhiteAndComments();
            if (const std::optional<qint64> number = s.reference()) return number;
        }
        return std::nullopt;
    }

private:
    // "n g obj" … "endobj", in file order, so later definitions replace
    // earlier ones.
    void readPlainObjects()
    {
        const char* d = m_data.constData();
        const qsizetype n = m_data.size();
        for (qsizetype at = m_data.indexOf("obj"); at >= 0; at = m_data.indexOf("obj", at + 3)) {
            // Longer words that merely begin with "obj" are no keyword.
            if (at + 3 < n && !isDelimiter(d[at + 3])) continue;
            // Back over " g " and "n" before the keyword.
            qsizetype p = at;
            // Both helpers move p back and tell whether they moved, so a missing part of the
            // header ends the attempt. For "12 0 obj" with at 5, p goes to 4, 3 and 2, where
            // numberEnd is set, then to 0; the number is 12 and the object's text starts at 8.
            // "endobj" fails at the first step, having no white space before "obj".
            auto backOverWhite = [&] {
                const qsizetype before = p;
                while (p > 0 && isWhite(d[p - 1]))
                    --p;
                return p < before;
            };
            auto backOverDigits = [&] {
                const qsizetype before = p;
                while (p > 0 && isDigit(d[p - 1]))
                    --p;
                return p < before;
            };
            if (!backOverWhite() || !backOverDigits()) continue;
            if (!backOverWhite()) continue;
            const qsizetype numberEnd = p;
            if (!backOverDigits() || (p > 0 && !isDelimiter(d[p - 1]))) continue;
            bool ok = false;
            const qint64 number = m_data.mid(p, numberEnd - p).toLongLong(&ok);
            if (!ok) continue;
            const qsizetype start = at + 3;
            qsizetype end = m_data.indexOf("endobj", start);
            // An object without "endobj" runs to the end of the data.
            if (end < 0) end = n;
            m_plain.insert(number, {start, end});
            // Goes to the "obj" within "endobj", and the loop's own step of 3 then passes it. Text
            // inside an object is thereby not searched for headers.
            if (end < n) at = end + 3; // "endobj" holds no object header
        }
    }

    // Objects kept in Flate-compressed object streams, where no plain
    // definition names them.
    void readObjectStreams()
    {
        const QList<qint64> numbers = m_plain.keys();
        for (qint64 number : numbers) {
            const QByteArray text = this->text(number);
            const char* type = afterKey(text, "/Type");
            if (!type) continue;
            Scanner s(type, text.constData() + text.size());
            s.skipWhiteAndComments();
            if (!startsWithName(s.position(), s.end(), "/ObjStm")) continue;
            const QByteArray inflated = streamData(text);
            // Null means the stream could not be read; an empty but valid stream is not null.
            if (inflated.isNull()) continue;
            const std::optional<qint64> count = integerAfter(text, "/N");
            const std::optional<qint64> first = integerAfter(text, "/First");
            if (!count || !first || *first > inflated.size()) continue;
            // The header ends at /First, so reading number pairs cannot run on into the objects
            // themselves.
            Scanner header(inflated.constData(), inflated.constData() + *first);
            QList<std::pair<qint64, qint64>> entries;
            for (qint64 i = 0; i < *count; ++i) {
                const std::optional<qint64> object = header.integer();
                const std::optional<qint64> offset = object ? header.integer() : std::nullopt;
                // A /N larger than the pairs present ends here, so a huge count costs nothing.
                if (!offset) break;
                // Offsets count from /First. With /First 10 and the header "7 0 8 25", object 7
                // starts at 10 and object 8 at 35, so object 7 takes the 25 bytes between; the
                // last object runs to the end of the data.
                entries.append({*object, *first + *offset});
            }
            for (qsizetype i = 0; i < entries.size(); ++i) {
                const qint64 start = entries[i].second;
                const qint64 end = i + 1 < entries.size() ? entries[i + 1].second : inflated.size();
                // Offsets that run backwards or past the data end the stream's reading; the
                // objects taken before that stay.
                if (start > end || end > inflated.size()) break;
                if (!has(entries[i].first))
                    m_compressed.insert(entries[i].first, inflated.mid(start, end - start));
            }
        }
    }

    // The inflated data of a stream object filtered by FlateDecode alone and
    // without predictor; null otherwise, or past the bound.
    QByteArray streamData(const QByteArray& text)
    {
        const qsizetype keyword = text.indexOf("stream");
        if (keyword < 0) return QByteArray();
        const QByteArray dictionary = text.left(keyword);
        const char* filter = afterKey(dictionary, "/Filter");
        if (!filter || afterKey(dictionary, "/DecodeParms")) return QByteArray();
        Scanner s(filter, dictionary.constData() + dictionary.size());
        s.skipWhiteAndComments();
        // The filter may be a bare name or an array holding just that one name.
        const bool array = s.peek() == '[';
        if (array) {
            s.skip();
            s.skipWhiteAndComments();
        }
        if (!startsWithName(s.position(), s.end(), "/FlateDecode")) return QByteArray();
        // The length of "/FlateDecode".
        s.skip(12);
        s.skipWhiteAndComments();
        if (array && s.peek() != ']') return QByteArray(); // a second filter
        qsizetype start = keyword + 6;
        // The line end after the keyword, CR LF or either alone, is not part of the data.
        if (start < text.size() && text.at(start) == '\r') ++start;
        if (start < text.size() && text.at(start) == '\n') ++start;
        qsizetype end = text.lastIndexOf("endstream");
        if (end < start) end = text.size();
        const std::optional<qint64> length = integerAfter(dictionary, "/Length");
        // /Length is used only when it is a direct number that fits within the text. If it is a
        // reference or too large, the data ends at the last "endstream", or at the end of the text
        // when there is none.
        if (length && !referenceAfter(dictionary, "/Length") && start + *length <= text.size())
            end = start + *length;
        return inflate(text.constData() + start, end - start);
    }

    // Inflates in chunks of 64 KB and checks the bound after each, so a small stream that grows
    // enormously is stopped early. Null on damaged data or past the bound; data merely cut short
    // gives what could be inflated.
    QByteArray inflate(const char* bytes, qsizetype length)
    {
        z_stream z{};
        if (inflateInit(&z) != Z_OK) return QByteArray();
        QByteArray out;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
        z.avail_in = uInt(std::min<qsizetype>(length, qsizetype(UINT32_MAX)));
        char chunk[65536];
        int rc = Z_OK;
        while (rc == Z_OK) {
            z.next_out = reinterpret_cast<Bytef*>(chunk);
            z.avail_out = sizeof chunk;
            rc = ::inflate(&z, Z_NO_FLUSH);
            const qsizetype produced = qsizetype(sizeof chunk - z.avail_out);
            // Counted over all streams and never reset: once the bound is passed, every later
            // stream gives null too.
            m_inflated += produced;
            if (m_inflated > kMaxInflatedBytes) {
                inflateEnd(&z);
                return QByteArray();
            }
            out.append(chunk, produced);
            if (rc == Z_BUF_ERROR && z.avail_in == 0) break; // truncated: keep what came
        }
        inflateEnd(&z);
        if (rc != Z_STREAM_END && rc != Z_BUF_ERROR && rc != Z_OK) return QByteArray();
        // Makes an empty result differ from the null that stands for failure.
        if (out.isNull()) out = QByteArray("");
        return out;
    }

    // A reference, not a copy: the data must live and stay unchanged as long as this object, since
    // m_plain holds positions in it.
    const QByteArray& m_data;
    QHash<qint64, std::pair<qsizetype, qsizetype>> m_plain; // start, end in the data
    QHash<qint64, QByteArray> m_compressed;
    qint64 m_inflated = 0;
};

// The kids of a page-tree node: the references in its /Kids array, which
// may itself be an object of its own.
std::optional<QList<qint64>> kidsOf(const PdfObjects& objects, const QByteArray& node)
{
    QList<qint64> kids;
    const char* at = afterKey(node, "/Kids");
    // A node without /Kids is a leaf, an empty list; nullopt is kept for kids that are there but
    // cannot be read.
    if (!at) return kids;
    Scanner s(at, node.constData() + node.size());
    s.skipWhiteAndComments();
    QByteArray array;
    if (s.peek() != '[') {
        const std::optional<qint64> indirect = s.reference();
        if (!indirect || !objects.has(*indirect)) return std::nullopt;
        // Kept in a variable of the function because the scanner only points into it.
        array = objects.text(*indirect);
        s = Scanner(array.constData(), array.constData() + array.size());
        s.skipWhiteAndComments();
        if (s.peek() != '[') return std::nullopt;
    }
    s.skip();
    while (true) {
        s.skipWhiteAndComments();
        // An array that lacks its closing bracket is accepted up to the end of the text.
        if (s.atEnd() || s.peek() == ']') break;
        const std::optional<qint64> kid = s.reference();
        if (!kid) return std::nullopt;
        kids.append(*kid);
    }
    return kids;
}

// Runs that were given up and have not finished. Each run has its own mutex, so the count shared
// between them has to be atomic.
std::atomic<int> g_abandoned{0};

} // namespace

PdfPageTree checkPdfPageTree(const QByteArray& data)
{
    const PdfObjects objects(data);
    const std::optional<qint64> root = objects.root();
    if (!root || !objects.has(*root)) return PdfPageTree::Unread;
    const std::optional<qint64> pages = referenceAfter(objects.text(*root), "/Pages");
    if (!pages) return PdfPageTree::Unread;

    // Depth first; a node met again while it is still being walked is its
    // own descendant.
    enum class Mark { Walking, Done };
    // A node without a mark has not been met. Suppose 2 has the kids 3 and 4: if 3 lists 2, then 2
    // is still Walking, a loop; if 4 lists 3, then 3 is Done and is passed over.
    QHash<qint64, Mark> marks;
    struct Step {
        qint64 node;
        QList<qint64> kids;
        qsizetype next;
    };
    // The nodes from the root to the current one, kept here instead of by recursion so that a very
    // deep tree cannot exhaust the call stack.
    QList<Step> path;
    // Cleared by a missing node or unreadable kids, but the walk goes on: a loop found elsewhere
    // still decides the result.
    bool complete = true;
    auto enter = [&](qint64 node) {
        if (!objects.has(node)) {
            complete = false;
            marks.insert(node, Mark::Done);
            return;
        }
        const std::optional<QList<qint64>> kids = kidsOf(objects, objects.text(node));
        if (!kids) complete = false;
        marks.insert(node, Mark::Walking);
        path.append(Step{node, kids.value_or(QList<qint64>()), 0});
    };
    enter(*pages);
    while (!path.isEmpty()) {
        Step& step = path.last();
        if (step.next >= step.kids.size()) {
            marks.insert(step.node, Mark::Done);
            path.removeLast();
            continue;
        }
        // Copied and counted before enter, which may move the elements of path; step must not be
        // used after that call.
        const qint64 kid = step.kids.at(step.next++);
        const auto mark = marks.constFind(kid);
        if (mark != marks.constEnd()) {
            if (mark.value() == Mark::Walking) return PdfPageTree::Loop;
            continue; // shared below two parents: walked already
        }
        enter(kid);
    }
    return complete ? PdfPageTree::Sound : PdfPageTree::Unread;
}

bool runPdfWorkWithin(double seconds, std::function<void()> work)
{
    struct State {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        bool abandoned = false;
    };
    // Owned by both threads, so it outlives whichever finishes first; an abandoned run still needs
    // it after this function has returned.
    auto state = std::make_shared<State>();
    std::thread([state, work = std::move(work)]() mutable {
        work();
        // What the work holds goes before the caller is told: the caller's
        // copies are then the last, and nothing dies on this thread while
        // the caller, or the program, winds down.
        work = nullptr;
        std::lock_guard<std::mutex> lock(state->mutex);
        state->done = true;
        // Done and abandoned are set under one mutex: either the caller sees done in time, or this
        // thread sees abandoned and takes back the count. The count therefore cannot drop before
        // it was raised.
        if (state->abandoned) --g_abandoned;
        state->finished.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(state->mutex);
    const auto limit = std::chrono::duration<double>(std::max(0.0, seconds));
    // The condition is tested before waiting and again at the limit, so work that finishes just in
    // time counts as finished. A negative limit is taken as zero.
    if (state->finished.wait_for(lock, limit, [&] { return state->done; })) return true;
    state->abandoned = true;
    ++g_abandoned;
    return false;
}

bool isPdfLibraryStuck()
{
    return g_abandoned.load() > 0;
}

} // namespace varno
