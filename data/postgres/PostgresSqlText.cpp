/*
 * Scans a statement's bytes once, in the constructor, into a list of tokens that every query
 * method then walks, so the queries only read that list. The helpers above the class find where a
 * quoted run, a nested block comment and a dollar quote end; each returns the text's size when the
 * run is left open. Literals keep no text, so a name inside a string never matches the name
 * queries; words keep their spelling, and quoted names lose their quotes and doubled quotes.
 */
#include "data/postgres/PostgresSqlText.h"

namespace {

bool isBlank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isWordStart(unsigned char c)
{
    // Any byte from 0x80 up counts as a letter, so every byte of a multibyte UTF-8 character joins
    // the word it stands in.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

bool isWordPart(unsigned char c)
{
    // A dollar sign may continue a word but never start one, so a$1 is one word while $1 is a
    // parameter.
    return isWordStart(c) || (c >= '0' && c <= '9') || c == '$';
}

bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// The end of a quoted run that starts at text[i] == quote: a doubled quote
// stands for itself; with backslashEscapes a backslash takes the next byte.
size_t endOfQuoted(std::string_view text, size_t i, char quote, bool backslashEscapes)
{
    ++i;
    while (i < text.size()) {
        const char c = text[i];
        if (backslashEscapes && c == '\\') {
            // When the backslash is the last byte this steps past the end; the loop test then
            // stops and the text's size is returned.
            i += 2;
        } else if (c == quote) {
            // In 'it''s' the two quotes after it are skipped together, and the quote after s
            // closes the run.
            if (i + 1 < text.size() && text[i + 1] == quote)
                i += 2;
            else
                return i + 1;
        } else {
            ++i;
        }
    }
    return text.size();
}

// The end of the comment /* ... */ at text[i], whose inner comments nest.
size_t endOfBlockComment(std::string_view text, size_t i)
{
    int depth = 0;
    while (i < text.size()) {
        if (text.compare(i, 2, "/*") == 0) {
            ++depth;
            i += 2;
        } else if (text.compare(i, 2, "*/") == 0) {
            i += 2;
            if (--depth == 0)
                return i;
        } else {
            ++i;
        }
    }
    return text.size();
}

// The tag of a dollar quote at text[i] == '$' ("$$" or "$name$"), or npos when
// none starts there.
size_t dollarTagLength(std::string_view text, size_t i)
{
    size_t j = i + 1;
    // $$ gives 2 and $tag$ gives 5, while $1, and $a with no closing dollar, give npos.
    if (j < text.size() && isWordStart(static_cast<unsigned char>(text[j]))) {
        while (j < text.size() && isWordPart(static_cast<unsigned char>(text[j])) && text[j] != '$')
            ++j;
    }
    if (j < text.size() && text[j] == '$')
        return j + 1 - i;
    return std::string_view::npos;
}

} // namespace

PostgresSqlText::PostgresSqlText(std::string_view text)
{
    size_t i = 0;
    const size_t n = text.size();
    // at() reads zero past the end, so every look-ahead below stays inside the text.
    auto at = [&](size_t k) { return k < n ? static_cast<unsigned char>(text[k]) : 0; };
    while (i < n) {
        const unsigned char c = at(i);
        if (isBlank(c)) {
            ++i;
        } else if (c == '-' && at(i + 1) == '-') {
            while (i < n && text[i] != '\n')
                ++i;
        } else if (c == '/' && at(i + 1) == '*') {
            i = endOfBlockComment(text, i);
        } else if (c == '\'') {
            i = endOfQuoted(text, i, '\'', false);
            tokens_.push_back({Kind::Literal, {}});
        } else if (c == '"') {
            const size_t end = endOfQuoted(text, i, '"', false);
            // For "a""b" at i = 0 the run ends at 6, so 4 bytes (a""b) are taken and the doubled
            // quote becomes one: a"b. A lone " as the last byte gives end = i + 1 and an empty
            // name.
            QString name = QString::fromUtf8(text.substr(i + 1, end > i + 1 ? end - i - 2 : 0));
            name.replace(QStringLiteral("\"\""), QStringLiteral("\""));
            tokens_.push_back({Kind::QuotedName, name});
            i = end;
        } else if ((c == 'u' || c == 'U') && at(i + 1) == '&' && (at(i + 2) == '\'' || at(i + 2) == '"')) {
            // A Unicode-escaped literal or name: U&'...' or U&"...".
            const char quote = text[i + 2];
            // Starts at the quote after U&, so the whole run is one token; its escapes are not
            // decoded, so such a name holds no text and matches nothing.
            const size_t end = endOfQuoted(text, i + 2, quote, false);
            tokens_.push_back({quote == '\'' ? Kind::Literal : Kind::QuotedName, {}});
            i = end;
        } else if (isWordStart(c)) {
            size_t end = i + 1;
            while (end < n && isWordPart(at(end)))
                ++end;
            const std::string_view word = text.substr(i, end - i);
            // Only a one-letter word directly before a quote is a prefix: E'a\'b' is one literal,
            // while e 'x' is the word e and a separate literal.
            if (at(end) == '\'' && word.size() == 1
                && std::string_view("eEbBxXnN").find(word[0]) != std::string_view::npos) {
                // E'...' takes backslash escapes; B'...', X'...', N'...' do not.
                const bool escapes = word[0] == 'e' || word[0] == 'E';
                i = endOfQuoted(text, end, '\'', escapes);
                tokens_.push_back({Kind::Literal, {}});
            } else {
                tokens_.push_back({Kind::Word, QString::fromUtf8(word)});
                i = end;
            }
        } else if (isDigit(c) || (c == '.' && isDigit(at(i + 1)))) {
            // Digits, letters, dots and underscores run together, so 1.5e10, 0x1F and 1_000 each
            // make one literal, as does .5.
            ++i;
            while (i < n && (isWordPart(at(i)) || at(i) == '.'))
                ++i;
            tokens_.push_back({Kind::Literal, {}});
        } else if (c == '$') {
            const size_t tag = dollarTagLength(text, i);
            if (tag == std::string_view::npos) {
                // A parameter such as $1, or a lone dollar sign.
                ++i;
                while (i < n && isDigit(at(i)))
                    ++i;
                tokens_.push_back({Kind::Literal, {}});
            } else {
                // The body ends at the next copy of the same tag, so $a$ x $b$ y $a$ is one
                // literal; with no closing tag it takes the rest of the text.
                const size_t close = text.find(text.substr(i, tag), i + tag);
                i = close == std::string_view::npos ? n : close + tag;
                tokens_.push_back({Kind::Literal, {}});
            }
        } else if (c == ';') {
            ++i;
            tokens_.push_back({Kind::Semicolon, {}});
        } else {
            ++i;
            // Every other byte is a symbol of its own, so :: and <= become two tokens each.
            tokens_.push_back({Kind::Symbol, QString(QChar(c))});
        }
    }
}

PostgresSqlText::Count PostgresSqlText::statementCount() const
{
    // inStatement tells whether tokens came since the last top-level semicolon; endedOne whether a
    // non-empty statement was closed. For select 1; ; the second semicolon closes an empty one and
    // the count is One; in select 1; select 2 the second select returns Several.
    bool inStatement = false;
    bool endedOne = false;
    int depth = 0; // a semicolon inside brackets ends nothing: the server finds it a syntax error
    for (const Token& t : tokens_) {
        if (t.kind == Kind::Symbol && t.text == QLatin1String("("))
            ++depth;
        else if (t.kind == Kind::Symbol && t.text == QLatin1String(")") && depth > 0)
            --depth;
        if (t.kind == Kind::Semicolon && depth == 0) {
            if (inStatement)
                endedOne = true;
            inStatement = false;
        } else if (endedOne) {
            return Count::Several;
        } else {
            inStatement = true;
        }
    }
    // Text of nothing but comments, blanks and semicolons gives None.
    return inStatement || endedOne ? Count::One : Count::None;
}

QString PostgresSqlText::firstWord() const
{
    for (const Token& t : tokens_) {
        // (( SELECT and ;select both give select; a literal or symbol first gives empty.
        if (t.kind == Kind::Symbol && t.text == QLatin1String("("))
            continue;
        if (t.kind == Kind::Semicolon)
            continue;
        return t.kind == Kind::Word ? t.text.toLower() : QString();
    }
    return {};
}

bool PostgresSqlText::followedByBracket(size_t index) const
{
    return index + 1 < tokens_.size() && tokens_[index + 1].kind == Kind::Symbol
        && tokens_[index + 1].text == QLatin1String("(");
}

QString PostgresSqlText::spellingOf(const QString& name) const
{
    for (const Token& t : tokens_) {
        // The first match is returned as written: for count in SELECT COUNT(*) it returns COUNT.
        if (t.kind == Kind::Word && t.text.compare(name, Qt::CaseInsensitive) == 0)
            return t.text;
    }
    return {};
}

bool PostgresSqlText::isAlias(const QString& name) const
{
    // Starts at 1 because a match needs the token before it to be the word as.
    for (size_t i = 1; i < tokens_.size(); ++i) {
        const Token& before = tokens_[i - 1];
        if (before.kind != Kind::Word || before.text.compare(QLatin1String("as"), Qt::CaseInsensitive) != 0)
            continue;
        const Token& t = tokens_[i];
        if (t.kind == Kind::Word && t.text.compare(name, Qt::CaseInsensitive) == 0)
            return true;
        if (t.kind == Kind::QuotedName && t.text == name)
            return true;
    }
    return false;
}

bool PostgresSqlText::isCalled(const QString& name) const
{
    for (size_t i = 0; i < tokens_.size(); ++i) {
        const Token& t = tokens_[i];
        // A quoted name before a bracket does not count as a call.
        if (t.kind == Kind::Word && t.text.compare(name, Qt::CaseInsensitive) == 0 && followedByBracket(i))
            return true;
    }
    return false;
}

bool PostgresSqlText::isNamed(const QString& name) const
{
    for (size_t i = 0; i < tokens_.size(); ++i) {
        const Token& t = tokens_[i];
        // A word before a bracket is left to isCalled, so a text holding both count(x) and a bare
        // count is true for both queries.
        if (t.kind == Kind::Word && t.text.compare(name, Qt::CaseInsensitive) == 0 && !followedByBracket(i))
            return true;
        if (t.kind == Kind::QuotedName && t.text == name)
            return true;
    }
    return false;
}
