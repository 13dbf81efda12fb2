// Values by index where nearly all stay Value(): the solved parameters of
// every function of a program, of which few are ever given a text (none of
// the JDK's 68,000). An index takes 4 bytes and only a value that differs
// from Value() a place of its own, where a vector of values took 32 bytes
// an index. Plain value type, read on any number of threads once written.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "scanner/values/Value.h"

namespace scanner::values {

class ValueTable {
public:
    // `size` indexes, each Value().
    void assign(std::size_t size) {
        at_.assign(size, kNone);
        values_.clear();
    }
    std::size_t size() const { return at_.size(); }

    // The value last set at `index`, else Value(). The reference lasts until the next set().
    const Value& operator[](std::size_t index) const { return at_[index] == kNone ? none() : values_[at_[index]]; }

    void set(std::size_t index, Value value) {
        if (at_[index] != kNone) {
            values_[at_[index]] = std::move(value);
        } else if (value != none()) {
            at_[index] = static_cast<std::uint32_t>(values_.size());
            values_.push_back(std::move(value));
        }
    }

    // Index by index, whichever order the values were set in.
    friend bool operator==(const ValueTable& a, const ValueTable& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    friend bool operator!=(const ValueTable& a, const ValueTable& b) { return !(a == b); }

private:
    static constexpr std::uint32_t kNone = UINT32_MAX;
    static const Value& none() {
        static const Value unknown;
        return unknown;
    }
    std::vector<std::uint32_t> at_;  // into values_, or kNone
    std::vector<Value> values_;
};

}  // namespace scanner::values
