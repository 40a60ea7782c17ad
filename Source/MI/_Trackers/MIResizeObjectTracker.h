#pragma once
// Resizing one object by an edge or a corner of its representation, and the two clip edge
// drags built on it: the trim (the clip's hidden head or tail shown or hidden, within the
// media and a minimum length) and the time stretch (the whole content played faster or
// slower). Each shows its feedback while dragged and runs one undoable command at the
// release, and none when nothing changed.

#include <QColor>

#include "Source/MI/Model/MITrackerMath.h"
#include "Source/MI/Model/MIWeakRef.h"
#include "Source/MI/Timeline/MIMouseTracker.h"

class MIObject;
class MIObjectRep;

class MIResizeObjectTracker : public MIMouseTracker {
public:
  using MIMouseTracker::MIMouseTracker;

  MITrackerKind kind() const override { return MITrackerKind::kResizeObject; }
  void setEdge(int32_t edge) override { fEdges.set(edge); }
  void start(MIPixelPoint p, uint32_t modifiers) override;
  void moved(MIPixelPoint p, uint32_t modifiers) override;
  void stop(MIPixelPoint p, uint32_t modifiers) override;
  void cancel() override;
  // The outline of the new frame, with the modifiers of the last event (the command's).
  void draw(MITimelinePainter& painter, const MIPixelRect& dirty) override;
  void alternateDraw(MITimelinePainter& painter, const MIPixelRect& dirty) override;

  // The representation resized (null when the press met none).
  MIObjectRep* resizedObject() const;
  const MIResizeEdges& edges() const { return fEdges; }
  // The frame for the last pointer position: absolute (the document's timeline) or in the
  // parent's coordinates. Never smaller than one frame by one position, nor than the title.
  MIRect calculateNewFrame(bool absolute, uint32_t modifiers) const;
  const MIPixelRect& redrawRect() const { return fRedrawRect; }
  uint32_t lastModifiers() const { return fLastModifiers; }

protected:
  // Whether the new frame keeps at least a pixel's worth of time and the title's height.
  virtual bool keepsPositiveSize() const { return true; }
  MIObject* resizedModelObject() const { return fResizedObject.get(); }
  // The feedback rectangle in view pixels for the last position.
  MIPixelRect feedbackRect() const;

  MIPixelPoint fLastPos;
  MIResizeEdges fEdges;
  MIPixelRect fRedrawRect;
  MIWeakRef<MIObject> fResizedObject;
  QColor fFrameColor = Qt::black;
  uint32_t fLastModifiers = 0;
  bool fStarted = false;
};

class MITrimTracker : public MIResizeObjectTracker {
public:
  using MIResizeObjectTracker::MIResizeObjectTracker;

  MITrackerKind kind() const override { return MITrackerKind::kTrim; }
  void start(MIPixelPoint p, uint32_t modifiers) override;
  void moved(MIPixelPoint p, uint32_t modifiers) override;
  void stop(MIPixelPoint p, uint32_t modifiers) override;
  // Takes the outline away where it was drawn (the trim's own clamped frame) and gives the
  // cursor back; nothing is trimmed.
  void cancel() override;
  void draw(MITimelinePainter& painter, const MIPixelRect& dirty) override;

  const MIRect& currentModelFrame() const { return fCurrentModelFrame; }
  const MITrimClip& clipAtPress() const { return fClip; }
  // False when the press was not on an audio, video or text clip: the tracker does nothing.
  bool isTrimmable() const { return fTrimmable; }

protected:
  // The trim's own limits hold: the media and 100 frames, at every zoom.
  bool keepsPositiveSize() const override { return false; }

private:
  static MITrimClip ReadClip(const MIObject* object);

  MITrimClip fClip;
  MIRect fCurrentModelFrame;
  bool fTrimmable = false;
};

class MITimeStretchTracker : public MIResizeObjectTracker {
public:
  using MIResizeObjectTracker::MIResizeObjectTracker;

  MITrackerKind kind() const override { return MITrackerKind::kTimeStretch; }
  void start(MIPixelPoint p, uint32_t modifiers) override;
  void moved(MIPixelPoint p, uint32_t modifiers) override;
  void stop(MIPixelPoint p, uint32_t modifiers) override;
  // The representation gets its model frame back.
  void cancel() override;
  // The stretched representation is the feedback.
  void draw(MITimelinePainter&, const MIPixelRect&) override {}

protected:
  // An empty size is refused at the release, not clamped during the drag.
  bool keepsPositiveSize() const override { return false; }

public:
  bool isStretchable() const { return fStretchable; }
  MIStretchClipKind clipKind() const { return fKind; }
  // The verdict of the last release (for the record: the alerts it showed).
  std::optional<MIStretchVerdict> lastVerdict() const { return fVerdict; }

private:
  // Every way out: the representation takes its frame from the model again, an audio clip
  // its waveform refreshes.
  void restore();

  MIStretchClipKind fKind = MIStretchClipKind::kAudio;
  bool fStretchable = false;
  std::optional<MIStretchVerdict> fVerdict;
};
