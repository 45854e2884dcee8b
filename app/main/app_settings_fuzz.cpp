// libFuzzer target for the app's settings file (qvt --settings FILE): the
// input is the file's whole content. The app loads it (JSON with comments;
// an unknown key or a value of the wrong kind refuses the whole file, with
// a reason); settings it takes must write out and load back the same, and
// are handed to the libraries as at start-up (a library may refuse a value,
// never fail otherwise).
// Built and run by tools/fuzz/run-all; the tests replay it on its seeds.
#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "app/main/app_settings.h"
#include "sdk/common/did_family.h"
#include "tools/fuzz/fuzz_support.h"

namespace {

void Check(bool ok, const char* what) { qvt::fuzz::Require(ok, "app settings", what); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path file = qvt::fuzz::ScratchFolder() / "settings.json";
  qvt::fuzz::WriteWhole(file, data, size);
  std::string error;
  const std::optional<qvt::AppSettings> settings = qvt::AppSettings::Load(file, &error);
  if (!settings) {
    Check(!error.empty(), "a refused file says why");
    return 0;
  }
  const nlohmann::json written = settings->ToJson();
  std::string again_error;
  const std::optional<qvt::AppSettings> again = qvt::AppSettings::FromJson(written, &again_error);
  Check(again.has_value(), "written settings load again");
  Check(again->ToJson() == written, "written settings load back the same");
  std::string refused;
  if (!settings->Apply(&refused)) Check(!refused.empty(), "a refused value is named");
  ResetDidFamilies();
  return 0;
}
