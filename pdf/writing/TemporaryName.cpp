/*
 * Makes names for temporary files and recognises them again. Make and IsOurs share the same
 * constants, so a change to the pattern reaches both, and files left under the old pattern are
 * then no longer recognised.
 */
#include "TemporaryName.h"

#include "security/SecureRandom.h"

#include <cctype>
#include <cstdio>

namespace heslovna {

namespace temporary_name {

namespace {

constexpr char kPrefix[] = ".heslovna-";
constexpr char kSuffix[] = ".tmp";
constexpr size_t kPrefixLength = sizeof kPrefix - 1;
constexpr size_t kSuffixLength = sizeof kSuffix - 1;
constexpr size_t kRandomDigits = 12;

} // namespace

std::string Make()
{
    // Six random bytes give 12 digits, so a full name has 10 + 12 + 4 = 26 characters.
    unsigned char random[kRandomDigits / 2];
    FillSecureRandom(random, sizeof random);
    std::string name = kPrefix;
    for (unsigned char byte : random) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        name += digits;
    }
    return name + kSuffix;
}

bool IsOurs(const std::string& name)
{
    // The length is tested first, which keeps the fixed offsets below within the name.
    if (name.size() != kPrefixLength + kRandomDigits + kSuffixLength ||
        name.compare(0, kPrefixLength, kPrefix) != 0 ||
        name.compare(kPrefixLength + kRandomDigits, kSuffixLength, kSuffix) != 0)
        return false;
    for (size_t i = kPrefixLength; i < kPrefixLength + kRandomDigits; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i])) || std::isupper(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

} // namespace temporary_name

} // namespace heslovna
