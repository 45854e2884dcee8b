// A client's parameter answers as one table.
//
// Each row names an answer's command code, the record it carries with the
// rule its length must meet, and the typed method of the client's delegate
// protocol that takes it. The device object checks every answer against its
// client's catalog and hands it on as it stands (code and bytes): to the
// receiver in its delegate slot on the client thread, and to its listeners
// on the main loop (device/answer_listeners.h). A receiver of the protocol
// turns it into the typed call of its row (AnswerReceiver below), so a new
// answer is one row in the catalog and its method in the protocol.
//
//   constexpr AnswerRow<D> kRows[] = {
//       Answer<&D::WifiParam>(CGI_GET_PARAMS_WIFI),  // exactly the record's size
//       Answer<&D::DeviceDateParam>(CGI_GET_PARAMS_DATETIME, AnswerSize::kAtLeast),
//       Answer<&D::AlarmCamParam>(CGI_GET_ALARMPNP_CAM).MinusOneForId(),
//       UntypedAnswer<D, int32_t>(CGI_GET_ALARM_SWITCH),  // the device reads it itself
//   };
//   constexpr AnswerCatalog<D> kCatalog{kRows, &D::SetParamReturn};
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "device/device_codes.h"

namespace qvt {

// What an answer's length must be, against its record's size.
enum class AnswerSize : uint8_t {
  kExact,    // the record's size
  kAtLeast,  // the record's size or more; the record is the first bytes
  kAny,      // any length, 0 included: bytes as they came
  kText,     // a text that fills the answer: no zero byte within its length
};

// One answer or set result of a device, as its catalog checked it, or a
// status event of one of its channels (a recorder's), which listeners hear
// the same way.
struct DeviceAnswer {
  static constexpr uint8_t kNoBytes[1] = {0};

  enum class Kind : uint8_t { kRecord, kSetResult, kChannelEvent };

  Kind kind = Kind::kRecord;
  // The catalog that checked it, which is also the namespace of its code:
  // one number means different commands to the camera and the WVR client.
  const void* catalog = nullptr;
  int32_t device_id = -1;  // the ID of the device that answered
  DeviceParamType code = 0;
  // kRecord: the bytes as they came, their length checked against the
  // code's row; valid during the call only.
  std::span<const uint8_t> record;
  int32_t result = 0;  // kSetResult: the device's result, 1 = done; kChannelEvent: the status
  int32_t channel = -1;  // kChannelEvent: the channel (no catalog, no code)

  // The record's bytes; never null, also for an empty answer.
  const uint8_t* Bytes() const { return record.empty() ? kNoBytes : record.data(); }
  int32_t Length() const { return static_cast<int32_t>(record.size()); }

  // A copy of the record's first sizeof(R) bytes; nothing when it is
  // shorter. The copy is aligned, the bytes need not be.
  template <class R>
  std::optional<R> As() const {
    static_assert(std::is_trivially_copyable_v<R>);
    if (record.size() < sizeof(R)) return std::nullopt;
    R value;
    std::memcpy(&value, record.data(), sizeof(R));
    return value;
  }
};

// An answer that owns its bytes, to carry it to another thread.
class HeldAnswer {
 public:
  explicit HeldAnswer(const DeviceAnswer& answer)
      : answer_(answer), bytes_(answer.record.begin(), answer.record.end()) {
    answer_.record = bytes_;
  }
  HeldAnswer(const HeldAnswer&) = delete;
  HeldAnswer& operator=(const HeldAnswer&) = delete;

  const DeviceAnswer& get() const { return answer_; }

 private:
  DeviceAnswer answer_;
  std::vector<uint8_t> bytes_;
};

namespace answer_detail {

// The argument forms a typed method of a parameter protocol may have.
enum class Form : uint8_t {
  kRecord,       // (const Record&)
  kRecordAndId,  // (const Record&, int32_t device ID or -1)
  kBytes,        // (const uint8_t* bytes, int32_t length)
  kTextAndId,    // (const std::string& text, int32_t device ID)
  kSetResult,    // (int32_t command, int32_t result, int32_t device ID)
};

template <class Method>
struct MethodForm;  // not a form a catalog row can call
template <class P, class R>
struct MethodForm<void (P::*)(const R&)> {
  using Protocol = P;
  using Record = R;
  static constexpr Form kForm = Form::kRecord;
};
template <class P, class R>
struct MethodForm<void (P::*)(const R&, int32_t)> {
  using Protocol = P;
  using Record = R;
  static constexpr Form kForm = Form::kRecordAndId;
};
template <class P>
struct MethodForm<void (P::*)(const uint8_t*, int32_t)> {
  using Protocol = P;
  static constexpr Form kForm = Form::kBytes;
};
template <class P>
struct MethodForm<void (P::*)(const std::string&, int32_t)> {
  using Protocol = P;
  static constexpr Form kForm = Form::kTextAndId;
};
template <class P>
struct MethodForm<void (P::*)(int32_t, int32_t, int32_t)> {
  using Protocol = P;
  static constexpr Form kForm = Form::kSetResult;
};

// Names a typed method at run time: the address of its own variable,
// which is never written (not a constant, so no build folds two into one).
template <auto Method>
inline char kMethodKey = 0;

}  // namespace answer_detail

template <class Protocol>
struct AnswerRow {
  DeviceParamType code = 0;
  AnswerSize size = AnswerSize::kExact;
  size_t record_size = 0;  // for kExact and kAtLeast
  // The typed call with the second value it passes; null for an answer
  // that only the device itself reads.
  void (*call)(Protocol& receiver, const DeviceAnswer& answer, int32_t id) = nullptr;
  const void* method = nullptr;  // the method's key, for typed calls made by hand
  bool minus_one_for_id = false;

  // The same row with the method's second value -1 rather than the
  // device's ID.
  constexpr AnswerRow MinusOneForId() const {
    AnswerRow row = *this;
    row.minus_one_for_id = true;
    return row;
  }

  // Whether an answer of `len` bytes at `data` meets the row's rule. A null
  // record fits only an answer that may be empty.
  bool Fits(const void* data, int32_t len) const {
    if (len < 0) return false;
    const auto length = static_cast<size_t>(len);
    switch (size) {
      case AnswerSize::kExact: return data && length == record_size;
      case AnswerSize::kAtLeast: return data && length >= record_size;
      case AnswerSize::kAny: return data || length == 0;
      case AnswerSize::kText:
        return data ? strnlen(static_cast<const char*>(data), length) == length : length == 0;
    }
    return false;
  }
};

// The typed call of Method with an answer that its row let through.
template <auto Method>
void CallWithAnswer(typename answer_detail::MethodForm<decltype(Method)>::Protocol& receiver,
                    const DeviceAnswer& answer, int32_t id) {
  using answer_detail::Form;
  using MF = answer_detail::MethodForm<decltype(Method)>;
  if constexpr (MF::kForm == Form::kRecord || MF::kForm == Form::kRecordAndId) {
    const std::optional<typename MF::Record> record = answer.As<typename MF::Record>();
    if (!record) return;  // another road's answer, shorter than the row's
    if constexpr (MF::kForm == Form::kRecord) {
      (receiver.*Method)(*record);
    } else {
      (receiver.*Method)(*record, id);
    }
  } else if constexpr (MF::kForm == Form::kBytes) {
    (receiver.*Method)(answer.Bytes(), answer.Length());
  } else {
    static_assert(MF::kForm == Form::kTextAndId, "a row's method takes an answer");
    const std::string text(reinterpret_cast<const char*>(answer.Bytes()), answer.record.size());
    (receiver.*Method)(text, id);
  }
}

// A row whose answers go to Method. The record and its size come from the
// method's arguments, and so does the length rule unless `size` names one:
// exactly the record's size for a record, any length for bytes, a filling
// text for a string.
template <auto Method>
constexpr auto Answer(DeviceParamType code, std::optional<AnswerSize> size = std::nullopt) {
  using answer_detail::Form;
  using MF = answer_detail::MethodForm<decltype(Method)>;
  static_assert(MF::kForm != Form::kSetResult, "set results have no row");
  AnswerRow<typename MF::Protocol> row;
  row.code = code;
  row.call = &CallWithAnswer<Method>;
  row.method = &answer_detail::kMethodKey<Method>;
  if constexpr (MF::kForm == Form::kRecord || MF::kForm == Form::kRecordAndId) {
    static_assert(std::is_trivially_copyable_v<typename MF::Record>);
    row.size = size.value_or(AnswerSize::kExact);
    row.record_size = sizeof(typename MF::Record);
  } else if constexpr (MF::kForm == Form::kBytes) {
    row.size = size.value_or(AnswerSize::kAny);
  } else {
    row.size = size.value_or(AnswerSize::kText);
  }
  return row;
}

// A row for an answer that no method takes: the device reads it itself.
template <class Protocol, class Record>
constexpr AnswerRow<Protocol> UntypedAnswer(DeviceParamType code,
                                            AnswerSize size = AnswerSize::kExact) {
  AnswerRow<Protocol> row;
  row.code = code;
  row.size = size;
  row.record_size = sizeof(Record);
  return row;
}
template <class Protocol>
constexpr AnswerRow<Protocol> UntypedAnswer(DeviceParamType code, AnswerSize size) {
  AnswerRow<Protocol> row;
  row.code = code;
  row.size = size;
  return row;
}

template <class Protocol>
class AnswerCatalog {
 public:
  using Row = AnswerRow<Protocol>;
  using SetResultMethod = void (Protocol::*)(int32_t command, int32_t result, int32_t deviceId);

  constexpr AnswerCatalog(std::span<const Row> rows, SetResultMethod set_result)
      : rows_(rows), set_result_(set_result) {}

  // For a static_assert beside the rows: each code once. (That each method
  // has one row is a test's: addresses are not constants to every build.)
  static constexpr bool DistinctCodes(std::span<const Row> rows) {
    for (size_t i = 0; i < rows.size(); ++i) {
      for (size_t j = i + 1; j < rows.size(); ++j) {
        if (rows[i].code == rows[j].code) return false;
      }
    }
    return true;
  }

  std::span<const Row> rows() const { return rows_; }
  SetResultMethod set_result() const { return set_result_; }

  const Row* Find(DeviceParamType code) const {
    const auto row = std::find_if(rows_.begin(), rows_.end(),
                                  [code](const Row& r) { return r.code == code; });
    return row == rows_.end() ? nullptr : &*row;
  }

  // The answer of `code` when its length meets its row; nothing for a
  // code without a row or a length that does not fit.
  std::optional<DeviceAnswer> Check(int32_t device_id, DeviceParamType code, const void* data,
                                    int32_t len) const {
    const Row* row = Find(code);
    if (!row || !row->Fits(data, len)) return std::nullopt;
    DeviceAnswer answer = Made(code, device_id);
    if (len > 0) answer.record = {static_cast<const uint8_t*>(data), static_cast<size_t>(len)};
    return answer;
  }

  DeviceAnswer SetResult(int32_t device_id, DeviceParamType code, int32_t result) const {
    DeviceAnswer answer = Made(code, device_id);
    answer.kind = DeviceAnswer::Kind::kSetResult;
    answer.result = result;
    return answer;
  }

  // The typed call of an answer of this catalog on `receiver`: the set
  // result's method, or the method of the code's row. Nothing for another
  // catalog's answer, a row without a method, or a length the row refuses.
  void Deliver(Protocol& receiver, const DeviceAnswer& answer) const {
    if (answer.catalog != this) return;
    if (answer.kind == DeviceAnswer::Kind::kSetResult) {
      (receiver.*set_result_)(answer.code, answer.result, answer.device_id);
      return;
    }
    const Row* row = Find(answer.code);
    if (!row || !row->call || !row->Fits(answer.Bytes(), answer.Length())) return;
    row->call(receiver, answer, row->minus_one_for_id ? -1 : answer.device_id);
  }

  // Whether an answer of this catalog reaches a method of the protocol:
  // every set result, and a record whose row names a method. Listeners
  // that stand for a screen skip the others (only the device reads them).
  bool ForMethod(const DeviceAnswer& answer) const {
    if (answer.catalog != this) return false;
    if (answer.kind == DeviceAnswer::Kind::kSetResult) return true;
    const Row* row = Find(answer.code);
    return row && row->call;
  }

  // A typed call made by hand (a receiver passing calls on), as an answer
  // of this catalog; nothing for a method without a row.
  template <auto Method, class... Args>
  std::optional<DeviceAnswer> FromCall(const Args&... args) const {
    using answer_detail::Form;
    using MF = answer_detail::MethodForm<decltype(Method)>;
    const std::tuple<const Args&...> arg{args...};
    if constexpr (MF::kForm == Form::kSetResult) {
      return SetResult(std::get<2>(arg), std::get<0>(arg), std::get<1>(arg));
    } else {
      const auto row = std::find_if(rows_.begin(), rows_.end(), [](const Row& r) {
        return r.method == &answer_detail::kMethodKey<Method>;
      });
      if (row == rows_.end()) return std::nullopt;
      DeviceAnswer answer = Made(row->code, -1);
      if constexpr (MF::kForm == Form::kRecord || MF::kForm == Form::kRecordAndId) {
        const auto& record = std::get<0>(arg);
        answer.record = {reinterpret_cast<const uint8_t*>(&record), sizeof(record)};
        if constexpr (MF::kForm == Form::kRecordAndId) answer.device_id = std::get<1>(arg);
      } else if constexpr (MF::kForm == Form::kBytes) {
        const uint8_t* bytes = std::get<0>(arg);
        const int32_t length = std::get<1>(arg);
        if (bytes && length > 0) answer.record = {bytes, static_cast<size_t>(length)};
      } else {
        const std::string& text = std::get<0>(arg);
        answer.record = {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
        answer.device_id = std::get<1>(arg);
      }
      return answer;
    }
  }

 private:
  DeviceAnswer Made(DeviceParamType code, int32_t device_id) const {
    DeviceAnswer answer;
    answer.catalog = this;
    answer.device_id = device_id;
    answer.code = code;
    return answer;
  }

  std::span<const Row> rows_;
  SetResultMethod set_result_;
};

// The base of a parameter protocol whose typed methods a catalog serves
// (Protocol::Catalog()). The device hands every answer to ReceiveAnswer,
// which by default makes it the typed call of its row. A receiver that
// carries answers on as they are (to the main loop, say) overrides
// ReceiveAnswer and PassUnhandled instead of the typed methods; the typed
// methods' own bodies pass a call made on it by hand to PassUnhandled.
template <class Protocol>
class AnswerReceiver {
 public:
  virtual ~AnswerReceiver() = default;

  virtual void ReceiveAnswer(const DeviceAnswer& answer) {
    Protocol::Catalog().Deliver(static_cast<Protocol&>(*this), answer);
  }

 protected:
  // A typed call that the receiver does not override, as an answer;
  // dropped unless overridden.
  virtual void PassUnhandled(const DeviceAnswer&) {}

  // The body of each typed method of the protocol.
  template <auto Method, class... Args>
  void Unhandled(const Args&... args) {
    if (const auto answer = Protocol::Catalog().template FromCall<Method>(args...)) {
      PassUnhandled(*answer);
    }
  }
};

}  // namespace qvt
