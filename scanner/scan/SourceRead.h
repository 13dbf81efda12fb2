// Reading one source file for the front ends, with the checks that keep a
// scan going over whatever a tree holds: size, readability and UTF-8.
// Thread-safe: no state.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace scanner::scan {

// Larger files are generated or data, never hand-written code; skipping them
// bounds memory by the source, not by one file.
constexpr std::uintmax_t kMaxSourceBytes = 10u << 20;

// Why a file was not read: `line` is 0 except for bad UTF-8, where it is the
// line of the first bad byte.
struct ReadFailure {
    std::int32_t line = 0;
    std::string message;  // "larger than 10 MiB (23 MiB); skipped", ...
};

// The whole file, or nullopt and `failure` filled when it is unreadable, too
// large or not valid UTF-8.
std::optional<std::string> readSource(const std::filesystem::path& path, ReadFailure& failure);

// A file or folder name as every report shows it: a name may hold any byte
// but '/' and NUL, so line breaks, tabs and other control bytes are written
// as \n, \r, \t or \xNN, and so is each byte that is not part of valid
// UTF-8; everything else, backslashes included, stays as it is. Messages
// that quote source text are made one line by it too.
std::string shownName(std::string_view name);

// The offset of the first byte that breaks UTF-8 (overlong forms, surrogates
// and code points above U+10FFFF included), or nullopt when `text` is valid.
std::optional<std::size_t> firstInvalidUtf8(std::string_view text);

}  // namespace scanner::scan
