#pragma once
// The numbers of the notifications the document model and the engine broadcast through a
// document's broadcaster. Command results share the number space (1967 failed, 1968 done).

inline constexpr unsigned long kVostNotifyModelChanged = 1974;
inline constexpr unsigned long kVostNotifyAudioDataChanged = 1975;
inline constexpr unsigned long kVostNotifySyncTick = 1976;
// A mono routing changed; the parameter is the output index.
inline constexpr unsigned long kVostNotifyMonoVAORoutingChanged = 1986;
// A stereo routing changed; the parameter is the output index.
inline constexpr unsigned long kVostNotifyStereoVAORoutingChanged = 1987;
inline constexpr unsigned long kVostNotifyEndOfDocument = 1989;
