// The WVR pages' option page: one choice list picked by its page name, its
// rows the table's labels (or texts) in table order. A tap hands the row's
// value (not its number) and the page name to the delegate and pops the
// page; the back item pops it without a word. An unknown name gives an
// empty list under an empty title.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/kit/option_page.h"
#include "app/kit/option_tables.h"

namespace qvt {

// The two tables only the WVR pages use; the others are app/settings'.
extern const OptionTable NetworkTypeOptionTable;     // 0 Infra, 1 Adhoc
extern const OptionTable LinkageChannelOptionTable;  // channels 1 to 4

struct WVROptionPageInfo {
  const char* name;   // "TimeZone"
  const char* title;  // a key, or "SSL" shown as it is
  OptionTable table;
  bool lists_text;    // the text column rather than the labels
};
// The nine pages; null for a name that is none of them.
const WVROptionPageInfo* FindWVROptionPage(std::string_view name);
std::span<const WVROptionPageInfo> WVROptionPages();

class QVTWVROptionDelegate {
 public:
  virtual ~QVTWVROptionDelegate() = default;
  // On the main thread, before the page pops itself.
  virtual void ReturnOptionWith(int32_t /*value*/, const std::string& /*page_name*/) {}
};

class QVTWVROptionController : public QVTOptionListPage {
 public:
  static constexpr const char* kCellIdentifier = "Cell";

  explicit QVTWVROptionController(std::string page_name, QVTWVROptionDelegate* delegate = nullptr);

  const std::string& WVRPage() const { return WVRPage_; }
  void setDelegate(QVTWVROptionDelegate* delegate) { delegate_ = delegate; }

 protected:
  void ViewDidLoad() override;
  void Picked(int32_t value) override;

 private:
  std::string WVRPage_;
  const WVROptionPageInfo* page_;
  ui::WeakRef<QVTWVROptionDelegate> delegate_;
};

}  // namespace qvt
