#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantel::platform {

// The text of a settings file, read and changed in memory with the rules of the Windows private
// profile functions. Lines end with "\n" or "\r\n"; a section starts at a line "[name]"; a key
// line is "key=value". Names match without regard to ASCII letter case and have the blanks around
// them dropped. Lines that are neither (comments, text before the first section) are kept as they
// are and never match.

// The value of key in section, blanks around it dropped and one pair of matching enclosing quotes
// (' or ") removed. The first matching key wins. nullopt when the section or key is missing.
std::optional<std::string> FindProfileValue(std::string_view text, std::string_view section,
                                            std::string_view key);

// True when the names and the value can be stored so that they read back as written: no line
// break anywhere, no ']' in the section name, no '=' in the key.
bool IsStorableProfileEntry(std::string_view section, std::string_view key, std::string_view value);

// text with the value of key in section set to value: the first matching key line is replaced,
// a missing key is added after the last non-blank line of the first matching section, a missing
// section is added at the end. Every other byte of text is kept, and new lines take the line end
// that text already uses ("\n" for a text without one). Expects IsStorableProfileEntry.
std::string SetProfileValue(std::string_view text, std::string_view section, std::string_view key,
                            std::string_view value);

// The number at the start of value as the Windows integer read takes it: an optional sign, then
// decimal digits; 0 when there are none. Saturates at the limits of int.
int LeadingInteger(std::string_view value);

}  // namespace vantel::platform
