// Whether a source text holds any of a few fixed markers: the cheap look by
// which a front end that reads files again (an ORM's, the annotations') skips
// the parse of a file that cannot give it anything. Every .java file is looked
// at, so the look must cost far less than one pass per marker: the markers
// that share their rarest character share one memchr pass over it, and each
// hit of that character is checked against them in place.
// Immutable after construction; foundIn is safe on any thread.
#pragma once
#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace scanner::frontend {

class MarkerSearch {
public:
    // `markers` are non-empty and outlive the search (string literals).
    MarkerSearch(std::initializer_list<std::string_view> markers);
    // True when some marker occurs in `text`, as text.find(marker) would find it.
    bool foundIn(std::string_view text) const;

private:
    struct Marker {
        std::string_view text;
        std::size_t anchor;  // where in `text` its rarest character stands
    };
    struct Pass {
        char anchor;
        std::vector<Marker> markers;
    };
    std::vector<Pass> passes_;
};

}  // namespace scanner::frontend
