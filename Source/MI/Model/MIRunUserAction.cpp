#include "Source/MI/Model/MIRunUserAction.h"

#include <exception>
#include <memory>
#include <new>

#include "Zz/ZzException.h"

void MIReportForeignException(const char* message, const char* file, int line) {
  // The foundation's generic exception carries the same "Exception raised in" text and the
  // once-only rule, so a foreign exception reads like any other.
  std::unique_ptr<ZzGenericException> e(
      ZzGenericException::WithOwnedText(message != nullptr ? message : "Unknown exception", file, line));
  e->DefaultCatcher();
}

bool MIRunUserAction(const std::function<void()>& action, const char* file, int line) {
  try {
    action();
    return true;
  } catch (ZzException* e) {
    e->DefaultCatcher();
    delete e;
  } catch (const std::bad_alloc&) {
    ZzExceptionOutOfMemory e(file, line);
    e.DefaultCatcher();
  } catch (const std::exception& e) {
    MIReportForeignException(e.what(), file, line);
  } catch (...) {
    MIReportForeignException(nullptr, file, line);
  }
  return false;
}
