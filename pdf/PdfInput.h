// One PDF file opened read-only and parsed by PoDoFo with on-demand loading.
#pragma once

#include <podofo/podofo.h>

#include <filesystem>
#include <istream>
#include <map>
#include <memory>
#include <string>

class PdfInput
{
public:
    // Opens the file; throws std::system_error when it is not a readable
    // regular file (a directory or a FIFO would block or mislead the parser).
    explicit PdfInput(const std::filesystem::path& path);
    PdfInput(const PdfInput&) = delete;
    PdfInput& operator=(const PdfInput&) = delete;

    // Throws PoDoFo::PdfError; ePdfError_InvalidPassword means a password is needed.
    void Parse();
    // Throws PoDoFo::PdfError; ePdfError_InvalidPassword for a wrong password.
    void SetPassword(const std::string& password);

    const std::filesystem::path& Path() const { return m_path; }
    PoDoFo::PdfVecObjects& Objects() { return m_objects; }
    PoDoFo::PdfParser& Parser() { return m_parser; }
    const PoDoFo::PdfObject& Trailer() const { return *m_parser.GetTrailer(); }

    // The encryption dictionary the trailer's /Encrypt names, as read from
    // the file before parsing (PoDoFo keeps none); nothing when unknown.
    const PoDoFo::PdfObject* EncryptionDictionary(const PoDoFo::PdfReference& reference) const;

private:
    // Gives PoDoFo's handler the exact bytes of the encryption entries;
    // true when they, or the identifier, differ from what PoDoFo read.
    bool RestoreHandlerStrings();

    std::filesystem::path m_path;
    // Includes the one an in-memory trailer (see TrailerBridge) points to.
    std::map<PoDoFo::PdfReference, std::unique_ptr<PoDoFo::PdfObject>> m_encryptionDictionaries;
    // The stream outlives the parser, which reads objects from it on demand.
    std::unique_ptr<std::streambuf> m_buffer;
    std::unique_ptr<std::istream> m_file;
    PoDoFo::PdfVecObjects m_objects;
    PoDoFo::PdfParser m_parser;
};
