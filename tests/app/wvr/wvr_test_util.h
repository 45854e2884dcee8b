// What the WVR screens' tests share: the settings tests' stack, the toasts
// on the window, a row's value, the folder the pictures go to
// (build/pictures/app/wvr/), how much of a saved picture is lit, and the
// world of a settings page over a fake WVR.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/kit/intelligent_cell.h"
#include "app/kit/settings_cells.h"
#include "app/shell/mytoast.h"
#include "app/shell/vep_hud.h"
#include "app/wvr/wvr_channel_manage_controller.h"
#include "app/wvr/wvr_smart_alarm_controller.h"
#include "device/device_codes.h"
#include "platform/core/image.h"
#include "platform/ui/alert.h"
#include "platform/ui/driver.h"
#include "platform/ui/table_view.h"
#include "testing/fakes/fake_devices.h"
#include "testing/screen_world/screen_world.h"
#include "tests/app/settings/settings_test_util.h"

namespace wvr_test {

inline std::filesystem::path PictureDir() {
  const std::filesystem::path dir = std::filesystem::path(QVT_BINARY_DIR) / "pictures" / "app" / "wvr";
  std::filesystem::create_directories(dir);
  return dir;
}

// The share of pixels brighter than black in a saved picture of the window,
// within `rect` (window points); 0 when the file cannot be read.
inline double LitShareIn(const std::filesystem::path& png, const qvt::ui::Window& window, qvt::ui::Rect rect) {
  const auto picture = qvt::LoadImageFile(png);
  if (!picture || window.bounds().width() <= 0) return 0;
  const double scale = picture->width / window.bounds().width();
  const int x0 = std::max(0, static_cast<int>(rect.x() * scale));
  const int y0 = std::max(0, static_cast<int>(rect.y() * scale));
  const int x1 = std::min(picture->width, static_cast<int>(rect.MaxX() * scale));
  const int y1 = std::min(picture->height, static_cast<int>(rect.MaxY() * scale));
  size_t lit = 0, all = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = picture->pixels.data() + static_cast<size_t>(y) * picture->stride() +
                         static_cast<size_t>(x) * static_cast<size_t>(picture->channels());
      lit += p[0] + p[1] + p[2] > 60;
      ++all;
    }
  }
  return all ? static_cast<double>(lit) / static_cast<double>(all) : 0;
}

inline std::vector<std::string> ToastTexts(qvt::ui::Driver& d) {
  std::vector<std::string> out;
  for (const auto& v : d.window().subviews()) {
    if (dynamic_cast<qvt::mytoast*>(v.get())) {
      for (const auto& part : v->subviews()) out.push_back(part->DisplayText());
    }
  }
  return out;
}

// The title and value texts of a value row, scrolled into sight.
inline std::pair<std::string, std::string> ValueRow(qvt::ui::TableView& table, qvt::ui::IndexPath path) {
  table.ScrollToRow(path, qvt::ui::TableViewScrollPosition::kNone, false);
  table.LayoutIfNeeded();
  auto* cell = dynamic_cast<qvt::QVTValueRowCell*>(table.CellForRow(path));
  if (!cell) return {"?", "?"};
  return {cell->RowTitle()->text(), cell->RowValue()->text()};
}

// A WVR settings page over a fake recorder stored as device 0; the shared
// HUD views are fresh before and after.
class FakeWVRPages : public ::testing::Test {
 protected:
  void SetUp() override {
    qvt::VepHUD::ResetSharedViews();
    id_ = world_.AddDevice(qvt::kDeviceWVR, "Garage", "WVRSIM-000001-QVTQA");
    ASSERT_GE(id_, 1);
    wvr_ = world_.devices().Recorder(id_);
    ASSERT_NE(wvr_, nullptr);
  }
  void TearDown() override { qvt::VepHUD::ResetSharedViews(); }
  // An answer of the recorder, played on a worker thread as its client would.
  template <class R>
  void Answer(void (qvt::QVTWVRParamDelegate::*method)(const R&), const R& record) {
    fakes::OnWorkerThread([&] { wvr_->PlayAnswer(method, record); });
    world_.driver().RunUntilIdle();
  }
  void SetResult(int32_t command, int32_t result) {
    fakes::OnWorkerThread([&] { wvr_->PlaySetResult(command, result); });
    world_.driver().RunUntilIdle();
  }
  void Done() {
    world_.driver().Tap("NavigationBar/Button[loc_Done]");
    world_.driver().FinishAnimations();
  }

  screen_world::ScreenWorld world_;
  settings_test::Stack stack_{world_};
  int32_t id_ = 0;
  std::shared_ptr<fakes::FakeRecorder> wvr_;
};
// The channel screen: a tap on a channel's name opens or closes its row
// (an open row's middle holds its details).
inline void TapChannel(qvt::ui::Driver& d, qvt::ui::TableView& table, int channel) {
  table.ScrollToRow({channel, 0}, qvt::ui::TableViewScrollPosition::kTop, false);
  table.LayoutIfNeeded();
  auto* cell = dynamic_cast<qvt::QVTChannelManageCell*>(table.CellForRow({channel, 0}));
  if (!cell) throw std::runtime_error("no channel row");
  d.Tap(*cell->QVTChannelLabel);
  d.FinishAnimations();
}

// The add and delete buttons of an open channel, scrolled into sight.
inline qvt::QVTChannelBtnCell& ChannelButtons(qvt::ui::TableView& table, int channel) {
  const qvt::ui::Rect row = table.RectForRow({channel, 0});
  table.ScrollRectToVisible(
      {0, row.MinY() + row.height() - qvt::QVTChannelManageCell::kInnerRowHeight, row.width(),
       qvt::QVTChannelManageCell::kInnerRowHeight},
      false);
  table.LayoutIfNeeded();
  auto* cell = dynamic_cast<qvt::QVTChannelManageCell*>(table.CellForRow({channel, 0}));
  auto* buttons = cell ? dynamic_cast<qvt::QVTChannelBtnCell*>(cell->QVTChannelTable()->CellForRow(
                             {0, qvt::QVTChannelManageCell::kButtonRow}))
                       : nullptr;
  if (!buttons) throw std::runtime_error("no buttons row");
  return *buttons;
}

// The smart-alarm screen: a tap on a zone's header opens or closes it.
inline void OpenSmartAlarmZone(qvt::ui::Driver& d, qvt::QVTWVRSmartAlarmController& screen, int zone) {
  qvt::ui::TableView& table = *screen.table();
  table.ScrollRectToVisible(table.RectForHeader(zone), false);
  table.LayoutIfNeeded();
  d.Tap(*table.HeaderViewForSection(zone));
  d.FinishAnimations();
}

// Button `n` of an open zone, scrolled into sight.
inline qvt::ui::Button& SmartAlarmButton(qvt::QVTWVRSmartAlarmController& screen, int zone, int n) {
  qvt::ui::TableView& table = *screen.table();
  table.ScrollToRow({zone, 0}, qvt::ui::TableViewScrollPosition::kNone, false);
  table.LayoutIfNeeded();
  auto* cell = dynamic_cast<qvt::QVTIntelligentCell*>(table.CellForRow({zone, 0}));
  if (!cell) throw std::runtime_error("no button row");
  return *cell->Btn(n);
}

// The message of the alert on top, or "" when none is.
inline std::string DialogMessage(qvt::ui::Driver& d) {
  auto* alert = dynamic_cast<qvt::ui::AlertView*>(d.TopDialog());
  return alert ? alert->message() : "";
}

}  // namespace wvr_test
