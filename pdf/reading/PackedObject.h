// An object of an object stream, parsed from the stream's decoded data each
// time it is needed and forgotten again once written, as a stored object
// is from the file: a document of 100 000 small objects packed in object
// streams would otherwise hold every one of their dictionaries at once.
#pragma once

#include <podofo/podofo.h>

#include <cstdint>
#include <istream>
#include <memory>
#include <streambuf>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace heslovna {

// The member's value, its strings as the format reads them; nothing when
// it does not parse.
std::optional<PoDoFo::PdfVariant> ParsePackedValue(std::string_view member);

// The decoded data of one object stream, which its members share, with
// one tokenizer's device over it (a tokenizer made for each parse would
// copy the member and set up a stream each time).
class PackedData
{
public:
    explicit PackedData(std::string data);
    PackedData(const PackedData&) = delete;
    PackedData& operator=(const PackedData&) = delete;

    size_t Size() const { return m_data.size(); }
    struct Parsed
    {
        // How many bytes the value took (the parser may read past the member).
        size_t valueLength = 0;
        // The member holds what the format and the parser may read otherwise
        // (see StringRelexing.h): its strings were read again.
        bool relexed = false;
    };
    // Parses the member of `length` bytes at `from` into `value`, its
    // strings as the format reads them; nothing when it does not parse.
    std::optional<Parsed> Parse(size_t from, size_t length, PoDoFo::PdfVariant& value) const;
    std::string_view Bytes(size_t from, size_t length) const { return std::string_view(m_data).substr(from, length); }

    // The references of the members, one run after the other: kept while
    // the members are read, for the walks that only follow them.
    struct Reference
    {
        PoDoFo::pdf_objnum number;
        PoDoFo::pdf_gennum generation;
    };
    // Where the run of `references` starts among them.
    uint32_t AddReferences(const std::vector<PoDoFo::PdfReference>& references);
    // Once every member was added: the references take no more room than they need.
    void FitReferences() { m_references.shrink_to_fit(); }
    const Reference* References(uint32_t first) const { return m_references.data() + first; }

private:
    // Reads the string in place.
    struct View : std::streambuf
    {
        explicit View(std::string& data);
        pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode) override;
        pos_type seekpos(pos_type position, std::ios_base::openmode mode) override;
    };

    std::string m_data;
    std::vector<Reference> m_references;
    View m_view;
    std::istream m_stream;
    PoDoFo::PdfRefCountedInputDevice m_device;
};

// What the walks over a document ask of a member, taken from its first
// parse: a member let go of need not be parsed again for them.
struct MemberTraits
{
    // Of the value and what it holds, in the order CollectReferences finds them.
    std::vector<PoDoFo::PdfReference> references;
    // A dictionary that signs the document (see IsSignatureDictionary).
    bool signature = false;
    // A reference, or a dictionary with /FT, /Kids or /Parent: it may be
    // or lead to a form field.
    bool mayBeField = true;
    // A dictionary without /Kids: a page tree's leaf, with nothing below it.
    bool leaf = false;
    // A dictionary with /Annots.
    bool annotations = false;
    // The value's bytes when the member can be written as they are (a
    // dictionary or array read to its end within the member, nothing in it
    // that the format and the parser may read otherwise); 0: written anew.
    size_t storedLength = 0;
};

// The traits of a value wherever it was read, without stored bytes.
MemberTraits TraitsOfValue(const PoDoFo::PdfObject& value);

// The traits of `value`, parsed from `member` as `parsed` says.
MemberTraits TraitsOf(const PoDoFo::PdfObject& value, std::string_view member, const PackedData::Parsed& parsed);

class PackedObject final : public PoDoFo::PdfObject
{
public:
    // The member is `length` bytes of `data` from `from` on, and parses
    // as `traits` say (its references go to `data`).
    PackedObject(const PoDoFo::PdfReference& reference, const std::shared_ptr<PackedData>& data, size_t from,
                 size_t length, const MemberTraits& traits);

    bool IsRead() const;
    // Appends the references its value holds, without reading it when it
    // is not read (its value then is as it was parsed: changed, it is kept).
    void AppendReferences(std::vector<PoDoFo::PdfReference>& references) const;
    // Whether it may be or lead to a form field (see MemberTraits).
    bool MayBeField() const { return m_mayBeField; }
    bool IsSignature() const { return m_signature; }
    bool IsLeaf() const { return m_leaf; }
    // Its /Kids read from its bytes, without parsing it (see ScanKidReferences).
    std::optional<std::vector<PoDoFo::PdfReference>> KidReferences() const;
    bool HasAnnotations() const { return m_annotations; }
    // Its value's bytes, when it is unchanged and they can be written as
    // they are: the writer need not read it.
    std::optional<std::string_view> StoredValue() const;
    // Forgets the value; it is parsed again when next needed. A changed
    // object is kept unless `evenIfChanged`.
    void Release(bool evenIfChanged);

protected:
    void DelayedLoadImpl() override;

private:
    std::shared_ptr<const PackedData> m_data;
    size_t m_from;
    size_t m_length;
    uint32_t m_storedLength;
    uint32_t m_firstReference;
    uint32_t m_references;
    bool m_signature : 1;
    bool m_mayBeField : 1;
    bool m_leaf : 1;
    bool m_annotations : 1;
};

// `object` as a member of an object stream not read now; nothing otherwise.
const PackedObject* UnreadPacked(const PoDoFo::PdfObject* object);

} // namespace heslovna
