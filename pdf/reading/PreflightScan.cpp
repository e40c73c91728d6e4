#include "PreflightScan.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace heslovna {

using namespace PoDoFo;

namespace {

constexpr size_t kMaxObjectStream = 64u << 20;    // compressed bytes kept for inflating
constexpr size_t kMaxInflated = 1u << 30;         // stop inflating one stream beyond this
constexpr size_t kDictionaryWindow = 8192;        // text kept since the last "obj"

// Tracks nesting byte by byte, so that tokens may span the chunks fed in.
class NestingScanner
{
public:
    NestingScanner(int limit, bool followStreams)
        : m_limit(limit), m_followStreams(followStreams)
    {
    }

    bool TooDeep() const { return m_tooDeep; }
    const PreflightFindings& Findings() const { return m_findings; }

    void Feed(const char* data, size_t length)
    {
        size_t i = 0;
        while (i < length && !m_tooDeep) {
            if (m_state == State::StreamData) {
                const size_t used = SkipStreamData(data + i, length - i);
                i += used;
                m_offset += static_cast<long long>(used);
                continue;
            }
            Step(data[i]);
            ++i;
            ++m_offset;
        }
        m_findings.tooDeep = m_tooDeep;
    }

private:
    enum class State { Normal, LiteralString, HexString, Comment, StreamData };

    void Open()
    {
        if (++m_depth > m_limit)
            m_tooDeep = true;
    }
    void Close() { m_depth = std::max(0, m_depth - 1); }

    void Step(char c)
    {
        switch (m_state) {
        case State::Normal:
            StepNormal(c);
            break;
        case State::LiteralString:
            if (m_escape)
                m_escape = false;
            else if (c == '\\')
                m_escape = true;
            else if (c == '(')
                ++m_parentheses;
            else if (c == ')' && --m_parentheses == 0)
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
        if (m_capturing)
            Capture(c);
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
            m_parentheses = 1;
            break;
        case '%':
            m_state = State::Comment;
            break;
        default:
            break;
        }
        Remember(c);
        if (c == 't' && m_followStreams && EndsWith(m_recent, "/Encrypt")) {
            m_capturing = true;
            m_captured.clear();
        }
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
        m_objectStream = m_dictionary.find("/ObjStm") != std::string::npos &&
                         m_dictionary.find("/FlateDecode") != std::string::npos;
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
        if (m_objectStream && m_streamBytes.size() < kMaxObjectStream)
            m_streamBytes.append(data, std::min(consumed, kMaxObjectStream - m_streamBytes.size()));
        if (ended) {
            if (m_objectStream)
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

    // The object stream's objects, decompressed, are scanned like the file.
    void ScanInflated()
    {
        std::string& data = m_streamBytes;
        size_t start = 0;
        if (start < data.size() && data[start] == '\r')
            ++start;
        if (start < data.size() && data[start] == '\n')
            ++start;
        z_stream zs{};
        if (inflateInit(&zs) != Z_OK)
            return;
        NestingScanner inner(m_limit, false);
        std::vector<char> out(1 << 16);
        zs.next_in = reinterpret_cast<Bytef*>(data.data() + start);
        zs.avail_in = static_cast<uInt>(data.size() - start);
        size_t produced = 0;
        int status = Z_OK;
        while (status == Z_OK && produced < kMaxInflated && !inner.TooDeep()) {
            zs.next_out = reinterpret_cast<Bytef*>(out.data());
            zs.avail_out = static_cast<uInt>(out.size());
            status = inflate(&zs, Z_NO_FLUSH);
            const size_t got = out.size() - zs.avail_out;
            if (got == 0 && status == Z_BUF_ERROR)
                break;
            inner.Feed(out.data(), got);
            produced += got;
        }
        inflateEnd(&zs);
        if (inner.TooDeep())
            m_tooDeep = true;
        data.clear();
    }

    // The value after "/Encrypt": a reference "N G R" or a dictionary.
    void Capture(char c)
    {
        if (m_captured.empty() && !PdfTokenizer::IsWhitespace(c) && !PdfTokenizer::IsDelimiter(c)) {
            m_capturing = false; // another name, such as /EncryptMetadata
            return;
        }
        if (m_captured.find_first_not_of(" \t\r\n\f") == std::string::npos && c == '<') {
            m_findings.directEncryptOffsets.push_back(m_offset);
            m_capturing = false;
            return;
        }
        m_captured.push_back(c);
        if (c == 'R' || m_captured.size() > 40) {
            unsigned long number = 0;
            unsigned generation = 0;
            char keyword = 0;
            if (std::sscanf(m_captured.c_str(), " %lu %u %c", &number, &generation, &keyword) == 3 && keyword == 'R')
                m_findings.encryptReferences.emplace_back(static_cast<unsigned>(number),
                                                          static_cast<pdf_uint16>(generation));
            m_capturing = false;
        }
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
    bool m_escape = false;
    int m_parentheses = 0;
    bool m_objectStream = false;
    std::string m_recent;
    std::string m_dictionary;
    std::string m_streamBytes;
    std::string m_streamTail;
    long long m_offset = 0;
    bool m_capturing = false;
    std::string m_captured;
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
        const std::string window = m_tail + std::string(data, length);
        const long long start = offset - static_cast<long long>(m_tail.size());
        for (size_t at = window.find(kKey); at != std::string::npos; at = window.find(kKey, at + 1))
            m_offsets.push_back(start + static_cast<long long>(at + kKey.size()));
        m_tail = window.substr(window.size() - std::min(window.size(), kKey.size() - 1));
    }

    // The references and direct dictionaries after each "/Encrypt".
    void AddTo(std::istream& in, PreflightFindings& findings) const
    {
        for (const long long offset : m_offsets) {
            in.clear();
            in.seekg(offset);
            char text[48] = {};
            in.read(text, sizeof text - 1);
            const std::string value(text, static_cast<size_t>(in.gcount()));
            const size_t first = value.find_first_not_of(" \t\r\n\f");
            if (first == std::string::npos)
                continue;
            if (value.compare(first, 2, "<<") == 0) {
                findings.directEncryptOffsets.push_back(offset + static_cast<long long>(first));
                continue;
            }
            if (first == 0)
                continue; // another name, such as /EncryptMetadata
            unsigned long number = 0;
            unsigned generation = 0;
            char keyword = 0;
            if (std::sscanf(value.c_str(), " %lu %u %c", &number, &generation, &keyword) == 3 && keyword == 'R') {
                const PdfReference reference(static_cast<unsigned>(number), static_cast<pdf_uint16>(generation));
                if (std::find(findings.encryptReferences.begin(), findings.encryptReferences.end(), reference) ==
                    findings.encryptReferences.end())
                    findings.encryptReferences.push_back(reference);
            }
        }
    }

private:
    static constexpr std::string_view kKey = "/Encrypt";
    std::string m_tail;
    std::vector<long long> m_offsets;
};

} // namespace

PreflightFindings ScanBeforeParsing(const InputFile& file, int limit)
{
    const std::unique_ptr<std::istream> stream = file.Open();
    std::istream& in = *stream;
    NestingScanner scanner(limit, true);
    RawEncryptFinder encrypt;
    std::vector<char> chunk(1 << 20);
    long long offset = 0;
    while (in && !scanner.TooDeep()) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const size_t got = static_cast<size_t>(in.gcount());
        scanner.Feed(chunk.data(), got);
        encrypt.Feed(chunk.data(), got, offset);
        offset += static_cast<long long>(got);
    }
    PreflightFindings findings = scanner.Findings();
    encrypt.AddTo(in, findings);
    return findings;
}

} // namespace heslovna
