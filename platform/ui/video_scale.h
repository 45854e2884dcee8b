// Live pictures shown smaller than decoded are scaled down in I420 before
// the conversion to RGB. libyuv's general bilinear scaler steps through a
// row two pixels at a time; for a picture shrunk across by less than a
// quarter (a camera picture in a window or a tile) the scaler here filters
// sixteen at a time (eight when it shrinks by half or more) from a table
// of each column's source pixels and weights, made once per size, and
// gives libyuv's bytes exactly (the same rows are blended with libyuv's own
// row blender, the columns with its arithmetic). Other sizes and
// processors go to libyuv itself.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace qvt::ui {

class I420Scaler {
 public:
  I420Scaler();
  ~I420Scaler();
  I420Scaler(const I420Scaler&) = delete;
  I420Scaler& operator=(const I420Scaler&) = delete;

  // libyuv::I420Scale(..., kFilterBilinear): the same bytes.
  void Scale(const uint8_t* y, int y_stride, const uint8_t* u, int u_stride, const uint8_t* v, int v_stride,
             int width, int height, uint8_t* dst_y, int dst_y_stride, uint8_t* dst_u, int dst_u_stride,
             uint8_t* dst_v, int dst_v_stride, int dst_width, int dst_height);

  // Whether ScaleRows can scale a picture of this size to that one (the
  // table fits both planes).
  bool CanScaleRows(int width, int height, int dst_width, int dst_height);
  // Output rows [row_begin, row_end) of Scale, the same bytes, written from
  // the dst pointers on; the chroma rows with them (row_begin even). For a
  // picture converted in bands that stay in the cache. Only after
  // CanScaleRows said yes for these sizes.
  void ScaleRows(const uint8_t* y, int y_stride, const uint8_t* u, int u_stride, const uint8_t* v, int v_stride,
                 int width, int height, uint8_t* dst_y, int dst_y_stride, uint8_t* dst_u, int dst_u_stride,
                 uint8_t* dst_v, int dst_v_stride, int dst_width, int dst_height, int row_begin, int row_end);

  // Planes scaled by the table, and by libyuv (for tests and benchmarks).
  uint64_t planes_by_table() const { return by_table_; }
  uint64_t planes_by_libyuv() const { return by_libyuv_; }

  // Sixteen columns of the table (defined with the scaler).
  struct ColumnGroup;

 private:
  struct Columns;
  // Makes the table for these sizes; false when it does not fit.
  bool Prepare(int width, int height, int dst_width, int dst_height, Columns& columns);
  // The table in groups of `lanes` columns; false when a group's pixels
  // do not fit.
  static bool FillColumns(int x, int dx, int width, int dst_width, int lanes, Columns& columns);
  void ScalePlane(const uint8_t* src, int src_stride, int width, int height, uint8_t* dst, int dst_stride,
                  int dst_width, int dst_height, const Columns& columns, int row_begin, int row_end);

  std::unique_ptr<Columns> luma_, chroma_;
  std::vector<uint8_t> row_;
  uint64_t by_table_ = 0;
  uint64_t by_libyuv_ = 0;
};

}  // namespace qvt::ui
