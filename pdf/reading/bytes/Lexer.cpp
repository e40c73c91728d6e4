/*
 * Splits PDF text into tokens and turns the inner text of strings and names into the bytes it
 * stands for. A Lexer keeps one cursor: Next skips blanks, chooses the kind of token from its
 * first one or two bytes and leaves the cursor just past it, while Peek does the same on a copy.
 * Tokens are views into the lexed text, so that text must outlive them. Token::Inner strips the
 * delimiters, which the functions that decode strings do not expect to see.
 */
#include "Lexer.h"

#include "ObjectSyntax.h"

namespace heslovna::bytes {

namespace {

bool IsRegular(char c)
{
    return !IsDelimiterOrWhitespace(c);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::string_view Token::Inner() const
{
    switch (kind) {
    case Kind::Name:
        return text.substr(1);
    case Kind::LiteralString:
    case Kind::HexString:
        // An unclosed string has only its opening delimiter to strip: "(ab" and "(ab)" both give
        // "ab".
        return text.substr(1, text.size() - (closed ? 2 : 1));
    default:
        return text;
    }
}

void Lexer::SkipBlanks()
{
    while (m_at < m_text.size()) {
        // The comment stops before its line break, which the next pass skips as whitespace.
        if (m_text[m_at] == '%') {
            while (m_at < m_text.size() && m_text[m_at] != '\r' && m_text[m_at] != '\n')
                ++m_at;
        } else if (IsWhitespace(m_text[m_at])) {
            ++m_at;
        } else {
            return;
        }
    }
}

Token Lexer::Next()
{
    SkipBlanks();
    const size_t start = m_at;
    const auto token = [&](Token::Kind kind, size_t length) {
        m_at = start + length;
        return Token{kind, m_text.substr(start, length), start, true};
    };
    // End has no length, so the cursor stays and a further call gives End again.
    if (start >= m_text.size())
        return token(Token::Kind::End, 0);
    const char c = m_text[start];
    // A '<' as the last byte sees '\0' here and so becomes a hex string, unclosed, not a
    // dictionary.
    const char next = start + 1 < m_text.size() ? m_text[start + 1] : '\0';
    switch (c) {
    case '<':
        return next == '<' ? token(Token::Kind::DictionaryOpen, 2) : HexString(start);
    case '>':
        return next == '>' ? token(Token::Kind::DictionaryClose, 2) : token(Token::Kind::Stray, 1);
    case '[':
        return token(Token::Kind::ArrayOpen, 1);
    case ']':
        return token(Token::Kind::ArrayClose, 1);
    case '(':
        return LiteralString(start);
    case ')':
    case '{':
    case '}':
        return token(Token::Kind::Stray, 1);
    default:
        break;
    }
    // The first byte is taken unchecked: a name's slash is itself a delimiter, and each call must
    // move on by at least one byte. A slash alone is a name with nothing after it.
    size_t end = start + 1;
    while (end < m_text.size() && IsRegular(m_text[end]))
        ++end;
    return token(c == '/' ? Token::Kind::Name : Token::Kind::Word, end - start);
}

Token Lexer::Peek() const
{
    Lexer ahead = *this;
    return ahead.Next();
}

Token Lexer::LiteralString(size_t start)
{
    LiteralStringEnd end;
    for (size_t at = start + 1; at < m_text.size(); ++at) {
        if (end.Closes(m_text[at])) {
            m_at = at + 1;
            return Token{Token::Kind::LiteralString, m_text.substr(start, m_at - start), start, true};
        }
    }
    // Without its closing parenthesis the string takes all the remaining text, so the next token
    // is End.
    m_at = m_text.size();
    return Token{Token::Kind::LiteralString, m_text.substr(start), start, false};
}

Token Lexer::HexString(size_t start)
{
    size_t at = start + 1;
    // The byte that stops the scan is left for the next token unless it is '>': "<41/X" gives the
    // unclosed "<41" and then the name "/X".
    while (at < m_text.size() && (HexValue(m_text[at]) >= 0 || IsWhitespace(m_text[at])))
        ++at;
    const bool closed = at < m_text.size() && m_text[at] == '>';
    m_at = closed ? at + 1 : at;
    return Token{Token::Kind::HexString, m_text.substr(start, m_at - start), start, closed};
}

std::optional<PoDoFo::PdfReference> Lexer::ReferenceAfter(const Token& number)
{
    if (number.kind != Token::Kind::Word || !IsInteger(number.text))
        return std::nullopt;
    // `number` must be the token just read, since the reference is cut from its offset to the
    // cursor. When no reference follows, the cursor returns here, so that the 2 and 3 of "[1 2 3]"
    // can still be read as tokens of their own.
    const size_t after = m_at;
    const Token generation = Next();
    const Token keyword = Next();
    if (IsInteger(generation.text) && generation.kind == Token::Kind::Word && keyword.IsWord("R"))
        if (const std::optional<PoDoFo::PdfReference> reference =
                ParseReference(m_text.substr(number.offset, m_at - number.offset)))
            return reference;
    m_at = after;
    return std::nullopt;
}

std::string LiteralStringBytes(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            continue;
        }
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (++i >= text.size())
            break; // an escape cut off by the end
        const char e = text[i];
        switch (e) {
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case '\r':
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            break;
        case '\n':
            break;
        default:
            if (e >= '0' && e <= '7') {
                int code = e - '0';
                // At most three digits belong to the code: "\0053" is the byte 5 and then the
                // character "3".
                for (int digits = 1; digits < 3 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7';
                     ++digits)
                    code = code * 8 + (text[++i] - '0');
                // Three digits can exceed a byte; the high bit is dropped, so \777 (511) gives
                // 255.
                out.push_back(static_cast<char>(code & 0xFF));
            } else {
                out.push_back(e); // \( \) \\ and undefined escapes alike
            }
        }
    }
    return out;
}

std::string HexStringBytes(std::string_view text)
{
    std::string out;
    int high = -1;
    for (const char c : text) {
        const int digit = HexValue(c);
        if (digit < 0)
            continue;
        if (high < 0) {
            high = digit;
        } else {
            out.push_back(static_cast<char>(high * 16 + digit));
            high = -1;
        }
    }
    // "901" gives the bytes 0x90 and 0x10.
    if (high >= 0)
        out.push_back(static_cast<char>(high * 16));
    return out;
}

std::optional<std::string> NameBytes(std::string_view name)
{
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '#') {
            out.push_back(name[i]);
            continue;
        }
        // Both digits must lie inside the name: "A#20B" gives "A B", while "A#2" yields nothing.
        const int high = i + 2 < name.size() ? HexValue(name[i + 1]) : -1;
        const int low = i + 2 < name.size() ? HexValue(name[i + 2]) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

std::string LiteralStringOf(std::string_view bytes)
{
    std::string out = "(";
    for (const char c : bytes) {
        switch (c) {
        case '(': case ')': case '\\': out += '\\'; out += c; break;
        // A bare CR would be read back as LF, so line breaks are written as escapes. Parentheses
        // are escaped even when balanced, which spares checking whether they are.
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
    return out + ")";
}

// No sign is accepted and no range is checked: "-1" is refused, while a run of digits too long for
// any integer type passes.
bool IsInteger(std::string_view word)
{
    if (word.empty())
        return false;
    for (const char c : word)
        if (!IsDigit(c))
            return false;
    return true;
}

bool IsNumber(std::string_view word)
{
    size_t i = !word.empty() && (word[0] == '+' || word[0] == '-') ? 1 : 0;
    bool digits = false;
    bool point = false;
    for (; i < word.size(); ++i) {
        if (IsDigit(word[i]))
            digits = true;
        else if (word[i] == '.' && !point)
            point = true;
        else
            return false;
    }
    // At least one digit is needed: "5." and "-.5" are numbers, "." and "-" are not.
    return digits;
}

} // namespace heslovna::bytes
