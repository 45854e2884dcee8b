#include "sdk/media/jpeg_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "base/log.h"
#include "sdk/media/i420.h"

namespace {

struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf escape;
};

// libjpeg's default handler ends the process; come back to the caller.
[[noreturn]] void EscapeOnError(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  DebugPrint("WriteYUV2JPG: %s", text);
  longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->escape, 1);
}

void LogWarning(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  DebugPrint("WriteYUV2JPG: %s", text);
}

// One band of rows for each component, wide enough for the library's
// blocks; the picture's edge columns are repeated into the padding.
struct Band {
  int rows = 0;
  int stride = 0;
  std::vector<JSAMPLE> samples;
  std::vector<JSAMPROW> pointers;

  void Make(int band_rows, int padded_width) {
    rows = band_rows;
    stride = padded_width;
    samples.assign(static_cast<size_t>(rows) * static_cast<size_t>(stride), 0);
    pointers.resize(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) pointers[static_cast<size_t>(r)] = &samples[static_cast<size_t>(r) * static_cast<size_t>(stride)];
  }
  // Fills the band from plane rows first_row.. ; rows below the plane's last
  // row repeat it (they are never read from the source).
  void Fill(const uint8_t* plane, int width, int height, int first_row) {
    for (int r = 0; r < rows; ++r) {
      const int source_row = std::min(first_row + r, height - 1);
      JSAMPLE* dest = pointers[static_cast<size_t>(r)];
      memcpy(dest, plane + static_cast<size_t>(source_row) * static_cast<size_t>(width), static_cast<size_t>(width));
      memset(dest + width, dest[width - 1], static_cast<size_t>(stride - width));
    }
  }
};

bool IsRegularFile(FILE* file) {
  struct stat st;
  return fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode);
}

// The part that may escape by longjmp: no objects with destructors are made
// after the setjmp, and the bands are built by the caller.
bool Compress(jpeg_compress_struct* cinfo, ErrorManager* err, FILE* file, const uint8_t* yuv, int quality,
              int width, int height, Band* bands) {
  if (setjmp(err->escape)) return false;
  jpeg_stdio_dest(cinfo, file);
  cinfo->image_width = static_cast<JDIMENSION>(width);
  cinfo->image_height = static_cast<JDIMENSION>(height);
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_YCbCr;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, quality, TRUE);
  cinfo->raw_data_in = TRUE;
  jpeg_set_colorspace(cinfo, JCS_YCbCr);
  cinfo->comp_info[0].h_samp_factor = 2;
  cinfo->comp_info[0].v_samp_factor = 2;
  for (int c = 1; c < 3; ++c) {
    cinfo->comp_info[c].h_samp_factor = 1;
    cinfo->comp_info[c].v_samp_factor = 1;
  }
  jpeg_start_compress(cinfo, TRUE);

  const int chroma_width = I420ChromaWidth(width);
  const int chroma_height = I420ChromaHeight(height);
  const uint8_t* planes[3] = {yuv, yuv + static_cast<size_t>(width) * static_cast<size_t>(height), nullptr};
  planes[2] = planes[1] + static_cast<size_t>(chroma_width) * static_cast<size_t>(chroma_height);
  const int widths[3] = {width, chroma_width, chroma_width};
  const int heights[3] = {height, chroma_height, chroma_height};
  const int max_lines = cinfo->max_v_samp_factor * DCTSIZE;  // 16
  DebugPrint("4.max_line==%d ...............", max_lines);
  JSAMPARRAY band_pointers[3];
  for (int c = 0; c < 3; ++c) band_pointers[c] = bands[c].pointers.data();
  for (int band = 0; cinfo->next_scanline < cinfo->image_height; ++band) {
    for (int c = 0; c < 3; ++c) bands[c].Fill(planes[c], widths[c], heights[c], band * bands[c].rows);
    jpeg_write_raw_data(cinfo, band_pointers, static_cast<JDIMENSION>(max_lines));
  }
  jpeg_finish_compress(cinfo);  // flushes the file: a full disk shows here
  return true;
}

}  // namespace

int WriteYUV2JPG(const char* path, const uint8_t* yuv, int quality, int width, int height) {
  DebugPrint("image_width == %d,image_height=%d", width, height);
  if (!path || !yuv || width <= 0 || height <= 0 || width > 65500 || height > 65500) return -3;
  FILE* file = fopen(path, "wb");
  if (!file) {
    DebugPrint("%s can't open %s\n", "WriteYUV2JPG", path);
    return -1;
  }
  // Rows as wide as the library's blocks of each component (MCUs of 16x16
  // luma and 8x8 chroma samples).
  const int mcus_across = (width + 15) / 16;
  Band bands[3];
  bands[0].Make(16, mcus_across * 16);
  bands[1].Make(8, mcus_across * 8);
  bands[2].Make(8, mcus_across * 8);

  jpeg_compress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = EscapeOnError;
  err.pub.output_message = LogWarning;
  jpeg_create_compress(&cinfo);
  const bool compressed = Compress(&cinfo, &err, file, yuv, std::clamp(quality, 1, 100), width, height, bands);
  jpeg_destroy_compress(&cinfo);
  DebugPrint("10.jpeg_destroy_compress...............");
  const bool regular = IsRegularFile(file);
  const bool closed = fclose(file) == 0;
  if (compressed && closed) return 0;
  DebugPrint("%s: writing %s failed", "WriteYUV2JPG", path);
  if (regular) unlink(path);  // leave no truncated picture behind
  return -2;
}
