// The device list's rules that depend on nothing but their inputs: the
// status texts, the weak-password checks and the battery level. Kept apart
// from the screen so each is tested by a table of cases.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qvt {

// The status text key of a device in the list (battery devices, types 8
// and 9, have words of their own); empty for codes without one.
std::string_view DeviceStatusKey(int32_t status, int32_t deviceType);
// That key's text (empty for none): JudgeListStatuWith:With:.
std::string JudgeListStatuWith(int32_t status, int32_t deviceType);

// The whole text scans as one decimal integer (an optional sign, then
// digits; surrounding blanks allowed, as the scanner skips them).
bool isPureInt(std::string_view text);
// 1 when the digits make up the whole text (an empty text included), 2 when
// the letters do, 3 when digits and letters together do, 4 otherwise.
int checkIsHaveNumAndLetter(std::string_view text);

// Why a password is weak, in the order the rules are tried.
enum class WeakCredentials { kNone, kEmptyPassword, kIntegerPassword, kLettersOnly, kAdminUser };
WeakCredentials CheckCredentials(std::string_view user, std::string_view password);
// The row's warning text key and the alert's message key; empty for kNone.
std::string_view WeakWarningKey(WeakCredentials weak);
std::string_view WeakAlertKey(WeakCredentials weak);

// The battery level kept in Charge from a device-status answer (9985):
// batstatus 0 (no battery reading) -1, 2 (charging) 95, 1 by capacity
// (81+ 95, 61-80 85, 41-60 65, 21-40 35, 6-20 25, up to 5 5); any other
// batstatus keeps `current`.
int32_t ChargeFromStatus(int32_t batstatus, int32_t batcapacity, int32_t current);
// The level indicator's picture for a Charge; none for values that have
// none (the indicator then keeps what it showed).
std::optional<std::string_view> ChargeImage(int32_t charge);

}  // namespace qvt
