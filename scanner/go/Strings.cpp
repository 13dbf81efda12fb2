/*
 * Turns the source text of Go string and rune literals into UTF-8 values, and works out as much of
 * a fmt.Sprintf result as the known arguments allow. Interpreted literals are read left to right
 * into a byte buffer that is checked as UTF-8 once complete; rune literals handle byte-sized
 * escapes themselves and hand the rest to the same decoder. Raw literals only lose their carriage
 * returns. The functions share no state, and malformed input gives text or an unknown part instead
 * of an error.
 */
#include "scanner/go/Strings.h"

#include <cstdint>
#include <utility>

#include "scanner/frontend/Utf8.h"

namespace scanner::go {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value of `digits` hex digits at s[i], or -1.
long hexRun(std::string_view s, std::size_t i, std::size_t digits) {
    // The whole run must be there: \x4 at the end of a literal gives -1 instead of a read past it.
    if (i + digits > s.size()) return -1;
    long v = 0;
    for (std::size_t k = 0; k < digits; ++k) {
        int d = hexDigit(s[i + k]);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// The length of the valid UTF-8 sequence at s[i], or 0.
std::size_t utf8Length(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    auto cont = [&](std::size_t k) { return k < s.size() && (byte(k) & 0xC0) == 0x80; };
    unsigned char c = byte(i);
    if (c < 0x80) return 1;
    // 0xC0 and 0xC1 could only start overlong forms of ASCII, so they fall through to 0, as stray
    // continuation bytes do.
    if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(i + 1) || !cont(i + 2)) return 0;
        if (c == 0xE0 && byte(i + 1) < 0xA0) return 0;  // overlong
        if (c == 0xED && byte(i + 1) >= 0xA0) return 0;  // surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
        // After 0xF0 a byte below 0x90 makes an overlong form; after 0xF4, 0x90 and up would pass
        // U+10FFFF, the last code point.
        if (c == 0xF0 && byte(i + 1) < 0x90) return 0;
        if (c == 0xF4 && byte(i + 1) >= 0x90) return 0;
        return 4;
    }
    return 0;
}

// Byte escapes can make text that is not UTF-8, which the model cannot hold:
// each stray byte becomes U+FFFD.
std::string validUtf8(std::string s) {
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t n = utf8Length(s, i);
        if (n == 0) break;
        i += n;
    }
    if (i == s.size()) return s;
    std::string out(s, 0, i);
    while (i < s.size()) {
        std::size_t n = utf8Length(s, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Moving on by one byte lets a valid sequence right after a stray byte survive; the
            // truncated pair E2 82 gives two U+FFFD.
            ++i;
        } else {
            out.append(s, i, n);
            i += n;
        }
    }
    return out;
}

// Takes one quote off each end where there is one, so a literal cut short loses nothing else and a
// lone quote gives an empty view.
std::string_view strip(std::string_view source, char quote) {
    if (!source.empty() && source.front() == quote) source.remove_prefix(1);
    if (!source.empty() && source.back() == quote) source.remove_suffix(1);
    return source;
}

}  // namespace

std::string decodeRune(std::string_view source) {
    const std::string_view s = strip(source, '\'');
    constexpr std::size_t kByteEscape = 4;  // \x41 and \101
    long v = -1;
    // These escapes must not reach decodeInterpreted, which would make them bytes: '\xff' is
    // U+00FF here, but a stray byte there. '\101' is 1*64 + 0*8 + 1 = 65, so "A".
    if (s.size() == kByteEscape && s[0] == '\\' && s[1] == 'x') v = hexRun(s, 2, 2);
    if (s.size() == kByteEscape && s[0] == '\\' && s[1] >= '0' && s[1] <= '3' && s[2] >= '0' && s[2] <= '7' &&
        s[3] >= '0' && s[3] <= '7')
        v = (s[1] - '0') * 64 + (s[2] - '0') * 8 + (s[3] - '0');
    if (v >= 0) {
        std::string out;
        frontend::appendUtf8(out, static_cast<std::uint32_t>(v));
        return out;
    }
    // Quoted again because decodeInterpreted strips one pair; a rune literal holding a double
    // quote thus keeps its own.
    return decodeInterpreted("\"" + std::string(s) + "\"");
}

std::string decodeInterpreted(std::string_view source) {
    std::string_view s = strip(source, '"');
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out += s[i];
            continue;
        }
        char c = s[i + 1];
        long v = -1;
        std::size_t used = 2;
        switch (c) {
            case 'a': v = '\a'; break;
            case 'b': v = '\b'; break;
            case 'f': v = '\f'; break;
            case 'n': v = '\n'; break;
            case 'r': v = '\r'; break;
            case 't': v = '\t'; break;
            case 'v': v = '\v'; break;
            case '\\': v = '\\'; break;
            case '\'': v = '\''; break;
            case '"': v = '"'; break;
            case 'x': v = hexRun(s, i + 2, 2); used = 4; break;
            case 'u': v = hexRun(s, i + 2, 4); used = 6; break;
            case 'U': v = hexRun(s, i + 2, 8); used = 10; break;
            default:
                if (c >= '0' && c <= '7' && i + 3 < s.size() && s[i + 2] >= '0' && s[i + 2] <= '7' &&
                    s[i + 3] >= '0' && s[i + 3] <= '7') {
                    v = (c - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0');
                    used = 4;
                }
        }
        // Only the backslash is copied, and the characters after it are then read as plain text,
        // so \q stays \q. Zero is a real value, so \x00 does not end up here.
        if (v < 0) {
            out += s[i];
            continue;
        }
        // \x and octal escapes are bytes; \u and \U are code points.
        if (c == 'u' || c == 'U') {
            frontend::appendUtf8(out, static_cast<std::uint32_t>(v));
        } else {
            out += static_cast<char>(v);
        }
        i += used - 1;
    }
    // Checked only now because several byte escapes can form one character: \xe4\xb8\xad is valid
    // as three bytes, though none of them is alone.
    return validUtf8(std::move(out));
}

std::string decodeRaw(std::string_view source) {
    std::string_view s = strip(source, '`');
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != '\r') out += c;
    return out;
}

// Known text gathers in run and is flushed before each verb's part, so the parts keep the order of
// the format. For "id=%d %x" with "7" and "8", the parts are "id=", "7", " " and an unknown one.
frontend::FoldedString formatSprintf(std::string_view format, const std::vector<std::optional<std::string>>& args) {
    frontend::FoldedString out;
    std::size_t next = 0;  // the next argument, 0-based
    std::string run;
    auto takeArg = [&](std::size_t index) -> const std::optional<std::string>* {
        return index < args.size() ? &args[index] : nullptr;
    };
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            run += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            run += '%';
            ++i;
            continue;
        }
        // %[flags][width][.precision]verb, each number possibly * or [n].
        std::size_t j = i + 1;
        bool plain = true;  // no flag, width or precision that changes how a value prints
        // Reads an [n] at j, counted from 1, and goes on from there: %[2]s takes args[1], and a
        // plain %s after it takes args[2].
        auto explicitIndex = [&]() {
            if (j < format.size() && format[j] == '[') {
                std::size_t close = format.find(']', j);
                if (close == std::string_view::npos) return;
                std::size_t n = 0;
                for (std::size_t k = j + 1; k < close; ++k) {
                    if (format[k] < '0' || format[k] > '9') return;
                    n = n * 10 + static_cast<std::size_t>(format[k] - '0');
                    // Keeps n from overflowing on a long run of digits.
                    if (n > 1000000) return;
                }
                if (n > 0) next = n - 1;
                j = close + 1;
            }
        };
        while (j < format.size() && std::string_view("+-# 0").find(format[j]) != std::string_view::npos) {
            plain = false;
            ++j;
        }
        explicitIndex();
        if (j < format.size() && format[j] == '*') {
            plain = false;
            // A * takes an argument of its own for the width, so in %*d the value printed is
            // args[1].
            ++next;
            ++j;
        }
        while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
            plain = false;
            ++j;
        }
        if (j < format.size() && format[j] == '.') {
            plain = false;
            ++j;
            explicitIndex();
            if (j < format.size() && format[j] == '*') {
                ++next;
                ++j;
            }
            while (j < format.size() && format[j] >= '0' && format[j] <= '9') ++j;
        }
        explicitIndex();
        if (j >= format.size()) {
            run += format.substr(i);  // a lone '%' at the end prints as written
            break;
        }
        char verb = format[j];
        const std::optional<std::string>* arg = takeArg(next++);
        if (!run.empty()) out.appendKnown(run);
        run.clear();
        if (plain && arg && *arg && (verb == 's' || verb == 'v' || verb == 'd')) {
            out.appendKnown(**arg);
        } else {
            out.appendUnknown();
        }
        i = j;
    }
    if (!run.empty() || (!out.isKnown() && !out.isPartial())) out.appendKnown(run);
    return out;
}

}  // namespace scanner::go
