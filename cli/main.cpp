// heslovna-cli: the program's per-file routines for scripts.
//
//   heslovna-cli encrypt [--aes256] [--force] [--allow-signed] [-j N] [--] FILE...
//   heslovna-cli decrypt [--force] [--allow-signed] [-j N] [--] FILE...
//   heslovna-cli --help | --version
//
// The password is read from standard input. Outputs go beside each input.
// Every message on standard error starts with "heslovna-cli: ".

#include "BatchInterruption.h"
#include "CliMessages.h"
#include "CliOptions.h"
#include "CommandLine.h"
#include "CommandLineBatch.h"
#include "PasswordPrompt.h"

#include "Failure.h"
#include "OutputNaming.h"
#include "PasswordPolicy.h"
#include "ProtectFile.h"
#include "batch/ProcessMemory.h"
#include "RemoveProtection.h"
#include "batch/BatchRunner.h"
#include "security/CryptoProviders.h"

#include <iostream>
#include <iterator>
#include <optional>
#include <string>

namespace {

// All of the input but one trailing line end, and a UTF-8 byte-order mark
// at the start (Notepad's "UTF-8 with BOM"), which nobody types.
std::string ReadPipedPassword(std::istream& in)
{
    std::string password((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (password.rfind("\xEF\xBB\xBF", 0) == 0)
        password.erase(0, 3);
    if (!password.empty() && password.back() == '\n') {
        password.pop_back();
        if (!password.empty() && password.back() == '\r')
            password.pop_back();
    }
    return password;
}

// What keeps a password from protecting files, said for the command line;
// null when it can.
const char* RefusalOf(const heslovna::ProtectionPassword& password)
{
    const std::optional<heslovna::Failure> refusal = heslovna::RefuseForBatch(password);
    return refusal ? cli::MessageFor(*refusal) : nullptr;
}

constexpr int kTypingAttempts = 3;

constexpr const char* kVersion =
    "heslovna-cli (Heslovna) " HESLOVNA_VERSION "\n"
    "Copyright © 2026 vývojáři programu Heslovna\n"
    "Licence GPLv2+: GNU GPL verze 2 nebo novější\n"
    "<https://www.gnu.org/licenses/old-licenses/gpl-2.0.html>.\n"
    "Toto je svobodný software: smíte ho měnit a dále šířit.\n"
    "Není poskytována ŽÁDNÁ ZÁRUKA, v rozsahu povoleném zákonem.\n";

// A problem that is not about one file, on one line.
void PrintProblem(const std::string& text)
{
    // One write: a terminal must not show the prefix alone, as if it asked.
    std::cerr << (cli::kMessagePrefix + text + '\n') << std::flush;
}

// Typed at a terminal: hidden, and twice when protecting so that a typing
// error cannot lock the files. A password that differs the second time,
// or that cannot protect files, is asked for again, three times at most.
std::optional<std::string> ReadTypedPassword(const cli::ParsedOptions& options)
{
    const heslovna::Strength strength = options.aes256 ? heslovna::Strength::Aes256 : heslovna::Strength::Aes128;
    for (int attempt = 1; attempt <= kTypingAttempts; ++attempt) {
        std::optional<std::string> password = cli::ReadHiddenLine("Heslo: ");
        if (!password || !options.encrypt)
            return password;
        const char* problem = RefusalOf(heslovna::ProtectionPassword(*password, strength));
        if (!problem) {
            const std::optional<std::string> again = cli::ReadHiddenLine("Heslo znovu: ");
            if (!again)
                return std::nullopt;
            if (*again == *password)
                return password;
            problem = cli::kPasswordsDiffer;
        }
        // The fixed texts end without a full stop; a second sentence needs one.
        std::string text = problem;
        if (attempt < kTypingAttempts)
            text += std::string(text.empty() || text.back() == '.' ? " " : ". ") + cli::kTryAgain;
        PrintProblem(text);
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    heslovna::batch::ReturnLargeBuffersToTheSystem();
    const cli::CommandLine commandLine(argc, argv);
    const cli::ParsedOptions options =
        cli::ParseOptions(commandLine.Count(), commandLine.Arguments(), cli::ConventionalHelpSpelling());
    switch (options.action) {
    case cli::Action::ShowHelp:
        std::cout << cli::kUsage;
        return 0;
    case cli::Action::ShowVersion:
        std::cout << kVersion;
        return 0;
    case cli::Action::UsageError:
        PrintProblem(options.error);
        std::cerr << cli::kUsageHint << '\n';
        return 2;
    case cli::Action::Run:
        break;
    }

    const heslovna::CryptoProviders crypto;
    if (!crypto.Loaded()) {
        PrintProblem(crypto.ErrorText());
        return 1;
    }

    const std::optional<std::string> typed = cli::StandardInputIsTerminal()
                                                 ? ReadTypedPassword(options)
                                                 : cli::PipedPasswordAsUtf8(ReadPipedPassword(std::cin));
    if (!typed)
        return 1;
    const std::string& password = *typed;

    const heslovna::ProtectionPassword prepared(password, options.aes256 ? heslovna::Strength::Aes256
                                                                         : heslovna::Strength::Aes128);
    if (options.encrypt) {
        if (const char* refusal = RefusalOf(prepared)) {
            PrintProblem(refusal);
            return 1;
        }
    }

    // From here on a signal stops the batch instead of ending the program.
    cli::BatchInterruption interruption;
    cli::CommandLineBatch batch(options.files,
                                options.encrypt ? heslovna::kEncryptedSuffix : heslovna::kDecryptedSuffix,
                                options.allowSigned, interruption);
    heslovna::batch::BatchRequest request;
    request.files = batch.Files();
    request.existingOutput = options.force ? heslovna::batch::ExistingOutput::Replace
                                           : heslovna::batch::ExistingOutput::Keep;
    request.workers = options.jobs > 0 ? options.jobs : heslovna::batch::AllCores();
    const auto routine = [&](const heslovna::batch::BatchFile& file) {
        return options.encrypt ? heslovna::ProtectFile(file.input, file.output, prepared, prepared, 0)
                               : heslovna::RemoveProtection(file.input, file.output, password);
    };
    const heslovna::batch::BatchEnd end = heslovna::batch::RunBatch(request, routine, batch);
    if (interruption.Signal()) {
        PrintProblem(cli::InterruptedText(interruption.SignalName(), end.written, request.files.size()));
        interruption.EndBySignal();
    }
    return batch.AllWritten() ? 0 : 1;
}
