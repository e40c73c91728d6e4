/*
 * Copies the name byte by byte, writing control characters as visible escapes and leaving other
 * bytes, such as those of accented letters, as they are.
 */
#include "PrintableName.h"

#include <cstdio>

namespace cli {

std::string PrintableName(const std::string& name)
{
    std::string shown;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        // UTF-8 writes U+0080 to U+009F as C2 and a second byte of the same value, so C2 9B
        // becomes \x9B. The increment below skips that second byte.
        const bool c1 = byte == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(name[i + 1]) <= 0x9F;
        if (byte == '\n') {
            shown += "\\n";
        } else if (byte == '\t') {
            shown += "\\t";
        } else if (byte < 0x20 || byte == 0x7F || c1) {
            const unsigned value = c1 ? static_cast<unsigned char>(name[++i]) : byte;
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", value);
            shown += escaped;
        } else {
            shown += name[i];
        }
    }
    return shown;
}

} // namespace cli
