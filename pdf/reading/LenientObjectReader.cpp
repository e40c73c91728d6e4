/*
 * Rebuilds a damaged object's value as well-formed text in one recursive pass over the lexer's
 * tokens, each method returning the text of what it read. Value picks the method by token kind;
 * Array and Dictionary call it again for their contents. They peek before consuming, so a token
 * that ends the object stays in place and every enclosing container closes at it too.
 * ReadLenientValue starts the pass, and ParseRepairedValue turns such text into a PoDoFo value.
 */
#include "LenientObjectReader.h"

#include "bytes/Lexer.h"
#include "bytes/ObjectSyntax.h"

namespace heslovna {

namespace {

using bytes::Token;

constexpr int kMaxDepth = 200; // below PoDoFo's own recursion limit

// Words that cannot stand inside a value. Meeting "obj" means the text ran on into the header of
// another object.
bool EndsTheObject(const Token& token)
{
    return token.kind == Token::Kind::End || token.IsWord("endobj") || token.IsWord("stream") ||
           token.IsWord("endstream") || token.IsWord("obj");
}

class Reader
{
public:
    explicit Reader(std::string_view text) : m_lexer(text) {}

    size_t Position() const { return m_lexer.Position(); }
    bool ClosedEarly() const { return m_closedEarly; }
    bool AtObjectEnd() const { return EndsTheObject(m_lexer.Peek()); }

    // One value; nothing (with the offending token consumed, unless it ends
    // the object) when there is none here.
    std::optional<std::string> Value(int depth)
    {
        if (depth > kMaxDepth) {
            // From the end of the text, Next below gives End, and each container still open closes
            // itself at its next Peek.
            m_lexer.MoveTo(m_lexer.Text().size()); // nesting no document needs: the rest is dropped
            m_closedEarly = true;
        }
        const Token token = m_lexer.Next();
        switch (token.kind) {
        case Token::Kind::End:
            return std::nullopt;
        case Token::Kind::DictionaryOpen:
            return Dictionary(depth);
        case Token::Kind::ArrayOpen:
            return Array(depth);
        case Token::Kind::LiteralString:
            return LiteralString(token);
        case Token::Kind::HexString:
            return HexString(token);
        case Token::Kind::Name:
            return Name(token);
        case Token::Kind::Word:
            return Word(token);
        default:
            return std::nullopt; // a stray closing bracket or brace
        }
    }

private:
    std::optional<std::string> Word(const Token& token)
    {
        // Tried before the number test: "12 0 R" begins with a number, and would otherwise come
        // out as 12 with the rest read as separate items.
        if (const std::optional<PoDoFo::PdfReference> reference = m_lexer.ReferenceAfter(token))
            return std::to_string(reference->ObjectNumber()) + " " + std::to_string(reference->GenerationNumber()) +
                   " R";
        if (bytes::IsNumber(token.text) || token.IsWord("true") || token.IsWord("false") || token.IsWord("null"))
            return std::string(token.text);
        if (EndsTheObject(token))
            m_lexer.MoveTo(token.offset); // the object ends here
        return std::nullopt;
    }

    // Bytes a strict reader refuses in a name are written as #xx.
    static std::string Name(const Token& token)
    {
        static const char kDigits[] = "0123456789ABCDEF";
        std::string clean = "/";
        for (const char c : token.Inner()) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x21 || byte > 0x7E) {
                // Byte 0xE9 becomes "#E9": the high half 14 picks 'E', the low half 9 picks '9'. A
                // '#' already in the name lies within the range and passes unchanged, so existing
                // escapes are not escaped again.
                clean += '#';
                clean += kDigits[byte >> 4];
                clean += kDigits[byte & 0x0F];
            } else {
                clean += c;
            }
        }
        return clean;
    }

    // A hex string not closed where it should be is closed here.
    std::string HexString(const Token& token)
    {
        m_closedEarly = m_closedEarly || !token.closed;
        std::string digits;
        for (const char c : token.Inner())
            if (bytes::HexValue(c) >= 0)
                digits += c;
        // A missing last digit counts as 0, so <ABC> becomes <ABC0>.
        if (digits.size() % 2)
            digits += '0';
        return "<" + digits + ">";
    }

    // Written out from the bytes the format reads, so that PoDoFo's
    // tokenizer, which reads some escapes and line breaks otherwise, gets
    // the same bytes.
    std::string LiteralString(const Token& token)
    {
        m_closedEarly = m_closedEarly || !token.closed;
        return bytes::LiteralStringOf(bytes::LiteralStringBytes(token.Inner()));
    }

    std::string Array(int depth)
    {
        std::string out = "[";
        for (;;) {
            const Token next = m_lexer.Peek();
            if (EndsTheObject(next)) {
                m_closedEarly = true;
                break;
            }
            if (next.kind == Token::Kind::ArrayClose) {
                m_lexer.Next();
                break;
            }
            // Value consumes at least one token here, since Peek has ruled out those that end the
            // object, so the loop always advances. A dropped item leaves no gap: "[1 foo 2]"
            // becomes "[1 2]".
            if (std::optional<std::string> item = Value(depth + 1))
                out += (out.size() > 1 ? " " : "") + *item;
        }
        return out + "]";
    }

    std::string Dictionary(int depth)
    {
        std::string out = "<<";
        for (;;) {
            const Token next = m_lexer.Peek();
            if (EndsTheObject(next)) {
                m_closedEarly = true;
                break;
            }
            if (next.kind == Token::Kind::DictionaryClose) {
                m_lexer.Next();
                break;
            }
            if (next.kind != Token::Kind::Name) {
                // Reading a whole value drops a stray container with its contents, so names inside
                // it are not mistaken for keys.
                Value(depth + 1); // not a key: dropped
                continue;
            }
            const std::string key = Name(m_lexer.Next());
            const Token after = m_lexer.Peek();
            std::optional<std::string> value;
            // A closing ">>" or the object's end is left for the loop to handle. "<</A>>" becomes
            // "<</A null >>", and an unreadable value gives null as well.
            if (after.kind != Token::Kind::DictionaryClose && !EndsTheObject(after))
                value = Value(depth + 1);
            out += key + " " + (value ? *value : "null") + " ";
        }
        return out + ">>";
    }

    bytes::Lexer m_lexer;
    // Never reset, so one early closing anywhere marks the whole value incomplete. Dropped tokens
    // and values replaced by null do not set it.
    bool m_closedEarly = false;
};

} // namespace

std::optional<LenientValue> ReadLenientValue(std::string_view text)
{
    Reader reader(text);
    // Junk before the value (a damaged first token) is passed over.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // A failed attempt has consumed one junk token, so up to seven may precede the value.
        if (reader.AtObjectEnd())
            return std::nullopt;
        if (std::optional<std::string> value = reader.Value(0))
            return LenientValue{*value, reader.Position(), !reader.ClosedEarly()};
    }
    return std::nullopt;
}

std::unique_ptr<PoDoFo::PdfVariant> ParseRepairedValue(std::string_view text)
{
    try {
        PoDoFo::PdfTokenizer tokenizer(text.data(), static_cast<long>(text.size()));
        auto value = std::make_unique<PoDoFo::PdfVariant>();
        // No encryption object is passed, so strings are taken as they stand, without decryption.
        tokenizer.GetNextVariant(*value, nullptr);
        return value;
    } catch (const PoDoFo::PdfError&) {
        return nullptr;
    }
}

} // namespace heslovna
