#include "DocumentCopy.h"

#include "OutputNaming.h"

#include "reading/PdfInput.h"
#include "writing/DocumentWriter.h"
#include "writing/SafeOutputFile.h"
#include "writing/VerifiedWrite.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace heslovna {

using namespace PoDoFo;

namespace {

// Readers older than PDF 2.0 learn of revision 6 from Adobe's extension
// level 8 in the catalog.
void DeclareAes256Extension(PdfInput& document)
{
    const PdfObject* root = document.Trailer().GetDictionary().GetKey(PdfName("Root"));
    PdfObject* catalog = root && root->IsReference() ? document.Objects().GetObject(root->GetReference()) : nullptr;
    if (!catalog || !catalog->IsDictionary())
        return;
    PdfObject* extensions = catalog->GetDictionary().GetKey(PdfName("Extensions"));
    if (extensions && extensions->IsReference())
        extensions = document.Objects().GetObject(extensions->GetReference());
    if (!extensions || !extensions->IsDictionary()) {
        catalog->GetDictionary().AddKey(PdfName("Extensions"), PdfDictionary());
        extensions = catalog->GetDictionary().GetKey(PdfName("Extensions"));
    }
    const PdfObject* adobe = extensions->GetDictionary().GetKey(PdfName("ADBE"));
    const PdfObject* level = adobe && adobe->IsDictionary() ? adobe->GetDictionary().GetKey(PdfName("ExtensionLevel"))
                                                            : nullptr;
    if (level && level->IsNumber() && level->GetNumber() >= 8)
        return;
    PdfDictionary declaration;
    declaration.AddKey(PdfName("BaseVersion"), PdfName("1.7"));
    declaration.AddKey(PdfName("ExtensionLevel"), static_cast<pdf_int64>(8));
    extensions->GetDictionary().AddKey(PdfName("ADBE"), declaration);
}

// PoDoFo's errors for bytes of the input that do not read as what they
// should be; the rest are the library's own or the output's.
bool IsReadingFault(const PdfError& error)
{
    switch (error.GetError()) {
    case ePdfError_UnexpectedEOF:
    case ePdfError_BrokenFile:
    case ePdfError_NoNumber:
    case ePdfError_NoObject:
    case ePdfError_InvalidDataType:
    case ePdfError_InvalidXRef:
    case ePdfError_InvalidXRefStream:
    case ePdfError_InvalidXRefType:
    case ePdfError_InvalidPredictor:
    case ePdfError_InvalidHexString:
    case ePdfError_InvalidStream:
    case ePdfError_InvalidStreamLength:
    case ePdfError_InvalidKey:
    case ePdfError_InvalidName:
    case ePdfError_MissingEndStream:
    case ePdfError_Flate:
        return true;
    default:
        return false;
    }
}

} // namespace

bool OutputAgreedToReplace(const std::filesystem::path& output)
{
    // A folder too: the rename onto it then fails as one that may replace,
    // and the failure names the folder.
    return PresenceAt(output) != OutputPresence::Nothing;
}

FileResult WriteCopy(std::unique_ptr<PdfInput> input, const std::filesystem::path& output, CopySettings settings)
{
    PdfInput& document = *input;
    const std::optional<long> pages = CountPages(document.Objects(), document.Trailer(), document.LoadedObjects());
    if (!pages)
        return Failure::Unreadable;
    const PdfVersionNumber version = std::max(
        DeclaredVersion(document.File(), document.Objects(), document.Trailer()), settings.minimumVersion);
    document.ReadingFinished();

    try {
        if (settings.encryption && settings.encryption->GetRevision() == 6 && version < 20)
            DeclareAes256Extension(document);
        WrittenCopy written;
        {
            DocumentWriter writer(&document.Parser());
            writer.UseReachable(&document.Reached().references);
            if (settings.encryption)
                writer.SetEncryption(std::move(settings.encryption));
            try {
                written = WriteToTemporaryFile(
                    writer, OutputFileRequest{output, document.Path(), settings.replaceExisting}, version);
            } catch (const PdfError& error) {
                // The writer reads each object as it writes it: this is
                // where the damage of a stream or object shows.
                if (IsReadingFault(error))
                    return Failure::Unreadable;
                throw;
            }
        }
        // What was read is one version of the file, or no copy of it.
        if (!document.File().UnchangedSinceOpened())
            return Failure::InputChanged;
        input.reset();
        VerifyAndCommit(written, ExpectedOutput{*pages, settings.password});
    } catch (const std::system_error& error) {
        // The folder, the disk or the file system said no, or the system
        // ran out of descriptors.
        return SystemFailure(error.code(), Failure::NotSaved);
    } catch (const std::bad_alloc&) {
        return FileResult(Failure::OutOfResources, std::make_error_code(std::errc::not_enough_memory));
    } catch (const PdfError& error) {
        // PoDoFo reports exhausted memory as one of its own errors.
        if (error.GetError() == ePdfError_OutOfMemory)
            return FileResult(Failure::OutOfResources, std::make_error_code(std::errc::not_enough_memory));
        return Failure::NotSaved;
    } catch (...) {
        // Library errors, a failed read-back.
        return Failure::NotSaved;
    }
    return FileResult::Written();
}

} // namespace heslovna
