#include "MemberTraitsScan.h"

#include "StringRelexing.h"
#include "bytes/Lexer.h"
#include "bytes/ObjectSyntax.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace heslovna {

using namespace PoDoFo;
using bytes::Token;

namespace {

// Well within the depth the walks follow references to (CollectReferences).
constexpr int kMaxDepth = 200;

bool IsPlainHexString(const Token& token)
{
    const std::string_view inner = token.Inner();
    return token.closed && std::all_of(inner.begin(), inner.end(), [](char c) {
               return bytes::HexValue(c) >= 0 || bytes::IsWhitespace(c);
           });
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

    // Where the references of the top level's /Kids stand among the
    // traits' references, when /Kids is an array of references only.
    struct KidsRange
    {
        size_t from = 0;
        size_t to = 0;
    };
    const std::optional<KidsRange>& Kids() const { return m_kids; }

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
            return Array(depth, references, nullptr);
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

    // `onlyReferences`, when given, tells whether each item was "N G R".
    bool Array(int depth, std::vector<PdfReference>& references, bool* onlyReferences)
    {
        for (;;) {
            const Token item = m_lexer.Next();
            if (item.kind == Token::Kind::ArrayClose)
                return true;
            const size_t before = references.size();
            if (!Value(item, depth + 1, references))
                return false;
            if (onlyReferences && !(item.kind == Token::Kind::Word && references.size() == before + 1))
                *onlyReferences = false;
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
            const size_t before = references.size();
            if (keys && name == "Kids" && value.kind == Token::Kind::ArrayOpen) {
                bool onlyReferences = true;
                if (!Array(depth + 1, references, &onlyReferences))
                    return false;
                if (onlyReferences)
                    m_kids = KidsRange{before, references.size()};
            } else if (!Value(value, depth + 1, references)) {
                return false;
            }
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
    std::optional<KidsRange> m_kids;
};

// Comments, escapes and carriage returns are left to the parser's reading
// (strings read as the format reads them are put in there).
bool LeftToTheParser(std::string_view member)
{
    return MayReadOtherwise(member) || member.find('%') != std::string_view::npos;
}

} // namespace

std::optional<MemberTraits> ScanMemberTraits(std::string_view member)
{
    if (LeftToTheParser(member))
        return std::nullopt;
    return TraitsScanner(member).Scan();
}

std::optional<std::vector<PdfReference>> ScanKidReferences(std::string_view member)
{
    if (LeftToTheParser(member))
        return std::nullopt;
    TraitsScanner scanner(member);
    const std::optional<MemberTraits> traits = scanner.Scan();
    if (!traits || !scanner.Kids())
        return std::nullopt; // read otherwise, no /Kids, or not references only
    const auto first = traits->references.begin();
    return std::vector<PdfReference>(first + static_cast<long>(scanner.Kids()->from),
                                     first + static_cast<long>(scanner.Kids()->to));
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
