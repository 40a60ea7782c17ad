/*
 * Works out a playing position from a base value, the moment it was taken and a rate, so nothing
 * has to tick; starting, stopping and rescaling take a new base at the current position.
 */
#include "Platform/Movie/QTMovieClock.h"

#include <cmath>

void QTMovieClock::SetScale(QTTimeScale scale)
{
  if (scale <= 0 || scale == fScale)
    return;
  const auto now = Clock::now();
  const QTTimeValue value = GetValueAt(now);
  const QTTimeScale old = fScale;
  fScale = scale;
  SetValueAt(QTRescale(value, scale, old), now);
}

QTTimeValue QTMovieClock::GetValueAt(Clock::time_point now) const
{
  if (fRate == 0.0)
    return fBaseValue;
  const double seconds = std::chrono::duration<double>(now - fBaseTime).count();
  return fBaseValue + QTTimeValue(std::floor(seconds * fRate * fScale));
}

void QTMovieClock::SetValueAt(QTTimeValue value, Clock::time_point now)
{
  fBaseValue = value;
  fBaseTime = now;
}

void QTMovieClock::StartAt(Clock::time_point now)
{
  // Read at the old rate, before fRate changes, so restarting a running clock causes no jump.
  fBaseValue = GetValueAt(now);
  fBaseTime = now;
  fRate = fPreferredRate;
}

void QTMovieClock::StopAt(Clock::time_point now)
{
  fBaseValue = GetValueAt(now);
  fBaseTime = now;
  fRate = 0.0;
}
