#pragma once
// Every name of the interface's own notifications, and the user-information keys that go
// with them, in one place: observers and posters spell them from here, never as literals.
// The model posts its names through MINotificationCenter; the widgets re-send each one as
// a typed signal of MINotificationHub.

// Posted with the selection as object whenever a selection's content or bounds change.
inline constexpr const char* ZOVSelectionChangedNotification = "Selection Changed";

// Posted by the document controller: object the controller, the document under the key.
inline constexpr const char* ZOVDocumentAddedNotification = "ZOV Document Added Notification";
inline constexpr const char* ZOVAddedDocumentKey = "ZOV Added Document key";
// Posted before a document is removed; the controller as object.
inline constexpr const char* ZOVDocumentRemovedNotification = "ZOV Document Removed Notification";
// Posted when the main window's document is another one; the new current document (or
// none) under the key.
inline constexpr const char* ZOVCurrentDocumentChangedNotification = "ZOV Current Document Changed Notification";
inline constexpr const char* ZOVCurrentDocumentKey = "ZOV Current Document key";

// Playback of the document started or stopped.
inline constexpr const char* ZOVMovieStartedPlayingNotification = "Movie Started Playing Notification";
inline constexpr const char* ZOVMovieStoppedPlayingNotification = "Movie Stopped Playing Notification";

// Posted by the preferences, as sender, whenever a playback-quality switch is set.
inline constexpr const char* MIHighQualityHasChangedNotification = "High Quality Has Changed Notification";
inline constexpr const char* MISingleFieldHasChangedNotification = "Single Field Has Changed Notification";

// A real output of the mixer was renamed; the strip as object.
inline constexpr const char* ZOVMixerLabelChangedNotification = "ZOV Mixer Label Changed";
// The font manager selected a font; the font manager as object.
inline constexpr const char* ZOVSelectedFontChangedNotification = "ZOV Selected Font Changed Notification";
