#include "DocumentCopy.h"

#include "OutputNaming.h"

#include "reading/decryption/DecryptionRepairs.h"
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
    // Also for a file that opened without a password: its strings were
    // decrypted on the way in.
    if (!RepairAfterDecryption(document))
        return Failure::NotSaved;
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
            written = WriteToTemporaryFile(
                writer, OutputFileRequest{output, document.Path(), settings.replaceExisting}, version);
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
