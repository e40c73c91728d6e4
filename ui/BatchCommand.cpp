#include "BatchCommand.h"

#include "UiText.h"
#include "testDialog.h"

#include "DecryptPdf.h"
#include "EncryptPdf.h"
#include "LastFileFailed.h"
#include "MessageReporter.h"
#include "Messages.h"
#include "OutputNaming.h"
#include "PasswordPolicy.h"

#include <wx/filefn.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <optional>
#include <string>

using PoDoFo::PdfEncrypt;

namespace {

struct BatchTraits
{
    const char* suffix;
    const char* doneText;
};

BatchTraits TraitsOf(BatchKind kind)
{
    return kind == BatchKind::Encrypt ? BatchTraits{kEncryptedSuffix, ui::text::kEncryptDone}
                                      : BatchTraits{kDecryptedSuffix, ui::text::kDecryptDone};
}

void ShowMessage(const char* text, const char* caption)
{
    wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption), wxOK | wxCENTRE);
}

PdfEncrypt::EPdfEncryptAlgorithm ChosenAlgorithm(const testDialog& dialog)
{
    return dialog.IsStrongCipherChecked() ? PdfEncrypt::ePdfEncryptAlgorithm_AESV3R6
                                          : PdfEncrypt::ePdfEncryptAlgorithm_AESV2;
}

enum class Overwrite { Yes, No, Cancel };

Overwrite AskOverwrite(const wxString& output)
{
    wxMessageDialog question(nullptr,
                             wxString::FromUTF8(ui::text::kOverwriteBefore) + output +
                                 wxString::FromUTF8(ui::text::kOverwriteAfter),
                             wxString::FromUTF8(ui::text::kOverwriteCaption),
                             wxYES_NO | wxCANCEL | wxNO_DEFAULT | wxICON_QUESTION);
    switch (question.ShowModal()) {
    case wxID_NO:
        return Overwrite::No;
    case wxID_CANCEL:
        return Overwrite::Cancel;
    default:
        return Overwrite::Yes;
    }
}

void ProcessFile(testDialog& dialog, BatchKind kind, const wxString& input, const wxString& output,
                 const std::string& password)
{
    try {
        if (kind == BatchKind::Encrypt)
            EncryptPdf(ToFileSystemPath(input), ToFileSystemPath(output), password, password,
                       ChosenAlgorithm(dialog), 0);
        else
            DecryptPdf(ToFileSystemPath(input), ToFileSystemPath(output), password);
    } catch (...) {
        // The routines handle their own errors; this keeps the batch going
        // whatever slips through.
        ReportMessage(messages::kSaveFailed, messages::kErrorCaption);
        g_lastFileFailed = 1;
    }
}

} // namespace

std::filesystem::path ToFileSystemPath(const wxString& path)
{
#ifdef _WIN32
    return std::filesystem::path(path.ToStdWstring());
#else
    const wxCharBuffer bytes = path.fn_str();
    return std::filesystem::path(std::string(bytes.data() ? bytes.data() : ""));
#endif
}

void RunBatch(testDialog& dialog, BatchKind kind)
{
    const BatchTraits traits = TraitsOf(kind);
    g_lastFileFailed = 1;

    wxArrayString paths;
    if (!dialog.ChooseFiles(paths))
        paths.clear(); // a cancelled choice processes nothing

    const wxString password = dialog.GetPasswordText();
    if (password != dialog.GetPasswordAgainText()) {
        ShowMessage(ui::text::kPasswordsDiffer, ui::text::kMessageCaption);
        return;
    }
    const std::string passwordText = password.utf8_string();
    if (kind == BatchKind::Encrypt) {
        if (const std::optional<std::string> refusal = RefuseEncryptionPassword(passwordText, ChosenAlgorithm(dialog))) {
            ShowMessage(refusal->c_str(), ui::text::kMessageCaption);
            return;
        }
    }

    {
        const wxBusyCursor busy;
        for (const wxString& input : paths) {
            g_lastFileFailed = 0;
            const wxString output = wxString::FromUTF8(OutputPathFor(input.utf8_string(), traits.suffix));
            if (wxFileExists(output)) {
                const Overwrite answer = AskOverwrite(output);
                if (answer != Overwrite::Yes) {
                    g_lastFileFailed = 1;
                    if (answer == Overwrite::Cancel)
                        break;
                    continue;
                }
            }
            ProcessFile(dialog, kind, input, output, passwordText);
        }
    }

    if (g_lastFileFailed == 0)
        ShowMessage(traits.doneText, ui::text::kDoneCaption);
}

void testDialog::OnEncryptClick(wxCommandEvent&)
{
    RunBatch(*this, BatchKind::Encrypt);
}

void testDialog::OnDecryptClick(wxCommandEvent&)
{
    RunBatch(*this, BatchKind::Decrypt);
}
