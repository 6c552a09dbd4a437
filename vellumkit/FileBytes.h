// Whole files in and out for the picture codecs: a file read into memory
// within a size bound, and new contents that replace a file only once they
// are complete. Knows the system's files, nothing of Tcl.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vellumkit/Picture.h"

namespace kit {

enum class FileStatus { Ok, Open, TooLarge, NoMemory, Write };

/// Reads the whole of `path` into `out`; a file of more than `maxBytes`
/// bytes is refused (TooLarge) before its contents are read. The message
/// holds the system's words on failure.
FileStatus readFileBytes(const char* path, std::uint64_t maxBytes, std::vector<std::uint8_t>& out,
                         std::string& message);

/// A picture file read whole and then decoded by `decode(data, size)`. The
/// file may hold up to 16 bytes a pixel of `maxPixels`, and 1 MB besides:
/// JPEG's entropy-coded data and even a lossless WebP of noise take less.
/// Failures to read are the format's Open, TooLarge and NoMemory.
template <class Error, class Decode>
PictureRead<Error> readPictureFile(const char* path, std::uint64_t maxPixels, Decode decode) {
    std::vector<std::uint8_t> bytes;
    std::string m;
    std::uint64_t bound = maxPixels > (std::uint64_t(1) << 36) ? std::uint64_t(1) << 40 : 16 * maxPixels + (1u << 20);
    FileStatus s = readFileBytes(path, bound, bytes, m);
    if (s == FileStatus::Open) return PictureRead<Error>::failed(Error::Open, m);
    if (s == FileStatus::TooLarge) return PictureRead<Error>::failed(Error::TooLarge, m);
    if (s != FileStatus::Ok) return PictureRead<Error>::failed(Error::NoMemory, m);
    return decode(bytes.data(), bytes.size());
}

/// Where a writer's bytes go. A regular file (or a path not yet taken) is
/// never written in place: the bytes go to a temporary file beside it,
/// which is renamed over the target only once complete and on disk, so a
/// failed write leaves the old file as it was and removes only its own
/// temporary file. A symbolic link is followed: its target is replaced and
/// the link stays; the new file takes the old one's permissions. Anything
/// else (a device, a FIFO) is written in place and never removed.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    /// Abandons an unfinished file (its temporary file removed).
    ~ReplacingFile();

    /// Opens the output for `path`; Open with the system's words on failure.
    FileStatus open(const char* path, std::string& message);
    /// Appends bytes; Write with the system's words on failure.
    FileStatus write(const void* data, std::size_t n, std::string& message);
    /// Completes the file: flushed, synced and renamed over the target.
    FileStatus commit(std::string& message);
    /// Removes the temporary file (a target written in place is kept).
    void abandon();

private:
    int fd_ = -1;
    bool inPlace_ = false;
    std::string target_, temp_;
};

/// Writes `n` bytes as the whole new contents of `path` through a
/// ReplacingFile; Open or Write with the system's words on failure.
FileStatus replaceFileBytes(const char* path, const void* data, std::size_t n, std::string& message);

}  // namespace kit
