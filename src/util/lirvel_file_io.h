#pragma once

#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

// Opens a file for reading (or as `access` says: O_WRONLY) and answers its descriptor
// (close-on-exec, blocking reads and writes), or -1 with errno set. The open never blocks: a FIFO or a device
// that takes the name between a check and the open would hang the reader, so the kind is checked on the
// opened descriptor, and anything but a regular file is refused with ENOTREGULAR. `size` receives the file's
// size when given.
inline constexpr int ENOTREGULAR = -1000;
int OpenRegularFile(const std::string& path, std::uint64_t* size = nullptr, int access = O_RDONLY);
// The reason for a failed OpenRegularFile, in the words of the error reports.
std::string OpenErrorText(int error);
// A system error number in Russian, as the reason part of an error report; a rare one keeps the
// system's own words in parentheses.
std::string SystemErrorText(int error);

// Reads a whole file into memory; fails with an EFileError naming the file and the reason.
std::string ReadWholeFile(const std::string& path);

// Reads a whole regular file unless it is larger than maxSize bytes; returns false (and reads
// nothing) for a larger one. Fails with an EFileError when the file cannot be opened or read, or is
// no regular file.
bool ReadWholeFileLimited(const std::string& path, std::uint64_t maxSize, std::string& content);

// Writes the file so that no reader ever sees it partly written: a temporary file beside the target
// is written, flushed to disk and renamed over the target. The target is the end of the chain of
// symbolic links at the path (a missing end is created), so the links stay links. An existing
// target keeps its mode, owner and group. When no temporary file can be made there (a folder that
// is not writable, a file that is) the existing file is overwritten in place instead.
// Fails with an EFileError naming the path, leaving the previous file as it was and no temporary
// file behind, when the target is no regular file, is read-only, or cannot be written.
void WriteFileAtomically(const std::string& path, const std::string& content);

// The same refusals as WriteFileAtomically makes before it writes anything: an EFileError naming
// the path when an existing target is no regular file or is read-only.
void CheckReplaceable(const std::string& path);

// The file WriteFileAtomically(path) writes: the end of the chain of symbolic links at the path.
// Fails with an EFileError for a loop of links.
std::string WriteTarget(const std::string& path);

// Creates the temporary file for a write from a template that ends in "XXXXXX" (replacing those
// characters like mkstemp) and answers its descriptor, or -1 with errno set. Tests replace it to
// see what becomes of a folder where nothing can be created; empty restores the system's.
void SetTemporaryFileCreator(std::function<int(std::string& name)> creator);

// Whether a name is one that WriteFileAtomically gives to its temporary file beside a file named
// fileName: the file name, ".", and six letters and digits with a digit, a capital and a small
// letter among them.
bool IsTemporaryNameOf(std::string_view name, std::string_view fileName);

// Removes from a folder the temporary files that writes killed part-way left behind: the regular
// files whose names `ours` accepts and that no running write holds (a writer keeps its temporary
// file locked while it exists). Never follows links; answers how many were removed.
int RemoveStaleTemporaryFiles(const std::string& folder,
                              const std::function<bool(std::string_view name)>& ours);

// The folder of a path and the name in it: "." for a bare name, "/" for a name at the root.
std::pair<std::string, std::string> SplitPath(const std::string& path);

// Whether an entry of any kind exists at the path (links followed).
bool PathExists(const std::string& path);
