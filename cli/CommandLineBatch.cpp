/*
 * Answers a batch's questions from the command line's options and explains on standard error why
 * files were not written. Inputs, outputs and input problems are parallel lists, so one index
 * names the same file in each of them and in every call. RefusesInput() stores the reason that
 * Report() later prints, so it has to run before a refused file is reported.
 */
#include "CommandLineBatch.h"

#include "CliMessages.h"
#include "CommandLine.h"
#include "InputCheck.h"
#include "PrintableName.h"

#include "OutputNaming.h"

#include <iostream>

namespace cli {

using heslovna::batch::Answer;
using heslovna::batch::FileOutcome;

CommandLineBatch::CommandLineBatch(const std::vector<std::string>& inputs, const char* suffix, bool allowSigned,
                                   const BatchInterruption& interruption)
    : m_inputs(inputs), m_inputProblems(inputs.size(), nullptr), m_allowSigned(allowSigned),
      m_interruption(interruption)
{
    for (const std::string& input : inputs)
        m_outputs.push_back(heslovna::OutputPathFor(input, suffix));
}

std::vector<heslovna::batch::BatchFile> CommandLineBatch::Files() const
{
    std::vector<heslovna::batch::BatchFile> files;
    for (size_t i = 0; i < m_inputs.size(); ++i)
        files.push_back({PathFromUtf8(m_inputs[i]), PathFromUtf8(m_outputs[i])});
    return files;
}

// A null problem means the file is accepted; otherwise the text stays in this file's own slot.
bool CommandLineBatch::RefusesInput(size_t index)
{
    m_inputProblems[index] = InputProblem(PathFromUtf8(m_inputs[index]));
    return m_inputProblems[index] != nullptr;
}

// Nobody is asked: --allow-signed decides alike for every file.
Answer CommandLineBatch::AskAboutSignedDocument(size_t)
{
    return m_allowSigned ? Answer::Yes : Answer::No;
}

void CommandLineBatch::Report(size_t index, const FileOutcome& outcome)
{
    // RoutineRan alone is not success: the result must also say the file was written.
    if (outcome.kind == FileOutcome::Kind::RoutineRan && outcome.result.IsWritten())
        return;
    m_allWritten = false;
    switch (outcome.kind) {
    case FileOutcome::Kind::InputRefused:
        return PrintProblem(index, m_inputProblems[index]);
    case FileOutcome::Kind::OutputKept:
        return PrintProblem(index, "Cílový soubor \"" + PrintableName(m_outputs[index]) +
                                       "\" existuje, ponechán beze změny (--force jej přepíše)");
    // Prints nothing, yet m_allWritten is already false, so the file still counts as not written.
    case FileOutcome::Kind::OverwriteDeclined:
        return;
    case FileOutcome::Kind::SameOutput:
        // earlierFile indexes the same inputs: if files 0 and 2 share an output, the line for 2
        // names input 0.
        return PrintProblem(index, std::string(kSameOutputBefore) + PrintableName(m_outputs[index]) +
                                       kSameOutputMiddle + PrintableName(m_inputs[outcome.earlierFile]) +
                                       kSameOutputAfter);
    case FileOutcome::Kind::RoutineRan:
        break;
    }
    // A system reason takes precedence over the general text, and a null text prints nothing.
    const heslovna::FileResult& result = outcome.result;
    if (result.Reason() == heslovna::Failure::SignedDocumentDeclined)
        PrintProblem(index, kSignedRefused);
    else if (result.SystemReason())
        PrintProblem(index, heslovna::TextWithSystemReason(result));
    else if (const char* text = cli::MessageFor(result.Reason()))
        PrintProblem(index, text);
}

// One line naming the file it concerns.
void CommandLineBatch::PrintProblem(size_t index, const std::string& text) const
{
    // One write, so that lines of several workers never mix.
    std::cerr << (kMessagePrefix + PrintableName(m_inputs[index]) + ": " + text + '\n') << std::flush;
}

} // namespace cli
