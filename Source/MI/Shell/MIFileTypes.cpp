/*
 * Answers which extensions and type codes can be imported by gathering them from the movie
 * importer, Qt's picture readers and the media-file handlers. MIApplicationFileTypeSources packs
 * four functions rather than finished lists, so a source is asked when its function runs.
 * MIApplicationFileTypes hands them to the single list object that its callers share.
 */
#include "Source/MI/Shell/MIFileTypes.h"

#include <QByteArray>
#include <QImageReader>

#include "Platform/Movie/QTImporterExtensions.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "Source/Vost/VVostMediaFileHandler.h"

MIFileTypeLists::Sources MIApplicationFileTypeSources() {
  MIFileTypeLists::Sources sources;
  sources.importerExtensions = [] {
    std::vector<std::string> declarations = QTImporterExtensionDeclarations();
    for (const QByteArray& format : QImageReader::supportedImageFormats())
      declarations.emplace_back(format.toStdString());
    return declarations;
  };
  // Pictures and movies declare no type codes here; "'MooV'" stands for them all.
  sources.importerTypes = [] { return std::vector<std::string>{}; };
  sources.handlerExtensions = [] {
    std::vector<std::string> extensions;
    for (long h = 0; h < TVostMediaEngine::GetMediaFileHandlerCount(); ++h) {
      const VVostMediaFileHandler* handler = TVostMediaEngine::GetMediaFileHandler(h);
      if (handler == nullptr)
        continue;
      // A null extension is left out, since a std::string cannot be built from a null pointer.
      // Duplicates between handlers are passed on as they come.
      for (long i = 0; i < handler->GetSupportedExtensionsCount(); ++i)
        if (const char* extension = handler->GetSupportedExtension(i))
          extensions.emplace_back(extension);
    }
    return extensions;
  };
  sources.handlerTypes = [] {
    std::vector<std::string> types;
    for (long h = 0; h < TVostMediaEngine::GetMediaFileHandlerCount(); ++h) {
      const VVostMediaFileHandler* handler = TVostMediaEngine::GetMediaFileHandler(h);
      if (handler == nullptr)
        continue;
      for (long i = 0; i < handler->GetSupportedTypesCount(); ++i)
        if (const char* type = handler->GetSupportedType(i))
          types.emplace_back(type);
    }
    return types;
  };
  return sources;
}

MIFileTypeLists& MIApplicationFileTypes() {
  // Made on the first call; C++ runs this initialiser once even when threads meet here, and later
  // calls return the same object.
  static MIFileTypeLists lists(MIApplicationFileTypeSources());
  return lists;
}
