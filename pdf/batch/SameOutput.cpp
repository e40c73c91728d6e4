#include "SameOutput.h"

#include <map>
#include <system_error>

namespace heslovna::batch {

namespace {

namespace fs = std::filesystem;

// The small letter of a capital in the two-byte range of UTF-8, or the
// code point itself.
char32_t SmallLetter(char32_t c)
{
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    if (c == 0x178)
        return 0xFF;
    // Latin Extended-A: capital and small alternate, the capital first,
    // except between the two runs that start on an odd code point.
    const bool oddCapitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    const bool evenCapitals = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
    if ((oddCapitals && c % 2 == 1) || (evenCapitals && c % 2 == 0))
        return c + 1;
    return c;
}

void AppendTwoByte(std::string& out, char32_t c)
{
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
}

std::string FlippedAsciiCase(const std::string& name)
{
    std::string flipped = name;
    for (char& c : flipped) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return flipped;
}

// Whether the folder of `existing` finds it under the other case of its
// name; nothing when that cannot be told (no letter, no such file).
std::optional<bool> FoldsCase(const fs::path& existing)
{
    const std::string name = existing.filename().u8string();
    const std::string flipped = FlippedAsciiCase(name);
    std::error_code error;
    if (flipped == name || !fs::exists(fs::symlink_status(existing, error)))
        return std::nullopt;
    const fs::path other = existing.parent_path() / fs::u8path(flipped);
    if (!fs::exists(fs::symlink_status(other, error)))
        return false;
    const bool same = fs::equivalent(existing, other, error);
    return error ? std::nullopt : std::optional<bool>(same);
}

fs::path FolderOf(const fs::path& path)
{
    return path.parent_path().empty() ? fs::path(".") : path.parent_path();
}

class OutputNames
{
public:
    explicit OutputNames(const std::vector<BatchFile>& files)
        : m_files(files)
    {
    }

    bool Same(size_t earlier, size_t later)
    {
        const fs::path& a = m_files[earlier].output;
        const fs::path& b = m_files[later].output;
        return SameFolder(FolderOf(a), FolderOf(b)) &&
               (a.filename() == b.filename() || FolderFoldsCase(FolderOf(b)));
    }

private:
    static bool SameFolder(const fs::path& a, const fs::path& b)
    {
        std::error_code error;
        if (fs::absolute(a, error).lexically_normal() == fs::absolute(b, error).lexically_normal())
            return true;
        const bool same = fs::equivalent(a, b, error);
        return !error && same;
    }

    // Asked of the inputs in that folder (each beside its output) until
    // one can tell; where none can, names are taken to fold, which costs at
    // most a refusal and never a lost copy.
    bool FolderFoldsCase(const fs::path& folder)
    {
        const auto known = m_foldsCase.find(folder);
        if (known != m_foldsCase.end())
            return known->second;
        bool folds = true;
        for (const BatchFile& file : m_files) {
            if (!SameFolder(FolderOf(file.input), folder))
                continue;
            if (const std::optional<bool> probed = FoldsCase(file.input)) {
                folds = *probed;
                break;
            }
        }
        m_foldsCase.emplace(folder, folds);
        return folds;
    }

    const std::vector<BatchFile>& m_files;
    std::map<fs::path, bool> m_foldsCase;
};

} // namespace

std::string FoldedCase(const std::string& name)
{
    std::string folded;
    folded.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char lead = static_cast<unsigned char>(name[i]);
        if (lead >= 'A' && lead <= 'Z') {
            folded += static_cast<char>(lead - 'A' + 'a');
            continue;
        }
        const bool twoByte = (lead & 0xE0) == 0xC0 && i + 1 < name.size() &&
                             (static_cast<unsigned char>(name[i + 1]) & 0xC0) == 0x80;
        if (!twoByte) {
            folded += static_cast<char>(lead);
            continue;
        }
        const char32_t c = (static_cast<char32_t>(lead & 0x1F) << 6) | (static_cast<unsigned char>(name[++i]) & 0x3F);
        AppendTwoByte(folded, c < 0x80 ? c : SmallLetter(c));
    }
    return folded;
}

std::vector<std::optional<size_t>> EarlierFilesWithTheSameOutput(const std::vector<BatchFile>& files)
{
    std::vector<std::optional<size_t>> earlier(files.size());
    OutputNames names(files);
    // Files by the folded name of their output: only those can clash.
    std::map<std::string, std::vector<size_t>> byName;
    for (size_t index = 0; index < files.size(); ++index) {
        std::vector<size_t>& alike = byName[FoldedCase(files[index].output.filename().u8string())];
        for (const size_t candidate : alike) {
            if (names.Same(candidate, index)) {
                earlier[index] = candidate;
                break;
            }
        }
        alike.push_back(index);
    }
    return earlier;
}

} // namespace heslovna::batch
