#include "PreflightScan.h"

#include "bytes/FilterChain.h"
#include "bytes/KeywordFinder.h"
#include "bytes/Lexer.h"
#include "bytes/ObjectSyntax.h"
#include "bytes/StructureRecorder.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace heslovna {

using namespace PoDoFo;

namespace {

constexpr size_t kMaxObjectStream = 64u << 20;    // compressed bytes kept for inflating
constexpr size_t kDictionaryWindow = 8192;        // text kept since the last "obj"

// Tracks nesting byte by byte, so that tokens may span the chunks fed in.
// Strings end where the lexer ends them, except that a hex string runs to
// its '>' as PoDoFo's tokenizer reads it: this scan stands guard for that
// tokenizer.
class NestingScanner
{
public:
    // The budget and the recorder are borrowed and must outlive the scanner. With followStreams
    // off, the word "stream" is ordinary text, which is how decoded object streams are scanned.
    NestingScanner(int limit, bool followStreams, bytes::InflateBudget& budget,
                   bytes::StructureRecorder* recorder = nullptr)
        : m_limit(limit), m_followStreams(followStreams), m_budget(&budget), m_recorder(recorder)
    {
    }

    bool TooDeep() const { return m_tooDeep; }
    bool Stopped() const { return m_tooDeep || m_findings.decodedTooLarge; }
    const PreflightFindings& Findings() const { return m_findings; }

    // `offset`: where `data` stands in the file, for the recorder.
    void Feed(const char* data, size_t length, long long offset = 0)
    {
        size_t i = 0;
        while (i < length && !Stopped()) {
            const size_t from = i;
            if (m_state == State::StreamData) {
                i += SkipStreamData(data + i, length - i);
                if (m_recorder)
                    m_recorder->StreamData(offset + static_cast<long long>(from), data + from, i - from);
                continue;
            }
            // Stepping ends right after the byte that completes "stream", so the recorder gets the
            // keyword as structure and the data after it separately.
            for (; i < length && m_state != State::StreamData && !Stopped(); ++i)
                Step(data[i]);
            if (m_recorder)
                m_recorder->Structure(offset + static_cast<long long>(from), data + from, i - from);
        }
        m_findings.tooDeep = m_tooDeep;
    }

private:
    enum class State { Normal, LiteralString, HexString, Comment, StreamData };

    void Open()
    {
        // Arrays and dictionaries share this one count. With a limit of 2, "[[[" is refused at the
        // third bracket, when the depth reaches 3.
        if (++m_depth > m_limit)
            m_tooDeep = true;
    }
    // Stray closers stop at zero; a negative count would hide real nesting that comes later.
    void Close() { m_depth = std::max(0, m_depth - 1); }

    void Step(char c)
    {
        switch (m_state) {
        case State::Normal:
            StepNormal(c);
            break;
        case State::LiteralString:
            if (m_literalString.Closes(c))
                m_state = State::Normal;
            break;
        case State::HexString:
            if (c == '>')
                m_state = State::Normal;
            break;
        case State::Comment:
            if (c == '\r' || c == '\n')
                m_state = State::Normal;
            break;
        case State::StreamData:
            break; // handled in bulk by Feed

        }
    }

    void StepNormal(char c)
    {
        if (m_lessPending) {
            m_lessPending = false;
            if (c == '<') {
                Open();
                Remember(c);
                return;
            }
            m_state = State::HexString;
            if (c == '>')
                m_state = State::Normal;
            return;
        }
        if (m_greaterPending) {
            m_greaterPending = false;
            if (c == '>') {
                Close();
                Remember(c);
                return;
            }
        }
        switch (c) {
        case '<':
            m_lessPending = true;
            break;
        case '>':
            m_greaterPending = true;
            break;
        case '[':
            Open();
            break;
        case ']':
            Close();
            break;
        case '(':
            m_state = State::LiteralString;
            m_literalString = bytes::LiteralStringEnd();
            break;
        case '%':
            m_state = State::Comment;
            break;
        default:
            break;
        }
        Remember(c);
        if (c == 'j' && EndsWith(m_recent, "obj") && !EndsWith(m_recent, "endobj"))
            m_dictionary.clear();
        if (c == 'm' && m_followStreams && EndsWith(m_recent, "stream") && !EndsWith(m_recent, "endstream"))
            EnterStream();
    }

    void EnterStream()
    {
        m_state = State::StreamData;
        m_recent.clear();
        m_streamBytes.clear();
        m_streamTail.clear();
        // PoDoFo decodes object streams and cross-reference streams itself
        // while it parses, with no limit; their filters are decoded here
        // first, whatever they are, held to the budget.
        const bool objectStream = m_dictionary.find("/ObjStm") != std::string::npos;
        const bool xrefStream = m_dictionary.find("/XRef") != std::string::npos;
        m_filters = objectStream || xrefStream ? bytes::FilterNames(m_dictionary) : std::vector<std::string>();
        m_scanDecoded = objectStream;
    }

    // Stream data is skipped in bulk up to "endstream"; the few bytes before
    // a chunk's end are kept so that a keyword split between chunks is seen.
    size_t SkipStreamData(const char* data, size_t length)
    {
        static constexpr char kEnd[] = "endstream";
        constexpr size_t kEndLength = sizeof kEnd - 1;
        const std::string window = m_streamTail + std::string(data, std::min(length, kEndLength));
        size_t consumed = 0;
        size_t at = window.find(kEnd);
        if (at != std::string::npos && at < m_streamTail.size()) {
            consumed = at + kEndLength - m_streamTail.size();
        } else {
            const std::string_view view(data, length);
            at = view.find(kEnd);
            consumed = at == std::string_view::npos ? length : at + kEndLength;
        }
        const bool ended = at != std::string_view::npos;
        const bool keep = !m_filters.empty();
        if (keep && m_streamBytes.size() < kMaxObjectStream)
            m_streamBytes.append(data, std::min(consumed, kMaxObjectStream - m_streamBytes.size()));
        if (ended) {
            if (keep)
                ScanInflated();
            m_state = State::Normal;
            m_dictionary.clear();
            m_streamTail.clear();
        } else {
            m_streamTail.append(data, length);
            if (m_streamTail.size() > kEndLength - 1)
                m_streamTail.erase(0, m_streamTail.size() - (kEndLength - 1));
        }
        return consumed;
    }

    // The stream decoded; an object stream's objects are scanned like the file.
    void ScanInflated()
    {
        std::string_view data = m_streamBytes;
        if (!data.empty() && data.front() == '\r')
            data.remove_prefix(1);
        if (!data.empty() && data.front() == '\n')
            data.remove_prefix(1);
        const bytes::DecodedChain decoded = bytes::DecodeChain(data, m_filters, *m_budget);
        m_streamBytes.clear();
        if (decoded.status == bytes::DecodedChain::Status::OverLimit) {
            m_findings.decodedTooLarge = true;
            return;
        }
        if (!m_scanDecoded || decoded.status == bytes::DecodedChain::Status::Unsupported)
            return;
        NestingScanner inner(m_limit, false, *m_budget);
        inner.Feed(decoded.data.data(), decoded.data.size());
        if (inner.TooDeep())
            m_tooDeep = true;
    }

    void Remember(char c)
    {
        if (m_recent.size() >= 64)
            m_recent.erase(0, 48); // keep the last 16 bytes, rarely
        m_recent.push_back(c);
        if (m_dictionary.size() < kDictionaryWindow)
            m_dictionary.push_back(c);
    }

    static bool EndsWith(const std::string& text, const char* suffix)
    {
        const size_t length = std::char_traits<char>::length(suffix);
        return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
    }

    int m_limit;
    bool m_followStreams;
    State m_state = State::Normal;
    int m_depth = 0;
    bool m_tooDeep = false;
    bool m_lessPending = false;
    bool m_greaterPending = false;
    bytes::LiteralStringEnd m_literalString;
    std::vector<std::string> m_filters; // of the stream being read, when it is decoded
    bool m_scanDecoded = false; // whether its decoded data holds objects
    bytes::InflateBudget* m_budget;
    bytes::StructureRecorder* m_recorder; // none for decoded streams
    std::string m_recent;
    std::string m_dictionary;
    std::string m_streamBytes;
    std::string m_streamTail;
    PreflightFindings m_findings;
};

} // namespace

namespace {

// Every "/Encrypt" in the bytes, whatever the scanner took them for: damage
// that opens a string or a stream early hides a trailer from the scanner,
// but not from PoDoFo, which reads the trailer from its table's offset.
class RawEncryptFinder
{
public:
    void Feed(const char* data, size_t length, long long offset)
    {
        m_finder.Feed(data, length, offset, [this](long long at) { m_offsets.push_back(at + kKeyLength); });
    }

    // The references and direct dictionaries after each "/Encrypt".
    void AddTo(bytes::CachedFile& file, PreflightFindings& findings) const
    {
        // Values are read from the file after the scan, not from the block being fed, so one cut
        // by a block's end is still seen whole.
        for (const long long offset : m_offsets) {
            char text[48];
            const std::string_view value(text, file.Read(offset, text, sizeof text));
            const size_t first = value.find_first_not_of(" \t\r\n\f");
            if (first == std::string_view::npos)
                continue;
            // A dictionary may touch the key, as in "/Encrypt<<", but a reference needs white
            // space before it: for " 12 0 R" first is 1.
            if (value.compare(first, 2, "<<") == 0)
                findings.directEncryptOffsets.push_back(offset + static_cast<long long>(first));
            else if (first > 0) // not another name, such as /EncryptMetadata
                if (const std::optional<PdfReference> reference = bytes::ParseReference(value))
                    findings.encryptReferences.insert(*reference);
        }
    }

private:
    static constexpr long long kKeyLength = 8;
    bytes::KeywordFinder m_finder{"/Encrypt"};
    std::vector<long long> m_offsets;
};

} // namespace

PreflightFindings ScanBeforeParsing(const InputFile& file, int limit)
{
    // One budget, sized from the file, covers all its streams together, so many small streams are
    // held to the same total as a single large one.
    bytes::InflateBudget budget = bytes::InflateBudget::ForInput(file.Size());
    // The pass keeps the file's structure in its cache for the parser.
    bytes::StructureRecorder recorder(file.Bytes());
    NestingScanner scanner(limit, true, budget, &recorder);
    RawEncryptFinder encrypt;
    file.Bytes().ForEachBlock([&](const char* data, size_t length, long long offset) {
        scanner.Feed(data, length, offset);
        encrypt.Feed(data, length, offset);
        // Tested after both readers have had the block. A stopped scan leaves later /Encrypt keys
        // unlisted, so the list is complete only when no limit was passed.
        return !scanner.Stopped();
    });
    recorder.Finish();
    PreflightFindings findings = scanner.Findings();
    encrypt.AddTo(file.Bytes(), findings);
    return findings;
}

} // namespace heslovna
