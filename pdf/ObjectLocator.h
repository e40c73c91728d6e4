#pragma once

#include <podofo/podofo.h>

#include <filesystem>
#include <memory>
#include <optional>

// Reads one indirect object straight from a PDF file, without decryption.
// PoDoFo keeps no copy of the encryption dictionary once it has built its
// handler from it, so this is how the dictionary's settings are learnt.
// Finds the object's last definition ("N G obj") by scanning the file.
// Nothing when it is not found or cannot be parsed.
std::unique_ptr<PoDoFo::PdfObject> ReadObjectFromFile(const std::filesystem::path& file,
                                                      const PoDoFo::PdfReference& reference);
