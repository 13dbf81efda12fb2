// The plug-in's log lines counted, so that a run with thousands of them
// ("No matches." for every call that no rule fits) tells them in a few
// lines: each message with its count and its most frequent details.
#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace scanner {

// How many of a message's details a summary names.
constexpr std::size_t kTopDetails = 5;

class LogTally {
public:
    void add(std::string_view message, std::string_view detail);

    struct Count {
        std::string text;
        std::size_t count = 0;
    };
    struct Message {
        Count message;
        std::vector<Count> details;  // the kTopDetails most frequent, most frequent first
    };
    // Every message, the most frequent first; ties in the order of the texts.
    std::vector<Message> summary() const;
    std::size_t lines() const { return lines_; }

private:
    std::map<std::string, std::map<std::string, std::size_t>, std::less<>> counts_;
    std::size_t lines_ = 0;
};

}  // namespace scanner
