/*
 * Copies one stored file from the documents folder into the photo album and reports the outcome
 * through the single callback `done`. That callback logs a line, then shows a toast when its error
 * text is empty and the "unable to save" alert otherwise. A missing, non-regular or unreadable
 * file goes to the same callback with an error text, so the user sees the same alert as for a
 * refused save. Videos are handed over by path; pictures are decoded first.
 */
#include "app/records/save_to_album.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "app/records/records_text.h"
#include "app/shell/mytoast.h"
#include "platform/ui/alert.h"
#include "platform/ui/image.h"
#include "platform/ui/localization.h"
#include "platform/ui/photo_album.h"

namespace qvt {

using namespace qvt::ui;
namespace fs = std::filesystem;

void SaveMessageToAlbum(std::string_view picPath, bool video) {
  auto done = [video](const std::string& error) {
    if (video) {
      if (error.empty()) {
        std::printf("Save video succeed.\n");
      } else {
        std::printf("Save video fail:%s\n", error.c_str());
      }
    } else {
      std::printf("%s\n", error.empty() ? "Save image successful" : "Save image failed");
    }
    std::fflush(stdout);
    // Only the log carries the error text; the user sees one fixed alert whatever the cause.
    if (error.empty()) {
      mytoast::showWithText(Localized("loc_SavedToTheSystemPhotoAlbum"));
      return;
    }
    auto alert = std::make_shared<AlertView>(Localized("loc_UnableToSave"), Localized("loc_AllowToAccessYourPhotos"),
                                             nullptr, Localized("loc_Good"));
    alert->Show();
  };
  // A row without a file that can be read reports the failure, not a save.
  const auto file = DocumentsFile(picPath);
  std::error_code error;
  if (!file || !fs::is_regular_file(*file, error)) {
    done("no file to save");
    return;
  }
  if (video) {
    PhotoAlbum::Shared().WriteVideo(*file, done);
    return;
  }
  const ui::Image picture = ui::Image::FromFile(*file);
  if (picture.empty()) {
    done("the picture cannot be read");
    return;
  }
  PhotoAlbum::Shared().WriteImage(picture, done);
}

}  // namespace qvt
