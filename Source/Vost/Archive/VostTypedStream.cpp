/*
 * Encodes colours and styled text as typed streams and decodes them again. Writer and Reader
 * mirror each other call by call, so a change to the order or type strings on one side must be
 * made on the other. Inside the reader every mismatch throws Malformed, which the public decode
 * functions turn into nullopt. Styled text also passes the same run check before encoding and
 * after decoding.
 */
#include "Source/Vost/Archive/VostTypedStream.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "Zz/ZzString.h"

namespace {

constexpr uint8_t kTagInt16 = 0x81;
constexpr uint8_t kTagInt32 = 0x82;
constexpr uint8_t kTagFloat = 0x83;
constexpr uint8_t kTagNew = 0x84;
constexpr uint8_t kTagNil = 0x85;
constexpr uint8_t kTagEndOfObject = 0x86;
constexpr int32_t kSystemVersion = 1000;
constexpr std::string_view kSignature = "streamtyped";
constexpr int8_t kCalibratedRGBSpace = 1;
// Font names and texts are bounded by what an archive can hold anyway; a font name
// longer than this is not one.
constexpr int32_t kMaxFontNameLength = 1024;

// Appends to one growing buffer, starting with the stream header. Class names and type strings are
// written out in full each time, without references to earlier ones.
class Writer {
public:
  Writer() {
    Byte(4);
    Byte(static_cast<uint8_t>(kSignature.size()));
    for (char c : kSignature)
      Byte(static_cast<uint8_t>(c));
    Int(kSystemVersion);
  }

  void Byte(uint8_t b) { fOut.push_back(b); }

  void Int(int32_t v) {
    // The one-byte form stops at -110 (0x92) because the bytes just below it, from 0x81 up, would
    // collide with the tags. So -111 takes three bytes, 0x81 91 FF, and 200 becomes 0x81 C8 00.
    if (v >= -110 && v <= 127) {
      Byte(static_cast<uint8_t>(static_cast<int8_t>(v)));
    } else if (v >= INT16_MIN && v <= INT16_MAX) {
      Byte(kTagInt16);
      Little(static_cast<uint32_t>(v), 2);
    } else {
      Byte(kTagInt32);
      Little(static_cast<uint32_t>(v), 4);
    }
  }

  // Stores the bit pattern, so the value returns exactly: 1.0 is 0x3F800000 and is written as 83
  // 00 00 80 3F.
  void Float(float f) {
    Byte(kTagFloat);
    Little(std::bit_cast<uint32_t>(f), 4);
  }

  void String(std::string_view s) {
    Byte(kTagNew);
    Int(static_cast<int32_t>(s.size()));
    fOut.insert(fOut.end(), s.begin(), s.end());
  }

  // Opens an object whose class chain is the named class followed by NSObject at version 0. The
  // caller then writes the typed values and must close with EndObject; objects may nest in
  // between.
  void BeginObject(std::string_view className, int32_t version) {
    String("@");
    Byte(kTagNew);
    Byte(kTagNew);
    String(className);
    Int(version);
    Byte(kTagNew);
    String("NSObject");
    Int(0);
    Byte(kTagNil);
  }

  void EndObject() { Byte(kTagEndOfObject); }

  // Moves the buffer out, so it must be the last call on a writer.
  std::vector<uint8_t> Take() { return std::move(fOut); }

private:
  void Little(uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
      Byte(static_cast<uint8_t>(v >> (8 * i)));
  }

  std::vector<uint8_t> fOut;
};

struct Malformed : std::runtime_error {
  Malformed() : std::runtime_error("malformed typed stream") {}
};

// Walks the bytes with one position that never passes their end. It keeps a reference to the
// caller's vector, which must outlive it.
class Reader {
public:
  explicit Reader(const std::vector<uint8_t>& bytes) : fBytes(bytes) {
    Expect(4);
    Expect(static_cast<uint8_t>(kSignature.size()));
    for (char c : kSignature)
      Expect(static_cast<uint8_t>(c));
    if (Int() != kSystemVersion)
      throw Malformed();
  }

  // The bounds check for all reads except the body of a string, which String checks for itself.
  uint8_t Byte() {
    if (fPos >= fBytes.size())
      throw Malformed();
    return fBytes[fPos++];
  }

  void Expect(uint8_t b) {
    if (Byte() != b)
      throw Malformed();
  }

  int32_t Int() {
    const uint8_t first = Byte();
    // The cast to 16 bits restores the sign: 91 FF is read as 0xFF91 and becomes -111.
    if (first == kTagInt16)
      return static_cast<int16_t>(Little(2));
    if (first == kTagInt32)
      return static_cast<int32_t>(Little(4));
    const auto small = static_cast<int8_t>(first);
    // Refuses the remaining tag bytes where a number is due: 0x84, for one, is -124 as a signed
    // byte.
    if (small < -110)
      throw Malformed();
    return small;
  }

  float Float() {
    Expect(kTagFloat);
    return std::bit_cast<float>(Little(4));
  }

  std::string String(int32_t maxLength) {
    Expect(kTagNew);
    const int32_t length = Int();
    // A negative length must be ruled out before the cast to size_t, which would make it huge.
    // Comparing with the bytes left, rather than adding to the position, cannot overflow, and it
    // keeps a false length from causing a large allocation.
    if (length < 0 || length > maxLength || static_cast<size_t>(length) > fBytes.size() - fPos)
      throw Malformed();
    std::string s(reinterpret_cast<const char*>(fBytes.data() + fPos), static_cast<size_t>(length));
    fPos += static_cast<size_t>(length);
    return s;
  }

  void ExpectString(std::string_view expected) {
    // The expected size serves as the limit, so a longer string is refused before it is copied.
    if (String(static_cast<int32_t>(expected.size())) != expected)
      throw Malformed();
  }

  void BeginObject(std::string_view className, int32_t version) {
    ExpectString("@");
    Expect(kTagNew);
    Expect(kTagNew);
    ExpectString(className);
    if (Int() != version)
      throw Malformed();
    Expect(kTagNew);
    ExpectString("NSObject");
    if (Int() != 0)
      throw Malformed();
    Expect(kTagNil);
  }

  void EndObject() { Expect(kTagEndOfObject); }

  bool AtEnd() const { return fPos == fBytes.size(); }

  size_t Remaining() const { return fBytes.size() - fPos; }

private:
  uint32_t Little(int bytes) {
    uint32_t v = 0;
    // The first byte is the lowest: E8 03 gives 0xE8 + 0x300 = 1000.
    for (int i = 0; i < bytes; ++i)
      v |= uint32_t(Byte()) << (8 * i);
    return v;
  }

  const std::vector<uint8_t>& fBytes;
  size_t fPos = 0;
};

void WriteColorObject(Writer& w, const VostRGBAColor& c) {
  w.BeginObject("NSColor", 0);
  w.String("c");
  w.Int(kCalibratedRGBSpace);
  w.String("ffff");
  w.Float(c.red);
  w.Float(c.green);
  w.Float(c.blue);
  w.Float(c.alpha);
  w.EndObject();
}

VostRGBAColor ReadColorObject(Reader& r) {
  r.BeginObject("NSColor", 0);
  r.ExpectString("c");
  if (r.Int() != kCalibratedRGBSpace)
    throw Malformed();
  r.ExpectString("ffff");
  VostRGBAColor c;
  // Separate statements fix the order of the reads; as arguments of one function call they could
  // be evaluated in any order.
  c.red = r.Float();
  c.green = r.Float();
  c.blue = r.Float();
  c.alpha = r.Float();
  r.EndObject();
  return c;
}

void WriteStringObject(Writer& w, const std::string& text) {
  w.BeginObject("NSString", 1);
  w.String("+");
  w.String(text);
  w.EndObject();
}

std::string ReadStringObject(Reader& r, int32_t maxLength) {
  r.BeginObject("NSString", 1);
  r.ExpectString("+");
  std::string text = r.String(maxLength);
  r.EndObject();
  return text;
}

// Checks that the runs are valid one by one and that their lengths add up to the text's UTF-16
// length. A letter followed by a character outside the basic plane has 5 bytes in UTF-8 but 3
// units, so runs of 1 and 2 cover it. Since each run must be longer than 0, empty text is accepted
// only without runs.
bool RunsCoverText(const VostStyledText& styled) {
  const auto length = VostUTF16Length(styled.text);
  if (!length)
    return false;
  // A 64-bit sum, since many valid 32-bit lengths together may exceed 32 bits.
  int64_t covered = 0;
  for (const VostTextRun& run : styled.runs) {
    if (run.length <= 0 || run.fontName.size() > size_t(kMaxFontNameLength) ||
        !VostUTF16Length(run.fontName) || !std::isfinite(run.fontSize) || run.fontSize <= 0 ||
        static_cast<int>(run.alignment) < 0 || static_cast<int>(run.alignment) > 4)
      return false;
    covered += run.length;
  }
  return covered == *length;
}

}  // namespace

std::optional<int64_t> VostUTF16Length(const std::string& utf8) { return ZzUTF16Length(utf8); }

std::vector<uint8_t> VostEncodeColor(const VostRGBAColor& color) {
  Writer w;
  WriteColorObject(w, color);
  return w.Take();
}

std::optional<VostRGBAColor> VostDecodeColor(const std::vector<uint8_t>& bytes) {
  try {
    // The constructor already reads the header and may throw, so it has to stand inside the try
    // block.
    Reader r(bytes);
    const VostRGBAColor color = ReadColorObject(r);
    // Bytes left over after the object make the whole value invalid.
    if (!r.AtEnd())
      return std::nullopt;
    return color;
  } catch (const Malformed&) {
    return std::nullopt;
  }
}

std::optional<std::vector<uint8_t>> VostEncodeStyledText(const VostStyledText& styled) {
  // The text size and the run count are later cast to int32_t, so larger ones are refused before
  // anything is written.
  if (!RunsCoverText(styled) || styled.text.size() > size_t(INT32_MAX) ||
      styled.runs.size() > size_t(INT32_MAX))
    return std::nullopt;
  Writer w;
  w.BeginObject("NSAttributedString", 0);
  WriteStringObject(w, styled.text);
  w.String("i");
  w.Int(static_cast<int32_t>(styled.runs.size()));
  for (const VostTextRun& run : styled.runs) {
    w.String("i");
    w.Int(run.length);
    WriteStringObject(w, run.fontName);
    w.String("f");
    w.Float(run.fontSize);
    WriteColorObject(w, run.color);
    w.String("c");
    w.Int(static_cast<int32_t>(run.alignment));
  }
  w.EndObject();
  return w.Take();
}

std::optional<VostStyledText> VostDecodeStyledText(const std::vector<uint8_t>& bytes) {
  try {
    Reader r(bytes);
    VostStyledText styled;
    r.BeginObject("NSAttributedString", 0);
    styled.text = ReadStringObject(r, INT32_MAX);
    r.ExpectString("i");
    const int32_t count = r.Int();
    // Every run takes well over one byte, so the count is bounded by what remains.
    if (count < 0 || static_cast<size_t>(count) > r.Remaining())
      return std::nullopt;
    styled.runs.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      VostTextRun run;
      r.ExpectString("i");
      run.length = r.Int();
      run.fontName = ReadStringObject(r, kMaxFontNameLength);
      r.ExpectString("f");
      run.fontSize = r.Float();
      run.color = ReadColorObject(r);
      r.ExpectString("c");
      const int32_t alignment = r.Int();
      // Checked before the cast, because the enum holds only 8 bits: 256 would turn into 0 and
      // pass as left alignment.
      if (alignment < 0 || alignment > static_cast<int32_t>(VostTextAlignment::kNatural))
        return std::nullopt;
      run.alignment = static_cast<VostTextAlignment>(alignment);
      styled.runs.push_back(std::move(run));
    }
    r.EndObject();
    // The total of the runs is known only now. The same check also refuses text that is not valid
    // UTF-8 and font sizes that are not finite and positive.
    if (!r.AtEnd() || !RunsCoverText(styled))
      return std::nullopt;
    return styled;
  } catch (const Malformed&) {
    return std::nullopt;
  }
}
