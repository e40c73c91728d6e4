/*
 * Builds sample PDFs in memory, and runs qpdf, pdftotext and Python scripts through the shell to
 * make or check files. Commands are put together as strings, with paths and passwords passed
 * through Quote, and go to RunCommand, which returns the exit code and the combined output. The
 * functions that make an input throw std::runtime_error when their tool fails, so a test stops
 * before it works on a missing file. The checking functions return something to compare instead: a
 * page count, a text, or an empty string for a match.
 */
#include "TestSupport.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
// Windows' _pclose returns the exit status itself.
#define popen _popen
#define pclose _pclose
#define WIFEXITED(status) true
#define WEXITSTATUS(status) (status)
#else
#include <sys/wait.h>
#endif

#ifndef HESLOVNA_TEST_TOOLS_DIR
#error "HESLOVNA_TEST_TOOLS_DIR must name tests/tools"
#endif

namespace testing_support {

TempDir::TempDir()
{
    std::random_device random;
    m_path = fs::temp_directory_path() / ("heslovna-test-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(m_path);
}

TempDir::~TempDir()
{
    // A destructor must not throw, so the overloads with an error code are used and failures are
    // dropped. The owner's rights are added back first, because a folder a test has made read-only
    // would not let its entries be removed.
    std::error_code ignored;
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(m_path, ignored);
}

std::vector<std::string> TempDir::Entries() const
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_path))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no particular order, so the names are sorted by byte value for
    // comparison with a literal list: '.' comes before '_', which puts a.pdf before a_enc.pdf.
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

std::string Utf16Title()
{
    // "Smlouva č. 5" as UTF-16BE with a byte order mark.
    const char16_t text[] = u"Smlouva \u010D. 5";
    std::string bytes = "\xFE\xFF";
    for (const char16_t* c = text; *c; ++c) {
        // High byte first, after the FE FF mark that tells a PDF reader the string is UTF-16BE.
        // U+010D gives the bytes 01 and 0D.
        bytes += static_cast<char>(*c >> 8);
        bytes += static_cast<char>(*c & 0xFF);
    }
    std::string hex = "<";
    static const char digits[] = "0123456789ABCDEF";
    for (unsigned char b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex + ">";
}

} // namespace

void WriteSamplePdf(const fs::path& path, const SampleOptions& options)
{
    std::vector<std::string> objects; // object n is objects[n-1]
    const int pages = options.pages;
    const int firstPage = 7;
    // 1 catalogue, 2 pages, 3 font, 4 info, 5 outlines, 6 outline item,
    // then page/content pairs, then the form field, then metadata.
    const int field = firstPage + 2 * pages;
    // With 3 pages the pages are objects 7, 9 and 11, their contents 8, 10 and 12, the field is 13
    // and the metadata 14. These numbers are written into references before the objects exist, so
    // the push_back calls below must keep exactly this order.
    const int metadata = field + 1;
    std::string kids;
    for (int i = 0; i < pages; ++i)
        kids += std::to_string(firstPage + 2 * i) + " 0 R ";
    std::string catalog = "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R /AcroForm << /Fields [" +
                          std::to_string(field) + " 0 R] >>";
    if (options.withMetadata)
        catalog += " /Metadata " + std::to_string(metadata) + " 0 R";
    objects.push_back(catalog + " >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    objects.push_back("<< /Title " + Utf16Title() + " /Author (Jan Nov\\341k) /Producer (heslovna tests) /Keywords " +
                      options.keywords + " >>");
    objects.push_back("<< /Type /Outlines /First 6 0 R /Last 6 0 R /Count 1 >>");
    objects.push_back("<< /Title (Kapitola 1) /Parent 5 0 R /Dest [" + std::to_string(firstPage) +
                      " 0 R /Fit] >>");
    for (int i = 0; i < pages; ++i) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " +
                          std::to_string(firstPage + 2 * i + 1) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
        const std::string content = "BT /F1 24 Tf 72 720 Td (Strana " + std::to_string(i + 1) + ") Tj ET";
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                          "\nendstream");
    }
    objects.push_back("<< /FT /Tx /T (jmeno) /V (Hodnota pole 16 znaku) >>");
    if (options.withMetadata) {
        const std::string xmp = "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
                                "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                                "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/></x:xmpmeta>"
                                "<?xpacket end=\"w\"?>";
        objects.push_back("<< /Type /Metadata /Subtype /XML /Length " + std::to_string(xmp.size()) +
                          " >>\nstream\n" + xmp + "\nendstream");
    }

    std::string pdf = "%PDF-" + options.version + "\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so that the offset points at the first digit of its
        // "n 0 obj" line, as the cross-reference table requires.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        // A cross-reference entry is exactly 20 bytes long, and the space before the line feed is
        // one of them; readers may seek to an entry by its number.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    // /Size counts the free entry 0 as well: 14 for the 13 objects of a three-page sample without
    // metadata. The constant /ID keeps files made with equal options byte for byte the same.
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R /Info 4 0 R /ID [<0123456789ABCDEF0123456789ABCDEF> <0123456789ABCDEF0123456789ABCDEF>] >>\n"
           "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    WriteFile(path, pdf);
}

CommandResult RunCommand(const std::string& command)
{
    CommandResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        throw std::runtime_error("popen failed");
    std::array<char, 4096> buffer;
    size_t got;
    // The output is read to its end before pclose, so that a command that prints much is not left
    // blocked on a full pipe or cut off.
    while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.output.append(buffer.data(), got);
    const int status = pclose(pipe);
    // A command ended by a signal has no exit code and gives -1. A program the shell cannot find
    // is no popen failure: it shows as the shell's own exit code, 127 in POSIX shells.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string Quote(const std::string& text)
{
    // Inside single quotes a POSIX shell takes everything but the quote itself literally. A quote
    // therefore closes the string, adds an escaped quote and opens it again: it's becomes
    // 'it'\''s'.
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

int QpdfPageCount(const fs::path& file, const std::string& password)
{
    const CommandResult result = RunCommand("qpdf --show-npages --password=" + Quote(password) + " " + Quote(file));
    // qpdf exits with 3 when it succeeded with warnings, so the file still counts as readable; a
    // wrong password ends in another code and gives -1.
    return result.exitCode == 0 || result.exitCode == 3 ? std::stoi(result.output) : -1;
}

fs::path WriteSampleInput(const fs::path& dir, const char* qpdfEncryption)
{
    WriteSamplePdf(dir / "in.pdf");
    if (!qpdfEncryption)
        return dir / "in.pdf";
    // qpdfEncryption goes in unquoted because it holds several arguments; "--" marks their end.
    const CommandResult made = RunCommand(std::string("qpdf --encrypt ") + qpdfEncryption + " -- " +
                                          Quote(dir / "in.pdf") + " " + Quote(dir / "locked.pdf"));
    if (made.exitCode != 0)
        throw std::runtime_error("qpdf could not protect the sample: " + made.output);
    return dir / "locked.pdf";
}

fs::path WriteCostInput(const fs::path& dir, const std::string& kind)
{
    const fs::path path = dir / (kind + ".pdf");
    const CommandResult made = RunCommand(std::string("python3 ") + HESLOVNA_TEST_TOOLS_DIR + "/cost_inputs.py " +
                                          kind + " " + Quote(path));
    if (made.exitCode != 0)
        throw std::runtime_error("cost_inputs.py " + kind + ": " + made.output);
    return path;
}

std::string QpdfEncryption(const fs::path& file, const std::string& password)
{
    return RunCommand("qpdf --show-encryption --password=" + Quote(password) + " " + Quote(file)).output;
}

std::string PdfText(const fs::path& file, const std::string& password)
{
    // The last "-" sends the text to standard output, and -q keeps pdftotext's messages out of it,
    // since RunCommand merges the two streams.
    return RunCommand("pdftotext -q -upw " + Quote(password) + " " + Quote(file) + " -").output;
}

void WriteSignedPdf(const fs::path& path, const std::string& layout)
{
    const CommandResult result = RunCommand(std::string("python3 ") + HESLOVNA_TEST_TOOLS_DIR +
                                            "/make_signed_pdf.py --layout " + layout + " " + Quote(path));
    if (result.exitCode != 0)
        throw std::runtime_error("make_signed_pdf.py failed: " + result.output);
}

std::string CompareObjects(const fs::path& reference, const std::string& referencePassword,
                           const fs::path& candidate, const std::string& candidatePassword)
{
    const CommandResult result =
        RunCommand(std::string("python3 ") + HESLOVNA_TEST_TOOLS_DIR + "/compare_pdf_objects.py --password=" +
            Quote(referencePassword) + " --candidate-password=" + Quote(candidatePassword) + " " +
            Quote(reference) + " " + Quote(candidate));
    // The exit code is appended so that a script that fails without printing anything still gives
    // a non-empty result.
    return result.exitCode == 0 ? std::string() : result.output + "(exit " + std::to_string(result.exitCode) + ")";
}

std::string VerifyEncryption(const fs::path& output, const std::string& password, const fs::path& input)
{
    // Debian's interpreter: the verifier uses Debian's python3-cryptography.
    const CommandResult result = RunCommand(std::string("/usr/bin/python3 ") + HESLOVNA_TEST_TOOLS_DIR +
                                            "/verify_encryption.py " + Quote(output) + " " + Quote(password) + " " +
                                            Quote(input));
    return result.exitCode == 0 ? std::string() : result.output + "(exit " + std::to_string(result.exitCode) + ")";
}

} // namespace testing_support
