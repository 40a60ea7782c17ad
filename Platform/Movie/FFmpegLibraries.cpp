// FFmpeg, loaded when a movie is first touched rather than when the program starts.
//
// FFmpeg's libraries bring about 130 more shared libraries with them (codecs, network
// protocols, hardware acceleration). Loading and relocating them is most of what it costs
// to start this program or any of its test executables, and most runs never open a movie.
// So nothing links FFmpeg directly (but the AddressSanitizer tree, see
// Platform/Movie/CMakeLists.txt): each FFmpeg function the program calls is defined here
// as a jump through its own slot. A slot first points at a stub that loads the libraries
// (once), looks the function up, stores its address in the slot and jumps there with the
// caller's arguments untouched; later calls take a single indirect jump.
//
// A call of an FFmpeg function missing from the list below fails at link time with an
// undefined symbol: add the function to the list, with the library that exports it.
// The functions are defined hidden, so the loaded libraries never bind to them.

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/macros.h>
#include <libavutil/version.h>
#include <libswresample/version.h>
#include <libswscale/version.h>

#if defined(__x86_64__) && defined(__ELF__) && !defined(STROVANE_LINK_FFMPEG)

namespace {

enum FFmpegLibrary { kAVUtil, kSWResample, kSWScale, kAVCodec, kAVFormat, kLibraryCount };

// The names the dynamic linker knows the libraries by, from the headers this was built with.
constexpr const char* kLibraryNames[kLibraryCount] = {
    "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
    "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
    "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
};

}  // namespace

// One per function. `target` comes first: the function's jump goes through it. It starts
// at the function's loading stub, an address the linker fills in.
struct FFmpegFunction {
  void (*target)();
  int library;
  const char* name;
};

extern "C" __attribute__((visibility("hidden"), used)) void* StrovaneResolveFFmpeg(
    FFmpegFunction* function) {
  static void* handles[kLibraryCount];
  static std::once_flag opened;
  std::call_once(opened, [] {
    for (int i = 0; i < kLibraryCount; ++i) {
      handles[i] = dlopen(kLibraryNames[i], RTLD_LAZY | RTLD_LOCAL);
      if (handles[i] == nullptr) {
        std::fprintf(stderr, "Strovane-AV cannot load FFmpeg: %s\n", dlerror());
        std::abort();
      }
    }
  });
  void* address = dlsym(handles[function->library], function->name);
  if (address == nullptr) {
    std::fprintf(stderr, "Strovane-AV cannot find %s in %s\n", function->name,
                 kLibraryNames[function->library]);
    std::abort();
  }
  // Threads resolving the same function at once store the same address.
  __atomic_store_n(&function->target, reinterpret_cast<void (*)()>(address), __ATOMIC_RELEASE);
  return address;
}

// The stubs every slot starts at. Entered by a jump from the function with the caller's
// frame as it was (the stack 8 bytes off a 16-byte boundary) and the function's entry in
// %r11; keeps every register that may carry an argument (%rax carries the count of vector
// registers of a variadic call) across the lookup.
asm(R"(
  .pushsection .text
  .p2align 4
  .type StrovaneLoadFFmpeg, @function
StrovaneLoadFFmpeg:
  .cfi_startproc
  push %rdi
  .cfi_adjust_cfa_offset 8
  push %rsi
  .cfi_adjust_cfa_offset 8
  push %rdx
  .cfi_adjust_cfa_offset 8
  push %rcx
  .cfi_adjust_cfa_offset 8
  push %r8
  .cfi_adjust_cfa_offset 8
  push %r9
  .cfi_adjust_cfa_offset 8
  push %rax
  .cfi_adjust_cfa_offset 8
  sub $128, %rsp
  .cfi_adjust_cfa_offset 128
  movdqu %xmm0, 0(%rsp)
  movdqu %xmm1, 16(%rsp)
  movdqu %xmm2, 32(%rsp)
  movdqu %xmm3, 48(%rsp)
  movdqu %xmm4, 64(%rsp)
  movdqu %xmm5, 80(%rsp)
  movdqu %xmm6, 96(%rsp)
  movdqu %xmm7, 112(%rsp)
  mov %r11, %rdi
  call StrovaneResolveFFmpeg
  mov %rax, %r11
  movdqu 0(%rsp), %xmm0
  movdqu 16(%rsp), %xmm1
  movdqu 32(%rsp), %xmm2
  movdqu 48(%rsp), %xmm3
  movdqu 64(%rsp), %xmm4
  movdqu 80(%rsp), %xmm5
  movdqu 96(%rsp), %xmm6
  movdqu 112(%rsp), %xmm7
  add $128, %rsp
  .cfi_adjust_cfa_offset -128
  pop %rax
  .cfi_adjust_cfa_offset -8
  pop %r9
  .cfi_adjust_cfa_offset -8
  pop %r8
  .cfi_adjust_cfa_offset -8
  pop %rcx
  .cfi_adjust_cfa_offset -8
  pop %rdx
  .cfi_adjust_cfa_offset -8
  pop %rsi
  .cfi_adjust_cfa_offset -8
  pop %rdi
  .cfi_adjust_cfa_offset -8
  jmp *%r11
  .cfi_endproc
  .size StrovaneLoadFFmpeg, .-StrovaneLoadFFmpeg
  .popsection
)");

// The function NAME of LIBRARY: its entry, the jump through the entry, and the stub the
// entry starts at, which hands the entry to StrovaneLoadFFmpeg.
#define STROVANE_FFMPEG_FUNCTION(library, name)                                          \
  extern "C" {                                                                            \
  __attribute__((visibility("hidden"))) void StrovaneLoad_##name();                       \
  __attribute__((visibility("hidden"), used))                                             \
  FFmpegFunction StrovaneFFmpeg_##name = {&StrovaneLoad_##name, library, #name};          \
  }                                                                                       \
  asm(".pushsection .text\n"                                                            \
      "  .globl " #name "\n"                                                            \
      "  .hidden " #name "\n"                                                           \
      "  .type " #name ", @function\n" #name ":\n"                                      \
      "  jmp *StrovaneFFmpeg_" #name "(%rip)\n"                                         \
      "  .size " #name ", .-" #name "\n"                                                \
      "  .type StrovaneLoad_" #name ", @function\n"                                     \
      "StrovaneLoad_" #name ":\n"                                                       \
      "  lea StrovaneFFmpeg_" #name "(%rip), %r11\n"                                    \
      "  jmp StrovaneLoadFFmpeg\n"                                                      \
      "  .size StrovaneLoad_" #name ", .-StrovaneLoad_" #name "\n"                      \
      ".popsection\n");

STROVANE_FFMPEG_FUNCTION(kAVUtil, av_channel_layout_compare)
STROVANE_FFMPEG_FUNCTION(kAVUtil, av_channel_layout_copy)
STROVANE_FFMPEG_FUNCTION(kAVUtil, av_channel_layout_default)
STROVANE_FFMPEG_FUNCTION(kAVUtil, av_channel_layout_uninit)
STROVANE_FFMPEG_FUNCTION(kAVUtil, av_dict_free)
STROVANE_FFMPEG_FUNCTION(kAVUtil, av_dict_set)
STROVANE_FFMPEG_FUNCTION(kAVUtil, av_frame_alloc)
STROVANE_FFMPEG_FUNCTION(kAVUtil, av_frame_free)
STROVANE_FFMPEG_FUNCTION(kAVUtil, av_frame_get_buffer)
STROVANE_FFMPEG_FUNCTION(kAVUtil, av_frame_make_writable)
STROVANE_FFMPEG_FUNCTION(kAVUtil, av_frame_move_ref)
STROVANE_FFMPEG_FUNCTION(kAVUtil, av_frame_ref)
STROVANE_FFMPEG_FUNCTION(kAVUtil, av_frame_unref)
STROVANE_FFMPEG_FUNCTION(kAVUtil, av_free)
STROVANE_FFMPEG_FUNCTION(kAVUtil, av_freep)
STROVANE_FFMPEG_FUNCTION(kAVUtil, av_image_fill_black)
STROVANE_FFMPEG_FUNCTION(kAVUtil, av_log_default_callback)
STROVANE_FFMPEG_FUNCTION(kAVUtil, av_log_format_line)
STROVANE_FFMPEG_FUNCTION(kAVUtil, av_log_get_level)
STROVANE_FFMPEG_FUNCTION(kAVUtil, av_log_set_callback)
STROVANE_FFMPEG_FUNCTION(kAVUtil, av_log_set_level)
STROVANE_FFMPEG_FUNCTION(kAVUtil, av_malloc)
STROVANE_FFMPEG_FUNCTION(kAVUtil, av_pix_fmt_desc_get)
STROVANE_FFMPEG_FUNCTION(kAVUtil, av_rescale_q)
STROVANE_FFMPEG_FUNCTION(kAVUtil, av_rescale_rnd)
STROVANE_FFMPEG_FUNCTION(kAVUtil, av_strdup)
STROVANE_FFMPEG_FUNCTION(kSWResample, swr_alloc_set_opts2)
STROVANE_FFMPEG_FUNCTION(kSWResample, swr_convert)
STROVANE_FFMPEG_FUNCTION(kSWResample, swr_free)
STROVANE_FFMPEG_FUNCTION(kSWResample, swr_get_out_samples)
STROVANE_FFMPEG_FUNCTION(kSWResample, swr_init)
STROVANE_FFMPEG_FUNCTION(kSWScale, sws_freeContext)
STROVANE_FFMPEG_FUNCTION(kSWScale, sws_getCachedContext)
STROVANE_FFMPEG_FUNCTION(kSWScale, sws_getColorspaceDetails)
STROVANE_FFMPEG_FUNCTION(kSWScale, sws_getContext)
STROVANE_FFMPEG_FUNCTION(kSWScale, sws_scale)
STROVANE_FFMPEG_FUNCTION(kSWScale, sws_setColorspaceDetails)
STROVANE_FFMPEG_FUNCTION(kAVCodec, av_get_bits_per_sample)
STROVANE_FFMPEG_FUNCTION(kAVCodec, av_new_packet)
STROVANE_FFMPEG_FUNCTION(kAVCodec, av_packet_alloc)
STROVANE_FFMPEG_FUNCTION(kAVCodec, av_packet_free)
STROVANE_FFMPEG_FUNCTION(kAVCodec, av_packet_make_refcounted)
STROVANE_FFMPEG_FUNCTION(kAVCodec, av_packet_ref)
STROVANE_FFMPEG_FUNCTION(kAVCodec, av_packet_rescale_ts)
STROVANE_FFMPEG_FUNCTION(kAVCodec, av_packet_unref)
STROVANE_FFMPEG_FUNCTION(kAVCodec, avcodec_alloc_context3)
STROVANE_FFMPEG_FUNCTION(kAVCodec, avcodec_descriptor_get)
STROVANE_FFMPEG_FUNCTION(kAVCodec, avcodec_find_decoder)
STROVANE_FFMPEG_FUNCTION(kAVCodec, avcodec_find_encoder)
STROVANE_FFMPEG_FUNCTION(kAVCodec, avcodec_flush_buffers)
STROVANE_FFMPEG_FUNCTION(kAVCodec, avcodec_free_context)
STROVANE_FFMPEG_FUNCTION(kAVCodec, avcodec_get_name)
STROVANE_FFMPEG_FUNCTION(kAVCodec, avcodec_open2)
STROVANE_FFMPEG_FUNCTION(kAVCodec, avcodec_parameters_from_context)
STROVANE_FFMPEG_FUNCTION(kAVCodec, avcodec_parameters_to_context)
STROVANE_FFMPEG_FUNCTION(kAVCodec, avcodec_receive_frame)
STROVANE_FFMPEG_FUNCTION(kAVCodec, avcodec_receive_packet)
STROVANE_FFMPEG_FUNCTION(kAVCodec, avcodec_send_frame)
STROVANE_FFMPEG_FUNCTION(kAVCodec, avcodec_send_packet)
STROVANE_FFMPEG_FUNCTION(kAVFormat, av_demuxer_iterate)
STROVANE_FFMPEG_FUNCTION(kAVFormat, av_find_best_stream)
STROVANE_FFMPEG_FUNCTION(kAVFormat, av_interleaved_write_frame)
STROVANE_FFMPEG_FUNCTION(kAVFormat, av_read_frame)
STROVANE_FFMPEG_FUNCTION(kAVFormat, av_seek_frame)
STROVANE_FFMPEG_FUNCTION(kAVFormat, av_write_frame)
STROVANE_FFMPEG_FUNCTION(kAVFormat, av_write_trailer)
STROVANE_FFMPEG_FUNCTION(kAVFormat, avformat_alloc_output_context2)
STROVANE_FFMPEG_FUNCTION(kAVFormat, avformat_close_input)
STROVANE_FFMPEG_FUNCTION(kAVFormat, avformat_find_stream_info)
STROVANE_FFMPEG_FUNCTION(kAVFormat, avformat_free_context)
STROVANE_FFMPEG_FUNCTION(kAVFormat, avformat_new_stream)
STROVANE_FFMPEG_FUNCTION(kAVFormat, avformat_open_input)
STROVANE_FFMPEG_FUNCTION(kAVFormat, avformat_write_header)
STROVANE_FFMPEG_FUNCTION(kAVFormat, avio_alloc_context)
STROVANE_FFMPEG_FUNCTION(kAVFormat, avio_closep)
STROVANE_FFMPEG_FUNCTION(kAVFormat, avio_context_free)
STROVANE_FFMPEG_FUNCTION(kAVFormat, avio_flush)
STROVANE_FFMPEG_FUNCTION(kAVFormat, avio_open)
STROVANE_FFMPEG_FUNCTION(kAVFormat, avio_size)

#endif
