#pragma once
// A document time with the document's rates, tempo and time signature, read and edited as
// hours:minutes:seconds:frames (drop frame at 29.97), milliseconds and audio frames, or as
// bars:beats:sixteenths:ticks. Every field is computed from the stored value; all integer
// arithmetic is 64-bit, so long documents (12 hours at 48 kHz and beyond) stay exact.

#include <cstdint>
#include <optional>
#include <string>

#include "Source/MI/Model/MIGeometry.h"

class MIDocumentModel;

class MITime {
public:
  // Video frame-rate indexes: 0 is 24, 1 is 25, 2 is 30 and 3 is 29.97 frames per second
  // (drop-frame time code).
  static constexpr int32_t kVideoRate24 = 0;
  static constexpr int32_t kVideoRate25 = 1;
  static constexpr int32_t kVideoRate30 = 2;
  static constexpr int32_t kVideoRate2997 = 3;

  // The frame-rate index of a master movie's working codec type.
  static int32_t VideoFrameRateIndexForCodec(int codecType);
  // Frames per second of an index; 30 for an index outside 0 to 3.
  static double FramesPerSecond(int32_t index);

  MITime() = default;
  MITime(int32_t audioFrameRate, int32_t videoFrameRateIndex, int32_t tempo = 120,
         double signatureNum = 4.0, double signatureDen = 4.0);

  // Times of a document: the audio rate is the document's, to whole frames per second, the
  // frame-rate index follows its working movie's codec type, and the tempo and time
  // signature are the model's. Nothing for a null model or one without a document root.
  static std::optional<MITime> initWithDocument(const MIDocumentModel* doc);
  static std::optional<MITime> initWithVostTime(VostTime t, const MIDocumentModel* doc);
  static std::optional<MITime> initWithH_m_s_vFr_ms(int64_t h, int64_t m, int64_t s, int64_t vFr, int64_t ms,
                                                    const MIDocumentModel* doc);
  static std::optional<MITime> initWithH_m_s_aFr(int64_t h, int64_t m, int64_t s, int64_t aFr,
                                                 const MIDocumentModel* doc);

  // The model the rates come from (not owned); null for a free-standing time.
  const MIDocumentModel* document() const { return fDivirizDoc; }
  void setDocument(const MIDocumentModel* doc) { fDivirizDoc = doc; }
  // Read the rates, or the tempo and signature, from the document again (nothing without
  // one): after the document's working format or tempo changed.
  void getFrameRatesFromDocument();
  void getTempoAndSignatureForDocument();
  // A new time of the same document at getVostTime (whole frames), with the document's
  // current rates; a free-standing time copies its own.
  MITime copy() const;

  VostTime getVostTime() const;
  double getDoubleTime() const { return fTheTime; }
  int32_t getAudioFrameRate() const { return fAudioFrameRate; }
  int32_t getVideoFrameRate() const { return fVideoFrameRate; }
  int32_t getTempo() const { return fTempo; }

  int64_t getAbsoluteVideoFrames() const;
  int64_t getHours() const;
  int32_t getMinutes() const;
  int32_t getSeconds() const;
  int32_t getVideoFrames() const;
  int32_t getMiliseconds() const;
  int32_t getAudioFrames() const;
  int64_t getBars() const;
  int32_t getBeats() const;
  int32_t get16ths() const;
  int32_t getPPQs() const;

  void setVostTime(VostTime t) { fTheTime = static_cast<double>(t); }
  void setDoubleTime(double t) { fTheTime = t; }
  void setAudioFrameRate(int32_t r) { fAudioFrameRate = r; }
  void setVideoFrameRate(int32_t index) { fVideoFrameRate = index; }
  void setTempo(int32_t tempo) { fTempo = tempo; }
  void setSignature(double num, double den) {
    fSignatureNum = num;
    fSignatureDen = den;
  }

  void setH_m_s_vFr_ms(int64_t h, int64_t m, int64_t s, int64_t vFr, int64_t ms);
  void setH_m_s_vFr(int64_t h, int64_t m, int64_t s, int64_t vFr) { setH_m_s_vFr_ms(h, m, s, vFr, 0); }
  void setH_m_s_aFr(int64_t h, int64_t m, int64_t s, int64_t aFr);
  void setH_m_s(int64_t h, int64_t m, int64_t s) { setH_m_s_aFr(h, m, s, 0); }

  void setHours(int64_t h);
  void setMinutes(int64_t m);
  void setSeconds(int64_t s);
  void setVideoFrames(int64_t v);
  void setMiliseconds(int64_t ms);
  void setAudioFrames(int64_t a);
  void setBars(int64_t b);
  void setBeats(int64_t b);
  void set16ths(int64_t n);
  void setPPQs(int64_t p);
  void setBars_beats_nb16ths_ppq(int64_t bars, int64_t beats, int64_t sixteenths, int64_t ticks);

  void addVostTime(VostTime t) { fTheTime += static_cast<double>(t); }
  void subVostTime(VostTime t) { fTheTime -= static_cast<double>(t); }
  void addDoubleTime(double t) { fTheTime += t; }
  void addTime(const MITime& other) { fTheTime += other.getDoubleTime(); }
  void subTime(const MITime& other) { fTheTime -= other.getDoubleTime(); }
  void addH_m_s_vFr_ms(int64_t h, int64_t m, int64_t s, int64_t vFr, int64_t ms);
  void subH_m_s_vFr_ms(int64_t h, int64_t m, int64_t s, int64_t vFr, int64_t ms);
  void addH_m_s_aFr(int64_t h, int64_t m, int64_t s, int64_t aFr);
  void subH_m_s_aFr(int64_t h, int64_t m, int64_t s, int64_t aFr);
  void addH_m_s(int64_t h, int64_t m, int64_t s) { addH_m_s_aFr(h, m, s, 0); }
  void addBars_beats_n16ths_ppq(int64_t bars, int64_t beats, int64_t sixteenths, int64_t ticks);

  // "HH:MM:SS:FF"; a semicolon before the frames at 29.97 marks drop frame.
  std::string getSMPTEString() const;
  // Writes the same text into a caller's buffer without allocating; returns its length.
  int getSMPTEString(char* buffer, size_t size) const;
  std::string getBPMString() const;
  std::string getBPMDurationString() const;
  std::string description() const;

private:
  bool IsDropFrame() const { return fVideoFrameRate == kVideoRate2997; }
  double FrameRate() const { return FramesPerSecond(fVideoFrameRate); }
  // X of the drop-frame split: the frames past the whole hours.
  int64_t DropFrameRemainder() const;
  double FramesPerBeat() const;

  double fTheTime = 0.0;
  int32_t fAudioFrameRate = 48000;
  int32_t fVideoFrameRate = kVideoRate30;
  int32_t fTempo = 120;
  double fSignatureNum = 4.0;
  double fSignatureDen = 4.0;
  const MIDocumentModel* fDivirizDoc = nullptr;  // not owned
};
