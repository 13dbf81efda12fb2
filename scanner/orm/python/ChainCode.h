// The chains of a file as bytes: read keeps every file's chains until link,
// and as objects (a name's string, an argument's four strings and vector)
// they took five times the file's source; link decodes one chain at a time,
// when it evaluates it. Not shared between threads while being appended to.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/orm/python/Chain.h"

namespace scanner::orm::python {

class ChainCode {
public:
    // Appends `c` as chain number size(); `c` is not kept.
    void add(const Chain& c);
    std::size_t size() const { return starts_.size(); }
    // Chain `k` (< size()) as it was added.
    Chain at(std::size_t k) const;
    // Gives back the room that growing left.
    void fit();

private:
    std::string bytes_;
    std::vector<std::size_t> starts_;
};

}  // namespace scanner::orm::python
