// One PDF file opened read-only and parsed by PoDoFo with on-demand loading.
#pragma once

#include <podofo/podofo.h>

#include <filesystem>
#include <fstream>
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

private:
    std::filesystem::path m_path;
    // The stream outlives the parser, which reads objects from it on demand.
    std::ifstream m_file;
    PoDoFo::PdfVecObjects m_objects;
    PoDoFo::PdfParser m_parser;
};
