/*
 * Turns a search query into a tree of terms saying which words, phrases, choices and exclusions a
 * text must satisfy. The constructor normalizes the query, cuts it into lexemes, parses these by
 * recursive descent and then checks the tree; the first step that fails leaves its message in
 * m_error. Two factories skip the query syntax and build a word or phrase straight from given
 * words or plain text. An All without children is the shared sign for "nothing to look for",
 * passed up from the word splitter to the parser. Matching a folded word against a wildcard
 * pattern stands apart from the tree.
 */
#include "frameworks/kernel/QueryTerms.h"

#include "frameworks/kernel/Tokenizer.h"

#include <QtCore/QSet>

namespace kernel {

namespace {

using Kind = QueryTerms::Kind;
using Term = QueryTerms::Term;

bool isWildcard(QChar c)
{
    return c == u'*' || c == u'?';
}

// Characters that end a bare chunk of the query.
bool isDelimiter(QChar c)
{
    // Each character listed here needs its own branch in Lexer::run ahead of the chunk code.
    // Without one, the chunk would be empty and the loop would never advance.
    return c.isSpace() || c == u'"' || c == u'(' || c == u')' || c == u'|' || c == u'&';
}

// The parser reads text only for Chunk and Quoted; for the operators the type alone counts.
struct Lexeme {
    enum Type { Chunk, Quoted, Open, Close, And, Or, Not, End } type = End;
    QString text;
};

// Cuts the query from left to right and closes the list with End, so the parser can look ahead
// without testing for the end of the vector. It keeps a reference to the text, so that string must
// outlive the lexer.
class Lexer {
public:
    explicit Lexer(const QString& text) : m_text(text) {}

    // NO for an unbalanced quote.
    bool run(std::vector<Lexeme>& out, QString* error)
    {
        qsizetype i = 0;
        const qsizetype n = m_text.size();
        // A "-" excludes when it opens a chunk, that is after a space, an
        // opening parenthesis, an operator or at the start.
        bool atStart = true;
        while (i < n) {
            const QChar c = m_text[i];
            if (c.isSpace()) {
                ++i;
                atStart = true;
                continue;
            }
            if (c == u'"') {
                const qsizetype close = m_text.indexOf(u'"', i + 1);
                if (close < 0) {
                    *error = QStringLiteral("a quote is not closed");
                    return false;
                }
                out.push_back({Lexeme::Quoted, m_text.mid(i + 1, close - i - 1)});
                i = close + 1;
                atStart = false;
                continue;
            }
            if (c == u'(' || c == u')' || c == u'|' || c == u'&') {
                out.push_back({c == u'('   ? Lexeme::Open
                               : c == u')' ? Lexeme::Close
                               : c == u'|' ? Lexeme::Or
                                           : Lexeme::And,
                               QString(c)});
                ++i;
                atStart = c != u')';
                continue;
            }
            // A hyphen inside a chunk such as "a-b" never gets here, since the chunk loop below
            // takes it along. A lone "-" or the start of "--x" is kept as an ordinary chunk, while
            // a hyphen right before a quote or "(" excludes the whole phrase or group.
            if (c == u'-' && atStart && i + 1 < n && !m_text[i + 1].isSpace() &&
                m_text[i + 1] != u'-' && m_text[i + 1] != u')' && m_text[i + 1] != u'|' &&
                m_text[i + 1] != u'&') {
                out.push_back({Lexeme::Not, QStringLiteral("-")});
                ++i;
                atStart = true;
                continue;
            }
            qsizetype end = i;
            while (end < n && !isDelimiter(m_text[end]))
                ++end;
            const QString chunk = m_text.mid(i, end - i);
            // Only the capital spellings outside quotes are operators; "and" is a word to look
            // for.
            if (chunk == QLatin1String("AND"))
                out.push_back({Lexeme::And, chunk});
            else if (chunk == QLatin1String("OR"))
                out.push_back({Lexeme::Or, chunk});
            else if (chunk == QLatin1String("NOT"))
                out.push_back({Lexeme::Not, chunk});
            else
                out.push_back({Lexeme::Chunk, chunk});
            atStart = out.back().type != Lexeme::Chunk;
            i = end;
        }
        out.push_back({Lexeme::End, QString()});
        return true;
    }

private:
    const QString& m_text;
};

// Expects text that is already one word. The prefix is the literal start of the folded form up to
// the first wildcard: folded "al?ha*" gives "al", "*ha" gives an empty prefix, and a word without
// wildcards is its own prefix.
Term makeWord(const QString& text, bool wildcards)
{
    Term word;
    word.kind = Kind::Word;
    word.text = text;
    word.folded = Tokenizer::fold(text);
    word.wildcard = false;
    if (wildcards)
        for (QChar c : std::as_const(word.folded))
            if (isWildcard(c)) word.wildcard = true;
    if (word.wildcard) {
        qsizetype k = 0;
        while (k < word.folded.size() && !isWildcard(word.folded[k]))
            ++k;
        word.prefix = word.folded.left(k);
    } else {
        word.prefix = word.folded;
    }
    return word;
}

// The words of a chunk as the tokenizer splits text: wildcards stand in
// for letters while the chunk is split, so that "alp*" stays one word. With
// joined, the chunk's words as earlier tokenizers kept them, each run joined
// by single full stops and at signs ("github.com") as one word; empty when
// the chunk holds no such run.
QList<Term> wordsOfChunk(const QString& chunk, bool wildcards, QList<Term>* joined = nullptr)
{
    // Each wildcard is replaced by exactly one code unit, so positions found in probe also hold in
    // chunk, from which the words are cut with their wildcards intact.
    QString probe = chunk;
    if (wildcards)
        for (QChar& c : probe)
            if (isWildcard(c)) c = u'x';
    QList<Term> out;
    QList<TokenSpan> spans;
    Tokenizer::tokenizeSpans(probe, std::nullopt, spans);
    // Runs of words with a single full stop or at sign between them.
    QList<std::pair<qsizetype, qsizetype>> runs;
    // linked tells that the span just passed was a lone "." or "@". With "a.b c" split into three
    // words, the runs are 0 to 3 and 4 to 5, so joined gets "a.b" and "c"; with "a b" anyRun stays
    // false and joined stays empty.
    bool linked = false, anyRun = false;
    for (const TokenSpan& span : std::as_const(spans)) {
        if (!span.isWord) {
            linked = span.length == 1 &&
                     (chunk[span.position] == u'.' || chunk[span.position] == u'@');
            continue;
        }
        const qsizetype end = span.position + span.length;
        if (linked && !runs.isEmpty()) {
            runs.last().second = end;
            anyRun = true;
        } else {
            runs.append({span.position, end});
        }
        linked = false;
        const QString text = chunk.mid(span.position, span.length);
        bool literal = !wildcards;
        for (QChar c : text)
            if (!isWildcard(c)) literal = true;
        if (!literal) continue; // a word of wildcards alone looks for nothing
        out.append(makeWord(text, wildcards));
    }
    if (joined) {
        joined->clear();
        if (anyRun)
            for (const auto& [from, to] : std::as_const(runs))
                joined->append(makeWord(chunk.mid(from, to - from), wildcards));
    }
    return out;
}

// A chunk of one word is that word; of several, the phrase of them; of
// none, nothing (kind All without children).
Term termOfWords(QList<Term> words)
{
    if (words.size() == 1) return words.front();
    Term term;
    term.kind = words.isEmpty() ? Kind::All : Kind::Phrase;
    for (Term& word : words)
        term.children.push_back(std::move(word));
    return term;
}

// The term of a chunk or quoted text: a phrase holding words joined by full
// stops or at signs also finds them as earlier tokenizers kept them.
Term termOfChunk(const QString& chunk, bool wildcards)
{
    // For "see github.com" split into three words, the term is their phrase and its joined form is
    // the phrase of "see" and "github.com".
    QList<Term> joined;
    Term term = termOfWords(wordsOfChunk(chunk, wildcards, &joined));
    if (term.kind == Kind::Phrase && !joined.isEmpty())
        term.joined.push_back(termOfWords(std::move(joined)));
    return term;
}

bool isNothing(const Term& term)
{
    return term.kind == Kind::All && term.children.empty();
}

// Each grammar level has its method: parseAll calls parseAny, that calls parseUnary, and
// parsePrimary returns to parseAll for parentheses. OR therefore binds tighter than AND: "a b OR
// c" is (AND a (OR b c)).
class Parser {
public:
    Parser(const std::vector<Lexeme>& tokens, QString* error) : m_tokens(tokens), m_error(error) {}

    bool parse(Term* root)
    {
        if (!parseAll(root)) return false;
        if (peek().type != Lexeme::End) return fail(QStringLiteral("a parenthesis is not open"));
        return true;
    }

private:
    // Neither peek nor take checks bounds. Once End has been taken, parsing must fail without
    // another peek, as parsePrimary does for "(a".
    const Lexeme& peek() const { return m_tokens[m_pos]; }
    const Lexeme& take() { return m_tokens[m_pos++]; }
    // Returns false in every case, so callers can return its result directly. The first message
    // wins, which needs m_error to be empty at the start.
    bool fail(const QString& error)
    {
        if (m_error->isEmpty()) *m_error = error;
        return false;
    }

    static bool startsOperand(Lexeme::Type type)
    {
        return type == Lexeme::Chunk || type == Lexeme::Quoted || type == Lexeme::Open ||
               type == Lexeme::Not;
    }

    // andExpr := orExpr (("AND" | "&")? orExpr)*
    bool parseAll(Term* out)
    {
        // A lone operand is handed up without the All around it, so "(a)" is just the word a. A
        // lone Not keeps its All, because checkTree accepts a Not nowhere else.
        Term all;
        all.kind = Kind::All;
        for (;;) {
            const Lexeme::Type type = peek().type;
            if (type == Lexeme::And) {
                take();
                if (!startsOperand(peek().type))
                    return fail(QStringLiteral("AND has no term behind it"));
                if (all.children.empty()) return fail(QStringLiteral("AND has no term before it"));
                continue;
            }
            if (!startsOperand(type)) break;
            Term operand;
            if (!parseAny(&operand)) return false;
            // "b (-a)" is b AND NOT a: a group of AND operands joins this one.
            if (operand.kind == Kind::All)
                for (Term& child : operand.children)
                    all.children.push_back(std::move(child));
            else
                all.children.push_back(std::move(operand));
        }
        // parseAny consumes each OR that follows an operand, so one found here stands at the start
        // of the query or of a parenthesis.
        if (peek().type == Lexeme::Or) return fail(QStringLiteral("OR has no term before it"));
        *out = all.children.size() == 1 && all.children.front().kind != Kind::Not
                   ? std::move(all.children.front())
                   : std::move(all);
        return true;
    }

    // orExpr := unary (("OR" | "|") unary)*
    bool parseAny(Term* out)
    {
        Term first;
        if (!parseUnary(&first)) return false;
        if (peek().type != Lexeme::Or) {
            *out = std::move(first);
            return true;
        }
        Term any;
        any.kind = Kind::Any;
        if (!isNothing(first)) any.children.push_back(std::move(first));
        while (peek().type == Lexeme::Or) {
            take();
            if (!startsOperand(peek().type))
                return fail(QStringLiteral("OR has no term behind it"));
            Term next;
            if (!parseUnary(&next)) return false;
            if (!isNothing(next)) any.children.push_back(std::move(next));
        }
        // Catches "-a OR b". In "(-a) OR b" the choice is an All and passes here; checkTree
        // rejects it later.
        for (const Term& operand : any.children)
            if (operand.kind == Kind::Not)
                return fail(QStringLiteral("an excluded term cannot be one of several choices"));
        // Choices without words were left out above, so one or none may remain, and an Any is kept
        // only for two or more.
        if (any.children.size() == 1)
            *out = std::move(any.children.front());
        else if (any.children.empty())
            *out = Term{Kind::All, {}, {}, {}, false, {}, {}};
        else
            *out = std::move(any);
        return true;
    }

    // unary := ("NOT" | "-") unary | primary
    bool parseUnary(Term* out)
    {
        if (peek().type == Lexeme::Not) {
            take();
            // startsOperand accepts a Not, so the second test is needed to refuse "NOT NOT a" and
            // "NOT -a".
            if (!startsOperand(peek().type) || peek().type == Lexeme::Not)
                return fail(QStringLiteral("NOT has no term behind it"));
            Term operand;
            if (!parseUnary(&operand)) return false;
            // Excluding nothing is nothing: no Not is built, and the operand drops out of its
            // group.
            if (isNothing(operand)) {
                *out = std::move(operand);
                return true;
            }
            Term negation;
            negation.kind = Kind::Not;
            negation.children.push_back(std::move(operand));
            *out = std::move(negation);
            return true;
        }
        return parsePrimary(out);
    }

    // primary := chunk | "quoted words" | "(" andExpr ")"
    bool parsePrimary(Term* out)
    {
        const Lexeme& token = take();
        switch (token.type) {
        // Wildcards work inside quotes too, so a quoted "alp* beta" is a phrase whose first word
        // is a pattern.
        case Lexeme::Chunk:
        case Lexeme::Quoted:
            *out = termOfChunk(token.text, true);
            return true;
        case Lexeme::Open: {
            if (peek().type == Lexeme::Close) return fail(QStringLiteral("empty parentheses"));
            if (!parseAll(out)) return false;
            if (take().type != Lexeme::Close)
                return fail(QStringLiteral("a parenthesis is not closed"));
            return true;
        }
        default:
            return fail(QStringLiteral("a term is missing"));
        }
    }

    const std::vector<Lexeme>& m_tokens;
    QString* m_error;
    size_t m_pos = 0;
};

// Every All must look for something beside what it excludes, and a Not
// stands only in an All.
bool checkTree(const Term& term, bool inAll, QString* error)
{
    // inAll says whether the direct parent is an All. The child of a Not gets false, and "-(-a)"
    // fails because its inner All holds only a Not.
    switch (term.kind) {
    case Kind::Word:
        return true;
    case Kind::Phrase:
        return !term.children.empty();
    case Kind::Not:
        if (!inAll) {
            *error = QStringLiteral("an excluded term needs a term to look for beside it");
            return false;
        }
        return checkTree(term.children.front(), false, error);
    case Kind::All: {
        bool positive = false;
        for (const Term& child : term.children) {
            if (child.kind != Kind::Not) positive = true;
            if (!checkTree(child, true, error)) return false;
        }
        if (!positive) {
            *error = term.children.empty()
                         ? QStringLiteral("there is no word to look for")
                         : QStringLiteral("an excluded term needs a term to look for "
                                          "beside it");
            return false;
        }
        return true;
    }
    case Kind::Any:
        for (const Term& child : term.children)
            if (!checkTree(child, false, error)) return false;
        return !term.children.empty();
    }
    return false;
}

// Walks the tree in order, into phrases but not below a Not. Duplicates are judged by the text as
// written, not the folded form, so "Alpha" and "alpha" are both listed.
void collectPositive(const Term& term, QStringList& out, QSet<QString>& seen)
{
    switch (term.kind) {
    case Kind::Word:
        if (!seen.contains(term.text)) {
            seen.insert(term.text);
            out.append(term.text);
        }
        return;
    case Kind::Not:
        return;
    default:
        for (const Term& child : term.children)
            collectPositive(child, out, seen);
    }
}

// Writes the tree in prefix form: the query "alpha -beta*" becomes (AND alpha (NOT beta*)). Joined
// forms of a phrase are not shown.
void describe(const Term& term, QString& out)
{
    switch (term.kind) {
    case Kind::Word:
        out += term.text;
        return;
    case Kind::Phrase:
        out += u'"';
        for (size_t i = 0; i < term.children.size(); ++i) {
            if (i) out += u' ';
            out += term.children[i].text;
        }
        out += u'"';
        return;
    case Kind::All:
    case Kind::Any:
    case Kind::Not:
        out += term.kind == Kind::All   ? QStringLiteral("(AND")
               : term.kind == Kind::Any ? QStringLiteral("(OR")
                                        : QStringLiteral("(NOT");
        for (const Term& child : term.children) {
            out += u' ';
            describe(child, out);
        }
        out += u')';
        return;
    }
}

} // namespace

QueryTerms::QueryTerms(const QString& term)
{
    // Composing first makes a letter typed as base plus combining mark equal to its
    // single-character form; both factories do the same.
    const QString text = term.normalized(QString::NormalizationForm_C);
    std::vector<Lexeme> tokens;
    Lexer lexer(text);
    if (!lexer.run(tokens, &m_error)) return;
    Parser parser(tokens, &m_error);
    if (!parser.parse(&m_root)) return;
    if (!checkTree(m_root, false, &m_error)) return;
    // Set only after the last check. A rejected query may still hold a tree in m_root, which is
    // why the accessors test m_valid first.
    m_valid = true;
}

// Takes each string as one finished word without running the tokenizer, so "github.com" stays a
// single term and "*" is literal. Empty strings are skipped.
QueryTerms QueryTerms::phraseWithWords(const QStringList& words)
{
    QueryTerms query;
    QList<Term> terms;
    for (const QString& word : words) {
        const QString text = word.normalized(QString::NormalizationForm_C);
        if (!text.isEmpty()) terms.append(makeWord(text, false));
    }
    // Passed as a copy, because terms is tested for emptiness right after.
    query.m_root = termOfWords(terms);
    query.m_valid = !terms.isEmpty();
    if (!query.m_valid) query.m_error = QStringLiteral("there is no word to look for");
    return query;
}

// Treats the whole text as one chunk: AND, quotes, parentheses and hyphens are no syntax here, and
// the tokenizer decides what the words are.
QueryTerms QueryTerms::phraseOfText(const QString& text)
{
    QueryTerms query;
    query.m_root = termOfChunk(text.normalized(QString::NormalizationForm_C), false);
    query.m_valid = !isNothing(query.m_root);
    if (!query.m_valid) query.m_error = QStringLiteral("there is no word to look for");
    return query;
}

QStringList QueryTerms::plusWildcards() const
{
    QStringList out;
    if (!m_valid) return out;
    QSet<QString> seen;
    collectPositive(m_root, out, seen);
    return out;
}

QString QueryTerms::description() const
{
    QString out;
    if (m_valid) describe(m_root, out);
    return out;
}

// The lexer reads the result as one Quoted lexeme, so operators and parentheses in the text have
// no effect. Each replaced character becomes one space.
QString QueryTerms::quotedTerm(const QString& text)
{
    // Inside quotes only a quote ends the phrase; wildcards are no word
    // characters of a text, so as spaces they leave the same words.
    QString inner = text;
    for (QChar& c : inner)
        if (c == u'"' || isWildcard(c)) c = u' ';
    return u'"' + inner + u'"';
}

// The pattern must cover the whole text: "*" stands for any run, even an empty one, and "?" for
// one character. Other code units are compared exactly, so both sides must be folded alike
// beforehand.
bool QueryTerms::matchesPattern(QStringView pattern, QStringView folded)
{
    // Iterative matching with one point to return to after a "*".
    qsizetype p = 0, s = 0, starP = -1, starS = -1;
    // A surrogate pair is one character, so "?" and a growing "*" step over both halves together.
    auto unitLength = [](QStringView text, qsizetype at) -> qsizetype {
        return at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate()
                   ? 2
                   : 1;
    };
    while (s < folded.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = ++p;
            starS = s;
            continue;
        }
        if (p < pattern.size() && pattern[p] == u'?') {
            s += unitLength(folded, s);
            ++p;
            continue;
        }
        if (p < pattern.size() && pattern[p] == folded[s]) {
            ++p;
            ++s;
            continue;
        }
        // On a mismatch the latest "*" swallows one more character and matching resumes behind it.
        // For "a*bc" on "abbc", the "*" first takes nothing, "c" fails against the second "b",
        // then the "*" takes the first "b" and the rest fits. Earlier stars need no retry, since
        // the latest can absorb whatever they would.
        if (starP < 0) return false;
        starS += unitLength(folded, starS);
        s = starS;
        p = starP;
    }
    // The text is used up, so only stars may remain: "ab*" matches "ab", while "ab?" does not.
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

} // namespace kernel
