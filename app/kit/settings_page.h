// The base of the settings pages: one device, by its place in the device
// list, read and written through its parameter commands.
//
// On load the page takes the device at its index, listens to the device's
// answers (each is copied on the client thread and handed to the page on
// the main loop; other screens listening meanwhile hear them too) and sends
// its first requests, while a grey spinner turns over its grouped table,
// which stays hidden until ShowTable(). Done (on saving pages) does nothing
// while the table is hidden; Back leaves without sending anything. The page
// listens whenever it shows and from each request it sends, and stops when
// it disappears; its token ends with it, so a page gone hears nothing.
//
// A page that edits takes an answer only while its own request for that
// code is outstanding, so a stray or unasked answer (a P2P camera answers
// one request with eight records) never overwrites what the user typed; a
// read-only page takes every answer. Set results are taken only for sets
// the page sent.
//
// An index with no device behind it gives a page that never answers.
// Pages declare their rows on the form (settings_form.h); a bespoke page
// uses this base alone.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/shell/app_services.h"
#include "app/shell/qvt_view_controller.h"
#include "app/shell/theme.h"
#include "device/device.h"
#include "device/answer_listeners.h"
#include "platform/ui/button.h"
#include "platform/ui/controls.h"
#include "platform/ui/table_view.h"

namespace qvt {

class QVTSettingsPage : public QVTViewController {
 public:
  struct Options {
    std::string title_key;
    BarTitle title;
    bool saves = false;  // a Done button on the bar
    bool edits = true;   // false: read-only, takes every answer
    // The keyboard rule: a field's row top plus 50 points stays above a
    // keyboard this high at the bottom of the view.
    double keyboard_height = kPhoneKeyboardHeight;
    // Back to the root of the navigation stack (the device list) when the
    // app goes to the background.
    bool leaves_on_background = false;
    // Keeps listening while a screen pushed over it shows (a page that
    // waits for a result meanwhile); it stops when the page leaves.
    bool keeps_listening_while_covered = false;
    // The table shows from the start, empty until the first answer, and
    // the spinner never turns (a page with nothing to hide meanwhile).
    bool shows_table_at_once = false;

    // Options::Titled("loc_FTPSetup").Saving()
    static Options Titled(std::string key) {
      Options o;
      o.title_key = std::move(key);
      return o;
    }
    Options& Saving() {
      saves = true;
      return *this;
    }
    Options& ReadOnly() {
      edits = false;
      return *this;
    }
    Options& TitleSize(double width, double height = 30) {
      title.width = width;
      title.height = height;
      return *this;
    }
    Options& KeyboardHeight(double height) {
      keyboard_height = height;
      return *this;
    }
    Options& LeavesOnBackground() {
      leaves_on_background = true;
      return *this;
    }
    Options& KeepsListeningWhileCovered() {
      keeps_listening_while_covered = true;
      return *this;
    }
    Options& ShowsTableAtOnce() {
      shows_table_at_once = true;
      return *this;
    }
  };
  static constexpr double kRowHeight = kListRowHeight;
  static constexpr double kSpinnerSize = kCoverSpinnerSize;
  static constexpr double kKeyboardMargin = 50;
  static constexpr Duration kScrollTime = std::chrono::milliseconds(300);

  QVTSettingsPage(const AppServices& services, int32_t index, Options options);
  ~QVTSettingsPage() override;

  int32_t index() const { return index_; }
  // The device the page was opened for; null when the index had none.
  QVTDevice* device() const { return device_.get(); }
  ui::TableView* table() const { return table_.get(); }
  ui::ActivityIndicator* spinner() const { return spinner_.get(); }
  ui::Button* done_button() const { return done_.get(); }
  const Options& options() const { return options_; }
  // The table is hidden: no answer has been shown yet.
  bool IsWaiting() const { return !table_ || table_->hidden(); }
  // Requests of this code sent and not answered yet.
  size_t Outstanding(DeviceParamType code) const { return asked_.count(code); }

  // The Done button's action: nothing while the table is hidden.
  void btnDoneClick();

 protected:
  void ViewDidLoad() override;
  void ViewWillAppear(bool animated) override;
  void ViewDidDisappear(bool animated) override;

  const AppServices& services() const { return services_; }

  // ---- For the page
  // Sets the table up before it is shown (cells, data source, delegate).
  virtual void SetUpTable(ui::TableView& /*table*/) {}
  // The first requests, sent when the page loads.
  virtual void SendFirstRequests() {}
  // An answer the page takes, on the main thread: the device's code and
  // the record as it came, its length checked by the client's catalog.
  virtual void Answered(const DeviceAnswer& /*answer*/) {}
  // The result of a set the page sent, on the main thread.
  virtual void SetResult(DeviceParamType /*code*/, int32_t /*result*/) {}
  // Done while the table is shown.
  virtual void DoneTapped() {}

  // Asks for one record: listens, notes the request, GetParam.
  // False (nothing noted) when there is no device or it was not sent.
  bool Ask(DeviceParamType code);
  // A WVR query that carries a request record (GetParamEx).
  bool AskWith(DeviceParamType code, const void* request, int32_t length);
  // Writes a record or sends a command: listens, notes the set,
  // SetParam. False when there is no device or it was not sent.
  bool Send(DeviceParamType code, const void* record, int32_t length);
  template <class R>
  bool Send(DeviceParamType code, const R& record) {
    return Send(code, &record, static_cast<int32_t>(sizeof(R)));
  }
  // Send, and a write the client refuses says so: "loc_SettingFailed" as a
  // toast, and false. A refused write is no save: the caller stays as it is.
  bool SendOrSay(DeviceParamType code, const void* record, int32_t length);
  template <class R>
  bool SendOrSay(DeviceParamType code, const R& record) {
    return SendOrSay(code, &record, static_cast<int32_t>(sizeof(R)));
  }
  // The toast of a refused write, for a page that sends several at once.
  static void SayNotSaved();

  // Stops the spinner, shows the table and reloads it.
  void ShowTable();
  // The spinner over the shown table (while a further request runs).
  void StartSpinner();
  void StopSpinner();

  // The keyboard rule for the field in row `path`: the table scrolls up
  // (animated) by what the row's top plus 50 points would reach into the
  // keyboard.
  void KeepAboveKeyboard(ui::IndexPath path);
  // Ends any editing and scrolls the table back to where it was before.
  void EndEditing();
  // The keyboard height the rule reckons with (the options' by default).
  virtual double KeyboardHeight() const { return options_.keyboard_height; }

  // Leaves to the root of the navigation stack (the device list).
  void LeaveToRoot(bool animated);
  // The page is out of its navigation stack (popped, or never pushed):
  // true from the start of the disappear calls that take it off.
  bool IsLeaving() const;

 private:
  void Heard(const DeviceAnswer& answer);
  void TakeAnswer(const DeviceAnswer& answer);
  void TakeSetResult(DeviceParamType code, int32_t result);
  void Listen();
  void TapOutside(ui::Point point);

  AppServices services_;
  const int32_t index_;
  const Options options_;
  std::shared_ptr<QVTDevice> device_;
  AnswerSubscription answers_;
  std::multiset<DeviceParamType> asked_;
  std::multiset<DeviceParamType> sets_;
  std::shared_ptr<ui::TableView> table_;
  std::shared_ptr<ui::ActivityIndicator> spinner_;
  std::shared_ptr<ui::Button> done_;
  std::optional<double> offset_before_keyboard_;
};

}  // namespace qvt
