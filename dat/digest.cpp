// The sums of a dump file, through zlib's crc32 and libcrypto's SHA-1.
#include "dat/digest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "rom/header_offsets.h"

namespace dat {

namespace {

// Files up to the largest cartridge ROM are held whole; larger ones are only
// summed, a block at a time.
constexpr uint64_t HELD_LIMIT = 8u << 20;
constexpr size_t BLOCK = 1u << 16;

// Running sums of one byte stream.
class Summer {
public:
    Summer() : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free)
    {
        ok_ = ctx_ && EVP_DigestInit_ex(ctx_.get(), EVP_sha1(), nullptr) == 1;
    }

    void add(const uint8_t* data, size_t size)
    {
        digest_.size += size;
        // zlib takes at most an unsigned int's worth at a time.
        while (size > 0) {
            uInt part = static_cast<uInt>(size > BLOCK ? BLOCK : size);
            digest_.crc32 = static_cast<uint32_t>(crc32(digest_.crc32, data, part));
            ok_ = ok_ && EVP_DigestUpdate(ctx_.get(), data, part) == 1;
            data += part;
            size -= part;
        }
    }

    // False when libcrypto failed (it cannot run out of input, only of memory).
    bool finish(Digest& out)
    {
        unsigned int length = 0;
        ok_ = ok_ && EVP_DigestFinal_ex(ctx_.get(), digest_.sha1.data(), &length) == 1 &&
              length == digest_.sha1.size();
        out = digest_;
        return ok_;
    }

private:
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx_;
    Digest digest_;
    bool ok_ = false;
};

std::string hex(const uint8_t* data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t n = 0; n < size; ++n) {
        text += digits[data[n] >> 4];
        text += digits[data[n] & 0x0F];
    }
    return text;
}

// Closes a descriptor on every path.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads up to size bytes, through interruptions; -1 on an error.
ssize_t read_fully(int fd, uint8_t* data, size_t size)
{
    size_t got = 0;
    while (got < size) {
        ssize_t n = read(fd, data + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

}  // namespace

Digest digest_of(const uint8_t* data, size_t size)
{
    Summer summer;
    summer.add(data, size);
    Digest digest;
    summer.finish(digest);
    return digest;
}

std::string crc32_hex(uint32_t crc)
{
    uint8_t bytes[4] = {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                        static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)};
    return hex(bytes, sizeof bytes);
}

std::string sha1_hex(const Sha1& sha1)
{
    return hex(sha1.data(), sha1.size());
}

DumpRead read_dump(const std::string& path, Dump& dump, std::string& error)
{
    dump = Dump();
    Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat info;
    // Only a regular file has a length to sum: a device or a pipe could go
    // on for ever, and the command has already said what it made of it.
    if (fd.get() < 0 || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return DumpRead::absent;

    Summer whole;
    std::vector<uint8_t> block(BLOCK);
    bool hold = static_cast<uint64_t>(info.st_size) <= HELD_LIMIT;
    for (;;) {
        ssize_t n = read_fully(fd.get(), block.data(), block.size());
        if (n < 0) {
            error = std::strerror(errno);
            return DumpRead::failed;
        }
        if (n == 0)
            break;
        whole.add(block.data(), static_cast<size_t>(n));
        if (hold) {
            if (dump.bytes.size() + static_cast<size_t>(n) > HELD_LIMIT) {
                // It grew while being read: summed, not held.
                hold = false;
                dump.bytes.clear();
                dump.bytes.shrink_to_fit();
            } else {
                dump.bytes.insert(dump.bytes.end(), block.begin(), block.begin() + n);
            }
        }
    }
    if (!whole.finish(dump.whole)) {
        error = "the SHA-1 could not be computed";
        return DumpRead::failed;
    }
    if (hold && dump.bytes.size() > HDR_ROM_SIZE) {
        uint8_t code = dump.bytes[HDR_ROM_SIZE];
        if (code <= ROM_SIZE_CODE_LARGEST)
            dump.declared = static_cast<uint64_t>(ROM_SIZE_SMALLEST) << code;
        if (dump.declared != 0 && dump.declared < dump.bytes.size()) {
            dump.has_prefix = true;
            dump.prefix = digest_of(dump.bytes.data(), static_cast<size_t>(dump.declared));
        }
    }
    return DumpRead::ok;
}

}  // namespace dat
