/*
 * Loads a source file whole, accepting it only within the size limit and as valid UTF-8, and makes
 * names printable on one line. readSource gives either the complete text or nullopt with the
 * failure filled, not a partial text. firstInvalidUtf8 serves both other functions: readSource
 * turns its offset into a line number, and shownName probes short runs with it to find where a
 * character ends.
 */
#include "scanner/scan/SourceRead.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace scanner::scan {
namespace {

constexpr std::uintmax_t kMebibyte = 1u << 20;

struct FileCloser {
    // unique_ptr calls its deleter only for a non-null pointer, so a failed fopen does not reach
    // fclose.
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::string shownName(std::string_view name) {
    constexpr unsigned char kFirstPrintable = 0x20;
    constexpr unsigned char kDelete = 0x7F;
    constexpr unsigned char kFirstNonAscii = 0x80;
    constexpr std::size_t kLongestSequence = 4;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    std::size_t i = 0;
    while (i < name.size()) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c >= kFirstNonAscii) {
            // The shortest run from here that is valid UTF-8 is one character.
            std::size_t length = 2;
            while (length <= kLongestSequence && i + length <= name.size() && firstInvalidUtf8(name.substr(i, length)))
                ++length;
            // False when no run of two to four bytes was valid; the byte then falls through and is
            // escaped alone, and the next one is tried afresh.
            if (length <= kLongestSequence && i + length <= name.size()) {
                out.append(name.substr(i, length));
                i += length;
                continue;
            }
        }
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < kFirstPrintable || c == kDelete || c >= kFirstNonAscii) out += std::string("\\x") + kHex[c >> 4] + kHex[c & 0xF];
        else out += static_cast<char>(c);
        ++i;
    }
    return out;
}

std::optional<std::size_t> firstInvalidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        // Source is mostly ASCII: step over it eight bytes at a time.
        if (i + 8 <= size) {
            std::uint64_t word;
            // memcpy reads the word at any alignment; the mask tests the top bit of each byte, so
            // byte order does not matter.
            std::memcpy(&word, bytes + i, sizeof word);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = bytes[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            // E0 9F BF would spell U+07FF, which fits in two bytes, so the second byte has to
            // start at A0.
            if (c == 0xE0) low = 0xA0;   // overlong
            if (c == 0xED) high = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;   // overlong
            if (c == 0xF4) high = 0x8F;  // above U+10FFFF
        } else {
            // A continuation byte with no lead, C0 or C1, which could only begin overlong forms,
            // or a byte above F4.
            return i;
        }
        // Has to come before the reads below, which would otherwise pass the end; a sequence cut
        // short is reported at its lead byte.
        if (i + length > size) return i;
        if (bytes[i + 1] < low || bytes[i + 1] > high) return i;
        for (std::size_t k = 2; k < length; ++k)
            if ((bytes[i + k] & 0xC0) != 0x80) return i;
        i += length;
    }
    return std::nullopt;
}

std::optional<std::string> readSource(const std::filesystem::path& path, ReadFailure& failure) {
    // Clears what an earlier call may have left in a reused struct.
    failure = ReadFailure{};
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        failure.message = std::string("cannot read: ") + std::strerror(errno) + "; skipped";
        return std::nullopt;
    }
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec && size > kMaxSourceBytes) {
        // Rounds up, so that a file one byte over the limit is told as 11 MiB, not 10.
        failure.message = "larger than 10 MiB (" + std::to_string((size + kMebibyte - 1) / kMebibyte) + " MiB); skipped";
        return std::nullopt;
    }
    // Read to the end rather than trust the size: a file may grow while it is read.
    std::string text;
    // When the size is unknown the text starts empty, and the loop below does all the reading.
    text.resize(ec ? 0 : static_cast<std::size_t>(size));
    std::size_t have = std::fread(text.data(), 1, text.size(), file.get());
    char more[1 << 14];
    // A full buffer means that more may follow; a short first read means the end or an error, and
    // skips the loop. Each round keeps have equal to text.size().
    while (have == text.size() && !std::ferror(file.get())) {
        const std::size_t n = std::fread(more, 1, sizeof more, file.get());
        if (n == 0) break;
        // Tested before the append, so the text stays within the limit even when the file grows or
        // its size was unknown.
        if (text.size() + n > kMaxSourceBytes) {
            failure.message = "larger than 10 MiB; skipped";
            return std::nullopt;
        }
        text.append(more, n);
        have = text.size();
    }
    if (std::ferror(file.get())) {
        failure.message = std::string("cannot read: ") + std::strerror(errno) + "; skipped";
        return std::nullopt;
    }
    // If the file shrank after its size was taken, this cuts off the zero bytes that the first
    // resize left at the end.
    text.resize(have);
    if (const auto bad = firstInvalidUtf8(text)) {
        failure.line = static_cast<std::int32_t>(1 + std::count(text.begin(), text.begin() + *bad, '\n'));
        failure.message = "not valid UTF-8; skipped";
        return std::nullopt;
    }
    return text;
}

}  // namespace scanner::scan
