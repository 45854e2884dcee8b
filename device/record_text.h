// Text fields of the clients' fixed records: a field is read no further
// than its width, whether or not the device ended it.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

namespace qvt {

template <size_t N>
std::string RecordText(const char (&field)[N]) {
  return std::string(field, ::strnlen(field, N));
}

}  // namespace qvt
