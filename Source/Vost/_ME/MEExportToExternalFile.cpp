#include "Source/Vost/_ME/MEExportToExternalFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "Platform/AudioFile/AudioFile.h"
#include "Source/Vost/Archive/ZzArchPtrArray.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/TVostWSObj.h"
#include "Source/Vost/_ME/MEAudioObjRenderer.h"
#include "Zz/MIProgressBarDlgManager.h"
#include "Zz/ZzDialogs.h"
#include "Zz/ZzException.h"
#include "Zz/ZzFileHelpers.h"
#include "Zz/Zz_PathHelpers.h"

namespace {

// The answers of the overwrite question.
constexpr unsigned long kAnswerNo = kZzMessageBoxDefaultButton;
constexpr unsigned long kAnswerYesToAll = kZzMessageBoxAlternateButton;

// One file of the export: what is rendered into it and over which span of document time.
struct ExportGroup {
  ZzArchPtrArray objects;
  TVostWSObj* named = nullptr;  // the object whose name the file takes with object names
  VostTime start = 0;
  VostTime end = 0;
  bool renderGivenSpan = false;
};

std::vector<ExportGroup> MakeGroups(ZzArchPtrArray* objects, bool useTimeRange, VostTime start, VostTime end,
                                    bool oneFilePerObject, bool includeEnclosingEffects) {
  const long count = objects->CountItems();
  TVostWSObj* first = MEWSObjAt(objects, 0);
  std::vector<ExportGroup> groups(size_t(oneFilePerObject ? count : 1));
  if (!oneFilePerObject) {
    ExportGroup& group = groups[0];
    group.named = first;
    // Nothing encloses an object that lies directly under the top level.
    if (first->GetParent() == first->GetDoc()->GetTLC()) includeEnclosingEffects = false;
    if (includeEnclosingEffects) {
      // Every object lies under the same topmost parent: rendering that parent over the
      // objects' span runs every processor that encloses them.
      group.objects.AddItem(first->GetTopmostParent());
      MEAudioObjRenderer::GetObjectSetTimeSpan(objects, &group.start, &group.end);
      group.renderGivenSpan = true;
      return groups;
    }
    for (long i = 0; i < count; ++i) group.objects.AddItem(MEWSObjAt(objects, i));
    group.renderGivenSpan = useTimeRange;
    if (useTimeRange) {
      group.start = start;
      group.end = end;
    } else {
      MEAudioObjRenderer::GetObjectSetTimeSpan(objects, &group.start, &group.end);
    }
    return groups;
  }
  for (long i = 0; i < count; ++i) {
    ExportGroup& group = groups[size_t(i)];
    TVostWSObj* object = MEWSObjAt(objects, i);
    group.named = object;
    group.objects.AddItem(includeEnclosingEffects ? object->GetTopmostParent() : object);
    group.renderGivenSpan = useTimeRange || includeEnclosingEffects;
    if (useTimeRange && !includeEnclosingEffects) {
      group.start = start;
      group.end = end;
    } else {
      group.start = object->GetAbsoluteStartTime();
      group.end = group.start + object->GetDuration();
    }
  }
  return groups;
}

// A file being written. Until Finish, destroying it closes and removes what was written, so
// that a failure or a cancel leaves no partial file. When an existing file is replaced the
// new one is written beside it under a hidden name and renamed over it only when complete:
// the old file stays as it was if the export of the new one fails.
class ExportFile {
 public:
  ExportFile() = default;
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;
  ~ExportFile() { Discard(); }

  // kAudioFileStatusNameTaken when `path` exists already and `replace` is false.
  AudioFileStatus Create(const std::string& path, const std::string& folder, const std::string& name,
                         bool replace, uint32_t fileType, const AudioStreamBasicDescription& format) {
    fFinalPath = path;
    if (!replace) {
      const AudioFileStatus status = AudioFile::Create(path, fileType, format, fFile);
      if (status == kAudioFileStatusOK) fWrittenPath = path;
      return status;
    }
    for (int attempt = 0;; ++attempt) {
      const std::string hidden = folder + "/." + name + "." + std::to_string(::getpid()) + "-" +
                                 std::to_string(attempt) + ".part";
      const AudioFileStatus status = AudioFile::Create(hidden, fileType, format, fFile);
      if (status == kAudioFileStatusNameTaken && attempt < 100) continue;
      if (status == kAudioFileStatusOK) fWrittenPath = hidden;
      return status;
    }
  }

  AudioFile* File() const { return fFile.get(); }

  void Finish() {
    const AudioFileStatus status = fFile->Close();
    fFile.reset();
    ThrowOnOSStatus(status);
    if (fWrittenPath != fFinalPath && std::rename(fWrittenPath.c_str(), fFinalPath.c_str()) != 0) {
      throw ZzGenericException::WithOwnedText("Could not replace " + fFinalPath + ": " + std::strerror(errno),
                                              __FILE__, __LINE__);
    }
    fWrittenPath.clear();
  }

 private:
  void Discard() {
    if (fFile != nullptr) fFile->Close();
    fFile.reset();
    if (!fWrittenPath.empty()) ::unlink(fWrittenPath.c_str());
    fWrittenPath.clear();
  }

  std::unique_ptr<AudioFile> fFile;
  std::string fWrittenPath;
  std::string fFinalPath;
};

// Asks whether the existing file may be replaced; true to replace it.
bool MayOverwrite(const std::string& name, bool* overwriteAll) {
  if (*overwriteAll) return true;
  const ZzString message(("Do you want to overwrite " + name + " ?").c_str());
  const unsigned long answer = ZzMessageBox("Warning", message, "No", "Yes to All", "Yes");
  if (answer == kAnswerNo) return false;
  if (answer == kAnswerYesToAll) *overwriteAll = true;
  return true;
}

// Renders the group through the converter into the file.
void WriteGroup(ExportGroup& group, unsigned long channels, double ratio, AudioConverter* converter,
                AudioFile* file, float* sourceBuffer, uint8_t* outputBuffer, MIProgressBarDlgManager* progress) {
  MEAudioObjRenderer renderer(&group.objects, group.renderGivenSpan, group.start, group.end,
                              kMEExportBlockFrames, true, channels);
  MIExportToExternalFile_ACInputData input{&renderer, uint32_t(4 * channels), sourceBuffer};
  const uint32_t targetFrameBytes = converter->Target().bytesPerFrame;
  const int64_t total = int64_t(ratio * double(group.end - group.start));
  for (int64_t pos = 0; pos < total;) {
    const int64_t k = std::min<int64_t>(total - pos, kMEExportBlockFrames);
    progress->Update(float(double(pos + k) / double(total)));
    uint32_t bytes = uint32_t(k) * targetFrameBytes;
    ThrowOnOSStatus(converter->FillBuffer(MIExportToExternalFile_ACInputDataProc, &input, bytes, outputBuffer));
    ThrowOnOSStatus(file->WriteBytes(pos * targetFrameBytes, bytes, outputBuffer));
    pos += k;
  }
}

template <class T>
std::unique_ptr<T[]> AllocateBuffer(size_t count) {
  try {
    return std::make_unique<T[]>(count);
  } catch (const std::bad_alloc&) {
    throw new ZzExceptionOutOfMemory(__FILE__, __LINE__);
  }
}

}  // namespace

AudioFileStatus MIExportToExternalFile_ACInputDataProc(AudioConverter*, uint32_t* ioBytes, void** data,
                                                       void* userData) {
  auto* input = static_cast<MIExportToExternalFile_ACInputData*>(userData);
  const long frames = long(std::min<uint32_t>(*ioBytes / input->frameBytes, kMEExportBlockFrames));
  input->renderer->ReadNextFloatFrames(input->buffer, frames);
  *data = input->buffer;
  *ioBytes = uint32_t(frames) * input->frameBytes;
  return kAudioFileStatusOK;
}

void MEExportToExternalFile(ZzArchPtrArray* objects, const ZzString& path, bool useTimeRange, VostTime start,
                            VostTime end, bool oneFilePerObject, bool includeEnclosingEffects,
                            bool useObjectNames, unsigned long channels, unsigned long sampleRate,
                            unsigned long fileType, unsigned long sampleType, MIProgressBarDlgManager* progress) {
  if (objects == nullptr || objects->CountItems() == 0) ZzThrowGeneric("The exported selection cannot be empty");
  // The render and conversion buffers hold stereo frames at most.
  if (channels > 2) ZzThrowGeneric("The exported files can have 1 or 2 channels only");
  const uint32_t fileTypeConstant = uint32_t(MIExportToExternalFile_GetAudioFileAPITypeConstant(sampleType, fileType));
  const char* extension = MIExportToExternalFile_GetExtensionForTypeAndFormat(sampleType, fileType);

  std::vector<ExportGroup> groups =
      MakeGroups(objects, useTimeRange, start, end, oneFilePerObject, includeEnclosingEffects);
  const long fileCount = long(groups.size());

  std::unique_ptr<MIProgressBarDlgManager> ownProgress;
  if (progress == nullptr) {
    ownProgress = std::make_unique<MIProgressBarDlgManager>("Preparing audio export", false);
    progress = ownProgress.get();
  }
  progress->SetNbSubTasks(fileCount);

  const unsigned long documentRate = MEWSObjAt(objects, 0)->GetDoc()->GetAudioFrameRate();
  const double ratio = double(sampleRate) / double(documentRate);
  const auto sourceBuffer = AllocateBuffer<float>(size_t(2 * kMEExportBlockFrames));
  // A block asks the converter for up to kMEExportBlockFrames frames at the export rate, of
  // at most 8 bytes each, whatever the ratio: a buffer sized by the ratio alone would be
  // too small below about 0.9 (48 kHz to 22.05 kHz).
  const size_t outputBytes =
      std::max(size_t(ratio * 1.1 * double(kMEExportBlockFrames)), size_t(kMEExportBlockFrames)) * 8 + 4096;
  const auto outputBuffer = AllocateBuffer<uint8_t>(outputBytes);

  const std::string folder = ZzDeleteLastPathComponent(path).getStdString();
  const std::string baseName = ZzLastPathComponent(path).getStdString();
  bool overwriteAll = false;

  if (useObjectNames && !oneFilePerObject && objects->CountItems() > 1)
    ZzWarningMessageBox("The exported file will use the original name of the first object");
  std::vector<std::string> names;
  for (long g = 0; g < fileCount; ++g) {
    const std::string name = useObjectNames
                                 ? MEExportFileName(groups[size_t(g)].named->GetName(), g, false, extension)
                                 : MEExportFileName(baseName, g, fileCount >= 2, extension);
    // Whatever the chosen name or an object's name held, the file goes into the folder.
    if (name.find('/') != std::string::npos || name == "." || name == "..")
      ZzThrowGeneric("The exported file name is not valid");
    names.push_back(name);
  }
  // A sound the document plays is never replaced, whatever the user answers: the export is
  // refused before anything is written.
  const TVostDoc* doc = MEWSObjAt(objects, 0)->GetDoc();
  for (const std::string& name : names) {
    const std::string fullPath = (folder == "/" ? "" : folder) + "/" + name;
    if (doc->UsesFile(fullPath)) {
      const ZzString text(("cannot replace " + fullPath + " because the document uses it").c_str());
      ZzMessageBox("Error", text, "OK", "", "");
      return;
    }
  }

  for (long g = 0; g < fileCount; ++g) {
    ExportGroup& group = groups[size_t(g)];
    progress->EnterSubTask();
    const unsigned long fileChannels =
        channels != 0 ? channels : MEAudioObjRenderer::GetMaxNbChannels(&group.objects);
    std::unique_ptr<AudioConverter> converter =
        MIExportToExternalFile_CreateAudioConverter(sampleRate, fileType, sampleType, fileChannels, documentRate);
    converter->Reset();

    const std::string& name = names[size_t(g)];
    const std::string fullPath = (folder == "/" ? "" : folder) + "/" + name;

    FSRef folderRef;
    ThrowOnOSStatus(ZzPathToFSRef(ZzString(folder.c_str()), &folderRef));
    AudioStreamBasicDescription target;
    MIExportToExternalFile_FillTargetStreamDesc(&target, sampleRate, fileType, sampleType, fileChannels);

    ExportFile file;
    AudioFileStatus status = file.Create(fullPath, folder, name, false, fileTypeConstant, target);
    bool skip = false;
    if (status == kAudioFileStatusNameTaken) {
      skip = !MayOverwrite(name, &overwriteAll);
      if (!skip) status = file.Create(fullPath, folder, name, true, fileTypeConstant, target);
    }
    if (!skip) {
      if (status == kAudioFileStatusUnsupportedDataFormat) ZzThrowGeneric("Format error ('fmt?')");
      ThrowOnOSStatus(status);
      WriteGroup(group, fileChannels, ratio, converter.get(), file.File(), sourceBuffer.get(), outputBuffer.get(),
                 progress);
      file.Finish();
    }
    progress->LeaveSubTask();
  }
}
