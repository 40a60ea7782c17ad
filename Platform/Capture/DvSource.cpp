/*
 * Holds the error state shared by the sources and picks the backend: file replay for a non-empty
 * path, FireWire otherwise.
 */
#include "Platform/Capture/DvSource.h"

#include "Platform/Capture/DvFileSource.h"
#include "Platform/Capture/DvFireWireSource.h"

std::string DvSource::GetMessage() const
{
  std::lock_guard<std::mutex> lock(fMessageLock);
  return fMessage;
}

void DvSource::Fail(DvSourceError error, std::string message)
{
  {
    std::lock_guard<std::mutex> lock(fMessageLock);
    fMessage = std::move(message);
  }
  // The message and code are stored before the state, so a thread that sees kError also finds its
  // reason.
  fError.store(error, std::memory_order_release);
  SetState(DvSourceState::kError);
}

void DvSource::ClearError()
{
  {
    std::lock_guard<std::mutex> lock(fMessageLock);
    fMessage.clear();
  }
  fError.store(DvSourceError::kNone, std::memory_order_release);
}

std::unique_ptr<DvSource> MakeDvSource(const std::string& replayFile)
{
  if (!replayFile.empty())
    return std::make_unique<DvFileSource>(replayFile);
  return std::make_unique<DvFireWireSource>(DvFireWireSource::FirstDevice());
}
