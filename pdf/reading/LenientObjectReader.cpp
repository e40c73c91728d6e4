/*
 * Rebuilds one PDF value from damaged text as well-formed text, closing what was cut off and
 * dropping tokens that make no sense. Value looks at the first character and hands over to the
 * reader for that kind; arrays and dictionaries call back into it one level deeper. All share one
 * read position, which moves back only after a look ahead. A word that ends the object, such as
 * endobj, is left unread, so every open level meets it and closes itself.
 */
#include "LenientObjectReader.h"

#include <cctype>

namespace heslovna {

namespace {

constexpr int kMaxDepth = 200; // below PoDoFo's own recursion limit

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}

bool IsDelimiter(char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
           c == '%';
}

bool IsNumber(std::string_view token)
{
    // A sign and one point are allowed, but at least one digit is needed: "-.5" and "4." pass,
    // while "-", "." and "1.2.3" do not.
    size_t i = token.empty() ? 0 : (token[0] == '+' || token[0] == '-' ? 1 : 0);
    bool digits = false;
    bool point = false;
    for (; i < token.size(); ++i) {
        if (isdigit(static_cast<unsigned char>(token[i])))
            digits = true;
        else if (token[i] == '.' && !point)
            point = true;
        else
            return false;
    }
    return digits;
}

// Accepts unsigned digits only, as object and generation numbers are written, so "-1 0 R" is not
// taken for a reference.
bool IsInteger(std::string_view token)
{
    if (token.empty())
        return false;
    for (const char c : token)
        if (!isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

class Reader
{
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    size_t Position() const { return m_at; }
    bool ClosedEarly() const { return m_closedEarly; }

    // One value; nothing (with the offending token consumed, unless it ends
    // the object) when there is none here.
    std::optional<std::string> Value(int depth)
    {
        SkipSpace();
        if (depth > kMaxDepth) {
            m_at = m_text.size(); // nesting no document needs: the rest is dropped
            m_closedEarly = true;
        }
        if (AtEnd())
            return std::nullopt;
        const char c = m_text[m_at];
        if (c == '<' && Peek(1) == '<') {
            m_at += 2;
            return Dictionary(depth);
        }
        if (c == '<') {
            ++m_at;
            return HexString();
        }
        if (c == '[') {
            ++m_at;
            return Array(depth);
        }
        if (c == '(') {
            ++m_at;
            return LiteralString();
        }
        if (c == '/')
            return Name();
        if (IsDelimiter(c)) { // a stray closing bracket or brace
            ++m_at;
            return std::nullopt;
        }
        const size_t start = m_at;
        const std::string_view token = Token();
        if (IsInteger(token)) {
            // "n g R" is a reference.
            const size_t after = m_at;
            // Looks two tokens ahead and goes back if they are not a generation and R: in "[1 2
            // 3]" the 1 is returned alone and reading resumes right after it.
            SkipSpace();
            const std::string_view generation = Token();
            SkipSpace();
            if (IsInteger(generation) && Peek(0) == 'R' && (m_at + 1 >= m_text.size() || IsSpace(Peek(1)) || IsDelimiter(Peek(1)))) {
                ++m_at;
                return std::string(token) + " " + std::string(generation) + " R";
            }
            m_at = after;
            return std::string(token);
        }
        if (IsNumber(token))
            return std::string(token);
        if (token == "true" || token == "false" || token == "null")
            return std::string(token);
        // Left unread for AtObjectEnd in the callers. Other unknown words stay consumed, so a
        // failed Value still moves on and the loops in Array and Dictionary come to an end.
        if (token == "endobj" || token == "stream" || token == "endstream" || token == "obj")
            m_at = start; // the object ends here
        return std::nullopt;
    }

    bool AtObjectEnd()
    {
        SkipSpace();
        if (AtEnd())
            return true;
        const size_t start = m_at;
        const std::string_view token = Token();
        m_at = start;
        return token == "endobj" || token == "stream" || token == "endstream" || token == "obj";
    }

private:
    bool AtEnd() const { return m_at >= m_text.size(); }
    // Past the end this gives a zero byte, which matches no bracket or letter, so callers can look
    // ahead without a bounds check.
    char Peek(size_t ahead) const { return m_at + ahead < m_text.size() ? m_text[m_at + ahead] : '\0'; }

    void SkipSpace()
    {
        while (!AtEnd()) {
            if (IsSpace(m_text[m_at])) {
                ++m_at;
            } else if (m_text[m_at] == '%') {
                while (!AtEnd() && m_text[m_at] != '\r' && m_text[m_at] != '\n')
                    ++m_at;
            } else {
                break;
            }
        }
    }

    std::string_view Token()
    {
        const size_t start = m_at;
        while (!AtEnd() && !IsSpace(m_text[m_at]) && !IsDelimiter(m_text[m_at]))
            ++m_at;
        return m_text.substr(start, m_at - start);
    }

    std::string Name()
    {
        const size_t start = m_at++;
        while (!AtEnd() && !IsSpace(m_text[m_at]) && !IsDelimiter(m_text[m_at]))
            ++m_at;
        std::string name(m_text.substr(start, m_at - start));
        // Bytes a strict reader refuses in a name are written as #xx.
        std::string clean = "/";
        static const char kDigits[] = "0123456789ABCDEF";
        // Byte E9 becomes "#E9". A "#" passes unchanged, so a name that is already escaped is not
        // escaped twice.
        for (size_t i = 1; i < name.size(); ++i) {
            const auto byte = static_cast<unsigned char>(name[i]);
            if (byte < 0x21 || byte > 0x7E) {
                clean += '#';
                clean += kDigits[byte >> 4];
                clean += kDigits[byte & 0x0F];
            } else {
                clean += name[i];
            }
        }
        return clean;
    }

    std::string HexString()
    {
        std::string digits;
        while (!AtEnd() && m_text[m_at] != '>') {
            if (isxdigit(static_cast<unsigned char>(m_text[m_at])))
                digits += m_text[m_at];
            else if (!IsSpace(m_text[m_at]))
                break; // not a hex string any more: close it here
            ++m_at;
        }
        if (!AtEnd() && m_text[m_at] == '>')
            ++m_at;
        else
            m_closedEarly = true;
        // A missing last digit counts as 0, as PDF defines it: "<ABC>" becomes "<ABC0>".
        if (digits.size() % 2)
            digits += '0';
        return "<" + digits + ">";
    }

    std::string LiteralString()
    {
        std::string text = "(";
        int open = 1;
        while (!AtEnd()) {
            const char c = m_text[m_at++];
            if (c == '\\') {
                text += c;
                // The escaped character is copied without being looked at, so "\)" does not close
                // the string and "\(" does not open a level.
                if (!AtEnd())
                    text += m_text[m_at++];
                continue;
            }
            if (c == '(')
                ++open;
            if (c == ')' && --open == 0)
                break;
            text += c;
        }
        if (text.size() > 1 && text.back() == '\\' && (text.size() < 3 || text[text.size() - 2] != '\\'))
            text.pop_back(); // an escape cut off by the end
        if (open > 0)
            m_closedEarly = true;
        // For "(a(b" cut off there, `open` is 2: one bracket is added here and one on return,
        // giving "(a(b))". A string that closed properly has 0 and gets only the last one.
        text.append(static_cast<size_t>(open > 0 ? open - 1 : 0), ')');
        return text + ")";
    }

    std::string Array(int depth)
    {
        std::string out = "[";
        for (;;) {
            SkipSpace();
            if (AtEnd() || AtObjectEnd()) {
                m_closedEarly = true;
                break;
            }
            if (m_text[m_at] == ']') {
                ++m_at;
                break;
            }
            // Items that cannot be read are left out: "[1 foo 2]" gives "[1 2]".
            if (std::optional<std::string> item = Value(depth + 1))
                out += (out.size() > 1 ? " " : "") + *item;
        }
        return out + "]";
    }

    std::string Dictionary(int depth)
    {
        std::string out = "<<";
        for (;;) {
            SkipSpace();
            // Checked before each key, so a dictionary that lost its ">>" stops at endobj or
            // stream instead of taking in what follows.
            if (AtEnd() || AtObjectEnd()) {
                m_closedEarly = true;
                break;
            }
            if (m_text[m_at] == '>' && Peek(1) == '>') {
                m_at += 2;
                break;
            }
            if (m_text[m_at] != '/') {
                Value(depth + 1); // not a key: dropped
                continue;
            }
            const std::string key = Name();
            SkipSpace();
            std::optional<std::string> value;
            // A key whose value is missing or unreadable is written with null, which keeps keys
            // and values in pairs: "<</A >>" gives "<</A null >>".
            if (!(Peek(0) == '>' && Peek(1) == '>') && !AtObjectEnd())
                value = Value(depth + 1);
            out += key + " " + (value ? *value : "null") + " ";
        }
        return out + ">>";
    }

    std::string_view m_text;
    size_t m_at = 0;
    // Stays set once it is set, so a string cut off deep inside marks the whole value as
    // incomplete.
    bool m_closedEarly = false;
};

} // namespace

std::optional<LenientValue> ReadLenientValue(std::string_view text)
{
    Reader reader(text);
    // Junk before the value (a damaged first token) is passed over.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (reader.AtObjectEnd())
            return std::nullopt;
        // A failed attempt uses up one token, so "foo bar 12" gives 12 on the third; after eight
        // failures there is no value.
        if (std::optional<std::string> value = reader.Value(0))
            return LenientValue{*value, reader.Position(), !reader.ClosedEarly()};
    }
    return std::nullopt;
}

} // namespace heslovna
