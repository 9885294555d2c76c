#pragma once

#include <cstddef>
#include <string>

namespace vantel::platform {

// Settings ("profile") file functions with the rules of the Windows private profile functions:
// section and key names match without regard to letter case; a missing file, section or key gives
// the default with its trailing blanks removed; a value is cut to bufferLength - 1 characters. A
// path that is no regular file (a folder, a FIFO, a device) reads as a missing file, at once, and
// is never written.
std::string GetProfileString(const std::string& section, const std::string& key,
                             const std::string& defaultValue, size_t bufferLength,
                             const std::string& path);

// The decimal number at the start of the stored value (0 when it does not start with one), or the
// default when the key is missing.
int GetProfileInt(const std::string& section, const std::string& key, int defaultValue,
                  const std::string& path);

// Creates the file, the section and the key as needed and replaces an existing value; every other
// line stays as it was. On POSIX the file is replaced atomically (a crash leaves the old or the
// new file); on Windows the system's profile function writes it in place.
// Returns false when the file could not be written, and refuses (false, file untouched) an entry
// that would not read back as written: a line break anywhere, ']' in the section, '=' in the key.
bool WriteProfileString(const std::string& section, const std::string& key,
                        const std::string& value, const std::string& path);

// The process's current directory.
std::string CurrentDirectory();

}  // namespace vantel::platform
