// The tokens of PDF syntax, read from bytes by this program's own rules
// (ISO 32000-1 7.2 and 7.3): one lexer for every reader that must not lean
// on PoDoFo's tokenizer, so that the checks, the lenient reading of damaged
// objects and the strings put in place of PoDoFo's reading agree on where a
// token ends and what a string holds.
#pragma once

#include <podofo/podofo.h>

#include <optional>
#include <string>
#include <string_view>

namespace heslovna::bytes {

struct Token
{
    enum class Kind {
        End,
        DictionaryOpen,  // <<
        DictionaryClose, // >>
        ArrayOpen,
        ArrayClose,
        Name,          // with its slash
        LiteralString, // with its parentheses
        HexString,     // with its angle brackets
        Word,          // numbers, keywords, the R of a reference
        Stray,         // a delimiter that starts nothing: ) > { }
    };
    Kind kind = Kind::End;
    std::string_view text; // the token as it stands in the bytes
    size_t offset = 0;
    // A string's closing delimiter was there. A hex string ends at the
    // first byte that cannot be in one; it is closed only by '>'.
    bool closed = true;

    // A string's text between its delimiters, a name's after its slash.
    std::string_view Inner() const;
    bool IsWord(std::string_view word) const { return kind == Kind::Word && text == word; }
};

class Lexer
{
public:
    explicit Lexer(std::string_view text, size_t at = 0) : m_text(text), m_at(at) {}

    size_t Position() const { return m_at; }
    void MoveTo(size_t at) { m_at = at < m_text.size() ? at : m_text.size(); }
    std::string_view Text() const { return m_text; }

    // Whitespace and comments.
    void SkipBlanks();
    Token Next();
    Token Peek() const;

    // After the word `number`: the rest of "N G R" read, when it follows.
    std::optional<PoDoFo::PdfReference> ReferenceAfter(const Token& number);

private:
    Token LiteralString(size_t start);
    Token HexString(size_t start);

    std::string_view m_text;
    size_t m_at = 0;
};

// Where a literal string ends, fed one byte at a time after its opening
// parenthesis: balanced parentheses nest, a backslash escapes the next byte.
class LiteralStringEnd
{
public:
    // True at the parenthesis that closes the string.
    bool Closes(char c)
    {
        if (m_escaped) {
            m_escaped = false;
        } else if (c == '\\') {
            m_escaped = true;
        } else if (c == '(') {
            ++m_open;
        } else if (c == ')') {
            return m_open-- == 0;
        }
        return false;
    }

private:
    bool m_escaped = false;
    int m_open = 0;
};

// A literal string's bytes (the text between its parentheses): the defined
// escapes and octal codes; a backslash before a line break continues the
// line and before any other byte is dropped, the byte kept; a line break
// (CR, LF or CR LF) reads as LF.
std::string LiteralStringBytes(std::string_view inner);

// A hex string's bytes: digits in pairs, blanks ignored, a last odd digit
// followed by 0.
std::string HexStringBytes(std::string_view inner);

// A name's bytes, its #xx escapes decoded; nothing for a broken escape.
std::optional<std::string> NameBytes(std::string_view name);

// `bytes` as a literal string that any reader, PoDoFo's tokenizer among
// them, reads back as exactly those bytes.
std::string LiteralStringOf(std::string_view bytes);

bool IsInteger(std::string_view word);
bool IsNumber(std::string_view word);

} // namespace heslovna::bytes
