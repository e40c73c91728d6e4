#include "ValueSyntax.h"

#include "Lexer.h"
#include "ObjectSyntax.h"

namespace heslovna::bytes {

namespace {

class ValueReader
{
public:
    ValueReader(std::string_view text, int maxDepth, bool keepStrings = false)
        : m_lexer(text), m_maxDepth(maxDepth), m_keepStrings(keepStrings)
    {
    }

    // Steps over `keyword` when it stands next as a whole word.
    bool Keyword(std::string_view keyword)
    {
        m_lexer.SkipBlanks();
        const std::string_view text = m_lexer.Text();
        const size_t at = m_lexer.Position();
        const size_t after = at + keyword.size();
        if (text.compare(at, keyword.size(), keyword) != 0 ||
            (after < text.size() && !IsDelimiterOrWhitespace(text[after])))
            return false;
        m_lexer.MoveTo(after);
        return true;
    }

    std::optional<ParsedValue> Value(int depth) { return ValueFrom(m_lexer.Next(), depth); }

private:
    std::optional<ParsedValue> ValueFrom(const Token& token, int depth)
    {
        if (depth > m_maxDepth)
            return std::nullopt;
        switch (token.kind) {
        case Token::Kind::DictionaryOpen:
            return Dictionary(depth);
        case Token::Kind::ArrayOpen:
            return Array(depth);
        case Token::Kind::LiteralString:
        case Token::Kind::HexString:
            return token.closed ? std::optional<ParsedValue>(String(token)) : std::nullopt;
        case Token::Kind::Name:
            return ParsedValue();
        case Token::Kind::Word:
            return NumberReferenceOrKeyword(token);
        default:
            return std::nullopt; // the end, or a delimiter that starts no value
        }
    }

    std::optional<ParsedValue> Dictionary(int depth)
    {
        ParsedValue dictionary;
        dictionary.kind = ParsedValue::Kind::Dictionary;
        for (;;) {
            const Token key = m_lexer.Next();
            if (key.kind == Token::Kind::DictionaryClose)
                return dictionary;
            if (key.kind != Token::Kind::Name)
                return std::nullopt;
            std::optional<std::string> name = NameBytes(key.Inner());
            std::optional<ParsedValue> value = Value(depth + 1);
            if (!name || !value)
                return std::nullopt;
            dictionary.entries.emplace_back(std::move(*name), std::move(*value));
        }
    }

    std::optional<ParsedValue> Array(int depth)
    {
        ParsedValue array;
        array.kind = ParsedValue::Kind::Array;
        for (;;) {
            const Token token = m_lexer.Next();
            if (token.kind == Token::Kind::ArrayClose)
                return array;
            std::optional<ParsedValue> item = ValueFrom(token, depth + 1);
            if (!item)
                return std::nullopt;
            array.items.push_back(std::move(*item));
        }
    }

    ParsedValue String(const Token& token) const
    {
        ParsedValue string;
        if (m_keepStrings) {
            string.kind = ParsedValue::Kind::String;
            string.bytes = token.kind == Token::Kind::LiteralString ? LiteralStringBytes(token.Inner())
                                                                    : HexStringBytes(token.Inner());
        }
        return string;
    }

    // "N G R", or a number or keyword standing alone.
    ParsedValue NumberReferenceOrKeyword(const Token& word)
    {
        ParsedValue value;
        if (const std::optional<PoDoFo::PdfReference> reference = m_lexer.ReferenceAfter(word)) {
            value.kind = ParsedValue::Kind::Reference;
            value.reference = *reference;
        }
        return value;
    }

    Lexer m_lexer;
    int m_maxDepth;
    bool m_keepStrings;
};

} // namespace

// The pointer leads into `entries`, so it holds only while this value lives and its entries are
// not changed.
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
