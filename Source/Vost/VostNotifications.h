#pragma once
// The numbers of the notifications the document model and the engine broadcast through a
// document's broadcaster. Command results share the number space (1967 failed, 1968 done).

inline constexpr unsigned long kVostNotifyModelChanged = 1974;
inline constexpr unsigned long kVostNotifyAudioDataChanged = 1975;
inline constexpr unsigned long kVostNotifySyncTick = 1976;
// Mixer changes, sent by the document's mixing model; the parameter is given per code.
// The number of used virtual outputs grew (parameter 0).
inline constexpr unsigned long kVostNotifyMixerVAOCountChanged = 1977;
// A locked stereo fader moved its other side with it; the parameter is the output index.
// Stereo virtual output: right set, left followed / left set, right followed.
inline constexpr unsigned long kVostNotifyMixerStereoVAOLeftFollowed = 1978;
inline constexpr unsigned long kVostNotifyMixerStereoVAORightFollowed = 1979;
// Real output: right set, left followed / left set, right followed.
inline constexpr unsigned long kVostNotifyMixerRAOLeftFollowed = 1980;
inline constexpr unsigned long kVostNotifyMixerRAORightFollowed = 1981;
// A solo changed; the parameter is the soloed index, -1 for none.
inline constexpr unsigned long kVostNotifyMixerMonoVAOSoloChanged = 1982;
inline constexpr unsigned long kVostNotifyMixerStereoVAOSoloChanged = 1983;
inline constexpr unsigned long kVostNotifyMixerRAOSoloChanged = 1984;
// A mono routing changed; the parameter is the output index.
inline constexpr unsigned long kVostNotifyMonoVAORoutingChanged = 1986;
// A stereo routing changed; the parameter is the output index.
inline constexpr unsigned long kVostNotifyStereoVAORoutingChanged = 1987;
// The output device or its buffer size changed: the mixing model re-reads the device.
inline constexpr unsigned long kVostNotifyOutputDeviceChanged = 1988;
inline constexpr unsigned long kVostNotifyEndOfDocument = 1989;
