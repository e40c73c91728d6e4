#include "PdfInput.h"

#include "PreflightScan.h"
#include "ObjectListRepair.h"

#include <cerrno>
#include <system_error>

using namespace PoDoFo;

PdfInput::PdfInput(const std::filesystem::path& path)
    : m_path(path), m_parser(&m_objects)
{
    m_objects.SetAutoDelete(true);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        throw std::system_error(error ? error : std::make_error_code(std::errc::invalid_argument), "not a file");
    m_file.open(path, std::ios::in | std::ios::binary);
    if (!m_file)
        throw std::system_error(errno ? errno : EIO, std::generic_category(), "open");
}

void PdfInput::Parse()
{
    // PdfRefCountedInputDevice takes ownership of the device, not of the stream.
    PdfError::EnableLogging(false);
    PdfError::EnableDebug(false);
    if (!SafeToParse(m_path))
        PODOFO_RAISE_ERROR_INFO(ePdfError_InvalidDataType, "would crash the parser");
    m_parser.ParseFile(PdfRefCountedInputDevice(new PdfInputDevice(&m_file)), true);
    RemoveDuplicateObjects(m_objects);
    RemoveFreeEntriesInUse(m_objects);
}

void PdfInput::SetPassword(const std::string& password)
{
    m_parser.SetPassword(password);
    RemoveDuplicateObjects(m_objects);
    RemoveFreeEntriesInUse(m_objects);
}
