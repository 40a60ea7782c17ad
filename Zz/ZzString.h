#pragma once
// The engine's string value: mutable UTF-16 text with its UTF-8 copy. The copy is made
// whenever the text changes, so reading it (getUTF8String) changes nothing and several
// threads may read one string at once, as the document's readers do.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class ZzString {
public:
  ZzString();
  // From zero-terminated UTF-8; null gives the empty string. Bytes that are not valid UTF-8
  // are kept as escapes (U+DC80 + byte) and written back as the same bytes, so a file name
  // of any bytes round-trips.
  ZzString(const char* utf8);
  // From UTF-16 text (the system string form).
  explicit ZzString(std::u16string text);
  ZzString(const ZzString& other);
  ZzString(ZzString&& other) noexcept;
  ~ZzString();

  ZzString& operator=(const ZzString& other);
  ZzString& operator=(ZzString&& other) noexcept;

  // The held text, not copied.
  const std::u16string& getCFString() const { return fText; }
  // Length in UTF-16 units.
  long getLength() const { return static_cast<long>(fText.size()); }
  // The text as zero-terminated UTF-8, valid until the string changes or is destroyed.
  const char* getUTF8String() const { return fUTF8.c_str(); }
  const std::string& getStdString() const { return fUTF8; }
  // Makes the UTF-8 copy again from the text.
  void invalidateCachedUTF8String();

  // Exact, case-sensitive comparisons of the UTF-16 text.
  bool operator==(const ZzString& other) const { return fText == other.fText; }
  bool operator!=(const ZzString& other) const { return fText != other.fText; }
  bool isEqual(const char* utf8) const;

  ZzString& operator+=(const ZzString& other);

  // The string made from a file-system representation (a path as the file system holds it).
  static ZzString CreateFromFSRepresentation(const char* path);

private:
  std::u16string fText;
  std::string fUTF8;
};

ZzString operator+(const ZzString& a, const ZzString& b);

// The number of UTF-16 units of UTF-8 text; nullopt when the text is not valid UTF-8.
std::optional<int64_t> ZzUTF16Length(std::string_view utf8);

// Copies at most 63 bytes of src into the 64-byte field dst and always terminates it.
void ZzCopyStr64(char* dst, const char* src);

// Writes a new random UUID as its 36-character upper-case text plus the terminator into
// dst, which holds at least 37 bytes.
void ZzFill37StringWithGUID(char* dst, int size = 37);
