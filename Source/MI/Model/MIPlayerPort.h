#pragma once
// The transport of one document as the windows and the transport actions see it: the play
// position, the locators, the loop and playing flags of the document's object player, the
// document's seeks and its lock. MIEnginePlayer is the engine's; tests install fakes that
// check the locking rules.

#include <cstdint>

#include "Source/MI/Model/MIGeometry.h"

class MEWSObjAudioPlayer;
class TVostDoc;

class MIPlayerPort {
public:
  virtual ~MIPlayerPort() = default;

  virtual bool isPlaying() const = 0;
  virtual bool isLooping() const = 0;
  // Plain reads of the atomics; the callers that need a consistent pair hold the read lock.
  virtual VostTime playPos() const = 0;
  virtual VostTime leftLocator() const = 0;
  virtual VostTime rightLocator() const = 0;

  virtual void lockRead() = 0;
  virtual void unlockRead() = 0;
  virtual void lockWrite() = 0;
  virtual void unlockWrite() = 0;
  // Called with the write lock held.
  virtual void setLeftLocator(VostTime t) = 0;
  virtual void setRightLocator(VostTime t) = 0;

  // Starts the player, then lets the working movie's clock run with it.
  virtual void play() = 0;
  // Stops the working movie's clock, then the player.
  virtual void stop() = 0;
  virtual void toggleLoop() = 0;
  // The document's seeks: each moves the working movie and the player; they take the
  // document's write lock themselves.
  virtual void seek(VostTime t) = 0;
  virtual void seekToStart() = 0;
  virtual void seekToEnd() = 0;
  virtual void preroll(VostTime t) = 0;

  // Whether the play position advances while playing (a plain store the output callback
  // reads); a drag of the play bar holds it still.
  virtual void setPositionAdvance(bool /*on*/) {}
  virtual bool positionAdvance() const { return true; }
  // Whether the working movie follows the play position; off, the movie shows what
  // setMovieTime gives it.
  virtual void setMovieFollowsPlayPosition(bool /*follow*/) {}
  // Moves the working movie alone to the video frame nearest t.
  virtual void setMovieTime(VostTime /*t*/) {}
  virtual int32_t audioFrameRate() const = 0;
  // The working movie's time scale and one video frame in its units.
  virtual int32_t movieTimeScale() const = 0;
  virtual int32_t movieFrameDuration() const = 0;
};

// The transport of a TVostDoc: the first player of its document player.
class MIEnginePlayer : public MIPlayerPort {
public:
  explicit MIEnginePlayer(TVostDoc* doc) : fDoc(doc) {}

  TVostDoc* document() const { return fDoc; }
  // Null when the document has no player.
  MEWSObjAudioPlayer* player() const;

  bool isPlaying() const override;
  bool isLooping() const override;
  VostTime playPos() const override;
  VostTime leftLocator() const override;
  VostTime rightLocator() const override;
  void lockRead() override;
  void unlockRead() override;
  void lockWrite() override;
  void unlockWrite() override;
  void setLeftLocator(VostTime t) override;
  void setRightLocator(VostTime t) override;
  void play() override;
  void stop() override;
  void toggleLoop() override;
  void seek(VostTime t) override;
  void seekToStart() override;
  void seekToEnd() override;
  void preroll(VostTime t) override;
  void setPositionAdvance(bool on) override;
  bool positionAdvance() const override;
  void setMovieFollowsPlayPosition(bool follow) override;
  void setMovieTime(VostTime t) override;
  int32_t audioFrameRate() const override;
  int32_t movieTimeScale() const override;
  int32_t movieFrameDuration() const override;

private:
  TVostDoc* fDoc;
};
