/*
 * Pure functions for the device list: each result comes from the arguments alone, apart from the
 * localized text lookup. The status text resolves a key and then localizes it. The password check
 * tries its rules in a fixed order and the first match wins. The battery code turns a status
 * answer into one of a few stored levels, and those levels are the ones with an indicator picture.
 */
#include "app/devicelist/device_list_rules.h"

#include "device/device_codes.h"
#include "platform/ui/localization.h"

namespace qvt {

std::string_view DeviceStatusKey(int32_t status, int32_t deviceType) {
  return StatusLabelKey(status, IsBatteryDeviceType(deviceType));
}

std::string JudgeListStatuWith(int32_t status, int32_t deviceType) {
  const std::string_view key = DeviceStatusKey(status, deviceType);
  return key.empty() ? std::string() : ui::Localized(key);
}

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
}  // namespace

// Examples: " -42 " and "+7" pass; "" and "+" fail because no digit follows the sign; "4 2" fails
// because text remains after the first run of digits.
bool isPureInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const size_t digits = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  if (i == digits) return false;
  while (i < text.size() && IsBlank(text[i])) ++i;
  return i == text.size();
}

int checkIsHaveNumAndLetter(std::string_view text) {
  size_t numbers = 0;
  size_t letters = 0;
  for (char c : text) {
    if (IsDigit(c)) ++numbers;
    if (IsLetter(c)) ++letters;
  }
  // For an empty text both counts are 0, so this returns 1 before the letter check is reached.
  if (numbers == text.size()) return 1;
  if (letters == text.size()) return 2;
  if (numbers + letters == text.size()) return 3;
  return 4;
}

// The first matching rule wins: "123" is kIntegerPassword even for user admin, while "abc123" with
// user admin passes the first three checks (the letter check gives 3, not 2) and gives kAdminUser.
WeakCredentials CheckCredentials(std::string_view user, std::string_view password) {
  if (password.empty()) return WeakCredentials::kEmptyPassword;
  if (isPureInt(password)) return WeakCredentials::kIntegerPassword;
  if (checkIsHaveNumAndLetter(password) == 2) return WeakCredentials::kLettersOnly;
  if (user == "admin") return WeakCredentials::kAdminUser;
  return WeakCredentials::kNone;
}

std::string_view WeakWarningKey(WeakCredentials weak) {
  switch (weak) {
    case WeakCredentials::kEmptyPassword: return "loc_empty_password";
    case WeakCredentials::kIntegerPassword:
    case WeakCredentials::kLettersOnly: return "loc_weak_password";
    case WeakCredentials::kAdminUser: return "loc_weak_username";
    case WeakCredentials::kNone: break;
  }
  return {};
}

std::string_view WeakAlertKey(WeakCredentials weak) {
  switch (weak) {
    case WeakCredentials::kEmptyPassword: return "loc_current_device_empty_password";
    case WeakCredentials::kIntegerPassword:
    case WeakCredentials::kLettersOnly: return "loc_current_device_weak_password";
    case WeakCredentials::kAdminUser: return "loc_current_device_weak_username";
    case WeakCredentials::kNone: break;
  }
  return {};
}

int32_t ChargeFromStatus(int32_t batstatus, int32_t batcapacity, int32_t current) {
  // Example: batstatus 1 with capacity 50 falls to the 41 step and gives 65; capacity 0 or any
  // negative capacity gives 5.
  switch (batstatus) {
    case 0: return -1;
    case 2: return 95;
    case 1:
      if (batcapacity >= 81) return 95;
      if (batcapacity >= 61) return 85;
      if (batcapacity >= 41) return 65;
      if (batcapacity >= 21) return 35;
      if (batcapacity >= 6) return 25;
      return 5;
    default: return current;
  }
}

std::optional<std::string_view> ChargeImage(int32_t charge) {
  // Every level ChargeFromStatus computes itself (-1, 95, 85, 65, 35, 25, 5) has a picture, and so
  // does 0; a kept `current` outside these gives none.
  switch (charge) {
    case -1:
    case 0: return "cd";
    case 95: return "dl5";
    case 85: return "dl4";
    case 65: return "dl3";
    case 35: return "dl2";
    case 25: return "dl1";
    case 5: return "ddl";
    default: return std::nullopt;
  }
}

}  // namespace qvt
