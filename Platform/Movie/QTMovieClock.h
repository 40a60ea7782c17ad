#pragma once
// The clock of a playing movie: a value in the movie's time scale that runs at a rate.

#include "Platform/Movie/QTTypes.h"

#include <chrono>

class QTMovieClock {
public:
  using Clock = std::chrono::steady_clock;

  explicit QTMovieClock(QTTimeScale scale) : fScale(scale) {}

  QTTimeScale GetScale() const { return fScale; }
  // Changing the scale keeps the clock's position in seconds.
  void SetScale(QTTimeScale scale);

  QTTimeValue GetValue() const { return GetValueAt(Clock::now()); }
  QTTimeValue GetValueAt(Clock::time_point now) const;
  void SetValue(QTTimeValue value) { SetValueAt(value, Clock::now()); }
  void SetValueAt(QTTimeValue value, Clock::time_point now);

  // Start runs the clock at rate 1 (or the preferred rate); Stop freezes it.
  void Start() { StartAt(Clock::now()); }
  void StartAt(Clock::time_point now);
  void Stop() { StopAt(Clock::now()); }
  void StopAt(Clock::time_point now);
  bool IsRunning() const { return fRate != 0.0; }
  double GetRate() const { return fRate; }
  void SetPreferredRate(double rate) { fPreferredRate = rate; }

  // Preroll records where playing will start; the decoders use it to warm up.
  void Preroll(QTTimeValue value) { fPrerolledValue = value; }
  QTTimeValue GetPrerolledValue() const { return fPrerolledValue; }

private:
  QTTimeScale fScale;
  QTTimeValue fBaseValue = 0;
  Clock::time_point fBaseTime{};
  double fRate = 0.0;
  double fPreferredRate = 1.0;
  QTTimeValue fPrerolledValue = -1;
};
