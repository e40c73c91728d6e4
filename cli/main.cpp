// heslovna-cli: the program's per-file routines for scripts.
//
//   heslovna-cli encrypt [--aes256] [--force] FILE...
//   heslovna-cli decrypt [--force] FILE...
//
// The password is read from standard input. Outputs go beside each input.

#include "CliOptions.h"
#include "CommandLine.h"
#include "PasswordPrompt.h"
#include "PrintableName.h"

#include "DecryptPdf.h"
#include "EncryptPdf.h"
#include "LastFileFailed.h"
#include "MessageReporter.h"
#include "OutputNaming.h"
#include "PasswordPolicy.h"
#include "SignedDocumentRefusal.h"
#include "security/CryptoProviders.h"

#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

namespace {

// Prints each message as one line naming the file it concerns.
class StderrReporter : public heslovna::MessageReporter
{
public:
    void SetCurrentFile(const std::string& path) { m_file = path; }
    void ShowMessage(const std::string& text, const std::string&) override
    {
        std::cerr << cli::PrintableName(m_file) << ": " << text << '\n';
    }

private:
    std::string m_file;
};

std::string ReadPipedPassword(std::istream& in)
{
    std::string password((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!password.empty() && password.back() == '\n') {
        password.pop_back();
        if (!password.empty() && password.back() == '\r')
            password.pop_back();
    }
    return password;
}

// Typed at a terminal: hidden, and twice when protecting so that a typing
// error cannot lock the files.
std::optional<std::string> ReadTypedPassword(bool confirm)
{
    std::optional<std::string> password = cli::ReadHiddenLine("Heslo: ");
    if (!password || !confirm)
        return password;
    const std::optional<std::string> again = cli::ReadHiddenLine("Heslo znovu: ");
    if (!again || *again != *password) {
        std::cerr << "Hesla se neshodují\n";
        return std::nullopt;
    }
    return password;
}

bool OutputExists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::status(cli::PathFromUtf8(path), error));
}

} // namespace

int main(int argc, char** argv)
{
    const cli::CommandLine commandLine(argc, argv);
    const cli::ParsedOptions options = cli::ParseOptions(commandLine.Count(), commandLine.Arguments());
    if (!options.valid) {
        std::cerr << options.error << '\n' << cli::kUsage;
        return 2;
    }

    const heslovna::CryptoProviders crypto;
    if (!crypto.Loaded()) {
        std::cerr << crypto.ErrorText() << '\n';
        return 1;
    }

    StderrReporter reporter;
    const heslovna::ScopedMessageReporter reporting(reporter);
    SignedDocumentRefusal signedDocuments(options.allowSigned);
    const heslovna::ScopedSignedDocumentPolicy signedPolicy(signedDocuments);
    const std::optional<std::string> typed = cli::StandardInputIsTerminal() ? ReadTypedPassword(options.encrypt)
                                                                         : ReadPipedPassword(std::cin);
    if (!typed)
        return 1;
    const std::string& password = *typed;

    const auto algorithm = options.aes256 ? PoDoFo::PdfEncrypt::ePdfEncryptAlgorithm_AESV3R6
                                          : PoDoFo::PdfEncrypt::ePdfEncryptAlgorithm_AESV2;
    if (options.encrypt) {
        if (const auto refusal = heslovna::RefuseEncryptionPassword(password, algorithm)) {
            std::cerr << *refusal << '\n';
            return 1;
        }
    }

    bool allWritten = true;
    for (const std::string& input : options.files) {
        const std::string output = heslovna::OutputPathFor(input, options.encrypt ? heslovna::kEncryptedSuffix : heslovna::kDecryptedSuffix);
        reporter.SetCurrentFile(input);
        if (!options.force && OutputExists(output)) {
            reporter.ShowMessage("Cílový soubor \"" + cli::PrintableName(output) + "\" existuje, ponechán beze změny (--force jej přepíše)",
                                 "");
            allWritten = false;
            continue;
        }
        g_lastFileFailed = 0;
        if (options.encrypt)
            EncryptPdf(cli::PathFromUtf8(input), cli::PathFromUtf8(output), password, password, algorithm, 0);
        else
            DecryptPdf(cli::PathFromUtf8(input), cli::PathFromUtf8(output), password);
        if (g_lastFileFailed)
            allWritten = false;
    }
    return allWritten ? 0 : 1;
}
