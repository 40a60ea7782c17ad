/*
 * Checks how error codes and system statuses become texts, exception objects and finally an alert.
 * Exceptions are thrown by pointer, so a helper runs the throwing call and returns the object in a
 * unique_ptr that frees it. The tests then look at its class, message, file and line, or call its
 * default catcher while a recording presenter stands in for the user interface. Texts are compared
 * to the byte, including spelling, spaces and tabs.
 */
#include "Zz/ZzDialogs.h"
#include "Zz/ZzException.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// Records the alerts that the catcher shows.
class RecordingPresenter : public ZzDialogPresenter {
public:
  struct Alert {
    std::string title;
    std::string message;
    std::string defaultButton;
  };

  // Installing the presenter here makes it reachable at once. fAlerts is declared before fPrevious
  // and so is already constructed when that happens.
  RecordingPresenter() : fPrevious(ZzSetDialogPresenter(this)) {}
  ~RecordingPresenter() override { ZzSetDialogPresenter(fPrevious); }

  ZzAlertAnswer RunAlert(const std::string& title, const std::string& message,
                         const std::string& defaultButton, const std::string&,
                         const std::string&) override {
    fAlerts.push_back({title, message, defaultButton});
    return ZzAlertAnswer::kDefault;
  }
  // Answers as a cancelled panel and leaves the path alone.
  bool RunOpenPanel(const std::string&, const std::string&, std::string*) override {
    return false;
  }

  std::vector<Alert> fAlerts;

private:
  ZzDialogPresenter* fPrevious;
};

// Runs the call and hands back what it threw, owned.
template <class Call>
std::unique_ptr<ZzException> Caught(Call call) {
  // Only pointers to ZzException or a class derived from it are taken over. Anything else passes
  // through and fails the test. A null result means that the call did not throw.
  try {
    call();
  } catch (ZzException* exception) {
    return std::unique_ptr<ZzException>(exception);
  }
  return nullptr;
}

// The n tabs that pad some of the status texts.
std::string Tabs(int n) { return std::string(static_cast<size_t>(n), '\t'); }

TEST(ZzException, ErrorTableHoldsTheFortyEightNamesInCodeOrder) {
  EXPECT_STREQ(g_aszErrorStrings[kVostOK], "kVostOK");
  EXPECT_STREQ(g_aszErrorStrings[kCoreAudioError], "kCoreAudioError");
  EXPECT_STREQ(g_aszErrorStrings[kVostAudioProcCancelled], "kVostAudioProcCancelled");
  EXPECT_STREQ(g_aszErrorStrings[kVostErrorAudioExportInAddMediaSample],
               "kVostErrorAudioExportInAddMediaSample");
  EXPECT_STREQ(g_aszErrorStrings[kVostErrLastString], "kVostErrLastString");
  // Codes start at 0, so a last code of 47 means 48 table entries. A name added or dropped in the
  // middle would shift the entries after it against their codes.
  EXPECT_EQ(kVostErrLastString, 47);
  // Two 32-bit values without padding.
  EXPECT_EQ(sizeof(VostErr), 8u);
}

// For code 7 the sub-code selects the text. For another code the sub-code is ignored, so
// kCoreAudioError with -43 still gives its own name. Codes outside the table, here 48 and -1, must
// give the unknown text rather than index past its ends.
TEST(ZzException, StringFromErrorUsesTheQuickTimeTextOnlyForCodeSeven) {
  struct Case {
    VostErr err;
    std::string expected;
  };
  const Case cases[] = {
      {{kVostErrNoSuitableMediaHandlerFound, 0}, "kVostErrNoSuitableMediaHandlerFound"},
      {{kCoreAudioError, -43}, "kCoreAudioError"},
      {{kVostQuickTimeError, -43}, "File not found" + Tabs(6)},
      // Only the low 16 bits of the sub-code count.
      {{kVostQuickTimeError, static_cast<int32_t>(0x7FFF0000u | 0xF830u)},
       "couldNotResolveDataRef              "},
      {{kVostQuickTimeError, 1}, "unknown QT error                   "},
      {{48, 0}, "kVostErrUnknown"},
      {{-1, 0}, "kVostErrUnknown"},
  };
  // Here 0x7FFFF830 keeps 0xF830, which is 63536 unsigned and 63536 - 65536 = -2000 as a signed
  // 16-bit value, so the text for -2000 is expected.
  for (const Case& c : cases)
    EXPECT_EQ(VostGetStringFromError(c.err), c.expected) << c.err.code << "/" << c.err.subCode;
}

TEST(ZzException, QuickTimeStatusTextsArePaddedAsPublished) {
  struct Case {
    short status;
    std::string expected;
  };
  // The last rows are statuses without a text: 0 and the gaps -41, -2088 and -2128, which lie
  // between neighbours that do have one.
  const Case cases[] = {
      {-33, "File direcotry full" + Tabs(5)},
      {-36, "I/O error" + Tabs(7)},
      {-39, "Logical end-of-file reached" + Tabs(3)},
      {-40, "Position mark before start of file" + Tabs(1)},
      {-47, "File busy, directory not empty, or working directory control block open"},
      {-50, "Invalid Parameter" + Tabs(5)},
      {-120, "Directory not found or incomplete pathname"},
      {-199, "Map inconsistent with operation" + Tabs(2)},
      {-5000, "Access denied" + Tabs(6)},
      {-5025, "object type err" + Tabs(6)},
      {-2000, "couldNotResolveDataRef              "},
      {-2019, "progressProcAborted                 "},
      {-2054, "noVideoTrackInMovieErr              "},
      {-8960, "codecErr                         \t"},
      {-8969, "codecBadDataErr                     "},
      {-8985, "lockPortBitsSurfaceLostErr       "},
      {-30555, "qtvrUninitialized                   "},
      {-41, "unknown QT error                   "},
      {-2088, "unknown QT error                   "},
      {-2128, "unknown QT error                   "},
      {0, "unknown QT error                   "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VostGetQTError(c.status), c.expected) << c.status;
}

TEST(ZzException, EveryCoveredStatusHasItsOwnText) {
  // Each pair is inclusive with the lower number first, so {-40, -33} covers 8 statuses. The gaps
  // between pairs, such as -41, are left out because they give the unknown text.
  const std::pair<int, int> ranges[] = {
      {-40, -33},     {-51, -42},     {-54, -54},     {-108, -108},   {-117, -117},
      {-120, -120},   {-194, -192},   {-196, -196},   {-199, -198},   {-2087, -2000},
      {-2097, -2089}, {-2127, -2101}, {-2149, -2129}, {-2157, -2157}, {-2209, -2201},
      {-5000, -5000}, {-5025, -5025}, {-8992, -8960}, {-30555, -30540},
  };
  // Status 1 has no text of its own, so its result serves as the text that a covered status must
  // not return.
  const std::string unknown = VostGetQTError(1);
  int covered = 0;
  for (const auto& [low, high] : ranges) {
    for (int status = low; status <= high; ++status) {
      const std::string text = VostGetQTError(static_cast<short>(status));
      EXPECT_NE(text, unknown) << status;
      // From -2000 downwards the texts are padded to 36 characters. The four statuses named here
      // are exceptions with another length, and those above -2000 follow no common width.
      if (status <= -2000 && status != -5000 && status != -5025 && status != -8960
          && status != -8985) {
        EXPECT_EQ(text.size(), 36u) << status;
      }
      ++covered;
    }
  }
  // The sum of the range sizes. It guards the table above: a range changed by mistake alters the
  // count even if its statuses pass.
  EXPECT_EQ(covered, 234);
}

TEST(ZzException, OSStatusZeroAndVostOKDoNotThrow) {
  EXPECT_EQ(Caught([] { ThrowOnOSStatusFunction(0, "f.cpp", 1); }), nullptr);
  // kVostOK decides alone. The sub-code -43, which would be an error in its own right, does not
  // cause a throw.
  EXPECT_EQ(Caught([] { ThrowOnVostErrFunction(VostErr{kVostOK, -43}, "f.cpp", 1); }), nullptr);
}

// A few statuses have a class of their own, some share the general file exception and the rest
// become a generic exception with the number in its message. Neighbours of the file statuses, such
// as -36 and -38, are listed to pin down where that group ends.
TEST(ZzException, OSStatusMapsToItsExceptionClass) {
  struct Case {
    long status;
    const std::type_info& type;
    const char* message;
  };
  const Case cases[] = {
      {-43, typeid(ZzExceptionFileNotFound), "File Not Found"},
      {-34, typeid(ZzExceptionDiskIsFull), "Not enough disk space"},
      {-33, typeid(ZzExceptionFile), "Unkown File Exception"},
      {-35, typeid(ZzExceptionFile), "Unkown File Exception"},
      {-37, typeid(ZzExceptionFile), "Unkown File Exception"},
      {-42, typeid(ZzExceptionFile), "Unkown File Exception"},
      {-44, typeid(ZzExceptionFile), "Unkown File Exception"},
      {-49, typeid(ZzExceptionFile), "Unkown File Exception"},
      {-2019, typeid(ZzExceptionCancel), nullptr},
      {-8969, typeid(ZzGenericException),
       "Could not export the movie because the compressor found that the image data may be "
       "corrupted"},
      {-36, typeid(ZzGenericException), "Unknown Exception : -36"},
      {-38, typeid(ZzGenericException), "Unknown Exception : -38"},
      {-41, typeid(ZzGenericException), "Unknown Exception : -41"},
      {-50, typeid(ZzGenericException), "Unknown Exception : -50"},
      {12, typeid(ZzGenericException), "Unknown Exception : 12"},
  };
  for (const Case& c : cases) {
    const auto exception = Caught([&] { ThrowOnOSStatus(c.status); });
    ASSERT_NE(exception, nullptr) << c.status;
    // typeid needs the object itself to give the class that was really thrown. Applied to the
    // pointer it would name the pointer's type.
    const ZzException& thrown = *exception;
    EXPECT_EQ(typeid(thrown), c.type) << c.status;
    // A null message in the table means that the exception carries none, which is the case for a
    // cancel.
    if (c.message == nullptr)
      EXPECT_EQ(exception->ErrorMessage(), nullptr) << c.status;
    else
      EXPECT_STREQ(exception->ErrorMessage(), c.message) << c.status;
    EXPECT_EQ(exception->GetFile(), "ZzExceptionTest.cpp");
  }
}

TEST(ZzException, CatcherShowsTheWarningOnceAndCancelNever) {
  RecordingPresenter presenter;
  auto exception = Caught([] { ThrowOnVostErrFunction({kVostQuickTimeError, -43}, "Clip.cpp", 77); });
  ASSERT_NE(exception, nullptr);
  // The cast is unchecked and relies on ThrowOnVostErrFunction throwing a ZzExceptionVostErr.
  EXPECT_EQ(static_cast<ZzExceptionVostErr&>(*exception).GetVostErr(),
            (VostErr{kVostQuickTimeError, -43}));
  // The first call shows the alert and marks the exception as reported. The second finds the mark
  // and shows nothing, so handlers at several levels can each call the catcher.
  exception->DefaultCatcher();
  exception->DefaultCatcher();
  ASSERT_EQ(presenter.fAlerts.size(), 1u);
  EXPECT_EQ(presenter.fAlerts[0].title, "Warning");
  EXPECT_EQ(presenter.fAlerts[0].defaultButton, "OK");
  EXPECT_EQ(presenter.fAlerts[0].message,
            "Exception raised in Clip.cpp at line 77 : File not found" + Tabs(6));
  EXPECT_TRUE(exception->IsReported());

  auto cancel = Caught([] { ThrowOnOSStatusFunction(-2019, "Panel.cpp", 5); });
  // A cancel is the user's own choice: it adds no alert, so the count stays at 1, and it is not
  // marked as reported.
  cancel->DefaultCatcher();
  EXPECT_EQ(presenter.fAlerts.size(), 1u);
  EXPECT_FALSE(cancel->IsReported());
}

TEST(ZzException, ThrowMacrosRecordTheThrowingPlace) {
  // The throw must stay on the line directly after this one, because the expected number is
  // computed as this line plus one. Nothing may be inserted between them.
  const int line = __LINE__ + 1;
  const auto generic = Caught([] { ZzThrowGeneric("Sorry, not with an empty selection"); });
  ASSERT_NE(generic, nullptr);
  EXPECT_STREQ(generic->ErrorMessage(), "Sorry, not with an empty selection");
  // The file without its folders: no path of the build reaches an alert.
  EXPECT_EQ(generic->GetFile(), "ZzExceptionTest.cpp");
  EXPECT_EQ(generic->GetLine(), line);
  const auto cancel = Caught([] { ZzThrowCancel(); });
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->ErrorMessage(), nullptr);
}

TEST(ZzException, FixedMessagesOfTheFamily) {
  RecordingPresenter presenter;
  ZzException plain("A.cpp", 3);
  ZzException withMessage("Broken", "A.cpp", 4);
  ZzExceptionOutOfMemory memory("A.cpp", 5);
  ZzExceptionTest test("A.cpp", 6);
  ZzAudioClipImportException import("Cannot import this clip", "A.cpp", 7);
  EXPECT_STREQ(plain.ErrorMessage(), "Unknown exception");
  EXPECT_STREQ(withMessage.ErrorMessage(), "Broken");
  EXPECT_STREQ(memory.ErrorMessage(), "Out of memory");
  EXPECT_STREQ(test.ErrorMessage(),
               "Randomly generated error to check that errors are handled correctly");
  EXPECT_STREQ(import.ErrorMessage(), "Cannot import this clip");
  // An exception built without a message still gives a full alert, with the default text in the
  // message's place.
  plain.DefaultCatcher();
  ASSERT_EQ(presenter.fAlerts.size(), 1u);
  EXPECT_EQ(presenter.fAlerts[0].message, "Exception raised in A.cpp at line 3 : Unknown exception");
}

TEST(ZzException, TheAlertNamesTheSourceFileWithoutItsFolders) {
  RecordingPresenter presenter;
  // The folders are cut off and only the name after the last slash is shown.
  ZzException exception("noMovieFound", "/home/builder/src/Source/Vost/TVostQTFileHandler.cpp", 69);
  exception.DefaultCatcher();
  ASSERT_EQ(presenter.fAlerts.size(), 1u);
  EXPECT_EQ(presenter.fAlerts[0].message, "Exception raised in TVostQTFileHandler.cpp at line 69 : noMovieFound");
}

TEST(ZzException, LongMessageAndFileAreCutButTheAlertHoldsBoth) {
  RecordingPresenter presenter;
  const std::string longText(3000, 'm');
  const std::string longFile(2000, 'f');
  ZzException exception(longText.c_str(), longFile.c_str(), 9);
  // The message of 3000 characters and the file name of 2000 are each cut to kMaxTextLength, which
  // is 1023 as the expected alert shows.
  EXPECT_EQ(exception.GetMessage().size(), ZzException::kMaxTextLength);
  EXPECT_EQ(exception.GetFile().size(), ZzException::kMaxTextLength);
  exception.DefaultCatcher();
  ASSERT_EQ(presenter.fAlerts.size(), 1u);
  // The alert must have room for both texts at full length plus the words around them: 20 + 1023 +
  // 13 + 1023 = 2079 characters. A buffer sized for one text would cut it.
  EXPECT_EQ(presenter.fAlerts[0].message, "Exception raised in " + std::string(1023, 'f')
                                              + " at line 9 : " + std::string(1023, 'm'));
}

TEST(ZzException, ChkerrcaKeepsTheLastFailure) {
  VostErr err;
  // A zero status never erases an earlier failure, so a run of calls can be checked once at the
  // end. A new failure replaces the old one: after 1852797029 and then -50 the record holds -50.
  // The code is kCoreAudioError in both cases and the status goes into the sub-code.
  chkerrca(&err, 0);
  EXPECT_EQ(err, (VostErr{kVostOK, 0}));
  chkerrca(&err, 1852797029);
  EXPECT_EQ(err, (VostErr{kCoreAudioError, 1852797029}));
  chkerrca(&err, 0);
  EXPECT_EQ(err, (VostErr{kCoreAudioError, 1852797029}));
  chkerrca(&err, -50);
  EXPECT_EQ(err, (VostErr{kCoreAudioError, -50}));
}

} // namespace
