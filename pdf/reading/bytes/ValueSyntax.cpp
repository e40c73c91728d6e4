#include "ValueSyntax.h"

#include "ObjectSyntax.h"

namespace heslovna::bytes {

namespace {

bool IsRegular(char c)
{
    return !IsDelimiterOrWhitespace(c);
}

class ValueReader
{
public:
    ValueReader(std::string_view text, int maxDepth, bool keepStrings = false)
        : m_text(text), m_maxDepth(maxDepth), m_keepStrings(keepStrings)
    {
    }

    void SkipSpace()
    {
        while (m_at < m_text.size()) {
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

    // Steps over `keyword` when it stands at the position as a whole word.
    bool Keyword(std::string_view keyword)
    {
        const size_t after = m_at + keyword.size();
        if (m_text.compare(m_at, keyword.size(), keyword) != 0 || (after < m_text.size() && IsRegular(m_text[after])))
            return false;
        m_at = after;
        return true;
    }

    // The word (a run of regular characters) at the position, read.
    std::string_view Word()
    {
        const size_t start = m_at;
        while (m_at < m_text.size() && IsRegular(m_text[m_at]))
            ++m_at;
        return m_text.substr(start, m_at - start);
    }

    std::optional<ParsedValue> Value(int depth)
    {
        SkipSpace();
        if (m_at >= m_text.size() || depth > m_maxDepth)
            return std::nullopt;
        const char c = m_text[m_at];
        if (c == '<' && m_text.compare(m_at, 2, "<<") == 0)
            return Dictionary(depth);
        if (c == '[')
            return Array(depth);
        if (c == '(' || c == '<') {
            const size_t start = m_at;
            if (!(c == '(' ? LiteralString() : HexString()))
                return std::nullopt;
            ParsedValue string;
            if (m_keepStrings) {
                string.kind = ParsedValue::Kind::String;
                const std::string_view text = m_text.substr(start + 1, m_at - start - 2);
                string.bytes = c == '(' ? LiteralBytes(text) : HexBytes(text);
            }
            return string;
        }
        if (c == '/') {
            ++m_at;
            Word();
            return ParsedValue();
        }
        if (!IsRegular(c))
            return std::nullopt; // a stray delimiter
        return NumberReferenceOrKeyword();
    }

private:
    std::optional<ParsedValue> Dictionary(int depth)
    {
        m_at += 2;
        ParsedValue dictionary;
        dictionary.kind = ParsedValue::Kind::Dictionary;
        for (;;) {
            SkipSpace();
            if (m_text.compare(m_at, 2, ">>") == 0) {
                m_at += 2;
                return dictionary;
            }
            if (m_at >= m_text.size() || m_text[m_at] != '/')
                return std::nullopt;
            ++m_at;
            std::optional<std::string> key = Unescaped(Word());
            std::optional<ParsedValue> value = Value(depth + 1);
            if (!key || !value)
                return std::nullopt;
            dictionary.entries.emplace_back(std::move(*key), std::move(*value));
        }
    }

    std::optional<ParsedValue> Array(int depth)
    {
        ++m_at;
        ParsedValue array;
        array.kind = ParsedValue::Kind::Array;
        for (;;) {
            SkipSpace();
            if (m_at < m_text.size() && m_text[m_at] == ']') {
                ++m_at;
                return array;
            }
            std::optional<ParsedValue> item = Value(depth + 1);
            if (!item)
                return std::nullopt;
            array.items.push_back(std::move(*item));
        }
    }

    bool LiteralString()
    {
        int open = 0;
        for (; m_at < m_text.size(); ++m_at) {
            const char c = m_text[m_at];
            if (c == '\\')
                ++m_at; // the escaped character is skipped with it
            else if (c == '(')
                ++open;
            else if (c == ')' && --open == 0) {
                ++m_at;
                return true;
            }
        }
        m_at = m_text.size(); // an escape may have stepped past the end
        return false;
    }

    bool HexString()
    {
        const size_t end = m_text.find('>', m_at);
        if (end == std::string_view::npos)
            return false;
        m_at = end + 1;
        return true;
    }

    // "N G R", or a number or keyword standing alone.
    std::optional<ParsedValue> NumberReferenceOrKeyword()
    {
        const size_t start = m_at;
        Word();
        const size_t afterFirst = m_at;
        SkipSpace();
        Word();
        SkipSpace();
        if (m_at < m_text.size() && m_text[m_at] == 'R' &&
            (m_at + 1 == m_text.size() || !IsRegular(m_text[m_at + 1]))) {
            if (const std::optional<PoDoFo::PdfReference> reference =
                    ParseReference(m_text.substr(start, m_at + 1 - start))) {
                ++m_at;
                ParsedValue value;
                value.kind = ParsedValue::Kind::Reference;
                value.reference = *reference;
                return value;
            }
        }
        m_at = afterFirst;
        return ParsedValue();
    }

    // ISO 32000-1 7.3.4.2: the defined escapes, octal codes, a backslash
    // before a line break continues the line, before any other character
    // it is dropped; a line break (CR, LF or CR LF) reads as LF.
    static std::string LiteralBytes(std::string_view text)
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
            if (c != '\\' || i + 1 >= text.size()) {
                if (c != '\\')
                    out.push_back(c);
                continue;
            }
            const char e = text[++i];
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
                    for (int digits = 1; digits < 3 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7';
                         ++digits)
                        code = code * 8 + (text[++i] - '0');
                    out.push_back(static_cast<char>(code & 0xFF));
                } else {
                    out.push_back(e); // \( \) \\ and undefined escapes alike
                }
            }
        }
        return out;
    }

    // Hex digits in pairs, blanks between them ignored, a last odd digit
    // followed by 0.
    static std::string HexBytes(std::string_view text)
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
        if (high >= 0)
            out.push_back(static_cast<char>(high * 16));
        return out;
    }

    // A name's #xx escapes decoded; nothing for a broken one.
    static std::optional<std::string> Unescaped(std::string_view name)
    {
        std::string out;
        for (size_t i = 0; i < name.size(); ++i) {
            if (name[i] != '#') {
                out.push_back(name[i]);
                continue;
            }
            const int high = i + 2 < name.size() ? HexValue(name[i + 1]) : -1;
            const int low = i + 2 < name.size() ? HexValue(name[i + 2]) : -1;
            if (high < 0 || low < 0)
                return std::nullopt;
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        }
        return out;
    }

    std::string_view m_text;
    int m_maxDepth;
    bool m_keepStrings;
    size_t m_at = 0;
};

} // namespace

const ParsedValue* ParsedValue::Entry(std::string_view key) const
{
    if (kind != Kind::Dictionary)
        return nullptr;
    // The last of a repeated key, as PoDoFo keeps it.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        if (entry->first == key)
            return &entry->second;
    return nullptr;
}

std::optional<ParsedValue> ParseObjectValue(std::string_view bytes, const PoDoFo::PdfReference& reference, int maxDepth)
{
    ValueReader reader(bytes, maxDepth);
    reader.SkipSpace();
    const std::string header = std::to_string(reference.ObjectNumber()) + " " +
                               std::to_string(reference.GenerationNumber()) + " obj";
    if (!reader.Keyword(header))
        return std::nullopt;
    return reader.Value(0);
}

std::optional<ParsedValue> ParseValueWithStrings(std::string_view bytes, int maxDepth)
{
    ValueReader reader(bytes, maxDepth, true);
    return reader.Value(0);
}

} // namespace heslovna::bytes
