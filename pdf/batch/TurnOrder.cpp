/*
 * Compares each file's names with those of the files before it and only then adds its own, so a
 * file is never matched against itself.
 */
#include "TurnOrder.h"

#include <algorithm>
#include <set>
#include <string>

namespace heslovna::batch {

namespace {

std::string NameKey(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    std::string key = (error ? path : absolute).lexically_normal().generic_u8string();
    // Only ASCII letters are folded; the other bytes of the UTF-8 name stay as they are.
    std::transform(key.begin(), key.end(), key.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return key;
}

} // namespace

std::vector<bool> FilesThatWaitTheirTurn(const std::vector<BatchFile>& files)
{
    std::set<std::string> inputs;
    std::set<std::string> outputs;
    std::vector<bool> waits;
    waits.reserve(files.size());
    for (const BatchFile& file : files) {
        const std::string input = NameKey(file.input);
        const std::string output = NameKey(file.output);
        // Two files that merely share an input do not wait, since both only read it.
        waits.push_back(outputs.count(output) > 0 || inputs.count(output) > 0 || outputs.count(input) > 0);
        inputs.insert(input);
        outputs.insert(output);
    }
    return waits;
}

} // namespace heslovna::batch
