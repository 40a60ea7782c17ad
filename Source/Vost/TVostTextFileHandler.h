#pragma once
// The second media file handler: a plain text file or an RTF file becomes one text clip
// holding the file's whole content, with its styles when the file is RTF. Files are
// recognised by extension and by Finder file type, RTF before plain text.

#include <optional>
#include <string>
#include <string_view>

#include "Source/Vost/VVostMediaFileHandler.h"

class TVostTextFileHandler : public VVostMediaFileHandler {
public:
  // Only the open panels read these lists; an index outside a list gives "???".
  long GetSupportedExtensionsCount() const override;
  const char* GetSupportedExtension(long index) const override;
  long GetSupportedTypesCount() const override;
  const char* GetSupportedType(long index) const override;

  bool CanHandleFileByLookingAtExtension(const ZzString* path) const override;
  bool CanHandleFileByLookingAtType(const ZzString* path) const override;

  // Appends one text clip named after the file, its start rounded to the nearest video
  // frame. A file that is not text gives kVostErrNoSuitableMediaHandlerFound; one that
  // cannot be read or holds no text gives kVostErrMediaHandlerCannotImport.
  VostErr CreateWSObjsFromFile(TVostDoc* doc, ZzArchPtrArray* objects, const ZzString* path,
                               VostDataFileRef* fileRef, const TVostWSObjPos& pos,
                               MIProgressBarDlgManager* progress) const override;

  // The extension, upper-cased, is "RTF"; the Finder type is 'RTF ' (false when it
  // cannot be read).
  virtual bool CanHandleRTFFileByLookingAtExtension(const ZzString* path) const;
  virtual bool CanHandleRTFFileByLookingAtType(const ZzString* path) const;
  // The extension, upper-cased, is "TXT"; the Finder type is 'TEXT' or 'TXT '.
  virtual bool CanHandleTextFileByLookingAtExtension(const ZzString* path) const;
  virtual bool CanHandleTextFileByLookingAtType(const ZzString* path) const;

  bool CanHandleRTFFile(const ZzString* path) const;
  bool CanHandleTextFile(const ZzString* path) const;

  // The bytes of a regular file; nothing for anything else (a folder, a pipe that would
  // wait for a writer) or a file that cannot be read.
  static std::optional<std::string> ReadFileBytes(const std::string& path);
  // Plain text as UTF-8: UTF-8 (a byte order mark dropped), UTF-16 with its byte order
  // mark, and anything else read as Windows Latin-1. Line ends become line feeds.
  static std::string DecodePlainText(std::string_view bytes);
};
