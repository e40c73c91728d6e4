// libFuzzer target: arbitrary bytes through both per-file routines.
//
// Each input is written to a file and protected (AES-128, or AES-256 when
// the first byte is odd) and then opened for removal with a fixed password.
// Besides crashes and sanitizer reports it checks the routines' promises:
// a failure has a message for the user and leaves no output and no
// temporary file behind, and a success leaves exactly the output.
#include "Failure.h"
#include "FuzzInput.h"
#include "PasswordPolicy.h"
#include "ProtectFile.h"
#include "RemoveProtection.h"
#include "security/CryptoProviders.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The folder of this process, removed when it exits (fork mode starts a
// process for every job).
class WorkFolder
{
public:
    WorkFolder() : m_path(heslovna::fuzzing::ScratchFolder() / ("heslovna-fuzz-" + std::to_string(getpid())))
    {
        fs::create_directories(m_path);
    }
    ~WorkFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

size_t FilesIn(const fs::path& folder)
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++count;
    return count;
}

// The routine's outcome must match what it left on disk.
void CheckOutcome(const heslovna::FileResult& result, const fs::path& output, const fs::path& folder, size_t before)
{
    const bool failed = !result.IsWritten();
    if (failed && !heslovna::MessageFor(result.Reason()).text)
        std::abort(); // a failure the user would not be told about
    if (failed != !fs::exists(output))
        std::abort(); // output left behind on failure, or missing on success
    if (FilesIn(folder) != before + (failed ? 0 : 1))
        std::abort(); // a temporary file stayed
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const heslovna::CryptoProviders providers;
    static const WorkFolder work;
    const fs::path& folder = work.Path();
    const fs::path input = folder / "input.pdf";
    {
        std::ofstream out(input, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const heslovna::ProtectionPassword password(
        "heslo", size > 0 && (data[0] & 1) ? heslovna::Strength::Aes256 : heslovna::Strength::Aes128);
    const fs::path encrypted = folder / "input_enc.pdf";
    const fs::path decrypted = folder / "input_dec.pdf";
    {
        const size_t before = FilesIn(folder);
        CheckOutcome(heslovna::ProtectFile(input, encrypted, password, password, 0), encrypted, folder, before);
    }
    {
        const size_t before = FilesIn(folder);
        CheckOutcome(heslovna::RemoveProtection(input, decrypted, "heslo"), decrypted, folder, before);
    }
    std::error_code ignored;
    fs::remove(encrypted, ignored);
    fs::remove(decrypted, ignored);
    return 0;
}
