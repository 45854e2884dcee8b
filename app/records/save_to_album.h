// Saving a stored message's file to the photo album, as the record screens'
// save bubble does: a toast on success, the "unable to save" alert when the
// file is missing, unreadable or refused.
#pragma once

#include <string_view>

namespace qvt {

// `picPath` is relative to the documents folder (a path that would leave
// it is refused); `video` saves an MP4, else a picture.
void SaveMessageToAlbum(std::string_view picPath, bool video);

}  // namespace qvt
