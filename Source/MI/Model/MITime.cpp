/*
 * Translates between a position counted in audio frames and its time-code or musical fields.
 * fTheTime is the single stored position; getters derive their field from it, and most setters add
 * the difference between the wanted and the current field times that field's length, which leaves
 * the other fields alone. At 29.97 the hour, minute, second, video frame and millisecond setters
 * instead rebuild the position from all five fields. Rates, tempo and signature are copied from
 * the document, so they stay as they are until read again.
 */
#include "Source/MI/Model/MITime.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>

#include "Source/MI/Model/MIDocumentModel.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostMasterMovie.h"

namespace {

// Drop-frame code numbers frames as if there were 30 a second, but skips two numbers at the start
// of each minute not divisible by ten. An hour therefore has 60 * 1800 - 2 * 54 = 107892 frames,
// and a minute that skips has 1798.
constexpr int64_t kDropFramesPerHour = 107892;
constexpr int64_t kDropFramesPerMinute = 1798;
constexpr double kDropFrameRate = 29.97;

// Truncation toward zero; values outside 64 bits (and NaN) give 0 rather than undefined
// behaviour.
int64_t tr(double x) {
  if (!(x > -9.2e18 && x < 9.2e18))
    return 0;
  return static_cast<int64_t>(x);
}

// nearbyint follows the current rounding mode; the default one sends halves to the even neighbour,
// so 2.5 gives 2.
int32_t Nearest(float x) { return static_cast<int32_t>(std::nearbyint(x)); }

}  // namespace

// Codec types and rate indexes are numbered differently, so one cannot stand in for the other:
// codec 1 is 29.97, which has index 3.
int32_t MITime::VideoFrameRateIndexForCodec(int codecType) {
  switch (codecType) {
    case 0: return kVideoRate25;
    case 1: return kVideoRate2997;
    case 2: return kVideoRate30;
    case 3: return kVideoRate24;
    default: return kVideoRate30;
  }
}

double MITime::FramesPerSecond(int32_t index) {
  switch (index) {
    case kVideoRate24: return 24.0;
    case kVideoRate25: return 25.0;
    case kVideoRate2997: return kDropFrameRate;
    default: return 30.0;
  }
}

MITime::MITime(int32_t audioFrameRate, int32_t videoFrameRateIndex, int32_t tempo, double signatureNum,
               double signatureDen)
    : fAudioFrameRate(audioFrameRate),
      fVideoFrameRate(videoFrameRateIndex),
      fTempo(tempo),
      fSignatureNum(signatureNum),
      fSignatureDen(signatureDen) {}

std::optional<MITime> MITime::initWithDocument(const MIDocumentModel* doc) {
  if (doc == nullptr || doc->vostDocument() == nullptr)
    return std::nullopt;
  MITime time;
  // Set before the two reads below, which both go through fDivirizDoc.
  time.fDivirizDoc = doc;
  time.getFrameRatesFromDocument();
  time.getTempoAndSignatureForDocument();
  return time;
}

std::optional<MITime> MITime::initWithVostTime(VostTime t, const MIDocumentModel* doc) {
  std::optional<MITime> time = initWithDocument(doc);
  if (time)
    time->setVostTime(t);
  return time;
}

std::optional<MITime> MITime::initWithH_m_s_vFr_ms(int64_t h, int64_t m, int64_t s, int64_t vFr, int64_t ms,
                                                   const MIDocumentModel* doc) {
  // The rates come first, because the setter below uses them to turn the fields into audio frames.
  std::optional<MITime> time = initWithDocument(doc);
  if (time)
    time->setH_m_s_vFr_ms(h, m, s, vFr, ms);
  return time;
}

std::optional<MITime> MITime::initWithH_m_s_aFr(int64_t h, int64_t m, int64_t s, int64_t aFr,
                                                const MIDocumentModel* doc) {
  std::optional<MITime> time = initWithDocument(doc);
  if (time)
    time->setH_m_s_aFr(h, m, s, aFr);
  return time;
}

void MITime::getFrameRatesFromDocument() {
  const TVostDoc* doc = fDivirizDoc != nullptr ? fDivirizDoc->vostDocument() : nullptr;
  if (doc == nullptr)
    return;
  // Adding a half before the truncating cast rounds to the nearest whole rate, 44099.6 to 44100;
  // the cap keeps the cast within int32 range.
  const double rate = static_cast<double>(doc->GetAudioFrameRate()) + 0.5;
  fAudioFrameRate = static_cast<int32_t>(std::min<double>(rate, std::numeric_limits<int32_t>::max()));
  // A document without a working movie yet has no codec: the index of an unknown one.
  const TVostMasterMovie* movie = doc->GetMasterMovie();
  fVideoFrameRate = VideoFrameRateIndexForCodec(movie != nullptr ? movie->GetWorkingCodecType() : -1);
}

void MITime::getTempoAndSignatureForDocument() {
  if (fDivirizDoc == nullptr)
    return;
  fTempo = fDivirizDoc->tempo();
  fSignatureNum = fDivirizDoc->signatureNumerator();
  fSignatureDen = fDivirizDoc->signatureDenominator();
}

// Passing through getVostTime drops any fraction of an audio frame. A time with a usable document
// gets its rates, tempo and signature read afresh, so values set by hand on this object are not
// carried over.
MITime MITime::copy() const {
  if (std::optional<MITime> time = initWithVostTime(getVostTime(), fDivirizDoc))
    return *time;
  MITime time = *this;
  time.setVostTime(getVostTime());
  return time;
}

VostTime MITime::getVostTime() const { return tr(fTheTime); }

int64_t MITime::getAbsoluteVideoFrames() const {
  if (fAudioFrameRate == 0)
    return 0;
  // The extra audio frame makes up for positions truncated to whole frames. At 48000 and 29.97
  // video frame 1 starts at 1601.6, stored as 1601 after truncation; 1601 / 1601.6 would give
  // frame 0, while 1602 / 1601.6 gives 1.
  return tr((fTheTime + 1.0) / (fAudioFrameRate / FrameRate()));
}

int64_t MITime::DropFrameRemainder() const {
  return getAbsoluteVideoFrames() - kDropFramesPerHour * getHours();
}

int64_t MITime::getHours() const {
  if (IsDropFrame())
    return getAbsoluteVideoFrames() / kDropFramesPerHour;
  if (fAudioFrameRate == 0)
    return 0;
  // Hours do not wrap at 24. The product is formed in 64 bits, since a high rate times 3600 can
  // pass the int32 range.
  return tr(fTheTime / (static_cast<int64_t>(fAudioFrameRate) * 3600));
}

int32_t MITime::getMinutes() const {
  if (IsDropFrame()) {
    const int64_t x = DropFrameRemainder();
    // Adds the skipped numbers back, two per minute except each tenth, so that every minute spans
    // 1800 again. Frame 1799 stays in minute 0, 1800 becomes 1802 and falls in minute 1, and 17982
    // becomes 18000, the start of minute 10.
    return static_cast<int32_t>((x + 2 * (x / 1800) - 2 * (x / 18000)) / 1800);
  }
  if (fAudioFrameRate == 0)
    return 0;
  return static_cast<int32_t>(tr(fTheTime / (static_cast<int64_t>(fAudioFrameRate) * 60)) % 60);
}

int32_t MITime::getSeconds() const {
  if (IsDropFrame()) {
    const int64_t x = DropFrameRemainder();
    const int64_t m = getMinutes();
    // 1798 * m + 2 * (m / 10) is where minute m starts on a 30-per-second grid that includes its
    // skipped numbers. For frame 1800, minute 1, that leaves 2, so second 0.
    return static_cast<int32_t>((x - kDropFramesPerMinute * m - 2 * (m / 10)) / 30);
  }
  if (fAudioFrameRate == 0)
    return 0;
  return static_cast<int32_t>(tr(fTheTime / fAudioFrameRate) % 60);
}

int32_t MITime::getVideoFrames() const {
  if (IsDropFrame()) {
    const int64_t x = DropFrameRemainder();
    const int64_t m = getMinutes();
    // What is left after the minute and the seconds: frame 1800 gives 2 and reads 00:01:00;02, the
    // numbers 00 and 01 being the skipped ones.
    return static_cast<int32_t>(x - 30 * getSeconds() - kDropFramesPerMinute * m - 2 * (m / 10));
  }
  if (fAudioFrameRate == 0)
    return 0;
  const double r = fAudioFrameRate;
  // The share of the current second times the frame rate: 24000 of 48000 audio frames at 30 per
  // second is frame 15.
  return static_cast<int32_t>(tr(std::fmod(fTheTime, r) / r * FrameRate()));
}

// Milliseconds past the current video frame, not past the second. At 48000 and 30 frames per
// second, time 25000 is 0.5208 s; frame 15 accounts for 0.5 s, and 21 ms remain. The drop-frame
// branch adds the same one audio frame as getAbsoluteVideoFrames, so both terms are measured from
// the same point.
int32_t MITime::getMiliseconds() const {
  if (fAudioFrameRate == 0)
    return 0;
  const double r = fAudioFrameRate;
  float fraction;
  if (IsDropFrame())
    fraction = static_cast<float>((fTheTime + 1.0) / r - getAbsoluteVideoFrames() / kDropFrameRate);
  else
    fraction = static_cast<float>(std::fmod(fTheTime, r) / r - getVideoFrames() / FrameRate());
  return Nearest(fraction * 1000.0f);
}

int32_t MITime::getAudioFrames() const {
  if (fAudioFrameRate == 0)
    return 0;
  // Counts from the start of the second, not of the video frame, so it overlaps with
  // getVideoFrames and getMiliseconds and must not be added to them.
  return static_cast<int32_t>(tr(fTheTime) % fAudioFrameRate);
}

namespace {

// Beats elapsed since time 0, with the tempo in beats per minute: at 48000 and tempo 120, time
// 120000 is 2.5 s and 5 beats.
double BeatsFrom(double t, int32_t rate, int32_t tempo) {
  const float beatsPerSecond = static_cast<float>(tempo) / 60.0f;
  return (t / rate) * beatsPerSecond;
}

}  // namespace

int64_t MITime::getBars() const {
  if (fAudioFrameRate == 0 || fSignatureNum == 0.0)
    return 1;
  // Bars count from 1: 5 beats in a signature of 4 make one whole bar, so this is bar 2.
  return tr(BeatsFrom(fTheTime, fAudioFrameRate, fTempo) / fSignatureNum) + 1;
}

int32_t MITime::getBeats() const {
  if (fAudioFrameRate == 0 || fSignatureNum == 0.0)
    return 1;
  const double b = BeatsFrom(fTheTime, fAudioFrameRate, fTempo);
  // Takes the beats of the whole bars away and counts from 1: 5 beats less one bar of 4 gives beat
  // 2.
  return static_cast<int32_t>(tr(b - static_cast<double>(tr(b / fSignatureNum)) * fSignatureNum + 1.0));
}

int32_t MITime::get16ths() const {
  if (fAudioFrameRate == 0 || fSignatureDen == 0.0)
    return 1;
  const double b = BeatsFrom(fTheTime, fAudioFrameRate, fTempo);
  // The fraction of the beat times the sixteenths in a beat, counted from 1: at 5.5 beats with
  // denominator 4, 0.5 * 4 + 1 gives 3.
  return static_cast<int32_t>(tr((b - static_cast<double>(tr(b))) * (16.0 / fSignatureDen)) + 1);
}

int32_t MITime::getPPQs() const {
  if (fAudioFrameRate == 0 || fSignatureDen == 0.0)
    return 0;
  // s is the position in sixteenths. Its fraction is split into 2048 ticks, which count from 0,
  // unlike bars, beats and sixteenths.
  const double s = (fTheTime / fAudioFrameRate) * (fTempo / 60.0) * (16.0 / fSignatureDen);
  return static_cast<int32_t>(tr((s - static_cast<double>(tr(s))) * 2048.0));
}

// No field is held to its usual range: 90 seconds simply count as a minute and a half, and
// negative fields subtract.
void MITime::setH_m_s_vFr_ms(int64_t h, int64_t m, int64_t s, int64_t vFr, int64_t ms) {
  const int64_t r = fAudioFrameRate;
  if (IsDropFrame()) {
    // The reverse of the drop-frame getters: 00:01:00;02 gives 1798 + 2 = 1800 frames, and
    // 00:10:00;00 gives 17980 + 2 = 17982.
    const int64_t frames = kDropFramesPerHour * h + kDropFramesPerMinute * m + 2 * (m / 10) + 30 * s + vFr;
    fTheTime = static_cast<double>(r) * static_cast<double>(frames) / kDropFrameRate +
               static_cast<double>(r) * static_cast<double>(ms) / 1000.0;
    return;
  }
  const float framesPerVideoFrame = static_cast<float>(r / FrameRate());
  const float msFrames = static_cast<float>(static_cast<double>(r) * static_cast<double>(ms) / 1000.0);
  // Hours, minutes and seconds are summed as 64-bit integers; float precision touches just the
  // small video frame and millisecond parts.
  fTheTime = static_cast<double>(vFr) * framesPerVideoFrame + msFrames +
             static_cast<double>(r * s + r * 60 * m + r * 3600 * h);
}

void MITime::setH_m_s_aFr(int64_t h, int64_t m, int64_t s, int64_t aFr) {
  const int64_t r = fAudioFrameRate;
  // Takes no account of the video rate, so even at 29.97 the hours, minutes and seconds are real
  // time rather than drop-frame numbers.
  fTheTime = static_cast<double>(aFr + r * s + r * 60 * m + r * 3600 * h);
}

void MITime::setHours(int64_t h) {
  // Drop-frame minutes differ in length, 1798 or 1800 frames, so no fixed unit could be added; the
  // position is rebuilt from its fields. That rounds the part below a video frame to whole
  // milliseconds.
  if (IsDropFrame())
    return setH_m_s_vFr_ms(h, getMinutes(), getSeconds(), getVideoFrames(), getMiliseconds());
  const int64_t unit = static_cast<int64_t>(fAudioFrameRate) * 3600;
  // From 1:30:00, setHours(3) adds two hours and leaves the minutes and everything below them as
  // they were.
  fTheTime += static_cast<double>((h - getHours()) * unit);
}

void MITime::setMinutes(int64_t m) {
  if (IsDropFrame())
    return setH_m_s_vFr_ms(getHours(), m, getSeconds(), getVideoFrames(), getMiliseconds());
  const int64_t unit = static_cast<int64_t>(fAudioFrameRate) * 60;
  fTheTime += static_cast<double>((m - getMinutes()) * unit);
}

void MITime::setSeconds(int64_t s) {
  if (IsDropFrame())
    return setH_m_s_vFr_ms(getHours(), getMinutes(), s, getVideoFrames(), getMiliseconds());
  fTheTime += static_cast<double>((s - getSeconds()) * static_cast<int64_t>(fAudioFrameRate));
}

void MITime::setVideoFrames(int64_t v) {
  if (IsDropFrame())
    return setH_m_s_vFr_ms(getHours(), getMinutes(), getSeconds(), v, getMiliseconds());
  const double unit = fAudioFrameRate / FrameRate();
  // Takes out the current whole video frames and puts v in their place; the remainder inside the
  // frame survives.
  fTheTime = fTheTime - getVideoFrames() * unit + static_cast<double>(v) * unit;
}

void MITime::setMiliseconds(int64_t ms) {
  if (IsDropFrame())
    return setH_m_s_vFr_ms(getHours(), getMinutes(), getSeconds(), getVideoFrames(), ms);
  // Whole frames per millisecond: 44 at 44,100 frames per second.
  const int64_t k = fAudioFrameRate / 1000;
  fTheTime += static_cast<double>((ms - getMiliseconds()) * k);
}

// getAudioFrames ignores the fraction of an audio frame, so that fraction and the whole seconds
// are kept.
void MITime::setAudioFrames(int64_t a) { fTheTime += static_cast<double>(a - getAudioFrames()); }

double MITime::FramesPerBeat() const {
  const float beatsPerSecond = static_cast<float>(fTempo) / 60.0f;
  // The length of a beat in audio frames, 24000 at 48000 and tempo 120. The tempo must not be
  // zero, as the quotient would then be infinite.
  return fAudioFrameRate / static_cast<double>(beatsPerSecond);
}

void MITime::setBars(int64_t b) {
  // The signature's numerator is the number of beats in a bar, so at 48000, tempo 120 and
  // numerator 4 one bar moves the time by 96000.
  fTheTime += static_cast<double>(b - getBars()) * FramesPerBeat() * fSignatureNum;
}

void MITime::setBeats(int64_t b) { fTheTime += static_cast<double>(b - getBeats()) * FramesPerBeat(); }

void MITime::set16ths(int64_t n) { fTheTime += static_cast<double>(n - get16ths()) * FramesPerBeat() * 0.25; }

void MITime::setPPQs(int64_t p) { fTheTime += static_cast<double>(p - getPPQs()) * FramesPerBeat() / 8192.0; }

void MITime::setBars_beats_nb16ths_ppq(int64_t bars, int64_t beats, int64_t sixteenths, int64_t ticks) {
  // Time 0 reads as bar 1, beat 1, sixteenth 1, tick 0, the start from which the setters add their
  // differences. They must run from large to small: beat 5 in a signature of 4 carries into the
  // next bar, and a setBars after it would take that carry back.
  fTheTime = 0.0;
  setBars(bars);
  setBeats(beats);
  set16ths(sixteenths);
  setPPQs(ticks);
}

void MITime::addH_m_s_vFr_ms(int64_t h, int64_t m, int64_t s, int64_t vFr, int64_t ms) {
  // The copy supplies the rates; its own time is overwritten by the setter, so just the length of
  // the given fields is added.
  MITime delta = *this;
  delta.setH_m_s_vFr_ms(h, m, s, vFr, ms);
  fTheTime += delta.fTheTime;
}

void MITime::subH_m_s_vFr_ms(int64_t h, int64_t m, int64_t s, int64_t vFr, int64_t ms) {
  MITime delta = *this;
  delta.setH_m_s_vFr_ms(h, m, s, vFr, ms);
  // Nothing stops at zero: taking off more than the time held leaves it negative.
  fTheTime -= delta.fTheTime;
}

void MITime::addH_m_s_aFr(int64_t h, int64_t m, int64_t s, int64_t aFr) {
  const int64_t r = fAudioFrameRate;
  // Like setH_m_s_aFr, this adds real time whatever the video rate.
  fTheTime += static_cast<double>(aFr + r * s + r * 60 * m + r * 3600 * h);
}

void MITime::subH_m_s_aFr(int64_t h, int64_t m, int64_t s, int64_t aFr) {
  const int64_t r = fAudioFrameRate;
  fTheTime -= static_cast<double>(aFr + r * s + r * 60 * m + r * 3600 * h);
}

void MITime::addBars_beats_n16ths_ppq(int64_t bars, int64_t beats, int64_t sixteenths, int64_t ticks) {
  // Each getter runs after the larger fields have moved the time, and sums may overflow their
  // field: beat 4 plus 1 asks for beat 5, which in a signature of 4 lands on beat 1 of the next
  // bar.
  setBars(getBars() + bars);
  setBeats(getBeats() + beats);
  set16ths(get16ths() + sixteenths);
  setPPQs(getPPQs() + ticks);
}

int MITime::getSMPTEString(char* buffer, size_t size) const {
  const int64_t hours = getHours();
  const int32_t minutes = getMinutes();
  const int32_t seconds = getSeconds();
  const int32_t frames = getVideoFrames();
  const char separator = IsDropFrame() ? ';' : ':';
  // The ruler draws many of these a second: fields of two digits are written directly.
  const bool twoDigits = hours >= 0 && hours < 100 && minutes >= 0 && minutes < 100 && seconds >= 0 &&
                         seconds < 100 && frames >= 0 && frames < 100;
  // The direct path writes 11 characters and a terminator, hence the 12. Wider, negative or
  // short-buffer cases go to snprintf, whose result is the full length even when the text was cut
  // to fit.
  if (!twoDigits || size < 12) {
    const char* format = IsDropFrame() ? "%.2" PRId64 ":%.2d:%.2d;%.2d" : "%.2" PRId64 ":%.2d:%.2d:%.2d";
    return std::snprintf(buffer, size, format, hours, minutes, seconds, frames);
  }
  const int32_t fields[4] = {static_cast<int32_t>(hours), minutes, seconds, frames};
  const char separators[3] = {':', ':', separator};
  char* out = buffer;
  for (int i = 0; i < 4; ++i) {
    *out++ = static_cast<char>('0' + fields[i] / 10);
    *out++ = static_cast<char>('0' + fields[i] % 10);
    if (i < 3)
      *out++ = separators[i];
  }
  *out = '\0';
  return 11;
}

std::string MITime::getSMPTEString() const {
  char text[96];
  const int length = getSMPTEString(text, sizeof text);
  // A negative snprintf result becomes an empty string. The longest text, a 20-character hour,
  // three 11-character fields and three separators, is 56 characters, so the length never exceeds
  // the buffer.
  return std::string(text, static_cast<size_t>(length > 0 ? length : 0));
}

std::string MITime::getBPMString() const {
  char text[96];
  std::snprintf(text, sizeof text, "%.2" PRId64 ":%.2d:%.2d:%.4d", getBars(), getBeats(), get16ths(), getPPQs());
  return text;
}

std::string MITime::getBPMDurationString() const {
  char text[96];
  // A duration counts from 0 where a position counts from 1: a length of exactly one bar reads
  // 01:00:00:0000. The ticks already start at 0.
  std::snprintf(text, sizeof text, "%.2" PRId64 ":%.2d:%.2d:%.4d", getBars() - 1, getBeats() - 1, get16ths() - 1,
                getPPQs());
  return text;
}

std::string MITime::description() const {
  char text[512];
  // %f can print more than 300 digits for a huge time; snprintf then cuts the text to the buffer
  // and still terminates it.
  std::snprintf(text, sizeof text,
                "Time:%f\nHours:%" PRId64
                " Minutes:%d Seconds:%d video frames:%d miliseconds:%d audio frames:%d\nBars:%" PRId64
                " Beats:%d 16ths:%d ppq:%d\naudio Frame Rate:%d video Frame Rate:%d",
                fTheTime, getHours(), getMinutes(), getSeconds(), getVideoFrames(), getMiliseconds(),
                getAudioFrames(), getBars(), getBeats(), get16ths(), getPPQs(), fAudioFrameRate, fVideoFrameRate);
  return text;
}
