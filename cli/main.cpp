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

#include "Failure.h"
#include "OutputNaming.h"
#include "PasswordPolicy.h"
#include "ProtectFile.h"
#include "RemoveProtection.h"
#include "SignedDocumentRefusal.h"
#include "security/CryptoProviders.h"

#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

namespace {

// One line naming the file it concerns.
void PrintProblem(const std::string& file, const std::string& text)
{
    std::cerr << cli::PrintableName(file) << ": " << text << '\n';
}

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

    SignedDocumentRefusal signedDocuments(options.allowSigned);
    const heslovna::ScopedSignedDocumentPolicy signedPolicy(signedDocuments);
    const std::optional<std::string> typed = cli::StandardInputIsTerminal() ? ReadTypedPassword(options.encrypt)
                                                                         : ReadPipedPassword(std::cin);
    if (!typed)
        return 1;
    const std::string& password = *typed;

    const heslovna::ProtectionPassword prepared(password, options.aes256 ? heslovna::Strength::Aes256
                                                                         : heslovna::Strength::Aes128);
    if (options.encrypt) {
        if (const std::optional<heslovna::Failure> refusal = heslovna::RefuseForBatch(prepared)) {
            std::cerr << heslovna::MessageFor(*refusal).text << '\n';
            return 1;
        }
    }

    bool allWritten = true;
    for (const std::string& input : options.files) {
        const std::string output = heslovna::OutputPathFor(input, options.encrypt ? heslovna::kEncryptedSuffix
                                                                                  : heslovna::kDecryptedSuffix);
        if (!options.force && OutputExists(output)) {
            PrintProblem(input, "Cílový soubor \"" + cli::PrintableName(output) +
                                    "\" existuje, ponechán beze změny (--force jej přepíše)");
            allWritten = false;
            continue;
        }
        const heslovna::FileResult result =
            options.encrypt ? heslovna::ProtectFile(cli::PathFromUtf8(input), cli::PathFromUtf8(output), prepared,
                                                    prepared, 0)
                            : heslovna::RemoveProtection(cli::PathFromUtf8(input), cli::PathFromUtf8(output), password);
        if (result.IsWritten())
            continue;
        allWritten = false;
        if (result.Reason() == heslovna::Failure::SignedDocumentDeclined)
            PrintProblem(input, kSignedRefused);
        else if (heslovna::MessageFor(result.Reason()).text)
            PrintProblem(input, heslovna::TextWithSystemReason(result));
    }
    return allWritten ? 0 : 1;
}
