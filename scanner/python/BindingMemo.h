// Answers kept per binding of scanned units. Asked about most bindings of
// the program (link), a unit asked about gets one 4-byte slot per binding
// (its bindings, then its self attributes), where a hash map's entry took
// 40-72 bytes per answer; asked about a few of many units' (a file's
// translation), a hash map finds the slot. The answers sit packed in a
// deque, which grows by blocks where a vector would hold its old and new
// room at once and up to half of it unused.
#pragma once
#include "scanner/python/Unit.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace scanner::python {

enum class Asked { AFew, Most };

template <class T>
class BindingMemo {
public:
    explicit BindingMemo(Asked asked) : dense_(asked == Asked::Most) {}

    // `b` is one of u's bindings or self attributes.
    const T* find(const PythonUnit& u, const Binding* b) const {
        std::uint32_t at = kEmpty;
        if (dense_) {
            const auto it = slots_.find(&u);
            if (it != slots_.end()) at = it->second[slot(u, b)];
        } else if (const auto it = sparse_.find(b); it != sparse_.end()) {
            at = it->second;
        }
        return at == kEmpty ? nullptr : &answers_[at];
    }
    // Keeps the answer, or replaces the one kept.
    void put(const PythonUnit& u, const Binding* b, T value) {
        std::uint32_t& at = slotOf(u, b);
        if (at != kEmpty) {
            answers_[at] = std::move(value);
            return;
        }
        at = static_cast<std::uint32_t>(answers_.size());
        answers_.push_back(std::move(value));
    }
    // Keeps the answer unless one is kept already (as a map's emplace).
    void insert(const PythonUnit& u, const Binding* b, T value) {
        std::uint32_t& at = slotOf(u, b);
        if (at != kEmpty) return;
        at = static_cast<std::uint32_t>(answers_.size());
        answers_.push_back(std::move(value));
    }

private:
    static constexpr std::uint32_t kEmpty = UINT32_MAX;

    std::uint32_t& slotOf(const PythonUnit& u, const Binding* b) {
        if (!dense_) return sparse_.try_emplace(b, kEmpty).first->second;
        std::vector<std::uint32_t>& slots = slots_[&u];
        if (slots.empty()) slots.assign(u.bindings.size() + u.selfAttributes.size(), kEmpty);
        return slots[slot(u, b)];
    }
    static std::size_t slot(const PythonUnit& u, const Binding* b) {
        // std::less orders pointers into different arrays too.
        const Binding* first = u.bindings.data();
        if (!std::less<const Binding*>()(b, first) && std::less<const Binding*>()(b, first + u.bindings.size()))
            return static_cast<std::size_t>(b - first);
        return u.bindings.size() + static_cast<std::size_t>(b - u.selfAttributes.data());
    }

    bool dense_;
    std::unordered_map<const PythonUnit*, std::vector<std::uint32_t>> slots_;
    std::unordered_map<const Binding*, std::uint32_t> sparse_;
    std::deque<T> answers_;
};

}  // namespace scanner::python
