// The command-line tool's part of a batch: no questions (--force and
// --allow-signed answer them beforehand), one line on standard error for
// each file that was not written, in the order of the files.
#pragma once

#include "BatchInterruption.h"

#include "batch/BatchRunner.h"

#include <string>
#include <vector>

namespace cli {

class CommandLineBatch : public heslovna::batch::BatchFrontEnd
{
public:
    // `inputs` as given (UTF-8); `suffix` names their outputs. A signal
    // caught by `interruption` stops the batch.
    CommandLineBatch(const std::vector<std::string>& inputs, const char* suffix, bool allowSigned,
                     const BatchInterruption& interruption);

    // The batch's files, paths as the file system takes them.
    std::vector<heslovna::batch::BatchFile> Files() const;
    bool AllWritten() const { return m_allWritten; }

    void Reached(size_t) override {}
    void TakenUp(size_t) override {}
    bool RefusesInput(size_t index) override;
    heslovna::batch::Answer AskOverwrite(size_t) override { return heslovna::batch::Answer::No; }
    heslovna::batch::Answer AskAboutSignedDocument(size_t) override;
    void Report(size_t index, const heslovna::batch::FileOutcome& outcome) override;
    bool StopRequested() override { return m_interruption.Signal() != 0; }

private:
    void PrintProblem(size_t index, const std::string& text) const;

    const std::vector<std::string>& m_inputs;
    std::vector<std::string> m_outputs;
    // Why an input cannot be read, for the inputs refused.
    std::vector<const char*> m_inputProblems;
    bool m_allowSigned;
    const BatchInterruption& m_interruption;
    bool m_allWritten = true;
};

} // namespace cli
