/*
 * Checks the reader and writer of MTGA sound files, which hold a 28-byte big-endian header
 * followed by interleaved samples. Files come either from the writer under test or from bytes
 * built by hand, which allows damaged headers and 16-bit data. The tests then read them back
 * through sequential, flat-buffer and ring-buffer calls, and compare samples, frame counts, error
 * codes and open modes. A writer has to be closed or destroyed before its file is inspected, since
 * that is when the frame count in the header becomes final.
 */
#include "Source/Vost/_ME/MEMTGAAudioFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "support/TestFolder.h"
#include "support/TestChunkDocument.h"

namespace {


// Builds a header by hand, independently of the writer: seven 32-bit words, the 64-bit frame count
// being split into its high and low halves, which makes 28 bytes.
std::vector<uint8_t> HeaderBytes(uint32_t magic, uint32_t version, uint32_t rate, uint32_t channels,
                                 uint32_t fmt, uint64_t frames) {
  std::vector<uint8_t> out;
  for (uint32_t v : {magic, version, rate, channels, fmt, uint32_t(frames >> 32), uint32_t(frames)}) {
    // The highest byte goes first, so 48000, which is 0xBB80, becomes 00 00 BB 80.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
  }
  return out;
}

class MEMTGAAudioFileTest : public ::testing::Test {
 protected:
  // Writes `frames` stereo frames whose samples count up from `first` by 1.
  std::string WriteStereoCount(const std::string& name, long long frames, float first = 0.0f) {
    const std::string path = fFolder.File(name);
    MEMTGAAudioFile file;
    EXPECT_EQ(file.OpenSaveMTGA(path.c_str(), 48000, 2, kMEMTGAAudioFileFmtFloat32).code, kVostOK);
    std::vector<float> samples(size_t(frames) * 2);
    // Frame f holds first + 2f on the left and first + 2f + 1 on the right, so a sample's value
    // tells where in the file it came from.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = first + float(i);
    EXPECT_EQ(file.WriteFloat32Frames(samples.data(), frames).code, kVostOK);
    EXPECT_EQ(file.Close().code, kVostOK);
    return path;
  }

  TestFolder fFolder;
};

TEST_F(MEMTGAAudioFileTest, TwoStereoFramesGiveTheGolden44ByteFile) {
  const std::string path = fFolder.File("golden.mtga");
  MEMTGAAudioFile file;
  ASSERT_EQ(file.OpenSaveMTGA(path.c_str(), 44100, 2, kMEMTGAAudioFileFmtFloat32).code, kVostOK);
  EXPECT_EQ(file.GetOpenMode(), MEMTGAAudioFile::kWritingPath);
  const float frames[] = {1.0f, -1.0f, 0.5f, 0.0f};
  ASSERT_EQ(file.WriteFloat32Frames(frames, 2).code, kVostOK);
  ASSERT_EQ(file.Close().code, kVostOK);
  // The header takes 28 bytes and two stereo float frames take 16, which makes 44. Samples are
  // big-endian like the header, so 1.0, which is 0x3F800000, starts with 3F.
  const std::vector<uint8_t> expected = {
      'M', 'T', 'G', 'A', 0x00, 0x01, 0x00, 0x00,  // magic, version
      0x00, 0x00, 0xAC, 0x44, 0x00, 0x00, 0x00, 0x02,  // 44100 Hz, 2 channels
      0x00, 0x00, 0x00, 0x01,                          // 32-bit float
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02,  // 2 frames
      0x3F, 0x80, 0x00, 0x00, 0xBF, 0x80, 0x00, 0x00,  // 1.0, -1.0
      0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 0.5, 0.0
  };
  EXPECT_EQ(TestFolder::ReadBytes(path), expected);
}

TEST_F(MEMTGAAudioFileTest, EmptyFileClosesTo28BytesAndZeroFrames) {
  const std::string path = WriteStereoCount("empty.mtga", 0);
  EXPECT_EQ(std::filesystem::file_size(path), 28u);
  // Both start at -1 so that the zero frame count must have been written by the call.
  long channels = -1;
  long long frames = -1;
  MEMTGAAudioFile::GetFileInfo(path.c_str(), &channels, &frames);
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(frames, 0);
}

TEST_F(MEMTGAAudioFileTest, CloseWithStrayBytesKeepsWholeFramesOnly) {
  const std::string path = fFolder.File("stray.mtga");
  MEMTGAAudioFile file;
  ASSERT_EQ(file.OpenSaveMTGA(path.c_str(), 48000, 2, kMEMTGAAudioFileFmtFloat32).code, kVostOK);
  const float frames[] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(file.WriteFloat32Frames(frames, 3).code, kVostOK);
  ASSERT_EQ(file.Seek(3).code, kVostOK);  // pushes the frames to the file
  // A second descriptor in append mode adds five bytes behind the writer's back. The file then has
  // 28 + 24 + 5 = 57 bytes while the writer is still open.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "stray", 5), 5);
  ::close(fd);
  ASSERT_EQ(file.Close().code, kVostOK);

  // Five bytes are less than one 8-byte frame, so Close has to cut them off and leave 52 bytes.
  EXPECT_EQ(std::filesystem::file_size(path), 28u + 3 * 8);
  MEMTGAAudioFile reader;
  ASSERT_EQ(reader.OpenReadMTGA(path.c_str()).code, kVostOK);
  EXPECT_EQ(reader.GetNbFrames(), 3);
  float back[6] = {};
  // Goes in as the number of frames wanted and comes back as the number read.
  long long n = 3;
  ASSERT_EQ(reader.ReadFloat32Frames(back, &n).code, kVostOK);
  EXPECT_EQ(n, 3);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(back[i], frames[i]);
}

TEST_F(MEMTGAAudioFileTest, GetFileInfoRefusesDamagedFilesWithTheirTexts) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;  // empty: no file at all
    const char* message;
  };
  std::vector<uint8_t> shortFile = HeaderBytes(0x4D544741, 0x00010000, 48000, 2, 1, 0);
  // One byte less than a full header.
  shortFile.resize(27);
  const Case cases[] = {
      {"missing", {}, "Sorry, cannot open internal audio file"},
      {"short", shortFile, "Sorry, cannot read internal audio file header"},
      {"magic", HeaderBytes(0x4D544742, 0x00010000, 48000, 2, 1, 0),
       "Sorry, wrong internal audio file format"},
      {"version", HeaderBytes(0x4D544741, 0x00010001, 48000, 2, 1, 0),
       "Sorry, wrong internal audio file version"},
      {"nochannels", HeaderBytes(0x4D544741, 0x00010000, 48000, 0, 1, 0),
       "Sorry, wrong internal audio file format"},
      {"badformat", HeaderBytes(0x4D544741, 0x00010000, 48000, 2, 7, 0),
       "Sorry, wrong internal audio file format"},
  };
  for (const Case& c : cases) {
    const std::string path = fFolder.File(c.name);
    if (!c.bytes.empty()) TestFolder::WriteBytes(path, c.bytes);
    // The values start at 5 so that the checks below prove that both results are zeroed when the
    // call fails.
    long channels = 5;
    long long frames = 5;
    std::string message;
    try {
      MEMTGAAudioFile::GetFileInfo(path.c_str(), &channels, &frames);
    } catch (ZzException* e) {
      // The exception is thrown as a pointer, so the catcher has to delete it, and the text is
      // copied out first. If nothing is thrown the message stays empty and the comparison fails.
      message = e->ErrorMessage();
      delete e;
    }
    EXPECT_EQ(message, c.message) << c.name;
    EXPECT_EQ(channels, 0) << c.name;
    EXPECT_EQ(frames, 0) << c.name;
  }
}

TEST_F(MEMTGAAudioFileTest, OpenReadRefusesWhatItCannotUse) {
  std::vector<uint8_t> shortFile = HeaderBytes(0x4D544741, 0x00010000, 48000, 2, 1, 0);
  shortFile.resize(20);
  TestFolder::WriteBytes(fFolder.File("short"), shortFile);
  TestFolder::WriteBytes(fFolder.File("magic"), HeaderBytes(0x41474D54, 0x00010000, 48000, 2, 1, 0));
  // This header is well formed except for its 100000 channels, so the channel count alone gets it
  // refused.
  TestFolder::WriteBytes(fFolder.File("huge"), HeaderBytes(0x4D544741, 0x00010000, 48000, 100000, 1, 0));
  // A FIFO without a writer would block a plain open for reading. The reader must answer with an
  // error instead of waiting.
  ASSERT_EQ(::mkfifo(fFolder.File("fifo").c_str(), 0600), 0);
  struct Case {
    const char* name;
    int32_t code;
  };
  for (const Case& c : {Case{"missing", kVostErrCannotOpenFileForReading},
                        Case{"fifo", kVostErrCannotOpenFileForReading},
                        Case{"short", kVostErrErrorReadingInFile},
                        Case{"magic", kVostErrFormatUnsupported},
                        Case{"huge", kVostErrFormatUnsupported}}) {
    MEMTGAAudioFile file;
    EXPECT_EQ(file.OpenReadMTGA(fFolder.File(c.name).c_str()).code, c.code) << c.name;
    // A refused open must leave the object closed, including when the file itself could be opened
    // and only its header was bad.
    EXPECT_EQ(file.GetOpenMode(), MEMTGAAudioFile::kClosed) << c.name;
  }
}

TEST_F(MEMTGAAudioFileTest, SeekPositionsAtTheFrameOfItsIndex) {
  const std::string path = WriteStereoCount("count.mtga", 50);
  MEMTGAAudioFile file;
  ASSERT_EQ(file.OpenReadMTGA(path.c_str()).code, kVostOK);
  EXPECT_EQ(file.SizeOfFrame(), 8);
  // Covers both ends and the middle of the 50 frames. Frame 17 starts at byte 28 + 17 * 8 = 164
  // and holds the samples 34 and 35.
  for (long long frame : {0LL, 1LL, 17LL, 49LL}) {
    ASSERT_EQ(file.Seek(frame).code, kVostOK);
    float two[2] = {-1, -1};
    long long n = 1;
    ASSERT_EQ(file.ReadFloat32Frames(two, &n).code, kVostOK);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(two[0], float(2 * frame)) << frame;
    EXPECT_EQ(two[1], float(2 * frame + 1)) << frame;
  }
  EXPECT_EQ(file.Seek(-1).code, kVostErrErrorSeekingInFile);
  // The duration comes from the rate in the header, 48000, which WriteStereoCount passed to the
  // writer.
  EXPECT_DOUBLE_EQ(file.GetDurationSec(), 50.0 / 48000.0);
}

TEST_F(MEMTGAAudioFileTest, RingReadWrapsToTheRingStart) {
  const std::string path = WriteStereoCount("ring.mtga", 200);
  MEMTGAAudioFile file;
  ASSERT_EQ(file.OpenReadMTGA(path.c_str()).code, kVostOK);
  const long log2 = 7;  // 128 frames
  std::vector<float> ring(128 * 2, -1.0f);
  // The ring position keeps growing and only its low 7 bits choose a slot, so 1000 * 128 + 88
  // means slot 88. Of the 100 frames read from file frame 10 on, 40 fill slots 88 to 127 and the
  // other 60 wrap to slots 0 to 59.
  ASSERT_EQ(file.ReadFloat32ContentToRingBuffer(ring.data(), log2, 1000LL * 128 + 88, 10, 100).code,
            kVostOK);
  for (int slot = 0; slot < 128; ++slot) {
    float expected = -1.0f;  // slots 60..87 are not touched
    // Slot 88 gets file frame 10, whose left sample is 20.
    if (slot >= 88) expected = float(2 * (10 + slot - 88));
    // The 40 frames before the wrap are already used up, so slot 0 gets file frame 50, whose left
    // sample is 100.
    if (slot < 60) expected = float(2 * (10 + 40 + slot));
    ASSERT_EQ(ring[2 * slot], expected) << slot;
  }
  // One frame more than the ring holds would overwrite the start of the same read, so the request
  // is refused.
  EXPECT_NE(file.ReadFloat32ContentToRingBuffer(ring.data(), log2, 0, 0, 129).code, kVostOK);
}

TEST_F(MEMTGAAudioFileTest, FlatReadPastTheEndZeroesTheRestAndSaysSo) {
  // Samples count from 1, so no stored sample is zero and each zero in the buffer must come from
  // the fill after the end.
  const std::string path = WriteStereoCount("flat.mtga", 10, 1.0f);
  MEMTGAAudioFile file;
  ASSERT_EQ(file.OpenReadMTGA(path.c_str()).code, kVostOK);
  std::vector<float> buf(2 * 8, 99.0f);
  // Only frames 6 to 9 of the 8 requested exist. Their samples are 13 to 20 because sample 12 of
  // the file holds 1 + 12, and the remaining 8 floats are zeroed. The error code is returned
  // although the buffer is fully usable.
  EXPECT_EQ(file.ReadFloat32ContentToFlatBuffer(buf.data(), 6, 8).code, kVostErrErrorReadingInFile);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(buf[i], float(13 + i));
  for (int i = 8; i < 16; ++i) EXPECT_EQ(buf[i], 0.0f);
  buf.assign(2 * 10, 99.0f);
  EXPECT_EQ(file.ReadFloat32ContentToFlatBuffer(buf.data(), 0, 10).code, kVostOK);
  EXPECT_EQ(buf[19], 20.0f);
}

TEST_F(MEMTGAAudioFileTest, SixteenBitFilesReadAsRawShortsOrAsConvertedFloats) {
  // Format 0 marks 16-bit samples, here three mono frames. The bytes are built by hand because the
  // writer's 16-bit call is not implemented.
  std::vector<uint8_t> bytes = HeaderBytes(0x4D544741, 0x00010000, 22050, 1, 0, 3);
  for (uint16_t v : {uint16_t(0x4000), uint16_t(0x8000), uint16_t(0x0001)}) {
    bytes.push_back(uint8_t(v >> 8));
    bytes.push_back(uint8_t(v));
  }
  const std::string path = fFolder.File("short16.mtga");
  TestFolder::WriteBytes(path, bytes);
  MEMTGAAudioFile file;
  ASSERT_EQ(file.OpenReadMTGA(path.c_str()).code, kVostOK);
  EXPECT_EQ(file.GetFmt(), kMEMTGAAudioFileFmtSInt16);
  EXPECT_EQ(file.SizeOfFrame(), 2);
  short shorts[3] = {};
  long long n = 3;
  ASSERT_EQ(file.ReadSInt16Frames(shorts, &n).code, kVostOK);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(shorts[0], 16384);
  EXPECT_EQ(shorts[1], -32768);
  EXPECT_EQ(shorts[2], 1);
  float floats[3] = {};
  // Both the count and the file position were used up by the raw read, so each is reset before the
  // same frames are read as floats.
  n = 3;
  ASSERT_EQ(file.Seek(0).code, kVostOK);
  ASSERT_EQ(file.ReadFloat32Frames(floats, &n).code, kVostOK);
  // The divisor is 32768, so 0x4000, which is 16384, gives exactly 0.5 and the lowest value,
  // -32768, gives exactly -1.
  EXPECT_EQ(floats[0], 0.5f);
  EXPECT_EQ(floats[1], -1.0f);
  EXPECT_EQ(floats[2], 1.0f / 32768.0f);
}

TEST_F(MEMTGAAudioFileTest, HeaderClaimingMoreFramesThanPresentCountsOnlyThoseThere) {
  std::vector<uint8_t> bytes = HeaderBytes(0x4D544741, 0x00010000, 48000, 2, 1, 1000000);
  // The header claims a million frames, but only 43 bytes of samples follow it. That is five whole
  // 8-byte frames and three bytes over, so both the reader and GetFileInfo must answer 5.
  bytes.resize(bytes.size() + 8 * 5 + 3, 0);
  const std::string path = fFolder.File("liar.mtga");
  TestFolder::WriteBytes(path, bytes);
  MEMTGAAudioFile file;
  ASSERT_EQ(file.OpenReadMTGA(path.c_str()).code, kVostOK);
  EXPECT_EQ(file.GetNbFrames(), 5);
  long channels = 0;
  long long frames = 0;
  MEMTGAAudioFile::GetFileInfo(path.c_str(), &channels, &frames);
  EXPECT_EQ(frames, 5);
}

TEST_F(MEMTGAAudioFileTest, ChunkFilesAreNamedByIndexAndTakeTheDocumentRate) {
  // The index is written in lower-case hexadecimal without padding, so 26 becomes 0x1a.
  EXPECT_EQ(MEMTGAAudioFile::GetChunkFilePath("/p", 0), "/p/mtgaudiochunk0x0.mtga");
  EXPECT_EQ(MEMTGAAudioFile::GetChunkFilePath("/p", 26), "/p/mtgaudiochunk0x1a.mtga");
  EXPECT_EQ(MEMTGAAudioFile::GetChunkFilePath("/p", 4096), "/p/mtgaudiochunk0x1000.mtga");

  // Opening a new chunk file takes no rate argument. The unusual 32000 shows later that the header
  // got the document's rate.
  TestChunkDocument doc(fFolder.Path(), 32000);
  // The chunk has a duration of 0, yet the reader reports 3 frames below, so the count comes from
  // the file and not from the chunk.
  const MEAudioChunk chunk(&doc, 26, 0, 0);
  MEMTGAAudioFile writer;
  ASSERT_EQ(writer.OpenSaveNewChunkFile(&doc, chunk, 1).code, kVostOK);
  EXPECT_EQ(writer.GetOpenMode(), MEMTGAAudioFile::kWritingChunk);
  const float mono[] = {0.25f, 0.5f, 0.75f};
  ASSERT_EQ(writer.WriteFloat32Frames(mono, 3).code, kVostOK);
  ASSERT_EQ(writer.Close().code, kVostOK);
  EXPECT_TRUE(std::filesystem::exists(fFolder.File("mtgaudiochunk0x1a.mtga")));

  MEMTGAAudioFile reader;
  ASSERT_EQ(reader.OpenReadChunk(&doc, chunk).code, kVostOK);
  EXPECT_EQ(reader.GetOpenMode(), MEMTGAAudioFile::kReadingChunk);
  EXPECT_EQ(reader.GetOpenChunk().GetFileIndex(), 26);
  EXPECT_EQ(reader.GetFrameRate(), 32000u);
  EXPECT_EQ(reader.GetNbChannels(), 1u);
  EXPECT_EQ(reader.GetNbFrames(), 3);

  MEMTGAAudioFile missing;
  EXPECT_EQ(missing.OpenReadChunk(&doc, MEAudioChunk(&doc, 27, 0, 0)).code,
            kVostErrCannotOpenFileForReading);
  // A failed chunk open leaves the object closed, just as a failed open by path does.
  EXPECT_EQ(missing.GetOpenMode(), MEMTGAAudioFile::kClosed);
}

TEST_F(MEMTGAAudioFileTest, ClosedFileAndMissingOperationsAnswerPlainly) {
  MEMTGAAudioFile file;
  EXPECT_EQ(file.Close().code, kVostOK);
  EXPECT_EQ(file.Close().code, kVostOK);
  // Calls the class does not implement answer kVostErrNYI, even on a closed file and with null
  // arguments.
  EXPECT_EQ(file.OpenAppend("x").code, kVostErrNYI);
  EXPECT_EQ(file.ReadSInt24Frames(nullptr, nullptr).code, kVostErrNYI);
  EXPECT_EQ(file.WriteSInt16Frames(nullptr, 0).code, kVostErrNYI);
  // The parent folder does not exist, and opening for writing does not create it.
  EXPECT_EQ(file.OpenSaveMTGA(fFolder.File("no/such/folder.mtga").c_str(), 48000, 2,
                              kMEMTGAAudioFileFmtFloat32).code,
            kVostErrCannotOpenFileForWriting);
  EXPECT_EQ(file.GetOpenMode(), MEMTGAAudioFile::kClosed);
  const float one[2] = {};
  EXPECT_EQ(file.WriteFloat32Frames(one, 1).code, kVostErrErrorWritingInFile);
}

TEST_F(MEMTGAAudioFileTest, DestroyingAWriterFixesTheFrameCount) {
  const std::string path = fFolder.File("dropped.mtga");
  {
    // The scope ends without a call to Close, so the destructor has to finish the header.
    // Otherwise the count of 4 would be missing when the file is inspected below.
    MEMTGAAudioFile file;
    ASSERT_EQ(file.OpenSaveMTGA(path.c_str(), 48000, 2, kMEMTGAAudioFileFmtFloat32).code, kVostOK);
    const float frames[8] = {};
    ASSERT_EQ(file.WriteFloat32Frames(frames, 4).code, kVostOK);
  }
  long channels = 0;
  long long frames = 0;
  MEMTGAAudioFile::GetFileInfo(path.c_str(), &channels, &frames);
  EXPECT_EQ(frames, 4);
}

}  // namespace
