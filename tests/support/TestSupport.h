// Helpers shared by the test programs: temporary folders, sample PDFs,
// running the oracle tools and recording messages.
#pragma once

#include "MessageReporter.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

namespace fs = std::filesystem;

// A fresh folder, removed with everything in it at the end of the test.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& Path() const { return m_path; }
    fs::path operator/(const std::string& name) const { return m_path / name; }
    // File names in the folder, sorted.
    std::vector<std::string> Entries() const;

private:
    fs::path m_path;
};

struct SampleOptions
{
    int pages = 3;
    std::string version = "1.4";
    bool withMetadata = false; // an XMP stream referenced from the catalogue
    // Extra /Keywords entry of the document information, written as given
    // (e.g. a hex string of binary bytes).
    std::string keywords = "(heslovna)";
};

// Writes a small valid PDF: one line of text per page ("Strana N"), a
// document title with Czech letters (UTF-16), an outline entry and a form
// field value, all in the classic file structure.
void WriteSamplePdf(const fs::path& path, const SampleOptions& options = {});

// Writes a one-page PDF with a signature field (tests/tools/make_signed_pdf.py):
// "unsigned" has an empty signature field, every other layout (see the
// script) a real signature.
void WriteSignedPdf(const fs::path& path, const std::string& layout = "signed");

struct CommandResult
{
    int exitCode = -1;
    std::string output; // standard output and standard error together
};

// Runs a shell command (arguments must already be quoted).
CommandResult RunCommand(const std::string& command);
std::string Quote(const std::string& text);
inline std::string Quote(const fs::path& path) { return Quote(path.string()); }
inline std::string Quote(const char* text) { return Quote(std::string(text)); }

std::string ReadFile(const fs::path& path);
void WriteFile(const fs::path& path, const std::string& bytes);

// The sample PDF in `dir` (in.pdf), and with `qpdfEncryption` (qpdf's
// --encrypt arguments) a copy qpdf protected with them (locked.pdf); the
// path of the one to read.
fs::path WriteSampleInput(const fs::path& dir, const char* qpdfEncryption);

// One of the crafted inputs of tests/tools/cost_inputs.py (`kind`.pdf in
// `dir`): files that cost a careless reader time or memory.
fs::path WriteCostInput(const fs::path& dir, const std::string& kind);

// Oracles.
int QpdfPageCount(const fs::path& file, const std::string& password = "");
std::string QpdfEncryption(const fs::path& file, const std::string& password = "");
std::string PdfText(const fs::path& file, const std::string& password = "");
// Object-by-object comparison through qpdf; empty when equal, else the differences.
std::string CompareObjects(const fs::path& reference, const std::string& referencePassword,
                           const fs::path& candidate, const std::string& candidatePassword);

// Independent check of an encrypted output against its plain input
// (tools/verify_encryption.py); empty when everything matches.
std::string VerifyEncryption(const fs::path& output, const std::string& password, const fs::path& input);

// Collects the messages the per-file routines show.
class MessageRecorder : public heslovna::MessageReporter
{
public:
    void ShowMessage(const std::string& text, const std::string& caption) override
    {
        messages.emplace_back(text, caption);
    }
    std::vector<std::pair<std::string, std::string>> messages;
};

} // namespace testing_support
