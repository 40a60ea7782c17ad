/*
 * Turns a movie in memory into the bytes of a QuickTime file and back. Flatten first gathers the
 * inline sample bytes into one blob, writes them as the media data, and then writes the movie
 * atom, whose tables can name final file offsets because those bytes are already placed. Next to
 * the standard atoms go private ones that hold exact values the standard tables round, clamp or
 * have no field for. Parse needs both kinds: it walks the atom tree from movie to track to media,
 * checks counts, ranges and offsets as it goes, and hands over the movie only when the whole tree
 * was accepted. Write and Read put file handling around these two, and both pass on the movie's
 * folder so that references into it can be stored relative.
 */
#include "Platform/Movie/QTMovieFile.h"

#include "Platform/BigEndian.h"
#include "Platform/Movie/QTMovie.h"
#include "Platform/NewFile.h"
#include "Platform/Files/FolderPath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <unistd.h>

namespace {

// Stored at the start of each private atom; the readers refuse a different value. A change to the
// fields written there needs a new number here, or older files would be read with the wrong
// layout.
constexpr uint32_t kPrivateVersion = 1;
constexpr QTFourCC kMovieAtom = QTMakeFourCC("moov");
constexpr QTFourCC kTrackAtom = QTMakeFourCC("trak");
constexpr QTFourCC kMediaAtom = QTMakeFourCC("mdia");
constexpr QTFourCC kPrivateMovie = QTMakeFourCC("Smov");
constexpr QTFourCC kPrivateTrack = QTMakeFourCC("Strk");
constexpr QTFourCC kPrivateMedia = QTMakeFourCC("Smed");
constexpr size_t kMaxTracks = 65535;
// Above this many samples (1,048,576, or 4 MB of 32-bit sizes) the per-sample size table is left
// out.
constexpr int64_t kMaxSizeTable = int64_t(1) << 20;
// Upper bound for the summed durations of a track's edits and of a media's runs when reading. At
// 2^60 it leaves room below the 64-bit limit, so sums and differences of accepted times do not
// overflow.
constexpr int64_t kMaxDuration = int64_t(1) << 60;

// 16.16 fixed point, rounded to nearest: 1.5 becomes 98304 (0x00018000). The value must lie within
// -32768 and just under 32768 to fit.
int32_t ToFixed(double value)
{
  return int32_t(std::lround(value * 65536.0));
}

double FromFixed(uint32_t value)
{
  // The cast to a signed type comes first so that negative values survive: 0xFFFF8000 gives -0.5,
  // not 65535.5.
  return double(int32_t(value)) / 65536.0;
}

// Where each inline run's bytes go in the mdat atom, and the folder (by its name and its
// resolved name) whose files the movie names by their path in it.
struct InlinePlacement {
  // Keyed by the address of the run, so the table writers must walk the same run objects that
  // PlaceInlineData saw. The movie must not change while it is being flattened; a run that is not
  // found gets offset 0.
  std::map<const QTSampleRun*, uint64_t> offsets;
  std::vector<uint8_t> blob;
  // Kept without a trailing slash; empty when there is no usable folder, and then references are
  // stored as they are.
  std::string refFolder;
  std::string resolvedRefFolder;
};

// The folder with links resolved, or an empty string when it cannot be resolved, for example
// because it does not exist. StoredRef skips an empty folder.
std::string ResolvedRefFolder(const std::string& folder)
{
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::canonical(folder, error);
  return error ? std::string() : resolved.string();
}

// A reference to a file of the movie's own folder is kept relative to it, so that a folder
// moved or copied with its movie still names its own files.
std::string StoredRef(const std::string& ref, const InlinePlacement& placement)
{
  // Both spellings are tried because a reference may have been recorded through a link to the
  // folder or through its real path.
  for (const std::string* folder : {&placement.refFolder, &placement.resolvedRefFolder}) {
    if (folder->empty() || folder->back() == '/' || ref.size() <= folder->size() + 1)
      continue;
    // The slash must follow the folder name directly, so with folder /a/m the file /a/m/clips/x.dv
    // becomes clips/x.dv while /a/m2/x.dv stays whole. A second slash is refused because the
    // remainder would begin with one and be taken for an absolute path when read.
    if (ref.compare(0, folder->size(), *folder) == 0 && ref[folder->size()] == '/' && ref[folder->size() + 1] != '/')
      return ref.substr(folder->size() + 1);
  }
  return ref;
}

// Atoms: BeginAtom writes a placeholder size, EndAtom patches it.
size_t BeginAtom(BigEndianWriter& w, QTFourCC type)
{
  // The returned position is that of the size field, which EndAtom needs to patch it.
  const size_t start = w.Size();
  w.Put32(0);
  w.Put32(type);
  return start;
}

void EndAtom(BigEndianWriter& w, size_t start)
{
  // The size runs from the size field to the current end of the output, header included. EndAtom
  // therefore has to be called right after the atom's last byte, and inner atoms end before the
  // one around them.
  w.Patch32(start, uint32_t(w.Size() - start));
}

// A full atom: version (8 bits) and flags (24 bits) after the type.
size_t BeginFullAtom(BigEndianWriter& w, QTFourCC type, uint8_t version, uint32_t flags)
{
  const size_t start = BeginAtom(w, type);
  w.Put8(version);
  w.Put24(flags & 0xFFFFFF);
  return start;
}

void PutMatrix(BigEndianWriter& w, const QTMatrix& m)
{
  // Written row by row. The third value of each row belongs to the fixed last column, which is in
  // 2.30 fixed point, so 0x40000000 is 1.0; the other values are 16.16.
  w.Put32(uint32_t(ToFixed(m.a)));
  w.Put32(uint32_t(ToFixed(m.b)));
  w.Put32(0);
  w.Put32(uint32_t(ToFixed(m.c)));
  w.Put32(uint32_t(ToFixed(m.d)));
  w.Put32(0);
  w.Put32(uint32_t(ToFixed(m.tx)));
  w.Put32(uint32_t(ToFixed(m.ty)));
  w.Put32(0x40000000);
}

// Writes the file reference for standard readers. The fixed part of the record is 150 bytes,
// followed by tagged entries and an end mark: for clips/x.dv that makes 150 + 4 + 10 + 4 = 168
// bytes. Our own reader takes the path from the private media atom instead.
void PutAliasRecord(BigEndianWriter& w, const std::string& path)
{
  const std::filesystem::path p(path);
  const std::string name = p.filename().string();
  const size_t start = BeginFullAtom(w, QTMakeFourCC("alis"), 0, 0);
  const size_t recordStart = w.Size();
  w.Put32(0);  // creator
  w.Put16(0);  // record size, patched below
  w.Put16(2);  // version
  w.Put16(0);  // alias kind: file
  w.Put8(0);   // volume name: none
  w.PutZeros(27);
  w.PutZeros(12);
  // The name field has a fixed length of 63 bytes, so a longer name is cut and a shorter one
  // padded; otherwise the fields after it would shift.
  const size_t nameLength = std::min<size_t>(name.size(), 63);
  w.Put8(uint8_t(nameLength));
  w.PutBytes(name.data(), nameLength);
  w.PutZeros(63 - nameLength);
  w.PutZeros(16);
  // A relative reference (a file of the movie's folder) is found by readers from those
  // levels and the last components of the path, and names no absolute place.
  const bool relative = !path.empty() && path.front() != '/';
  w.Put16(1); // levels from the movie's folder up to the common folder
  // One level for each path component: clips/x.dv has one slash and so counts 2.
  w.Put16(uint16_t(relative ? std::count(path.begin(), path.end(), '/') + 1 : 1)); // levels down to the target
  w.PutZeros(16);
  const auto putExtra = [&w](uint16_t type, const std::string& text) {
    w.Put16(type);
    w.Put16(uint16_t(text.size()));
    w.PutBytes(text.data(), text.size());
    // Entries start at even positions, so text of odd length gets a padding byte that its stored
    // length does not count.
    if (text.size() & 1)
      w.Put8(0);
  };
  if (path.size() < 0xFFFF)
    putExtra(2, path);
  w.Put16(0xFFFF);
  w.Put16(0);
  // The record's own size field has 16 bits, so the value is capped there; the field sits just
  // behind the 4-byte creator, hence the offset 4 in the patch.
  const size_t recordSize = std::min<size_t>(w.Size() - recordStart, 0xFFFF);
  w.Patch16(recordStart + 4, uint16_t(recordSize));
  EndAtom(w, start);
}

void PutDataRefs(BigEndianWriter& w, const QTMedia& media, const InlinePlacement& placement)
{
  const size_t dinf = BeginAtom(w, QTMakeFourCC("dinf"));
  const size_t dref = BeginFullAtom(w, QTMakeFourCC("dref"), 0, 0);
  const auto& refs = media.GetDataRefs();
  // The table gets at least one entry: a media without references is given one that points to the
  // movie file itself, marked by flag 1. The private atom keeps the true count of 0.
  w.Put32(uint32_t(std::max<size_t>(refs.size(), 1)));
  if (refs.empty()) {
    EndAtom(w, BeginFullAtom(w, QTMakeFourCC("alis"), 0, 1));
  }
  for (const std::string& ref : refs) {
    if (ref.empty())
      EndAtom(w, BeginFullAtom(w, QTMakeFourCC("alis"), 0, 1)); // the movie file itself
    else
      PutAliasRecord(w, StoredRef(ref, placement));
  }
  EndAtom(w, dref);
  EndAtom(w, dinf);
}

void PutSampleDescriptions(BigEndianWriter& w, const QTMedia& media)
{
  const size_t stsd = BeginFullAtom(w, QTMakeFourCC("stsd"), 0, 0);
  w.Put32(uint32_t(media.GetSampleDescriptions().size()));
  for (const QTSampleDescription& desc : media.GetSampleDescriptions()) {
    const size_t entry = BeginAtom(w, desc.dataFormat);
    w.PutZeros(6);
    w.Put16(desc.dataRefIndex);
    // The 16 bytes written so far (size, format, reserved bytes, reference index) are common to
    // all media types. Sound and video add their own fixed fields, and a text description ends
    // here.
    if (media.GetType() == kQTSoundMediaType) {
      w.Put16(0);
      w.Put16(0);
      w.Put32(desc.vendor);
      w.Put16(desc.channels);
      w.Put16(desc.dataFormat == QTMakeFourCC("fl32") ? 32 : 16);
      w.Put16(0);
      w.Put16(0);
      // The field is 16.16 fixed point and holds rates up to 65535 only, so 96000 is written as 0.
      // The private atom has the full rate.
      w.Put32(desc.sampleRate <= 0xFFFF ? desc.sampleRate << 16 : 0);
    } else if (media.GetType() == kQTVideoMediaType) {
      w.Put16(0);
      w.Put16(0);
      w.Put32(desc.vendor);
      w.Put32(512);
      w.Put32(512);
      w.Put16(desc.width);
      w.Put16(desc.height);
      // Horizontal and vertical resolution in 16.16 fixed point: 72 pixels per inch.
      w.Put32(0x00480000);
      w.Put32(0x00480000);
      w.Put32(0);
      w.Put16(1);
      w.PutZeros(32);
      w.Put16(24);
      w.Put16(0xFFFF);
    }
    EndAtom(w, entry);
  }
  EndAtom(w, stsd);
}

// Maps each run to one duration entry and one chunk. Two runs of 100 and 50 samples give chunks 1
// and 2 holding 100 and 50 samples, with one offset each in the chunk offset table. A run without
// inline bytes gets sample size 1 and offset 0 here; where its samples come from is recorded only
// in the private atom.
void PutSampleTable(BigEndianWriter& w, const QTMedia& media, const InlinePlacement& placement, uint64_t mdatData)
{
  const size_t stbl = BeginAtom(w, QTMakeFourCC("stbl"));
  PutSampleDescriptions(w, media);
  const auto& runs = media.GetRuns();

  const size_t stts = BeginFullAtom(w, QTMakeFourCC("stts"), 0, 0);
  w.Put32(uint32_t(runs.size()));
  for (const QTSampleRun& run : runs) {
    w.Put32(uint32_t(std::min<int64_t>(run.count, 0xFFFFFFFF)));
    w.Put32(uint32_t(std::min<int64_t>(run.sampleDuration, 0x7FFFFFFF)));
  }
  EndAtom(w, stts);

  // One chunk per run.
  const size_t stsc = BeginFullAtom(w, QTMakeFourCC("stsc"), 0, 0);
  w.Put32(uint32_t(runs.size()));
  for (size_t i = 0; i < runs.size(); ++i) {
    // Chunk numbers start at 1.
    w.Put32(uint32_t(i + 1));
    w.Put32(uint32_t(std::min<int64_t>(runs[i].count, 0xFFFFFFFF)));
    w.Put32(runs[i].descIndex);
  }
  EndAtom(w, stsc);

  bool uniform = true;
  uint32_t uniformSize = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    // The samples of a run share its bytes evenly, so the count must not be 0 when a run has data.
    const uint32_t size = runs[i].data ? uint32_t(runs[i].data->size() / size_t(runs[i].count)) : 1;
    if (i == 0)
      uniformSize = size;
    // A size of 0 cannot be written as the common size, because 0 in that field announces a table
    // of single sizes.
    uniform = uniform && size == uniformSize && size > 0;
  }
  const size_t stsz = BeginFullAtom(w, QTMakeFourCC("stsz"), 0, 0);
  int64_t total = 0;
  for (const QTSampleRun& run : runs)
    total += run.count;
  // Other readers only list what a sample table this long would hold; the exact sizes
  // live in the private atom.
  uniform = uniform || total > kMaxSizeTable;
  w.Put32(uniform ? uniformSize : 0);
  w.Put32(uint32_t(std::min<int64_t>(total, 0xFFFFFFFF)));
  if (!uniform) {
    for (const QTSampleRun& run : runs) {
      const uint32_t size = run.data ? uint32_t(run.data->size() / size_t(run.count)) : 1;
      for (int64_t s = 0; s < run.count; ++s)
        w.Put32(size);
    }
  }
  EndAtom(w, stsz);

  const size_t co64 = BeginFullAtom(w, QTMakeFourCC("co64"), 0, 0);
  w.Put32(uint32_t(runs.size()));
  for (const QTSampleRun& run : runs) {
    const auto found = placement.offsets.find(&run);
    // Chunk offsets count from the start of the file, so the position in the blob is added to
    // where the blob begins.
    w.Put64(found == placement.offsets.end() ? 0 : mdatData + found->second);
  }
  EndAtom(w, co64);
  EndAtom(w, stbl);
}

// Field order and widths here have to match ReadPrivateMedia exactly, including the entry sizes it
// uses to check its counts. Durations, counts and source positions are stored in full 64 bits,
// without the clamping of the standard tables.
void PutPrivateMedia(BigEndianWriter& w, const QTMedia& media, const InlinePlacement& placement, uint64_t mdatData)
{
  const size_t atom = BeginAtom(w, kPrivateMedia);
  w.Put32(kPrivateVersion);
  w.Put32(media.GetPlayHints());
  w.Put32(uint32_t(media.GetDataRefs().size()));
  for (const std::string& ref : media.GetDataRefs())
    w.PutString(StoredRef(ref, placement));
  w.Put32(uint32_t(media.GetSampleDescriptions().size()));
  for (const QTSampleDescription& desc : media.GetSampleDescriptions()) {
    w.Put32(desc.dataFormat);
    w.Put16(desc.dataRefIndex);
    w.Put16(desc.width);
    w.Put16(desc.height);
    w.Put16(desc.channels);
    w.Put32(desc.sampleRate);
    w.Put32(desc.vendor);
    w.Put16(desc.streamOrdinal);
  }
  w.Put32(uint32_t(media.GetRuns().size()));
  for (const QTSampleRun& run : media.GetRuns()) {
    w.Put64(uint64_t(run.sampleDuration));
    w.Put64(uint64_t(run.count));
    w.Put32(run.descIndex);
    w.Put64(uint64_t(run.sourceStart));
    w.Put64(uint64_t(run.sourceStep));
    w.Put32(uint32_t(run.sourceScale));
    const auto found = placement.offsets.find(&run);
    // A separate flag tells a run with an empty block of inline bytes from one without inline
    // bytes; size 0 alone would not.
    w.Put8(run.data ? 1 : 0);
    w.Put64(found == placement.offsets.end() ? 0 : mdatData + found->second);
    w.Put64(run.data ? run.data->size() : 0);
  }
  EndAtom(w, atom);
}

void PutMedia(BigEndianWriter& w, const QTMedia& media, const InlinePlacement& placement, uint64_t mdatData)
{
  const size_t mdia = BeginAtom(w, kMediaAtom);
  // Version 1 of this header has 64-bit times and duration; the two zeros are the creation and
  // modification times.
  const size_t mdhd = BeginFullAtom(w, QTMakeFourCC("mdhd"), 1, 0);
  w.Put64(0);
  w.Put64(0);
  w.Put32(uint32_t(media.GetTimeScale()));
  w.Put64(uint64_t(media.GetDuration()));
  w.Put16(0);
  w.Put16(0);
  EndAtom(w, mdhd);

  const size_t hdlr = BeginFullAtom(w, QTMakeFourCC("hdlr"), 0, 0);
  w.Put32(QTMakeFourCC("mhlr"));
  w.Put32(media.GetType());
  w.PutZeros(12);
  w.Put8(0);
  EndAtom(w, hdlr);

  const size_t minf = BeginAtom(w, QTMakeFourCC("minf"));
  if (media.GetType() == kQTVideoMediaType) {
    const size_t vmhd = BeginFullAtom(w, QTMakeFourCC("vmhd"), 0, 1);
    w.Put16(0x40);
    w.PutZeros(6);
    EndAtom(w, vmhd);
  } else if (media.GetType() == kQTSoundMediaType) {
    const size_t smhd = BeginFullAtom(w, QTMakeFourCC("smhd"), 0, 0);
    w.PutZeros(4);
    EndAtom(w, smhd);
  } else {
    const size_t gmhd = BeginAtom(w, QTMakeFourCC("gmhd"));
    const size_t gmin = BeginFullAtom(w, QTMakeFourCC("gmin"), 0, 0);
    w.Put16(0x40);
    w.PutZeros(6);
    w.PutZeros(4);
    EndAtom(w, gmin);
    EndAtom(w, gmhd);
  }
  // A second handler atom, this one for the data references. It lies inside 'minf', so the reader,
  // which looks only among the direct children of 'mdia', finds the media handler above and not
  // this one.
  const size_t dhlr = BeginFullAtom(w, QTMakeFourCC("hdlr"), 0, 0);
  w.Put32(QTMakeFourCC("dhlr"));
  w.Put32(QTMakeFourCC("alis"));
  w.PutZeros(12);
  w.Put8(0);
  EndAtom(w, dhlr);
  PutDataRefs(w, media, placement);
  PutSampleTable(w, media, placement, mdatData);
  EndAtom(w, minf);
  PutPrivateMedia(w, media, placement, mdatData);
  EndAtom(w, mdia);
}

void PutTrack(BigEndianWriter& w, const QTTrack& track, const InlinePlacement& placement, uint64_t mdatData)
{
  const QTMovie& movie = track.GetMovie();
  const size_t trak = BeginAtom(w, kTrackAtom);
  // Bit 0 of the flags means enabled, and it is the only flag the reader looks at.
  const size_t tkhd = BeginFullAtom(w, QTMakeFourCC("tkhd"), 1, track.IsEnabled() ? 0xF : 0xE);
  w.Put64(0);
  w.Put64(0);
  w.Put32(track.GetID());
  w.Put32(0);
  w.Put64(uint64_t(track.GetDuration()));
  w.PutZeros(8);
  w.Put16(uint16_t(track.GetLayer()));
  w.Put16(0);
  // 8.8 fixed point: full volume 1.0 is stored as 256.
  w.Put16(uint16_t(std::lround(track.GetVolume() * 256.0)));
  w.Put16(0);
  PutMatrix(w, track.GetMatrix());
  w.Put32(uint32_t(ToFixed(track.GetWidth())));
  w.Put32(uint32_t(ToFixed(track.GetHeight())));
  EndAtom(w, tkhd);

  if (!track.GetReferences().empty()) {
    const size_t tref = BeginAtom(w, QTMakeFourCC("tref"));
    for (const auto& [type, ids] : track.GetReferences()) {
      const size_t ref = BeginAtom(w, type);
      for (uint32_t id : ids)
        w.Put32(id);
      EndAtom(w, ref);
    }
    EndAtom(w, tref);
  }

  const QTMedia* media = track.GetMedia();
  const size_t edts = BeginAtom(w, QTMakeFourCC("edts"));
  const size_t elst = BeginFullAtom(w, QTMakeFourCC("elst"), 1, 0);
  w.Put32(uint32_t(track.GetEdits().size()));
  for (const QTEdit& edit : track.GetEdits()) {
    w.Put64(uint64_t(edit.duration));
    // In the standard edit list a media time of -1 marks a stretch where the track shows nothing.
    w.Put64(uint64_t(edit.IsEmpty() ? -1 : edit.mediaTime));
    double rate = 1.0;
    if (!edit.IsEmpty() && media && edit.duration > 0)
      rate = double(edit.mediaDuration) * movie.GetTimeScale() / (double(media->GetTimeScale()) * double(edit.duration));
    w.Put32(uint32_t(ToFixed(rate)));
  }
  EndAtom(w, elst);
  EndAtom(w, edts);

  // The edit list above holds only a rounded rate, from which the exact media duration cannot be
  // recovered, so the edits are stored again with it. The reader takes edits, input map, width and
  // height from this atom.
  const size_t own = BeginAtom(w, kPrivateTrack);
  w.Put32(kPrivateVersion);
  w.Put32(uint32_t(track.GetEdits().size()));
  for (const QTEdit& edit : track.GetEdits()) {
    w.Put64(uint64_t(edit.duration));
    w.Put64(uint64_t(edit.mediaTime));
    w.Put64(uint64_t(edit.mediaDuration));
  }
  w.Put32(uint32_t(track.GetInputMap().size()));
  for (const QTInputMapEntry& entry : track.GetInputMap()) {
    w.Put32(entry.referenceIndex);
    w.Put32(entry.dataType);
    w.Put32(entry.sourceName);
  }
  w.Put32(uint32_t(ToFixed(track.GetWidth())));
  w.Put32(uint32_t(ToFixed(track.GetHeight())));
  EndAtom(w, own);

  if (media)
    PutMedia(w, *media, placement, mdatData);
  EndAtom(w, trak);
}

// Must run before anything is written, since the table writers need the finished map. Track
// numbers start at 1.
InlinePlacement PlaceInlineData(const QTMovie& movie, const std::string& referenceFolder)
{
  InlinePlacement placement;
  std::string folder = referenceFolder;
  // A trailing slash is removed because StoredRef expects the slash after the folder name. The
  // root folder alone counts as no folder, which leaves references absolute.
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  if (folder.size() > 1) {
    placement.refFolder = folder;
    placement.resolvedRefFolder = ResolvedRefFolder(folder);
  }
  for (size_t i = 1; i <= movie.GetTrackCount(); ++i) {
    const QTMedia* media = movie.GetIndTrack(i)->GetMedia();
    if (!media)
      continue;
    for (const QTSampleRun& run : media->GetRuns()) {
      if (!run.data)
        continue;
      // Taken before the bytes are appended, so it is the start of this run: runs of 100 and 40
      // bytes get offsets 0 and 100.
      placement.offsets[&run] = placement.blob.size();
      placement.blob.insert(placement.blob.end(), run.data->begin(), run.data->end());
    }
  }
  return placement;
}

} // namespace

std::vector<uint8_t> QTMovieFile::Flatten(const QTMovie& movie, const std::string& referenceFolder)
{
  const InlinePlacement placement = PlaceInlineData(movie, referenceFolder);
  BigEndianWriter w;
  const size_t ftyp = BeginAtom(w, QTMakeFourCC("ftyp"));
  w.Put32(QTMakeFourCC("qt  "));
  w.Put32(0x20050300);
  w.Put32(QTMakeFourCC("qt  "));
  EndAtom(w, ftyp);

  // The mdat atom always uses the 64-bit size form so that its header has one length.
  w.Put32(1);
  w.Put32(QTMakeFourCC("mdat"));
  w.Put64(16 + placement.blob.size());
  // The 'ftyp' atom takes 20 bytes and the header before this point 16, so the media data starts
  // at byte 36 and a run at blob offset 100 is found at 136.
  const uint64_t mdatData = w.Size();
  w.PutBytes(placement.blob.data(), placement.blob.size());

  const size_t moov = BeginAtom(w, kMovieAtom);
  const size_t mvhd = BeginFullAtom(w, QTMakeFourCC("mvhd"), 1, 0);
  w.Put64(0);
  w.Put64(0);
  w.Put32(uint32_t(movie.GetTimeScale()));
  w.Put64(uint64_t(movie.GetDuration()));
  w.Put32(0x00010000);
  w.Put16(0x0100);
  w.PutZeros(10);
  PutMatrix(w, QTMatrix{});
  w.PutZeros(8); // preview time and duration
  // The standard field has 32 bits, so the time is clamped into it; the private movie atom below
  // keeps the signed 64-bit value.
  w.Put32(uint32_t(std::clamp<QTTimeValue>(movie.GetPosterTime(), 0, 0xFFFFFFFF)));
  w.PutZeros(12); // selection and current time
  w.Put32(movie.GetNextTrackID());
  EndAtom(w, mvhd);

  const size_t own = BeginAtom(w, kPrivateMovie);
  w.Put32(kPrivateVersion);
  w.Put32(movie.GetNextTrackID());
  w.Put64(uint64_t(movie.GetPosterTime()));
  EndAtom(w, own);

  for (size_t i = 1; i <= movie.GetTrackCount(); ++i)
    PutTrack(w, *movie.GetIndTrack(i), placement, mdatData);
  EndAtom(w, moov);
  return std::move(w.Bytes());
}

QTStatus QTMovieFile::Write(const QTMovie& movie, const std::string& path)
{
  if (path.empty())
    return kQTParamErr;
  PlatformReplacementFile file(path, "writing");
  // A path without a folder part yields an empty folder, and references are then stored unchanged.
  return Write(movie, file, std::filesystem::path(path).parent_path().string());
}

QTStatus QTMovieFile::Write(const QTMovie& movie, PlatformReplacementFile& file, const std::string& referenceFolder)
{
  if (!file.IsOpen())
    return file.Error() == ENOENT ? kQTFileNotFoundErr : kQTIOErr;
  const std::vector<uint8_t> bytes = Flatten(movie, referenceFolder);
  // Commit is reached only after every byte was written; a failure of either step leads to
  // Discard.
  if (file.WriteAll(bytes.data(), bytes.size()) && file.Commit())
    return kQTNoErr;
  file.Discard();
  return kQTIOErr;
}

QTStatus QTMovieFile::Read(const std::string& path, std::unique_ptr<QTMovie>& movie)
{
  // Opened without waiting and read only as a regular file: a pipe or a device at the name
  // (a package someone sent may hold one) is no movie, and is never waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return kQTFileNotFoundErr;
  struct stat info {};
  // Checked on the open descriptor rather than on the name, so the answer holds for the very file
  // that is read below.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return kQTFileNotFoundErr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // From here on the stream owns the descriptor, and fclose closes both. Only when fdopen fails
  // does it have to be closed by hand.
  FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    ::close(fd);
    return kQTFileNotFoundErr;
  }
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t n = 0;
  bool tooLarge = false;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    // Tested before appending, so the buffer does not grow past the limit even if the file gets
    // longer while it is read.
    if (bytes.size() + n > kMaxFileSize) {
      tooLarge = true;
      break;
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  // Has to be asked before fclose, as the stream is gone afterwards. A read error and the end of
  // the file both end the loop with 0 bytes, and this tells them apart.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed)
    return kQTIOErr;
  if (tooLarge)
    return kQTBadMovieFileErr;
  return Parse(bytes.data(), bytes.size(), movie, std::filesystem::path(path).parent_path().string());
}

namespace {

// A view into the parsed bytes, not a copy; it is valid only as long as the buffer given to Parse.
struct Atom {
  QTFourCC type = 0;
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t offset = 0; // of the payload, from the start of the parsed range
};

// Splits a range into its atoms; false when a size does not fit.
bool ReadAtoms(const uint8_t* data, size_t size, std::vector<Atom>& atoms)
{
  BigEndianReader r(data, size);
  while (r.Remaining() > 0) {
    const size_t start = r.Position();
    uint64_t atomSize = r.Get32();
    const QTFourCC type = r.Get32();
    size_t header = 8;
    // Size 1 means that a 64-bit size follows the type, which makes the header 16 bytes; size 0
    // means that the atom reaches to the end of the range.
    if (atomSize == 1) {
      atomSize = r.Get64();
      header = 16;
    } else if (atomSize == 0) {
      atomSize = size - start;
    }
    // The lower bound keeps the payload size from wrapping below zero, the upper one keeps the
    // atom inside its range: at position 40 of 100 bytes, a stated size of 80 exceeds the 60 left
    // and is refused.
    if (!r.Ok() || atomSize < header || atomSize > size - start)
      return false;
    atoms.push_back(Atom{type, data + start + header, size_t(atomSize) - header, start + header});
    r.Skip(size_t(atomSize) - header);
  }
  return true;
}

// The first atom of the type, or null. The pointer leads into the vector, which must outlive it
// and not grow meanwhile.
const Atom* Find(const std::vector<Atom>& atoms, QTFourCC type)
{
  for (const Atom& atom : atoms)
    if (atom.type == type)
      return &atom;
  return nullptr;
}

// Carried down to the media level because inline runs are located by their offset in the whole
// file, not within their atom.
struct ParseState {
  const uint8_t* file = nullptr;
  size_t fileSize = 0;
  std::string refFolder;  // what relative references are relative to
};

bool ReadPrivateMedia(const Atom& atom, const ParseState& state, QTMedia& media)
{
  BigEndianReader r(atom.data, atom.size);
  if (r.Get32() != kPrivateVersion)
    return false;
  media.SetPlayHints(r.Get32(), ~0u);
  uint32_t refCount = 0;
  if (!r.GetCount(refCount, 4))
    return false;
  for (uint32_t i = 0; i < refCount; ++i) {
    std::string ref;
    if (!r.GetString(ref))
      return false;
    // A relative reference names a file of the movie's folder; one that ".." or a link
    // leads out of the folder names the outside file it leads to, by its own path.
    if (!ref.empty() && ref.front() != '/' && !state.refFolder.empty())
      ref = PlatformResolvePathInFolder(ref, state.refFolder).path;
    // The index handed out must match the position in the file, because the sample descriptions
    // name their reference by this number, counted from 1.
    if (media.AddDataRef(ref) != i + 1)
      return false; // duplicate references are not what we write
  }
  uint32_t descCount = 0;
  // The smallest size of one entry, to hold the count against the bytes present. A description
  // takes 4 + 2 + 2 + 2 + 2 + 4 + 4 + 2 = 22 bytes, and a run below takes 57.
  if (!r.GetCount(descCount, 22))
    return false;
  for (uint32_t i = 0; i < descCount; ++i) {
    QTSampleDescription desc;
    desc.dataFormat = r.Get32();
    desc.dataRefIndex = r.Get16();
    desc.width = r.Get16();
    desc.height = r.Get16();
    desc.channels = r.Get16();
    desc.sampleRate = r.Get32();
    desc.vendor = r.Get32();
    desc.streamOrdinal = r.Get16();
    if (!r.Ok() || desc.dataRefIndex < 1 || desc.dataRefIndex > refCount || desc.streamOrdinal < 1)
      return false;
    if (media.AddSampleDescription(desc) != i + 1)
      return false;
  }
  uint32_t runCount = 0;
  if (!r.GetCount(runCount, 57))
    return false;
  constexpr int64_t kLimit = kMaxDuration;
  for (uint32_t i = 0; i < runCount; ++i) {
    QTSampleRun run;
    run.sampleDuration = r.GetSigned64();
    run.count = r.GetSigned64();
    run.descIndex = r.Get32();
    run.sourceStart = r.GetSigned64();
    run.sourceStep = r.GetSigned64();
    run.sourceScale = int32_t(r.Get32());
    const bool hasData = r.Get8() != 0;
    const uint64_t offset = r.Get64();
    const uint64_t size = r.Get64();
    // The duration is compared with the limit divided by the count before the two are multiplied,
    // so the product in the next test cannot overflow: with a count of 4, a sample may last at
    // most 2^58 units. The order of these tests matters, as the division also needs a count of at
    // least 1.
    if (!r.Ok() || run.sampleDuration < 1 || run.count < 1 || run.sampleDuration > kLimit / run.count ||
        media.GetDuration() > kLimit - run.sampleDuration * run.count || run.descIndex < 1 ||
        run.descIndex > descCount || run.sourceScale < 0)
      return false;
    if (hasData) {
      // Subtracting the offset only after it was checked avoids a sum that could wrap: in a file
      // of 1000 bytes, offset 900 leaves 100, so size 200 is refused. The size must also divide
      // evenly among the samples.
      if (offset > state.fileSize || size > state.fileSize - offset || size % uint64_t(run.count) != 0)
        return false;
      // The bytes are copied, so the movie does not depend on the parsed buffer afterwards.
      run.data = std::make_shared<const std::vector<uint8_t>>(state.file + offset, state.file + offset + size);
    } else if (run.sourceScale == 0) {
      // Without inline bytes a run needs a source time scale above 0.
      return false;
    }
    media.AddSampleRun(run);
  }
  return r.Ok();
}

bool ReadMediaAtom(const Atom& mdia, const ParseState& state, QTTrack& track)
{
  std::vector<Atom> atoms;
  if (!ReadAtoms(mdia.data, mdia.size, atoms))
    return false;
  const Atom* mdhd = Find(atoms, QTMakeFourCC("mdhd"));
  const Atom* hdlr = Find(atoms, QTMakeFourCC("hdlr"));
  const Atom* own = Find(atoms, kPrivateMedia);
  if (!mdhd || !hdlr || !own)
    return false;
  BigEndianReader h(mdhd->data, mdhd->size);
  const uint8_t version = h.Get8();
  h.Skip(3);
  // Creation and modification times: two of 8 bytes in version 1, two of 4 bytes otherwise. The
  // stored duration is not read, since the runs determine it.
  h.Skip(version == 1 ? 16 : 8);
  const uint32_t scale = h.Get32();
  BigEndianReader k(hdlr->data, hdlr->size);
  // Passes over version and flags and the 'mhlr' word to reach the media type.
  k.Skip(8);
  const QTFourCC type = k.Get32();
  if (!h.Ok() || !k.Ok() || scale == 0 || scale > 0x7FFFFFFF)
    return false;
  if (type != kQTVideoMediaType && type != kQTSoundMediaType && type != kQTTextMediaType)
    return false;
  // The media is already part of the track when its contents are read. If that fails, the track is
  // left half filled, and Parse drops the whole movie.
  QTMedia* media = track.NewMedia(type, QTTimeScale(scale));
  return ReadPrivateMedia(*own, state, *media);
}

bool ReadTrackAtom(const Atom& trak, const ParseState& state, QTMovie& movie)
{
  std::vector<Atom> atoms;
  if (!ReadAtoms(trak.data, trak.size, atoms))
    return false;
  const Atom* tkhd = Find(atoms, QTMakeFourCC("tkhd"));
  const Atom* own = Find(atoms, kPrivateTrack);
  if (!tkhd || !own)
    return false;
  BigEndianReader h(tkhd->data, tkhd->size);
  const uint8_t version = h.Get8();
  const uint32_t flags = h.Get24();
  h.Skip(version == 1 ? 16 : 8);
  const uint32_t id = h.Get32();
  h.Skip(4);
  // The track duration is passed over; the edits in the private atom define it.
  h.Skip(version == 1 ? 8 : 4);
  h.Skip(8);
  const int16_t layer = int16_t(h.Get16());
  h.Skip(2);
  const double volume = double(int16_t(h.Get16())) / 256.0;
  h.Skip(2);
  QTMatrix matrix;
  matrix.a = FromFixed(h.Get32());
  matrix.b = FromFixed(h.Get32());
  h.Skip(4);
  matrix.c = FromFixed(h.Get32());
  matrix.d = FromFixed(h.Get32());
  h.Skip(4);
  matrix.tx = FromFixed(h.Get32());
  matrix.ty = FromFixed(h.Get32());
  h.Skip(4);
  if (!h.Ok())
    return false;

  BigEndianReader r(own->data, own->size);
  if (r.Get32() != kPrivateVersion)
    return false;
  uint32_t editCount = 0;
  if (!r.GetCount(editCount, 24))
    return false;
  std::vector<QTEdit> edits(editCount);
  int64_t total = 0;
  for (QTEdit& edit : edits) {
    edit.duration = r.GetSigned64();
    edit.mediaTime = r.GetSigned64();
    edit.mediaDuration = r.GetSigned64();
    // Each edit must last at least one unit, and the limit is tested by subtraction so that the
    // running total stays within it.
    if (edit.duration <= 0 || edit.duration > kMaxDuration - total || edit.mediaDuration < 0)
      return false;
    total += edit.duration;
  }
  uint32_t mapCount = 0;
  if (!r.GetCount(mapCount, 12))
    return false;
  std::vector<QTInputMapEntry> inputMap(mapCount);
  for (QTInputMapEntry& entry : inputMap) {
    entry.referenceIndex = r.Get32();
    entry.dataType = r.Get32();
    entry.sourceName = r.Get32();
  }
  const double width = FromFixed(r.Get32());
  const double height = FromFixed(r.Get32());
  if (!r.Ok())
    return false;

  QTTrack* track = movie.NewTrackWithID(id, width, height, volume);
  if (!track)
    return false; // id 0 or used twice
  track->SetEnabled((flags & 1) != 0);
  track->SetLayer(layer);
  track->SetMatrix(matrix);
  track->SetInputMap(std::move(inputMap));

  if (const Atom* tref = Find(atoms, QTMakeFourCC("tref"))) {
    std::vector<Atom> refs;
    if (!ReadAtoms(tref->data, tref->size, refs))
      return false;
    for (const Atom& ref : refs) {
      BigEndianReader ids(ref.data, ref.size);
      std::vector<uint32_t> list;
      // Bytes left over after the last whole 32-bit ID are ignored.
      while (ids.Remaining() >= 4)
        list.push_back(ids.Get32());
      track->SetReferences(ref.type, std::move(list));
    }
  }
  if (const Atom* mdia = Find(atoms, kMediaAtom)) {
    if (!ReadMediaAtom(*mdia, state, *track))
      return false;
  }
  const QTMedia* media = track->GetMedia();
  // Can be checked only now that the media and its duration are known. An edit has to lie inside
  // the media: with a duration of 1000 and an edit of 300, a start of 800 is refused because the
  // last possible start is 700.
  for (const QTEdit& edit : edits) {
    if (edit.IsEmpty())
      continue;
    if (!media || edit.mediaDuration <= 0 || edit.mediaTime > media->GetDuration() - edit.mediaDuration)
      return false;
  }
  track->SetEdits(std::move(edits));
  return true;
}

} // namespace

QTStatus QTMovieFile::Parse(const uint8_t* data, size_t size, std::unique_ptr<QTMovie>& movie,
                            const std::string& referenceFolder)
{
  // Cleared first, so after a failure the caller holds no movie instead of an earlier one.
  movie.reset();
  std::vector<Atom> top;
  if (!data || !ReadAtoms(data, size, top))
    return kQTBadMovieFileErr;
  const Atom* moov = Find(top, kMovieAtom);
  if (!moov)
    return kQTBadMovieFileErr;
  std::vector<Atom> atoms;
  if (!ReadAtoms(moov->data, moov->size, atoms))
    return kQTBadMovieFileErr;
  const Atom* mvhd = Find(atoms, QTMakeFourCC("mvhd"));
  // Required, so a QuickTime movie without the private atoms is refused as a bad file.
  const Atom* own = Find(atoms, kPrivateMovie);
  if (!mvhd || !own)
    return kQTBadMovieFileErr;
  BigEndianReader h(mvhd->data, mvhd->size);
  const uint8_t version = h.Get8();
  h.Skip(3);
  h.Skip(version == 1 ? 16 : 8);
  const uint32_t scale = h.Get32();
  BigEndianReader r(own->data, own->size);
  const uint32_t privateVersion = r.Get32();
  const uint32_t nextTrackID = r.Get32();
  const int64_t poster = r.GetSigned64();
  // The scale is later a divisor and is kept as a signed 32-bit number, hence neither 0 nor above
  // 0x7FFFFFFF.
  if (!h.Ok() || !r.Ok() || privateVersion != kPrivateVersion || scale == 0 || scale > 0x7FFFFFFF)
    return kQTBadMovieFileErr;

  auto result = std::make_unique<QTMovie>(QTTimeScale(scale));
  const ParseState state{data, size, referenceFolder};
  size_t tracks = 0;
  for (const Atom& atom : atoms) {
    if (atom.type != kTrackAtom)
      continue;
    if (++tracks > kMaxTracks || !ReadTrackAtom(atom, state, *result))
      return kQTBadMovieFileErr;
  }
  // Only ever raised: the stored number may be ahead of the tracks present, for instance after the
  // last one was removed, but a lower one must not bring back an ID already in use.
  if (nextTrackID > result->GetNextTrackID())
    result->SetNextTrackID(nextTrackID);
  result->SetPosterTime(poster);
  movie = std::move(result);
  return kQTNoErr;
}
