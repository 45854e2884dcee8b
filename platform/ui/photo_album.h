// The phone's photo album as a folder: pictures are written as JPEG files
// and videos copied in, each under a new name ("IMG_0001.JPG",
// "IMG_0002.MP4"), never over another. The user's answer to the album
// permission is injectable: a refusal (restricted or denied) fails every
// write. Completions run on the main loop with an empty error on success.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/image.h"

namespace qvt::ui {

enum class PhotoAuthorization { kNotDetermined, kRestricted, kDenied, kAuthorized };

class PhotoAlbum {
 public:
  using Completion = std::function<void(const std::string& error)>;

  static PhotoAlbum& Shared();

  // By default "PhotoAlbum" beside the app's documents folder.
  std::filesystem::path folder() const;
  void SetFolder(std::filesystem::path folder);
  PhotoAuthorization authorization() const;
  // What the user answered (tests); not determined counts as allowed, as
  // the first write asks and the answer is yes.
  void SetAuthorization(PhotoAuthorization a);

  void WriteImage(const Image& image, Completion completion);
  // True when the file is a movie the album can take (it opens with a
  // video track).
  static bool IsVideoCompatible(const std::filesystem::path& file);
  void WriteVideo(const std::filesystem::path& file, Completion completion);

  // The album's files, oldest first.
  std::vector<std::filesystem::path> Items() const;

 private:
  PhotoAlbum() = default;
  // The next free name with `extension`, or empty with `error` set.
  std::filesystem::path Reserve(const std::string& extension, std::string* error);
  std::string Refusal() const;

  mutable std::mutex mutex_;
  std::filesystem::path folder_;
  PhotoAuthorization authorization_ = PhotoAuthorization::kNotDetermined;
};

}  // namespace qvt::ui
