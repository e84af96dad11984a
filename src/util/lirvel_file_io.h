#pragma once

#include <cstdint>
#include <string>

// Opens a file for reading and answers its descriptor (close-on-exec, blocking reads), or -1 with
// errno set. The open never blocks: a FIFO or a device that takes the name between a check and the
// open would hang the reader, so the kind is checked on the opened descriptor, and anything but a
// regular file is refused with ENOTREGULAR. `size` receives the file's size when given.
inline constexpr int ENOTREGULAR = -1000;
int OpenRegularFile(const std::string& path, std::uint64_t* size = nullptr);
// The reason for a failed OpenRegularFile, in the words of the error reports.
std::string OpenErrorText(int error);

// Reads a whole file into memory; fails with an EFileError naming the file and the reason.
std::string ReadWholeFile(const std::string& path);

// Reads a whole regular file unless it is larger than maxSize bytes; returns false (and reads
// nothing) for a larger one. Fails with an EFileError when the file cannot be opened or read, or is
// no regular file.
bool ReadWholeFileLimited(const std::string& path, std::uint64_t maxSize, std::string& content);

// Writes the file so that no reader ever sees it partly written: a temporary file in the same
// folder is written, flushed to disk and renamed over the target. On failure the previous file
// stays as it was and an EFileError is thrown.
void WriteFileAtomically(const std::string& path, const std::string& content);

// Whether an entry of any kind exists at the path (links followed).
bool PathExists(const std::string& path);
