#pragma once
// Small audio helpers of the engine's device code: channel counts of a device, stereo
// mixing between interleaved layouts, ring-buffer addressing and a test sine.

// The channels a device offers on its output (input) side, summed over that side's
// streams; 0 when the device is unknown or the query fails.
long ZzAudioCAGetNbAvailableOutputStreamsInDevice(unsigned long device);
long ZzAudioCAGetNbAvailableInputStreamsInDevice(unsigned long device);

// For each frame adds src[0..1] into dst[0..1], starting at dst + dstFirst and
// src + srcFirst and stepping by the strides (in floats). Returns the destination position
// after the last frame. Real-time safe.
float* ZzAudioMixStereoWithStrides(float* dst, long dstFirst, long dstStride, const float* src,
                                   long srcFirst, long srcStride, long frames);

// The start of frame `position` in a ring of 2^log2Frames frames of `channels` floats.
float* ZzAudioGetRingBufferAddress(float* ring, long log2Frames, long channels,
                                   long long position);

// A sine with a period of 128 frames, equal in both channels of interleaved stereo, from
// phase (startFrame mod 128) x 2 pi / 128. Each writes exactly `frames` frames.
void ZzAudioFillWithStereoFloatSin128(float* buffer, long frames, long startFrame);
void ZzAudioFillWithStereoSInt16Sin128(short* buffer, long frames, long startFrame);
