#include "scanner/frontend/MarkerSearch.h"

#include <algorithm>
#include <cstring>

namespace scanner::frontend {
namespace {

// The printable characters of Java source from the most to the least common
// (counted over the JDK's java.base and java.sql); one not listed is rarer
// still. Only the speed of the search depends on it, never what it finds.
constexpr std::string_view kCommonFirst =
    "etiarnoslucdhpfm*.g\\b)(y,0FEvS;AC\"/wI{}TD=Ox1k-2@RNBL56P894>3<7M+Uj_HG[]VqzK:YW'&!#|XJ?QZ%^$~`";

// The most common characters anchor no pass ("etiarno": each of them is one
// byte in thirty of Java source or more); on the JDK's sources a pass over one
// of them cost more than two passes over rarer ones.
constexpr std::size_t kTooCommon = 7;

std::size_t commonness(char c) {
    const std::size_t at = kCommonFirst.find(c);
    return at == std::string_view::npos ? kCommonFirst.size() : at;
}

}  // namespace

MarkerSearch::MarkerSearch(std::initializer_list<std::string_view> markers) {
    // Each pass costs a read of the whole text, each hit of its character a
    // compare: the characters are taken greedily, the one in most of the
    // markers left first (the rarer of two), leaving out the most common few.
    std::vector<std::string_view> left(markers);
    while (!left.empty()) {
        char best = 0;
        std::size_t bestCount = 0;
        for (const std::string_view m : left) {
            for (const char c : m) {
                if (commonness(c) < kTooCommon) continue;
                const auto count = static_cast<std::size_t>(std::count_if(
                    left.begin(), left.end(), [c](std::string_view o) { return o.find(c) != std::string_view::npos; }));
                if (count > bestCount || (count == bestCount && commonness(c) > commonness(best))) {
                    best = c;
                    bestCount = count;
                }
            }
        }
        Pass pass{best, {}};
        std::vector<std::string_view> rest;
        for (const std::string_view m : left) {
            if (bestCount == 0) {  // a marker of common characters only: its own rarest
                std::size_t anchor = 0;
                for (std::size_t i = 1; i < m.size(); ++i)
                    if (commonness(m[i]) > commonness(m[anchor])) anchor = i;
                passes_.push_back(Pass{m[anchor], {Marker{m, anchor}}});
                continue;
            }
            const std::size_t anchor = m.find(best);
            if (anchor == std::string_view::npos) {
                rest.push_back(m);
            } else {
                pass.markers.push_back(Marker{m, anchor});
            }
        }
        if (!pass.markers.empty()) passes_.push_back(std::move(pass));
        left = std::move(rest);
    }
}

bool MarkerSearch::foundIn(std::string_view text) const {
    const char* begin = text.data();
    const char* end = begin + text.size();
    for (const Pass& pass : passes_) {
        for (const char* at = begin; at < end; ++at) {
            at = static_cast<const char*>(std::memchr(at, pass.anchor, static_cast<std::size_t>(end - at)));
            if (at == nullptr) break;
            const auto offset = static_cast<std::size_t>(at - begin);
            for (const Marker& m : pass.markers)
                if (offset >= m.anchor && text.compare(offset - m.anchor, m.text.size(), m.text) == 0) return true;
        }
    }
    return false;
}

}  // namespace scanner::frontend
