// The camera's settings as the camera keeps them: named values, each a
// number or a text, with the factory defaults a reset restores. The names
// are the keys under which the camera's answers carry them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "testing/peers/sim_camera/cgi_text.h"

namespace peers::sim_camera {

// What a fresh camera is set up with.
struct CameraIdentity {
  std::string admin_user = "admin";
  std::string admin_password = "admin";
  std::string device_id = "SIMC-000001-ABCDE";
};

class CameraSettings {
 public:
  enum class Kind { kNumber, kText };

  explicit CameraSettings(CameraIdentity identity);

  // Back to the factory defaults.
  void Reset();

  bool Has(std::string_view key) const;
  Kind KindOf(std::string_view key) const;
  int64_t Number(std::string_view key) const;  // 0 for an unknown key
  std::string Text(std::string_view key) const;
  // Stores a value as a request carries it: a number setting takes the
  // decimal value (0 when the text is not a number), a text setting the
  // text itself. false, changing nothing, for an unknown key.
  bool Store(std::string_view key, std::string_view value);
  void SetNumber(std::string_view key, int64_t value);
  void SetText(std::string_view key, std::string_view value);

  // Appends the key's answer line in its kind's notation.
  void Render(AnswerText& answer, std::string_view key) const;

 private:
  struct Value {
    Kind kind;
    int64_t number = 0;
    std::string text;
  };
  void Define(std::string key, int64_t number);
  void DefineText(std::string key, std::string text);

  CameraIdentity identity_;
  std::map<std::string, Value, std::less<>> values_;
};

// Weekday names in the order of the schedule keys (Sunday first).
inline constexpr const char* kScheduleDays[7] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};

}  // namespace peers::sim_camera
