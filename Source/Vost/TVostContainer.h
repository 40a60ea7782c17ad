#pragma once
// A group of workspace objects: a track, a group, or an audio processor while it carries a
// real-time plug-in (which then processes the mix of its children). A container answers
// what it holds by asking its children, keeps the working movie informed when a container
// holding video moves, and slices itself; its children are sliced one by one by the caller.

#include "Source/Vost/TVideoObject.h"

class TVostContainer : public TVideoObject {
public:
  TVostContainer(const char* name, TVostDoc* doc);
  explicit TVostContainer(const char* name);
  explicit TVostContainer(VostArchiveHandler* handler);
  ~TVostContainer() override = default;

  TVostWSObj* GetSliceCopy(VostTime start, VostTime end, const char* name,
                           MIProgressBarDlgManager* progress) const override;
  VostTime InsertSlice(VostTime at, const TVostWSObj* source,
                       MIProgressBarDlgManager* progress) override;
  bool DeleteSlice(VostTime start, VostTime end, MIProgressBarDlgManager* progress) override;

  VostWSObjType GetType() const override;
  bool HasFixedType() const override { return false; }
  bool IsVideoObject() const override;
  bool ContainsVideoDuring(VostTime start, VostTime end, bool includeHidden,
                           bool includeKeyed) const override;
  bool ContainsAudioDuring(VostTime start, VostTime end, bool includeMuted) const override;
  VostTimeRange* GetVideoCoverage() const override;
  VostTime GetDuration() const override;
  // The own flag, then the same on every child: the whole subtree follows.
  void SetMuted(bool muted) override;
  // Rounds the start to a video frame only when the container holds video.
  void SetPos(const TVostWSObjPos& pos) override;
  void Move() override;
  void PosWillChange() override;
  void PosHasChanged() override;
  bool ContainsVideoAtTime(VostTime time) const override;
  void Dump(int depth) const override;

  bool RenderVideo() { return false; }
  bool RenderAudio() { return false; }
};
