/*
 * Decodes a stream's bytes through its list of filters, one stage at a time, each decoder stopping
 * at a limit on its output. DecodeStreamData copies the stored bytes, FilterNames gives the order
 * of the stages, DecodeChain hands each stage's output to the next, and DecodeStage picks the
 * decoder. The state they share is the budget: its limit is read before a stage runs and the
 * stage's output is spent right after, so later stages, and later streams given the same budget,
 * may find less left. A stage that does not complete ends the chain, and what it produced is
 * returned with its status.
 */
#include "FilterChain.h"

#include "ObjectSyntax.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

namespace heslovna::bytes {

namespace {

using Status = DecodedChain::Status;

// One stage's output, held to `limit` bytes.
class StageOutput
{
public:
    explicit StageOutput(size_t limit) : m_limit(limit) {}

    bool Append(const char* bytes, size_t length)
    {
        // A piece that does not fit is dropped whole: with a limit of 10 and 8 bytes held, 4 more
        // are refused and the 8 stay. Filling the limit exactly is allowed.
        if (m_data.size() + length > m_limit) {
            m_overLimit = true;
            return false;
        }
        m_data.append(bytes, length);
        return true;
    }
    bool Repeat(char byte, size_t count)
    {
        if (m_data.size() + count > m_limit) {
            m_overLimit = true;
            return false;
        }
        m_data.append(count, byte);
        return true;
    }
    // The over-limit flag outranks `complete`, so a decoder may return Finish(false) for bad data
    // and for a refused append alike. The buffer is moved out, so this is the last call on a
    // stage.
    DecodedChain Finish(bool complete)
    {
        return DecodedChain{m_overLimit ? Status::OverLimit : complete ? Status::Complete : Status::Damaged,
                            std::move(m_data)};
    }

private:
    size_t m_limit;
    bool m_overLimit = false;
    std::string m_data;
};

bool IsPdfWhitespace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

DecodedChain AsciiHex(std::string_view in, size_t limit)
{
    StageOutput out(limit);
    // The first digit of a pair while its second is awaited, -1 when there is none.
    int high = -1;
    for (size_t at = 0; at < in.size(); ++at) {
        const char c = in[at];
        if (c == '>') {
            // PoDoFo's decoder reads on past the end marker: what follows
            // must be blank for both readings to agree.
            for (size_t rest = at + 1; rest < in.size(); ++rest)
                if (!IsPdfWhitespace(in[rest]))
                    return out.Finish(false);
            break;
        }
        if (IsPdfWhitespace(c))
            continue;
        const int value = HexValue(c);
        if (value < 0)
            return out.Finish(false);
        if (high < 0) {
            high = value;
            continue;
        }
        const char byte = static_cast<char>(high * 16 + value);
        if (!out.Append(&byte, 1))
            return out.Finish(false);
        high = -1;
    }
    // An odd last digit counts as followed by 0: "7>" gives the byte 0x70. The result of Append
    // can be ignored here because Finish reports a refused append even when told the data was
    // complete.
    if (high >= 0) {
        const char byte = static_cast<char>(high * 16);
        out.Append(&byte, 1);
    }
    return out.Finish(true);
}

DecodedChain Ascii85(std::string_view in, size_t limit)
{
    StageOutput out(limit);
    std::array<unsigned, 5> group{};
    size_t count = 0;
    // Turns a group into bytes, a short one padded with the highest digit, 84, and giving one byte
    // fewer than it has digits. "5l" has the digits 20 and 75; padded they make 1090685999, whose
    // top byte is 65, the single byte "A".
    const auto flush = [&](size_t digits) {
        unsigned long long value = 0;
        for (size_t i = 0; i < 5; ++i)
            value = value * 85 + (i < digits ? group[i] : 84);
        // Five digits can reach 85^5 - 1 = 4437053124, which is more than 32 bits hold; the sum is
        // kept in 64 bits so that this can be seen.
        if (value > 0xffffffffULL)
            return false;
        const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                               static_cast<char>(value >> 8), static_cast<char>(value)};
        return out.Append(bytes, digits - 1);
    };
    for (const char c : in) {
        if (c == '~')
            break;
        if (IsPdfWhitespace(c))
            continue;
        // The shorthand for four zero bytes counts only between groups. Inside a group it falls
        // through to the range check, where 'z' lies above 'u' and ends the stage as damaged.
        if (c == 'z' && count == 0) {
            if (!out.Repeat('\0', 4))
                return out.Finish(false);
            continue;
        }
        if (c < '!' || c > 'u')
            return out.Finish(false);
        group[count++] = static_cast<unsigned>(c - '!');
        if (count == 5) {
            if (!flush(5))
                return out.Finish(false);
            count = 0;
        }
    }
    // One digit left over holds less than a byte, so it is damage and not a short group; the
    // groups before it are still returned.
    if (count == 1)
        return out.Finish(false);
    if (count > 1 && !flush(count))
        return out.Finish(false);
    return out.Finish(true);
}

DecodedChain RunLength(std::string_view in, size_t limit)
{
    StageOutput out(limit);
    size_t at = 0;
    while (at < in.size()) {
        // Read as unsigned, since the length bytes above 127 would be negative in a signed char
        // and miss the comparisons below.
        const auto length = static_cast<unsigned char>(in[at++]);
        if (length == 128)
            return out.Finish(true);
        if (length < 128) {
            // A literal run of length + 1 bytes that the input cuts short gives the bytes that are
            // there, and the loop then ends as complete. A repeat run without its byte is damage
            // instead.
            const size_t count = std::min<size_t>(length + 1u, in.size() - at);
            if (!out.Append(in.data() + at, count))
                return out.Finish(false);
            at += count;
            continue;
        }
        if (at >= in.size())
            return out.Finish(false);
        // Lengths 129 to 255 repeat the next byte 128 down to 2 times: 254 gives 257 - 254 = 3
        // copies.
        if (!out.Repeat(in[at++], 257u - length))
            return out.Finish(false);
    }
    return out.Finish(true); // no end marker: what is there
}

// LZW as PDF uses it (codes of 9 to 12 bits, early change 1), its table kept
// as prefix links so that it never holds more than 4096 small entries.
DecodedChain Lzw(std::string_view in, size_t limit)
{
    StageOutput out(limit);
    // An entry is the word of its `prefix` code with `last` added; -1 marks a word of a single
    // byte. `length` is stored so that a word can be sized before it is spelled.
    struct Entry
    {
        int prefix;
        char last;
        size_t length;
    };
    std::vector<Entry> table;
    const auto reset = [&] {
        table.clear();
        for (int i = 0; i < 256; ++i)
            table.push_back(Entry{-1, static_cast<char>(i), 1});
        // These two hold no word but keep each index equal to its code, so the first entry learned
        // from the data is 258.
        table.push_back(Entry{-1, 0, 0}); // 256: clear
        table.push_back(Entry{-1, 0, 0}); // 257: end of data
    };
    reset();
    std::string word;
    // The links run from the last byte of a word to its first, so the word is sized first and
    // filled from its end.
    const auto spell = [&](int code) {
        word.assign(table[static_cast<size_t>(code)].length, '\0');
        for (int at = code, i = static_cast<int>(word.size()) - 1; at >= 0 && i >= 0; at = table[static_cast<size_t>(at)].prefix)
            word[static_cast<size_t>(i--)] = table[static_cast<size_t>(at)].last;
    };
    int previous = -1;
    unsigned bits = 9;
    unsigned long long buffer = 0;
    unsigned buffered = 0;
    size_t at = 0;
    for (;;) {
        // No more than 19 bits are ever waiting (11 left over plus 8 new). Bits already used stay
        // above them in the buffer and are masked off when a code is taken.
        while (buffered < bits && at < in.size()) {
            buffer = (buffer << 8) | static_cast<unsigned char>(in[at++]);
            buffered += 8;
        }
        if (buffered < bits)
            return out.Finish(true); // no end-of-data code: what is there
        const int code = static_cast<int>((buffer >> (buffered - bits)) & ((1u << bits) - 1));
        buffered -= bits;
        if (code == 256) {
            reset();
            bits = 9;
            previous = -1;
            continue;
        }
        if (code == 257)
            return out.Finish(true);
        const auto size = static_cast<int>(table.size());
        // A code may name an entry already in the table or the very next one. The next one is
        // built from the previous word, so right after a reset, with no previous word, it cannot
        // be resolved.
        if (code > size || (code == size && previous < 0))
            return out.Finish(false);
        if (code < size) {
            spell(code);
            // Each code after the first since a reset adds the previous word plus the first byte
            // of this one. A full table stays as it is until a clear code.
            if (previous >= 0 && table.size() < 4096)
                table.push_back(Entry{previous, word[0], table[static_cast<size_t>(previous)].length + 1});
        } else {
            // The code names the entry this step is about to add, so its last byte must equal its
            // first. After 97 ("a") the table has 258 entries; code 258 then spells "a" plus its
            // own first byte, "aa". A 12-bit code is at most 4095, so this push cannot take the
            // table past 4096.
            spell(previous);
            word.push_back(word[0]);
            table.push_back(Entry{previous, word[0], word.size()});
        }
        if (!out.Append(word.data(), word.size()))
            return out.Finish(false);
        previous = code;
        const size_t next = table.size() + 1; // early change
        // With 511 entries `next` is 512, so the following code is already read with 10 bits. The
        // width must match the writer's at every code, or all later codes are cut at the wrong
        // bits.
        bits = next >= 4096 ? 12 : next >= 2048 ? 12 : next >= 1024 ? 11 : next >= 512 ? 10 : 9;
    }
}

// Other names come back unchanged. DecodeStage compares long names only, so an abbreviation has to
// pass through here first.
std::string Canonical(const std::string& name)
{
    static const std::array<std::pair<const char*, const char*>, 5> abbreviations{{
        {"Fl", "FlateDecode"}, {"AHx", "ASCIIHexDecode"}, {"A85", "ASCII85Decode"},
        {"RL", "RunLengthDecode"}, {"LZW", "LZWDecode"},
    }};
    for (const auto& [shortName, longName] : abbreviations)
        if (name == shortName)
            return longName;
    return name;
}

DecodedChain DecodeStage(const std::string& filter, std::string_view data, InflateBudget& budget)
{
    const size_t limit = budget.StreamLimit();
    if (filter == "FlateDecode") {
        // InflateCapped charges whatever budget it is given. It gets a private one holding just
        // this stage's limit, because DecodeChain charges the real budget for every filter and the
        // output would otherwise be counted twice.
        InflateBudget stage(limit, limit);
        Inflated inflated = InflateCapped(data, stage);
        const Status status = inflated.status == Inflated::Status::Complete  ? Status::Complete
                              : inflated.status == Inflated::Status::OverLimit ? Status::OverLimit
                                                                               : Status::Damaged;
        return DecodedChain{status, std::move(inflated.data)};
    }
    if (filter == "ASCIIHexDecode")
        return AsciiHex(data, limit);
    if (filter == "ASCII85Decode")
        return Ascii85(data, limit);
    if (filter == "RunLengthDecode")
        return RunLength(data, limit);
    if (filter == "LZWDecode")
        return Lzw(data, limit);
    if (filter == "Crypt")
        return DecodedChain{Status::Complete, std::string(data)}; // decrypted before
    return DecodedChain{Status::Unsupported, std::string(data)};
}

} // namespace

std::vector<std::string> FilterNames(const PoDoFo::PdfDictionary& dictionary)
{
    std::vector<std::string> names;
    const PoDoFo::PdfObject* filter = dictionary.GetKey(PoDoFo::PdfName::KeyFilter);
    if (!filter)
        return names;
    // An entry that is not a name becomes "?", which matches no decoder: the chain stops there as
    // Unsupported instead of skipping a filter it could not read.
    if (filter->IsName())
        names.push_back(Canonical(filter->GetName().GetName()));
    else if (filter->IsArray())
        for (const PoDoFo::PdfObject& item : filter->GetArray())
            names.push_back(item.IsName() ? Canonical(item.GetName().GetName()) : std::string("?"));
    else
        names.push_back("?");
    return names;
}

std::vector<std::string> FilterNames(std::string_view text)
{
    std::vector<std::string> names;
    const size_t key = text.find("/Filter");
    if (key == std::string_view::npos)
        return names;
    size_t at = text.find_first_not_of(" \t\r\n\f", key + 7);
    if (at == std::string_view::npos)
        return names;
    const bool array = text[at] == '[';
    // An array runs to its bracket, a single name to the next delimiter. The search starts one
    // byte on so that the name's own slash does not end it: "/Filter/Fl/Length 9" gives "/Fl".
    const size_t end = array ? text.find(']', at) : text.find_first_of(" \t\r\n\f/<>[(", at + 1);
    const std::string_view value = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    for (size_t name = value.find('/'); name != std::string_view::npos; name = value.find('/', name + 1)) {
        const size_t nameEnd = value.find_first_of(" \t\r\n\f/]>", name + 1);
        names.push_back(Canonical(std::string(value.substr(name + 1, nameEnd == std::string_view::npos ? std::string_view::npos
                                                                                                       : nameEnd - name - 1))));
    }
    return names;
}

DecodedChain DecodeChain(std::string_view data, const std::vector<std::string>& filters, InflateBudget& budget)
{
    // With no filters this is the result: the data as it stands, Complete, with nothing charged.
    DecodedChain result{Status::Complete, std::string(data)};
    for (size_t at = 0; at < filters.size(); ++at) {
        DecodedChain stage = DecodeStage(filters[at], result.data, budget);
        // Charged before the status is looked at, so the output of a stage that failed counts too.
        budget.Spend(stage.data.size());
        // Of two filters, damage in the first becomes Undecided and damage in the second stays
        // Damaged. KnownWithinBudget accepts only the latter, which keeps DecodeStreamData from
        // handing the former to PoDoFo.
        if (stage.status == Status::Damaged && at + 1 < filters.size())
            stage.status = Status::Undecided;
        if (stage.status != Status::Complete)
            return stage;
        // The stage read its input through a view of result.data, which may be replaced only now
        // that the stage owns its output.
        result = std::move(stage);
    }
    return result;
}

DecodedChain DecodeStreamData(const PoDoFo::PdfObject& stream, InflateBudget& budget)
{
    PoDoFo::PdfStream* data = const_cast<PoDoFo::PdfObject&>(stream).GetStream();
    char* raw = nullptr;
    PoDoFo::pdf_long length = 0;
    data->GetCopy(&raw, &length);
    std::unique_ptr<char, decltype(&PoDoFo::podofo_free)> stored(raw, &PoDoFo::podofo_free);
    DecodedChain decoded = DecodeChain(std::string_view(raw, static_cast<size_t>(length)),
                                       FilterNames(stream.GetDictionary()), budget);
    // The chain works on its own copy, so the stored bytes can go before PoDoFo allocates the
    // filtered ones. `raw` is then free to receive the new buffer.
    stored.reset();
    if (!KnownWithinBudget(decoded) || !stream.GetDictionary().HasKey(PoDoFo::PdfName("DecodeParms")))
        return decoded;
    // A predictor never lengthens what the chain gave: PoDoFo's decoding
    // of the same chain is bounded now (of a damaged one too, which it
    // decodes as far as it goes).
    try {
        data->GetFilteredCopy(&raw, &length);
    } catch (const PoDoFo::PdfError&) {
        return decoded; // the data before the predictor, as damaged
    }
    const std::unique_ptr<char, decltype(&PoDoFo::podofo_free)> filtered(raw, &PoDoFo::podofo_free);
    // Only the data is replaced; the status is still the one the chain gave.
    decoded.data.assign(raw, static_cast<size_t>(length));
    return decoded;
}

} // namespace heslovna::bytes
