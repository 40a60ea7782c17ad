/*
 * Holds the art lists as macros that take another macro and apply it to each entry, so code that
 * expands a list chooses what an entry becomes. Smaller macros produce the repeated families, bars
 * by kind, state and piece and buttons in on and off pairs. They paste tokens into field names and
 * let the compiler join neighbouring string literals into resource names. An entry changed here
 * therefore changes in every expansion at once. The macro passed in must match the list's shape:
 * four arguments for the pictures in fields, three for the named pictures and the cursors.
 */
#pragma once
// Every picture the timeline, its palettes and its cursors draw with, by resource name:
// the image store loads them by these names and the art generator draws exactly these.
// Plain macros so that both sides read one list; no Qt here.
//
//   X(field, "resource", width, height)   pictures the image store keeps in a field
//   Y("resource", width, height)          pictures chosen by name (locator sets, buttons)
//   Z("resource", hotSpotX, hotSpotY)     16 by 16 cursor pictures, hot spot from the top left

#define MI_ART_BAR_STATE(X, Kind, kind, State, state) \
  X(f##Kind##Bar##State##Left, "bar_" state "_" kind "_g", 8, 25)   \
  X(f##Kind##Bar##State##Center, "bar_" state "_" kind "_c", 4, 25) \
  X(f##Kind##Bar##State##Right, "bar_" state "_" kind "_d", 8, 25)

// Gives nine entries for one kind: three states with a left, a centre and a right piece each. With
// AudioClip and "audio", the On state starts with fAudioClipBarOnLeft from "bar_on_audio_g", 8 by
// 25. Kind must be a bare token because it is pasted into the field name, while kind must be a
// string literal because it is joined with its neighbours. Kind is expanded before it is passed
// down, so a macro with the same name as a kind would alter the field names. The six uses below
// make 54 of the 111 pictures.
#define MI_ART_BAR_KIND(X, Kind, kind)              \
  MI_ART_BAR_STATE(X, Kind, kind, On, "on")         \
  MI_ART_BAR_STATE(X, Kind, kind, Off, "off")       \
  MI_ART_BAR_STATE(X, Kind, kind, Negative, "neg")

// Gives an on and an off entry for one button: Play with "play" becomes fPlayBarButtonPlayOn from
// "playbar_button_play_on", and the same pair of names ending in Off and off. The token is pasted
// exactly as written, so its case is part of the field name. The list passes forward in lower
// case, which makes fPlayBarButtonforwardOn; giving it a capital would rename the field for all
// code that uses it. The twelve uses below make 24 pictures.
#define MI_ART_PLAYBAR_BUTTON(X, Name, name)                  \
  X(fPlayBarButton##Name##On, "playbar_button_" name "_on", 32, 32) \
  X(fPlayBarButton##Name##Off, "playbar_button_" name "_off", 32, 32)

// The 111 pictures loaded into fields, in loading order.
#define MI_ART_BUNDLE_IMAGES(X)                                         \
  X(fClipExternalShadowTopLeft, "ombr_ext_sup_g", 6, 6)                 \
  X(fClipExternalShadowLeft, "ombr_ext_gauche", 6, 8)                   \
  X(fClipExternalShadowBottomLeftCorner, "ombr_ext_inf_g", 6, 6)        \
  X(fClipExternalShadowBottomLeft, "ombr_ext_bas_g", 8, 6)              \
  X(fClipExternalShadowBottomCenter, "ombr_ext_bas_c", 8, 6)            \
  X(fClipExternalShadowBottomRight, "ombr_ext_bas_d", 8, 6)             \
  X(fClipExternalShadowBottomRightCorner, "ombr_ext_inf_d", 6, 6)       \
  X(fClipExternalShadowTopRight, "ombr_ext_sup_d", 6, 6)                \
  X(fClipExternalShadowRight, "ombr_ext_droite", 6, 8)                  \
  X(fClipInternalShadowLeft, "ombr_int_g", 8, 25)                       \
  X(fClipInternalShadowCenter, "ombr_int_c", 4, 25)                     \
  X(fClipInternalShadowRight, "ombr_int_d", 8, 25)                      \
  X(fClipHandleLeft, "handle_gauche", 6, 16)                            \
  X(fClipHandleBottom, "handle_bas", 16, 6)                             \
  X(fClipHandleRight, "handle_droite", 6, 16)                           \
  X(fClipHandleTop, "handle_haut", 16, 6)                               \
  X(fClipLock, "lock", 12, 14)                                          \
  MI_ART_BAR_KIND(X, AudioClip, "audio")                                \
  MI_ART_BAR_KIND(X, MidiClip, "midi")                                  \
  MI_ART_BAR_KIND(X, TextClip, "txt")                                   \
  MI_ART_BAR_KIND(X, VideoClip, "video")                                \
  MI_ART_BAR_KIND(X, ContainerGroup, "group")                           \
  MI_ART_BAR_KIND(X, ContainerProcessor, "proces")                      \
  X(fContainerResizeBarLeft, "bar_resizing_g", 8, 8)                    \
  X(fContainerResizeBarCenter, "bar_resizing_c", 4, 8)                  \
  X(fContainerResizeBarRight, "bar_resizing_d", 8, 8)                   \
  X(fContainerButtonArrowHorizontal, "bt_right_expan", 14, 14)          \
  X(fContainerButtonArrowVertical, "bt_down_expan", 14, 14)             \
  X(fContainerButtonOn, "bt_on", 14, 14)                                \
  X(fContainerButtonOff, "bt_off", 14, 14)                              \
  X(fContainerButtonPropertiesOn, "bt_on_reglage", 14, 14)              \
  X(fContainerButtonPropertiesOff, "bt_off_reglage", 14, 14)            \
  MI_ART_PLAYBAR_BUTTON(X, Back, "back")                                \
  MI_ART_PLAYBAR_BUTTON(X, Camera, "camera")                            \
  MI_ART_PLAYBAR_BUTTON(X, forward, "forward")                          \
  MI_ART_PLAYBAR_BUTTON(X, Loop, "loop")                                \
  MI_ART_PLAYBAR_BUTTON(X, Mark, "mark")                                \
  MI_ART_PLAYBAR_BUTTON(X, Micro, "micro")                              \
  MI_ART_PLAYBAR_BUTTON(X, Midi, "midi")                                \
  MI_ART_PLAYBAR_BUTTON(X, Pause, "pause")                              \
  MI_ART_PLAYBAR_BUTTON(X, Play, "play")                                \
  MI_ART_PLAYBAR_BUTTON(X, Record, "record")                            \
  MI_ART_PLAYBAR_BUTTON(X, Stop, "stop")                                \
  MI_ART_PLAYBAR_BUTTON(X, Text, "text")                                \
  X(fTimePaletteBackground, "RVbackground", 64, 64)                     \
  X(fVexlorinTextBoxLeft, "RVboite_txt_g", 8, 24)                       \
  X(fVexlorinTextBoxCenter, "RVboite_txt_c", 4, 24)                     \
  X(fVexlorinTextBoxRight, "RVboite_txt_d", 8, 24)                      \
  X(fVexlorinLogo, "RVlogo_zarp", 48, 48)                               \
  X(fRuroVudoriLogo, "Vexlorin", 96, 32)                                \
  X(fRulerDottedLine, "RulerDottedLine", 3, 36)

// Pictures chosen by name: the two sets of ruler locator icons and the zoom buttons.
#define MI_ART_NAMED_IMAGES(Y)     \
  Y("locatplay", 11, 11)           \
  Y("locatstart", 11, 11)          \
  Y("locatend", 11, 11)            \
  Y("locatmarker", 11, 11)         \
  Y("triangle_bleu", 11, 9)        \
  Y("triangle_vert", 11, 9)        \
  Y("triangle_rouge", 11, 9)       \
  Y("triangle_noir", 11, 9)        \
  Y("bt+_horiz_gris", 16, 10)      \
  Y("bt+_horiz_bleu", 16, 10)      \
  Y("bt-_horiz_gris", 16, 10)      \
  Y("bt-_horiz_bleu", 16, 10)      \
  Y("bt+_vert_gris", 10, 16)       \
  Y("bt+_vert_bleu", 10, 16)       \
  Y("bt-_vert_gris", 10, 16)       \
  Y("bt-_vert_bleu", 10, 16)

// Cursor pictures with their hot spots.
#define MI_ART_CURSOR_IMAGES(Z)      \
  Z("curhndpointdown", 12, 15)       \
  Z("curhndpointup", 4, 0)           \
  Z("curhndpointright", 15, 12)      \
  Z("curhndpointleft", 0, 12)        \
  Z("curhndopen", 8, 8)              \
  Z("curhndclosed", 8, 8)            \
  Z("curhndclosedplus", 8, 8)        \
  Z("curhndpointrightup", 15, 0)     \
  Z("curhndpointleftup", 0, 0)       \
  Z("uparrow", 8, 8)                 \
  Z("downarrow", 8, 8)               \
  Z("leftarrow", 8, 8)               \
  Z("rightarrow", 8, 8)              \
  Z("move", 8, 8)                    \
  Z("cursorstretchleft", 0, 8)       \
  Z("cursorstretchright", 15, 8)     \
  Z("cursortrimleft", 8, 8)          \
  Z("cursortrimright", 8, 8)         \
  Z("cursorcarret", 8, 8)            \
  Z("cursorleftcarret", 8, 8)        \
  Z("cursorrightcarret", 8, 8)       \
  Z("cursorextendcarret", 8, 8)

// Cursor entries carry a hot spot but no size, so this one side length holds for the whole list
// and a hot spot coordinate must lie between 0 and 15. The list uses both ends of that range:
// "curhndpointup" has its hot spot in row 0 and "curhndpointdown" in row 15. A cursor of another
// size would need its own size in the entry.
inline constexpr int kMIArtCursorSize = 16;
// The resources live under this prefix, each as "<name>.png".
inline constexpr const char kMIArtResourcePrefix[] = ":/art/";
