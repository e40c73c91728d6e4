#include "SignedDocumentQuestion.h"

#include "FileSystemPath.h"
#include "MessageBoxes.h"
#include "UiText.h"

bool SignedDocumentQuestion::MayRewrite(const std::filesystem::path& input)
{
    const Answer answer = AskYesNoCancel(wxString::FromUTF8(ui::text::kSignedBefore) + FromFileSystemPath(input) +
                                             wxString::FromUTF8(ui::text::kSignedAfter),
                                         wxString::FromUTF8(ui::text::kSignedCaption));
    if (answer == Answer::Cancel)
        m_cancelled = true;
    return answer == Answer::Yes;
}
