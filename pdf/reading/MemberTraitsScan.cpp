#include "MemberTraitsScan.h"

#include "StringRelexing.h"
#include "bytes/Lexer.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace heslovna {

using namespace PoDoFo;
using bytes::Token;

namespace {

// Well within the depth the walks follow references to (CollectReferences).
constexpr int kMaxDepth = 200;

bool IsHexDigitOrBlank(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ' ' || c == '\n' ||
           c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool IsPlainHexString(const Token& token)
{
    if (!token.closed)
        return false;
    for (const char c : token.Inner())
        if (!IsHexDigitOrBlank(c))
            return false;
    return true;
}

// A name as PoDoFo keeps it: only names without escapes are compared
// here, so that the two readings cannot differ on them.
bool IsPlainName(const Token& token)
{
    return token.Inner().find('#') == std::string_view::npos;
}

// What PoDoFo's tokenizer takes for an integer: digits and signs only.
bool IsIntegerToTheParser(std::string_view word)
{
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '+' || c == '-';
    });
}

class TraitsScanner
{
public:
    explicit TraitsScanner(std::string_view member) : m_lexer(member) {}

    std::optional<MemberTraits> Scan()
    {
        MemberTraits traits;
        const Token first = m_lexer.Next();
        if (first.kind == Token::Kind::DictionaryOpen) {
            if (!TopDictionary(traits))
                return std::nullopt;
        } else {
            traits.mayBeField = first.kind == Token::Kind::Word && IsReferenceAt(first);
            // An integer alone: the parser looks at the two tokens after it,
            // past the member's end too, for a reference by rules laxer than
            // the format's ("8 0x R" is one to it).
            if (first.kind == Token::Kind::Word && !traits.mayBeField && IsIntegerToTheParser(first.text))
                return std::nullopt;
            m_lexer.MoveTo(first.offset);
            if (!Value(m_lexer.Next(), 0, traits.references))
                return std::nullopt;
            if (first.kind != Token::Kind::ArrayOpen)
                return traits;
        }
        const size_t end = m_lexer.Position();
        if (end <= std::numeric_limits<uint32_t>::max())
            traits.storedLength = end;
        return traits;
    }

private:
    bool IsReferenceAt(const Token& word)
    {
        const size_t at = m_lexer.Position();
        const bool reference = m_lexer.ReferenceAfter(word).has_value();
        m_lexer.MoveTo(at);
        return reference;
    }

    bool Value(const Token& token, int depth, std::vector<PdfReference>& references)
    {
        if (depth > kMaxDepth)
            return false;
        switch (token.kind) {
        case Token::Kind::DictionaryOpen:
            return Dictionary(depth, references, nullptr);
        case Token::Kind::ArrayOpen:
            for (;;) {
                const Token item = m_lexer.Next();
                if (item.kind == Token::Kind::ArrayClose)
                    return true;
                if (!Value(item, depth + 1, references))
                    return false;
            }
        case Token::Kind::LiteralString:
            return token.closed;
        case Token::Kind::HexString:
            return IsPlainHexString(token);
        case Token::Kind::Name:
            return IsPlainName(token);
        case Token::Kind::Word:
            return Word(token, references);
        default:
            return false;
        }
    }

    bool Word(const Token& word, std::vector<PdfReference>& references)
    {
        if (const std::optional<PdfReference> reference = m_lexer.ReferenceAfter(word)) {
            references.push_back(*reference);
            return true;
        }
        return bytes::IsNumber(word.text) || word.text == "true" || word.text == "false" || word.text == "null";
    }

    // The top level's entries that the traits name.
    struct Keys
    {
        bool fieldType = false, kids = false, parent = false, annotations = false, byteRange = false;
        bool hexContents = false;
        std::optional<std::string_view> type; // a name's text
    };

    bool Dictionary(int depth, std::vector<PdfReference>& references, Keys* keys)
    {
        std::vector<std::string_view> seen;
        for (;;) {
            const Token key = m_lexer.Next();
            if (key.kind == Token::Kind::DictionaryClose)
                return true;
            if (key.kind != Token::Kind::Name || !IsPlainName(key))
                return false;
            const std::string_view name = key.Inner();
            for (const std::string_view other : seen)
                if (other == name)
                    return false; // which one a reader keeps is its own choice
            seen.push_back(name);
            const Token value = m_lexer.Next();
            if (!Value(value, depth + 1, references))
                return false;
            if (keys)
                Note(name, value, *keys);
        }
    }

    static void Note(std::string_view name, const Token& value, Keys& keys)
    {
        if (name == "FT")
            keys.fieldType = true;
        else if (name == "Kids")
            keys.kids = true;
        else if (name == "Parent")
            keys.parent = true;
        else if (name == "Annots")
            keys.annotations = true;
        else if (name == "ByteRange")
            keys.byteRange = true;
        else if (name == "Contents")
            keys.hexContents = value.kind == Token::Kind::HexString;
        else if (name == "Type" && value.kind == Token::Kind::Name)
            keys.type = value.Inner();
    }

    bool TopDictionary(MemberTraits& traits)
    {
        Keys keys;
        if (!Dictionary(0, traits.references, &keys))
            return false;
        traits.mayBeField = keys.fieldType || keys.kids || keys.parent;
        traits.leaf = !keys.kids;
        traits.annotations = keys.annotations;
        // As IsSignatureDictionary judges the parsed dictionary.
        traits.signature = keys.hexContents && (keys.type ? *keys.type == "Sig" || *keys.type == "DocTimeStamp"
                                                          : keys.byteRange);
        return true;
    }

    bytes::Lexer m_lexer;
};

} // namespace

std::optional<MemberTraits> ScanMemberTraits(std::string_view member)
{
    // Comments, escapes and carriage returns are left to the parser's
    // reading (strings read as the format reads them are put in there).
    if (MayReadOtherwise(member) || member.find('%') != std::string_view::npos)
        return std::nullopt;
    return TraitsScanner(member).Scan();
}

namespace {

// Steps over one value that ScanMemberTraits read through.
void SkipValue(bytes::Lexer& lexer)
{
    const Token token = lexer.Next();
    if (token.kind == Token::Kind::Word) {
        static_cast<void>(lexer.ReferenceAfter(token));
        return;
    }
    if (token.kind != Token::Kind::DictionaryOpen && token.kind != Token::Kind::ArrayOpen)
        return;
    for (int depth = 1; depth > 0;) {
        const Token inner = lexer.Next();
        if (inner.kind == Token::Kind::DictionaryOpen || inner.kind == Token::Kind::ArrayOpen)
            ++depth;
        else if (inner.kind == Token::Kind::DictionaryClose || inner.kind == Token::Kind::ArrayClose ||
                 inner.kind == Token::Kind::End)
            --depth;
    }
}

} // namespace

std::optional<std::vector<PdfReference>> ScanKidReferences(std::string_view member)
{
    if (!ScanMemberTraits(member))
        return std::nullopt; // read otherwise, or not at all
    bytes::Lexer lexer(member);
    if (lexer.Next().kind != Token::Kind::DictionaryOpen)
        return std::nullopt;
    // Keys and values in turn (the scan above found them so, each key once).
    for (Token key = lexer.Next(); key.kind == Token::Kind::Name; key = lexer.Next()) {
        if (key.Inner() != "Kids") {
            SkipValue(lexer);
            continue;
        }
        if (lexer.Next().kind != Token::Kind::ArrayOpen)
            return std::nullopt;
        std::vector<PdfReference> kids;
        for (Token kid = lexer.Next(); kid.kind != Token::Kind::ArrayClose; kid = lexer.Next()) {
            const std::optional<PdfReference> reference = lexer.ReferenceAfter(kid);
            if (!reference)
                return std::nullopt;
            kids.push_back(*reference);
        }
        return kids;
    }
    return std::nullopt; // no /Kids
}

bool SameTraits(const MemberTraits& one, const MemberTraits& other)
{
    const auto sorted = [](std::vector<PdfReference> references) {
        std::sort(references.begin(), references.end());
        return references;
    };
    return sorted(one.references) == sorted(other.references) && one.signature == other.signature &&
           one.mayBeField == other.mayBeField && one.leaf == other.leaf && one.annotations == other.annotations &&
           one.storedLength == other.storedLength;
}

} // namespace heslovna
