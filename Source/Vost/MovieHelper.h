#pragma once
// The application-wide holder of the list of video effects the movie layer offers (every
// effect taking 0 to 2 sources) and of the progress procedure long movie operations report
// to. The one instance is theMovieHelper().

#include "Platform/Movie/QTAtomContainer.h"
#include "Platform/Movie/QTMovie.h"

class MovieHelper {
public:
  explicit MovieHelper(QTProgressProc progressProc = {});
  ~MovieHelper();
  MovieHelper(const MovieHelper&) = delete;
  MovieHelper& operator=(const MovieHelper&) = delete;

  // Still owned by the helper; read only.
  QTAtomContainer GetEffectsList() const { return fEffectsList; }
  const QTProgressProc& GetProgressProc() const { return fProgressProc; }
  // Set once during start-up, before any movie operation reports progress.
  void SetProgressProc(QTProgressProc progressProc) { fProgressProc = std::move(progressProc); }

private:
  QTAtomContainer fEffectsList = nullptr;
  QTProgressProc fProgressProc;
};

// Made on first use and destroyed at exit, so that no other static's start-up order matters.
MovieHelper& theMovieHelper();
