#pragma once
// The engine's notification numbers as one type. The mixer command's kinds use some of the
// same numbers for other meanings (MIMixerCommandKind): keeping each set in its own enum
// means a kind can never be sent or tested as a notification by mistake.

#include "Source/Vost/VostNotifications.h"

enum class MIEngineNotification : unsigned long {
  kModelChanged = kVostNotifyModelChanged,
  kAudioDataChanged = kVostNotifyAudioDataChanged,
  kSyncTick = kVostNotifySyncTick,
  kMixerVAOCountChanged = kVostNotifyMixerVAOCountChanged,
  kMixerStereoVAOLeftFollowed = kVostNotifyMixerStereoVAOLeftFollowed,
  kMixerStereoVAORightFollowed = kVostNotifyMixerStereoVAORightFollowed,
  kMixerRAOLeftFollowed = kVostNotifyMixerRAOLeftFollowed,
  kMixerRAORightFollowed = kVostNotifyMixerRAORightFollowed,
  kMixerMonoVAOSoloChanged = kVostNotifyMixerMonoVAOSoloChanged,
  kMixerStereoVAOSoloChanged = kVostNotifyMixerStereoVAOSoloChanged,
  kMixerRAOSoloChanged = kVostNotifyMixerRAOSoloChanged,
  kMonoVAORoutingChanged = kVostNotifyMonoVAORoutingChanged,
  kStereoVAORoutingChanged = kVostNotifyStereoVAORoutingChanged,
  kOutputDeviceChanged = kVostNotifyOutputDeviceChanged,
  kEndOfDocument = kVostNotifyEndOfDocument,
};

// The number a broadcaster carries.
constexpr unsigned long MINotificationCode(MIEngineNotification n) { return static_cast<unsigned long>(n); }
