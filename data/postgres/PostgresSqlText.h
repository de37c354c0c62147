#pragma once

#include <QString>

#include <string_view>
#include <vector>

// A statement's text as the database server's lexer splits it: words,
// quoted names, literals and symbols, with comments and blanks dropped. Quotes
// follow the rules of a server with standard_conforming_strings on: a backslash
// is an ordinary character in '...', an escape only in E'...'; $tag$...$tag$
// quotes anything; /* comments */ nest. Used to check that a command is exactly
// one statement before anything is sent, and to name the result's columns.
class PostgresSqlText {
public:
    // Splits utf8. Text left open at its end (a quote or comment) ends the last
    // token; the server reports it when the statement is prepared.
    explicit PostgresSqlText(std::string_view utf8);

    // How many statements the text holds, apart from empty ones between
    // semicolons. A semicolon inside brackets ends none: the server refuses
    // such a text as a syntax error.
    enum class Count { None, One, Several };
    Count statementCount() const;

    // The first word of the statement in small letters ("select", "with", ...),
    // after any opening brackets; empty when it starts otherwise.
    QString firstWord() const;

    // The spelling of the first unquoted word that equals name without regard
    // to case; empty when there is none.
    QString spellingOf(const QString& name) const;

    // Whether name follows an AS: an unquoted word equal to it without regard
    // to case, or a quoted name equal to it exactly.
    bool isAlias(const QString& name) const;

    // Whether an unquoted word equal to name without regard to case stands
    // directly before an opening bracket: a function such as count(...).
    bool isCalled(const QString& name) const;

    // Whether an unquoted word equal to name without regard to case stands
    // anywhere else, or a quoted name equals it exactly: a column or an alias.
    bool isNamed(const QString& name) const;

private:
    enum class Kind { Word, QuotedName, Literal, Symbol, Semicolon };
    struct Token {
        Kind kind;
        QString text; // a word as spelled, a quoted name without its quotes, a symbol; empty for literals
    };

    bool followedByBracket(size_t index) const;

    std::vector<Token> tokens_;
};
