#include "LaunchRequest.h"

#include <wx/filename.h>

std::optional<LaunchRequest> ParseLaunchRequest(const wxArrayString& arguments)
{
    if (arguments.size() < 2)
        return std::nullopt;
    LaunchRequest request;
    if (arguments[0] == "--encrypt")
        request.kind = BatchKind::Encrypt;
    else if (arguments[0] == "--decrypt")
        request.kind = BatchKind::Decrypt;
    else
        return std::nullopt;
    // Every further argument is a file, even one that starts with "-": a
    // file manager passes whatever names are selected.
    for (size_t i = 1; i < arguments.size(); ++i) {
        wxFileName name(arguments[i]);
        // Relative to the folder the program was started in, as the batch
        // names its outputs beside the input.
        name.MakeAbsolute();
        request.files.push_back(name.GetFullPath());
    }
    return request;
}
