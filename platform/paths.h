#pragma once

#include <string>

namespace vantel::platform {

// Joins a folder and a file name with this platform's separator.
std::string JoinPath(const std::string& folder, const std::string& name);

// The part of a path after its last separator; the whole path when it has none.
std::string FileNamePart(const std::string& path);

// Names the file or device a path leads to, links followed: two paths to one node, or to one
// device number, get the same name. Empty when the path leads nowhere.
std::string NodeIdentity(const std::string& path);

// The path made absolute against the current directory, with "." and ".." taken out; the file
// need not exist, and links are not followed. The path as given when that cannot be done.
std::string AbsolutePath(const std::string& path);

// What a path names. Links are followed.
enum class PathKind {
    None,  // nothing that can be looked at: missing, or a folder on the way is closed to us
    File,  // a regular file
    Folder,
    Pipe,    // a FIFO or a socket: reading it waits for another program
    Device,  // a character or block device
};

// What the path names, without opening it.
PathKind KindOfPath(const std::string& path);

// The folder for short-lived files: $TMPDIR when set, else the system's.
std::string TempFolder();

}  // namespace vantel::platform
