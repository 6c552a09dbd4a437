// Whole files in and out for the picture codecs
#include "vellumkit/FileBytes.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kit {

// FileBytes - reading
// ----------------------------------------------------------------------------

FileStatus readFileBytes(const char* path, std::uint64_t maxBytes, std::vector<std::uint8_t>& out,
                         std::string& message) {
    // Cleared first so that an early failure leaves no bytes from an earlier call.
    out.clear();
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        message = std::strerror(errno);
        return FileStatus::Open;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        message = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : std::strerror(errno);
        close(fd);
        return FileStatus::Open;
    }
    // A regular file's size is known; anything else is read in steps, and
    // its bound counted as it comes.
    if (S_ISREG(st.st_mode) && std::uint64_t(st.st_size) > maxBytes) {
        close(fd);
        message = "the file is larger than a picture of the allowed pixels can be";
        return FileStatus::TooLarge;
    }
    try {
        // The reserve sits inside the try because it can itself run out of memory. It is only a
        // head start: the loop reads on to end of file, whatever size was reported.
        if (S_ISREG(st.st_mode)) out.reserve(std::size_t(st.st_size));
        std::uint8_t step[65536];
        for (;;) {
            ssize_t got = ::read(fd, step, sizeof step);
            // A signal that arrives before any data is no failure, so the read is simply repeated.
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                // The message is taken before close, which may change errno.
                message = std::strerror(errno);
                close(fd);
                return FileStatus::Open;
            }
            if (got == 0) break;
            // Checked before the step is appended, so `out` never grows past the bound. With
            // maxBytes 100000, a first step of 65536 fits, and a second of 40000 would make 105536
            // and is refused.
            if (out.size() + std::uint64_t(got) > maxBytes) {
                close(fd);
                out.clear();
                message = "the file is larger than a picture of the allowed pixels can be";
                return FileStatus::TooLarge;
            }
            out.insert(out.end(), step, step + got);
        }
    } catch (const std::bad_alloc&) {
        close(fd);
        out.clear();
        message = "not enough memory for the file";
        return FileStatus::NoMemory;
    }
    close(fd);
    return FileStatus::Ok;
}

// FileBytes - replacing
// ----------------------------------------------------------------------------

ReplacingFile::~ReplacingFile() { abandon(); }

FileStatus ReplacingFile::open(const char* path, std::string& message) {
    // Must run before inPlace_ is reset, since abandon reads the old flag to decide whether an
    // earlier temporary file is to be unlinked.
    abandon();
    struct stat st;
    bool replacing = false;
    inPlace_ = false;
    if (stat(path, &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            // stat follows links, so a link to a device also ends here.
            inPlace_ = true;
        } else {
            replacing = true;
            // Resolving links here makes the later rename replace the file a link points to and
            // not the link. realpath allocates the result, hence the free.
            char* real = realpath(path, nullptr);
            target_ = real ? real : path;
            std::free(real);
        }
    } else {
        struct stat link;
        // A link to nothing yet is written through, as a new file would be.
        if (lstat(path, &link) == 0 && S_ISLNK(link.st_mode)) inPlace_ = true;
        else target_ = path;
    }
    if (inPlace_) {
        // O_TRUNC empties an existing regular target at once, and abandon cannot bring its
        // contents back.
        fd_ = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } else {
        // The temporary file shares the target's directory because rename cannot cross file
        // systems. For "/a/pic.png", process 412 and serial 0 it is "/a/.pic.png.412.0.tmp".
        std::size_t slash = target_.rfind('/');
        std::string dir = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
        std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
        static std::atomic<unsigned> serial{0};
        for (int attempt = 0; attempt < 100; ++attempt) {
            char tail[64];
            std::snprintf(tail, sizeof tail, ".%ld.%u.tmp", long(getpid()), serial.fetch_add(1));
            temp_ = dir + "." + name.substr(0, 200) + tail;
            // O_EXCL refuses a name already taken, so no existing file is overwritten. Only that
            // error moves on to the next serial; others end the loop.
            fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ >= 0 || errno != EEXIST) break;
        }
    }
    if (fd_ < 0) {
        message = std::strerror(errno);
        // Forgotten so that abandon cannot unlink a file this object did not create.
        temp_.clear();
        return FileStatus::Open;
    }
    if (replacing) {
        // The new file takes the old one's permissions (and owner, where allowed).
        int owned = fchown(fd_, st.st_uid, st.st_gid);
        (void)owned;
        // Comes after fchown, because a change of owner may clear the set-user-ID and set-group-ID
        // bits.
        fchmod(fd_, st.st_mode & 07777);
    }
    return FileStatus::Ok;
}

FileStatus ReplacingFile::write(const void* data, std::size_t n, std::string& message) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    // The system may take fewer bytes than asked: if 600 of 1000 go out, p moves on by 600 and the
    // loop writes the other 400.
    while (n > 0) {
        if (fd_ < 0) {
            message = std::strerror(EBADF);
            return FileStatus::Write;
        }
        ssize_t put = ::write(fd_, p, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // A write of zero bytes sets no errno, so it is reported as a full disk.
            message = std::strerror(put < 0 ? errno : ENOSPC);
            return FileStatus::Write;
        }
        p += put;
        n -= std::size_t(put);
    }
    return FileStatus::Ok;
}

FileStatus ReplacingFile::commit(std::string& message) {
    if (fd_ < 0) {
        message = std::strerror(EBADF);
        return FileStatus::Write;
    }
    // Synced before the rename, so the target's name never passes to contents not yet flushed. The
    // first failure's errno is kept through the calls that follow.
    bool ok = inPlace_ || fsync(fd_) == 0;
    int err = errno;
    if (close(fd_) != 0 && ok) {
        ok = false;
        err = errno;
    }
    // Cleared even when close failed, so abandon does not close the descriptor again.
    fd_ = -1;
    if (ok && !inPlace_ && std::rename(temp_.c_str(), target_.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        message = std::strerror(err);
        abandon();
        return FileStatus::Write;
    }
    // The name is gone after the rename; clearing it leaves the destructor nothing to unlink.
    temp_.clear();
    return FileStatus::Ok;
}

// Can be called repeatedly, or with nothing open, because it resets the state it acts on.
void ReplacingFile::abandon() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!inPlace_ && !temp_.empty()) unlink(temp_.c_str());
    temp_.clear();
}

FileStatus replaceFileBytes(const char* path, const void* data, std::size_t n, std::string& message) {
    // On any failure the destructor drops the unfinished temporary file as this returns.
    ReplacingFile out;
    FileStatus s = out.open(path, message);
    if (s == FileStatus::Ok) s = out.write(data, n, message);
    if (s == FileStatus::Ok) s = out.commit(message);
    return s;
}

}  // namespace kit
