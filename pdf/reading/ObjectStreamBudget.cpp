#include "ObjectStreamBudget.h"

#include "ObjectLocator.h"
#include "bytes/FilterChain.h"
#include "decryption/ObjectDecryption.h"

#include <optional>
#include <set>
#include <utility>

namespace heslovna {

using namespace PoDoFo;

namespace {


// Whether the stream at `offset` is known to decode within `budget`; a
// stream that cannot be read at all is the parser's to refuse.
bool DecodesWithinBudget(std::istream& file, long long offset, bytes::InflateBudget& budget)
{
    try {
        PdfVecObjects scratch;
        const auto parsed = ParseObjectAt(file, scratch, static_cast<pdf_long>(offset), false);
        if (!parsed->IsDictionary() || !parsed->HasStream())
            return true;
        return bytes::KnownWithinBudget(bytes::DecodeStreamData(*parsed, budget));
    } catch (const PdfError&) {
        return true;
    }
}

// The same, the data decrypted first by the document's decryptor, as the
// stream's crypt filter says.
bool DecryptedDecodesWithinBudget(std::istream& file, long long offset, const ObjectDecryption& decryption,
                                  bytes::InflateBudget& budget)
{
    try {
        PdfVecObjects scratch;
        const auto parsed = ParseObjectAt(file, scratch, static_cast<pdf_long>(offset), false);
        if (!parsed->IsDictionary() || !parsed->HasStream())
            return true;
        char* raw = nullptr;
        pdf_long length = 0;
        parsed->GetStream()->GetCopy(&raw, &length);
        const std::unique_ptr<char, decltype(&podofo_free)> owned(raw, &podofo_free);
        const std::string stored(raw ? raw : "", raw ? static_cast<size_t>(length) : 0);
        const std::optional<CryptMethod> method = decryption.StreamMethod(
            parsed->GetDictionary(), [&stored](size_t count) { return stored.substr(0, count); });
        std::string data = stored;
        if (method) {
            PdfMemoryInputStream input(stored.data(), static_cast<pdf_long>(stored.size()));
            const std::unique_ptr<DecryptingInputStream> plain =
                decryption.Decrypting(input, static_cast<pdf_long>(stored.size()), parsed->Reference(), *method);
            data.resize(stored.size()); // never longer than the ciphertext
            pdf_long got = 0;
            for (pdf_long read = 0; (read = plain->Read(data.data() + got, static_cast<pdf_long>(data.size()) - got)) > 0;)
                got += read;
            data.resize(static_cast<size_t>(got));
        }
        return bytes::KnownWithinBudget(bytes::DecodeChain(data, bytes::FilterNames(parsed->GetDictionary()), budget));
    } catch (const PdfError&) {
        return true;
    }
}

template <typename WithinBudget>
bool EveryContainer(const InputFile& file, const XrefChain& chain, const RepairedObjects& repaired,
                    WithinBudget withinBudget)
{
    const std::unique_ptr<std::istream> stream = file.Open();
    const std::unique_ptr<std::istream> view =
        repaired.view && repaired.offsets && !repaired.offsets->empty() ? file.Open(*repaired.view) : nullptr;
    bytes::InflateBudget budget = bytes::InflateBudget::ForInput(file.Size());
    for (const pdf_objnum container : ObjectStreamNumbers(chain)) {
        const std::optional<ObjectPlace> place = WhereTheParserReads(chain, container, repaired);
        std::istream* in = place && place->inView ? view.get() : stream.get();
        if (place && in && !withinBudget(*in, place->offset, budget))
            return false;
    }
    return true;
}

} // namespace

bool EncryptedObjectStreamsWithinBudget(const InputFile& file, const XrefChain& chain, const ObjectDecryption& decryption,
                                        RepairedObjects repaired)
{
    const auto decrypted = [&decryption](std::istream& in, long long offset, bytes::InflateBudget& budget) {
        return DecryptedDecodesWithinBudget(in, offset, decryption, budget);
    };
    return EveryContainer(file, chain, repaired, decrypted);
}

bool ObjectStreamsWithinBudget(const InputFile& file, const XrefChain& chain, RepairedObjects repaired)
{
    // A rebuilt table's chain has no trailer: ciphertext fails to decode at once.
    if (chain.trailer && chain.trailer->GetDictionary().HasKey(PdfName("Encrypt")))
        return true;
    return EveryContainer(file, chain, repaired, DecodesWithinBudget);
}

} // namespace heslovna
