// How much source each wave of translate takes on several threads. Between
// two waves, while the workers wait, the pages of the units freed go back to
// the system; within one, the model grows into fresh pages beside the freed
// ones, so that a wave's peak is its start plus the model it adds. The model
// per byte of source differs by language (Python's four times Java's) and
// from one part of a program to the next by half, so each wave is sized by
// the densest that the waves before it met.
#pragma once
#include <cstddef>
#include <vector>

namespace scanner::scan {

struct WaveBounds {
    std::size_t modelBytes;  // the model that a wave may add
    std::size_t least;       // source bytes of a wave, however dense the model
    std::size_t most;
};

class WavePlan {
public:
    // `firstDensity`: the model's bytes per byte of source assumed until a wave tells.
    WavePlan(const WaveBounds& bounds, double firstDensity) : bounds_(bounds), densest_(firstDensity) {}

    // The source bytes of the next wave: bounds.modelBytes at the densest
    // rate met so far, within [least, most].
    std::size_t nextBytes() const;
    // Tells a wave that took `sourceBytes` of source and added `modelBytes`.
    void ran(std::size_t sourceBytes, std::size_t modelBytes);

private:
    WaveBounds bounds_;
    double densest_;
    bool told_ = false;
};

// The end of a wave from file `begin`: files in order until their sizes
// reach `bytes`, at least one while any is left.
std::size_t waveEnd(const std::vector<std::size_t>& sizes, std::size_t begin, std::size_t bytes);

}  // namespace scanner::scan
