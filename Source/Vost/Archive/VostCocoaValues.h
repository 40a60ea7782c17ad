#pragma once
// The value classes that take part in archives as Cocoa-object records, under the class
// names the archive knows them by: strings, data, arrays, colours and styled text.

#include <cstdint>
#include <string>
#include <vector>

#include "Source/Vost/Archive/VostObjCArchivable.h"
#include "Source/Vost/Archive/VostTypedStream.h"

// Archived as "NSString": the byte length of the UTF-8 text, then the bytes.
class VostObjCString : public VostObjCArchivable {
public:
  VostObjCString() = default;
  explicit VostObjCString(std::string utf8) : fText(std::move(utf8)) {}
  const std::string& text() const { return fText; }
  void setText(std::string utf8) { fText = std::move(utf8); }

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "NSString"; }

private:
  std::string fText;
};

// Archived as "NSData": the length, then the bytes.
class VostObjCData : public VostObjCArchivable {
public:
  VostObjCData() = default;
  explicit VostObjCData(std::vector<uint8_t> bytes) : fBytes(std::move(bytes)) {}
  const std::vector<uint8_t>& bytes() const { return fBytes; }

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "NSData"; }

private:
  std::vector<uint8_t> fBytes;
};

// Archived as "NSArray": the count, then one record per element. It holds a reference
// to each element; elements are never null.
class VostObjCArray : public VostObjCArchivable {
public:
  VostObjCArray() = default;
  explicit VostObjCArray(const std::vector<VostObjCArchivable*>& objects);
  long count() const { return static_cast<long>(fItems.size()); }
  VostObjCArchivable* objectAtIndex(long index) const;

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "NSArray"; }
  bool IsKindOfArchClass(std::string_view className) const override;
  void ForgetArchivedObjects() override { fItems.clear(); }

protected:
  std::vector<VostObjCPtr<VostObjCArchivable>> fItems;
};

// Archived as "NSMutableArray", with the array's body.
class VostObjCMutableArray : public VostObjCArray {
public:
  using VostObjCArray::VostObjCArray;
  // A null object is refused (false).
  bool addObject(VostObjCArchivable* object);
  void removeObjectAtIndex(long index);
  void removeAllObjects() { fItems.clear(); }

  std::string archClassName() const override { return "NSMutableArray"; }
  bool IsKindOfArchClass(std::string_view className) const override;
};

// Archived as "NSColor": one record of data holding the colour in the typed-stream layout.
class VostObjCColor : public VostObjCArchivable {
public:
  VostObjCColor() = default;
  explicit VostObjCColor(const VostRGBAColor& color) : fColor(color) {}
  const VostRGBAColor& color() const { return fColor; }

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "NSColor"; }

private:
  VostRGBAColor fColor;
  // The data record written for the colour lives as long as the colour, so that no other
  // object of the same archive can take its address (and its instance id).
  mutable VostObjCPtr<VostObjCData> fArchivedData;
};

// Archived as "NSAttributedString", the same way as a colour.
class VostObjCAttributedString : public VostObjCArchivable {
public:
  VostObjCAttributedString() = default;
  explicit VostObjCAttributedString(VostStyledText styled) : fStyled(std::move(styled)) {}
  const VostStyledText& styledText() const { return fStyled; }

  VostObjCArchivable* initFromArchive(VostArchiveHandler* handler) override;
  bool writeToArchive(VostArchiveHandler* handler) const override;
  std::string archClassName() const override { return "NSAttributedString"; }

private:
  VostStyledText fStyled;
  mutable VostObjCPtr<VostObjCData> fArchivedData;
};

// Dictionaries have no class id: writing one fails.
class VostObjCDictionary : public VostObjCArchivable {
public:
  bool writeToArchive(VostArchiveHandler*) const override { return false; }
  std::string archClassName() const override { return "NSDictionary"; }
};

// The factory of one of the six value class ids, or null.
VostObjCFactory VostCocoaValueFactory(uint32_t classID);
