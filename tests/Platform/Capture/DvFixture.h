#pragma once
// DV files for the capture tests, written with the project's own DV stream encoder: frame k
// has a picture whose colour changes with k, and its sound is a sine (left) and a slower sine
// at half the level (right), so decoded sound can be compared sample by sample.

#include <string>
#include <vector>

// The sound of the fixture at sample frame n (interleaved stereo).
float DvFixtureSample(int64_t n, int channel, int soundRate);

// Writes `frames` frames of the system to `path`; false on any failure. When `sound` is given
// it receives the sound exactly as handed to the encoder.
bool WriteDvFixture(const std::string& path, int frames, bool pal = true, int soundRate = 48000,
                    std::vector<float>* sound = nullptr);
